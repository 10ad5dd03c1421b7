#pragma once

#include "Str.h"

namespace Vantorel {

// A whole file in memory, followed by one NUL byte, with a read position and a line reader.
// Owned data is released with free(): a wrapped buffer handed over with owns set must come
// from malloc.
class FileData {
public:
    FileData();
    explicit FileData(const Str& path);
    FileData(const Str& name, int size, char* buffer, bool owns);
    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;
    virtual ~FileData();

    // Null on failure; the caller owns the result.
    static FileData* open(const Str& path);
    bool load();

    char* getData() const;
    int getSize() const;
    Str getFileName() const;
    const Str& getError() const;
    int getLineNumber() const;
    char* getCurrentPointer() const;
    int getByte();
    bool readLine(Str& line);
    int seekCur(int offset);
    void setPosition(int position);

private:
    char* data = nullptr;
    int size = 0;
    int position = 0;
    Str path;
    Str errorText;
    int lineNumber = 0;
    bool ownsData = true;
};

} // namespace Vantorel
