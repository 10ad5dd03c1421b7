#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace brantel::test {

// A loopback TCP relay in front of a server (sshd) that cuts or stalls the traffic on the test's
// word or after a number of bytes toward the client, so that transfers can be broken at a chosen
// point. Runs on a thread of its own: the client under test may block the test's thread.
class TcpRelay {
public:
    enum class Fault {
        None,
        Close, // both sides are closed
        Stall, // nothing more is passed either way; the connections stay open
    };

    TcpRelay() = default;
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;
    ~TcpRelay();

    // Relays every connection to the loopback port target; target 0: accepts and never speaks.
    bool start(int target);
    int port() const { return listenPort; }

    // Once bytes have passed toward the client (counted over all connections since start), the
    // fault strikes; bytes beyond that point are not passed.
    void faultAfter(std::uint64_t bytes, Fault fault);
    void faultNow(Fault fault);
    // Passes traffic again to new connections (the broken ones stay broken).
    void heal();
    std::uint64_t bytesToClient() const { return toClient.load(); }

private:
    void run();
    void wake();

    int listenFd = -1;
    int wakeFds[2] = {-1, -1};
    int listenPort = 0;
    int targetPort = 0;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> toClient{0};
    std::mutex lock;
    std::uint64_t faultAt = UINT64_MAX;
    Fault fault = Fault::None;
};

} // namespace brantel::test
