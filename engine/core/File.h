#pragma once

#include <cstdio>
#include <sys/stat.h>

#include "FileData.h"
#include "FileInfo.h"
#include "Str.h"

namespace Vantorel {

// One C runtime stream with its path, size and last error text. Copies carry the
// directory-entry facts only (path, size, times, info, tag), never the stream, so the
// folder scanner can keep them in lists.
class File {
public:
    File();
    explicit File(FILE* handle);
    File(FILE* handle, int userValue);
    // From a directory entry; no stream is opened. A status record sets size, times and
    // info (with the exists flag); without one they stay 0.
    explicit File(const Str& path, const struct stat* info = nullptr);
    File(const File& other);
    File& operator=(const File& other);
    virtual ~File();

    // Replaces the stream pointer without closing the old one.
    void setHandle(FILE* handle);
    FILE* getHandle() const;
    int getSize() const;
    int getUserValue() const;
    const Str& getPath() const;
    const Str& getError() const;
    int getModificationTime() const;
    const FileInfo& getInfo() const;

    bool open();
    int read(void* buffer, int n);
    int write(const void* buffer, int n);
    int tell() const;
    // The bytes between the read position and the end of the stream; -1 when the stream
    // cannot tell (a pipe, no stream). Readers check stored sizes against it before allocating.
    long long bytesLeft() const;
    bool seek(int offset);
    bool setPosition(int offset);

    // The caller closes the returned stream.
    static FILE* create(const Str& path);
    static FILE* openRead(const Str& path);
    static bool writeText(const Str& path, const Str& text);

private:
    void closeHandle();

    Str path;
    FILE* handle = nullptr;
    Str errorText;
    int size = 0;
    int modificationTime = 0;
    FileInfo info;
    int userValue = 0;
};

} // namespace Vantorel
