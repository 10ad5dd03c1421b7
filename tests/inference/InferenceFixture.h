#pragma once

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "TessmerApi.h"
#include "TinyGguf.h"

// The library's exports, linked directly here (the program loads them at run time).
extern "C" {
bool loadModel(const char* modelPath, const ModelParameter* params, size_t count, LogCallback log);
bool createSession(int sessionId);
bool clearSession(int sessionId);
bool deleteSession(int sessionId);
bool generateResponse(int sessionId, const char* prompt, TokenCallback onToken, DoneCallback onDone,
                      void* userData);
const char* getLastResponse();
void getContextInfo(TextCallback callback, void* userData);
const char* parseGGUF(const char* path, GgufEntryCallback onEntry, LogCallback log, void* userData);
}

namespace brantel::test {

// Every line the library sent to the log callback (one process per test, so one list).
std::vector<std::string>& loggedLines();
void recordLog(const char* text);
bool logged(const std::string& line);
size_t loggedContaining(const std::string& part);

// What one generateResponse call handed back.
struct Turn {
    bool result = false;
    std::vector<std::string> pieces;
    std::vector<std::string> completions;
    std::string joined() const;
};
Turn runTurn(int sessionId, const std::string& prompt);

std::string contextInfo();

// A generated model in a temporary folder.
class TinyModel {
public:
    explicit TinyModel(tools::TinyGgufEnding ending, bool withModelNameKey = true);
    const std::string& path() const { return file; }

private:
    QTemporaryDir dir;
    std::string file;
};

// Loads `model` with the given context size, logging into loggedLines().
bool loadTinyModel(const TinyModel& model, int contextSize);

} // namespace brantel::test
