/*
 * Runs git for the agent's tools as a child process with a time limit and turns each outcome into
 * a GitToolResult. The stop request and the wait caps are process-wide atomics, so one thread can
 * set them while another is waiting for git. The stop request is handed to the child's runner as a
 * callback, which lets it end a command already under way.
 */
#include "AgentToolGit.h"

#include <algorithm>
#include <atomic>

#include "AgentGitCommand.h"
#include "AgentPathRules.h"
#include "ChildProcess.h"
#include "GitExecutable.h"
#include "UrlText.h"

namespace Agentic {

namespace {

std::atomic<int> gitWaitCap{0};
std::atomic<int> replyWaitCap{0};
std::atomic<bool> workStop{false};

// A cap can only shorten a wait: 30000 ms under a cap of 200 becomes 200, under a cap of 60000 it
// stays 30000. Zero or less means no cap.
int capped(int milliseconds, int cap) {
    return cap > 0 ? std::min(milliseconds, cap) : milliseconds;
}

} // namespace

// The request stays in force for later commands too, until it is called with false.
void requestAgentWorkStop(bool stop) {
    workStop.store(stop);
}

bool agentWorkStopRequested() {
    return workStop.load();
}

void setAgentWaitLimitsForTesting(AgentWaitLimits limits) {
    gitWaitCap = limits.gitMs;
    replyWaitCap = limits.replyMs;
}

int agentGitWaitMs(int milliseconds) {
    return capped(milliseconds, gitWaitCap);
}

int agentReplyWaitMs(int milliseconds) {
    return capped(milliseconds, replyWaitCap);
}

GitToolResult runToolGitCommand(const QString& repoPath, const QStringList& arguments, int timeoutMs) {
    GitToolResult result;
    const QString program = brantel::resolveGitExecutable().trimmed();
    if (program.isEmpty()) {
        result.error = QStringLiteral("No Git executable is configured.");
        return result;
    }
    // With a blank path there is no -C, and git looks for a repository from the directory it
    // starts in.
    if (!repoPath.trimmed().isEmpty())
        result.git_args << QStringLiteral("-C") << cleanPathText(repoPath);
    result.git_args += arguments;

    brantel::ChildProcessRequest request;
    request.program = program;
    request.arguments = result.git_args;
    request.environment = agentGitEnvironment();
    request.startTimeoutMs = 3000;
    // A timeout of zero or less becomes 1 ms, so the runner is never given a limit that is not
    // positive.
    request.finishTimeoutMs = std::max(agentGitWaitMs(timeoutMs), 1);
    request.killWaitMs = 1000;
    request.ownSession = true;
    request.stopRequested = [] { return agentWorkStopRequested(); };
    const brantel::ChildProcessOutcome outcome = brantel::runChildProcess(request);
    result.duration_ms = outcome.durationMs;
    if (!outcome.started) {
        result.error = outcome.errorString;
        return result;
    }
    // Partial output after a time-out is kept: the tools read it as they read a whole one.
    result.stdout_text = QString::fromUtf8(outcome.standardOutput);
    result.stderr_text = brantel::withoutUrlUserInfo(QString::fromUtf8(outcome.standardError));
    result.timed_out = outcome.timedOut;
    // Tested before the time-out, so a command that is both stopped and late reports the stop.
    if (outcome.stopped) {
        result.error = QStringLiteral("Git command stopped: the program is quitting.");
        return result;
    }
    if (outcome.timedOut) {
        result.error = QStringLiteral("Git command timed out.");
        return result;
    }
    result.exit_code = outcome.exitCode;
    result.ok = outcome.normalExit && outcome.exitCode == 0;
    // Some commands fail silently, such as `git diff --quiet` on a changed tree, which exits with
    // 1; the error then reads "Git exited with code 1."
    if (!result.ok) {
        result.error = result.stderr_text.trimmed();
        if (result.error.isEmpty())
            result.error = outcome.normalExit ? QStringLiteral("Git exited with code %1.").arg(outcome.exitCode)
                                              : brantel::withoutUrlUserInfo(outcome.errorString);
    }
    return result;
}

// Empty means either failure or no output. The trim also removes leading blanks, so a listing
// whose first column may be blank needs runToolGitCommand instead.
QString runToolGitText(const QString& repoPath, const QStringList& arguments, int timeoutMs) {
    const GitToolResult result = runToolGitCommand(repoPath, arguments, timeoutMs);
    return result.ok ? result.stdout_text.trimmed() : QString();
}

} // namespace Agentic
