#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace {

// The console window and its queued log feed need a GUI application and an event loop.
[[maybe_unused]] ::testing::Environment* const consoleApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new brantel::test::QApplicationEnvironment("brantel_app_console_tests"));

} // namespace
