#include "AppTestSupport.h"
#include "SharedLlamaModel.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace brantel {
namespace {

TEST(SharedLlamaModel, FailedLoadLeavesNoModelAndIsTriedAgain) {
    test::TempHome home;
    test::OffscreenApp app;
    test::InfoLogCapture log;
    EXPECT_EQ(loadSharedLlamaModel(), nullptr);
    EXPECT_EQ(sharedLlamaModel, nullptr);
    EXPECT_EQ(loadSharedLlamaModel(), nullptr);
    EXPECT_EQ(log.count("Error loading AI Llama model"), 2);
    // Each attempt starts from a new model, which reports why it could not load: the default
    // back-end's library folder does not exist here.
    EXPECT_EQ(log.lines().filter("File does not exist: ").size(), 2);
    EXPECT_EQ(log.lines().filter("Unloading LlamaModel").size(), 2);
}

} // namespace
} // namespace brantel
