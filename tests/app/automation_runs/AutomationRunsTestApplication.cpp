#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "GitHome.h"

namespace {

// One home per test program (every test runs in a process of its own): git, libgit2 and the
// automation store under the application-data folder all stay inside it.
[[maybe_unused]] ::testing::Environment* const gitHomeEnvironment =
    ::testing::AddGlobalTestEnvironment(new brantel::test::GitHomeEnvironment);
[[maybe_unused]] ::testing::Environment* const applicationEnvironment = ::testing::AddGlobalTestEnvironment(
    new brantel::test::QApplicationEnvironment("brantel_app_automation_runs_tests"));

} // namespace
