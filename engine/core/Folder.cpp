/*
 * Wraps the POSIX directory calls in an open, read and close listing, and builds folder creation
 * and a scan into Folder lists on top of it. A scan resolves its path against baseFolder, walks
 * the listing once, recursing where asked, and only then sorts the files and adds up the totals.
 * Recursion levels are linked by a chain of stack objects holding device and inode numbers. A
 * listing must go back through closeDir; a Folder keeps its own in a member while scanning, so its
 * destructor can close it too.
 */
#include "Folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "Log.h"

namespace Vantorel {

const Str baseFolder("./");

struct DirListing {
    Str path;
    DIR* handle = nullptr;
};

// The folders being scanned above the current one, to stop a symbolic link that points
// back up the tree from recursing for ever.
struct Folder::Ancestor {
    dev_t device;
    ino_t inode;
    const Ancestor* parent;
};

namespace {

// Keeps one character so that "/" stays the root.
std::string withoutTrailingSlashes(const char* path)
{
    std::string text(path ? path : "");
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string joinPath(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace

std::string detail::withBaseFolder(const char* path)
{
    const char* base = baseFolder.c_str();
    size_t baseLength = strlen(base);
    // The path must not be null. "data" becomes "./data", while "./data" and "/data" come back
    // unchanged; "../data" does not start with "./" and becomes "./../data".
    if (path[0] == '/' || (baseLength > 0 && strncmp(path, base, baseLength) == 0))
        return path;
    return std::string(base) + path;
}

bool fileExists(const Str& path)
{
    if (path.isEmpty())
        return false;
    // stat fails on a regular file written as "a.txt/", so the slashes go first. It follows
    // symbolic links: a folder counts as existing, a dangling link does not.
    std::string text = withoutTrailingSlashes(path.c_str());
    struct stat status;
    return stat(text.c_str(), &status) == 0;
}

bool isDirectory(const char* path)
{
    struct stat status;
    return path && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

FileInfo getFileInfo(const Str& path)
{
    std::string text = withoutTrailingSlashes(path.c_str());
    struct stat status;
    if (text.empty() || stat(text.c_str(), &status) != 0)
        return FileInfo();
    return FileInfo::fromStatus(status);
}

DirListing* openDir(const Str& path)
{
    DIR* handle = path.isEmpty() ? nullptr : opendir(path.c_str());
    if (!handle)
        return nullptr;
    DirListing* listing = new DirListing;
    listing->path = withoutTrailingSlashes(path.c_str()).c_str();
    listing->handle = handle;
    return listing;
}

const char* readDir(DirListing* listing)
{
    static Str name;
    if (!listing || !listing->handle)
        return nullptr;
    struct dirent* entry = readdir(listing->handle);
    if (!entry)
        return nullptr;
    // Copied because the next readdir or closedir on this stream may overwrite or free the entry.
    name = entry->d_name;
    return name.c_str();
}

void closeDir(DirListing* listing)
{
    if (!listing)
        return;
    if (listing->handle)
        closedir(listing->handle);
    delete listing;
}

// Splits the path at '/' and creates the missing levels from the top down, since mkdir makes one
// level at a time. Without eachComponent the whole path is one component, so its parent must
// already exist. If a level fails, the ones created before it stay.
Folder* createFolder(const Str& path, bool eachComponent)
{
    std::vector<std::string> components;
    std::string whole(path.isEmpty() ? "" : path.c_str());
    if (eachComponent) {
        size_t start = 0;
        for (;;) {
            size_t slash = whole.find('/', start);
            components.push_back(whole.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
    } else {
        components.push_back(whole);
    }

    std::string text;
    for (const std::string& component : components) {
        // An empty component comes from a leading or doubled '/'. "/a//b" splits into "", "a", ""
        // and "b": the first turns text into "/", the third adds nothing because text already ends
        // in '/', and the result is "/a/b/".
        if (component.empty()) {
            if (text.empty() || text.back() != '/')
                text += '/';
            continue;
        }
        text += component;
        DirListing* listing = openDir(text.c_str());
        // A folder that may be entered but not read (mode --x) exists all the same.
        bool exists = listing || isDirectory(text.c_str());
        closeDir(listing);
        if (!exists) {
            Log::infof("Creating folder '%s'\n", text.c_str());
            // The process umask is taken off these mode bits.
            if (mkdir(text.c_str(), 0777) != 0) {
                Log::error(Str::formatSystemError("failed to create folder'%s'\n", text.c_str()));
                return nullptr;
            }
        }
        text += '/';
    }
    return new Folder(text.c_str(), "*", false);
}

Folder::Folder() = default;

Folder::Folder(const Str& p, const Str& pat, bool abs) : pattern(pat), absolute(abs) { setPath(p); }

// The open listing is left out, since two owners would both close it. The error text is not copied
// either.
Folder::Folder(const Folder& o)
    : path(o.path), pattern(o.pattern), totalSize(o.totalSize), files(o.files), folders(o.folders),
      paths(o.paths), fileCount(o.fileCount), folderCount(o.folderCount), absolute(o.absolute)
{
}

Folder& Folder::operator=(const Folder& o)
{
    if (this != &o) {
        path = o.path;
        pattern = o.pattern;
        totalSize = o.totalSize;
        files = o.files;
        folders = o.folders;
        paths = o.paths;
        fileCount = o.fileCount;
        folderCount = o.folderCount;
        absolute = o.absolute;
    }
    return *this;
}

Folder::~Folder()
{
    // Does nothing unless a scan left its listing open, as closeDir accepts null.
    closeDir(listing);
}

void Folder::setPath(const Str& p)
{
    path = withoutTrailingSlashes(p.c_str()).c_str();
}

void Folder::setAbsolute(int abs) { absolute = abs != 0; }

bool Folder::scan() { return scanEntries(false); }

bool Folder::scanEntries(bool recursive) { return scanEntries(recursive, nullptr); }

// Does the work for the public overloads. The ancestors chain points into the stack frames of the
// callers' scans, so it must not be kept after the call.
bool Folder::scanEntries(bool recursive, const Ancestor* ancestors)
{
    // The listing is set only while the loop below runs, so this turns away a call made on a
    // folder already being scanned.
    if (listing)
        return true;
    totalSize = 0;
    fileCount = 0;
    folderCount = 0;

    const char* ownPath = path.isEmpty() ? "" : path.c_str();
    // Sub-folders get paths that already start with the resolved parent path, so "./data/maps"
    // passes through here without a second "./".
    std::string folderText = absolute ? std::string(ownPath) : detail::withBaseFolder(ownPath);
    if (folderText.empty())
        folderText = baseFolder.c_str();

    listing = openDir(folderText.c_str());
    if (!listing) {
        errorText = Str::formatSystemError(" '%s'", folderText.c_str());
        return false;
    }
    struct stat own;
    Ancestor self{0, 0, ancestors};
    // Device and inode together identify a folder whatever path or link led to it, which comparing
    // path texts could not do.
    if (fstat(dirfd(listing->handle), &own) == 0) {
        self.device = own.st_dev;
        self.inode = own.st_ino;
    }

    bool wholePattern = pattern == "*";
    std::vector<File> found;
    while (const char* name = readDir(listing)) {
        // Built before any recursion, because a nested scan calls readDir and overwrites the text
        // that name points to.
        std::string entryPath = joinPath(folderText, name);
        struct stat status;
        // Fails for dangling links and for entries removed since the listing was opened; they are
        // passed over without failing the scan.
        if (stat(entryPath.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
                continue;
            // Folders are listed whatever the pattern says; it is matched against file names only.
            Folder& sub = folders.appendEmpty();
            sub.setPath(entryPath.c_str());
            sub.pattern = pattern;
            sub.absolute = absolute;
            if (!recursive)
                continue;
            bool cycle = false;
            // Starts at this folder itself, so a link to "." is caught as well. With /a/b/up
            // linking to /a, the chain while scanning /a/b is b, then a, and a matches: "up" stays
            // listed as an empty sub-folder but is not entered.
            for (const Ancestor* a = &self; a && !cycle; a = a->parent)
                cycle = a->device == status.st_dev && a->inode == status.st_ino;
            if (cycle)
                continue;
            // A sub-folder that cannot be opened keeps its own error text and adds no files; the
            // parent scan carries on. This level's directory stays open meanwhile, so a deep tree
            // holds one descriptor per level.
            sub.scanEntries(true, &self);
            for (const Str& p : sub.paths)
                paths.append(p);
        } else if (S_ISREG(status.st_mode)) {
            if (!wholePattern) {
                Str entryName(name);
                if (!entryName.match(pattern.isEmpty() ? "" : pattern.c_str(), true))
                    continue;
            }
            found.emplace_back(Str(entryPath.c_str()), &status);
            paths.append(entryPath.c_str());
        }
    }
    closeDir(listing);
    // Cleared so that the destructor does not close it again and a later scan is not turned away.
    listing = nullptr;

    // Sorting once and merging keeps the order that inserting each file before the first
    // one sorting after it gives, without the quadratic walk.
    if (!found.empty()) {
        auto before = [](const File& a, const File& b) { return b.getPath() > a.getPath(); };
        std::stable_sort(found.begin(), found.end(), before);
        std::vector<File> merged;
        merged.reserve(static_cast<size_t>(files.getCount()) + found.size());
        std::vector<File> old;
        old.reserve(static_cast<size_t>(files.getCount()));
        for (const File& f : files)
            old.push_back(f);
        // On equal paths merge takes the older entry first: files a, c with found b, c give a, b,
        // old c, new c.
        std::merge(old.begin(), old.end(), found.begin(), found.end(), std::back_inserter(merged), before);
        files.clear();
        for (const File& f : merged)
            files.append(f);
    }

    // 32-bit totals as the callers expect them; trees past 2 GiB stop at INT_MAX.
    long long total = 0;
    fileCount = files.getCount();
    for (const File& f : files)
        total += f.getSize();
    for (const Folder& sub : folders) {
        fileCount += sub.fileCount;
        folderCount += sub.folderCount;
        total += sub.totalSize;
    }
    folderCount += folders.getCount();
    // The sum is kept in 64 bits because sub-folder totals may themselves be capped: two of
    // 2147483647 add up to 4294967294, which is stored as 2147483647.
    totalSize = total > INT_MAX ? INT_MAX : static_cast<int>(total);
    return true;
}

} // namespace Vantorel
