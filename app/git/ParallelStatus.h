#pragma once

#include <git2.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace brantel::git {

// The status list of a working tree, read on several threads: one status list per group of
// names (the top-level ones and, inside a folder that holds much of the tree, its own), a few
// groups per thread, each thread on a repository handle of its own, merged into the entries, the
// order and the flags git_status_list_new gives for the whole tree. libgit2 stats the files on
// the calling thread only; git does it on all cores.
//
// The lists are split only where the merge is exact: a working tree (not a bare repository),
// no pathspec, a sorted result (rename detection or an explicit sort order, as libgit2 sorts
// then), case-sensitive paths, and enough index entries to pay for the extra handles. Renames
// between two groups cannot be paired by two lists; when one group deletes and another adds
// on a side whose renames are detected, the whole tree is read again by one list.
class StatusEntries {
public:
    struct Options {
        // 0: one thread per core the process may run on.
        unsigned threads = 0;
        // Below this many index entries one list reads the whole tree; above it, each thread
        // has at least entriesPerGroup of them.
        std::size_t minimumEntriesToSplit = 4000;
        std::size_t entriesPerGroup = 1000;
        // When the index is racily clean (a file changed in the second the index was written,
        // so that libgit2 must hash it on every status), write it back as git does, which
        // refreshes the entries; skipped when the index is locked or changed meanwhile.
        bool refreshRacilyCleanIndex = false;
    };

    StatusEntries() = default;
    StatusEntries(StatusEntries&& other) noexcept;
    StatusEntries& operator=(StatusEntries&& other) noexcept;
    StatusEntries(const StatusEntries&) = delete;
    StatusEntries& operator=(const StatusEntries&) = delete;
    ~StatusEntries();

    // The status of repo's working tree. repo is used by the calling thread only; the other
    // groups open handles of their own. On failure ok() is false and libgit2's last error on
    // this thread says why, as git_status_list_new would leave it.
    static StatusEntries read(git_repository* repo, const git_status_options& options, const Options& how);
    static StatusEntries read(git_repository* repo, const git_status_options& options)
    {
        return read(repo, options, Options());
    }

    bool ok() const { return succeeded; }
    std::size_t count() const { return entries.size(); }
    const git_status_entry& at(std::size_t i) const { return entries[i]; }
    // How many lists were read (1 when the tree was not split).
    std::size_t lists() const { return owned.size(); }

private:
    void release();

    std::vector<git_status_list*> owned;
    std::vector<git_repository*> handles; // opened here, freed after the lists
    std::vector<git_status_entry> entries;
    bool succeeded = false;
};

// One write of an index by this process (a stage, a commit, a checkout, a reset, a merge, a
// stash, a git child): held for its length. The racily clean write-back of a refresh never starts
// its commit while one is held, and one waits (at most two seconds) only for a write-back's
// commit, two renames under index.lock. Any thread.
class IndexWriteTurn {
public:
    IndexWriteTurn();
    ~IndexWriteTurn();
    IndexWriteTurn(const IndexWriteTurn&) = delete;
    IndexWriteTurn& operator=(const IndexWriteTurn&) = delete;
};
// git_index_write in its turn.
int writeIndexInTurn(git_index* index);

// A checkout or a reset in the turn: run gets the options, their progress counted (their own
// callback still called). code: libgit2's; error: its message; written: the paths it wrote or
// removed, so that a step that failed can tell whether it touched the work tree.
struct CheckoutOutcome {
    int code = 0;
    std::string error;
    std::size_t written = 0;
    std::vector<std::string> writtenPaths;
};
CheckoutOutcome checkoutInTurn(git_checkout_options options, const std::function<int(const git_checkout_options*)>& run);

// Writes the repository's index back when it is racily clean, as git does after a status:
// libgit2 rewrites a copy of the file, which rechecks the racy entries and is stamped later than
// all of them, and the copy replaces the index under index.lock once the file is seen, with the
// lock held, to be still the one the handle read. Nothing happens when the index is not racy,
// when another process holds index.lock or a write of this one its turn, or when the file
// changed, or once the process has decided to end (UnfinishedWrites). From its copy's creation the
// write is an unfinished write: a quit stops it at its next step or undoes it. True when it was
// written.
bool refreshRacilyCleanIndex(git_repository* repo);

// Removes the copies of the index ("index.refresh-<pid>-<n>", and libgit2's lock of one) that a
// write-back of a process now gone left beside the repository's index (a kill, a power cut); the
// number removed. workTree: the repository's work tree.
int removeStaleIndexCopies(const std::string& workTree);

// The steps of a write-back, for tests that race a write against it or hold it: its copy made,
// rewritten and about to take index.lock, the lock taken, between its two renames (called with
// the write's own lock held, which an undo waits for; all on the write-back's thread), and a
// write's turn starting to wait for its commit (on the writer's thread).
enum class IndexWriteBackStep { CopyMade, BeforeLock, LockHeld, Renaming, WriteWaits };
// Called at each step; empty for none.
void setIndexWriteBackHook(std::function<void(IndexWriteBackStep)> hook);

// The path libgit2 sorts a status list by: the working side's new path, else the index side's.
const char* statusSortPath(const git_status_entry& entry);

// The cores this process may run on: threads beyond them only wait for one another, and each
// keeps an allocator arena of its own holding what it freed.
unsigned usableCores();

} // namespace brantel::git
