#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "CommitMessageReply.h"

class QNetworkReply;

// The chunked fallback for a diff that overflows the model's context: summaries of chunks that
// fit, then one message written from them. Every request waits in a local event loop on the GUI
// thread, one after another.
namespace brantel::ai {

// Writes the lines a reply reader asked for to the engine log.
void writeAiLog(const QList<AiLogLine>& lines);
// What a finished reply holds; timedOut when the wait ran out or Qt's transfer time-out ended it.
FinishedAiReply recordFinishedReply(QNetworkReply* reply, bool timedOut);

// Twice the AI "context_size", clamped (see chunkLimitFromContextSize).
int commitMessageChunkLimit();

// One chunk or synthesis request, waited for at most timeoutMs. The reply's text, or empty with
// error set (and contextLength when the model's context overflowed). Returns at once, empty and
// without an error, when guard is destroyed during the wait.
QString requestChunkCompletion(const QString& provider, const QString& systemText, const QString& userText,
                               int tokenLimit, int timeoutMs, QString* error, bool* contextLength,
                               const QObject* guard = nullptr);

// Where the fallback shows its progress and result: the panel's editor, boxes and animation.
struct ChunkedFallbackHost {
    // The fallback stops, touching nothing, once this is gone.
    QPointer<QObject> owner;
    std::function<void(const QString&)> setEditorText;
    std::function<void(const QString&)> typeMessage;
    std::function<void(const QString& title, const QString& text)> warn;
    std::function<void()> animationStart;
    std::function<void()> animationStop;
    int timeoutMs = 0;
};

// The whole procedure for the provider, the source of the failed request and its error text.
void generateChunkedCommitMessage(const ChunkedFallbackHost& host, const QString& provider, const QString& diff,
                                  const QString& errorText);

} // namespace brantel::ai
