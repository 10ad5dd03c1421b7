/*
 * Runs git as a child process for one repository and returns its exit code, output and error text.
 * Each run goes through runGitCommand, which cleans the path, sets up the environment, applies the
 * time limits and decides success. The work-tree check is built on it, and two helpers turn a
 * failed result into a message with the user-info of URLs removed.
 */
#include "AgentGitCommand.h"

#include <algorithm>

#include "AgentPathRules.h"
#include "ChildProcess.h"
#include "UrlText.h"

namespace Agentic {

namespace {

QString withoutTrailingSpace(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

QProcessEnvironment agentGitEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Git fails at once instead of waiting for credentials on a terminal.
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Paths are taken literally, so a file named "*.txt" does not act as a pattern that matches
    // others.
    environment.insert(QStringLiteral("GIT_LITERAL_PATHSPECS"), QStringLiteral("1"));
    // Commands such as `git status` skip the optional index refresh and its lock, which could
    // collide with another git process.
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    // Inherited values of these would override the repository chosen with "-C" or redirect its
    // index and objects.
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR", "GIT_NAMESPACE"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

QString gitErrorOr(const GitCommandResult& result, const QString& fallback) {
    // runGitCommand keeps git's error text as written; the user-info of URLs is removed here and
    // in gitFailureText.
    return result.error.isEmpty() ? fallback : brantel::withoutUrlUserInfo(result.error);
}

bool isSelectedWorkTree(const QString& repositoryPath, QString& error) {
    if (repositoryPath.trimmed().isEmpty()) {
        error = QStringLiteral("No repository is selected.");
        return false;
    }
    const GitCommandResult inside = runGitCommand(repositoryPath, {"rev-parse", "--is-inside-work-tree"}, 15000);
    // Success alone is not enough: inside a bare repository or a .git folder, git prints "false"
    // and still exits with 0. The error is then empty and the fallback text is used.
    if (!inside.ok || inside.output != QLatin1String("true")) {
        error = gitErrorOr(inside, QStringLiteral("Selected path is not a Git work tree."));
        return false;
    }
    return true;
}

QString gitFailureText(const GitCommandResult& result, const QString& fallback) {
    QStringList parts;
    // Standard output is included because some refusals appear only there, such as the "nothing to
    // commit" of `git commit`.
    if (!result.error.trimmed().isEmpty())
        parts << result.error.trimmed();
    if (!result.output.trimmed().isEmpty())
        parts << result.output.trimmed();
    return parts.isEmpty() ? fallback : brantel::withoutUrlUserInfo(parts.join(QLatin1Char('\n')));
}

GitCommandResult runGitCommand(const QString& repositoryPath, const QStringList& arguments, int timeoutMs,
                               GitOutputTrim trim) {
    GitCommandResult result;
    const QString repository = cleanPathText(repositoryPath);
    if (repository.isEmpty()) {
        // Git would run in the program's own working directory.
        result.error = QStringLiteral("No repository is selected.");
        return result;
    }
    brantel::ChildProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = QStringList{QStringLiteral("-C"), repository} + arguments;
    request.environment = agentGitEnvironment();
    request.startTimeoutMs = 5000;
    // A zero or negative limit becomes 1 ms.
    request.finishTimeoutMs = std::max(timeoutMs, 1);
    request.killWaitMs = 3000;
    // An approved action's git finishes what it began when the program ends first.
    request.outlivesCaller = true;
    const brantel::ChildProcessOutcome outcome = brantel::runChildProcess(request);
    if (!outcome.started) {
        result.error = QStringLiteral("Could not start git.");
        return result;
    }
    // Output gathered before the time-out is dropped, and the exit code is not taken over.
    if (outcome.timedOut) {
        result.error = QStringLiteral("Git command timed out.");
        return result;
    }
    result.exitCode = outcome.exitCode;
    // The exit code counts only after a normal exit, since a crashed process has no meaningful
    // one.
    result.ok = outcome.normalExit && outcome.exitCode == 0;
    const QString output = QString::fromUtf8(outcome.standardOutput);
    // EndOnly preserves the leading blank of status output. Fully trimmed, " M a.txt" would become
    // "M a.txt", and its first two characters would read as staged instead of unstaged.
    result.output = trim == GitOutputTrim::EndOnly ? withoutTrailingSpace(output) : output.trimmed();
    result.error = QString::fromUtf8(outcome.standardError).trimmed();
    return result;
}

} // namespace Agentic
