#pragma once

#include <QJsonObject>
#include <QString>

// The sentences an AI request failure becomes: context overflows (which start the chunked
// fallback), the error text of a JSON reply, and OpenAI's and Anthropic's error replies mapped to
// what the user should do. Pure functions, any thread.
namespace brantel::ai {

// True when the text names a context-length overflow (one of 20 phrases, in any case).
bool isContextLengthError(const QString& text);
// The reply's "error": a string trimmed, or an object's "message", "type" and "code" strings
// joined by a blank; empty otherwise.
QString errorTextFromJson(const QJsonObject& reply);
// The user message for a failed OpenAI request: status 0 when unknown, the reply's "error"
// object (possibly empty), and the text to fall back on.
QString describeOpenAiError(int status, const QJsonObject& error, const QString& fallback);
// The same for an Anthropic request.
QString describeClaudeError(int status, const QJsonObject& error, const QString& fallback);
// The same mappings for the settings window's connection tests and model lists, in their own
// words: no context-length rule, only the reply's error object decides, and a number "code" or
// "type" counts as its decimal text.
QString describeOpenAiConnectionError(int status, const QJsonObject& error, const QString& fallback);
QString describeClaudeConnectionError(int status, const QJsonObject& error, const QString& fallback);

} // namespace brantel::ai
