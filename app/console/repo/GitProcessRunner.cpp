/*
 * Prepares and runs one git command and condenses the outcome into a GitProcessResult. Settings
 * and credentials are read only while a GitProcessLaunch is made: sshKeyForRepository picks a key,
 * and gitProcessEnvironment puts it into the environment. The runGitProcess overload that takes a
 * remote makes the launch and passes it on; the other works from a finished launch, which is what
 * allows the run to happen on another thread. Both therefore share the same time limit and error
 * handling.
 */
#include "GitProcessRunner.h"

#include "RemoteUrls.h"


#include <algorithm>

#include "ChildProcess.h"
#include "GitExecutable.h"
#include "Log.h"
#include "SettingsStores.h"
#include "UrlText.h"
#include "StrText.h"


namespace brantel::console {

namespace {

using Vantorel::DicVar;
using Vantorel::Log;
using Vantorel::Str;

// A member lookup that creates nothing, for entries that must be tested before they are read.
const DicVar* childNamed(const DicVar& node, const char* name)
{
    const auto& children = node.getChildren();
    // The first child of that name wins. The pointer leads into the node's own children, so it
    // holds only while the document stays unchanged.
    for (int i = 0; i < node.getChildCount(); ++i) {
        if (children.get(i).getName() == name)
            return &children.get(i);
    }
    return nullptr;
}

// The category covers more than line breaks and tabs: NUL and the range from U+0080 to U+009F
// belong to it too.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Searches from the end because output usually closes with a line break, which leaves an empty
// last piece: "fatal: x\n" gives "fatal: x".
QString lastNonBlankLine(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return QString();
}

} // namespace

QString sshKeyForRepository(const QString& repoPath, const QString& remoteName)
{
    // Reading through getVar adds a missing group or member to the document in memory, as
    // every reader of the credentials does.
    const QString defaultKey =
        toQString(credentialsDocument.getVar("Credentials")->get("ssh_key")->getValue()).trimmed();
    if (repoPath.isEmpty() || remoteName.isEmpty())
        return defaultKey;
    const DicVar* keys = childNamed(credentialsManagerDocument.getRoot(), "ssh_keys");
    if (!keys)
        return defaultKey;
    // Compared as UTF-8 bytes with no path clean-up, so "/a/repo" and "/a/repo/" count as
    // different repositories.
    const QByteArray repoBytes = repoPath.toUtf8();
    const QByteArray remoteBytes = remoteName.toUtf8();
    const auto& entries = keys->getChildren();
    for (int i = 0; i < keys->getChildCount(); ++i) {
        const DicVar& entry = entries.get(i);
        const DicVar* entryRepo = childNamed(entry, "repo_path");
        const DicVar* entryRemote = childNamed(entry, "remote");
        const DicVar* entryKey = childNamed(entry, "key");
        // An incomplete entry is passed over, so it cannot hide a complete one further down.
        if (!entryRepo || !entryRemote || !entryKey)
            continue;
        const char* storedRepo = entryRepo->getValue().c_str();
        const char* storedRemote = entryRemote->getValue().c_str();
        // A null stored text counts as empty and cannot match, because both names are known to be
        // non-empty here.
        if (repoBytes != QByteArray(storedRepo ? storedRepo : "") ||
            remoteBytes != QByteArray(storedRemote ? storedRemote : ""))
            continue;
        // A match ends the search even when its key is blank; the default key is then not used,
        // and gitProcessEnvironment sets no key at all.
        return toQString(entryKey->getValue()).trimmed();
    }
    return defaultKey;
}

QProcessEnvironment gitProcessEnvironment(const QString& repoPath, const QString& remoteName)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString key = sshKeyForRepository(repoPath, remoteName).trimmed();
    // A path to the public half is turned into that of the private key beside it: "/k/id.pub"
    // becomes "/k/id".
    if (key.endsWith(QStringLiteral(".pub")))
        key.chop(4);
    // Without a key, a GIT_SSH_COMMAND inherited from the system stays in the returned
    // environment; with one, the insert below replaces it.
    if (key.isEmpty())
        return environment;
    // A line break or other control character in the key path could end or split the shell
    // command that git builds from this value; such a path is no usable key file anyway.
    if (hasControlCharacter(key)) {
        Log::infof("Ignoring the SSH key path for %s: it contains control characters.\n",
                   repoPath.toUtf8().constData());
        return environment;
    }
    // `IdentitiesOnly=yes` keeps ssh from offering an agent's other keys, which a server might
    // accept for a different account.
    environment.insert(QStringLiteral("GIT_SSH_COMMAND"),
                       QStringLiteral("ssh -i %1 -o IdentitiesOnly=yes").arg(shellSingleQuoted(key)));
    return environment;
}

QString gitCommandLineText(const QString& program, const QStringList& arguments)
{
    QStringList parts;
    parts.reserve(arguments.size() + 1);
    parts.append(program);
    for (const QString& argument : arguments)
        parts.append(argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
    return parts.join(QLatin1Char(' '));
}

GitProcessLaunch gitProcessLaunch(const QString& repoPath, const QString& remoteName)
{
    return {resolveGitExecutable(), gitProcessEnvironment(repoPath, remoteName)};
}

GitProcessResult runGitProcess(const QString& repoPath, const QStringList& arguments, int timeoutSec,
                               const QString& remoteName, const std::function<bool()>& stopRequested, GitRunKind kind)
{
    return runGitProcess(gitProcessLaunch(repoPath, remoteName), repoPath, arguments, timeoutSec, stopRequested, kind);
}

GitProcessResult runGitProcess(const GitProcessLaunch& launch, const QString& repoPath, const QStringList& arguments,
                               int timeoutSec, const std::function<bool()>& stopRequested, GitRunKind kind)
{
    GitProcessResult result;
    result.repoPath = repoPath;
    result.gitExecutable = launch.gitExecutable;
    // `-C` has to precede the caller's arguments, since git takes it only ahead of the subcommand.
    if (!repoPath.isEmpty())
        result.arguments << QStringLiteral("-C") << repoPath;
    result.arguments << arguments;

    // Limited before it is multiplied: 100000 becomes 86400 seconds, and the resulting 86400000
    // milliseconds still fit an int. Zero or less gives 30 seconds.
    const int limitSeconds = timeoutSec > 0 ? std::min(timeoutSec, maxGitTimeoutSeconds) : 30;
    ChildProcessRequest request;
    request.program = result.gitExecutable;
    request.arguments = result.arguments;
    request.environment = launch.environment;
    request.finishTimeoutMs = limitSeconds * 1000;
    // A fetch, a branch switch or an abort finishes what it began when the program ends first.
    request.outlivesCaller = kind == GitRunKind::Changes;
    request.readsOnly = kind == GitRunKind::Reads;
    request.stopRequested = stopRequested;
    const ChildProcessOutcome outcome = runChildProcess(request);
    result.durationMs = outcome.durationMs;
    if (!outcome.started) {
        result.error = QStringLiteral("The Git executable could not be started.");
        return result;
    }
    // Filled in ahead of the checks for a stop or a timeout, so that whatever a killed run had
    // written still reaches the caller.
    result.stdoutText = QString::fromUtf8(outcome.standardOutput);
    result.stderrText = QString::fromUtf8(outcome.standardError);
    // Tested before the timeout, so an outcome that carries both flags is reported as stopped.
    if (outcome.stopped) {
        result.stopped = true;
        result.error = QStringLiteral("The Git command was stopped before it finished.");
        return result;
    }
    if (outcome.timedOut) {
        result.timedOut = true;
        result.error = QStringLiteral("The Git command timed out after %1 seconds.").arg(limitSeconds);
        // Arguments may include a remote's URL with a user name or password in it, so the line
        // goes through withoutUrlUserInfo before it is logged.
        Log::infof("git timed out after %d seconds: %s\n", limitSeconds,
                   withoutUrlUserInfo(gitCommandLineText(result.gitExecutable, result.arguments)).toUtf8().constData());
        return result;
    }

    // After a crash the process has no meaningful exit code, and -1 keeps one from being read as
    // git's own.
    result.exitCode = outcome.normalExit ? outcome.exitCode : -1;
    if (outcome.normalExit && outcome.exitCode == 0) {
        result.ok = true;
    } else if (outcome.normalExit) {
        // A normal non-zero exit has no error text of its own; git's last words on standard
        // error say what went wrong.
        const QString reason = lastNonBlankLine(result.stderrText);
        // Exit code 128 with a last line "fatal: bad object" gives "git exited with code 128:
        // fatal: bad object"; with blank standard error the code stands alone.
        result.error = reason.isEmpty() ? QStringLiteral("git exited with code %1").arg(result.exitCode)
                                        : QStringLiteral("git exited with code %1: %2").arg(QString::number(result.exitCode), reason);
    } else {
        result.error = outcome.errorString;
    }
    return result;
}

} // namespace brantel::console
