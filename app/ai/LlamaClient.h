#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "TessmerApi.h"

namespace brantel::ai {

// The program's copy of one GGUF metadata value: type 1 an unsigned 32-bit integer, 2 a text,
// 0 a "model_name" the file did not have.
struct GgufMetadataEntry {
    int32_t type = 0;
    uint32_t u32 = 0;
    std::string text;
};
using GgufMetadataMap = QHash<QString, GgufMetadataEntry>;

// Holds the one process-wide lock of the inference library. The library takes no locks and is
// called from the GUI thread and from workers; every wrapper below takes this lock, and a caller
// that needs several calls as one unit (create a session, run a turn, clear it) holds one across
// them. Re-entrant on the holding thread; a call from inside a library callback is refused.
class LibraryLock {
public:
    LibraryLock();
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
};

// The same lock, held for one whole prompt action (create a session, run the turn, end it) so
// that no other thread's call lands between those steps. Unlike LibraryLock it is not
// re-entrant: when this thread already holds the library (an action whose token handler
// processed events that started another one), the lock is not taken and owns() is false, so
// the nested action fails at once instead of deadlocking or interleaving with the running turn.
class ModelLock {
public:
    // With `cancel`, the wait for another thread's action ends as soon as the flag is set
    // (owns() false): a worker whose owner is being destroyed while the GUI thread answers a
    // request gives up instead of keeping that destruction waiting.
    explicit ModelLock(const std::atomic<bool>* cancel = nullptr);
    ~ModelLock();
    ModelLock(const ModelLock&) = delete;
    ModelLock& operator=(const ModelLock&) = delete;
    bool owns() const { return held; }

private:
    bool held = false;
};

// Names a job that uses the shared model for a while (a security preflight for its whole run), so
// that loading another model or ejecting this one is refused until it ends. Any thread.
class ModelUse {
public:
    explicit ModelUse(const QString& user);
    ~ModelUse();
    ModelUse(const ModelUse&) = delete;
    ModelUse& operator=(const ModelUse&) = delete;

private:
    quint64 id = 0;
};

// Taken by whoever replaces or deletes the shared model: it holds the library's lock when no
// job uses the model and no other thread is inside the library, and otherwise names the user
// (the first ModelUse, or "another job") without waiting. Not re-entrant.
class ModelChangeLock {
public:
    ModelChangeLock();
    ~ModelChangeLock();
    ModelChangeLock(const ModelChangeLock&) = delete;
    ModelChangeLock& operator=(const ModelChangeLock&) = delete;
    bool owns() const { return held; }
    QString user() const { return holder; }

private:
    bool held = false;
    QString holder;
};

// The run-time binding to the inference library: loaded with dlopen by absolute path from the
// back-end folder, exports resolved by name. Never linked.
class LlamaClient {
public:
    // Binds at once; throws std::runtime_error with the reason when that fails.
    LlamaClient(const std::string& backendFolder, const std::string& libraryPath);
    ~LlamaClient();
    LlamaClient(const LlamaClient&) = delete;
    LlamaClient& operator=(const LlamaClient&) = delete;

    bool loadModel(const std::string& path, const ModelParameter* params, size_t count, LogCallback log);
    bool isModelLoaded() const { return modelLoaded; }
    bool generateResponse(int sessionId, const std::string& prompt, TokenCallback onToken, DoneCallback onDone,
                          void* userData);
    std::string getContextInfo();
    bool createSession(int sessionId);
    bool clearSession(int sessionId);
    bool deleteSession(int sessionId);
    GgufMetadataMap parseGGUF(const std::string& path, LogCallback log);
    std::string backendFolder() const { return folder; }
    const std::string& libraryPath() const { return path; }

private:
    void bindLibrary(const std::string& libraryPath);
    bool callSession(SessionFunction function, int sessionId);

    void* module = nullptr;
    LoadModelFunction loadModelFn = nullptr;
    void* loadClipModelFn = nullptr;
    GenerateResponseFunction generateResponseFn = nullptr;
    void* generateResponseWithImageFileFn = nullptr;
    ParseGgufFunction parseGgufFn = nullptr;
    GetContextInfoFunction getContextInfoFn = nullptr;
    SessionFunction createSessionFn = nullptr;
    SessionFunction clearSessionFn = nullptr;
    SessionFunction deleteSessionFn = nullptr;
    std::string folder;
    std::string path;
    bool modelLoaded = false;
};

// The value of settings.json "local_llama"."backend"; a missing one is written (default) and saved.
QString readComputeBackendSetting();
// "cuda", "vulkan", "metal" or "cpu" for a back-end setting (case-sensitive; unknown gives "cuda").
QString computeBackendFolder(const QString& backend);
// The folder the binding uses for a back-end setting: the setting's own when its library is
// there, else "cpu" when that one is (the setting keeps its value).
QString usableBackendFolder(const QString& backend);
// The library file inside a back-end folder (libTessmer.so, libTessmerd.so in a debug build).
QString llamaLibraryPath(const QString& backendFolder);

// The program-wide binding: null until loadLlamaClient succeeds. Hold a LibraryLock while using it.
LlamaClient* llamaClient();
// Makes the binding for the back-end in the settings; false (logged) when that fails.
bool loadLlamaClient();
// Releases the binding and with it the library and its model.
void releaseLlamaClient();
// A binding, or null with the reason kept as lastLlamaClientError.
std::unique_ptr<LlamaClient> createLlamaClient(const std::string& backendFolder, const std::string& libraryPath);
std::string lastLlamaClientError();

} // namespace brantel::ai
