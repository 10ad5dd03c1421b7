#include <gtest/gtest.h>

#include "InferenceFixture.h"

namespace brantel::test {
namespace {

using tools::TinyGgufEnding;

TEST(TessmerGeneration, StreamedPiecesJoinToTheCompletionAndBuildTheHistory) {
    TinyModel model(TinyGgufEnding::ByChance);
    ASSERT_TRUE(loadTinyModel(model, 2048));
    // A reply may end at its first token; a few turns give one with text.
    Turn turn;
    int turns = 0;
    do {
        turn = runTurn(0, "Tell me something");
        ++turns;
        ASSERT_TRUE(turn.result);
        ASSERT_EQ(turn.completions.size(), 1u);
        EXPECT_EQ(turn.joined(), turn.completions.front());
        EXPECT_EQ(getLastResponse(), turn.completions.front());
    } while (turn.pieces.empty() && turns < 20);
    EXPECT_FALSE(turn.pieces.empty());
    EXPECT_NE(contextInfo().find("Total Messages: " + std::to_string(2 * turns) + "\n"), std::string::npos);
    // The first turn started on an empty context; later ones decode only what follows.
    EXPECT_TRUE(logged("[DEBUG] KV Cache used: 0\n"));
    if (turns > 1) {
        EXPECT_EQ(loggedContaining("[DEBUG] KV Cache used: 0\n"), 1u);
    }
}

TEST(TessmerGeneration, SecondTurnDecodesOnlyTheNewPartOfTheRendering) {
    TinyModel model(TinyGgufEnding::Always);
    ASSERT_TRUE(loadTinyModel(model, 2048));
    const auto promptTokens = [] {
        for (auto it = loggedLines().rbegin(); it != loggedLines().rend(); ++it)
            if (it->rfind("[DEBUG] Total tokens in prompt: ", 0) == 0)
                return std::stoi(it->substr(32));
        return -1;
    };
    const std::string prompt = "the same words each time";
    ASSERT_TRUE(runTurn(0, prompt).result);
    const int first = promptTokens();
    ASSERT_TRUE(runTurn(0, prompt).result);
    const int second = promptTokens();
    // The first includes the start token that only an empty context gets.
    EXPECT_GT(first, 0);
    EXPECT_LT(second, first);
    EXPECT_GT(second, 0);
}

TEST(TessmerGeneration, AModelThatEndsAtOnceGivesAnEmptyCompletion) {
    TinyModel model(TinyGgufEnding::Always);
    ASSERT_TRUE(loadTinyModel(model, 512));
    const Turn turn = runTurn(0, "hello");
    EXPECT_TRUE(turn.result);
    EXPECT_TRUE(turn.pieces.empty());
    EXPECT_EQ(turn.completions, std::vector<std::string>{""});
}

TEST(TessmerGeneration, ExceedingTheContextFailsWithoutCompletionAndLeavesTheSessionAsItWas) {
    TinyModel model(TinyGgufEnding::Never);
    ASSERT_TRUE(loadTinyModel(model, 256));
    const std::string before = contextInfo();
    const Turn turn = runTurn(0, "go on forever");
    EXPECT_FALSE(turn.result);
    EXPECT_TRUE(turn.completions.empty());
    EXPECT_FALSE(turn.pieces.empty());
    EXPECT_EQ(loggedContaining("[ERROR] Context size exceeded! Used: "), 1u);
    EXPECT_TRUE(logged("[ERROR] Context size exceeded! Used: 256, Limit: 256\n"));
    // The partial reply stays readable; the history and the context are rolled back.
    EXPECT_EQ(getLastResponse(), turn.joined());
    EXPECT_EQ(contextInfo(), before);
    const Turn again = runTurn(0, "go on forever");
    EXPECT_FALSE(again.result);
    EXPECT_EQ(again.pieces.size(), turn.pieces.size());
}

} // namespace
} // namespace brantel::test
