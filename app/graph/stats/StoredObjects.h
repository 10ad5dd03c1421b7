#pragma once

#include <git2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brantel::stats {

// One entry of a stored tree: the name lies in the tree's bytes.
struct StoredTreeEntry {
    std::uint32_t nameOffset = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t mode = 0;
    git_oid id{};

    bool isTree() const { return (mode & 0170000) == 0040000; }
    // As libgit2 types entries: everything that is neither a folder nor a submodule.
    bool isBlob() const { return !isTree() && (mode & 0170000) != 0160000; }
};

struct StoredTree {
    std::string bytes;
    std::vector<StoredTreeEntry> entries;

    std::string_view name(const StoredTreeEntry& entry) const {
        return std::string_view(bytes).substr(entry.nameOffset, entry.nameLength);
    }
};

// Git's order of two entries' names, where a folder's name sorts as if "/" followed it.
int compareTreeEntries(std::string_view a, bool aIsTree, std::string_view b, bool bIsTree);

// Reads trees and blobs as the repository's object database stores them, as git reads them for a
// log: the stored data is inflated (zlib checks it) but not hashed again, which libgit2's own
// reads do and which took a third of a statistics walk. An object no back-end has (a pack
// written since) comes through the database's own read.
class StoredObjects {
public:
    explicit StoredObjects(git_repository* repository);
    ~StoredObjects();
    StoredObjects(const StoredObjects&) = delete;
    StoredObjects& operator=(const StoredObjects&) = delete;

    // A tree, kept for the commits to come (a commit's trees are mostly its child's parent
    // trees); null when it cannot be read or parsed. Valid until the next forgetOldTrees().
    const StoredTree* tree(const git_oid& id);
    // A blob's bytes; false when it cannot be read.
    bool blob(const git_oid& id, std::string& bytes);
    // Drops the kept trees once they hold much memory; called between two commits.
    void forgetOldTrees();

private:
    bool read(const git_oid& id, git_object_t type, std::string& bytes);

    struct OidHash {
        size_t operator()(const git_oid& id) const;
    };
    struct OidEqual {
        bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b); }
    };

    git_odb* odb = nullptr;
    std::unordered_map<git_oid, StoredTree, OidHash, OidEqual> trees;
    size_t keptBytes = 0;
};

} // namespace brantel::stats
