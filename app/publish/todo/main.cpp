// brantel-rebase-todo PLAN TODO: git's sequence editor during a history rewrite. Git runs it
// through the shell with the instruction list's path appended; PLAN names the rewrite's data file
// of "<id> edit|drop" lines. The list is replaced through a temporary file and a rename, or left
// untouched when anything does not match.
#include "RebaseTodoEdit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long kMaximumFileBytes = 256L * 1024 * 1024;

bool readWhole(const char* path, std::string& data) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || static_cast<long>(data.size()) + got > kMaximumFileBytes) {
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return ::close(fd) == 0;
}

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Writes beside the target and renames over it, so the list is either the old or the new one.
bool replaceFile(const std::string& path, const std::string& data) {
    std::string temporary = path + ".brantel-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    struct stat original {};
    if (::stat(path.c_str(), &original) == 0)
        (void)::fchmod(fd, original.st_mode & 07777);
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brantel-rebase-todo PLAN TODO\n");
        return 2;
    }
    std::string plan;
    std::string todo;
    if (!readWhole(argv[1], plan)) {
        std::fprintf(stderr, "brantel-rebase-todo: cannot read the plan %s: %s\n", argv[1], std::strerror(errno));
        return 3;
    }
    if (!readWhole(argv[2], todo)) {
        std::fprintf(stderr, "brantel-rebase-todo: cannot read the instruction list %s: %s\n", argv[2],
                     std::strerror(errno));
        return 3;
    }
    const brantel::publish::RebaseTodoEdit edit = brantel::publish::editRebaseTodo(todo, plan);
    if (!edit.ok) {
        std::fprintf(stderr, "brantel-rebase-todo: %s; the instruction list was not changed\n", edit.error.c_str());
        return 4;
    }
    if (!replaceFile(argv[2], edit.todo)) {
        std::fprintf(stderr, "brantel-rebase-todo: cannot replace the instruction list %s: %s\n", argv[2],
                     std::strerror(errno));
        return 5;
    }
    return 0;
}
