/*
 * Wraps a C runtime stream for reading, writing and seeking, and offers static helpers that open
 * or replace files by path. A stream comes from open, a constructor or setHandle, and the calls
 * that need one return a failure value or 0 without it. The object closes its stream when it is
 * destroyed or assigned to.
 */
#include "File.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "AtomicFile.h"
#include "Log.h"

namespace Vantorel {

File::File() = default;

File::File(FILE* h) : handle(h) {}

File::File(FILE* h, int tag) : handle(h), userValue(tag) {}

File::File(const Str& p, const struct stat* status) : path(p)
{
    if (status) {
        // The size comes from FileInfo and is thus capped: a 3 GiB file reports 2147483647.
        info = FileInfo::fromStatus(*status);
        size = info.size;
        modificationTime = info.modificationTime;
    }
}

// The stream is left out so that two objects never close the same one.
File::File(const File& o)
    : path(o.path), size(o.size), modificationTime(o.modificationTime), info(o.info), userValue(o.userValue)
{
}

File& File::operator=(const File& o)
{
    // Without this test, assigning an object to itself would close its own stream.
    if (this != &o) {
        // The copied facts describe another file: an owned stream must not survive them.
        closeHandle();
        path = o.path;
        errorText = Str();
        size = o.size;
        modificationTime = o.modificationTime;
        info = o.info;
        userValue = o.userValue;
    }
    return *this;
}

File::~File() { closeHandle(); }

void File::closeHandle()
{
    // Standard output may be wrapped (the log does) but is never ours to close.
    if (handle && handle != stdout)
        fclose(handle);
    // Clearing the pointer prevents a second close and lets open work again.
    handle = nullptr;
}

void File::setHandle(FILE* h) { handle = h; }
FILE* File::getHandle() const { return handle; }
int File::getSize() const { return size; }
int File::getUserValue() const { return userValue; }
const Str& File::getPath() const { return path; }
const Str& File::getError() const { return errorText; }
int File::getModificationTime() const { return modificationTime; }
const FileInfo& File::getInfo() const { return info; }

bool File::open()
{
    // A stream that is already open keeps its position, and size is not measured again.
    if (handle)
        return true;
    if (path.isEmpty()) {
        errorText = "File open failed for file with no name";
        Log::error(errorText);
        return false;
    }
    handle = fopen(path.c_str(), "rb");
    if (!handle) {
        const char* reason = strerror(errno);
        errorText.format("File open failed for %s : %s", path.c_str(), reason);
        Log::error(errorText);
        return false;
    }
    fseek(handle, 0, SEEK_END);
    long end = ftell(handle);
    size = end > INT_MAX ? INT_MAX : static_cast<int>(end);
    fseek(handle, 0, SEEK_SET);
    return true;
}

// A result of 0 can mean no stream, a bad argument, a read error or the end of the file.
int File::read(void* buffer, int n)
{
    if (!handle || !buffer || n <= 0)
        return 0;
    return static_cast<int>(fread(buffer, 1, static_cast<size_t>(n), handle));
}

// Counted bytes may still sit in the stream's buffer until it is flushed or closed.
int File::write(const void* buffer, int n)
{
    if (!handle || !buffer || n <= 0)
        return 0;
    return static_cast<int>(fwrite(buffer, 1, static_cast<size_t>(n), handle));
}

int File::tell() const
{
    if (!handle)
        return 0;
    return static_cast<int>(ftell(handle));
}

// At position 30 of a 100-byte stream this gives 70; a position past the end gives 0.
long long File::bytesLeft() const
{
    if (!handle)
        return -1;
    const off_t position = ftello(handle);
    if (position < 0 || fseeko(handle, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ftello(handle);
    // Puts the read position back, so the next read continues where it was.
    fseeko(handle, position, SEEK_SET);
    return end < position ? 0 : static_cast<long long>(end - position);
}

bool File::seek(int offset)
{
    return handle && fseek(handle, offset, SEEK_SET) == 0;
}

// True only means that a stream exists; seek also reports whether the move worked.
bool File::setPosition(int offset)
{
    if (!handle)
        return false;
    fseek(handle, offset, SEEK_SET);
    return true;
}

FILE* File::create(const Str& path)
{
    if (path.isEmpty())
        return nullptr;
    // This mode empties an existing file at once, unlike writeText.
    FILE* stream = fopen(path.c_str(), "wb");
    if (!stream) {
        int error = errno;
        Str message;
        message.format("File::create(\"%s\") : %s : errno %d\n", path.c_str(), strerror(error), error);
        Log::error(message);
    }
    return stream;
}

FILE* File::openRead(const Str& path)
{
    FILE* stream = path.isEmpty() ? nullptr : fopen(path.c_str(), "rb");
    if (!stream) {
        // For an empty path fopen is not called, so errno would hold an unrelated value.
        int error = path.isEmpty() ? ENOENT : errno;
        Log::errorf("%s", strerror(error));
    }
    return stream;
}

bool File::writeText(const Str& path, const Str& text)
{
    if (path.isEmpty())
        return false;
    // Replaced, never rewritten in place: a failed write leaves the file as it was.
    if (AtomicFile::write(path, text.c_str() ? text.c_str() : "", static_cast<size_t>(text.length())))
        return true;
    // Saved before logging can change it.
    const int error = errno;
    Log::errorf("File::create(\"%s\") : %s : errno %d\n", path.c_str(), strerror(error), error);
    return false;
}

} // namespace Vantorel
