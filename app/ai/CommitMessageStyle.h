#pragma once

#include <QJsonObject>
#include <QString>

// The commit-message style model shared by every AI back-end, and the pipeline that turns what a
// model answers into a bare commit message. The settings readers use the process-wide documents:
// GUI thread (or whichever one thread owns them at the time).
namespace brantel::ai {

inline constexpr const char* oneLinerStyle = "one_liner";
inline constexpr const char* mediumStyle = "medium";
inline constexpr const char* extendedStyle = "extended";

// One of the three style ids; aliases are matched case-, space-, underscore- and hyphen-blind;
// anything unknown, the empty text included, is "extended".
QString normalizeCommitMessageStyle(const QString& text);
// The instruction text of a style id (normalised first).
QString commitMessageStyleInstructionFor(const QString& style);
// The chat server's token limit for a style id (normalised first): 256, 1200 or 1800.
int commitMessageMaxTokens(const QString& style);

// The trimmed text of credentials.json AI.<key>; empty when missing or "(null)".
QString readAiSetting(const char* key);
// AI "commit_message_style", else settings.json "agentic_ai"."commit_message_style", normalised.
// Read afresh at every call.
QString resolveCommitMessageStyle();
QString commitMessageStyleInstruction();

// The reply's text: the first choice with message content or text, else the first reasoning
// content; empty without a "choices" array.
QString extractChatCompletionText(const QJsonObject& reply);

// Think blocks, labels and Markdown dropped, a labelled draft assembled, reasoning prose
// rejected; shaped to the style (a one-liner keeps its first line). Empty when nothing usable
// remains. The one-argument form uses the resolved style.
QString cleanCommitMessageReply(const QString& text);
QString cleanCommitMessageReply(const QString& text, const QString& style);

} // namespace brantel::ai
