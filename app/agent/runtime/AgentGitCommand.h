#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The one way the approval actions run git in a user's repository: the bare "git" from the search
// path, an argument vector (no shell), a time-out chosen by the caller. Blocks the calling
// thread; shares nothing between calls, so any thread may call it.
namespace Agentic {

struct GitCommandResult {
    bool ok = false;  // started, finished in time, exited normally with code 0
    int exitCode = -1; // -1 when git did not start, crashed or was stopped at the time-out
    QString output;   // standard output (UTF-8), trimmed; empty when git did not finish
    QString error;    // standard error (UTF-8), trimmed, or the runner's own message
};

enum class GitOutputTrim {
    BothEnds,
    EndOnly, // the start stays intact: a porcelain status line may begin with a blank
};

// Runs git -C <cleaned repository path> <arguments> with its input closed, in a process
// session of its own (neither git nor ssh can prompt on Brantel's terminal), waiting up to 5 s
// for the start, then timeoutMs for the end; at the time-out git is killed and 3 s more are
// waited. An empty repository path starts nothing ("No repository is selected.").
GitCommandResult runGitCommand(const QString& repositoryPath, const QStringList& arguments, int timeoutMs,
                               GitOutputTrim trim = GitOutputTrim::BothEnds);

// The program's environment as git gets it here: GIT_TERMINAL_PROMPT=0, GIT_LITERAL_PATHSPECS=1
// (a "*" or ":/" from a prompt names itself, not every file), GIT_OPTIONAL_LOCKS=0 (a status only
// reads), and no variable that selects another repository, index or object store than "-C" does.
QProcessEnvironment agentGitEnvironment();

// The first check of every live action: a repository is selected and `rev-parse
// --is-inside-work-tree` says "true"; else false with "No repository is selected.", git's
// error or "Selected path is not a Git work tree." in `error`.
bool isSelectedWorkTree(const QString& repositoryPath, QString& error);

// The reason a live action gives for a failed step: git's error text when it printed one, else
// the fixed text. URLs lose their user-info, as `ls-remote` and `push` may print a remote's URL
// with its credentials.
QString gitErrorOr(const GitCommandResult& result, const QString& fallback);
// The reason of a failed change (`add`, `commit`, `push`, `restore`): git's error text and its
// output, each trimmed and only when not empty, joined by a line feed; the fixed text when both
// are empty. URLs lose their user-info.
QString gitFailureText(const GitCommandResult& result, const QString& fallback);

} // namespace Agentic
