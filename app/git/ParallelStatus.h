#pragma once

#include <git2.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace brantel::git {

// The status list of a working tree, read on several threads: one status list per group of
// top-level entries, each on a repository handle of its own, merged into the entries, the order
// and the flags git_status_list_new gives for the whole tree. libgit2 stats the files on the
// calling thread only; git does it on all cores.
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
        // Below this many index entries one list reads the whole tree; above it, each group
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

// Held by this process's writes of an index (writeIndexInTurn): the racily clean write-back of a
// refresh on a worker then neither holds index.lock while a write of the user's (a stage, a
// commit) takes it, nor writes an index older than one written meanwhile.
std::mutex& indexWriteLock();
// git_index_write under indexWriteLock, waiting for a write-back in progress.
int writeIndexInTurn(git_index* index);

// Writes the repository's index back when it is racily clean, as git does after a status:
// libgit2's write rechecks the racy entries and stamps the file later than all of them.
// Nothing happens when the index is not racy, when another process holds index.lock or another
// write of this one indexWriteLock, or when the file on disk is no longer the one the index was
// read from. True when it was written.
bool refreshRacilyCleanIndex(git_repository* repo);

// The path libgit2 sorts a status list by: the working side's new path, else the index side's.
const char* statusSortPath(const git_status_entry& entry);

// The cores this process may run on: threads beyond them only wait for one another, and each
// keeps an allocator arena of its own holding what it freed.
unsigned usableCores();

} // namespace brantel::git
