#pragma once

#include <QString>
#include <QStringList>

// The live commit of an approved commit proposal, and the state of the repository that such a
// proposal describes. Both run git only through runGitCommand and block the calling thread.
namespace Agentic {

// The digest a commit approval is checked against: the SHA-256 over the cleaned repository
// path, HEAD's id ("unborn" without one), what `symbolic-ref -q HEAD` names, the action, and
// each path that a commit would take (every path that `status --porcelain=v2 -z --no-renames
// --untracked-files=all` lists; untracked ones only when new files are included), sorted, with
// the SHA-256 of its work-tree bytes, a link's target (never followed) or "deleted". Empty when
// git cannot be read: an empty state never matches.
QString commitRepositoryState(const QString& repoPath, bool includeUntracked);

// The paths of a `status --porcelain=v2 -z` listing, sorted and distinct; untracked ones only
// when asked for. Ignored entries are never taken.
QStringList statusListingPaths(const QString& listing, bool includeUntracked);
// What the work tree holds at a path of the repository: the SHA-256 of its bytes, "link:" and its
// target (never followed), or "deleted".
QString workTreeDigest(const QString& repo, const QString& path);
// Whether a `status --porcelain=v1` listing holds a line with an unmerged code (DD AU UD UA DU AA UU).
bool holdsUnmergedEntry(const QString& porcelainV1);

// The reason a commit approval whose repository_state no longer matches is refused.
QString staleApprovalText();

// Re-checks the repository as it is now (a work tree whose state is still `expectedState`, an
// empty one never matching; changes present, no unmerged entry, no
// staged new file unless new files are included), stages tracked changes (`add -u`) or
// everything (`add -A`), re-checks, commits the cleaned message as one argument and reads the
// new HEAD. False with the reason in `error` at the first step that stops; what git did stays.
bool applyApprovedCommit(const QString& repoPath, const QString& expectedState, const QString& message,
                         bool includeUntracked, QString& commitSha, QString& error);

} // namespace Agentic
