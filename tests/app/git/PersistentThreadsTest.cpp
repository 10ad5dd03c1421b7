#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "PersistentThreads.h"

namespace brantel::git {
namespace {

// Each task of a batch runs once, on a thread of its own, and task i runs on the same thread in
// every batch: that thread's allocator arena is the one the next batch allocates from.
TEST(PersistentThreads, TaskIRunsOnceOnTheSameKeptThreadInEveryBatch)
{
    constexpr std::size_t count = 5;
    std::vector<std::thread::id> first(count), second(count);
    std::vector<std::atomic<int>> runs(count);
    PersistentThreads::run(count, [&](std::size_t i) {
        first[i] = std::this_thread::get_id();
        ++runs[i];
    });
    PersistentThreads::run(count, [&](std::size_t i) {
        second[i] = std::this_thread::get_id();
        ++runs[i];
    });
    const std::set<std::thread::id> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), count);
    EXPECT_EQ(distinct.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(second, first);
    for (const std::atomic<int>& ran : runs)
        EXPECT_EQ(ran.load(), 2);
    // A smaller batch takes the first threads; an empty one returns at once.
    std::thread::id smaller;
    PersistentThreads::run(1, [&](std::size_t) { smaller = std::this_thread::get_id(); });
    EXPECT_EQ(smaller, first[0]);
    PersistentThreads::run(0, [](std::size_t) { ADD_FAILURE() << "an empty batch ran a task"; });
}

// Batches of several callers run one after another, each whole: no task of one runs while a
// task of another does.
TEST(PersistentThreads, BatchesOfSeveralCallersDoNotInterleave)
{
    std::atomic<int> active[2] = {0, 0}; // each caller's tasks running now
    std::atomic<int> ran{0};
    std::atomic<bool> overlapped{false};
    const auto caller = [&](int who) {
        for (int batch = 0; batch < 20; ++batch)
            PersistentThreads::run(3, [&, who](std::size_t) {
                ++active[who];
                if (active[1 - who].load() > 0)
                    overlapped = true;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (active[1 - who].load() > 0)
                    overlapped = true;
                ++ran;
                --active[who];
            });
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(ran.load(), 120);
}

} // namespace
} // namespace brantel::git
