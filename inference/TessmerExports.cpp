// The library's eight exports. Each forwards to the one runtime, which exists from the first
// successful loadModel until the process ends (or the library is unloaded).

#include <memory>
#include <string>

#include "GgufMetadata.h"
#include "LlamaRuntime.h"
#include "TessmerApi.h"

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// when the build hides symbols.
#define TESSMER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const notInitialized = "Error: Runtime context is not initialized.";

std::unique_ptr<tessmer::LlamaRuntime> runtime;
// The texts handed out by getLastResponse and parseGGUF, valid until the next call.
std::string lastResponseText;
std::string modelNameText;

} // namespace

TESSMER_EXPORT bool loadModel(const char* modelPath, const ModelParameter* params, size_t count, LogCallback log) {
    // A second load succeeds without looking at its path or parameters; the first model stays.
    if (runtime) {
        if (log)
            log("Loading model already loaded\n");
        return true;
    }
    const std::string path = modelPath ? modelPath : "";
    if (log)
        log(("Loading model: " + path).c_str());
    runtime = std::make_unique<tessmer::LlamaRuntime>();
    runtime->setModelPath(path);
    runtime->applyParameters(params, count, log);
    // Set before loadModel so that its messages reach the caller. The runtime keeps the function
    // pointer, so the callback must stay callable as long as the runtime exists.
    if (log)
        runtime->setLogCallback([log](const char* text) { log(text); });
    if (runtime->loadModel())
        return true;
    // Dropping the failed runtime removes its log hook and lets a later loadModel start afresh.
    runtime.reset();
    return false;
}

TESSMER_EXPORT bool createSession(int sessionId) {
    return runtime && runtime->createSession(sessionId);
}

TESSMER_EXPORT bool clearSession(int sessionId) {
    return runtime && runtime->clearSession(sessionId);
}

TESSMER_EXPORT bool deleteSession(int sessionId) {
    return runtime && runtime->deleteSession(sessionId);
}

TESSMER_EXPORT bool generateResponse(int sessionId, const char* prompt, TokenCallback onToken, DoneCallback onDone,
                                     void* userData) {
    // The error text arrives through the token callback, and onDone is called only after a
    // successful turn.
    if (!runtime) {
        if (onToken)
            onToken(notInitialized, userData);
        return false;
    }
    if (!runtime->generate(sessionId, prompt ? prompt : "", onToken, userData))
        return false;
    if (onDone) {
        // The local copy keeps the text alive for the whole callback.
        const std::string response = runtime->lastResponse(sessionId);
        onDone(response.c_str(), userData);
    }
    return true;
}

TESSMER_EXPORT const char* getLastResponse() {
    // Reads session 0 only, whichever session generated last. Keeping the text in a static string
    // lets the returned pointer outlive this call.
    lastResponseText = runtime ? runtime->lastResponse(0) : std::string();
    return lastResponseText.c_str();
}

TESSMER_EXPORT void getContextInfo(TextCallback callback, void* userData) {
    if (!callback)
        return;
    if (!runtime) {
        callback(notInitialized, userData);
        return;
    }
    const std::string text = runtime->contextInfo();
    callback(text.c_str(), userData);
}

// Needs no loaded model, since it never touches the runtime. Without a text entry called
// model_name it returns "UnknownModel".
TESSMER_EXPORT const char* parseGGUF(const char* path, GgufEntryCallback onEntry, LogCallback log, void* userData) {
    const tessmer::GgufMetadata metadata = tessmer::readGgufMetadata(path, log);
    const auto name = metadata.find("model_name");
    modelNameText =
        name != metadata.end() && name->second.type == GgufEntryText ? name->second.text : "UnknownModel";
    if (onEntry) {
        for (const auto& [key, value] : metadata) {
            // The type tells the callback how to read the value pointer: a uint32_t or a
            // null-terminated text. Other kinds are skipped. Key and value belong to the local
            // metadata, so the callback must copy what it wants to keep.
            if (value.type == GgufEntryUInt32)
                onEntry(key.c_str(), value.type, &value.u32, userData);
            else if (value.type == GgufEntryText)
                onEntry(key.c_str(), value.type, value.text.c_str(), userData);
        }
    }
    return modelNameText.c_str();
}
