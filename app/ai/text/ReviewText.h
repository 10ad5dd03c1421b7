#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "CommitMessageReply.h"

// The security and optimization review of a diff as text: the instruction and schema a request
// carries, and what a provider's reply becomes (the review object {"security", "optimization",
// "security_status"}, or the failure the user is shown). Pure functions, any thread; the
// sanitizer build runs them on damaged replies.
namespace brantel::ai {

// The review instruction every provider but the collaboration server receives.
QString securityReviewInstruction();
// The strict JSON schema of the review object (OpenAI structured output).
QJsonObject securityAnalysisJsonSchema();
// The Llama Server "max_tokens" for an analysis_max_tokens text: 4096 for nothing usable or 0 and
// less, else clamped to 512 .. 16000.
int analysisMaxTokensFrom(const QString& text);

// True when the object has "security", "optimization" and "security_status".
bool isAnalysisObject(const QJsonObject& object);
// Line ends unified, wrapping fences and quotes peeled off, tagged fences removed, trimmed.
QString normalizeAnalysisReply(const QString& text);
// The JSON text of the first review object in a reply (the whole text or a brace block), or empty.
// Linear in the text's length.
QString extractAnalysisJson(const QString& text);
// Fences removed, lines trimmed, runs of empty lines folded into one.
QString stripAnalysisFences(const QString& text);
// The reply's answer: its final content, else a review object found in a choice's reasoning
// fields (fromReasoning set); finishReason, when given, is the first finish_reason seen.
QString analysisReplyContent(const QJsonObject& reply, bool* fromReasoning, QString* finishReason);
// A JSON value as indented "key: value" lines (see the collaboration server's review reply).
QString analysisValueText(const QJsonValue& value, QString& accumulator, int depth, const QString& key);
// "prompt_tokens=…, completion_tokens=…, total_tokens=…, reasoning_tokens=…" of "usage"; empty
// when it holds no number.
QString describeTokenUsage(const QJsonObject& reply);
// OpenAI's refusal of a structured-output request in words, else describeOpenAiError.
QString describeStructuredOutputError(int status, const QJsonObject& error, const QString& fallback);

// What a finished review reply is, and what the panel does about it.
struct AnalysisReplyInput {
    QString provider; // canonical provider name of the request
    FinishedAiReply reply;
    int timeoutMs = 0; // the request's transfer time-out
};

struct AnalysisReplyOutcome {
    bool setView = false;   // replace the analysis view's text with viewText (plain text)
    QString viewText;
    QString boxTitle;       // a warning box when not empty
    QString boxText;
    QString finishText;     // a review answer to finish (finishProvider's), when not empty
    QString finishProvider;
    QStringList statuses;   // security status label values, in order
    // Log lines; replies and reviews appear only by size.
    QStringList infoLines;
    QStringList warningLines;
    QStringList errorLines;
};

AnalysisReplyOutcome readAnalysisReply(const AnalysisReplyInput& input);

// A review answer checked: the review object, or the failure text
// "Failed to parse %1 analysis JSON: %2\n\nResponse:\n%3".
struct AnalysisPayload {
    bool ok = false;
    QJsonObject review;
    QString failure;
};
AnalysisPayload parseAnalysisPayload(const QString& text, const QString& providerName);

} // namespace brantel::ai
