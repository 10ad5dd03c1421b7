#pragma once

#include <QString>

#include "AiProviders.h"
#include "CommitMessageCleanup.h"

// The settings every AI request of the commit composer reads, afresh at each call (GUI thread):
// model names, time-outs, the prompts and the cleanup in the configured style.
namespace brantel::ai {

// AI openai_model_name; else model_name when ai_model is exactly "OpenAI"; else the default.
QString openAiModelName();
// AI claude_model_name; else model_name when ai_model is exactly "Claude"; else the default.
QString claudeModelName();
// AI commit_message_timeout_ms (default 120000) and analysis_timeout_ms (default 180000),
// clamped to 30000 .. 900000.
int commitMessageTimeoutMs();
int analysisTimeoutMs();

// The system prompt for the resolved style.
QString commitMessageSystemPrompt();

// The cleanup pipeline in the resolved style.
QString cleanGeneratedCommitMessage(const QString& text);
QString salvageMessageFromReasoning(const QString& text);
QString finalizeCommitMessage(const QString& text);

} // namespace brantel::ai
