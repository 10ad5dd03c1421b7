#pragma once

#include <chrono>

#include "Log.h"

namespace brantel::explorer {

using RefreshClock = std::chrono::steady_clock;

inline long long elapsedMs(RefreshClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(RefreshClock::now() - start).count() / 1000000;
}

// Refresh steps log their duration to the info log and again to the print log.
inline void logElapsed(const char* label, RefreshClock::time_point start)
{
    const long long ms = elapsedMs(start);
    Vantorel::Log::infof("%s%lld ms\n", label, ms);
    Vantorel::Log::printf("%s%lld ms\n", label, ms);
}

} // namespace brantel::explorer
