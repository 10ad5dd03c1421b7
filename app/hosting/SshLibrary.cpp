#include "SshLibrary.h"

#include <libssh2.h>

#include <atomic>
#include <mutex>

namespace brantel::hosting {

namespace {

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

} // namespace brantel::hosting
