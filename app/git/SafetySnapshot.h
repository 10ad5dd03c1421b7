#pragma once

#include <git2.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace brantel::git {

// Where the snapshots live, and how many are kept.
inline constexpr const char* safetySnapshotPrefix = "refs/brantel/safety/";
inline constexpr std::size_t safetySnapshotsKept = 50;

struct SnapshotIdentity {
    std::string name;
    std::string email;
};

struct SafetySnapshotRequest {
    // The step about to run, for the reflog and the commit message ("Reset").
    std::string step;
    // Untracked files the step may overwrite besides those found here (files a path of HEAD
    // would take); a folder stands for every file below it. Paths relative to the work tree.
    std::vector<std::string> untrackedPaths;
    // Who the commits are by: the identity the user gave in the program. Empty: the repository's
    // configured one, else a placeholder, so that a missing identity never stops the safety step.
    SnapshotIdentity identity;
    // The time of the commits and of the ref's name; 0 is now.
    std::time_t when = 0;
};

struct SafetySnapshot {
    bool ok = false;
    std::string refName;  // refs/brantel/safety/yyyyMMdd-HHmmss, with "-2", "-3"... when taken
    std::string commitId; // the work-tree commit, 40 hex digits
    std::string error;    // why none was made
};

// Records what a destructive step could lose, as `git stash create` does, without touching the
// work tree or the index: commit I holds the index's tree (a conflicted path its checked-out
// side), commit W the work tree's bytes and modes of every tracked file plus the untracked files
// at risk, with parents HEAD and I. `git stash apply --index <ref>` brings it all back. The ref's
// reflog names the step. Of the snapshots only the newest safetySnapshotsKept stay; older ones
// go only once the new one is written. A repository without commits gets an empty root commit
// as the base. A file that cannot be read fails the snapshot, naming it.
SafetySnapshot takeSafetySnapshot(git_repository* repo, const SafetySnapshotRequest& request);
SafetySnapshot takeSafetySnapshot(const std::string& workTree, const SafetySnapshotRequest& request);

// What a step that makes the work tree and the index match HEAD would lose.
struct UncommittedWork {
    bool ok = false;
    std::string error;
    // Paths whose index or work tree differs from HEAD, and untracked files at a path HEAD
    // tracks; in status order.
    std::vector<std::string> paths;
    std::size_t staged = 0;     // of those, differing from HEAD in the index
    std::size_t unstaged = 0;   // the work tree differs from the index (or an untracked file HEAD tracks)
    std::size_t conflicted = 0; // conflicted in the index

    bool empty() const { return paths.empty(); }
};

// onlyPath, when not empty, limits the answer to that one path (taken literally).
UncommittedWork uncommittedWork(git_repository* repo, const std::string& onlyPath = std::string());

} // namespace brantel::git
