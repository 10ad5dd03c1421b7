#pragma once

#include <mutex>

#include "List.h"
#include "Str.h"
#include "TimeUnit.h"

namespace Vantorel {

// A ring of the last lines of one log channel. The ring wraps at the start of the add
// after the capacity is reached, so after n adds getPosition() is n up to the capacity
// and then runs 1 to capacity again; a reader that remembers how far it read takes the
// entries from its own count up to getPosition().
class LogHistory {
public:
    explicit LogHistory(int capacity = 100);
    LogHistory(const LogHistory&) = delete;
    LogHistory& operator=(const LogHistory&) = delete;
    virtual ~LogHistory();

    void add(const Str& line);
    // A copy, since the slot may be rewritten by another thread right after; an index
    // outside the entries gives the empty text.
    Str getEntry(int index) const;
    int getPosition() const;

private:
    List<Str> entries;
    Str* last = nullptr;
    int capacity;
    int position = 0;
    int total = 0;
    mutable std::mutex lock;
    Stopwatch stopwatch;
};

} // namespace Vantorel
