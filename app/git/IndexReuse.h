#pragma once

#include <git2.h>

namespace brantel::git {

// The parsed index of a repository, kept from one short-lived handle to the next. Each status
// refresh opens a handle of its own, and parsing a large index (tens of thousands of entries)
// costs as much as the status list's stat calls. A handle that lends a kept index reads it
// again only when the file's checksum changed, as libgit2 does on every status of a long-lived
// handle, and takes the case, file-mode and symlink rules from its own configuration, as a
// freshly loaded index does. Only a few repositories are kept; each index goes to one handle
// at a time, so that handles on several threads never share one.
class IndexReuse {
public:
    // Before repo's index is first used: gives repo the index a handle of the same repository
    // kept, when there is one and the file is still there; otherwise repo loads its own.
    static void lendTo(git_repository* repo);
    // When repo is done reading its index and before it is freed: keeps the index for the next
    // handle, when it is the one the file holds. Only for handles that changed nothing in
    // memory without writing it.
    static void keepFrom(git_repository* repo);
    // Frees what is kept.
    static void clear();
};

// Whether index is the one its file holds: the file's trailer is the checksum of what index
// last read or wrote.
bool indexMatchesItsFile(git_index* index);

} // namespace brantel::git
