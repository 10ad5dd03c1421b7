#pragma once

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace brantel::test {

// Runs body in a child process whose files may grow to limitBytes at most (a full disk, as
// far as a writer can tell: writes past the limit fail with EFBIG instead of a signal), and
// returns the child's verdict: true when body returned true. The parent's files are the
// child's, so the caller checks afterwards what the failed writes left behind.
inline bool succeedsUnderFileSizeLimit(rlim_t limitBytes, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace brantel::test
