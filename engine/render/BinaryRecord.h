#pragma once

#include "Array.h"
#include "File.h"
#include "Str.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

namespace Vantorel::record {

// 'KOMB' as a multi-character constant: its first character in the most significant byte.
inline constexpr std::uint32_t modelMagic = (std::uint32_t('K') << 24) | (std::uint32_t('O') << 16)
                                            | (std::uint32_t('M') << 8) | std::uint32_t('B');

// Raw little-endian transfers on the file's stream, as the shader records store their fields.
inline bool writeBytes(File& file, const void* data, size_t n) {
    FILE* stream = file.getHandle();
    return stream && std::fwrite(data, 1, n, stream) == n;
}

inline bool readBytes(File& file, void* data, size_t n) {
    FILE* stream = file.getHandle();
    return stream && std::fread(data, 1, n, stream) == n;
}

// The vertex array whose attribute records are being written: their data tags are byte
// offsets from it. Set by the model around its write; GUI thread only.
inline thread_local const void* vertexBlockBase = nullptr;

// Bytes between the read position and the end of the stream: every count read from a file
// is checked against it before anything is allocated, so a damaged count cannot ask for
// more memory than the file could ever fill.
// A reader of many small records can name the stream's size once instead of asking the
// system on every check; the hint holds for its scope only.
struct SizeHint {
    inline static thread_local FILE* stream = nullptr;
    inline static thread_local std::int64_t size = 0;
    explicit SizeHint(FILE* of) {
        struct stat status;
        if (of && fstat(fileno(of), &status) == 0) {
            stream = of;
            size = status.st_size;
        }
    }
    ~SizeHint() { stream = nullptr; }
    SizeHint(const SizeHint&) = delete;
    SizeHint& operator=(const SizeHint&) = delete;
};

inline std::int64_t bytesLeft(File& file) {
    FILE* stream = file.getHandle();
    if (!stream)
        return 0;
    const long position = std::ftell(stream);
    if (position < 0)
        return 0;
    std::int64_t size = SizeHint::size;
    if (stream != SizeHint::stream) {
        struct stat status;
        if (fstat(fileno(stream), &status) != 0)
            return 0;
        size = status.st_size;
    }
    return size > position ? size - position : 0;
}

// True when count records of at least recordBytes each can still follow.
inline bool fits(File& file, std::int64_t count, std::int64_t recordBytes) {
    return count >= 0 && count * recordBytes <= bytesLeft(file);
}

template <class T>
bool read(File& file, T& value) {
    return readBytes(file, &value, sizeof(T));
}

template <class T>
bool write(File& file, const T& value) {
    return writeBytes(file, &value, sizeof(T));
}

// The string record: int32 n (0 for empty, else length + 1), then n bytes ending in a NUL.
// A length the file cannot hold fails before any allocation.
inline bool readString(File& file, Str& out) {
    std::int32_t n = 0;
    if (!read(file, n))
        return false;
    if (n <= 0) {
        out = Str();
        return true;
    }
    if (!fits(file, n, 1))
        return false;
    Str text;
    text.resize(n - 1);
    if (n > 1 && !readBytes(file, &text[0], size_t(n - 1)))
        return false;
    char end = 0;
    if (!readBytes(file, &end, 1))
        return false;
    out = text;
    return true;
}

inline bool writeString(File& file, const Str& text) {
    const std::int32_t n = text.isEmpty() ? 0 : text.length() + 1;
    if (!write(file, n))
        return false;
    return n == 0 || writeBytes(file, text.c_str(), size_t(n));
}

// The array record: int32 count; when above 0, int32 capacity, int32 growth step and the
// count elements. Only the count elements are allocated: the stored capacity is a hint a
// damaged file could set to anything.
template <class T>
bool readArray(File& file, Array<T>& out) {
    out.resize(0);
    std::int32_t header[3] = {0, 0, 0};
    if (!read(file, header[0]))
        return false;
    if (header[0] < 1)
        return true;
    if (!readBytes(file, &header[1], 8) || !fits(file, header[0], std::int64_t(sizeof(T))))
        return false;
    out.resize(header[0]);
    if (!readBytes(file, out.getData(), size_t(header[0]) * sizeof(T))) {
        out.resize(0);
        return false;
    }
    out.setNumElements(header[0]);
    out.setGrowBy(header[2]);
    return true;
}

template <class T>
bool writeArray(File& file, const Array<T>& array) {
    const std::int32_t header[3] = {array.getNumElements(), array.getMaxSize(), array.getGrowBy()};
    if (header[0] < 1)
        return write(file, header[0]);
    return writeBytes(file, header, 12)
        && writeBytes(file, array.getData(), size_t(header[0]) * sizeof(T));
}

// The open stream under the version read, for the record readers; closing stays with the
// caller's File.
class BorrowedFile : public File {
public:
    BorrowedFile(FILE* stream, int version) : File(stream, version) {}
    ~BorrowedFile() override { setHandle(nullptr); }
};

} // namespace Vantorel::record
