#include "AppTestSupport.h"
#include "GitHome.h"

#include <gtest/gtest.h>

namespace {

// One application (the windows paint offscreen) and one temporary home for libgit2.
[[maybe_unused]] ::testing::Environment* const statsApplication =
    ::testing::AddGlobalTestEnvironment(new brantel::test::QApplicationEnvironment("brantel_app_graph_stats_tests"));
[[maybe_unused]] ::testing::Environment* const statsGitHome =
    ::testing::AddGlobalTestEnvironment(new brantel::test::GitHomeEnvironment);

} // namespace
