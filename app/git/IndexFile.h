#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace brantel::git {

// A file mapped read-only with all its pages at once: no copy and no zeroed buffer, which cost
// more than a walk over an index's entries. data is null when the file is empty or could not be
// mapped; error then holds the errno of the open, stat or map (0 for an empty file).
class MappedFile {
public:
    explicit MappedFile(const char* path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data = nullptr;
    std::size_t size = 0;
    int error = 0;
};

inline std::uint16_t bigEndian16(const unsigned char* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

inline std::uint32_t bigEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

inline std::uint64_t bigEndian64(const unsigned char* p)
{
    return std::uint64_t(bigEndian32(p)) << 32 | bigEndian32(p + 4);
}

namespace indexfile {

constexpr std::size_t oidSize = 20;
// ctime and mtime (8 bytes each), dev, ino, mode, uid, gid and size (4 each), the object id and
// the flags; the extended flags follow when the flags say so.
constexpr std::size_t entryFixedSize = 40 + oidSize + 2;
constexpr std::size_t entryModeOffset = 24;
constexpr std::size_t entrySizeOffset = 36;
constexpr std::size_t entryOidOffset = 40;
constexpr std::uint16_t extendedEntryFlag = 0x4000;
constexpr std::uint16_t entryNameMask = 0x0fff;
// skip-worktree and intent-to-add: git refuses an entry with any other extended flag.
constexpr std::uint16_t knownExtendedFlags = 0x6000;

// git's varint of the version 4 name field: 7 bits a byte, each continuation adding one.
inline bool readVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& value)
{
    if (p >= end)
        return false;
    unsigned char c = *p++;
    value = c & 127;
    while (c & 128) {
        value += 1;
        if (value == 0 || (value >> 57) != 0 || p >= end)
            return false;
        c = *p++;
        value = (value << 7) + (c & 127);
    }
    return true;
}

} // namespace indexfile

// One entry as the file holds it. name views the mapping (versions 2 and 3) or the reader's own
// copy (version 4, whose names continue the one before): valid until the next entry is read.
struct IndexFileEntry {
    std::string_view name;
    std::uint32_t mode = 0;
    std::uint32_t size = 0; // the file's size as git records it (its low 32 bits)
    int stage = 0;
    const unsigned char* oid = nullptr; // 20 raw bytes
};

struct IndexFileExtension {
    std::string_view name; // four bytes
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// git's index file (versions 2, 3 and 4, SHA-1) read from its bytes in one pass, in the order
// it is laid out: the header, each entry, each extension. Every count and length in the file is
// checked against the bytes that hold it before it is followed, so a damaged file ends in
// failed() with git's reason, never in a read past the end or an allocation of its count.
// The trailing checksum is not verified, as git's own reads do not verify it (only `git fsck`
// does); checksum() gives it for a caller that compares it with a name.
class IndexFileReader {
public:
    IndexFileReader(const unsigned char* data, std::size_t size);

    // The header; false (and failed()) when it is not git's.
    bool readHeader();
    std::uint32_t version() const { return version_; }
    std::uint32_t entryCount() const { return count_; }
    const unsigned char* checksum() const { return end_; }

    // The next entry; false after the last one or when the entry is damaged (failed()). Inline:
    // it runs once for each of the 100,000s of entries a large repository's index holds.
    bool nextEntry(IndexFileEntry& entry);
    // The next extension, once every entry is read; false after the last or when damaged.
    bool nextExtension(IndexFileExtension& extension);

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    bool fail(std::string why);
    bool entryPastEnd();
    bool unknownEntryFormat(std::uint16_t extendedFlags);
    bool malformedName(bool nearPreviousPath);

    const unsigned char* data_;
    const unsigned char* end_; // the trailing checksum's start
    const unsigned char* at_;
    std::uint32_t version_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t read_ = 0;
    bool headerRead_ = false;
    std::string previous_; // version 4: the last name, which the next continues
    std::string error_;
};

[[gnu::always_inline]] inline bool IndexFileReader::nextEntry(IndexFileEntry& entry)
{
    using namespace indexfile;
    if (read_ >= count_ || !headerRead_ || failed())
        return false;
    const unsigned char* p = at_;
    if (std::size_t(end_ - p) < entryFixedSize)
        return entryPastEnd();
    const std::uint16_t flags = bigEndian16(p + entryFixedSize - 2);
    const unsigned char* name = p + entryFixedSize;
    if (flags & extendedEntryFlag) {
        if (end_ - name < 2)
            return entryPastEnd();
        const std::uint16_t extended = bigEndian16(name);
        if (extended & ~knownExtendedFlags)
            return unknownEntryFormat(extended);
        name += 2;
    }
    std::size_t length = flags & entryNameMask;
    const unsigned char* next = nullptr;
    if (version_ == 4) {
        std::uint64_t strip = 0;
        if (!readVarint(name, end_, strip))
            return malformedName(false);
        if (strip > previous_.size())
            return malformedName(true);
        const std::size_t kept = previous_.size() - std::size_t(strip);
        std::size_t tail = 0;
        if (length == entryNameMask) {
            const void* nul = std::memchr(name, 0, std::size_t(end_ - name));
            if (!nul)
                return entryPastEnd();
            tail = std::size_t(static_cast<const unsigned char*>(nul) - name);
        } else {
            if (length < kept)
                return malformedName(false);
            tail = length - kept;
        }
        if (std::size_t(end_ - name) < tail + 1)
            return entryPastEnd();
        previous_.resize(kept);
        previous_.append(reinterpret_cast<const char*>(name), tail);
        entry.name = previous_;
        next = name + tail + 1;
    } else {
        if (length == entryNameMask) {
            const void* nul = std::memchr(name, 0, std::size_t(end_ - name));
            if (!nul)
                return entryPastEnd();
            length = std::size_t(static_cast<const unsigned char*>(nul) - name);
        }
        // Padded with one to eight NULs to a multiple of eight bytes.
        const std::size_t entryLength = (std::size_t(name - p) + length + 8) & ~std::size_t(7);
        if (std::size_t(end_ - p) < entryLength)
            return entryPastEnd();
        entry.name = std::string_view(reinterpret_cast<const char*>(name), length);
        next = p + entryLength;
    }
    entry.mode = bigEndian32(p + entryModeOffset);
    entry.size = bigEndian32(p + entrySizeOffset);
    entry.stage = (flags >> 12) & 3;
    entry.oid = p + entryOidOffset;
    at_ = next;
    ++read_;
    return true;
}

// Whether git reads an index holding the extension: those it knows, and any whose name starts
// with a capital letter (optional to a reader); git refuses the file for any other.
bool gitReadsIndexExtension(std::string_view name);

// One serialised EWAH bitmap as git writes it (its bit count, its word count, the words, the
// position of the last run word; big-endian), read where it lies and never expanded: a run of
// 2^32-1 words costs nothing until its bits are asked for, one at a time.
class EwahBits {
public:
    // Reads the bitmap at p and moves p past it; false when its words run past end.
    bool read(const unsigned char*& p, const unsigned char* end);
    // The next set bit's position, in increasing order; false after the last. Positions stop
    // growing near 2^62 (only a damaged file goes so far), out of range of every caller.
    bool next(std::uint64_t& position);

private:
    const unsigned char* words_ = nullptr;
    std::uint32_t wordCount_ = 0;
    std::uint32_t word_ = 0;          // the next word to read
    std::uint64_t position_ = 0;      // of the next bit
    std::uint64_t onesLeft_ = 0;      // bits of the current run of ones not given yet
    std::uint64_t literalsLeft_ = 0;  // literal words after the current run
    std::uint64_t literal_ = 0;       // the current literal word's bits not given yet
    std::uint64_t literalBase_ = 0;   // the position of its bit 0
};

} // namespace brantel::git
