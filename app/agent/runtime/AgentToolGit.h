#pragma once

#include <QString>
#include <QStringList>

#include "AgentToolResults.h"

// How the analyst's tools run git: the configured git program (resolveGitExecutable), an
// argument vector (no shell), the environment of the approval runner (no prompts, literal
// pathspecs, no optional locks, no inherited repository variables), its own process session with
// input closed. Blocks the calling thread; any thread.
namespace Agentic {

// git -C <cleaned path> <arguments>: up to 3 s for the start, timeoutMs for the run, then a kill
// and 1 s more. Standard error and the error text have the user-info of URLs removed. Without a
// repository path git runs where the program runs (the dispatcher never asks for that).
GitToolResult runToolGitCommand(const QString& repoPath, const QStringList& arguments, int timeoutMs);

// The trimmed standard output of a run that succeeded; empty otherwise.
QString runToolGitText(const QString& repoPath, const QStringList& arguments, int timeoutMs);

// Test-only: caps every git time-out of the analyst (gitMs) and the wait for a model's reply
// (replyMs); 0 keeps the real value. Set before a turn starts.
struct AgentWaitLimits {
    int gitMs = 0;
    int replyMs = 0;
};
void setAgentWaitLimitsForTesting(AgentWaitLimits limits);
// The time-out to use in place of a git or reply time-out of milliseconds.
int agentGitWaitMs(int milliseconds);
int agentReplyWaitMs(int milliseconds);

// Set when the program quits: the analyst's git runs and its wait for a model stop at once, so
// that a turn under way ends with what it has. Any thread.
void requestAgentWorkStop(bool stop);
bool agentWorkStopRequested();

} // namespace Agentic
