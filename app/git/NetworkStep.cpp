/*
 * Gives libgit2 a TCP stream whose connects, reads and writes wait in short poll slices, so that a
 * cancel or a silent server ends them. NetworkStepScope puts a step in a thread-local, and a
 * stream made on that thread takes a share of it. The stream then registers its socket with the
 * step and asks before each slice whether the step has ended, while end() can shut the socket from
 * another thread. For sockets libssh2 reads by itself, watch() compares the kernel's byte counts
 * instead. The first reason given to end() stays and becomes libgit2's error text.
 */
#include "NetworkStep.h"

#include <git2.h>
#include <git2/sys/stream.h>

#include <linux/tcp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>

namespace brantel::git {

namespace {

// Guards currentBounds: a step copies it when constructed, and a stream without a step reads it at
// each wait.
std::mutex boundsLock;
NetworkBounds currentBounds;

thread_local std::shared_ptr<NetworkStep> currentStep;

// The longest single poll, and so about the longest a stream takes to notice that its step ended.
constexpr int sliceMilliseconds = 100;

// The kernel's count of bytes received on the connection, which rises whoever reads the socket. A
// failed query counts as 0.
unsigned long long receivedBytes(int fd)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return 0;
    return info.tcpi_bytes_received;
}

} // namespace

NetworkBounds networkBounds()
{
    std::lock_guard guard(boundsLock);
    return currentBounds;
}

void setNetworkBoundsForTesting(const NetworkBounds& bounds)
{
    std::lock_guard guard(boundsLock);
    currentBounds = bounds;
}

std::string serverSilenceText(const std::string& host, std::chrono::milliseconds bound)
{
    // Rounds to the nearest second: 1499 ms gives 1999 / 1000 = 1, 1500 ms gives 2, and 200 ms
    // gives 0, which is raised to 1.
    const long long seconds = std::max<long long>(1, (bound.count() + 500) / 1000);
    return "The server at " + host + " did not answer within " + std::to_string(seconds) + " s";
}

NetworkStep::NetworkStep(std::function<bool()> stop)
    : bounds(networkBounds()), stopAsked(std::move(stop)), lastActivity(Clock::now())
{
}

bool NetworkStep::ended()
{
    // Testing over first means stopAsked is not asked again after the end. Call this without
    // holding lock, since cancel() takes it through end().
    if (!over.load() && stopAsked && !stopCheckDropped.load() && stopAsked())
        cancel();
    return over.load();
}

void NetworkStep::cancel()
{
    // Set before end(), so that a thread that sees the step ended by this call also sees
    // cancelledByUser() true. It is set even when an earlier reason stays.
    userCancel.store(true);
    end("canceled");
}

void NetworkStep::end(const std::string& why)
{
    std::lock_guard guard(lock);
    // over and reason change under one lock, so a thread that sees over set and calls endReason()
    // waits until the reason is written.
    if (over.exchange(true))
        return;
    reason = why;
    // A read blocked inside libssh2 returns once its socket is shut; the stream closes it.
    for (const Socket& socket : sockets)
        ::shutdown(socket.fd, SHUT_RDWR);
}

std::string NetworkStep::endReason() const
{
    std::lock_guard guard(lock);
    return reason;
}

// Waits are counted, not flagged, so overlapping ones work; a null step makes the object do
// nothing.
NetworkStep::UserWait::UserWait(NetworkStep* waiting) : step(waiting)
{
    if (step)
        ++step->userWaits;
}

NetworkStep::UserWait::~UserWait()
{
    if (!step)
        return;
    // The clock restarts before the count drops: in the other order a watch() in between would
    // take the user's thinking time for server silence.
    step->noteActivity();
    --step->userWaits;
}

void NetworkStep::noteActivity()
{
    std::lock_guard guard(lock);
    lastActivity = Clock::now();
}

void NetworkStep::addSocket(int fd, const std::string& host)
{
    std::lock_guard guard(lock);
    // The starting count is stored so that bytes received before registration do not look like new
    // traffic.
    sockets.push_back({fd, host, receivedBytes(fd)});
    lastActivity = Clock::now();
    // end() may have run before this socket was listed. Both hold lock, so either end() finds the
    // socket in the list or it is shut here.
    if (over.load())
        ::shutdown(fd, SHUT_RDWR);
}

void NetworkStep::removeSocket(int fd)
{
    std::lock_guard guard(lock);
    for (auto it = sockets.begin(); it != sockets.end(); ++it)
        if (it->fd == fd) {
            sockets.erase(it);
            return;
        }
}

void NetworkStep::watch()
{
    if (ended())
        return;
    // Copied out of the locked block because end() takes the same non-recursive mutex; calling it
    // inside would deadlock.
    std::string host;
    {
        std::lock_guard guard(lock);
        const Clock::time_point now = Clock::now();
        for (Socket& socket : sockets) {
            const unsigned long long received = receivedBytes(socket.fd);
            if (received != socket.received) {
                socket.received = received;
                lastActivity = now;
            }
        }
        // The counts above are refreshed even during a user wait, and the clock moves along with
        // it, so silence is measured from the wait's end.
        if (userWaits.load() > 0) {
            lastActivity = now;
            return;
        }
        // Without a socket there is no server to be silent, however long ago the last activity
        // was.
        if (sockets.empty() || now - lastActivity < bounds.silence)
            return;
        host = sockets.front().host;
    }
    end(serverSilenceText(host, bounds.silence));
}

// Keeps the previous step and puts it back at the end, so nested scopes must end in reverse order
// on the thread that made them.
NetworkStepScope::NetworkStepScope(std::shared_ptr<NetworkStep> step) : outer(std::move(currentStep))
{
    currentStep = std::move(step);
}

NetworkStepScope::~NetworkStepScope()
{
    currentStep = std::move(outer);
}

NetworkStep* NetworkStepScope::current()
{
    return currentStep.get();
}

namespace {

// The layout of libgit2's own socket stream up to its socket: libgit2's ssh transport reads
// the socket through it (libssh2 speaks on the descriptor itself).
struct BoundedSocket {
    git_stream parent;
    char* host;
    char* port;
    int s;
    // The step of the thread that made the stream (null outside one), kept while the stream
    // lives: a remote may hold its stream longer than the step's caller holds the step.
    std::shared_ptr<NetworkStep>* hold;
    NetworkStep* step;
};
// socketOf() casts the git_stream that libgit2 hands back, which holds only while parent is the
// first member.
static_assert(offsetof(BoundedSocket, parent) == 0);

BoundedSocket* socketOf(git_stream* stream)
{
    return reinterpret_cast<BoundedSocket*>(stream);
}

// The step's end as libgit2's error; true when the step has ended.
bool stepEnded(const BoundedSocket* socket)
{
    // A stream made outside a step has nothing to cancel it; only its bounds apply.
    if (!socket->step || !socket->step->ended())
        return false;
    const std::string reason = socket->step->endReason();
    git_error_set_str(GIT_ERROR_NET, reason.c_str());
    return true;
}

// Can be called repeatedly: s is -1 once closed, so streamFree after streamClose does not close a
// descriptor twice.
void closeSocket(BoundedSocket* socket)
{
    if (socket->s < 0)
        return;
    // Unregistered before the close: the system may reuse the number at once, and end() would then
    // shut an unrelated socket.
    if (socket->step)
        socket->step->removeSocket(socket->s);
    ::close(socket->s);
    socket->s = -1;
}

// Waits for events on the socket in slices, watching the step; 1 when ready, 0 when the bound
// passed, -1 when the step ended or poll failed (libgit2's error set).
int waitFor(BoundedSocket* socket, short events, std::chrono::milliseconds bound)
{
    const auto deadline = NetworkStep::Clock::now() + bound;
    for (;;) {
        if (stepEnded(socket))
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - NetworkStep::Clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd wait{socket->s, events, 0};
        // With 250 ms left the polls last at most 100, 100 and 50 ms, with the step checked before
        // each.
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left.count(), sliceMilliseconds)));
        // An error or hangup also makes poll return a positive number; the caller's next socket
        // call reports it.
        if (ready > 0)
            return 1;
        if (ready < 0 && errno != EINTR) {
            git_error_set(GIT_ERROR_NET, "error waiting for the socket: %s", std::strerror(errno));
            return -1;
        }
    }
}

std::chrono::milliseconds silenceOf(const BoundedSocket* socket)
{
    return socket->step ? socket->step->silenceBound() : networkBounds().silence;
}

// One address: a non-blocking connect waited for in slices. 0 connected, else errno's value
// (ETIMEDOUT past the bound), or -1 when the step ended.
int connectTo(BoundedSocket* socket, const addrinfo* address, std::chrono::milliseconds bound)
{
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            address->ai_protocol);
    if (fd < 0)
        return errno;
    // Stored before the wait, since waitFor polls socket->s and closeSocket closes it on failure.
    socket->s = fd;
    if (socket->step)
        socket->step->addSocket(fd, socket->host);
    int error = 0;
    if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            const int ready = waitFor(socket, POLLOUT, bound);
            if (ready < 0) {
                closeSocket(socket);
                return -1;
            }
            // Writable means only that the attempt is over. SO_ERROR gives its result and sets
            // error to 0 on success.
            socklen_t size = sizeof error;
            if (ready == 0)
                error = ETIMEDOUT;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        closeSocket(socket);
        return error;
    }
    // Blocking again, as libssh2 expects of a socket it is handed; the stream's own reads and
    // writes poll first and never block.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

int streamConnect(git_stream* stream)
{
    BoundedSocket* socket = socketOf(stream);
    if (stepEnded(socket))
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(socket->host, socket->port, &hints, &found); failed != 0) {
        git_error_set(GIT_ERROR_NET, "failed to resolve address for %s: %s", socket->host, ::gai_strerror(failed));
        return -1;
    }
    // The bound applies to each address separately: two that do not answer can take 60 s with the
    // default 30000 ms.
    const std::chrono::milliseconds bound = socket->step ? socket->step->connectBound() : networkBounds().connect;
    int error = ENOTCONN;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        // 0 (connected) and -1 (ended) stop the loop. A positive errno moves on to the next
        // address, so the last address's error is the one reported.
        error = connectTo(socket, address, bound);
        if (error <= 0)
            break;
    }
    ::freeaddrinfo(found);
    if (error < 0)
        return -1;
    if (error == ETIMEDOUT) {
        const std::string text = serverSilenceText(socket->host, bound);
        git_error_set_str(GIT_ERROR_NET, text.c_str());
        if (socket->step)
            socket->step->end(text);
        return -1;
    }
    if (error != 0) {
        // libgit2 adds errno's text to a GIT_ERROR_OS message, and calls made since the failure
        // may have changed errno.
        errno = error;
        git_error_set(GIT_ERROR_OS, "failed to connect to %s", socket->host);
        return -1;
    }
    return 0;
}

// The silence bound, as the step's end so that the caller shows it whatever libgit2's TLS
// layer makes of the failed read.
ssize_t silent(BoundedSocket* socket)
{
    const std::string text = serverSilenceText(socket->host, silenceOf(socket));
    if (socket->step)
        socket->step->end(text);
    git_error_set_str(GIT_ERROR_NET, text.c_str());
    return -1;
}

ssize_t streamRead(git_stream* stream, void* data, size_t length)
{
    BoundedSocket* socket = socketOf(stream);
    if (socket->s < 0) {
        git_error_set(GIT_ERROR_NET, "error receiving socket data: %s", std::strerror(ENOTCONN));
        return -1;
    }
    for (;;) {
        const int ready = waitFor(socket, POLLIN, silenceOf(socket));
        if (ready < 0)
            return -1;
        if (ready == 0)
            return silent(socket);
        // The socket is in blocking mode again, so MSG_DONTWAIT is what keeps this call from
        // blocking if the data poll announced is not there.
        const ssize_t got = ::recv(socket->s, data, length, MSG_DONTWAIT);
        // 0 means the peer closed its side and is passed on as the end of the stream.
        if (got >= 0) {
            if (socket->step)
                socket->step->noteActivity();
            return got;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // When the step ended meanwhile, its reason is reported rather than the socket error
            // that the shutdown caused.
            if (stepEnded(socket))
                return -1;
            git_error_set(GIT_ERROR_NET, "error receiving socket data: %s", std::strerror(errno));
            return -1;
        }
    }
}

ssize_t streamWrite(git_stream* stream, const char* data, size_t length, int)
{
    BoundedSocket* socket = socketOf(stream);
    size_t sent = 0;
    // Loops until everything is sent: if send takes 4 of 10 bytes, the next turn offers the other
    // 6. The silence bound starts afresh with each wait, so a slow but moving upload goes on.
    while (sent < length) {
        if (socket->s < 0) {
            git_error_set(GIT_ERROR_NET, "error sending data: %s", std::strerror(ENOTCONN));
            return -1;
        }
        const int ready = waitFor(socket, POLLOUT, silenceOf(socket));
        if (ready < 0)
            return -1;
        if (ready == 0)
            return silent(socket);
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t put = ::send(socket->s, data + sent, length - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put >= 0) {
            sent += size_t(put);
            if (socket->step)
                socket->step->noteActivity();
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            if (stepEnded(socket))
                return -1;
            git_error_set(GIT_ERROR_NET, "error sending data: %s", std::strerror(errno));
            return -1;
        }
    }
    return ssize_t(sent);
}

int streamClose(git_stream* stream)
{
    closeSocket(socketOf(stream));
    return 0;
}

void streamFree(git_stream* stream)
{
    BoundedSocket* socket = socketOf(stream);
    // Must come before hold is deleted: closing calls removeSocket on the step, and hold may be
    // its last owner.
    closeSocket(socket);
    std::free(socket->host);
    std::free(socket->port);
    delete socket->hold;
    delete socket;
}

int streamNew(git_stream** out, const char* host, const char* port)
{
    auto* socket = new BoundedSocket{};
    socket->parent.version = GIT_STREAM_VERSION;
    socket->parent.connect = streamConnect;
    socket->parent.read = streamRead;
    socket->parent.write = streamWrite;
    socket->parent.close = streamClose;
    socket->parent.free = streamFree;
    socket->host = ::strdup(host ? host : "");
    socket->port = ::strdup(port ? port : "");
    // The zero-initialised value would be descriptor 0, a valid one, which closeSocket would then
    // close.
    socket->s = -1;
    if (currentStep) {
        // step points to the object hold shares, so it stays valid until streamFree deletes hold,
        // even after the scope has ended.
        socket->hold = new std::shared_ptr<NetworkStep>(currentStep);
        socket->step = currentStep.get();
    }
    *out = &socket->parent;
    return 0;
}

} // namespace

bool installBoundedSocketStream()
{
    git_stream_registration registration{};
    registration.version = GIT_STREAM_VERSION;
    registration.init = streamNew;
    return git_stream_register(GIT_STREAM_STANDARD, &registration) == 0;
}

} // namespace brantel::git
