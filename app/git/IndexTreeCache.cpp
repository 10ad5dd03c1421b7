#include "IndexTreeCache.h"

#include "IndexFile.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace brantel::git {

namespace {

constexpr std::size_t checksumSize = GIT_OID_RAWSZ;

// Walks the entries of a version 2 or 3 file, comparing each with index's entry of the same
// position; false when they differ or the layout is damaged.
bool entriesMatch(IndexFileReader& reader, git_index* index)
{
    if ((reader.version() != 2 && reader.version() != 3) || reader.entryCount() != git_index_entrycount(index))
        return false;
    IndexFileEntry entry;
    for (std::uint32_t i = 0; reader.nextEntry(entry); ++i) {
        const git_index_entry* held = git_index_get_byindex(index, i);
        if (!held || !held->path || std::string_view(held->path) != entry.name || held->mode != entry.mode ||
            git_index_entry_stage(held) != entry.stage || std::memcmp(held->id.id, entry.oid, GIT_OID_RAWSZ) != 0)
            return false;
    }
    return !reader.failed();
}

// A signed decimal ending at stop; false when there is none.
bool readNumber(const unsigned char*& p, const unsigned char* end, char stop, long& value)
{
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    int digits = 0;
    value = 0;
    while (p < end && *p >= '0' && *p <= '9' && digits < 10) {
        value = value * 10 + (*p++ - '0');
        ++digits;
    }
    if (!digits || p >= end || *p != stop)
        return false;
    ++p;
    if (negative)
        value = -value;
    return true;
}

// The cache-tree records, in the order git writes them: each folder (the root first, named
// ""), its entry count (-1 when invalid), its number of subfolders and, when valid, its tree
// id, then its subfolders the same way.
bool readTreeExtension(const unsigned char* p, const unsigned char* end,
                       std::unordered_map<std::string, git_oid>& topLevel)
{
    std::vector<long> childrenLeft; // of each open folder, the root's first
    do {
        const unsigned char* name = p;
        while (p < end && *p)
            ++p;
        if (p >= end)
            return false;
        const std::string folder(reinterpret_cast<const char*>(name), std::size_t(p - name));
        ++p;
        long entries = 0;
        long subfolders = 0;
        if (!readNumber(p, end, ' ', entries) || !readNumber(p, end, '\n', subfolders) || subfolders < 0)
            return false;
        const std::size_t depth = childrenLeft.size();
        if (depth)
            --childrenLeft.back();
        if (entries >= 0) {
            if (end - p < GIT_OID_RAWSZ)
                return false;
            if (depth == 1 && !folder.empty()) {
                git_oid id;
                std::memcpy(id.id, p, GIT_OID_RAWSZ);
                topLevel[folder] = id;
            }
            p += GIT_OID_RAWSZ;
        }
        childrenLeft.push_back(subfolders);
        while (!childrenLeft.empty() && childrenLeft.back() == 0)
            childrenLeft.pop_back();
    } while (!childrenLeft.empty());
    return true;
}

} // namespace

std::unordered_map<std::string, git_oid> validTopLevelTrees(git_index* index)
{
    std::unordered_map<std::string, git_oid> topLevel;
    const char* path = index ? git_index_path(index) : nullptr;
    const git_oid* checksum = index ? git_index_checksum(index) : nullptr;
    if (!path || !checksum)
        return topLevel;
    const MappedFile file(path);
    IndexFileReader reader(file.data, file.size);
    if (!reader.readHeader() || std::memcmp(reader.checksum(), checksum->id, checksumSize) != 0 ||
        !entriesMatch(reader, index))
        return topLevel;
    IndexFileExtension extension;
    while (reader.nextExtension(extension)) {
        if (extension.name == "TREE") {
            if (!readTreeExtension(extension.data, extension.data + extension.size, topLevel))
                return {};
            return topLevel;
        }
    }
    return {};
}

} // namespace brantel::git
