#pragma once

#include <string>

#include "File.h"
#include "FileInfo.h"
#include "List.h"
#include "Str.h"

namespace Vantorel {

// "./": relative Folder and FileData paths are put behind it. Absolute paths are used as
// they are (on POSIX "./" before "/abs" would make it relative again).
extern const Str baseFolder;

namespace detail {
// baseFolder followed by path, unless path is absolute or already starts with baseFolder.
std::string withBaseFolder(const char* path);
} // namespace detail

// An open listing of one folder; see openDir.
struct DirListing;

// Trailing '/' are ignored; '\\' is an ordinary file-name character here.
bool fileExists(const Str& path);
bool isDirectory(const char* path);
FileInfo getFileInfo(const Str& path);

// Null when the folder cannot be listed; nothing is logged.
DirListing* openDir(const Str& path);
// Every entry, "." and ".." included, in the order the file system yields them; null at
// the end. The name lives in one process-wide text that the next call overwrites, so
// listings must not be read from two threads at once.
const char* readDir(DirListing* listing);
void closeDir(DirListing* listing);

class Folder;
// Creates the folder, or with eachComponent every missing folder of its '/'-separated
// path. Null on failure; the caller deletes the result.
Folder* createFolder(const Str& path, bool eachComponent);

// Lists one folder (or its whole tree) into File and sub-Folder lists. A Folder is meant
// to be scanned once: a second scan appends to the lists.
class Folder {
public:
    Folder();
    Folder(const Str& path, const Str& pattern, bool absolute);
    Folder(const Folder& other);
    Folder& operator=(const Folder& other);
    ~Folder();

    // Keeps at least one character; trailing '/' are dropped.
    void setPath(const Str& path);
    void setAbsolute(int absolute);

    bool scan();
    bool scanEntries(bool recursive);

    int getFileCount() const { return fileCount; }
    int getFolderCount() const { return folderCount; }
    int getTotalSize() const { return totalSize; }
    const Str& getPath() const { return path; }
    const Str& getPattern() const { return pattern; }
    const Str& getError() const { return errorText; }
    bool isAbsolute() const { return absolute; }
    // Files in ascending byte order of their paths.
    List<File>& getFiles() { return files; }
    const List<File>& getFiles() const { return files; }
    // Sub-folders in the order the listing yielded them.
    List<Folder>& getFolders() { return folders; }
    const List<Folder>& getFolders() const { return folders; }
    // Every file path in the order found, those of sub-folders too after a recursive scan.
    List<Str>& getPaths() { return paths; }
    const List<Str>& getPaths() const { return paths; }

private:
    struct Ancestor;
    bool scanEntries(bool recursive, const Ancestor* ancestors);

    DirListing* listing = nullptr;
    Str path;
    Str pattern;
    Str errorText;
    int totalSize = 0;
    List<File> files;
    List<Folder> folders;
    List<Str> paths;
    int fileCount = 0;
    int folderCount = 0;
    bool absolute = false;
};

} // namespace Vantorel
