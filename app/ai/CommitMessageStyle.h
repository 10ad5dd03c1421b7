#pragma once

#include <QString>

#include "CommitMessageText.h"

// The commit-message style as the settings choose it, shared by every AI back-end. The readers
// use the process-wide documents: GUI thread (or whichever one thread owns them at the time).
namespace brantel::ai {

// The trimmed text of credentials.json AI.<key>; empty when missing or "(null)".
QString readAiSetting(const char* key);
// AI.<key> as a switch: "true", "1", "yes" and "on" (any case) are true, an empty text is the
// fallback, anything else false.
bool readAiBoolSetting(const char* key, bool fallback);
// AI "commit_message_style", else settings.json "agentic_ai"."commit_message_style", normalised.
// Read afresh at every call.
QString resolveCommitMessageStyle();
QString commitMessageStyleInstruction();

} // namespace brantel::ai
