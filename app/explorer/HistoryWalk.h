#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "CommitRecord.h"
#include "Str.h"

struct git_repository;

namespace brantel::explorer {

// The commits reachable from HEAD in libgit2's default order (newest first), at most count of
// them but always the first one (count <= 0 gives one record); oldest first when reverse is set,
// each keeping its walk-order index. An unborn HEAD gives an empty list. The handle must not be
// used by another thread during the call.
std::vector<CommitRecord> walkCommits(git_repository* repo, int count, bool reverse);

// Called with (file number, file count) for each changed file of a diff.
using DiffProgressFunction = std::function<void(int file, int fileCount)>;

// Diffs the commit (full 40-hex id) against its first parent, or a root commit against the empty
// tree, and reports every changed file to progress (may be empty). False, with a log line, when
// the diff cannot be built or is empty.
bool diffCommitWithParent(git_repository* repo, const QString& commitId, const DiffProgressFunction& progress);

// The number of commits reachable from HEAD as git itself counts them, or -1. Waits up to 30 s
// for git to start and 30 s for it to finish, handling pending GUI events meanwhile.
int countCommitsWithGit(const QString& repositoryPath);

} // namespace brantel::explorer
