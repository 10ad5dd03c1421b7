/*
 * Starts libssh2 once per process, holds the shared stall limit, and connects sockets under that
 * limit by polling a non-blocking connect.
 */
#include "SshLibrary.h"

#include <libssh2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <poll.h>

namespace brantel::hosting {

namespace {

// Atomic, so the limit can change while other threads connect; a wait already begun keeps its
// deadline.
std::atomic<long long> stallLimitMs{30000};

} // namespace

int ensureLibssh2Initialized()
{
    static std::mutex lock;
    static bool done = false;
    static int result = 0;
    std::lock_guard<std::mutex> guard(lock);
    if (!done) {
        result = libssh2_init(0);
        // A failed start is not remembered, so the next call tries again.
        done = result == 0;
    }
    return result;
}

std::chrono::milliseconds sshStallLimit()
{
    return std::chrono::milliseconds(stallLimitMs.load());
}

void setSshStallLimit(std::chrono::milliseconds limit)
{
    stallLimitMs.store(limit.count());
}

bool connectWithinStallLimit(int fd, const sockaddr* address, socklen_t length, const std::atomic<bool>* cancel)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    int error = 0;
    if (::connect(fd, address, length) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            const auto deadline = std::chrono::steady_clock::now() + sshStallLimit();
            int ready = 0;
            bool cancelled = false;
            for (;;) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                // Without a cancel flag, one poll covers the whole time. With one, 250 ms are
                // polled as 100, 100 and a last 50.
                const bool last = !cancel || left <= sshCancelCheckInterval;
                if (!last)
                    left = sshCancelCheckInterval;
                ready = ::poll(&wait, 1, int(std::max<long long>(0, left.count())));
                // The deadline is fixed, so a retry after a signal waits only for the rest.
                if (ready < 0 && errno == EINTR)
                    continue;
                if (cancel && cancel->load()) {
                    cancelled = true;
                    break;
                }
                if (ready != 0 || last)
                    break;
            }
            socklen_t size = sizeof error;
            if (cancelled)
                error = ECANCELED;
            else if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0)
                error = errno;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    // Set after fcntl, which may overwrite errno.
    errno = error;
    return error == 0;
}

} // namespace brantel::hosting
