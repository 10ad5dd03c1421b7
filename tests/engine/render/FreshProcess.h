#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// Checks what a process draws once (keys, id counters) as a fresh process sees it: gtest's
// "threadsafe" death-test style runs the statement in a new run of this program that runs only
// the current test, so the check holds whichever tests ran before it in this process.
#define EXPECT_IN_A_FRESH_PROCESS(check)                                                                \
    do {                                                                                            \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                             \
        EXPECT_EXIT(std::exit((check) ? 0 : 1), ::testing::ExitedWithCode(0), "") << #check;        \
    } while (false)
