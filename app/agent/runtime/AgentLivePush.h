#pragma once

#include <QString>


// The live push of an approved push proposal, and the state of the branch such a proposal
// describes. Both run git only through runGitCommand and block the calling thread.
namespace Agentic {

// The digest a push approval is checked against: the SHA-256 over the cleaned repository path,
// the action, the current branch's ref, HEAD's id, the upstream's remote and ref as the
// branch's configuration names them, and the tracking ref's id. Empty when git cannot be read.
QString pushRepositoryState(const QString& repoPath);

// Re-checks the branch and its remote as they are now and pushes HEAD to the upstream branch:
// a work tree on a branch whose upstream (remote and ref from the branch's configuration, the
// remote one that `git remote` lists and that does not begin with "-") is still the approved
// target (a non-empty `remote` or `branch` that differs refuses); a state still equal to
// `expectedState` (an empty one never matches); no unmerged entry; at least one commit ahead; a remote that answers.
// Then `push -- <remote> HEAD:refs/heads/<branch>`, no force, no upstream setting, no tags.
// `pushResult` is "<remote>/<branch> @ <short HEAD>". False with the reason in `error` at the
// first step that stops; git's texts lose the user-info of URLs.
bool applyApprovedPush(const QString& repoPath, const QString& expectedState, const QString& remote,
                       const QString& branch, QString& pushResult, QString& error);

} // namespace Agentic
