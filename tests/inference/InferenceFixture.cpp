/*
 * Connects the library's C callbacks to values a test can compare. Log lines collect in one list
 * for the whole process, while reply pieces and reports are written into local objects through the
 * user data pointer.
 */
#include "InferenceFixture.h"

#include <gtest/gtest.h>

namespace brantel::test {

std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

void recordLog(const char* text) {
    loggedLines().emplace_back(text ? text : "");
}

// Matches the whole line, including a trailing newline if the library sent one.
bool logged(const std::string& line) {
    for (const std::string& l : loggedLines())
        if (l == line)
            return true;
    return false;
}

// Counts lines, so a line holding the text twice counts once.
size_t loggedContaining(const std::string& part) {
    size_t count = 0;
    for (const std::string& l : loggedLines())
        count += l.find(part) != std::string::npos ? 1 : 0;
    return count;
}

std::string Turn::joined() const {
    std::string text;
    for (const std::string& piece : pieces)
        text += piece;
    return text;
}

Turn runTurn(int sessionId, const std::string& prompt) {
    Turn turn;
    const auto onToken = [](const char* text, void* data) { static_cast<Turn*>(data)->pieces.emplace_back(text); };
    const auto onDone = [](const char* text, void* data) {
        static_cast<Turn*>(data)->completions.emplace_back(text);
    };
    // The callbacks write into the local turn, so they have to be finished when this call returns.
    turn.result = generateResponse(sessionId, prompt.c_str(), onToken, onDone, &turn);
    return turn;
}

std::string contextInfo() {
    std::string text;
    getContextInfo([](const char* t, void* data) { *static_cast<std::string*>(data) += t; }, &text);
    return text;
}

TinyModel::TinyModel(tools::TinyGgufEnding ending, bool withModelNameKey) {
    file = dir.filePath(QStringLiteral("tiny.gguf")).toStdString();
    tools::TinyGgufOptions options;
    options.ending = ending;
    options.withModelNameKey = withModelNameKey;
    std::string error;
    // EXPECT is used because ASSERT cannot return from a constructor.
    EXPECT_TRUE(tools::writeTinyGguf(file, options, &error)) << error;
}

bool loadTinyModel(const TinyModel& model, int contextSize) {
    // Holds the address of the by-value argument, valid only during this call.
    const ModelParameter params[] = {{"context_size", ModelParameterInteger, &contextSize}};
    return loadModel(model.path().c_str(), params, 1, recordLog);
}

} // namespace brantel::test
