#pragma once

#include "Str.h"

namespace Vantorel {

// One moment or interval: whole seconds and the part below one second. The two
// millisecond fields always hold the same non-negative total.
class TimeUnit {
public:
    TimeUnit();
    // Truncates toward zero: -1500 gives seconds -1 and microseconds -500000.
    explicit TimeUnit(int milliseconds);
    virtual ~TimeUnit();

    // The UTC time of day (seconds since midnight UTC); it restarts at midnight, so an
    // interval across that moment comes out as the absolute difference.
    void setNow();

    TimeUnit operator-(const TimeUnit& other) const;
    bool operator==(const TimeUnit& other) const;

    int getMilliseconds() const;
    // Signed, unlike the millisecond fields.
    float getMillisecondsF() const;

    // Blocks for microseconds / 1000 milliseconds; below 1000 it only yields. On an engine
    // thread the wait ends early once the thread is asked to stop.
    static void sleep(int microseconds);

    int seconds = 0;
    int milliseconds = 0;
    int microseconds = 0;
    int millisecondsCopy = 0;
};

class Stopwatch {
public:
    Stopwatch();

    void start();
    // Elapsed time since start; delta becomes the milliseconds since the previous tick.
    TimeUnit& tick(TimeUnit& result);
    void update();

    int getLastTick() const;
    // The elapsed time the last tick took: the clock's current time for per-frame state.
    const TimeUnit& lastTickTime() const { return lastTick; }
    // Sets the last tick by hand, for clocks that a host or a test steps itself.
    void setElapsed(int milliseconds);
    int getDelta() const;
    // "hh:mm:ss:mmm" of the last tick plus offset milliseconds.
    Str formatElapsed(int offset) const;

private:
    TimeUnit startTime;
    TimeUnit lastTick;
    int delta = 0;
};

// Local calendar date and clock.
int currentYear();
int currentMonth();
int currentDay();
// hour + minute / 100 + second / 6000: 14:30:00 gives 14.30.
float currentHourValue();
// "2026-2-3 09:05:07": month and day without leading zeros.
Str dateTimeText();

} // namespace Vantorel
