/*
 * Checks TimeUnit, Stopwatch and the calendar helpers against two kinds of evidence. Arithmetic
 * and formatting use fixed inputs with exact results, while code that reads a clock is bracketed
 * by readings taken just before and after, or held between a lower and an upper bound. The small
 * helpers build a TimeUnit field by field, compare its parts and measure real time on the steady
 * clock. Stopwatch cases depend on call order, since start resets the last tick and a later tick
 * or update measures from there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "TimeUnit.h"

using namespace Vantorel;

namespace {

struct Fields {
    int seconds;
    int microseconds;
    int milliseconds;
};

void expectFields(const TimeUnit& t, const Fields& want)
{
    EXPECT_EQ(t.seconds, want.seconds);
    EXPECT_EQ(t.microseconds, want.microseconds);
    EXPECT_EQ(t.milliseconds, want.milliseconds);
    EXPECT_EQ(t.getMilliseconds(), want.milliseconds);
}

// Fills the fields directly, bypassing the millisecond constructor. Both millisecond fields get
// the same total, so at(1, 500000) holds 1500 in each and can compare equal to TimeUnit(1500).
TimeUnit at(int seconds, int microseconds)
{
    TimeUnit t;
    t.seconds = seconds;
    t.microseconds = microseconds;
    t.milliseconds = t.millisecondsCopy = seconds * 1000 + microseconds / 1000;
    return t;
}

// duration_cast drops the fraction, so 30.9 ms counts as 30 and a lower bound of 30 needs the full
// 30 ms to have passed.
long long msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

TEST(TimeUnitTest, MillisecondConstructorTruncatesTowardZero)
{
    struct Case {
        int value;
        Fields want;
    };
    // Seconds and microseconds carry the sign while milliseconds hold the magnitude: -1500 splits
    // into -1 s and -500000 us but reads 1500. The signed total comes from getMillisecondsF.
    const Case cases[] = {
        {1500, {1, 500000, 1500}},
        {-1500, {-1, -500000, 1500}},
        {0, {0, 0, 0}},
        {999, {0, 999000, 999}},
        {-1, {0, -1000, 1}},
        {60000, {60, 0, 60000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        expectFields(TimeUnit(c.value), c.want);
    }
    EXPECT_FLOAT_EQ(TimeUnit(-1500).getMillisecondsF(), -1500.0f);
    expectFields(TimeUnit(), {0, 0, 0});
}

TEST(TimeUnitTest, DifferenceBorrowsASecondAndIsNonNegative)
{
    // 100000 - 900000 is -800000 us, so one second is borrowed: 200000 us remain and the seconds
    // become 10 - 9 - 1 = 0.
    expectFields(at(10, 100000) - at(9, 900000), {0, 200000, 200});
    // The other way round the fields keep their sign, the milliseconds do not.
    TimeUnit back = at(9, 900000) - at(10, 100000);
    // -1 s plus 800000 us is -200 ms; the integer field keeps 200 and the float getter the sign.
    expectFields(back, {-1, 800000, 200});
    EXPECT_FLOAT_EQ(back.getMillisecondsF(), -200.0f);
    expectFields(at(5, 0) - at(5, 0), {0, 0, 0});
}

TEST(TimeUnitTest, EqualityComparesAllFields)
{
    EXPECT_TRUE(TimeUnit(1500) == at(1, 500000));
    // Both sides hold 1500 in milliseconds, so the signed seconds and microseconds must tell them
    // apart.
    EXPECT_FALSE(TimeUnit(1500) == TimeUnit(-1500));
    EXPECT_FALSE(TimeUnit(1500) == TimeUnit(1501));
}

TEST(TimeUnitTest, SetNowIsTheUtcTimeOfDay)
{
    // The clock setNow reads: time() reads a coarser one, which may still be in the second before.
    const auto secondsNow = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    const std::time_t before = secondsNow();
    TimeUnit now;
    now.setNow();
    const std::time_t after = secondsNow();
    int low = static_cast<int>(before % 86400);
    int high = static_cast<int>(after % 86400);
    if (high >= low) { // not across midnight UTC
        EXPECT_GE(now.seconds, low);
        EXPECT_LE(now.seconds, high);
    }
    EXPECT_GE(now.microseconds, 0);
    EXPECT_LT(now.microseconds, 1000000);
    // setNow stores whole milliseconds, which keeps the recomputed total below exact.
    EXPECT_EQ(now.microseconds % 1000, 0);
    EXPECT_EQ(now.getMilliseconds(), now.seconds * 1000 + now.microseconds / 1000);
}

TEST(TimeUnitTest, SleepTakesMicroseconds)
{
    auto start = std::chrono::steady_clock::now();
    TimeUnit::sleep(999); // below a millisecond: only yields
    TimeUnit::sleep(0);
    // Far below the 999 ms that a unit mix-up would sleep; a loaded machine may delay a yield.
    EXPECT_LT(msSince(start), 500);

    start = std::chrono::steady_clock::now();
    TimeUnit::sleep(30000);
    long long slept = msSince(start);
    EXPECT_GE(slept, 30);
    // Reading the argument as milliseconds would sleep for 30 s and break this bound.
    EXPECT_LT(slept, 30000);
}

TEST(StopwatchTest, FormatElapsedSplitsHoursMinutesSecondsMilliseconds)
{
    Stopwatch watch;
    watch.start(); // last tick 0: the offset alone is formatted
    struct Case {
        int offset;
        const char* text;
    };
    // 3723004 is 1 * 3600000 + 2 * 60000 + 3 * 1000 + 4, hence 01:02:03:004.
    const Case cases[] = {
        {0, "00:00:00:000"},
        {999, "00:00:00:999"},
        {59999, "00:00:59:999"},
        {61001, "00:01:01:001"},
        {3723004, "01:02:03:004"},
        {36000000, "10:00:00:000"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(watch.formatElapsed(c.offset).c_str(), c.text) << c.offset;
}

TEST(StopwatchTest, TickMeasuresSinceStartAndDeltaSinceLastTick)
{
    Stopwatch watch;
    EXPECT_EQ(watch.getLastTick(), 0);
    watch.start();
    TimeUnit::sleep(40000);
    TimeUnit elapsed;
    TimeUnit& returned = watch.tick(elapsed);
    EXPECT_EQ(&returned, &elapsed);
    int first = elapsed.getMilliseconds();
    EXPECT_GE(first, 39); // the clock has millisecond steps
    EXPECT_LT(first, 2000);
    EXPECT_EQ(watch.getLastTick(), first);
    // The last tick was 0 after start, so the first delta equals the whole elapsed time.
    EXPECT_EQ(watch.getDelta(), first);

    TimeUnit::sleep(30000);
    watch.update();
    EXPECT_GE(watch.getLastTick(), first + 29);
    EXPECT_EQ(watch.getDelta(), watch.getLastTick() - first);

    watch.start();
    EXPECT_EQ(watch.getLastTick(), 0);
    EXPECT_STREQ(watch.formatElapsed(0).c_str(), "00:00:00:000");
}

namespace {
std::string localText(std::time_t when)
{
    std::tm t{};
    localtime_r(&when, &t);
    char text[64];
    // The date is unpadded and the time padded to two digits, as in 2024-3-7 09:05:02. tm_year
    // counts from 1900 and tm_mon from 0.
    std::snprintf(text, sizeof text, "%d-%d-%d %.2d:%.2d:%.2d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}
} // namespace

TEST(CalendarTest, DateTimeTextAndDateAreLocal)
{
    // The second may turn between the calls below, so the text may match either reading, and the
    // numbers are compared just when both readings agree.
    std::time_t before = std::time(nullptr);
    std::string text = dateTimeText().c_str();
    int year = currentYear();
    int month = currentMonth();
    int day = currentDay();
    float hour = currentHourValue();
    std::time_t after = std::time(nullptr);

    EXPECT_TRUE(text == localText(before) || text == localText(after)) << text;
    std::tm t{};
    localtime_r(&before, &t);
    if (before == after) {
        EXPECT_EQ(year, t.tm_year + 1900);
        EXPECT_EQ(month, t.tm_mon + 1);
        EXPECT_EQ(day, t.tm_mday);
        // Minutes count as hundredths, not as sixtieths of an hour: 14:30:30 gives 14 + 0.30 +
        // 0.005 = 14.305.
        EXPECT_NEAR(hour, t.tm_hour + t.tm_min / 100.0f + t.tm_sec / 6000.0f, 1e-4);
    }
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
}
