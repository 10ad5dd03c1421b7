#pragma once

#include <QString>

struct git_repository;

namespace brantel::explorer {

// What to tell the user when libgit2 does not open the repository at path (libgit2's code and
// reason) for a cause git names otherwise: the repository owned by another account, with the
// command that trusts it, or a format extension this build cannot read, by name. Empty for any
// other cause.
QString repositoryOpenRefusal(int code, const QString& reason, const QString& path);

// Why git refuses to report the working tree of the repository that libgit2 reads anyway: a bare
// repository, a reference store git cannot parse (a packed-refs line it does not know), a HEAD
// whose commit is not in the repository. git's own words, without "fatal: "; empty where git
// reports the status. Runs git only where libgit2 already failed. Any thread, with a handle of
// its own.
QString gitStatusRefusal(git_repository* repo, const QString& path);

// Why git cannot walk the history from HEAD (a parent commit missing, a damaged pack), in git's
// words; empty when the first step of the walk succeeds or HEAD is unborn. Any thread, with a
// handle of its own.
QString gitHistoryRefusal(git_repository* repo, const QString& path);

// The working tree's counts as git's own status gives them, for a tree libgit2 cannot read (a
// folder nested deeper than its limit), counted as the explorer counts libgit2's entries.
struct GitStatusCounts {
    int untracked = 0, deleted = 0, modified = 0, added = 0, renamed = 0;
    int stagedModified = 0, stagedDeleted = 0;
    int conflicts = -1; // -1: none
};

// Runs `git status` on the repository: true with the counts, or false with git's reason.
// Blocks for the run; any thread.
bool readGitStatusCounts(const QString& path, GitStatusCounts& counts, QString& refusal);

} // namespace brantel::explorer
