#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "GitHome.h"

namespace {

// The console library is a widget library; the temporary home keeps git and libgit2 away from
// the real user's configuration.
[[maybe_unused]] ::testing::Environment* const gitHomeEnvironment =
    ::testing::AddGlobalTestEnvironment(new brantel::test::GitHomeEnvironment);
[[maybe_unused]] ::testing::Environment* const applicationEnvironment = ::testing::AddGlobalTestEnvironment(
    new brantel::test::QApplicationEnvironment("brantel_app_console_repo_tests"));

} // namespace
