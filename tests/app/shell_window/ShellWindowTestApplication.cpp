#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "GitHome.h"

namespace {

// The temporary home is set before libgit2 or the settings look at HOME. The window tests may
// use the suite's X display (the screenshot), offscreen otherwise.
[[maybe_unused]] ::testing::Environment* const gitHomeEnvironment =
    ::testing::AddGlobalTestEnvironment(new brantel::test::GitHomeEnvironment);
[[maybe_unused]] ::testing::Environment* const applicationEnvironment = ::testing::AddGlobalTestEnvironment(
    new brantel::test::QApplicationEnvironment("brantel_app_shell_window_tests", true));

} // namespace
