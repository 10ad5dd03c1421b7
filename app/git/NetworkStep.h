#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brantel::git {

// How long a libgit2 network step may wait: for a connect to be accepted, and for a server that
// has gone silent while the step waits for its bytes.
struct NetworkBounds {
    static constexpr std::chrono::milliseconds connectProduct{30000};
    static constexpr std::chrono::milliseconds silenceProduct{30000};
    std::chrono::milliseconds connect = connectProduct;
    std::chrono::milliseconds silence = silenceProduct;
};
NetworkBounds networkBounds();
// Test-only: every step started afterwards uses these; the default record restores the product's.
void setNetworkBoundsForTesting(const NetworkBounds& bounds);

// "The server at <host> did not answer within <N> s", N the bound in whole seconds (at least 1).
std::string serverSilenceText(const std::string& host, std::chrono::milliseconds bound);

// One libgit2 network operation (a fetch, a push, a clone, a listing) as the worker that runs it
// and whoever watches it share it. The program's socket stream (installBoundedSocketStream)
// ends its connects and reads when the step is cancelled or the server stays silent past the
// bound, and registers its sockets here, so that a Cancel also shuts a socket that a transport
// reads by itself (libssh2), and the watcher sees its traffic. Thread-safe.
class NetworkStep {
public:
    using Clock = std::chrono::steady_clock;

    // stopAsked, when given, is asked at every wait (a Cancel of the caller's own, the process
    // ending) from the step's threads: true ends the step as cancel() does.
    explicit NetworkStep(std::function<bool()> stopAsked = {});
    NetworkStep(const NetworkStep&) = delete;
    NetworkStep& operator=(const NetworkStep&) = delete;

    // Ends the step as the user asked: its connects and reads fail within 100 ms.
    void cancel();
    bool cancelledByUser() const { return userCancel.load(); }
    // From now on stopAsked is no longer asked (cancel() still ends the step): for a step whose
    // caller honours its Cancel by itself past a point (a push whose pack is on its way).
    void dropStopCheck() { stopCheckDropped.store(true); }
    // Ends the step for the reason given (the first reason stays).
    void end(const std::string& reason);
    bool ended();
    // Why the step was ended: the silence text or "canceled"; empty while it was not.
    std::string endReason() const;

    // While a callback asks the user (a login, a host key), the server's silence does not count.
    class UserWait {
    public:
        explicit UserWait(NetworkStep* step);
        ~UserWait();
        UserWait(const UserWait&) = delete;
        UserWait& operator=(const UserWait&) = delete;

    private:
        NetworkStep* step;
    };

    // The watcher's check, every 100 ms or so: ends the step when none of its sockets has
    // received a byte for the silence bound (outside waits for the user). For the sockets the
    // stream does not read itself; the stream bounds its own reads.
    void watch();

    // For the socket stream.
    void noteActivity();
    void addSocket(int fd, const std::string& host);
    void removeSocket(int fd);
    std::chrono::milliseconds silenceBound() const { return bounds.silence; }
    std::chrono::milliseconds connectBound() const { return bounds.connect; }

private:
    struct Socket {
        int fd;
        std::string host;
        unsigned long long received;
    };
    const NetworkBounds bounds;
    const std::function<bool()> stopAsked;
    std::atomic<bool> over{false};
    std::atomic<bool> stopCheckDropped{false};
    std::atomic<bool> userCancel{false};
    std::atomic<int> userWaits{0};
    mutable std::mutex lock;
    std::string reason;
    std::vector<Socket> sockets;
    Clock::time_point lastActivity;
};

// Makes step the current one of this thread while it lives (null: none): the socket stream and
// the callbacks libgit2 calls on this thread find it through current().
class NetworkStepScope {
public:
    explicit NetworkStepScope(std::shared_ptr<NetworkStep> step);
    ~NetworkStepScope();
    NetworkStepScope(const NetworkStepScope&) = delete;
    NetworkStepScope& operator=(const NetworkStepScope&) = delete;
    static NetworkStep* current();

private:
    std::shared_ptr<NetworkStep> outer;
};

// Registers the program's TCP stream with libgit2 for every transport (git, http, https through
// libgit2's TLS, ssh): its connects are bounded by NetworkBounds::connect, its reads and writes
// by the silence bound, and both end within 100 ms of a cancel of the thread's NetworkStep.
// Called once, by ensureLibgit2Initialized.
bool installBoundedSocketStream();

} // namespace brantel::git
