/*
 * Runs real GameThread objects through their life cycle: start, finish by returning, stop while
 * sleeping, refused second start, and destruction while running. Bodies report progress through a
 * pointer handed to the constructor, and the tests poll that or isFinished() with a deadline
 * instead of assuming when the other thread gets scheduled. Error texts are read back from the
 * shared error history, so they must be checked right after the call that logs them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "GameThread.h"
#include "Log.h"
#include "LogHistory.h"
#include "TimeUnit.h"

using namespace Vantorel;
using Clock = std::chrono::steady_clock;

namespace {

// The condition is tested before the clock, so one that already holds succeeds even with a
// deadline of zero. Running out of time returns false, which turns a hung thread into a failed
// assertion rather than a blocked test run.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(5))
{
    auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The main window's kind of body: a long engine sleep in a loop that ends on stop.
bool sleepyLoop(void* data)
{
    auto* rounds = static_cast<std::atomic<int>*>(data);
    while (!GameThread::stopRequested()) {
        // Counting before the sleep tells the test that the body is about to sleep, so a following
        // stop() has a sleep to cut short.
        rounds->fetch_add(1);
        TimeUnit::sleep(25000000);
    }
    return true;
}

Str lastError()
{
    // getPosition() is the slot after the last line added, hence the minus one.
    LogHistory* history = Log::getHistory(Log::Error);
    return history->getEntry(history->getPosition() - 1);
}

} // namespace

TEST(GameThreadTest, BodyThatReturnsAtOnceLeavesNoHandle)
{
    int seen = 0;
    GameThread thread([](void* data) { *static_cast<int*>(data) = 42; return false; }, &seen);
    ASSERT_TRUE(thread.run());
    ASSERT_TRUE(waitUntil([&] { return thread.isFinished(); }));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.getResult());
    EXPECT_EQ(thread.getThreadId(), 0u);
    EXPECT_EQ(seen, 42);

    // A finished object runs again.
    ASSERT_TRUE(thread.run());
    ASSERT_TRUE(waitUntil([&] { return thread.isFinished(); }));
    EXPECT_FALSE(thread.isRunning());
}

TEST(GameThreadTest, WithoutCallbackRunsBodyAndRecordsTrue)
{
    GameThread thread;
    EXPECT_FALSE(thread.isFinished());
    ASSERT_TRUE(thread.run());
    ASSERT_TRUE(waitUntil([&] { return thread.isFinished(); }));
    EXPECT_TRUE(thread.getResult());
    EXPECT_FALSE(thread.isRunning());
}

TEST(GameThreadTest, StopOnObjectThatNeverRanDoesNothing)
{
    GameThread thread([](void*) { return true; });
    EXPECT_EQ(thread.stop(), 1);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isFinished());
    EXPECT_EQ(thread.getThreadId(), 0u);
}

TEST(GameThreadTest, StopEndsALongSleepPromptlyAndCanRunAgain)
{
    std::atomic<int> rounds{0};
    GameThread thread(sleepyLoop, &rounds);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(thread.run());
        EXPECT_TRUE(thread.isRunning());
        unsigned int id = thread.getThreadId();
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, static_cast<unsigned int>(gettid()));
        ASSERT_TRUE(waitUntil([&] { return rounds.load() > 0; }));

        auto start = Clock::now();
        EXPECT_EQ(thread.stop(), 1);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(thread.isRunning());
        EXPECT_FALSE(thread.isFinished()); // stopped, not finished
        EXPECT_EQ(thread.getThreadId(), 0u);
        // Without this reset the second pass would see the first pass's count and call stop()
        // before its own body had begun.
        rounds = 0;
    }
}

TEST(GameThreadTest, SecondRunWhileRunningIsRefused)
{
    std::atomic<int> rounds{0};
    GameThread thread(sleepyLoop, &rounds);
    ASSERT_TRUE(thread.run());
    EXPECT_FALSE(thread.run());
    EXPECT_STREQ(lastError().c_str(), "GameThread::run() error creating thread\n");
    EXPECT_TRUE(thread.isRunning());
    thread.stop();
}

TEST(GameThreadTest, DestructorStopsAndJoinsARunningBody)
{
    std::atomic<int> rounds{0};
    auto start = Clock::now();
    {
        GameThread thread(sleepyLoop, &rounds);
        ASSERT_TRUE(thread.run());
        ASSERT_TRUE(waitUntil([&] { return rounds.load() > 0; }));
    }
    // Leaving the block ran the destructor; the time limit also covers starting the thread and
    // waiting for its first round.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST(GameThreadTest, SleepOutsideEngineThreadsIsNotInterruptible)
{
    // The test body runs on a thread that GameThread did not start, so there is no stop request to
    // see and the wait reports false.
    EXPECT_FALSE(GameThread::stopRequested());
    EXPECT_FALSE(GameThread::waitUnlessStopped(1));
}

TEST(GameThreadTest, ThreadMainWithNullContextLogsAndReturnsZero)
{
    EXPECT_EQ(GameThread::ThreadMain(nullptr), 0u);
    EXPECT_STREQ(lastError().c_str(), "GameThread::ThreadMain() arg (context) is null!\n");
}
