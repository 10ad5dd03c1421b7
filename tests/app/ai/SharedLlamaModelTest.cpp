#include "AppTestSupport.h"
#include "LlamaModel.h"
#include "LocalModelFixture.h"
#include "Log.h"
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
    EXPECT_EQ(sharedLlamaModel(), nullptr);
    EXPECT_EQ(loadSharedLlamaModel(), nullptr);
    EXPECT_EQ(log.count("Error loading AI Llama model"), 2);
    // Each attempt starts from a new model, which reports why it could not load: no model file
    // is named in the settings.
    EXPECT_EQ(log.lines().filter("Failed to load model.").size(), 2);
    EXPECT_EQ(log.lines().filter("Unloading LlamaModel").size(), 2);
}

// What the loader has not loaded yet, or has given up on, no other thread can find: the model
// is published only once loaded, and a failed one is never published.
class SharedModelPublishing : public test::LocalModelTest {
protected:
    static void watch(Vantorel::Str line) {
        const std::string text = line.c_str() ? line.c_str() : "";
        if (text.rfind("Local Resource Path: ", 0) == 0 || text.rfind("Unloading LlamaModel", 0) == 0 ||
            text.rfind("Success on load model", 0) == 0)
            seen().push_back({text, sharedLlamaModel()});
    }
    struct Sighting {
        std::string line;
        ai::LlamaModel* published;
    };
    static std::vector<Sighting>& seen() {
        static std::vector<Sighting> list;
        return list;
    }
};

TEST_F(SharedModelPublishing, OnlyALoadedModelIsPublishedAndAReplacedOneGoesAfterItsWithdrawal) {
    setBackend("CPU");
    useModel(tools::TinyGgufEnding::Always, 512);
    credentialsDocument.getVar("AI")->get("guff_file")->setString("/nowhere/model.gguf");
    Vantorel::Log::registerCallback(&SharedModelPublishing::watch, Vantorel::Log::Info);
    EXPECT_EQ(loadSharedLlamaModel(), nullptr);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].line.rfind("Local Resource Path: ", 0), 0u);
    EXPECT_EQ(seen()[0].published, nullptr) << "published while it loaded";
    EXPECT_EQ(seen()[1].line, "Unloading LlamaModel\n");
    EXPECT_EQ(seen()[1].published, nullptr) << "still published while it was destroyed";

    seen().clear();
    useModel(tools::TinyGgufEnding::Always, 512);
    ai::LlamaModel* model = loadSharedLlamaModel();
    ASSERT_NE(model, nullptr);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().line, "Success on load model LlamaClient.\n");
    EXPECT_EQ(seen().back().published, nullptr) << "published before it had loaded";
    EXPECT_EQ(sharedLlamaModel(), model);

    seen().clear();
    replaceSharedLlamaModel(nullptr);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].line, "Unloading LlamaModel\n");
    EXPECT_EQ(seen()[0].published, nullptr);
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
}

} // namespace
} // namespace brantel
