#include "ProgramFolder.h"

#include "Folder.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace Vantorel {

namespace {

std::mutex overrideMutex;
std::string folderOverride;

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
    std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return Str();
    path.resize(slash);
    return Str(path.c_str());
}

void setProgramFolder(const Str& folder) {
    std::lock_guard<std::mutex> guard(overrideMutex);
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

} // namespace Vantorel
