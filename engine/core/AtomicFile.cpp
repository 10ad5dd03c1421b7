#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantorel {

namespace {

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Follows a symbolic link so that the link itself survives the rename; a dangling link is
// replaced by the file, as writing through it would have created the missing target anyway.
std::string resolveTarget(const char* path) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved))
            return resolved;
    }
    return path;
}

} // namespace

bool AtomicFile::write(const Str& path, const char* data, size_t size, bool ownerOnly) {
    if (path.isEmpty())
        return false;
    return replace(resolveTarget(path.c_str()), data, size, ownerOnly, true);
}

bool AtomicFile::writeReplacingLink(const Str& path, const char* data, size_t size) {
    if (path.isEmpty())
        return false;
    return replace(path.c_str(), data, size, false, false);
}

bool AtomicFile::replace(const std::string& target, const char* data, size_t size, bool ownerOnly, bool followed) {
    struct stat st;
    // Unfollowed, a link is no file of ours: the rename replaces the link itself.
    const bool exists = (followed ? stat(target.c_str(), &st) : lstat(target.c_str(), &st)) == 0 &&
                        (followed || !S_ISLNK(st.st_mode));
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (exists && access(target.c_str(), W_OK) != 0)
        return false;

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof(suffix), ".tmp%ld.%u", long(getpid()), counter++);
        temporary = target + suffix;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = true;
    // A new file gets 0666 less the umask from open; an existing one its own mode back.
    if (ownerOnly)
        ok = fchmod(fd, 0600) == 0;
    else if (exists)
        ok = fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, data, size) && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        // errno stays the reason of the failed step for the caller's message.
        const int reason = errno;
        ::unlink(temporary.c_str());
        errno = reason;
    }
    return ok;
}

} // namespace Vantorel
