// The explorer's requests to a bound Skellan server: pull, add, commit and diff.
#include "Corvane.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cstdio>

#include "CommitInspectorWidget.h"
#include "Log.h"
#include "Prompts.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "SkellanClient.h"
#include "SkellanPushSteps.h"
#include "UrlText.h"
#include "CorvaneForm.h"
#include "StrText.h"

using brantel::toStr;

using brantel::toQString;

using Vantorel::Log;
using Vantorel::Str;

namespace {

QString settingText(const char* key)
{
    // Asking has() first keeps getVar from being called for a key the document lacks; such a key
    // reads as empty text.
    if (!brantel::settingsDocument.has(key))
        return QString();
    return toQString(brantel::settingsDocument.getVar(key)->getValue());
}

// What the server is asked to run for each pull mode of the settings.
QString serverPullOption(const QString& mode)
{
    // Three setting values share one option: "default", "display" and "legacy" all ask the server
    // for a merging pull.
    if (mode == QLatin1String("default") || mode == QLatin1String("display") || mode == QLatin1String("legacy"))
        return QStringLiteral("--no-rebase");
    if (mode == QLatin1String("rebase"))
        return QStringLiteral("--rebase");
    if (mode == QLatin1String("dry-run"))
        return QStringLiteral("merge --dry-run");
    if (mode == QLatin1String("fast-forward"))
        return QStringLiteral("--ff-only");
    // An unknown mode, or a setting that is missing, ends up here and is sent as an empty
    // pull_mode instead of stopping the pull.
    return QString();
}

} // namespace

// Splits the address in the form into the server's address and the repository path. The two
// results may be used only after a true return, which needs both a stored key and an address that
// parses.
bool Corvane::skellanTransferTarget(const QString& errorTitle, QString& apiAddress, QString& repoPath)
{
    if (!brantel::hosting::hasSkellanApiKey())
        return false;
    const QString url = ui->lineEditUrl->text();
    if (!brantel::hosting::parseSkellanUrl(url, apiAddress, repoPath)) {
        // The address is shown without its user part, because a password typed into it would
        // otherwise appear in the box.
        brantel::prompts().warning(this, errorTitle,
                                   QStringLiteral("The Skellan address %1 is not of the form "
                                                  "brantel://host:port/group/repository.")
                                       .arg(brantel::withoutUrlUserInfo(url)));
        return false;
    }
    Log::info(toStr(QStringLiteral("Skellan serve: ") + apiAddress + QLatin1Char('\n')));
    Log::info(toStr(QStringLiteral("Skellan repo path: ") + repoPath + QLatin1Char('\n')));
    Log::info("Remote is Skellan server\n");
    return true;
}

QNetworkAccessManager* Corvane::skellanNetwork()
{
    // Created on the first request and then shared by the later ones. The explorer is its Qt
    // parent, so it is destroyed with the explorer and needs no delete.
    if (!remoteNetwork)
        remoteNetwork = new QNetworkAccessManager(this);
    return remoteNetwork;
}

QString Corvane::skellanKey() const
{
    return brantel::hosting::skellanServerKey(toQString(currentRepo.serverName));
}

// The unnamed first argument is not used: the request goes to the server address of currentRepo.
// The outcome is appended to message, so text the caller already gathered there stays;
// add_file_remote replaces its message instead.
bool Corvane::pull_remote(const QString&, const QString& repoPath, QString& message)
{
    const QJsonObject body{{QStringLiteral("repo_path"), repoPath},
                           {QStringLiteral("pull_mode"), serverPullOption(settingText("pull_mode"))}};
    QString error;
    bool isObject = false;
    const QJsonObject reply = brantel::hosting::postSkellanJson(
        *skellanNetwork(), QUrl(toQString(currentRepo.serverUrl) + QStringLiteral("/api/pull")), skellanKey(), body,
        &error, &isObject);
    // The checks run from the outside in: a failed transfer first, then a body that is no JSON
    // object, and only then the server's own verdict. Read in another order, a network failure
    // would look like a failed pull without a reason.
    if (!error.isEmpty()) {
        const QByteArray text = error.toUtf8();
        std::fprintf(stderr, "Network error: %s\n", text.constData());
        Log::info(Str("Network error: ") + text.constData() + "\n");
        message += QStringLiteral("Network error: ") + error + QLatin1Char('\n');
        return false;
    }
    if (!isObject) {
        std::fprintf(stderr, "Invalid JSON response received\n");
        Log::info("Invalid JSON response received\n");
        message += QStringLiteral("Invalid JSON response received\n");
        return false;
    }
    // A reply without "success" reads as false and so takes the failure path at the end, with an
    // empty reason if "error" is absent too.
    if (reply.value(QStringLiteral("success")).toBool()) {
        const QString said = reply.value(QStringLiteral("message")).toString();
        const QString output = reply.value(QStringLiteral("output")).toString();
        // The temporary byte arrays live until the end of this statement, which is long enough for
        // printf to read their text.
        std::printf("Git pull successful: %s\nOutput: %s\n", said.toUtf8().constData(), output.toUtf8().constData());
        Log::info(toStr(QStringLiteral("Git pull successful: ") + said + QLatin1Char('\n')));
        Log::info(toStr(QStringLiteral("Output: ") + output + QLatin1Char('\n')));
        message += QStringLiteral("Git pull successful: ") + said + QLatin1Char('\n');
        message += QStringLiteral("Output: ") + output + QLatin1Char('\n');
        return true;
    }
    const QString failure = reply.value(QStringLiteral("error")).toString();
    std::fprintf(stderr, "Git pull failed: %s\n", failure.toUtf8().constData());
    Log::info(toStr(QStringLiteral("Git pull failed: ") + failure + QLatin1Char('\n')));
    message += QStringLiteral("Git pull failed: ") + failure + QLatin1Char('\n');
    return false;
}

// Asks the server to stage one file and waits for its answer. The result is true only when the
// server says "success"; the text for the user replaces whatever message held.
bool Corvane::add_file_remote(const QString& path, QString& message)
{
    if (path.isEmpty()) {
        message = QStringLiteral("Add File Canceled: No file path provided. Operation aborted.");
        return false;
    }
    const QJsonObject body{{QStringLiteral("path_file"), path},
                           {QStringLiteral("repo_path"), toQString(currentRepo.localPath)}};
    QString error;
    // Unlike the pull, this call does not ask whether the body was an object; a reply without
    // "success" becomes an "Add File Warning".
    const QJsonObject reply = brantel::hosting::postSkellanJson(
        *skellanNetwork(), QUrl(toQString(currentRepo.serverUrl) + QStringLiteral("/api/add")), skellanKey(), body, &error);
    if (!error.isEmpty()) {
        Log::infof("Network error: %s", error.toUtf8().constData());
        message = QStringLiteral("Network error: ") + error;
        return false;
    }
    const bool added = reply.value(QStringLiteral("success")).toBool();
    const QString said = reply.value(QStringLiteral("message")).toString();
    message = added ? QStringLiteral("File Added Successfully: ") + said : QStringLiteral("Add File Warning ") + said;
    // The view is refreshed after a refusal by the server too, but not after a network error,
    // which has already returned.
    update();
    return added;
}

// Returns as soon as the request is on its way. The outcome reaches the user only through the
// boxes opened when the reply finishes, so a caller cannot take the commit as made when this
// returns.
void Corvane::commit_remote(const QString& message, const QString& name, const QString& email)
{
    if (message.isEmpty()) {
        brantel::prompts().warning(nullptr, QStringLiteral("Commit Canceled"),
                                   QStringLiteral("No commit message provided. Operation aborted."));
        return;
    }
    // Must come before the key is put into the request: an address that may not receive it ends
    // the commit here, and nothing is sent.
    if (!brantel::hosting::mayReceiveSkellanKey(toQString(currentRepo.serverUrl)))
        return;
    QNetworkRequest request(QUrl(toQString(currentRepo.serverUrl) + QStringLiteral("/api/commit")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("x-api-key", skellanKey().toUtf8());
    // Qt sends a request's raw headers again when it follows a redirect, so without this limit the
    // key header could travel on to a different server.
    brantel::keepRedirectsOnOrigin(request);
    const QJsonObject body{{QStringLiteral("message"), message},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("repo_path"), toQString(currentRepo.localPath)}};
    QNetworkReply* reply = skellanNetwork()->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    // Naming this as the context drops the connection if the explorer is destroyed first. The
    // QPointer covers the time after that: the box runs its own event loop, in which the explorer
    // can go away, so it is tested again before update().
    QPointer<Corvane> explorer(this);
    connect(reply, &QNetworkReply::finished, this, [explorer, reply] {
        reply->deleteLater();
        // Read before the error test, because the body of a failed reply carries the details shown
        // in the failure box.
        const QByteArray content = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            brantel::prompts().critical(nullptr, QStringLiteral("Commit Failed"),
                                        QStringLiteral("Error: %1\nDetails: %2")
                                            .arg(reply->errorString(), QString::fromUtf8(content)));
            return;
        }
        const QJsonObject answer = QJsonDocument::fromJson(content).object();
        brantel::prompts().information(nullptr, QStringLiteral("Commit Successful"),
                                       QStringLiteral("Status: %1\nCommit ID: %2")
                                           .arg(answer.value(QStringLiteral("status")).toString(),
                                                answer.value(QStringLiteral("commit_id")).toString()));
        if (explorer)
            explorer->update();
    });
}

// Fetches a diff from the server and shows it in the inspector. An empty commit or one starting
// with "0000" stands for the working tree; that also opens the commit editor and fills in the
// stored name and email.
void Corvane::diff_remote(const QString& commit)
{
    brantel::hosting::SkellanClient client(toQString(currentRepo.serverName), toQString(currentRepo.serverUrl),
                                           toQString(currentRepo.localPath), skellanKey());
    if (!client.checkApiKey())
        return;
    const QJsonObject reply = client.fetchDiff(commit, QString());
    const QString repoPath = toQString(currentRepo.localPath);
    // The presence of "error" alone decides, whatever its value. Its text takes the place of the
    // diff, so the pane does not go on showing the previous commit.
    if (reply.contains(QStringLiteral("error"))) {
        clearCommitInspectorStagedAddedFiles();
        if (commitInspector)
            commitInspector->setDiffText(reply.value(QStringLiteral("error")).toString(), repoPath);
        return;
    }
    const bool workingTree = commit.isEmpty() || commit.startsWith(QLatin1String("0000"));
    const QString author = workingTree ? brantel::credentialText("name") : QString();
    const QString email = workingTree ? brantel::credentialText("email") : QString();
    // Cleared even without an inspector, hence before the null test, so that the list of an
    // earlier view does not survive.
    clearCommitInspectorStagedAddedFiles();
    if (!commitInspector)
        return;
    commitInspector->setDiffText(reply.value(QStringLiteral("diff")).toString(), repoPath);
    // left(8) shortens a full id for display and returns shorter text whole, so an empty commit
    // simply gives an empty short id.
    commitInspector->setCommitDetails(repoPath, commit.left(8), commit, author, email, QString(), QStringList(), 0);
    commitInspector->showCommitEditor(workingTree);
}
