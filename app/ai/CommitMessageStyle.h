#pragma once

#include <QString>

namespace brantel::ai {

// The commit-message style shared by every AI back-end: "one_liner", "medium" or "extended".

// The trimmed text of AI.<key> in credentials.json; empty when missing or "(null)".
QString readAiSetting(const char* key);
// Trimmed, lower-cased, spaces, underscores and hyphens removed, then looked up in the alias
// table; anything unknown (the empty text too) is "extended".
QString normalizeCommitMessageStyle(const QString& style);
// AI "commit_message_style", else settings.json "agentic_ai"."commit_message_style",
// normalised; read afresh at every call so that a changed setting applies to the next request.
QString resolveCommitMessageStyle();
// The instruction sentence of the style in effect.
QString commitMessageStyleInstruction();

} // namespace brantel::ai
