#pragma once

#include <QString>

#include <functional>

namespace brantel::hosting {

// What the Skellan transfers ask of the local repository, through libgit2.

// True when "refs/heads/" + branch is a valid reference name.
bool isValidBranchName(const QString& branch);

// The commit of the local branch, resolved by libgit2 (a branch kept only in the packed
// references included); empty when the branch has none.
QString readLocalBranchHead(const QString& localPath, const QString& branch);

// 1 when commit is ancestor or descends from it, 0 when not, -1 when that cannot be told (a
// commit missing locally, a repository that cannot be opened).
int descendsFrom(const QString& localPath, const QString& commit, const QString& ancestor);

// Empty when the commit is complete locally with its history down to base (empty: all of it):
// every commit, tree and blob. Otherwise what is missing.
QString missingObjectsFor(const QString& localPath, const QString& commit, const QString& base);

struct BranchMove {
    bool moved = false;
    bool refused = false; // no retry mends it (not a fast-forward)
    QString why;
};

// Fast-forwards the local branch to `target` without losing work. The branch's current commit
// must be an ancestor of target. For the checked-out branch, index and work tree must hold no
// changes (untracked files may stay) and the target is checked out safely first: a conflict or
// an untracked file in the way refuses with nothing changed. `releaseLock` then runs (it frees
// the branch for git), and the branch moves by compare-and-swap against the commit it had, with
// a reflog entry. A failed move puts the work tree back.
BranchMove fastForwardBranch(const QString& localPath, const QString& branch, const QString& target,
                             const std::function<bool()>& releaseLock);

} // namespace brantel::hosting
