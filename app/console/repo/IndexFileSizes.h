#pragma once

#include <QString>

#include <cstdint>

namespace brantel::console {

// What the index file records of its entries' sizes.
struct IndexFileSizes {
    bool read = false; // false: the index cannot be read, `error` says why
    QString error;
    uint64_t bytes = 0;   // the sum of the entries' recorded sizes (32 bits each, as git keeps them)
    uint32_t entries = 0; // entries of every stage, sparse directories included
};

// Reads the index file at indexPath in one pass as git reads it (git::IndexFileReader):
// versions 2, 3 and 4, a split index merged with the shared index beside it, a sparse index's
// directory entries as they stand. Fails with git's reason where git refuses the file: a bad
// signature or version, an entry count or length the file's bytes cannot hold, an extension git
// does not know and may not ignore, a damaged link extension or a position in it past the shared
// index, a missing shared index or one whose trailing hash is not the one the link names. The
// files' own checksums are not verified, as git's reads do not verify them (only `git fsck`
// does). A missing index file is an empty index. SHA-1 repositories only. Any thread; changes
// nothing.
IndexFileSizes readIndexFileSizes(const QString& indexPath);

} // namespace brantel::console
