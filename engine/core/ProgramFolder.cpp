/*
 * Finds the program's folder and resolves or compares paths. resolveDataPath and programDataFolder
 * both ask programFolder, which prefers the override stored by setProgramFolder; overrideMutex
 * guards that text. pathIsInside does not use the override and compares canonical paths.
 */
#include "ProgramFolder.h"

#include "Folder.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace Vantorel {

namespace {

std::mutex overrideMutex;
std::string folderOverride;

Str withSlash(const Str& folder) {
    if (folder.isEmpty() || folder.lastChar() == '/')
        return folder;
    return folder + Str("/");
}

// realpath of the longest existing leading part, so a file not made yet still compares by
// the folder it would go into.
Str canonical(const Str& path) {
    char resolved[PATH_MAX];
    if (path.isEmpty())
        return Str();
    if (realpath(path.c_str(), resolved))
        return Str(resolved);
    Str parent = path.getFolder();
    // getFolder of "a/b/" is "a/b/" again, so without dropping the slash the recursion would not
    // climb. A lone "/" stays.
    if (parent.length() > 1 && parent.lastChar() == '/')
        parent.removeLast();
    if (parent.isEmpty() || parent == path)
        return Str();
    const Str base = canonical(parent);
    return base.isEmpty() ? Str() : withSlash(base) + path.getFileName();
}

} // namespace

Str programFolder() {
    {
        std::lock_guard<std::mutex> guard(overrideMutex);
        if (!folderOverride.empty())
            return Str(folderOverride.c_str());
    }
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return Str();
    // readlink writes no closing NUL, so the length n has to bound the text.
    std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return Str();
    path.resize(slash);
    return Str(path.c_str());
}

void setProgramFolder(const Str& folder) {
    std::lock_guard<std::mutex> guard(overrideMutex);
    // c_str is null for a Str without a buffer, and std::string must not be assigned a null
    // pointer.
    folderOverride = folder.c_str() ? folder.c_str() : "";
}

Str resolveDataPath(const Str& path) {
    const char* text = path.c_str();
    if (!text || std::strncmp(text, "data/", 5) != 0 || fileExists(path))
        return path;
    const Str folder = programFolder();
    if (folder.isEmpty())
        return path;
    const Str beside = folder + "/" + path;
    return fileExists(beside) ? beside : path;
}

Str programDataFolder() {
    return programFolder() + "/data/";
}

bool pathIsInside(const Str& path, const Str& folder) {
    const Str inner = withSlash(canonical(path));
    // The slash on both sides keeps "/a/bc" from passing as inside "/a/b", while a folder still
    // matches itself.
    const Str outer = withSlash(canonical(folder));
    if (inner.isEmpty() || outer.isEmpty())
        return false;
    return inner.length() >= outer.length()
        && std::strncmp(inner.c_str(), outer.c_str(), size_t(outer.length())) == 0;
}

} // namespace Vantorel
