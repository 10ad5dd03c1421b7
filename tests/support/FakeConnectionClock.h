#pragma once

#include "ConnectionManager.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace brantel::test {

// Replaces the connection managers' clock while alive: time moves by advance() and by the
// managers' own sleeps. Waits of a second or more (the spacing between connects) return at
// once; the short polls of a running connect really sleep, so that a connect is given up only
// after its real time-out. Empties the connection cache on both ends, so
// that no test inherits another's connection or spacing. Needs brantel_app_remote.
class FakeConnectionClock {
public:
    FakeConnectionClock()
    {
        remote::RemoteManager::instance().clear();
        remote::ConnectionManager::setClock(
            {[this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ticks.load())); },
             [this](std::chrono::nanoseconds duration) {
                 if (duration >= std::chrono::seconds(1))
                     waited += duration.count();
                 else
                     std::this_thread::sleep_for(duration);
                 ticks += duration.count();
             }});
    }
    // A listing still connecting (an explorer's, which nobody joins) reads this clock: it is
    // waited for, within a minute, before the clock goes.
    ~FakeConnectionClock()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (remote::ConnectionManager::runningConnects() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        remote::RemoteManager::instance().clear();
        remote::ConnectionManager::setClock({});
    }
    FakeConnectionClock(const FakeConnectionClock&) = delete;
    FakeConnectionClock& operator=(const FakeConnectionClock&) = delete;

    void advance(std::chrono::nanoseconds duration) { ticks += duration.count(); }
    std::chrono::nanoseconds now() const { return std::chrono::nanoseconds(ticks.load()); }
    // What the managers waited in all for the spacing between connects.
    std::chrono::nanoseconds spacingWaits() const { return std::chrono::nanoseconds(waited.load()); }

private:
    // Far from the clock's minimum, which stands for "never".
    std::atomic<long long> ticks{std::chrono::nanoseconds(std::chrono::hours(1000)).count()};
    std::atomic<long long> waited{0};
};

} // namespace brantel::test
