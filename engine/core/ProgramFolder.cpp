#include "ProgramFolder.h"

#include "Folder.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace Vantorel {

namespace {

Str& overrideFolder() {
    static Str folder;
    return folder;
}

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
    const Str folder = path.getFolder();
    if (folder.isEmpty() || folder == path)
        return Str();
    Str parent = folder;
    if (parent.length() > 1 && parent.lastChar() == '/')
        parent.removeLast();
    const Str base = canonical(parent);
    return base.isEmpty() ? Str() : withSlash(base) + path.getFileName();
}

} // namespace

Str programFolder() {
    if (!overrideFolder().isEmpty())
        return withSlash(overrideFolder());
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return Str("./");
    buffer[n] = 0;
    return Str(buffer).getFolder();
}

void setProgramFolder(const Str& folder) {
    overrideFolder() = folder;
}

Str programDataFolder() {
    return programFolder() + Str("data/");
}

bool pathIsInside(const Str& path, const Str& folder) {
    const Str inner = withSlash(canonical(path));
    const Str outer = withSlash(canonical(folder));
    if (inner.isEmpty() || outer.isEmpty())
        return false;
    return inner.length() >= outer.length()
        && std::strncmp(inner.c_str(), outer.c_str(), size_t(outer.length())) == 0;
}

Str resolveDataPath(const Str& path) {
    const char* text = path.c_str();
    if (!text || std::strncmp(text, "data/", 5) != 0 || fileExists(path))
        return path;
    const Str beside = programFolder() + path;
    return fileExists(beside) ? beside : path;
}

} // namespace Vantorel
