#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a finished commit-message request's reply means: a message, a failure to show, or a
// context-length overflow for the chunked fallback; and what one chunk request of that fallback
// returned. Pure functions on the reply's recorded data, any thread; the log lines they want
// written come back with the result (this library has no log).
namespace brantel::ai {

// A finished HTTP reply as recorded.
struct FinishedAiReply {
    bool networkError = false; // the transfer failed or the server answered with an error status
    bool timedOut = false;
    QString errorString;
    int status = 0; // 0 when there is none
    QByteArray body;
};

struct AiLogLine {
    enum Level { Info, Warning, Error };
    Level level = Info;
    QString text;
};

struct CommitMessageReplyOutcome {
    enum Kind {
        Message,       // message: cleaned and trimmed, to be typed into the editor
        Failure,       // a warning box: title and text
        ContextLength, // text: the overflow message for the chunked fallback or its hint
    };
    Kind kind = Failure;
    QString message;
    QString title;
    QString text;
    QList<AiLogLine> log;
};

// The provider is canonical (normalizeAiProvider); style is the commit-message style id.
// Bodies and answers are logged by size only.
CommitMessageReplyOutcome readCommitMessageReply(const QString& provider, const FinishedAiReply& reply,
                                                 const QString& style, int timeoutMs);

// A model's raw answer turned into the outcome: the cleaned message, or a failure titled with the
// provider's label holding emptyMessage and why nothing usable remained.
CommitMessageReplyOutcome deliverableCommitMessage(const QString& provider, const QString& rawText,
                                                   const QString& emptyMessage, bool fromReasoning,
                                                   const QString& finishReason, const QString& style);

struct ChunkCompletion {
    QString text; // trimmed; empty on any failure
    QString error;
    bool contextLength = false;
    QList<AiLogLine> log;
};

// One chunk or synthesis request's reply (Llama Server, OpenAI or Claude).
ChunkCompletion readChunkCompletionReply(const QString& provider, const FinishedAiReply& reply, int timeoutMs);

} // namespace brantel::ai
