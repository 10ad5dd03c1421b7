#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <map>
#include <vector>

#include "TessmerApi.h"

struct llama_model;
struct llama_vocab;
struct llama_context;
struct llama_sampler;

namespace tessmer {

struct ChatMessage {
    std::string role;
    std::string content;
};

// One conversation: its own context and sampler, and the history the chat template renders.
struct LlamaSession {
    LlamaSession() = default;
    LlamaSession(const LlamaSession&) = delete;
    LlamaSession& operator=(const LlamaSession&) = delete;
    ~LlamaSession();
    // Sampler first, then the context.
    void release();

    std::string name;
    std::string sessionUuid;
    int64_t createdAt = 0;
    llama_context* context = nullptr;
    llama_sampler* sampler = nullptr;
    std::vector<ChatMessage> messages;
    std::vector<char> rendered;
    size_t renderedLength = 0;
    std::string response;
};

// The one model of the library and its sessions. Not locked: calls must not overlap.
class LlamaRuntime {
public:
    using LogSink = std::function<void(const char*)>;

    LlamaRuntime() = default;
    LlamaRuntime(const LlamaRuntime&) = delete;
    LlamaRuntime& operator=(const LlamaRuntime&) = delete;
    ~LlamaRuntime();

    void setModelPath(const std::string& path) { modelPath = path; }
    void setContextSize(int size) { contextSize = size; }
    void setTemperature(float value) { temperature = value; }
    void setTopK(float value) { topK = value; }
    void setTopP(float value) { topP = value; }
    void setRepetitionPenalty(float value) { repetitionPenalty = value; }
    void setLogCallback(LogSink sink) { logSink = std::move(sink); }

    // Applies loadModel's records in array order; each line goes to `log` only.
    void applyParameters(const ModelParameter* params, size_t count, LogCallback log);

    bool loadModel();
    bool createSession(int id);
    bool clearSession(int id);
    bool deleteSession(int id);
    LlamaSession* findSession(int id);

    // One chat turn; on failure the session is left as it was before the turn.
    bool generate(int sessionId, const std::string& prompt, TokenCallback onToken, void* userData);
    std::string lastResponse(int sessionId);
    std::string contextInfo();

    void log(const std::string& text);
    void logInfo(const std::string& text) { log("[INFO] " + text); }
    void logError(const std::string& text) { log("[ERROR] " + text); }
    void logDebug(const std::string& text) { log("[DEBUG] " + text); }

    const std::string& getLastError() const { return lastError; }
    int getContextSize() const { return contextSize; }
    float getTemperature() const { return temperature; }
    float getTopK() const { return topK; }
    float getTopP() const { return topP; }
    float getRepetitionPenalty() const { return repetitionPenalty; }

private:
    bool decodeAndSample(LlamaSession& session, const std::string& promptPart, TokenCallback onToken,
                         void* userData);
    std::vector<int32_t> tokenize(const std::string& text, bool addSpecial, bool parseSpecial = true);
    // Renders the history into session.rendered; the rendering's length, or negative on failure.
    int renderHistory(LlamaSession& session, bool addGenerationPrompt);
    llama_context* makeContext();
    llama_sampler* makeSampler() const;
    bool fail(const std::string& text);
    // Clearing and deleting differ only in the log line.
    bool endSession(int id, const char* logText);
    void releaseAll();

    llama_model* model = nullptr;
    const llama_vocab* vocab = nullptr;
    std::string lastError;
    // Ordered by id, so that the context report lists the sessions in a stable order.
    std::map<int32_t, std::unique_ptr<LlamaSession>> sessions;
    float temperature = 0.8f;
    int contextSize = 4096;
    std::string modelPath;
    float topK = 40.0f;
    float topP = 1.0f;
    float repetitionPenalty = 1.0f;
    LogSink logSink;
    bool logHookInstalled = false;
};

// The used cells of a single-sequence context, from llama.cpp's memory interface.
int usedCells(llama_context* context);
// True when the bytes form complete UTF-8 sequences (overlong forms and surrogates not checked).
bool isValidUtf8(const char* bytes, size_t length);
// A version-4 layout identifier from the processor's time-stamp counter, 36 characters.
std::string makeSessionUuid();

} // namespace tessmer
