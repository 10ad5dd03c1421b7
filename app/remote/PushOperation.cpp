#include "PushOperation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "ChildProcess.h"
#include "FetchCallbacks.h"
#include "GitExecutable.h"
#include "GitLockFiles.h"
#include "GuiThreadCall.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "NetworkStep.h"
#include "PushReporter.h"
#include "HttpAccessRefusal.h"
#include "RemoteAttempt.h"
#include "RemoteTrust.h"
#include "RemoteUrls.h"
#include "SettingsStores.h"
#include "UrlText.h"
#include "GitOperands.h"

using Vantorel::Log;

namespace brantel::remote {

namespace {

QByteArray shown(const QString& text)
{
    return withoutUrlUserInfo(text).toUtf8();
}

QString lastError(const char* fallback)
{
    const git_error* error = git_error_last();
    return withoutUrlUserInfo(QString::fromUtf8(error && error->message ? error->message : fallback));
}

bool cancelled(PushReporter* window)
{
    return window && window->isCancelRequested();
}

// Why the push thread's network step ended other than by Cancel (a server that did not answer
// within the bound); empty when it did not. git would meet the same silence: no fallback.
QString serverSilence()
{
    git::NetworkStep* step = git::NetworkStepScope::current();
    if (!step || !step->ended() || step->cancelledByUser())
        return QString();
    return QString::fromStdString(step->endReason());
}

struct StoredPushCredentials {
    QString sshKey;
    QString httpUser;
    QString httpPassword;
};

// The store belongs to the GUI thread.
StoredPushCredentials readStore()
{
    auto stored = std::make_shared<StoredPushCredentials>();
    runOnGuiThread(
        [stored] {
            stored->sshKey = credentialText("ssh_key").trimmed();
            stored->httpUser = credentialText("http_user").trimmed();
            stored->httpPassword = credentialText("http_pass").trimmed();
        },
        std::chrono::seconds(30));
    return *stored;
}

// The remote's push URL, else its URL; the text itself when it names no configured remote.
QString targetUrl(git_repository* repo, const QString& remote)
{
    git_remote* raw = nullptr;
    if (git_remote_lookup(&raw, repo, remote.toUtf8().constData()) != 0 || !raw)
        return remote;
    const char* push = git_remote_pushurl(raw);
    const char* url = git_remote_url(raw);
    const QString result = QString::fromUtf8(push && *push ? push : (url ? url : ""));
    git_remote_free(raw);
    return result;
}

QString workingFolder(git_repository* repo)
{
    const char* folder = git_repository_is_bare(repo) ? git_repository_path(repo) : git_repository_workdir(repo);
    QString path = QString::fromUtf8(folder ? folder : "");
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// The refusals of the push that runs on this thread, and what the remote said meanwhile: the
// callbacks' payload is the window, and libgit2 reports on the thread that pushes.
thread_local QList<RefusedReference>* refusalsOfThisPush = nullptr;
thread_local QString* remoteMessagesOfThisPush = nullptr;
// Set once the whole pack is sent: from then on the remote decides, and its verdict reaches only
// a push that goes on, so Cancel no longer stops it (it would read a refusal, or a push that
// landed, as cancelled).
thread_local bool* packSentOfThisPush = nullptr;

bool packSent()
{
    return packSentOfThisPush && *packSentOfThisPush;
}

// The lock file that the remote could not create because it exists ("Unable to create
// '<path>.lock': File exists."), as git's receive-pack names it; empty when it named none.
QString lockNamedByRemote(const QString& messages)
{
    static const QRegularExpression pattern(QStringLiteral("Unable to create '([^']+\\.lock)': File exists"));
    const QRegularExpressionMatch match = pattern.match(messages);
    return match.hasMatch() ? QDir::cleanPath(match.captured(1)) : QString();
}

// What to do about the locks in the origin's way. Only a folder on this machine can be looked
// into: whether a git program works there now decides between waiting and removing.
QString originLockAdvice(const QStringList& locks, const QString& url)
{
    QStringList quoted;
    for (const QString& lock : locks)
        quoted << shellQuoted(lock);
    const QString folder = localFolderOfUrl(url);
    const bool one = locks.size() == 1;
    if (folder.isEmpty())
        return QStringLiteral("If no Git program is working in the origin, a stopped one left the lock file behind: "
                              "whoever keeps the origin removes it (rm %1), then push again.")
            .arg(quoted.join(QLatin1Char(' ')));
    if (const qint64 git = gitProcessWorkingIn(folder))
        return QStringLiteral("A Git program (process %1) is working in the origin now: push again when it has "
                              "finished.")
            .arg(git);
    return (one ? QStringLiteral("No Git program is working in the origin now, so a stopped one left the lock file "
                                 "behind. Remove it and push again:\n  rm %1")
                : QStringLiteral("No Git program is working in the origin now, so a stopped one left the lock files "
                                 "behind. Remove them and push again:\n  rm %1"))
        .arg(quoted.join(QLatin1Char(' ')));
}

// Every lock in the origin on this machine where the remote named one: the next push would stop
// at the next of them. Elsewhere only the one the remote named is known.
QStringList locksInTheOrigin(const QString& named, const QString& url)
{
    const QString folder = localFolderOfUrl(url);
    QStringList locks = folder.isEmpty() ? QStringList() : checkGitLocks(folder).locks;
    for (QString& lock : locks)
        lock = QDir::cleanPath(QFileInfo(lock).absoluteFilePath());
    if (!locks.contains(named))
        locks.prepend(named);
    return locks;
}

// Hands the refusal to the window: the references and the remote's reasons as the headline,
// with the locks in the origin, if the remote named one, and what to do about them.
void reportRefusal(PushReporter* window, const QList<RefusedReference>& refused, const QString& remoteMessages,
                   const QString& url)
{
    QString reason = refusedReferencesText(refused);
    reason.replace(QLatin1Char('\n'), QStringLiteral("; "));
    QString advice;
    const QString lock = lockNamedByRemote(remoteMessages);
    if (!lock.isEmpty()) {
        const QStringList locks = locksInTheOrigin(lock, url);
        reason += locks.size() == 1 ? QStringLiteral(" (the lock file %1 is in the way)").arg(lock)
                                    : QStringLiteral(" (the lock files %1 are in the way)").arg(locks.join(QStringLiteral(", ")));
        advice = originLockAdvice(locks, url);
    }
    Log::warningf("push refused by the remote : %s\n", reason.toUtf8().constData());
    if (window)
        window->setRemoteRefusal(withoutUrlUserInfo(reason), withoutUrlUserInfo(advice));
}

// What a push cut while the origin received it left there: git's quarantine of the objects it
// was receiving (objects/tmp_objdir-incoming-*), which nothing removes. Named when no git works
// in the origin, with its size and the command that removes it; the texts, also in the log.
QStringList nameOriginLeftovers(PushReporter* window, const QString& origin)
{
    const QDir objects(origin + QStringLiteral("/objects"));
    const QStringList left = objects.entryList({QStringLiteral("tmp_objdir-incoming-*")}, QDir::Dirs | QDir::Hidden);
    QStringList named;
    if (left.isEmpty() || gitProcessWorkingIn(origin))
        return named;
    for (const QString& name : left) {
        const QString path = objects.filePath(name);
        qint64 bytes = 0;
        QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            bytes += QFileInfo(files.next()).size();
        named << QStringLiteral("The origin holds %1 (%2 MB): the objects of a push that was cut while the origin "
                                "received them. No Git program works in the origin now; rm -rf %3 removes them.")
                     .arg(path)
                     .arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1))
                     .arg(shellQuoted(path));
        logPushTransport(window, named.last());
    }
    return named;
}

// libgit2 refuses a push that would lose the remote's commits before it sends anything; git
// names these two cases "fetch first" and "non-fast-forward".
RefusedReference nonFastForwardRefusal(const QString& branch, const QString& message)
{
    return {QStringLiteral("refs/heads/%1").arg(branch),
            message.contains(QLatin1String("not present locally")) ? QStringLiteral("fetch first")
                                                                     : QStringLiteral("non-fast-forward")};
}

// The URL the push goes to: the remote's push URL, else its URL, as git reaches it from the
// repository (a relative path is the work tree's).
QString pushTargetUrl(git_repository* repo, const QString& remote)
{
    return resolvedRemoteUrl(repo, targetUrl(repo, remote));
}

} // namespace

QString refusedReferencesText(const QList<RefusedReference>& refused)
{
    QStringList lines;
    for (const RefusedReference& reference : refused)
        lines << QStringLiteral("The remote refused %1: %2").arg(reference.reference, reference.reason);
    return withoutUrlUserInfo(lines.join(QLatin1Char('\n')));
}

QList<RefusedReference> refusedInPorcelain(const QString& output)
{
    // "!<tab><from>:<to><tab>[rejected] (reason)" or "[remote rejected] (reason)".
    QList<RefusedReference> refused;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3 || fields[0] != QLatin1String("!"))
            continue;
        const QString summary = fields[2].trimmed();
        const qsizetype open = summary.indexOf(QLatin1Char('('));
        QString reason = open >= 0 && summary.endsWith(QLatin1Char(')')) ? summary.mid(open + 1, summary.size() - open - 2)
                                                                         : summary;
        const qsizetype colon = fields[1].indexOf(QLatin1Char(':'));
        refused.append({colon >= 0 ? fields[1].mid(colon + 1) : fields[1], reason});
    }
    return refused;
}

int push_update_reference(const char* reference, const char* status, void*)
{
    if (status && refusalsOfThisPush)
        refusalsOfThisPush->append({QString::fromUtf8(reference ? reference : ""), QString::fromUtf8(status)});
    return 0;
}

void logPushTransport(PushReporter* window, const QString& text)
{
    Log::info(Vantorel::Str("Push transport: ") + text.toUtf8().constData() + "\n");
    if (window)
        window->appendLog(text);
}

void logPushFallbackBanner(PushReporter* window, const QString& reason)
{
    static const char* const lines[] = {
        "+--------------------------------------+", "|                                      |",
        "|        B  R  A  N  T  E  L           |", "|                                      |",
        "|        ===================           |", "|                                      |",
        "|                                      |", "|      PUSH FALLBACK -> git.exe        |",
        "|      libgit2 push path failed        |", "+--------------------------------------+",
    };
    for (const char* line : lines)
        logPushTransport(window, QString::fromLatin1(line));
    logPushTransport(window, QStringLiteral("reason: ") + reason);
    logPushTransport(window, QStringLiteral("action: retry push with git binary"));
}

namespace {

// What git push's progress says while it runs: how far the pack is written, and whether it is
// all sent ("Total 3 (delta 0), ..." follows the last object, also when there are none).
struct GitPushProgress {
    bool packSent = false;
    QByteArray pending; // the line not yet ended

    void read(const QByteArray& chunk, PushReporter* window)
    {
        pending += chunk;
        for (;;) {
            const auto ending = std::find_if(pending.cbegin(), pending.cend(), [](char c) { return c == '\n' || c == '\r'; });
            if (ending == pending.cend())
                return;
            const qsizetype end = ending - pending.cbegin();
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("Total "))
                packSent = true;
            static const QRegularExpression writing(QStringLiteral("^Writing objects:\\s+(\\d+)%"));
            const QRegularExpressionMatch match = writing.match(QString::fromUtf8(line));
            if (window && match.hasMatch())
                window->updateProgress(match.captured(1).toInt());
        }
    }
};

// git's progress lines redraw themselves with carriage returns: of each line, its last form. A
// line ended by "\r\n" (ssh's) is a line like any other.
QString withoutProgressRedraws(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.section(QLatin1Char('\r'), -1);
    }
    return lines.join(QLatin1Char('\n'));
}

// How git comes to push: as the fallback of a failed libgit2 push, or as the one road to a
// folder on this machine, whose hooks libgit2 would not run.
enum class GitPushRoad { Fallback, LocalFolder };

bool runGitPush(const PushFallbackContext& context, const QString& reason, GitPushRoad road)
{
    PushReporter* window = context.window;
    const bool fallback = road == GitPushRoad::Fallback;
    // "git.exe fallback ..." in the fallback's transport lines, "git.exe ..." on the local road.
    const QString name = fallback ? QStringLiteral("git.exe fallback") : QStringLiteral("git.exe");
    if (cancelled(window)) {
        logPushTransport(window, QStringLiteral("Push canceled before %1.").arg(name));
        return false;
    }
    // A remote or branch that begins with "-" would reach git as an option.
    QString refusal = dashNameError(QStringLiteral("remote"), context.remote);
    if (refusal.isEmpty())
        refusal = dashNameError(QStringLiteral("branch"), context.branch);
    if (!refusal.isEmpty()) {
        logPushTransport(window, refusal);
        return false;
    }
    const QString program = resolveGitExecutable();
    const QString folder = workingFolder(context.repository);
    const QString url = targetUrl(context.repository, context.remote);

    if (fallback) {
        logPushTransport(window, QStringLiteral("libgit2 push failed: %1").arg(reason));
        logPushFallbackBanner(window, reason);
        logPushTransport(window, QStringLiteral("Falling back to git.exe push using: %1").arg(program));
    } else {
        logPushTransport(window, QStringLiteral("Pushing with git.exe: %1").arg(program));
    }
    // Named beside git's output, which the window keeps whatever the outcome.
    const QStringList originLeftovers =
        fallback ? QStringList()
                 : nameOriginLeftovers(window, localFolderOfUrl(pushTargetUrl(context.repository, context.remote)));
    logPushTransport(window, QStringLiteral("git.exe push target: remote=%1 url=%2 branch=%3 repo=%4")
                                 .arg(withoutUrlUserInfo(context.remote), withoutUrlUserInfo(url), context.branch,
                                      folder));
    if (window) {
        if (fallback) {
            window->setStatus(QStringLiteral("Push fallback: git.exe"));
            window->setTransferDetails(
                QStringLiteral("libgit2 push failed.\nReason: %1\n\nTrying git.exe fallback...").arg(reason));
        } else {
            window->setStatus(QStringLiteral("Pushing with git.exe"));
        }
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const StoredPushCredentials stored = fallback ? readStore() : StoredPushCredentials{};

    if (!fallback) {
        // A folder on this machine: no transport and no credentials to set up.
    } else if (isSshUrl(url)) {
        if (stored.sshKey.isEmpty()) {
            logPushTransport(window, QStringLiteral("No configured SSH key found for SSH git.exe fallback; using "
                                                    "default Git SSH resolution."));
        } else {
            QString privateKey = stored.sshKey;
            if (privateKey.endsWith(QLatin1String(".pub"), Qt::CaseInsensitive))
                privateKey.chop(4);
            if (QFile::exists(privateKey)) {
                // git hands this text to a shell: the path goes in as one quoted word.
                environment.insert(QStringLiteral("GIT_SSH_COMMAND"),
                                   QStringLiteral("ssh -i %1 -o IdentitiesOnly=yes").arg(shellQuoted(privateKey)));
                logPushTransport(window, QStringLiteral("git.exe fallback using GIT_SSH_COMMAND with key: %1").arg(privateKey));
            } else {
                logPushTransport(window,
                                 QStringLiteral("Configured SSH key not found for git.exe fallback: %1").arg(privateKey));
            }
        }
    } else if (isHttpUrl(url)) {
        environment.remove(QStringLiteral("GIT_SSH_COMMAND"));
        logPushTransport(window, QStringLiteral("git.exe fallback detected HTTPS remote; not setting GIT_SSH_COMMAND."));
        // git asks the program for the login (the child-process core's login relay): the stored
        // one over https, else the user, as the libgit2 push did. No secret is in git's
        // arguments or environment.
        if (!isHttpsUrl(url)) {
            logPushTransport(window, QStringLiteral("Stored HTTPS credentials are only sent over https; Git "
                                                    "credential helper must provide them."));
        } else if (stored.httpUser.isEmpty() || stored.httpPassword.isEmpty()) {
            logPushTransport(window, QStringLiteral("No stored HTTPS username/token found for git.exe fallback; Git "
                                                    "credential helper must provide them."));
            logPushTransport(window, QStringLiteral("When no helper of git's has them, the program asks for them."));
        } else {
            logPushTransport(window,
                             QStringLiteral("git.exe fallback using stored HTTPS credentials for user: %1").arg(stored.httpUser));
        }
    } else {
        logPushTransport(window,
                         QStringLiteral("git.exe fallback remote transport is not SSH; not setting GIT_SSH_COMMAND."));
    }

    // The porcelain names each reference's verdict, a refusal's reason included; the progress on
    // standard error says when the pack has gone.
    const QStringList arguments{QStringLiteral("push"), QStringLiteral("--porcelain"), QStringLiteral("--progress"),
                                context.remote, context.branch};
    logPushTransport(window, QStringLiteral("Starting %1 command: %2 %3")
                                 .arg(name, program, withoutUrlUserInfo(arguments.join(QLatin1Char(' ')))));
    ChildProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = environment;
    request.workingDirectory = folder;
    request.startTimeoutMs = 30000;
    request.finishTimeoutMs = 0; // a push takes as long as its pack needs; Cancel ends it
    request.killWaitMs = 2000;
    // Ended with the program part-way, a push leaves a half-received pack in the origin.
    request.outlivesCaller = true;
    // Once the pack is sent the origin decides: git's verdict then reaches only a push that goes
    // on, so a Cancel from then on is not carried out (a refusal, or a push that landed, would
    // read as cancelled and the tracking ref stay behind).
    GitPushProgress progress;
    request.standardErrorRead = [window, &progress](const QByteArray& chunk) { progress.read(chunk, window); };
    request.stopRequested = [window, &progress] { return cancelled(window) && !progress.packSent; };
    const ChildProcessOutcome outcome = runChildProcess(request);
    if (cancelled(window) && progress.packSent)
        logPushTransport(window, QStringLiteral("Cancel came after the pack was sent: the origin's verdict stands."));
    if (!outcome.started) {
        const QString text = QStringLiteral("%1 failed to start: %2").arg(name, outcome.errorString);
        Log::error(Vantorel::Str(text.toUtf8().constData()) + "\n");
        if (window) {
            window->setTransferDetails(text);
            window->setStatus(QStringLiteral("Push failed"));
        }
        return false;
    }
    if (outcome.stopped) {
        logPushTransport(window, QStringLiteral("%1 canceled by user.").arg(name));
        return false;
    }
    const QString standardOutput = QString::fromUtf8(outcome.standardOutput);
    const QString standardError = withoutProgressRedraws(QString::fromUtf8(outcome.standardError));
    QString output = withoutUrlUserInfo((standardOutput + QLatin1Char('\n') + standardError).trimmed());
    if (!originLeftovers.isEmpty())
        output = (originLeftovers + QStringList{output}).join(QStringLiteral("\n\n")).trimmed();
    const QList<RefusedReference> refused = refusedInPorcelain(standardOutput);
    if (!output.isEmpty()) {
        Log::info(Vantorel::Str("git.exe push output:\n") + output.toUtf8().constData() + "\n");
        if (window)
            window->setTransferDetails(refused.isEmpty() ? output : refusedReferencesText(refused) + QStringLiteral("\n\n") + output);
    }
    if (!refused.isEmpty()) {
        logPushTransport(window, QStringLiteral("%1 push refused by the remote: %2").arg(name, refusedReferencesText(refused)));
        // The remote's own words ("remote: error: cannot lock ref ...") come on standard error.
        reportRefusal(window, refused, standardError, pushTargetUrl(context.repository, context.remote));
        if (window)
            window->setStatus(QStringLiteral("Push failed"));
        return false;
    }
    if (!outcome.normalExit || outcome.exitCode != 0) {
        logPushTransport(window, QStringLiteral("%1 push failed with exit code %2").arg(name).arg(outcome.exitCode));
        if (window)
            window->setStatus(QStringLiteral("Push failed"));
        return false;
    }
    logPushTransport(window, QStringLiteral("%1 push completed successfully.").arg(name));
    if (window)
        window->setStatus(QStringLiteral("Push successful via %1").arg(name));
    return true;
}

} // namespace

bool pushWithGitExecutable(const PushFallbackContext& context, const QString& reason)
{
    return runGitPush(context, reason, GitPushRoad::Fallback);
}

bool pushToLocalFolder(const PushFallbackContext& context)
{
    return runGitPush(context, QString(), GitPushRoad::LocalFolder);
}

int push_sideband_progress(const char* text, int length, void* payload)
{
    auto* window = static_cast<PushReporter*>(payload);
    if (!window) {
        std::printf("push_sideband_progress: ERROR - PushProgressWindow pointer is null!\n");
        return -1;
    }
    if (window->isCancelRequested() && !packSent())
        return -1;
    if (length > 0 && text) {
        if (remoteMessagesOfThisPush)
            remoteMessagesOfThisPush->append(QString::fromUtf8(text, length));
        const QString message =
            QStringLiteral("sideband len %1").arg(length) + QString::fromUtf8(text, length - 1);
        const QByteArray bytes = shown(message);
        std::printf("push_sideband_progress : remote: '%s'\n", bytes.constData());
        Log::info(Vantorel::Str("push_sideband_progress : remote: ") + bytes.constData() + "\n");
        window->setTransferDetails(withoutUrlUserInfo(message));
        if (message.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
            window->setStatus(QStringLiteral("Error during push!"));
            std::printf("push_sideband_progress : error: '%s'\n", bytes.constData());
            Log::info(Vantorel::Str("push_sideband_progress : error: ") + bytes.constData() + "\n");
        }
    }
    return window->isCancelRequested() && !packSent() ? -1 : 0;
}

int push_upload_progress(unsigned int current, unsigned int total, size_t bytes, void* payload)
{
    auto* window = static_cast<PushReporter*>(payload);
    if (!window)
        return 0;
    if (total != 0 && current >= total && packSentOfThisPush)
        *packSentOfThisPush = true;
    if (window->isCancelRequested() && !packSent()) {
        window->setStatus(QStringLiteral("Canceling push..."));
        return -1;
    }
    if (total != 0) {
        window->updateProgress(int(current * 100u / total));
        window->setStatus(QStringLiteral("Pushed %1 objects, %2 bytes").arg(current).arg(qulonglong(bytes)));
    }
    return window->isCancelRequested() && !packSent() ? -1 : 0;
}

int push_transfer_progress(const git_indexer_progress* stats, void* payload)
{
    auto* window = static_cast<PushReporter*>(payload);
    if (!window) {
        std::printf("push_transfer_progress: ERROR - PushProgressWindow pointer is null!\n");
        return 0;
    }
    if (window->isCancelRequested()) {
        window->setStatus(QStringLiteral("Canceling push..."));
        return -1;
    }
    const unsigned int total = stats ? stats->total_objects : 0;
    window->updateProgress(total == 0 ? 0 : int(stats->indexed_objects * 100u / total));
    const QString text = QStringLiteral("Transferred %1/%2 objects, %3 bytes received")
                             .arg(stats ? stats->indexed_objects : 0)
                             .arg(total)
                             .arg(qulonglong(stats ? stats->received_bytes : 0));
    Log::info(Vantorel::Str(text.toUtf8().constData()) + "\n");
    window->setTransferDetails(text);
    return window->isCancelRequested() ? -1 : 0;
}

bool do_push(git_repository* repo, const char* remoteName, const char* branchName, PushReporter* window)
{
    const QString remoteText = QString::fromUtf8(remoteName ? remoteName : "");
    const QString branch = QString::fromUtf8(branchName ? branchName : "");
    const QByteArray shownRemote = shown(remoteText);
    std::printf("do_push %s for repo %p\n", shownRemote.constData(), static_cast<void*>(repo));
    const PushFallbackContext context{window, repo, remoteText, branch};
    const char* repoPath = git_repository_path(repo);
    const QString strategy = QStringLiteral("Push strategy: trying libgit2 first, then git.exe fallback if needed.");

    git_remote* remote = nullptr;
    if (git_remote_lookup(&remote, repo, remoteName) != 0) {
        Log::infof("failed : remot lookup (%s, %s)\n", repoPath, shownRemote.constData());
        Log::warningf("failed : remot lookup (%s, %s)\n", repoPath, shownRemote.constData());
        const QByteArray anonymousUrl = resolvedRemoteUrl(repo, remoteText).toUtf8();
        if (git_remote_create_anonymous(&remote, repo, anonymousUrl.constData()) != 0) {
            Log::warningf("failed : remote create anonymous (%s, %s)\n", repoPath, shownRemote.constData());
            if (window)
                window->clearActiveRemote();
            logPushTransport(window, strategy);
            return pushWithGitExecutable(context, QStringLiteral("libgit2 could not resolve or create the remote"));
        }
        Log::warningf("success : remote create anonymous (%s, %s)\n", repoPath, shownRemote.constData());
    } else {
        Log::infof("success : remot lookup (%s, %s)\n", repoPath, shownRemote.constData());
        resolveRemoteUrls(remote, repo);
    }
    // A folder that is not there is left to libgit2 and the fallback, which say so.
    const QString url = pushTargetUrl(repo, remoteText);
    if (isLocalPathUrl(url) && QFileInfo(localFolderOfUrl(url)).isDir()) {
        git_remote_free(remote);
        logPushTransport(window, QStringLiteral("Push strategy: the remote is a folder on this machine; git.exe pushes "
                                                "to it, so that its hooks run."));
        return pushToLocalFolder(context);
    }
    logPushTransport(window, strategy);
    logPushTransport(window, QStringLiteral("Trying libgit2 push for remote=%1 branch=%2")
                                 .arg(withoutUrlUserInfo(remoteText), branch));

    // Ends the libgit2 attempt: Cancel can no longer reach the remote once it is freed.
    const auto release = [&] {
        if (window)
            window->clearActiveRemote();
        git_remote_disconnect(remote);
        git_remote_free(remote);
        remote = nullptr;
    };
    const auto cancelledEnd = [&] {
        if (window)
            window->setStatus(QStringLiteral("Push canceled"));
        release();
        return false;
    };

    if (window)
        window->setActiveRemote(remote);
    if (cancelled(window))
        return cancelledEnd();

    const RemoteAttempt attempt(repo, url);
    git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
    callbacks.sideband_progress = push_sideband_progress;
    callbacks.credentials = credentialAcquireCallback;
    callbacks.certificate_check = certificateCheckCallback;
    callbacks.transfer_progress = push_transfer_progress;
    callbacks.push_transfer_progress = push_upload_progress;
    callbacks.push_update_reference = push_update_reference;
    callbacks.payload = window;

    // A Cancel on the push's login question is the user's Cancel: the push ends as cancelled and
    // git is not asked to try (it would only ask again).
    const auto loginCancelled = [&] {
        if (attempt.loginCancelled && window && !window->isCancelRequested())
            window->cancelledByUser();
        return attempt.loginCancelled;
    };
    const int connected = git_remote_connect(remote, GIT_DIRECTION_PUSH, &callbacks, nullptr, nullptr);
    if (connected != 0 && loginCancelled()) {
        Log::info("Push canceled: the login question was cancelled\n");
        if (window)
            window->setTransferDetails(QStringLiteral("Push canceled by user."));
        return cancelledEnd();
    }
    if (connected != 0) {
        const QString silence = serverSilence();
        const QString message =
            silence.isEmpty() ? withHttpAccessRefusalExplained(lastError("Unknown git remote connect error"), &attempt)
                              : silence;
        Log::warningf("git remote connect error %d : %s!\n", connected, message.toUtf8().constData());
        if (cancelled(window)) {
            window->setTransferDetails(QStringLiteral("Push canceled by user."));
            window->setStatus(QStringLiteral("Push canceled"));
        } else {
            Log::info(Vantorel::Str("git remote connect error: ") + message.toUtf8().constData() + "\n");
            if (window) {
                window->setTransferDetails(message);
                window->setStatus(message);
            }
        }
        release();
        // A host or certificate the program refused is refused by git too (or, where git's own
        // settings differ, taken without the user having said so): no fallback.
        if (connected == GIT_ECERTIFICATE || !silence.isEmpty()) {
            logPushTransport(window, message);
            if (window)
                window->setStatus(QStringLiteral("Push failed"));
            return false;
        }
        return pushWithGitExecutable(context, QStringLiteral("libgit2 remote connect failed: %1").arg(message));
    }
    // Connected: the window's Cancel is the callbacks' to honour from here, so that a Cancel
    // once the pack is on its way leaves the origin's verdict to come.
    if (git::NetworkStep* step = git::NetworkStepScope::current())
        step->dropStopCheck();
    std::printf("git remoe connect success\n");
    Log::info("success : git remoe connect success\n");
    if (cancelled(window)) {
        window->setTransferDetails(QStringLiteral("Push canceled by user."));
        return cancelledEnd();
    }

    const QByteArray refspec = QStringLiteral("refs/heads/%1").arg(branch).toUtf8();
    char* refspecText = const_cast<char*>(refspec.constData());
    const git_strarray refspecs{&refspecText, 1};
    git_push_options options;
    git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
    options.callbacks = callbacks;
    // git_remote_push succeeds when the remote refused every reference: the verdicts come
    // one by one, and only the accepted ones move their tracking references.
    QList<RefusedReference> refused;
    QString remoteMessages;
    bool sent = false;
    refusalsOfThisPush = &refused;
    remoteMessagesOfThisPush = &remoteMessages;
    packSentOfThisPush = &sent;
    const int pushed = git_remote_push(remote, &refspecs, &options);
    refusalsOfThisPush = nullptr;
    remoteMessagesOfThisPush = nullptr;
    packSentOfThisPush = nullptr;
    if (pushed == GIT_ENONFASTFORWARD)
        refused.append(nonFastForwardRefusal(branch, lastError("push aborted")));
    // The remote's verdict stands whenever Cancel came, and git would only hear it again (and run
    // the remote's hooks once more): the fallback is for what libgit2 cannot reach.
    if (!refused.isEmpty()) {
        const QString message = refusedReferencesText(refused);
        reportRefusal(window, refused, remoteMessages, url);
        if (window) {
            window->setTransferDetails(QStringLiteral("Push error: ") + message +
                                       (remoteMessages.trimmed().isEmpty()
                                            ? QString()
                                            : QStringLiteral("\n\n") + withoutUrlUserInfo(remoteMessages.trimmed())));
            window->setStatus(QStringLiteral("Push failed"));
            window->setLogText(QStringLiteral("Unable to push commits"));
        }
        release();
        return false;
    }
    if (pushed != 0 && loginCancelled()) {
        if (window) {
            window->setTransferDetails(QStringLiteral("Push canceled by user."));
            window->setLogText(QStringLiteral("Push canceled by user."));
        }
        return cancelledEnd();
    }
    if (pushed != 0) {
        const QString silence = serverSilence();
        const QString message = silence.isEmpty() ? lastError("push aborted") : silence;
        Log::warningf("push reported error %d : %s\n", pushed, message.toUtf8().constData());
        Log::infof("push reported error %d : %s\n", pushed, message.toUtf8().constData());
        if (cancelled(window)) {
            window->setTransferDetails(QStringLiteral("Push canceled by user."));
            window->setStatus(QStringLiteral("Push canceled"));
            window->setLogText(QStringLiteral("Push canceled by user."));
        } else if (window) {
            window->setTransferDetails(
                QStringLiteral("Push error: ") + message +
                (message.contains(QLatin1String("remote contains commits that are not present locally"))
                     ? QStringLiteral("\n\nPlease pull and try again!")
                     : QStringLiteral(" Please pull!")));
            window->setStatus(QStringLiteral("Push failed"));
            window->setLogText(QStringLiteral("Unable to push commits"));
        }
        release();
        if (!silence.isEmpty()) {
            logPushTransport(window, message);
            return false;
        }
        return pushWithGitExecutable(context, QStringLiteral("libgit2 push failed: %1").arg(message));
    }
    Log::infof("push success to %s!\n", shownRemote.constData());
    logPushTransport(window, QStringLiteral("libgit2 push completed successfully."));
    Log::info("push-over\n");
    release();
    return true;
}

} // namespace brantel::remote
