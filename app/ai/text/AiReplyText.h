#pragma once

#include <QJsonObject>
#include <QString>

// The texts in the AI providers' JSON replies: chat completions (OpenAI and OpenAI-compatible
// servers) and Anthropic messages. Every member counts only as a JSON string, trimmed. Pure
// functions on any input, any thread. A namespace of their own: CommitMessageText.h has an older,
// looser chat-completion reader that the commit dialog's generator keeps.
namespace brantel::ai::replies {

// The member's text trimmed when it is a string, else empty.
QString jsonTrimmedString(const QJsonObject& object, const QString& name);
// The first choice's trimmed "finish_reason" when that choice is an object, else empty.
QString firstChoiceFinishReason(const QJsonObject& reply);
// The first choice's answer (message "content" or "output_text", else the choice's "text",
// "content" or "output_text"); failing every choice, the first reasoning metadata found
// (message "reasoning_content", "reasoning" or "thinking"), with fromReasoning set. finishReason
// gets the first non-empty finish reason up to the choice used. Empty without "choices".
QString chatCompletionText(const QJsonObject& reply, bool* fromReasoning = nullptr, QString* finishReason = nullptr);
// The "text" of the blocks of "type" "text" in "content", joined by "\n", trimmed.
QString claudeContentText(const QJsonObject& reply);
// The first choice's answer as chatCompletionText finds it, never reasoning metadata.
QString extractChatCompletionText(const QJsonObject& reply);

} // namespace brantel::ai::replies
