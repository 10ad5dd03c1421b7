#pragma once

#include <atomic>
#include <chrono>

#include <sys/socket.h>

namespace brantel::hosting {

// libssh2_init is not thread safe: the library is initialised once for the whole process, under
// a lock, and kept until the process ends. 0 on success, else libssh2's error code.
int ensureLibssh2Initialized();

// How long an SSH handshake, login, channel opening or SFTP call may go without any progress
// before it fails (30 s). Tests shorten it.
std::chrono::milliseconds sshStallLimit();
void setSshStallLimit(std::chrono::milliseconds limit);

// Connects the socket to address without blocking past the stall limit: a host that drops the
// packets fails after it (errno ETIMEDOUT) instead of after the kernel's minutes. The socket is
// left in the blocking mode it had. A set cancel flag ends the wait within
// sshCancelCheckInterval (errno ECANCELED). False with errno set on failure.
bool connectWithinStallLimit(int fd, const sockaddr* address, socklen_t length,
                             const std::atomic<bool>* cancel = nullptr);

// How often a wait of an SSH call that can be cancelled looks at its cancel flag.
constexpr std::chrono::milliseconds sshCancelCheckInterval{100};

} // namespace brantel::hosting
