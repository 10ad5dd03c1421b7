/*
 * Runs turns and session calls of the local model on the caller's thread under the process-wide
 * library lock, which is re-entrant so that one method here can call another. A turn first makes
 * sure that a binding and a model exist, then hands the library a heap record with the caller's
 * two handlers, which the plain callback functions unpack. Model parameters are read from the
 * credentials document at load time. On the GUI thread the back-end setting is compared with the
 * bound folder before each turn. Splitting a reply into code blocks is pure text work and needs
 * neither lock nor model.
 */
#include "LlamaModel.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdio>
#include <string>

#include "DicVar.h"
#include "GuiEvents.h"
#include "Log.h"
#include "SettingsStores.h"

namespace brantel::ai {

namespace {

// The AI group's value of `key` in credentials.json; reading a missing key adds it, empty.
std::string aiSettingUtf8(const char* key) {
    Vantorel::DicVar* group = credentialsDocument.getVar("AI");
    Vantorel::DicVar* value = group ? group->get(key) : nullptr;
    if (!value)
        return {};
    const Vantorel::Str& text = value->getValue();
    // A null text pointer becomes an empty string here, so callers can use the result untested.
    return text.c_str() ? std::string(text.c_str(), static_cast<size_t>(text.length())) : std::string();
}

// An empty or unreadable value reads as 0, in the C locale whatever the user's.
template <typename Number>
Number aiNumber(const char* key) {
    const std::string text = aiSettingUtf8(key);
    Number value = 0;
    // from_chars leaves `value` alone when it finds no number or one out of range, so the 0 set
    // above stays. It takes the longest numeric start and skips no blanks: "0.7x" reads as 0.7 and
    // " 5" as 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// What the settings page offers when nothing is set.
constexpr int defaultContextSize = 2048;

void llamaLoadModelLogCallback(const char* text) {
    if (!text)
        return;
    std::printf("LlamaClient::loadModel callback: %s\n", text);
}

// Runs pending GUI events after each line, while parseGGUF has not returned and its lock is still
// held.
void ggufMetadataLogCallback(const char* text) {
    Vantorel::Log::infof("GGUF Metadata: %s\n", text ? text : "");
    processGuiEvents();
}

// Carries the caller's handlers through the library's untyped user-data pointer.
// generateResponseInSession allocates it, and either the completion callback or the failure branch
// there deletes it.
struct GenerationHandlers {
    LlamaModel::Handler onToken;
    LlamaModel::Handler onDone;
};

void onLlamaToken(const char* piece, void* data) {
    auto* handlers = static_cast<GenerationHandlers*>(data);
    // Calling an empty std::function throws, so a caller may leave out either handler.
    if (handlers->onToken)
        handlers->onToken(QString::fromUtf8(piece ? piece : ""));
}

void onLlamaResponseDone(const char* text, void* data) {
    auto* handlers = static_cast<GenerationHandlers*>(data);
    if (handlers->onDone)
        handlers->onDone(QString::fromUtf8(text ? text : ""));
    // Deleted only after the handler has run; no callback may use the record from here on.
    delete handlers;
}

} // namespace

LlamaModel::LlamaModel(QObject* parent) : QThread(parent) {
    connect(this, &LlamaModel::responseGenerated, this, [](const QString& piece) {
        Vantorel::Log::info(Vantorel::Str(piece.toUtf8().constData()));
    });
}

LlamaModel::~LlamaModel() {
    // A worker's action may be using this object: wait until it has ended.
    LibraryLock lock;
    Vantorel::Log::infof("Unloading LlamaModel\n");
}

// The settings are read before the test for a loaded model. The public fields therefore change
// even when the load is skipped, while the loaded model keeps the parameters it was given.
bool LlamaModel::loadModelFromSettings(const QString&) {
    LibraryLock lock;
    if (!llamaClient() && !loadLlamaClient())
        return false;

    const std::string modelPath = aiSettingUtf8("guff_file");
    temperature = aiNumber<float>("temperature");
    int context = aiNumber<int>("context_size");
    // An empty or non-numeric setting arrives here as 0, so "" and "-5" both end as 2048.
    if (context < 1) {
        // The library refuses a size below 1; the settings page's default stands in.
        Vantorel::Log::infof("AI context_size \"%s\" is not a positive number; the model loads with %d tokens\n",
                             aiSettingUtf8("context_size").c_str(), defaultContextSize);
        context = defaultContextSize;
    }
    contextSize = static_cast<float>(context);
    topK = aiNumber<float>("top-k");
    const float topP = aiNumber<float>("top-p");
    repetitionPenalty = aiNumber<float>("repetition_penalty");

    // The entries point at locals and members, so the array is good only for the call below. Each
    // type tag must match the variable behind its pointer, which is why the integer `context` goes
    // in and not the float contextSize.
    const ModelParameter params[] = {
        {"temperature", ModelParameterFloat, &temperature},
        {"context_size", ModelParameterInteger, &context},
        {"top_k", ModelParameterFloat, &topK},
        {"top_P", ModelParameterFloat, &topP},
        {"repetition_penalty", ModelParameterFloat, &repetitionPenalty},
        {"model_path", ModelParameterText, modelPath.c_str()},
    };
    LlamaClient* client = llamaClient();
    if (client->isModelLoaded()) {
        Vantorel::Log::infof("LlamaClient model already loaded\n");
        return true;
    }
    if (!client->loadModel(modelPath, params, std::size(params), llamaLoadModelLogCallback)) {
        Vantorel::Log::infof("Failed to load model.\n");
        return false;
    }
    Vantorel::Log::infof("Success on load model LlamaClient.\n");
    Vantorel::Log::infof("Initialized LlamaClient.\n");
    return true;
}

// Succeeds only with a binding that holds a model. On the GUI thread it goes from binding to
// back-end check to model load, since a rebind drops the model and makes the load necessary again.
bool LlamaModel::ensureModelLoaded() {
    LibraryLock lock;
    // Workers read no settings document (the GUI thread may be writing it): they use the model
    // as the GUI thread loaded it, and a back-end change applies at the next GUI-thread turn.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        return llamaClient() && llamaClient()->isModelLoaded();
    if (!llamaClient() && !loadLlamaClient())
        return false;
    // The usable folder is compared, not the raw setting. A setting that falls back to "cpu" thus
    // matches a binding already made for "cpu" and causes no new rebind at each turn.
    const QString folder = usableBackendFolder(readComputeBackendSetting());
    if (folder.toStdString() != llamaClient()->backendFolder()) {
        Vantorel::Log::infof("Backend changed, unloading the current model.\n");
        releaseLlamaClient();
        if (!loadLlamaClient())
            return false;
    }
    return llamaClient()->isModelLoaded() || loadModelFromSettings(QStringLiteral("CPU"));
}

QString LlamaModel::turnFailedText() {
    return QStringLiteral("Error: The local model did not finish its reply (the prompt may exceed its context).");
}

QString LlamaModel::generateResponse(const QString& prompt, Handler onToken, Handler onDone) {
    return generateResponseInSession(0, prompt, std::move(onToken), std::move(onDone));
}

QString LlamaModel::generateResponseInSession(int sessionId, const QString& prompt, Handler onToken,
                                              Handler onDone) {
    // Held across both the check and the turn, so no other thread can release the model between
    // them.
    LibraryLock lock;
    if (!ensureModelLoaded())
        return QStringLiteral("Error: Model not loaded.");
    auto* handlers = new GenerationHandlers{std::move(onToken), std::move(onDone)};
    const std::string text = prompt.toUtf8().toStdString();
    // The completion callback releases the record; on failure it never ran.
    if (!llamaClient()->generateResponse(sessionId, text, onLlamaToken, onLlamaResponseDone, handlers)) {
        delete handlers;
        return turnFailedText();
    }
    return QString();
}

bool LlamaModel::createSession(int sessionId) {
    LibraryLock lock;
    // The session calls neither bind nor load: without a binding they just return false.
    return llamaClient() && llamaClient()->createSession(sessionId);
}

bool LlamaModel::clearSession(int sessionId) {
    LibraryLock lock;
    return llamaClient() && llamaClient()->clearSession(sessionId);
}

bool LlamaModel::deleteSession(int sessionId) {
    LibraryLock lock;
    return llamaClient() && llamaClient()->deleteSession(sessionId);
}

QString LlamaModel::getContextInfo() {
    LibraryLock lock;
    if (!llamaClient())
        return QStringLiteral("Llama client is unloaded");
    return QString::fromUtf8(llamaClient()->getContextInfo().c_str());
}

GgufMetadataMap LlamaModel::parseGGUF(const std::string& path) {
    LibraryLock lock;
    // Reading metadata needs the binding but no loaded model; a failed binding gives an empty map.
    if (!llamaClient() && !loadLlamaClient())
        return {};
    return llamaClient()->parseGGUF(path, ggufMetadataLogCallback);
}

// Scans with two states, outside and inside a block. For "Hi ```py\nx=1\n```" the fence is met at
// 3, the language is "py", the code is read from 9 to the fence at 13, and the closing fence adds
// ("py", "x=1").
QList<QPair<QString, QString>> LlamaModel::extractCodeBlocks(const QString& reply) {
    static const QString fence = QStringLiteral("```");
    QList<QPair<QString, QString>> blocks;
    QString language;
    QString code;
    bool inside = false;
    qsizetype pos = 0;
    const qsizetype end = reply.size();
    while (pos < end) {
        // Near the end mid() gives a shorter view, which simply does not equal the fence.
        const bool atFence = QStringView(reply).mid(pos, 3) == fence;
        if (!inside) {
            if (!atFence) {
                ++pos;
                continue;
            }
            const qsizetype lineEnd = reply.indexOf(QLatin1Char('\n'), pos + 3);
            if (lineEnd >= 0) {
                language = reply.mid(pos + 3, lineEnd - pos - 3).trimmed();
                pos = lineEnd + 1;
            } else {
                language.clear();
                pos += 6;
            }
            inside = true;
        } else if (atFence) {
            blocks.append({language, code.trimmed()});
            language.clear();
            code.clear();
            inside = false;
            pos += 3;
        } else {
            // Takes all text up to the next fence in one step. Without one it runs to the end of
            // the reply, the loop stops and nothing is appended.
            qsizetype next = reply.indexOf(fence, pos);
            if (next < 0)
                next = end;
            code += reply.mid(pos, next - pos);
            pos = next;
        }
    }
    return blocks;
}

} // namespace brantel::ai
