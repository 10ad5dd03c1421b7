#include "IndexTreeCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace brantel::git {

namespace {

constexpr std::size_t headerSize = 12;
constexpr std::size_t checksumSize = GIT_OID_RAWSZ;

std::uint32_t bigEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint16_t bigEndian16(const unsigned char* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

// The file mapped for reading, all its pages at once: no copy and no zeroed buffer, which cost
// more than the walk over its entries.
class MappedFile {
public:
    explicit MappedFile(const char* path)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            void* mapped = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (mapped != MAP_FAILED) {
                data = static_cast<const unsigned char*>(mapped);
                length = std::size_t(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data)
            ::munmap(const_cast<unsigned char*>(data), length);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data = nullptr;
    std::size_t length = 0;
};

// Walks the entries of a version 2 or 3 file, comparing each with index's entry of the same
// position. The offset of the first extension, or 0 when they differ or the layout is damaged.
std::size_t entriesEnd(const unsigned char* bytes, std::size_t size, git_index* index)
{
    const std::size_t end = size - checksumSize;
    const std::uint32_t version = bigEndian32(&bytes[4]);
    const std::uint32_t count = bigEndian32(&bytes[8]);
    if ((version != 2 && version != 3) || count != git_index_entrycount(index))
        return 0;
    std::size_t at = headerSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - at < 62)
            return 0;
        const unsigned char* entry = bytes + at;
        const std::uint16_t flags = bigEndian16(entry + 60);
        const std::size_t pathAt = (version == 3 && (flags & 0x4000)) ? 64 : 62;
        if (end - at < pathAt + 1)
            return 0;
        const char* path = reinterpret_cast<const char*>(entry + pathAt);
        const std::size_t room = end - at - pathAt;
        std::size_t length = flags & 0x0fff;
        if (length == 0x0fff)
            length = strnlen(path, room);
        if (length >= room || path[length] != '\0')
            return 0;
        const git_index_entry* held = git_index_get_byindex(index, i);
        if (!held || !held->path || std::string_view(held->path) != std::string_view(path, length) ||
            held->mode != bigEndian32(entry + 24) || git_index_entry_stage(held) != ((flags >> 12) & 3) ||
            std::memcmp(held->id.id, entry + 40, GIT_OID_RAWSZ) != 0)
            return 0;
        // The entry is padded with 1 to 8 NULs to a multiple of 8 bytes.
        const std::size_t size = (pathAt + length + 8) & ~std::size_t(7);
        if (size > end - at)
            return 0;
        at += size;
    }
    return at;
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
    const unsigned char* bytes = file.data;
    const std::size_t size = file.length;
    if (!bytes || size < headerSize + checksumSize || std::memcmp(bytes, "DIRC", 4) != 0 ||
        std::memcmp(bytes + size - checksumSize, checksum->id, checksumSize) != 0)
        return topLevel;
    std::size_t at = entriesEnd(bytes, size, index);
    if (!at)
        return topLevel;
    const std::size_t end = size - checksumSize;
    while (end - at >= 8) {
        const std::uint32_t length = bigEndian32(bytes + at + 4);
        if (length > end - at - 8)
            return {};
        if (std::memcmp(bytes + at, "TREE", 4) == 0) {
            if (!readTreeExtension(bytes + at + 8, bytes + at + 8 + length, topLevel))
                return {};
            return topLevel;
        }
        at += 8 + length;
    }
    return {};
}

} // namespace brantel::git
