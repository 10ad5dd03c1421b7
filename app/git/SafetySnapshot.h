#pragma once

#include <git2.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <utility>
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
    // The step removes the onlyPaths from disk (Delete): the modes of the folders below them are
    // recorded as well.
    bool removesOnlyPaths = false;
    // Who the commits are by: the identity the user gave in the program, below the repository's
    // own (as git ranks them). Empty: the repository's configured one, else a placeholder, so that
    // a missing identity never stops the safety step.
    SnapshotIdentity identity;
    // The time of the commits and of the ref's name; 0 is now.
    std::time_t when = 0;
};

// A kept file or folder whose permission bits git does not give back: a checkout creates files
// 0666 and 0777 (executable), folders 0777, less the umask.
struct KeptMode {
    std::string path;
    unsigned mode = 0; // the permission bits, e.g. 0600
    bool operator==(const KeptMode&) const = default;
};

// The filter drivers the configuration defines (a filter.<name>.clean, .smudge or .process), by
// name. libgit2 runs none of them: a file whose filter attribute names one is written by a
// libgit2 checkout with its blob's cleaned bytes, and kept by a snapshot as the work tree has it.
using FilterDrivers = std::set<std::string, std::less<>>;
FilterDrivers configuredFilterDrivers(git_config* config);
FilterDrivers configuredFilterDrivers(git_repository* repo);
// Whether the filter attribute of path (relative to the work tree) names one of drivers.
bool namesFilterDriver(git_repository* repo, const std::string& path, const FilterDrivers& drivers);
// Of paths a checkout wrote, those whose filter attribute names a configured driver, in order.
std::vector<std::string> pathsWithFilterDriver(git_repository* repo, const std::vector<std::string>& paths);

// A kept file whose blob holds its work-tree bytes as they are: a filter driver (which libgit2
// does not run) would have cleaned them, and git's checkout smudges them again.
struct KeptRaw {
    std::string path;
    bool untracked = false; // in the untracked files' commit
    bool operator==(const KeptRaw&) const = default;
};

struct SafetySnapshot {
    bool ok = false;
    std::string refName;  // refs/brantel/safety/yyyyMMdd-HHmmss, with "-2", "-3"... when taken
    std::string commitId; // the work-tree commit, 40 hex digits
    std::string error;    // why none was made
    // Files and folders kept whose modes a bring-back does not give back (also in the work-tree
    // commit's message), in path order.
    std::vector<KeptMode> modes;
    // Index entries marked skip-worktree or assume-unchanged (of the paths asked for): the
    // marks live only in the index, which a reset or a forced checkout rewrites without them.
    std::vector<std::string> skipWorktree;
    std::vector<std::string> assumeUnchanged;
    // Kept files with a filter driver, in path order: the bring-back writes their bytes back after
    // the checkout (git cat-file blob).
    std::vector<KeptRaw> keptRaw;
    bool sparseCheckout = false; // core.sparseCheckout is set: its patterns give the marks back
    bool untrackedKept = false;  // the third parent holds untracked (and ignored) files
    // Of those, for a step of onlyPaths: whether any is at or below them, and those that stand
    // above them (a file or a link where a folder on the way to them goes).
    bool untrackedAtOrBelow = false;
    std::vector<std::string> untrackedAbove;
    // Whether any of the onlyPaths is in the index's tree, in the work tree's tree.
    bool pathsInIndex = false;
    bool pathsInWorkTree = false;
};

// Records what a destructive step could lose, as `git stash create` does, without touching the
// work tree or the index: commit I holds the index's tree (a conflicted path its checked-out
// side), commit W the work tree's bytes and modes of every tracked file (those marked
// skip-worktree or assume-unchanged too) plus the untracked files HEAD would write over, with
// parents HEAD and I, and U when there are untracked files to keep: those asked for, and the
// untracked and ignored ones (within the bound) that stand where the step writes a tracked
// file. `git stash apply --index <ref>` brings it all back (bringBackCommand names the command
// per step). The exact permission bits git does not give back are recorded in W's message and
// the result. The ref's reflog names the step. Of the snapshots only the newest safetySnapshotsKept stay; older ones
// go only once the new one is written. A repository without commits gets an empty root commit
// as the base. A file that cannot be read fails the snapshot, naming it.
SafetySnapshot takeSafetySnapshot(git_repository* repo, const SafetySnapshotRequest& request);
SafetySnapshot takeSafetySnapshot(const std::string& workTree, const SafetySnapshotRequest& request);

// How the step that the snapshot was taken before replaced the work, for the command that brings
// it back.
enum class BringBack {
    // The work tree and the index were made to match a commit by libgit2 (a reset, a forced
    // checkout), which also drops the skip-worktree and assume-unchanged marks.
    WholeTree,
    // The same by git itself, which keeps the marks.
    WholeTreeByGit,
    // WholeTree stopped while it wrote (a kill): part of the work tree written, the index as it
    // was or already HEAD's. git reset --hard first makes both HEAD's, from where the apply is exact.
    WholeTreePartlyWritten,
    // The work tree of one path was written over; its index entries stayed.
    WorkTreeOfPath,
    // The path was deleted from disk and from the index.
    DeletedPath,
    // The staged version of the path was taken out of the index; the work tree stayed.
    StagedOfPath,
};

// The shell command, run at the top of the work tree, that gives back what the snapshot keeps
// once the step ran: the files, staged and unstaged, then the marks and the modes git does not
// give back (chmod). path: the path of a one-path step (quoted as the shell needs it).
std::string bringBackCommand(const SafetySnapshot& kept, BringBack kind, const std::string& path = std::string());

// A path as git takes it literally after "--": with ":(literal)" when its glob characters or
// magic would make it a pattern that matches other files.
std::string literalPathspec(const std::string& path);

// Ignored files are kept up to this size each, and until those kept make the total: secrets and
// settings files, not build output. Larger ones are named instead (UncommittedWork::notKept).
inline constexpr std::uint64_t ignoredFileKeptUpTo = std::uint64_t(1) << 20;
inline constexpr std::uint64_t ignoredKeptInAll = std::uint64_t(16) << 20;

// Keeps a commit that already holds what a step would lose (a stash about to be dropped) under
// a snapshot ref of its own, named, logged and pruned as takeSafetySnapshot does.
SafetySnapshot keepSafetySnapshot(git_repository* repo, const std::string& commitId, const std::string& step,
                                  std::time_t when = 0);

// A symbolic link where a step writes a tracked file: at the file's path, or on the way to it
// where a tracked folder goes. libgit2's forced checkout would write the tracked bytes through
// it, into whatever it points at.
struct LinkInTheWay {
    std::string path;
    std::string target; // what the link holds
    bool folder = false; // a tracked folder goes there (else a tracked file)
    bool operator==(const LinkInTheWay&) const = default;
};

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
    // Of the paths, those new in the index: a step that makes the index match HEAD removes them.
    std::vector<std::string> stagedNew;
    // Of the paths, files marked skip-worktree or assume-unchanged whose work-tree bytes differ
    // from the index: the status does not show them.
    std::vector<std::string> marked;
    // Files a sparse checkout leaves out: a step that makes the work tree match HEAD writes them.
    std::size_t outsideSparse = 0;
    // Untracked and ignored files a step that writes the tracked paths removes to make room: the
    // files below a folder that stands where a tracked file goes, a file that stands where a
    // tracked folder goes. Those kept; ignored ones over the bound are in notKept.
    std::vector<std::string> inTheWay;
    // Of those, the ignored ones.
    std::vector<std::string> ignoredInTheWay;
    // The links the step would write through (each also in paths or inTheWay), in path order.
    std::vector<LinkInTheWay> links;
    // Ignored files below the path (uncommittedWorkBelow only), those kept.
    std::vector<std::string> ignored;
    // Ignored files, in the way or below the path, over the bound: not kept. Sizes in bytes.
    std::vector<std::pair<std::string, std::uint64_t>> notKept;
    // Repositories of their own (a folder holding ".git", a submodule) in the way or below the
    // path: never kept in a snapshot, so a step must not remove them.
    std::vector<std::string> repositories;
    // The operation under way, whose state the step ends: "merge", "cherry-pick", "revert", or empty.
    std::string operation;

    bool empty() const
    {
        return paths.empty() && untracked.empty() && inTheWay.empty() && ignored.empty() && notKept.empty() &&
               outsideSparse == 0 && repositories.empty() && links.empty();
    }
};

// Before a step writes the tracked paths: removes each of the links (UncommittedWork::links)
// that still stands, once the snapshot taken for the step holds it as that link (in its work
// tree's commit or its untracked files' commit), so that the step writes the tracked bytes in
// its place rather than through it. removed: how many went. False with error, naming the link,
// when the snapshot does not hold one or it cannot be removed: the step must not run.
bool removeLinksInTheWay(git_repository* repo, const SafetySnapshot& kept, const std::vector<LinkInTheWay>& links,
                         std::size_t& removed, std::string& error);

// onlyPath, when not empty, limits the answer to that path (taken literally; a folder stands for
// everything below it).
UncommittedWork uncommittedWork(git_repository* repo, const std::string& onlyPath = std::string());

// What deleting path (a file, or a folder with everything below it) from the work tree and the
// index would lose: its changes as uncommittedWork gives them, its untracked and its ignored
// files, and the repositories of their own below it.
UncommittedWork uncommittedWorkBelow(git_repository* repo, const std::string& path);

} // namespace brantel::git
