/*
 * Decides whose name and e-mail address git commits carry and hands that identity to git children
 * through their environment. On the application's thread readIdentity takes the program's pair
 * from the credentials document, refreshes a mutex-guarded copy for the other threads and queues a
 * change notice. commitIdentityFor ranks the repository's own configuration above that pair and
 * the user's git configuration below it. childRepository works out which repository a command line
 * points at, so that the keys set there can be passed to addCommitIdentity, which leaves them out.
 */
#include "CommitIdentity.h"

#include "ChildProcess.h"
#include "DicVar.h"
#include "QueuedCall.h"
#include "SafetySnapshot.h"
#include "SettingsStores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <mutex>

namespace brantel {

namespace {

std::mutex identityMutex;
// Guarded by identityMutex. It is empty until the owner thread has read once, so a worker that
// asks earlier gets an incomplete identity.
CommitIdentity identitySnapshot;
// The identity the last change notice was about (GUI thread only).
CommitIdentity announcedIdentity;
bool announced = false;

// Without an application object any thread counts as the owner and reads the document directly.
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
    // Compared after trimming, so the placeholder with blanks around it counts as unset too.
    return text == QLatin1String("(null)") ? QString() : text;
}

// On the GUI thread the document is read; elsewhere only the copy.
CommitIdentity readIdentity() {
    if (!onIdentityOwnerThread()) {
        std::lock_guard<std::mutex> guard(identityMutex);
        return identitySnapshot;
    }
    CommitIdentity identity{identityValue("name"), identityValue("email")};
    {
        // The lock covers the assignment alone: the document is read before it and the notice is
        // queued after it.
        std::lock_guard<std::mutex> guard(identityMutex);
        identitySnapshot = identity;
    }
    // Whoever reads a changed identity first tells the others, from the event loop: a reader
    // never runs their handlers inside its own step.
    const bool same = announced && announcedIdentity.name == identity.name && announcedIdentity.email == identity.email;
    // The first read only sets the baseline. Reads that give A, A, B send one notice, at B.
    if (!same) {
        const bool first = !announced;
        announced = true;
        announcedIdentity = identity;
        if (!first && QCoreApplication::instance())
            invokeQueued(commitIdentityNotifier(), [notifier = commitIdentityNotifier()] { emit notifier->changed(); });
    }
    return identity;
}

// Goes by the file name alone, so /usr/bin/git matches while a helper such as git-lfs does not.
bool takesGitOptions(const QString& program) {
    const QString name = QFileInfo(program).fileName();
    return name == QLatin1String("git") || name == QLatin1String("git.exe");
}

} // namespace

CommitIdentity commitIdentity() {
    return readIdentity();
}

// Does nothing on a worker, which may not read the document.
void refreshCommitIdentitySnapshot() {
    if (onIdentityOwnerThread())
        readIdentity();
}

CommitIdentityNotifier* commitIdentityNotifier() {
    // Never destroyed: a late notice at exit finds it still there.
    static CommitIdentityNotifier* notifier = [] {
        auto* created = new CommitIdentityNotifier;
        // The first caller may be a worker; moved to the application's thread, the notifier has
        // its queued calls run there.
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return notifier;
}

RepositoryCommitIdentity commitIdentityFor(const git::OwnIdentity& own) {
    RepositoryCommitIdentity result;
    const CommitIdentity program = commitIdentity();
    // A half-filled program identity counts as none: with a name but no e-mail address, neither is
    // used.
    const bool typed = program.isComplete();
    result.nameFromRepository = !own.name.empty();
    result.emailFromRepository = !own.email.empty();
    result.identity.name = result.nameFromRepository ? QString::fromStdString(own.name).trimmed()
                                                     : (typed ? program.name : QString());
    result.identity.email = result.emailFromRepository ? QString::fromStdString(own.email).trimmed()
                                                       : (typed ? program.email : QString());
    if (!result.identity.name.isEmpty() && !result.identity.email.isEmpty())
        return result;
    // Reached only when a key is still empty, so the user's configuration is not read for a
    // complete pair. If the repository sets just the name and the program has no identity, only
    // the e-mail address is taken from here.
    const git::OwnIdentity user = git::userGitIdentity();
    if (result.identity.name.isEmpty() && !user.name.empty()) {
        result.identity.name = QString::fromStdString(user.name).trimmed();
        result.nameFromGitConfig = true;
    }
    if (result.identity.email.isEmpty() && !user.email.empty()) {
        result.identity.email = QString::fromStdString(user.email).trimmed();
        result.emailFromGitConfig = true;
    }
    return result;
}

RepositoryCommitIdentity commitIdentityFor(const QString& repositoryPath) {
    return commitIdentityFor(repositoryPath.isEmpty() ? git::OwnIdentity()
                                                      : git::repositoryOwnIdentity(repositoryPath.toStdString()));
}

ChildRepository childRepository(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                                const QProcessEnvironment& environment) {
    ChildRepository child;
    // With a working folder /w, "git -C a -C b status" ends in /w/a/b.
    QString folder = workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory;
    QString gitDirectory = environment.value(QStringLiteral("GIT_DIR"));
    child.git = takesGitOptions(program);
    if (child.git) {
        // git's own options come before its command; each -C is taken from the folder before it.
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString& argument = arguments.at(i);
            // The first argument without a dash is git's command. What follows belongs to that
            // command: the -C in "git commit -C HEAD" names a commit, not a folder.
            if (!argument.startsWith(QLatin1Char('-')))
                break;
            const bool last = i + 1 >= arguments.size();
            if (argument == QLatin1String("-C") && !last) {
                const QString next = arguments.at(++i);
                if (!next.isEmpty())
                    folder = QDir(folder).absoluteFilePath(next);
            } else if (argument == QLatin1String("--git-dir") && !last) {
                gitDirectory = arguments.at(++i);
            } else if (argument.startsWith(QLatin1String("--git-dir="))) {
                // 10 is the length of "--git-dir=". A --git-dir option replaces GIT_DIR, and the
                // last one given wins.
                gitDirectory = argument.mid(10);
            } else if ((argument == QLatin1String("-c") || argument == QLatin1String("--work-tree") ||
                        argument == QLatin1String("--namespace") || argument == QLatin1String("--exec-path") ||
                        argument == QLatin1String("--config-env")) && !last) {
                // The option's value is skipped; otherwise "user.name=x" after -c would be taken
                // for the command and end the loop before a later -C.
                ++i;
            }
        }
    }
    child.gitDirectory = !gitDirectory.isEmpty();
    // A relative git directory is resolved only now, from the folder that all the -C options led
    // to; an absolute one stays as it is.
    child.folder = child.gitDirectory ? QDir(folder).absoluteFilePath(gitDirectory) : folder;
    return child;
}

git::OwnIdentity childRepositoryOwnIdentity(const QString& program, const QStringList& arguments,
                                            const QString& workingDirectory, const QProcessEnvironment& environment) {
    const ChildRepository child = childRepository(program, arguments, workingDirectory, environment);
    return git::repositoryOwnIdentity(child.folder.toStdString(), child.gitDirectory);
}

void addCommitIdentity(QProcessEnvironment& environment, const CommitIdentity& identity,
                       const git::OwnIdentity& repositoryOwn) {
    if (!identity.isComplete())
        return;
    const QString countKey = QStringLiteral("GIT_CONFIG_COUNT");
    bool counted = false;
    int count = environment.value(countKey).toInt(&counted);
    // git refuses a count that is not a number, and entries below a count it would not read.
    if (!counted || count < 0)
        count = 0;
    // New entries continue the numbering. With GIT_CONFIG_COUNT at 2, the name becomes entry 2,
    // the e-mail address entry 3, and the count ends at 4.
    const auto add = [&](const char* key, const QString& value) {
        environment.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(count), QLatin1String(key));
        environment.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(count), value);
        ++count;
    };
    if (repositoryOwn.name.empty())
        add("user.name", identity.name);
    if (repositoryOwn.email.empty())
        add("user.email", identity.email);
    // Written even when both keys were left out, so a count that could not be read becomes 0.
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
        // The limit holds for each of the two runs. One that reaches it counts as having no
        // identity, since its exit is not a normal one.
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
    // An incomplete identity is passed on as it is, with empty strings for what is not set.
    const CommitIdentity identity = commitIdentity();
    request.identity = {identity.name.toStdString(), identity.email.toStdString()};
    return request;
}

} // namespace brantel
