/*
 * Loads one llama.cpp model and keeps a map of sessions, each with its own context and sampler
 * chain. Settings come first: applyParameters only stores values, and loadModel reads them when it
 * installs the log hook, loads the file and gives the sessions their contexts. After that,
 * createSession and endSession add and remove map entries. Contexts depend on the model, so
 * teardown frees the sessions before it.
 */
#include "LlamaRuntime.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "ggml-backend.h"
#include "llama.h"

namespace tessmer {

namespace {

// llama.cpp and ggml messages go to the runtime's log; errors also reach standard error.
void llamaLogHook(ggml_log_level level, const char* text, void* userData) {
    // The pointer is the one loadModel registered with the hook, so the hook has to be removed
    // before that runtime dies.
    auto* runtime = static_cast<LlamaRuntime*>(userData);
    if (!text)
        return;
    runtime->log(text);
    if (level >= GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

// In the C locale's form whatever the process's locale: to_chars reads no locale.
std::string fixedSix(float value) {
    // The largest float has 39 digits before the point; with a sign, the point and six decimals
    // that makes 47 characters, so the conversion fits.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(text, end.ptr);
}

} // namespace

LlamaSession::~LlamaSession() {
    release();
}

// Nulling both pointers makes a repeated call harmless: loadModel releases a session before
// rebuilding it, and the destructor releases it again.
void LlamaSession::release() {
    if (sampler)
        llama_sampler_free(sampler);
    sampler = nullptr;
    if (context)
        llama_free(context);
    context = nullptr;
}

LlamaRuntime::~LlamaRuntime() {
    releaseAll();
}

void LlamaRuntime::releaseAll() {
    // The hook is process-wide and holds this object's address, so it goes first; passing null
    // gives llama.cpp its default logger back.
    if (logHookInstalled)
        llama_log_set(nullptr, nullptr);
    logHookInstalled = false;
    // Destroying the sessions frees their contexts, which must happen while the model they were
    // made from still exists.
    sessions.clear();
    if (model)
        llama_model_free(model);
    model = nullptr;
    vocab = nullptr;
}

void LlamaRuntime::log(const std::string& text) {
    if (logSink) {
        logSink(text.c_str());
        return;
    }
    std::fprintf(stderr, "[LlamaRuntime] %s\n", text.c_str());
}

// Later records overwrite earlier ones of the same name. A null name counts as empty and a null
// value as zero, and a null array is skipped whatever the count. Values are stored unchecked;
// loadModel is what rejects a context size below 1.
void LlamaRuntime::applyParameters(const ModelParameter* params, size_t count, LogCallback logTo) {
    const auto send = [logTo](const std::string& line) {
        if (logTo)
            logTo(line.c_str());
    };
    for (size_t i = 0; params && i < count; ++i) {
        const ModelParameter& p = params[i];
        const std::string name = p.name ? p.name : "";
        switch (p.type) {
        case ModelParameterFloat: {
            const float value = p.value ? *static_cast<const float*>(p.value) : 0.0f;
            // The value is logged before its name is matched, so a temperature of 0.7 gives
            // "temperature: 0.700000" and an unknown name gives this line and then the unused
            // notice.
            send(name + ": " + fixedSix(value));
            if (name == "temperature")
                temperature = value;
            else if (name == "repetition_penalty")
                repetitionPenalty = value;
            else if (name == "top_P")
                topP = value;
            else if (name == "top_k")
                topK = value;
            else
                send("Unused parameter: " + name);
            break;
        }
        case ModelParameterInteger: {
            const int32_t value = p.value ? *static_cast<const int32_t*>(p.value) : 0;
            send(name + ": " + std::to_string(value));
            if (name == "context_size")
                contextSize = value;
            else
                send(name + ": Unknown Type");
            break;
        }
        case ModelParameterText:
            send(name + ": " + (p.value ? static_cast<const char*>(p.value) : ""));
            break;
        default:
            send(name + ": Unknown Type");
            break;
        }
    }
}

llama_context* LlamaRuntime::makeContext() {
    llama_context_params params = llama_context_default_params();
    params.n_ctx = static_cast<uint32_t>(contextSize);
    // A single llama_decode call takes at most n_batch tokens, so matching the context size lets
    // any prompt that fits the context go in one call.
    params.n_batch = static_cast<uint32_t>(contextSize);
    return llama_init_from_model(model, params);
}

// The order matters: min-p first drops tokens below 5% of the best one's probability (best 0.60,
// cut at 0.03) but keeps at least one, then temperature reshapes the rest and the last sampler
// draws. The chain owns the added samplers. Temperature is copied in here, so a later change does
// not reach existing sessions.
llama_sampler* LlamaRuntime::makeSampler() const {
    llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(chain, llama_sampler_init_min_p(0.05f, 1));
    llama_sampler_chain_add(chain, llama_sampler_init_temp(temperature));
    llama_sampler_chain_add(chain, llama_sampler_init_dist(LLAMA_DEFAULT_SEED));
    return chain;
}

bool LlamaRuntime::loadModel() {
    lastError.clear();
    log("Loading Model context(" + std::to_string(contextSize) + "): " + modelPath);

    // llama.cpp takes 0 for the model's own length and asserts on what a size below 1 leaves.
    if (contextSize < 1) {
        logError("Invalid context size: " + std::to_string(contextSize));
        lastError = "Invalid context size";
        return false;
    }

    // Hooked before the backend and model calls so that their messages, including the reasons for
    // a failed load, reach the runtime's log.
    llama_log_set(llamaLogHook, this);
    logHookInstalled = true;
    llama_backend_init();
    ggml_backend_load_all();

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 99;
    model = llama_model_load_from_file(modelPath.c_str(), modelParams);
    if (!model) {
        logError("Failed to load model");
        lastError = "Failed to load model file";
        return false;
    }
    vocab = llama_model_get_vocab(model);

    // Session 0 exists after a first successful load without any createSession call.
    if (sessions.empty()) {
        auto first = std::make_unique<LlamaSession>();
        first->name = "0";
        first->sessionUuid = makeSessionUuid();
        first->createdAt = static_cast<int64_t>(std::time(nullptr));
        sessions.emplace(0, std::move(first));
    }
    for (auto& [id, session] : sessions) {
        // A session that already exists keeps its history and name but gets a new, empty context.
        session->release();
        session->context = makeContext();
        if (!session->context) {
            logError("Failed to recreate context for session " + std::to_string(id));
            lastError = "Failed to recreate context";
            return false;
        }
        log("Maximum context size: " + std::to_string(llama_n_ctx(session->context)));
        session->sampler = makeSampler();
    }
    return true;
}

LlamaSession* LlamaRuntime::findSession(int id) {
    const auto found = sessions.find(id);
    return found == sessions.end() ? nullptr : found->second.get();
}

bool LlamaRuntime::createSession(int id) {
    if (findSession(id)) {
        logError("Session already exists: " + std::to_string(id));
        return false;
    }
    auto session = std::make_unique<LlamaSession>();
    session->name = std::to_string(id);
    session->sessionUuid = makeSessionUuid();
    session->createdAt = static_cast<int64_t>(std::time(nullptr));
    // Without a model there is nothing to build a context from, so this case shares the failure
    // path below.
    session->context = model ? makeContext() : nullptr;
    if (!session->context) {
        logError("Failed to create context for session " + std::to_string(id));
        return false;
    }
    session->sampler = makeSampler();
    // The session enters the map only once it is complete; on the earlier failure its unique_ptr
    // discards it and the map is unchanged.
    sessions.emplace(id, std::move(session));
    logInfo("Created session: " + std::to_string(id));
    return true;
}

bool LlamaRuntime::clearSession(int id) {
    return endSession(id, "Cleared session: ");
}

bool LlamaRuntime::deleteSession(int id) {
    return endSession(id, "Deleted session: ");
}

bool LlamaRuntime::endSession(int id, const char* logText) {
    const auto found = sessions.find(id);
    if (found == sessions.end()) {
        logError("Session not found: " + std::to_string(id));
        return false;
    }
    // Erasing destroys the session with its context and history, so pointers from findSession
    // become invalid and the id is free for createSession again.
    sessions.erase(found);
    logInfo(logText + std::to_string(id));
    return true;
}

std::vector<int32_t> LlamaRuntime::tokenize(const std::string& text, bool addSpecial, bool parseSpecial) {
    const int32_t length = static_cast<int32_t>(text.size());
    // With no room for output, llama_tokenize returns the needed count negated: -5 means five
    // tokens, and the second call then fills a vector of five. Zero means no tokens, and INT32_MIN
    // reports an overflow and could not be negated.
    const int32_t query = llama_tokenize(vocab, text.data(), length, nullptr, 0, addSpecial, parseSpecial);
    if (query >= 0 || query == INT32_MIN)
        return {};
    std::vector<int32_t> tokens(static_cast<size_t>(-query));
    const int32_t made = llama_tokenize(vocab, text.data(), length, tokens.data(),
                                        static_cast<int32_t>(tokens.size()), addSpecial, parseSpecial);
    if (made < 0)
        return {};
    tokens.resize(static_cast<size_t>(made));
    return tokens;
}

int usedCells(llama_context* context) {
    if (!context)
        return 0;
    // Positions start at 0 and an empty sequence reports -1, so adding one gives the count: a
    // highest position of 11 means 12 cells, and -1 means 0.
    return static_cast<int>(llama_memory_seq_pos_max(llama_get_memory(context), 0)) + 1;
}

bool isValidUtf8(const char* bytes, size_t length) {
    // Counts the continuation bytes still owed. E2 82 AC goes 2, 1, 0 and passes; E2 82 alone ends
    // at 1 and fails, as text cut inside a character does. Empty input passes.
    int pending = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (pending > 0) {
            if (byte < 0x80 || byte > 0xBF)
                return false;
            --pending;
        } else if (byte < 0x80) {
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            pending = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            pending = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            pending = 3;
        } else {
            return false;
        }
    }
    return pending == 0;
}

} // namespace tessmer
