#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

#include <functional>

#include "LlamaClient.h"

namespace brantel::ai {

// The program's one front to the local language model (one shared instance, see
// loadSharedLlamaModel). Never started: every operation runs on the caller's thread, and a
// generation blocks it for the whole turn. The binding and the library's model are program-wide
// and outlive any one object.
class LlamaModel : public QThread {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString&)>;

    explicit LlamaModel(QObject* parent = nullptr);
    ~LlamaModel() override;

    // Binds the inference library when needed, then loads the model named in the AI settings.
    // The argument is not used.
    bool loadModelFromSettings(const QString& backend);
    // A binding for the current back-end setting that holds a model; rebinds after a change.
    bool ensureModelLoaded();

    // One turn; the reply reaches the caller only through the handlers. Returns an empty text
    // when the turn ended, "Error: Model not loaded." (no handler called) when there is no
    // model, and turnFailedText() when the library gave up (no completion handler call: the
    // context filled, the session is unknown, or this thread is already inside the library).
    QString generateResponse(const QString& prompt, Handler onToken, Handler onDone);
    QString generateResponseInSession(int sessionId, const QString& prompt, Handler onToken, Handler onDone);

    static QString turnFailedText();

    bool createSession(int sessionId);
    bool clearSession(int sessionId);
    bool deleteSession(int sessionId);
    QString getContextInfo();
    GgufMetadataMap parseGGUF(const std::string& path);

    // The fenced code blocks of a reply as (language, code) pairs; an unclosed block is dropped.
    static QList<QPair<QString, QString>> extractCodeBlocks(const QString& reply);

    // What the last load request asked for (shown by the settings dialog).
    float temperature = 0;
    float contextSize = 0;
    float topK = 0;
    float repetitionPenalty = 0;

signals:
    void responseGenerated(QString piece);

protected:
    void run() override {}
};

} // namespace brantel::ai
