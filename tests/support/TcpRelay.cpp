/*
 * Relays loopback connections on one worker thread that polls the listening socket, a wake pipe
 * and both ends of each connection. Other threads set a fault under lock and write to the pipe;
 * the worker copies the fault at the top of each pass and applies it before it moves more data.
 * Bytes toward the client are counted in toClient over all connections, and that sum decides when
 * a fault strikes. The worker alone owns the connection sockets, so they need no lock.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace brantel::test {

namespace {

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

struct Pair {
    int client = -1;
    int server = -1; // -1 for a relay that never speaks
    bool broken = false;
};

// Resets both ends to -1, so a second call does nothing and run() can recognise the closed pair
// and drop it.
void closePair(Pair& pair)
{
    if (pair.client >= 0)
        ::close(pair.client);
    if (pair.server >= 0)
        ::close(pair.server);
    pair.client = pair.server = -1;
}

} // namespace

bool TcpRelay::start(int target)
{
    targetPort = target;
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address has port 0, so bind() lets the system choose one and getsockname() writes it
    // back for port(). The pipe has to exist before the thread starts, because run() polls it from
    // its first pass.
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 8) != 0 || ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wakeFds, O_CLOEXEC) != 0)
        return false;
    listenPort = ntohs(address.sin_port);
    worker = std::thread([this] { run(); });
    return true;
}

TcpRelay::~TcpRelay()
{
    // The order matters: the flag is set before the wake so that the worker sees it on its next
    // pass, and the descriptors are closed only after the join, since the worker still polls them.
    // After a failed start() there is no thread to join.
    stopping.store(true);
    wake();
    if (worker.joinable())
        worker.join();
    for (int fd : {listenFd, wakeFds[0], wakeFds[1]})
        if (fd >= 0)
            ::close(fd);
}

void TcpRelay::wake()
{
    if (wakeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
    }
}

// The count is a total since start(), not from this call: with 5000 bytes already passed,
// faultAfter(3000, kind) strikes on the worker's next pass.
void TcpRelay::faultAfter(std::uint64_t bytes, Fault kind)
{
    std::lock_guard<std::mutex> guard(lock);
    faultAt = bytes;
    fault = kind;
    wake();
}

void TcpRelay::faultNow(Fault kind)
{
    faultAfter(0, kind);
}

void TcpRelay::heal()
{
    std::lock_guard<std::mutex> guard(lock);
    fault = Fault::None;
    faultAt = UINT64_MAX;
    wake();
}

void TcpRelay::run()
{
    std::vector<Pair> pairs;
    char buffer[65536];
    while (!stopping.load()) {
        Fault current;
        std::uint64_t limit;
        {
            std::lock_guard<std::mutex> guard(lock);
            current = fault;
            limit = faultAt;
        }
        // Stays true until heal(), so a connection accepted during a fault is broken on the
        // following pass too.
        const bool strike = current != Fault::None && toClient.load() >= limit;
        // A Close also ends connections an earlier Stall left open.
        for (Pair& pair : pairs) {
            if (strike) {
                pair.broken = true;
                if (current == Fault::Close)
                    closePair(pair);
            }
        }
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.client < 0; }),
                    pairs.end());

        std::vector<pollfd> fds{{listenFd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        for (const Pair& pair : pairs) {
            // poll() skips negative descriptors and reports no events for them. Broken pairs
            // therefore keep their two slots, and pair i stays at fds[2 + 2 * i] and fds[3 + 2 *
            // i].
            fds.push_back({pair.broken ? -1 : pair.client, POLLIN, 0});
            fds.push_back({pair.broken ? -1 : pair.server, POLLIN, 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            [[maybe_unused]] const ssize_t drained = ::read(wakeFds[0], buffer, sizeof buffer);
        if (fds[0].revents & POLLIN) {
            Pair pair;
            pair.client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (pair.client >= 0) {
                if (targetPort != 0) {
                    pair.server = connectLoopback(targetPort);
                    if (pair.server < 0)
                        closePair(pair);
                }
                if (pair.client >= 0)
                    pairs.push_back(pair);
            }
            continue; // fds no longer lines up with pairs
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair& pair = pairs[i];
            const pollfd& fromClient = fds[2 + 2 * i];
            const pollfd& fromServer = fds[3 + 2 * i];
            if (pair.broken)
                continue;
            // Hang-ups and errors are read as well, so that read() returns 0 or -1 and the pair is
            // closed. With target 0 there is no server end, and the client's bytes are read and
            // dropped.
            if (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(pair.client, buffer, sizeof buffer);
                if (n <= 0 || (pair.server >= 0 && ::send(pair.server, buffer, size_t(n), MSG_NOSIGNAL) != n)) {
                    closePair(pair);
                    continue;
                }
            }
            if (pair.server >= 0 && (fromServer.revents & (POLLIN | POLLHUP | POLLERR))) {
                size_t room = sizeof buffer;
                // Caps the read so that the total stops exactly at the limit. With a limit of
                // 100000, a full read of 65536 leaves room for 34464; the next pass then strikes.
                // Room is 0 when another pair used up the rest in this same pass.
                if (current != Fault::None) {
                    const std::uint64_t passed = toClient.load();
                    room = passed >= limit ? 0 : size_t(std::min<std::uint64_t>(room, limit - passed));
                }
                if (room == 0)
                    continue;
                const ssize_t n = ::read(pair.server, buffer, room);
                if (n <= 0 || ::send(pair.client, buffer, size_t(n), MSG_NOSIGNAL) != n) {
                    closePair(pair);
                    continue;
                }
                toClient.fetch_add(std::uint64_t(n));
            }
        }
    }
    for (Pair& pair : pairs)
        closePair(pair);
}

} // namespace brantel::test
