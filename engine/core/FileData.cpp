/*
 * Reads a whole file into memory and hands it out as bytes, lines or a raw pointer. load tries the
 * path with the base folder first and then the path as given, and it starts by dropping the former
 * content. The readers share one position, which setPosition stores unchecked, so they test it
 * against the size themselves.
 */
#include "FileData.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Folder.h"
#include "LargeBlock.h"
#include "Log.h"

namespace Vantorel {

FileData::FileData() = default;

FileData::FileData(const Str& p) : path(p) {}

// The buffer is wrapped, not copied. Without ownership it must outlive this object.
FileData::FileData(const Str& name, int n, char* buffer, bool owns)
    : data(buffer), size(n), path(name), ownsData(owns)
{
}

FileData::~FileData()
{
    if (ownsData)
        free(data);
}

// On failure the error text goes with the deleted object; a caller that needs it must construct a
// FileData and call load itself.
FileData* FileData::open(const Str& path)
{
    FileData* file = new FileData(path);
    if (!file->load()) {
        delete file;
        return nullptr;
    }
    return file;
}

namespace {

// A folder counts as a failed open (EISDIR), as it does on the system this format comes
// from; POSIX would open it and fail only at the read.
int openForReading(const char* path)
{
    // The close-on-exec flag keeps programs started meanwhile from inheriting the descriptor.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        // Set after the close, which could change errno itself.
        errno = EISDIR;
        return -1;
    }
    return fd;
}

} // namespace

bool FileData::load()
{
    if (ownsData)
        free(data);
    data = nullptr;
    // The buffer allocated below comes from malloc, so it is owned even if a borrowed one was held
    // before.
    ownsData = true;
    size = 0;
    position = 0;
    lineNumber = 0;

    const char* name = path.isEmpty() ? "" : path.c_str();
    std::string fullPath = detail::withBaseFolder(name);
    // Judged by length alone: a full path as long as the name counts as having no prefix.
    bool prefixed = fullPath.size() != strlen(name);
    int fd = openForReading(fullPath.c_str());
    if (fd < 0) {
        int error = errno;
        errorText = Str::formatSystemError(" %s\n", fullPath.c_str());
        // The 19 characters match both the per-process and the system-wide limit message of glibc.
        // With no descriptor free, a second attempt is not made.
        if (strncmp(strerror(error), "Too many open files", 19) == 0) {
            printf("Error : %s\n", errorText.c_str());
            return false;
        }
        if (path.isEmpty())
            return false;
        // Without a prefix the first attempt already was the path alone.
        if (prefixed) {
            // When this attempt succeeds, errorText still holds the message of the first one, so
            // go by the return value.
            fd = openForReading(name);
            if (fd < 0)
                errorText = Str::formatSystemError(" %s\n", name);
        }
        if (fd < 0) {
            Log::error(errorText);
            return false;
        }
    }

    struct stat status;
    if (fstat(fd, &status) != 0) {
        ::close(fd);
        return false;
    }
    // An empty file counts as a failure, which means a successful load has at least one byte.
    if (status.st_size == 0) {
        ::close(fd);
        errorText.format("file %s is empty\n", name);
        return false;
    }
    // The size is a 32-bit count: a larger file cannot be held.
    char* buffer = nullptr;
    // Leaves room for the extra NUL byte. A larger file keeps the null buffer and takes the same
    // exit as a failed allocation.
    if (status.st_size < INT_MAX)
        buffer = static_cast<char*>(malloc(static_cast<size_t>(status.st_size) + 1));
    if (buffer)
        adviseHugePages(buffer, static_cast<size_t>(status.st_size) + 1);
    if (!buffer) {
        ::close(fd);
        errorText.format("File data no more momory for %lld bytes\n", static_cast<long long>(status.st_size));
        Log::error(errorText);
        return false;
    }
    size = static_cast<int>(status.st_size);
    buffer[size] = 0;
    data = buffer;

    ssize_t got = ::read(fd, data, static_cast<size_t>(size));
    ::close(fd);
    // A failed read returns -1, which is below any size here, and so ends up in this branch too.
    if (got < size) {
        errorText.format(" File data short read : got %ld out of %ld bytes\n", static_cast<long>(got),
                         static_cast<long>(size));
        Log::error(errorText);
        return false;
    }
    return true;
}

char* FileData::getData() const { return data; }
int FileData::getSize() const { return size; }
Str FileData::getFileName() const { return path; }
const Str& FileData::getError() const { return errorText; }
int FileData::getLineNumber() const { return lineNumber; }

char* FileData::getCurrentPointer() const
{
    // The end position itself is refused as well: with size 100, position 100 logs an error and
    // gives null.
    if (data && position >= 0 && position < size)
        return data + position;
    Log::errorf("invalid pointer request position %d in FileData of length %d\n", position, size);
    return nullptr;
}

int FileData::getByte()
{
    if (!data || position < 0 || position >= size)
        return -1;
    // The cast keeps the byte 0xFF at 255, distinct from the -1 for the end.
    return static_cast<unsigned char>(data[position++]);
}

// "a\r\nb" gives "a" and then "b". An empty line returns true with empty text, so loops must test
// the result and not the line.
bool FileData::readLine(Str& line)
{
    line.clear();
    if (!data || position < 0 || position >= size)
        return false;
    std::string text;
    while (position < size) {
        char c = data[position];
        if (c == '\n') {
            ++position;
            ++lineNumber;
            break;
        }
        // A NUL ends the line but does not raise the line number.
        if (c == '\0') {
            Log::debugf("FileData found '\\0' at position %d in file lenght %d\n", position, size);
            ++position;
            break;
        }
        ++position;
        if (c != '\r')
            text += c;
    }
    line.assign(text.data(), static_cast<int>(text.size()));
    return true;
}

int FileData::seekCur(int offset)
{
    // Added in 64 bits so that the sum cannot overflow. With size 100 and position 90, an offset
    // of 20 stops at 100 and one of -95 at 0.
    long long target = static_cast<long long>(position) + offset;
    if (target > size || target < 0) {
        Log::errorf("invalid seekCur to position %lld in FileData of length %d\n", target, size);
        target = target < 0 ? 0 : size;
    }
    position = static_cast<int>(target);
    return position;
}

void FileData::setPosition(int p) { position = p; }

} // namespace Vantorel
