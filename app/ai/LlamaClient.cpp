/*
 * Loads the local model library for the chosen back-end with dlopen and passes calls on to its C
 * functions. loadLlamaClient reads the setting, settles on a folder, builds a client and puts it
 * in the one process-wide binding that llamaClient hands out. Calls to the library's functions go
 * through intoLibrary, which takes a mutex shared with the lock classes. Users of the model
 * register through ModelUse, and ModelChangeLock refuses at once while anyone is registered or the
 * mutex is taken.
 */
#include "LlamaClient.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>

#include <dlfcn.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "AppData.h"
#include "DicVar.h"
#include "Log.h"
#include "SettingsStores.h"

namespace brantel::ai {

namespace {

const char* const defaultBackend = "CUDA (NVIDIA) - Recommended";
// The llama.cpp build the library folder is named after.
const char* const llamaBuildFolder = "gguf-v0.4.0-3477-ga800ae46";

// Guards calls into the library and the replacement of the binding. It is a timed mutex because
// ModelLock waits in short slices to notice a cancel.
std::timed_mutex libraryMutex;
// How many locks this thread holds on libraryMutex. The mutex itself is not recursive, so this
// count is what lets a thread nest locks: only the step from 0 to 1 locks and only the step back
// to 0 unlocks.
thread_local int lockDepth = 0;
// The registered users of the model, oldest first.
std::mutex modelUsersMutex;
QList<QPair<quint64, QString>> modelUsers;
quint64 nextModelUse = 1;
thread_local bool insideLibraryCall = false;

std::unique_ptr<LlamaClient>& binding() {
    static std::unique_ptr<LlamaClient> client;
    return client;
}

std::string& lastError() {
    static std::string text;
    return text;
}

void infoLine(const std::string& text) {
    Vantorel::Log::info(Vantorel::Str(text.c_str()));
}

// Runs one call into the library under the lock, unless this thread is already inside one (a
// callback that calls back in would overlap the running call).
template <typename Call>
bool intoLibrary(Call&& call) {
    if (insideLibraryCall) {
        Vantorel::Log::infof("LlamaClient: refused a call into the library from inside one of its callbacks\n");
        return false;
    }
    // Waits while another thread is inside the library; if this thread already holds a ModelLock,
    // it only raises the depth.
    LibraryLock lock;
    insideLibraryCall = true;
    call();
    insideLibraryCall = false;
    return true;
}

} // namespace

LibraryLock::LibraryLock() {
    if (lockDepth++ == 0)
        libraryMutex.lock();
}

LibraryLock::~LibraryLock() {
    if (--lockDepth == 0)
        libraryMutex.unlock();
}

// Without a cancel flag this waits as long as needed. With one, the flag is checked before each
// try, so a flag already set means the mutex is not even attempted, and a later cancel is noticed
// after about 20 ms.
ModelLock::ModelLock(const std::atomic<bool>* cancel) {
    // An outer lock of this thread already protects the scope. Returning without setting held
    // makes the destructor leave the release to that outer lock.
    if (lockDepth > 0)
        return;
    if (cancel) {
        do {
            if (*cancel)
                return;
        } while (!libraryMutex.try_lock_for(std::chrono::milliseconds(20)));
    } else {
        libraryMutex.lock();
    }
    lockDepth = 1;
    held = true;
}

ModelLock::~ModelLock() {
    if (!held)
        return;
    if (--lockDepth == 0)
        libraryMutex.unlock();
}

ModelUse::ModelUse(const QString& user) {
    const std::lock_guard<std::mutex> guard(modelUsersMutex);
    id = nextModelUse++;
    modelUsers.append({id, user});
}

// Unregisters by id, not by name, since two users may carry the same name.
ModelUse::~ModelUse() {
    const std::lock_guard<std::mutex> guard(modelUsersMutex);
    for (qsizetype i = 0; i < modelUsers.size(); ++i)
        if (modelUsers.at(i).first == id) {
            modelUsers.removeAt(i);
            break;
        }
}

// Never waits: it either gets the mutex or records in holder who stands in the way. With users A
// and B registered in that order, holder names A, and B once A is gone. The inner block releases
// the user list before the library mutex is tried, so the two are not held together here.
ModelChangeLock::ModelChangeLock() {
    {
        const std::lock_guard<std::mutex> guard(modelUsersMutex);
        if (!modelUsers.isEmpty()) {
            holder = modelUsers.first().second;
            return;
        }
    }
    // The depth is tested first because try_lock on a std::timed_mutex that the same thread
    // already owns is undefined behaviour. It also means that a thread holding any library lock is
    // itself refused.
    if (lockDepth > 0 || !libraryMutex.try_lock()) {
        holder = QStringLiteral("another job");
        return;
    }
    lockDepth = 1;
    held = true;
}

ModelChangeLock::~ModelChangeLock() {
    if (!held)
        return;
    if (--lockDepth == 0)
        libraryMutex.unlock();
}

LlamaClient::LlamaClient(const std::string& backendFolder, const std::string& libraryPath)
    : folder(backendFolder), path(libraryPath) {
    bindLibrary(libraryPath);
}

LlamaClient::~LlamaClient() {
    if (module)
        dlclose(module);
}

// Throws std::runtime_error when the file is missing, cannot be loaded or lacks a required
// function. It runs inside the constructor, so after a throw the destructor does not run and the
// module must be closed here.
void LlamaClient::bindLibrary(const std::string& libraryPath) {
    const QString file = QString::fromStdString(libraryPath);
    if (!QFileInfo::exists(file)) {
        const std::string text = "File does not exist: " + libraryPath;
        std::fprintf(stderr, "%s\n", text.c_str());
        throw std::runtime_error(text);
    }
    std::printf("File exists: %s\n", libraryPath.c_str());
    // dlopen by absolute path; the library finds llama.cpp's libraries beside it by its own
    // run path, so no search folder needs to be set for the process.
    const QFileInfo info(file);
    const std::string fullPath = info.absoluteFilePath().toStdString();
    std::printf("Library Path: %s\n", info.absolutePath().toUtf8().constData());
    std::printf("File Name: %s\n", info.fileName().toUtf8().constData());
    std::fflush(stdout);

    // Cleared so that the number in the error text cannot be left over from an earlier call.
    errno = 0;
    // RTLD_NOW resolves undefined symbols here, so a broken library fails at loading and not in
    // the middle of a call. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
    // later.
    module = dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        throw std::runtime_error("Failed to load Tessmer.dll! Error code: " + std::to_string(errno) + " - " +
                                 (reason ? reason : ""));
    }
    const auto resolve = [this](const char* name) { return dlsym(module, name); };
    loadModelFn = reinterpret_cast<LoadModelFunction>(resolve("loadModel"));
    loadClipModelFn = resolve("loadClipModel");
    generateResponseFn = reinterpret_cast<GenerateResponseFunction>(resolve("generateResponse"));
    generateResponseWithImageFileFn = resolve("generateResponseWithImageFile");
    parseGgufFn = reinterpret_cast<ParseGgufFunction>(resolve("parseGGUF"));
    getContextInfoFn = reinterpret_cast<GetContextInfoFunction>(resolve("getContextInfo"));
    createSessionFn = reinterpret_cast<SessionFunction>(resolve("createSession"));
    clearSessionFn = reinterpret_cast<SessionFunction>(resolve("clearSession"));
    deleteSessionFn = reinterpret_cast<SessionFunction>(resolve("deleteSession"));
    // Only these four are required. The session, clip and image functions may be null, and
    // callSession tests for that before calling.
    if (!loadModelFn || !generateResponseFn || !parseGgufFn || !getContextInfoFn) {
        dlclose(module);
        module = nullptr;
        throw std::runtime_error("Failed to locate functions in Tessmer.dll!");
    }
}

bool LlamaClient::loadModel(const std::string& modelPath, const ModelParameter* params, size_t count,
                            LogCallback log) {
    if (!loadModelFn)
        return false;
    bool loaded = false;
    if (!intoLibrary([&] { loaded = loadModelFn(modelPath.c_str(), params, count, log); }))
        return false;
    // A failed load clears the flag as well, but a call refused by intoLibrary has returned before
    // this line and leaves it as it was.
    modelLoaded = loaded;
    return loaded;
}

bool LlamaClient::generateResponse(int sessionId, const std::string& prompt, TokenCallback onToken,
                                   DoneCallback onDone, void* userData) {
    if (!generateResponseFn)
        return false;
    bool done = false;
    // The left side of && runs the call, so done is read only after the library has set it. False
    // can mean a refused call or a failure reported by the library.
    return intoLibrary([&] { done = generateResponseFn(sessionId, prompt.c_str(), onToken, onDone, userData); }) &&
           done;
}

std::string LlamaClient::getContextInfo() {
    std::string text;
    if (getContextInfoFn) {
        intoLibrary([&] {
            // A lambda without captures converts to a plain C function pointer, so the result
            // string travels through the data pointer. A null info becomes an empty string.
            getContextInfoFn([](const char* info, void* data) { *static_cast<std::string*>(data) = info ? info : ""; },
                             &text);
        });
    }
    return text;
}

bool LlamaClient::callSession(SessionFunction function, int sessionId) {
    bool result = false;
    return function && intoLibrary([&] { result = function(sessionId); }) && result;
}

bool LlamaClient::createSession(int sessionId) {
    return callSession(createSessionFn, sessionId);
}

bool LlamaClient::clearSession(int sessionId) {
    return callSession(clearSessionFn, sessionId);
}

bool LlamaClient::deleteSession(int sessionId) {
    return callSession(deleteSessionFn, sessionId);
}

// Collects the entries through a callback and returns whatever arrived. When the function is
// absent or the call is refused, the map holds nothing but a default model_name entry.
GgufMetadataMap LlamaClient::parseGGUF(const std::string& modelPath, LogCallback log) {
    struct Collect {
        GgufMetadataMap map;
        LogCallback log;
    } collect{{}, log};
    const auto onEntry = [](const char* key, int32_t type, const void* value, void* data) {
        auto& into = *static_cast<Collect*>(data);
        GgufMetadataEntry entry;
        std::string shown;
        // The type decides how value is read: as one uint32_t or as a C string. For other types
        // the pointer is not touched and a placeholder text is stored.
        if (type == GgufEntryUInt32) {
            entry.type = GgufEntryUInt32;
            entry.u32 = *static_cast<const uint32_t*>(value);
            shown = std::to_string(entry.u32);
        } else if (type == GgufEntryText) {
            entry.type = GgufEntryText;
            entry.text = static_cast<const char*>(value);
            shown = entry.text;
        } else {
            entry.type = GgufEntryText;
            entry.text = "[Unknown Type]";
            shown = entry.text;
        }
        into.map.insert(QString::fromUtf8(key), entry);
        if (into.log)
            into.log((std::string(key) + ": " + shown).c_str());
    };
    if (parseGgufFn)
        intoLibrary([&] { parseGgufFn(modelPath.c_str(), onEntry, log, &collect); });
    // Callers can rely on model_name being in the map, even when the file gave none.
    const QString nameKey = QStringLiteral("model_name");
    if (!collect.map.contains(nameKey))
        collect.map.insert(nameKey, GgufMetadataEntry{});
    else if (!collect.map[nameKey].text.empty())
        collect.map[nameKey].type = GgufEntryText;
    return collect.map;
}

// Returns the stored back-end name, even an empty one. When none is stored, the default is written
// to the settings and saved, so the choice becomes visible there.
QString readComputeBackendSetting() {
    Vantorel::DicVar* group = settingsDocument.has("local_llama") ? settingsDocument.getVar("local_llama") : nullptr;
    if (group && group->has("backend")) {
        const Vantorel::Str& value = group->get("backend")->getValue();
        return QString::fromUtf8(value.c_str() ? value.c_str() : "", value.length());
    }
    group = settingsDocument.getVar("local_llama");
    group->get("backend")->setString(defaultBackend);
    settingsDocument.save();
    return QString::fromLatin1(defaultBackend);
}

// CUDA, Vulkan and Metal match by prefix, so "CUDA (NVIDIA) - Recommended" gives "cuda". CPU must
// match exactly: "CPU (slow)" would fall through to "cuda", as does an empty name.
QString computeBackendFolder(const QString& backend) {
    if (backend.startsWith(QLatin1String("CUDA")))
        return QStringLiteral("cuda");
    if (backend.startsWith(QLatin1String("Vulkan")))
        return QStringLiteral("vulkan");
    if (backend.startsWith(QLatin1String("Metal")))
        return QStringLiteral("metal");
    if (backend == QLatin1String("CPU"))
        return QStringLiteral("cpu");
    return QStringLiteral("cuda");
}

QString llamaLibraryPath(const QString& backendFolder) {
    const QString base = QDir::cleanPath(appRelativePath(QStringLiteral("Resources/llama.cpp/"))) +
                         QLatin1Char('/') + QLatin1String(llamaBuildFolder);
    return QDir::cleanPath(base + QLatin1Char('/') + backendFolder + QLatin1Char('/') +
                           QLatin1String(BRANTEL_TESSMER_LIBRARY));
}

// Falls back to "cpu" only when the chosen library is absent and the CPU one exists. If both are
// absent the chosen folder is returned, so loadLlamaClient logs the path belonging to the user's
// choice.
QString usableBackendFolder(const QString& backend) {
    const QString folder = computeBackendFolder(backend);
    const QString cpu = QStringLiteral("cpu");
    if (folder == cpu || QFileInfo::exists(llamaLibraryPath(folder)) || !QFileInfo::exists(llamaLibraryPath(cpu)))
        return folder;
    return cpu;
}

// Null until a load has succeeded and again after a release. The pointer stays owned by the
// binding and dies with the next successful load or release, so it must not be kept across either.
LlamaClient* llamaClient() {
    return binding().get();
}

bool loadLlamaClient() {
    const QString backend = readComputeBackendSetting();
    const QString folder = usableBackendFolder(backend);
    if (folder != computeBackendFolder(backend))
        infoLine("The library of the back-end \"" + backend.toStdString() + "\" is not installed (" +
                 llamaLibraryPath(computeBackendFolder(backend)).toStdString() + "); the local model uses the " +
                 folder.toStdString() + " back-end.\n");
    const std::string library = llamaLibraryPath(folder).toStdString();
    infoLine("Local Resource Path: " + library + "\n");
    infoLine("Resolved Path: " + library + "\n");
    if (!QFileInfo::exists(QString::fromStdString(library))) {
        infoLine("File does not exist: " + library + "\n");
        return false;
    }
    infoLine("File exists: " + library + "\n");
    // The new client is built before the binding is touched, so a failure leaves the previous
    // client in use.
    std::unique_ptr<LlamaClient> client = createLlamaClient(folder.toStdString(), library);
    if (!client) {
        std::fprintf(stderr, "Failed to initialize LlamaClient: %s\n", lastError().c_str());
        infoLine("Failed to initialize LlamaClient: " + lastError() + "\n");
        return false;
    }
    infoLine("Success: LlamaClient loaded.\n");
    // Replacing the binding destroys the old client, which closes its library. The lock makes that
    // wait until a call running in another thread has returned.
    LibraryLock lock;
    binding() = std::move(client);
    return true;
}

void releaseLlamaClient() {
    LibraryLock lock;
    binding().reset();
}

// Turns the constructor's exceptions into a null result, with the reason kept for
// lastLlamaClientError until the next attempt clears it.
std::unique_ptr<LlamaClient> createLlamaClient(const std::string& backendFolder, const std::string& libraryPath) {
    lastError().clear();
    try {
        return std::make_unique<LlamaClient>(backendFolder, libraryPath);
    } catch (const std::exception& error) {
        lastError() = error.what();
        return nullptr;
    }
}

std::string lastLlamaClientError() {
    return lastError();
}

} // namespace brantel::ai
