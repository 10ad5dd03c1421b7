#pragma once

#include <QString>

#include <sys/types.h>

namespace brantel::tree {

// Where the tree keeps its cache of a root's rows. The root's ".gitree" is the program's own file
// unless git tracks that path (the index of the repository holding the root has it, or a folder
// of that name) or something other than a plain file stands there (a link, a folder): then it is
// the repository's or the user's, never written over, through, or read as the cache, and the
// cache goes to the application-data folder instead, under a name made from the root's path.
class TreeCachePlace {
public:
    // The file for the root; decided again when the root, what stands at its ".gitree" or the
    // repository's index changed since the last call. GUI thread.
    QString fileFor(const QString& root);
    // Why the last answer is not the root's ".gitree" ("git tracks it", "it is a symbolic
    // link"...); empty when it is.
    const QString& reason() const { return why; }

private:
    struct Stamp {
        bool exists = false;
        mode_t mode = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);
    void decide(const QString& root);

    QString decidedRoot;
    QString indexFile; // of the repository holding the root; empty outside one
    Stamp cacheStamp;
    Stamp indexStamp;
    QString file;
    QString why;
};

} // namespace brantel::tree
