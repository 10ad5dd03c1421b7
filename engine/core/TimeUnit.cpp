/*
 * Measures elapsed time as differences between readings of the UTC time of day, and formats the
 * local date and clock. Stopwatch::start stores a reading; tick subtracts it from a new one and
 * keeps the result in lastTick, which getLastTick and formatElapsed work from. Without start, tick
 * counts from midnight UTC, as startTime is then zero. setElapsed sets lastTick and delta without
 * reading the clock.
 */
#include "TimeUnit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "GameThread.h"

namespace Vantorel {

TimeUnit::TimeUnit() = default;

TimeUnit::TimeUnit(int value)
    : seconds(value / 1000), milliseconds(std::abs(value)), microseconds((value % 1000) * 1000),
      millisecondsCopy(std::abs(value))
{
}

TimeUnit::~TimeUnit() = default;

void TimeUnit::setNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Keeping only the time of day lets the millisecond total fit an int: it ends at 86,399,999.
    seconds = static_cast<int>(now.tv_sec % 86400);
    int millisecond = static_cast<int>(now.tv_nsec / 1000000);
    microseconds = millisecond * 1000;
    milliseconds = seconds * 1000 + millisecond;
    millisecondsCopy = milliseconds;
}

TimeUnit TimeUnit::operator-(const TimeUnit& other) const
{
    TimeUnit result;
    result.seconds = seconds - other.seconds;
    result.microseconds = microseconds - other.microseconds;
    // Borrow a second to keep microseconds non-negative: 10.2 s - 8.7 s gives 2 and -500000, then
    // 1 and 500000. An interval of -1.5 s ends as -2 and 500000, where the constructor gives -1
    // and -500000, so operator== tells those two apart.
    if (result.microseconds < 0) {
        result.seconds -= 1;
        result.microseconds += 1000000;
    }
    result.milliseconds = std::abs(result.seconds * 1000 + result.microseconds / 1000);
    result.millisecondsCopy = result.milliseconds;
    return result;
}

bool TimeUnit::operator==(const TimeUnit& other) const
{
    return seconds == other.seconds && milliseconds == other.milliseconds
        && microseconds == other.microseconds && millisecondsCopy == other.millisecondsCopy;
}

int TimeUnit::getMilliseconds() const
{
    return millisecondsCopy;
}

float TimeUnit::getMillisecondsF() const
{
    return static_cast<float>(microseconds) / 1000.0f + static_cast<float>(seconds) * 1000.0f;
}

void TimeUnit::sleep(int microseconds)
{
    int ms = microseconds / 1000;
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    // On false the whole wait is done here, so that result has to mean that no time was spent
    // waiting yet.
    if (!GameThread::waitUnlessStopped(ms))
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Stopwatch::Stopwatch() = default;

void Stopwatch::start()
{
    startTime.setNow();
    // With this at zero, the first tick's delta spans all the time since start.
    lastTick = TimeUnit(0);
}

TimeUnit& Stopwatch::tick(TimeUnit& result)
{
    TimeUnit now;
    now.setNow();
    result = now - startTime;
    delta = result.getMilliseconds() - lastTick.getMilliseconds();
    lastTick = result;
    return result;
}

void Stopwatch::update()
{
    TimeUnit elapsed;
    tick(elapsed);
}

void Stopwatch::setElapsed(int milliseconds)
{
    const TimeUnit elapsed(milliseconds);
    // Stepping back gives a negative delta: 400 after 1000 gives -600.
    delta = elapsed.getMilliseconds() - lastTick.getMilliseconds();
    lastTick = elapsed;
}

int Stopwatch::getLastTick() const
{
    return lastTick.getMilliseconds();
}

int Stopwatch::getDelta() const
{
    return delta;
}

Str Stopwatch::formatElapsed(int offset) const
{
    // For 3,725,042 ms, x is about 3725.042: hours 1, minutes 62 - 60 = 2, secs 3605 % 60 = 5 (the
    // remainder drops the hour) and ms 42, so the text is "01:02:05:042".
    int t = lastTick.getMilliseconds() + offset;
    float x = static_cast<float>(t) / 1000.0f;
    int hours = static_cast<int>(x / 3600.0f);
    int minutes = static_cast<int>(x / 60.0f) - hours * 60;
    int secs = static_cast<int>(x - static_cast<float>(minutes * 60)) % 60;
    int ms = t - minutes * 60000 - secs * 1000 - hours * 3600000;
    char text[64];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d:%.3d", hours, minutes, secs, ms);
    return Str(text);
}

namespace {
std::tm localNow()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}
} // namespace

int currentYear()
{
    return localNow().tm_year + 1900;
}

int currentMonth()
{
    return localNow().tm_mon + 1;
}

int currentDay()
{
    return localNow().tm_mday;
}

float currentHourValue()
{
    std::tm t = localNow();
    // Seconds are a fraction of a minute in the same scale: 14:30:30 gives 14.305. The value jumps
    // from just under 14.60 to 15.00, so it suits comparing clock times, not measuring durations.
    return static_cast<float>(t.tm_hour) + static_cast<float>(t.tm_min) / 100.0f
        + static_cast<float>(t.tm_sec) / 6000.0f;
}

Str dateTimeText()
{
    std::tm t = localNow();
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d %.2d:%.2d:%.2d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return Str(text);
}

} // namespace Vantorel
