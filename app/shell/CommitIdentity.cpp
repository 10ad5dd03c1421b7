#include "CommitIdentity.h"

#include "ChildProcess.h"
#include "DicVar.h"
#include "SafetySnapshot.h"
#include "SettingsStores.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace brantel {

namespace {

std::mutex identityMutex;
CommitIdentity identitySnapshot;

bool onIdentityOwnerThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Read without creating the group or the key: a read leaves the document as it was.
QString identityValue(const char* key) {
    if (!credentialsDocument.has("Credentials"))
        return QString();
    Vantorel::DicVar* group = credentialsDocument.getVar("Credentials");
    if (!group->has(key))
        return QString();
    const Vantorel::Str& value = group->get(key)->getValue();
    const QString text = QString::fromUtf8(value.c_str() ? value.c_str() : "", value.length()).trimmed();
    return text == QLatin1String("(null)") ? QString() : text;
}

// On the GUI thread the document is read; elsewhere only the copy.
CommitIdentity readIdentity() {
    if (!onIdentityOwnerThread()) {
        std::lock_guard<std::mutex> guard(identityMutex);
        return identitySnapshot;
    }
    CommitIdentity identity{identityValue("name"), identityValue("email")};
    std::lock_guard<std::mutex> guard(identityMutex);
    identitySnapshot = identity;
    return identity;
}

} // namespace

CommitIdentity commitIdentity() {
    return readIdentity();
}

void refreshCommitIdentitySnapshot() {
    if (onIdentityOwnerThread())
        readIdentity();
}

void addCommitIdentity(QProcessEnvironment& environment, const CommitIdentity& identity) {
    if (!identity.isComplete())
        return;
    const QString countKey = QStringLiteral("GIT_CONFIG_COUNT");
    bool counted = false;
    int count = environment.value(countKey).toInt(&counted);
    // git refuses a count that is not a number, and entries below a count it would not read.
    if (!counted || count < 0)
        count = 0;
    const auto add = [&](const char* key, const QString& value) {
        environment.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(count), QLatin1String(key));
        environment.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(count), value);
        ++count;
    };
    add("user.name", identity.name);
    add("user.email", identity.email);
    environment.insert(countKey, QString::number(count));
}

QString missingCommitIdentityText() {
    return QCoreApplication::translate("CommitIdentity",
                                       "No commit identity is set. Add a profile with your Author Name and Email under "
                                       "Settings > Credentials... > Profile, then try again.");
}

QString commitIdentityRefusal(const QString& gitProgram, const QString& repositoryPath) {
    if (commitIdentity().isComplete())
        return QString();
    // git's own identity: what its commit would use, from its configuration or environment.
    for (const char* variable : {"GIT_AUTHOR_IDENT", "GIT_COMMITTER_IDENT"}) {
        ChildProcessRequest request;
        request.program = gitProgram;
        request.arguments = QStringList{QStringLiteral("-C"), repositoryPath, QStringLiteral("var"),
                                        QLatin1String(variable)};
        request.finishTimeoutMs = 15000;
        request.ownSession = true;
        const ChildProcessOutcome outcome = runChildProcess(request);
        // A git that cannot run is the road's own failure to report.
        if (!outcome.started)
            return QString();
        if (!outcome.normalExit || outcome.exitCode != 0)
            return missingCommitIdentityText();
    }
    return QString();
}

git::SafetySnapshotRequest safetySnapshotRequest(const std::string& step) {
    git::SafetySnapshotRequest request;
    request.step = step;
    const CommitIdentity identity = commitIdentity();
    request.identity = {identity.name.toStdString(), identity.email.toStdString()};
    return request;
}

} // namespace brantel
