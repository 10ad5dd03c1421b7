/*
 * Maps an index file into memory and decodes it in place, without copying its body. A reader gets
 * the mapped bytes, takes the last 20 as the checksum, and must pass readHeader before it gives
 * entries and then extensions. Its position only moves past data already checked against the end,
 * and the first failure stops all further reading. The bitmap decoder stands apart: read bounds
 * one bitmap, next then yields its set bits. Both hold pointers into the caller's bytes, which
 * must outlive them.
 */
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

using indexfile::oidSize;
constexpr std::size_t headerSize = 12;
// The fixed fields and at least one more byte padded to eight (versions 2 and 3), or a one-byte
// prefix length and the name's NUL (version 4): no entry takes fewer bytes.
constexpr std::size_t smallestEntrySize = 64;
// The longest run, 2^32-1 words of 64 bits, is below 2^38, so a step from under this limit cannot
// overflow 64 bits.
constexpr std::uint64_t positionLimit = std::uint64_t(1) << 62;

std::string hex32(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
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
        // Opening a directory read-only succeeds, so it is told apart here.
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    } else if (info.st_size > 0) {
        // mmap refuses a zero length, so an empty file skips this and keeps a null data with error
        // 0. The mapping stays valid after the descriptor is closed.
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

// Below 32 bytes there is no room for header and checksum: the error set here keeps readHeader
// from touching the data.
IndexFileReader::IndexFileReader(const unsigned char* data, std::size_t size)
    : data_(data), end_(data + (size >= oidSize ? size - oidSize : 0)), at_(data)
{
    if (!data || size < headerSize + oidSize)
        fail("index file smaller than expected");
}

bool IndexFileReader::fail(std::string why)
{
    // The first reason stays, since a later one would only be a consequence of it.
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
    // Cannot wrap, as the constructor ensured 32 bytes. A file of 160 bytes leaves 128 here, so a
    // count above 2 is refused before any entry is read.
    const std::size_t room = std::size_t(end_ - data_) - headerSize;
    if (count_ > room / smallestEntrySize)
        return fail("index file corrupt: " + std::to_string(count_) + " entries cannot fit in its " +
                    std::to_string(room) + " bytes of entries");
    at_ = data_ + headerSize;
    headerRead_ = true;
    return true;
}

bool IndexFileReader::entryPastEnd()
{
    return fail("index entry " + std::to_string(read_) + " runs past the end of the file");
}

bool IndexFileReader::unknownEntryFormat(std::uint16_t extendedFlags)
{
    // The extended flags are shown as the high half of a 32-bit word: 0x0001 reads 0x00010000.
    return fail("unknown index entry format " + hex32(std::uint32_t(extendedFlags) << 16));
}

bool IndexFileReader::malformedName(bool nearPreviousPath)
{
    return fail(nearPreviousPath ? "malformed name field in the index, near path '" + previous_ + "'"
                                 : "malformed name field in index entry " + std::to_string(read_));
}

bool IndexFileReader::nextExtension(IndexFileExtension& extension)
{
    // Fewer than 8 bytes cannot hold a name and a size, so they end the walk without an error.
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
    // The list is needed for the lowercase names, "link" and "sdir", which this rule alone would
    // refuse.
    return !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
}

bool EwahBits::read(const unsigned char*& p, const unsigned char* end)
{
    if (end - p < 8)
        return false;
    const std::uint32_t wordCount = bigEndian32(p + 4);
    // Computed in 64 bits so that a huge count cannot wrap. Two words need 8 + 16 + 4 = 28 bytes;
    // on failure p stays where it was.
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
            // Takes the lowest set bit and clears it: a literal of binary 10100 based at 64 gives
            // 66, then 68.
            const int bit = __builtin_ctzll(literal_);
            literal_ &= literal_ - 1;
            position = literalBase_ + std::uint64_t(bit);
            return true;
        }
        // Must be used up before another word is read, so that position_ has reached the run's end
        // when the first literal takes it as its base.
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
        // For example, 0x400000007 has bit 0 set, a run of 3 words (192 ones) and 2 literal words
        // after it.
        literalsLeft_ = word >> 33;
        if (word & 1)
            onesLeft_ = run;
        else
            position_ = position_ < positionLimit ? position_ + run : position_;
    }
}

} // namespace brantel::git
