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
    // Untracked files the step may overwrite or remove besides those found here (files a path of
    // HEAD would take); a folder stands for every file below it. Paths relative to the work tree.
    // Those the index does not track are kept in a third parent, as `git stash -u` keeps them.
    std::vector<std::string> untrackedPaths;
    // When not empty, only these paths' work-tree bytes are kept (the index is kept whole): for a
    // step that replaces one file, so that the snapshot applies beside the other changes. A
    // folder stands for everything below it.
    std::vector<std::string> onlyPaths;
    // Who the commits are by: the identity the user gave in the program, below the repository's
    // own (as git ranks them). Empty: the repository's configured one, else a placeholder, so that
    // a missing identity never stops the safety step.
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
// HEAD would write over, with parents HEAD and I (and U, the untracked files asked for, when
// there are any). `git stash apply --index <ref>` brings it all back. The ref's
// reflog names the step. Of the snapshots only the newest safetySnapshotsKept stay; older ones
// go only once the new one is written. A repository without commits gets an empty root commit
// as the base. A file that cannot be read fails the snapshot, naming it.
SafetySnapshot takeSafetySnapshot(git_repository* repo, const SafetySnapshotRequest& request);
SafetySnapshot takeSafetySnapshot(const std::string& workTree, const SafetySnapshotRequest& request);

// Keeps a commit that already holds what a step would lose (a stash about to be dropped) under
// a snapshot ref of its own, named, logged and pruned as takeSafetySnapshot does.
SafetySnapshot keepSafetySnapshot(git_repository* repo, const std::string& commitId, const std::string& step,
                                  std::time_t when = 0);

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
    // Of the paths, those whose staged version is neither HEAD's nor the work tree's: taking them
    // out of the index loses that version (git rm --cached refuses them).
    std::vector<std::string> stagedOnly;
    // Untracked files, never ignored ones: only uncommittedWorkBelow lists them.
    std::vector<std::string> untracked;

    bool empty() const { return paths.empty() && untracked.empty(); }
};

// onlyPath, when not empty, limits the answer to that path (taken literally; a folder stands for
// everything below it).
UncommittedWork uncommittedWork(git_repository* repo, const std::string& onlyPath = std::string());

// What deleting path (a file, or a folder with everything below it) from the work tree and the
// index would lose: its changes as uncommittedWork gives them, and its untracked files. Ignored
// files are not counted, nor what a repository of its own below it holds.
UncommittedWork uncommittedWorkBelow(git_repository* repo, const std::string& path);

} // namespace brantel::git
