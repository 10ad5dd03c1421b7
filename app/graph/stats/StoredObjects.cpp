/*
 * Fetches trees and blobs by asking the object database's back-ends in turn, with the database's
 * own read as the last resort. tree() looks in its map first, then reads, parses and keeps the
 * result; blob() keeps nothing. The map and its byte count are shared without a lock, so calls on
 * one object must not overlap.
 */
#include "StoredObjects.h"

#include <git2/sys/odb_backend.h>

#include <algorithm>
#include <cstring>

namespace brantel::stats {

namespace {

// The trees of a few thousand commits in a large tree, in a bounded amount of memory.
constexpr size_t keptTreeBytes = size_t(64) << 20;

// "<octal mode> <name>\0<20-byte id>", entry after entry; false for anything else.
bool parseTree(StoredTree& tree) {
    const char* begin = tree.bytes.data();
    const char* at = begin;
    const char* end = begin + tree.bytes.size();
    while (at < end) {
        StoredTreeEntry entry;
        while (at < end && *at >= '0' && *at <= '7')
            entry.mode = entry.mode * 8 + std::uint32_t(*at++ - '0');
        if (at == end || *at != ' ' || entry.mode == 0)
            return false;
        const char* name = ++at;
        const char* nul = static_cast<const char*>(std::memchr(name, '\0', size_t(end - name)));
        if (!nul || nul == name || size_t(end - nul - 1) < GIT_OID_RAWSZ)
            return false;
        // Offsets survive the move of the tree into the map, where pointers into a short string
        // would not.
        entry.nameOffset = std::uint32_t(name - begin);
        entry.nameLength = std::uint32_t(nul - name);
        git_oid_fromraw(&entry.id, reinterpret_cast<const unsigned char*>(nul + 1));
        tree.entries.push_back(entry);
        // "40000 src" takes 9 bytes, its terminator 1 and the id 20, so the next entry starts 30
        // bytes on.
        at = nul + 1 + GIT_OID_RAWSZ;
    }
    return true;
}

} // namespace

int compareTreeEntries(std::string_view a, bool aIsTree, std::string_view b, bool bIsTree) {
    const size_t common = std::min(a.size(), b.size());
    if (const int order = std::memcmp(a.data(), b.data(), common); order != 0)
        return order;
    // The byte after the common part decides. Folder "foo" sorts after "foo.c" because '/' is
    // above '.', while a file "foo" sorts before it.
    const auto next = [common](std::string_view name, bool isTree) {
        return common < name.size() ? static_cast<unsigned char>(name[common]) : (isTree ? '/' : '\0');
    };
    const unsigned char x = next(a, aIsTree);
    const unsigned char y = next(b, bIsTree);
    return x < y ? -1 : (x > y ? 1 : 0);
}

size_t StoredObjects::OidHash::operator()(const git_oid& id) const {
    size_t hash;
    // An object id is already a hash, so its leading bytes spread well enough.
    std::memcpy(&hash, id.id, sizeof hash);
    return hash;
}

StoredObjects::StoredObjects(git_repository* repository) {
    if (repository && git_repository_odb(&odb, repository) != 0)
        odb = nullptr;
}

StoredObjects::~StoredObjects() {
    git_odb_free(odb);
}

bool StoredObjects::read(const git_oid& id, git_object_t type, std::string& bytes) {
    if (!odb)
        return false;
    const size_t backends = git_odb_num_backends(odb);
    for (size_t i = 0; i < backends; ++i) {
        git_odb_backend* backend = nullptr;
        if (git_odb_get_backend(&backend, odb, i) != 0 || !backend || !backend->read)
            continue;
        void* data = nullptr;
        size_t size = 0;
        git_object_t found = GIT_OBJECT_INVALID;
        if (backend->read(&data, &size, &found, backend, &id) != 0)
            continue;
        // An object of another type ends the search with false, and bytes keeps its old content.
        const bool wanted = found == type;
        if (wanted)
            bytes.assign(static_cast<const char*>(data), data ? size : 0);
        // The back-end allocated the data, so it is released through libgit2 whether or not it was
        // wanted.
        git_odb_backend_data_free(backend, data);
        return wanted;
    }
    git_odb_object* object = nullptr;
    if (git_odb_read(&object, odb, &id) != 0)
        return false;
    const bool wanted = git_odb_object_type(object) == type;
    if (wanted)
        bytes.assign(static_cast<const char*>(git_odb_object_data(object)), git_odb_object_size(object));
    git_odb_object_free(object);
    return wanted;
}

const StoredTree* StoredObjects::tree(const git_oid& id) {
    if (const auto kept = trees.find(id); kept != trees.end())
        return &kept->second;
    StoredTree tree;
    if (!read(id, GIT_OBJECT_TREE, tree.bytes) || !parseTree(tree))
        return nullptr;
    // Counted before the move below empties the tree. Failures are not kept, so asking again reads
    // again.
    keptBytes += tree.bytes.size() + tree.entries.size() * sizeof(StoredTreeEntry);
    return &trees.emplace(id, std::move(tree)).first->second;
}

bool StoredObjects::blob(const git_oid& id, std::string& bytes) {
    return read(id, GIT_OBJECT_BLOB, bytes);
}

void StoredObjects::forgetOldTrees() {
    if (keptBytes > keptTreeBytes) {
        // This invalidates every pointer tree() has returned; until then they hold, since adding
        // to the map does not move its elements.
        trees.clear();
        keptBytes = 0;
    }
}

} // namespace brantel::stats
