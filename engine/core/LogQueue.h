#pragma once

#include <deque>
#include <mutex>

#include "Str.h"
#include "TimeUnit.h"

namespace Vantorel {

// First-in first-out list of the most recent lines of one log channel.
class LogQueue {
public:
    explicit LogQueue(int capacity = 2000);
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;
    virtual ~LogQueue();

    // Drops the oldest lines beyond the capacity.
    void push(const Str& line);
    int getCount() const;
    // Oldest first; a copy, or the empty text outside the queue.
    Str getEntry(int index) const;

private:
    std::deque<Str> lines;
    int capacity;
    mutable std::mutex lock;
    Stopwatch stopwatch;
};

} // namespace Vantorel
