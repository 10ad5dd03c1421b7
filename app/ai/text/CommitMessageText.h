#pragma once

#include <QJsonObject>
#include <QString>

// The commit-message style ids with their instructions and token limits, and the text of a chat
// reply (CommitMessageCleanup.h turns it into a bare message). Pure text work: no settings, any
// thread.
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

// The reply's text: the first choice with message content or text, else the first reasoning
// content; empty without a "choices" array.
QString extractChatCompletionText(const QJsonObject& reply);

} // namespace brantel::ai
