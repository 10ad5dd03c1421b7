#pragma once

#include "GitLockFiles.h"
#include "PublishingRecords.h"

namespace brantel::publish {

// Whether the repository's checked-out branch may be rewritten: every check runs, and the
// blockers and notes keep the order in which they were found. An interrupted rewrite (its
// journal left by a program that is gone) blocks until Stop and Restore has run.
RewriteReadiness checkRewriteReadiness(const QString& gitExecutable, const QString& repositoryPath);

// The blocker for local edits that git status hides (assume-unchanged or skip-worktree entries
// whose file differs from the index), naming them; empty when there are none.
QString hiddenLocalEditsBlocker(const QString& gitExecutable, const QString& repositoryPath);

// The lock files left in the git directory (`leftoverGitLockFiles`) and the program at work on
// them, if one is: a process holding one open, or a git program in the repository. Only locks
// without one are left behind.
GitLockCheck rewriteLockCheck(const QString& repositoryPath, const QString& gitDir);

} // namespace brantel::publish
