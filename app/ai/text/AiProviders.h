#pragma once

#include <QList>
#include <QString>

// The AI providers of the commit composer with their aliases and labels, the provider menu's
// entries, the time-out message, and the style's token limit, instruction and prompts. Pure
// functions; AiRequestSettings.h reads the settings they apply to.
namespace brantel::ai {

inline constexpr const char* localLlamaProvider = "Local Llama";
inline constexpr const char* llamaServerProvider = "Llama Server";
inline constexpr const char* openAiProvider = "OpenAI";
inline constexpr const char* claudeProvider = "Claude";
inline constexpr const char* brantelAiProvider = "Brantel AI Server";

// The canonical provider name of a provider text; an unknown text comes back trimmed.
QString normalizeAiProvider(const QString& provider);
// The label users see for a provider text ("chatGPT", "Local", "Brantel AI", else the name).
QString aiProviderLabel(const QString& provider);

struct AiProviderMenuEntry {
    QString text;
    QString provider;
    bool enabled = false;
};
// The provider menu's five entries, in menu order.
const QList<AiProviderMenuEntry>& aiProviderMenuEntries();

// The message shown when a request ran out of time; names analysis_timeout_ms when the operation
// speaks of analysis, else commit_message_timeout_ms.
QString aiTimeoutMessage(const QString& provider, const QString& operation, int timeoutMs);
// A time-out setting's text in milliseconds: unparsable or not positive gives the default, else
// clamped to 30 s .. 15 min.
int aiTimeoutFromSetting(const QString& text, int defaultMs);

// The style's token limit and instruction sentence (the style text is normalised first).
int styleTokenLimit(const QString& style);
QString styleInstruction(const QString& style);
// The system prompt for a style, and the user prompt around a source text.
QString commitMessageSystemPromptFor(const QString& style);
QString commitMessageUserPrompt(const QString& source);

} // namespace brantel::ai
