// ctest runs every test in a process of its own: the library keeps one model per process.
#include <gtest/gtest.h>

#include "InferenceFixture.h"

namespace brantel::test {
namespace {

using tools::TinyGgufEnding;

// Arrives through the text callbacks, not the log, so tests compare it with streamed pieces and
// reports.
const char* const notInitialized = "Error: Runtime context is not initialized.";

TEST(TessmerExports, BeforeLoadingOnlyReportTheMissingRuntime) {
    const Turn turn = runTurn(0, "hello");
    EXPECT_FALSE(turn.result);
    // The error text comes as a single token piece, while the done callback is not called at all.
    EXPECT_EQ(turn.pieces, std::vector<std::string>{notInitialized});
    EXPECT_TRUE(turn.completions.empty());
    EXPECT_EQ(contextInfo(), notInitialized);
    getContextInfo(nullptr, nullptr); // nothing to call
    EXPECT_FALSE(createSession(1));
    EXPECT_FALSE(clearSession(0));
    EXPECT_FALSE(deleteSession(0));
    // An empty string is required; a null pointer would fail this comparison.
    EXPECT_STREQ(getLastResponse(), "");
    // Even with an error to report, null callbacks have to be accepted.
    EXPECT_FALSE(generateResponse(0, "hello", nullptr, nullptr, nullptr));
}

TEST(TessmerExports, ParametersAreLoggedInOrderAndAFailedLoadLeavesNoRuntime) {
    const float topK = 40.0f;
    const int32_t context = 2048;
    const int32_t seed = 7;
    const float lowerTopP = 0.5f;
    // Covers the three known types, a parameter that is reported as unused, and a type number, 9,
    // that is reported as unknown.
    const ModelParameter params[] = {{"top_k", ModelParameterFloat, &topK},
                                     {"context_size", ModelParameterInteger, &context},
                                     {"model_path", ModelParameterText, "/nowhere/model.gguf"},
                                     {"seed", ModelParameterInteger, &seed},
                                     {"top_p", ModelParameterFloat, &lowerTopP},
                                     {"odd", 9, &seed}};
    EXPECT_FALSE(loadModel("/nowhere/model.gguf", params, 6, recordLog));

    // Skips the opening line and takes the next eight: six parameters give eight lines because
    // seed and top_p log two each.
    std::vector<std::string> parameterLines(loggedLines().begin() + 1, loggedLines().begin() + 9);
    EXPECT_EQ(loggedLines().front(), "Loading model: /nowhere/model.gguf");
    EXPECT_EQ(parameterLines, (std::vector<std::string>{"top_k: 40.000000", "context_size: 2048",
                                                        "model_path: /nowhere/model.gguf", "seed: 7",
                                                        "seed: Unknown Type", "top_p: 0.500000",
                                                        "Unused parameter: top_p", "odd: Unknown Type"}));
    // The number shows that context_size was taken from the array even though the load then fails.
    EXPECT_TRUE(logged("Loading Model context(2048): /nowhere/model.gguf"));
    EXPECT_TRUE(logged("[ERROR] Failed to load model"));
    EXPECT_FALSE(createSession(1));
    EXPECT_EQ(contextInfo(), notInitialized);
}

TEST(TessmerExports, ASecondLoadKeepsTheFirstModel) {
    TinyModel model(TinyGgufEnding::ByChance);
    ASSERT_TRUE(loadTinyModel(model, 512));
    // Dropping the first load's lines lets the whole log be compared with a single line below.
    loggedLines().clear();
    const int32_t other = 64;
    const ModelParameter params[] = {{"context_size", ModelParameterInteger, &other}};
    // The path does not matter and neither does the size of 64: the call succeeds, and the report
    // below still shows the first path and 512.
    EXPECT_TRUE(loadModel("/another/model.gguf", params, 1, recordLog));
    EXPECT_EQ(loggedLines(), std::vector<std::string>{"Loading model already loaded\n"});
    const std::string info = contextInfo();
    EXPECT_NE(info.find("Model Path: " + model.path() + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Total Context Size: 512 tokens\n"), std::string::npos) << info;
}

TEST(TessmerExports, SessionsAreCreatedClearedAndDeletedById) {
    TinyModel model(TinyGgufEnding::ByChance);
    ASSERT_TRUE(loadTinyModel(model, 512));
    // Loading has already created session 0, so its id is taken.
    EXPECT_FALSE(createSession(0));
    EXPECT_TRUE(logged("[ERROR] Session already exists: 0"));
    EXPECT_FALSE(deleteSession(5));
    EXPECT_TRUE(logged("[ERROR] Session not found: 5"));
    // An unknown session differs from a missing runtime: the error goes to the log only and
    // neither callback runs.
    const Turn unknown = runTurn(9, "hello");
    EXPECT_FALSE(unknown.result);
    EXPECT_TRUE(unknown.pieces.empty());
    EXPECT_TRUE(unknown.completions.empty());
    EXPECT_TRUE(logged("[ERROR] Error: Session is invalid."));

    ASSERT_TRUE(createSession(1));
    EXPECT_TRUE(logged("[INFO] Created session: 1"));
    ASSERT_TRUE(runTurn(1, "first conversation").result);
    // One turn adds two messages, the prompt and the reply.
    EXPECT_NE(contextInfo().find("Total Messages: 2\n"), std::string::npos);
    EXPECT_TRUE(clearSession(1));
    EXPECT_TRUE(logged("[INFO] Cleared session: 1"));
    // Clearing removes the session itself, so a second clear fails and the id can be created
    // again.
    EXPECT_FALSE(clearSession(1));
    ASSERT_TRUE(createSession(1));
    // Both sessions have an empty history again: the second create started afresh.
    const std::string info = contextInfo();
    size_t emptyHistories = 0;
    // Each search resumes one character past the last match; one match is expected for session 0
    // and one for session 1.
    for (size_t at = info.find("Total Messages: 0\n"); at != std::string::npos;
         at = info.find("Total Messages: 0\n", at + 1))
        ++emptyHistories;
    EXPECT_EQ(emptyHistories, 2u) << info;
    EXPECT_TRUE(deleteSession(0));
    EXPECT_TRUE(logged("[INFO] Deleted session: 0"));
    // Session 0 has no special status: it can be deleted and created again like the others.
    EXPECT_TRUE(createSession(0));
}

TEST(TessmerExports, ContextReportRightAfterLoading) {
    TinyModel model(TinyGgufEnding::ByChance);
    ASSERT_TRUE(loadTinyModel(model, 512));
    const std::string info = contextInfo();
    // The expected opening of the report, up to the session identifier, which differs on each run
    // and is therefore checked by its form.
    const std::string head = "Llama Context Information\n" + std::string(26, '-') + "\nModel Path: " + model.path() +
                             "\nTotal Context Size: 512 tokens\nTotal Messages: 0\n\nUsed Context Size: 0 tokens\n"
                             "Remaining Context Size: 512 tokens\n\nDetails per Prompt Response:\nSession ID: ";
    ASSERT_EQ(info.substr(0, head.size()), head);
    // Takes what follows the opening, less the final newline.
    const std::string uuid = info.substr(head.size(), info.size() - head.size() - 1);
    EXPECT_EQ(uuid.size(), 36u);
    // In the 8-4-4-4-12 layout of a UUID, index 14 is the first digit of the third group, which
    // holds the version; 4 means a random one.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(info.back(), '\n');
}

TEST(TessmerExports, ContextReportCountsUsedTokensAcrossSessions) {
    TinyModel model(TinyGgufEnding::ByChance);
    ASSERT_TRUE(loadTinyModel(model, 1024));
    ASSERT_TRUE(createSession(1));
    ASSERT_TRUE(runTurn(0, "a question").result);
    ASSERT_TRUE(runTurn(1, "another question").result);
    const std::string info = contextInfo();
    // Each session's "Used" line is a running total: the second is larger than the first.
    const auto usedAt = [&info](size_t from) {
        const size_t at = info.find("Used Context Size: ", from);
        // 19 is the length of "Used Context Size: ", and stol stops at the space before "tokens".
        return std::make_pair(at, std::stol(info.substr(at + 19)));
    };
    const auto [firstAt, first] = usedAt(0);
    // Starting one past the first match finds the next session's line instead of the same one.
    const auto [secondAt, second] = usedAt(firstAt + 1);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    ASSERT_NE(secondAt, std::string::npos);
    // Two sessions, two different identifiers.
    const size_t idA = info.find("Session ID: ");
    const size_t idB = info.find("Session ID: ", idA + 1);
    ASSERT_NE(idB, std::string::npos);
    // 12 is the length of "Session ID: " and 36 that of a UUID in text form.
    EXPECT_NE(info.substr(idA + 12, 36), info.substr(idB + 12, 36));
}

} // namespace
} // namespace brantel::test
