#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>


// The live stage and unstage of approved paths, and the state of those paths that such a
// proposal describes. All of it runs git only through runGitCommand (literal pathspecs: "*" or
// ":/" name only themselves) and blocks the calling thread.
namespace Agentic {

// The digest a stage or unstage approval is checked against: the SHA-256 over the cleaned
// repository path, the action and every file that `status --porcelain=v2 -z --no-renames
// --untracked-files=all` lists under the approved paths (normalised, safe ones only, 100 per
// run), sorted, with the SHA-256 of its work-tree bytes, a link's target or "deleted". The
// status letters are left out: what a failed batch already staged changes no state. Empty when
// git cannot be read or no path is safe.
QString indexPathsState(const QString& repoPath, const QString& action, const QJsonArray& paths);

// The paths staged as new files now (`diff --cached --name-only -z --diff-filter=A`),
// normalised, in git's order, distinct; empty with `error` set when git failed.
QStringList listStagedNewFiles(const QString& repoPath, QString& error);

// Re-checks every approved path as it is now (safe, inspected, stageable), refuses when the
// paths' state is no longer `expectedState` (an empty one never matches),
// stages the stageable ones with `add --` in batches of 100 and proves with `diff --cached` (in
// batches of 100) that each is in the index. Never commits. False with the reason in `error` at
// the first step that stops; batches that succeeded stay staged.
bool applyApprovedStage(const QString& repoPath, const QString& expectedState, const QJsonArray& paths,
                        QString& stageResult, QString& error);

// Takes the approved paths that are still staged as new files out of the index (`restore
// --staged --`, on an unborn branch `rm --cached -f -q --`, in batches of 100) and proves they
// are no longer staged as new. An approval without paths is refused; the work tree is never
// touched; modified tracked files are never unstaged. The state check is the stage's.
bool applyApprovedUnstage(const QString& repoPath, const QString& expectedState,
                          const QJsonArray& paths, QString& unstageResult, QString& error);

} // namespace Agentic
