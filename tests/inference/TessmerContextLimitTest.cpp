// Prompt lengths around the batch and the context that llama.cpp rounds the context size up to,
// and context sizes a caller may pass: no turn and no load ends the process.
#include <gtest/gtest.h>

#include <string>

#include "InferenceFixture.h"

namespace brantel::test {
namespace {

using tools::TinyGgufEnding;

int loggedNumber(const std::string& prefix) {
    for (auto it = loggedLines().rbegin(); it != loggedLines().rend(); ++it)
        if (it->rfind(prefix, 0) == 0)
            return std::stoi(it->substr(prefix.size()));
    return -1;
}

std::string words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "word" + std::to_string(i % 10) + " ";
    return text;
}

// Prompts of growing length, each in a fresh session: every one that fits the context ends,
// every longer one fails with the context line, and both sides of the batch size and of the
// rounded-up context are met.
void sweepPromptLengths(int contextSize) {
    TinyModel model(TinyGgufEnding::Always);
    ASSERT_TRUE(loadTinyModel(model, contextSize));
    const int context = loggedNumber("Maximum context size: ");
    ASSERT_GE(context, contextSize);
    int longerThanTheBatch = 0;
    int longerThanTheContext = 0;
    int id = 10;
    for (int count = 1; longerThanTheContext < 2; count += 1 + count / 40, ++id) {
        ASSERT_TRUE(createSession(id));
        const Turn turn = runTurn(id, words(count));
        const int tokens = loggedNumber("[DEBUG] Total tokens in prompt: ");
        ASSERT_GT(tokens, 0);
        if (tokens <= context) {
            EXPECT_TRUE(turn.result) << tokens << " tokens";
            longerThanTheBatch += tokens > contextSize;
        } else {
            EXPECT_FALSE(turn.result) << tokens << " tokens";
            EXPECT_TRUE(logged("[ERROR] Context size exceeded! Used: 0, Limit: " + std::to_string(context) + "\n"));
            ++longerThanTheContext;
        }
        ASSERT_TRUE(deleteSession(id));
    }
    if (context > contextSize) {
        EXPECT_GT(longerThanTheBatch, 0) << "no prompt fell between the batch and the context";
    }
}

TEST(TessmerContextLimits, AContextOf300TakesEveryPromptUpToItsRoundedSize) {
    sweepPromptLengths(300);
}

TEST(TessmerContextLimits, AContextOf1000TakesEveryPromptUpToItsRoundedSize) {
    sweepPromptLengths(1000);
}

TEST(TessmerContextLimits, ContextSizesBelowOneAreRefusedWithoutARuntime) {
    TinyModel model(TinyGgufEnding::Always);
    for (int size : {0, -1, -4096}) {
        loggedLines().clear();
        EXPECT_FALSE(loadTinyModel(model, size)) << size;
        EXPECT_TRUE(logged("[ERROR] Invalid context size: " + std::to_string(size))) << size;
        EXPECT_FALSE(createSession(1));
    }
    // A later load with a usable size starts afresh; a batch of one token takes a longer prompt.
    ASSERT_TRUE(loadTinyModel(model, 1));
    EXPECT_TRUE(runTurn(0, words(3)).result);
}

} // namespace
} // namespace brantel::test
