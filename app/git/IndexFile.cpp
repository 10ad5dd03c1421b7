#include "IndexFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brantel::git {

namespace {

constexpr std::size_t oidSize = 20;
constexpr std::size_t headerSize = 12;
// ctime and mtime (8 bytes each), dev, ino, mode, uid, gid and size (4 each), the object id and
// the flags; the extended flags follow when the flags say so.
constexpr std::size_t entryFixedSize = 40 + oidSize + 2;
constexpr std::size_t entryModeOffset = 24;
constexpr std::size_t entrySizeOffset = 36;
// The fixed fields and at least one more byte padded to eight (versions 2 and 3), or a one-byte
// prefix length and the name's NUL (version 4): no entry takes fewer bytes.
constexpr std::size_t smallestEntrySize = 64;
constexpr std::uint16_t extendedEntryFlag = 0x4000;
constexpr std::uint16_t entryNameMask = 0x0fff;
// skip-worktree and intent-to-add: git refuses an entry with any other extended flag.
constexpr std::uint16_t knownExtendedFlags = 0x6000;
constexpr std::uint64_t positionLimit = std::uint64_t(1) << 62;

std::string hex32(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// git's varint of the version 4 name field: 7 bits a byte, each continuation adding one.
bool readVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& value)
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

} // namespace

MappedFile::MappedFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    } else if (info.st_size > 0) {
        void* mapped = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped == MAP_FAILED) {
            error = errno;
        } else {
            data = static_cast<const unsigned char*>(mapped);
            size = std::size_t(info.st_size);
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (data)
        ::munmap(const_cast<unsigned char*>(data), size);
}

IndexFileReader::IndexFileReader(const unsigned char* data, std::size_t size)
    : data_(data), end_(data + (size >= oidSize ? size - oidSize : 0)), at_(data)
{
    if (!data || size < headerSize + oidSize)
        fail("index file smaller than expected");
}

bool IndexFileReader::fail(std::string why)
{
    if (error_.empty())
        error_ = std::move(why);
    return false;
}

bool IndexFileReader::readHeader()
{
    if (failed())
        return false;
    if (std::memcmp(data_, "DIRC", 4) != 0)
        return fail("bad signature " + hex32(bigEndian32(data_)));
    version_ = bigEndian32(data_ + 4);
    if (version_ < 2 || version_ > 4)
        return fail("bad index version " + std::to_string(version_));
    count_ = bigEndian32(data_ + 8);
    const std::size_t room = std::size_t(end_ - data_) - headerSize;
    if (count_ > room / smallestEntrySize)
        return fail("index file corrupt: " + std::to_string(count_) + " entries cannot fit in its " +
                    std::to_string(room) + " bytes of entries");
    at_ = data_ + headerSize;
    headerRead_ = true;
    return true;
}

bool IndexFileReader::nextEntry(IndexFileEntry& entry)
{
    if (failed() || !headerRead_ || read_ >= count_)
        return false;
    const auto index = [this] { return std::to_string(read_); };
    const auto pastEnd = [&] { return fail("index entry " + index() + " runs past the end of the file"); };
    const unsigned char* p = at_;
    if (std::size_t(end_ - p) < entryFixedSize)
        return pastEnd();
    const std::uint16_t flags = bigEndian16(p + entryFixedSize - 2);
    const unsigned char* name = p + entryFixedSize;
    if (flags & extendedEntryFlag) {
        if (end_ - name < 2)
            return pastEnd();
        const std::uint16_t extended = bigEndian16(name);
        if (extended & ~knownExtendedFlags)
            return fail("unknown index entry format " + hex32(std::uint32_t(extended) << 16));
        name += 2;
    }
    std::size_t length = flags & entryNameMask;
    const unsigned char* next = nullptr;
    if (version_ == 4) {
        std::uint64_t strip = 0;
        if (!readVarint(name, end_, strip))
            return fail("malformed name field in index entry " + index());
        if (strip > previous_.size())
            return fail("malformed name field in the index, near path '" + previous_ + "'");
        const std::size_t kept = previous_.size() - std::size_t(strip);
        std::size_t tail = 0;
        if (length == entryNameMask) {
            const void* nul = std::memchr(name, 0, std::size_t(end_ - name));
            if (!nul)
                return pastEnd();
            tail = std::size_t(static_cast<const unsigned char*>(nul) - name);
        } else {
            if (length < kept)
                return fail("malformed name field in index entry " + index());
            tail = length - kept;
        }
        if (std::size_t(end_ - name) < tail + 1)
            return pastEnd();
        previous_.resize(kept);
        previous_.append(reinterpret_cast<const char*>(name), tail);
        entry.name = previous_;
        next = name + tail + 1;
    } else {
        if (length == entryNameMask) {
            const void* nul = std::memchr(name, 0, std::size_t(end_ - name));
            if (!nul)
                return pastEnd();
            length = std::size_t(static_cast<const unsigned char*>(nul) - name);
        }
        // Padded with one to eight NULs to a multiple of eight bytes.
        const std::size_t offset = std::size_t(name - p);
        const std::size_t entryLength = (offset + length + 8) & ~std::size_t(7);
        if (std::size_t(end_ - p) < entryLength)
            return pastEnd();
        entry.name = std::string_view(reinterpret_cast<const char*>(name), length);
        next = p + entryLength;
    }
    entry.mode = bigEndian32(p + entryModeOffset);
    entry.size = bigEndian32(p + entrySizeOffset);
    entry.stage = (flags >> 12) & 3;
    entry.oid = p + 40;
    at_ = next;
    ++read_;
    return true;
}

bool IndexFileReader::nextExtension(IndexFileExtension& extension)
{
    if (failed() || !headerRead_ || read_ < count_ || end_ - at_ < 8)
        return false;
    const std::string_view name(reinterpret_cast<const char*>(at_), 4);
    const std::uint32_t size = bigEndian32(at_ + 4);
    if (std::size_t(end_ - at_ - 8) < size)
        return fail("index extension " + std::string(name) + " runs past the end of the file");
    extension.name = name;
    extension.data = at_ + 8;
    extension.size = size;
    at_ += 8 + std::size_t(size);
    return true;
}

bool gitReadsIndexExtension(std::string_view name)
{
    static constexpr std::string_view known[] = {"TREE", "REUC", "link", "UNTR", "FSMN", "EOIE", "IEOT", "sdir"};
    for (const std::string_view k : known)
        if (name == k)
            return true;
    return !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
}

bool EwahBits::read(const unsigned char*& p, const unsigned char* end)
{
    if (end - p < 8)
        return false;
    const std::uint32_t wordCount = bigEndian32(p + 4);
    if (std::uint64_t(end - p - 8) < std::uint64_t(wordCount) * 8 + 4)
        return false;
    words_ = p + 8;
    wordCount_ = wordCount;
    word_ = 0;
    position_ = 0;
    onesLeft_ = literalsLeft_ = literal_ = literalBase_ = 0;
    p += 8 + std::size_t(wordCount) * 8 + 4;
    return true;
}

bool EwahBits::next(std::uint64_t& position)
{
    for (;;) {
        if (literal_) {
            const int bit = __builtin_ctzll(literal_);
            literal_ &= literal_ - 1;
            position = literalBase_ + std::uint64_t(bit);
            return true;
        }
        if (onesLeft_) {
            --onesLeft_;
            position = position_ < positionLimit ? position_++ : UINT64_MAX;
            return true;
        }
        if (word_ >= wordCount_)
            return false;
        const std::uint64_t word = bigEndian64(words_ + std::size_t(word_) * 8);
        ++word_;
        if (literalsLeft_) {
            --literalsLeft_;
            literal_ = word;
            literalBase_ = position_;
            position_ = position_ < positionLimit ? position_ + 64 : position_;
            continue;
        }
        // A run word: its run of equal words (ones when bit 0 is set), then its literal words.
        const std::uint64_t run = ((word >> 1) & 0xffffffffu) * 64;
        literalsLeft_ = word >> 33;
        if (word & 1)
            onesLeft_ = run;
        else
            position_ = position_ < positionLimit ? position_ + run : position_;
    }
}

} // namespace brantel::git
