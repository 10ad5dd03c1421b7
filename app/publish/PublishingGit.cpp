/*
 * Runs git as a child process and turns its outcome into one result record. A run first checks the
 * executable, then builds the request with a filtered environment, waits for the process and sorts
 * the outcome into not started, timed out, failed or succeeded. The two text helpers at the end
 * pick what to show for such a record and expect one that came from a failed run.
 */
#include "PublishingGit.h"

#include "ChildProcess.h"

#include <QCoreApplication>

namespace brantel::publish {

namespace {

// Variables that would point git at another repository than the one the review names.
QProcessEnvironment withoutRepositoryOverrides(QProcessEnvironment environment) {
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY"})
        environment.remove(QLatin1String(name));
    return environment;
}

} // namespace

QProcessEnvironment publishingGitEnvironment() {
    return withoutRepositoryOverrides(QProcessEnvironment::systemEnvironment());
}

PublishingGitResult runPublishingGit(const QString& gitExecutable, const QString& repositoryPath,
                                     const QStringList& arguments, int timeoutSeconds,
                                     const QByteArray& standardInput, const QProcessEnvironment& environment) {
    PublishingGitResult result;
    // Nothing is started here, so exitCode keeps its -1 and only errorText tells the caller why.
    if (gitExecutable.trimmed().isEmpty()) {
        result.errorText = QCoreApplication::translate("HistoryPublishingReviewDialog", "No Git executable is configured.");
        return result;
    }
    ChildProcessRequest request;
    request.program = gitExecutable;
    if (!repositoryPath.trimmed().isEmpty())
        request.arguments << QStringLiteral("-C") << repositoryPath;
    request.arguments += arguments;
    // A caller's own environment is filtered as well, so an override put in it by mistake does not
    // reach git.
    request.environment = environment.isEmpty() ? publishingGitEnvironment() : withoutRepositoryOverrides(environment);
    request.standardInput = standardInput;
    request.startTimeoutMs = 5000;
    // Zero or a negative time-out becomes one second: 0 gives 1 * 1000 = 1000 ms.
    request.finishTimeoutMs = qMax(1, timeoutSeconds) * 1000;
    request.killWaitMs = 1500;
    // A git killed with the program leaves a lock file that is plainly left behind; one that
    // outlived it would go on writing while the next Stop and Restore runs.
    request.endsWithCaller = true;
    const ChildProcessOutcome outcome = runChildProcess(request);
    if (!outcome.started) {
        result.errorText = QCoreApplication::translate("HistoryPublishingReviewDialog", "Could not start Git: %1")
                               .arg(outcome.errorString);
        return result;
    }
    result.timedOut = outcome.timedOut;
    result.exitCode = outcome.exitCode;
    // Decoding replaces bytes that are not valid UTF-8, so the raw bytes are kept beside the text
    // for callers that need a file's exact content.
    result.standardOutput = QString::fromUtf8(outcome.standardOutput);
    result.standardOutputBytes = outcome.standardOutput;
    result.standardError = QString::fromUtf8(outcome.standardError);
    if (outcome.timedOut)
        result.errorText = QCoreApplication::translate("HistoryPublishingReviewDialog", "Git timed out after %1 seconds.")
                               .arg(timeoutSeconds);
    // The exit code counts only after a normal exit; a git ended by a signal is a failure whatever
    // code is reported for it. The time-out text set above is kept, because the fallback below
    // fills only an empty errorText.
    result.ok = !outcome.timedOut && outcome.normalExit && outcome.exitCode == 0;
    if (!result.ok && result.errorText.isEmpty()) {
        // QProcess's own description; after a normal exit with a non-zero code it is its generic one.
        result.errorText = outcome.errorString.isEmpty()
                               ? QCoreApplication::translate("QIODevice", "Unknown error")
                               : outcome.errorString;
    }
    return result;
}

QString gitRunFailureText(const PublishingGitResult& result) {
    const QString error = result.standardError.trimmed();
    return error.isEmpty() ? result.errorText : error;
}

// Differs from gitRunFailureText by looking at standard output before the runner's text, since
// some git commands explain a refusal there, such as a commit with nothing to commit.
QString gitFailureText(const PublishingGitResult& result) {
    const QString error = result.standardError.trimmed();
    if (!error.isEmpty())
        return error;
    const QString output = result.standardOutput.trimmed();
    return output.isEmpty() ? result.errorText : output;
}

} // namespace brantel::publish
