/*
 * Turns stored AI settings into the values a request needs, and binds the prompt and cleanup
 * functions to the configured style. Nothing is cached, so a changed setting holds from the next
 * call.
 */
#include "AiRequestSettings.h"

#include "CommitMessageStyle.h"

namespace brantel::ai {

namespace {

// The model setting of its own, else model_name when ai_model names the provider exactly.
QString modelNameFor(const char* ownKey, const char* provider, const char* defaultName) {
    const QString own = readAiSetting(ownKey);
    if (!own.isEmpty())
        return own;
    // The raw setting is compared, without normalization. With ai_model "Claude" and model_name
    // "x", claudeModelName() gives "x" unless its own key is set, while openAiModelName() passes
    // over "x" and falls back to its default.
    if (readAiSetting("ai_model") == QLatin1String(provider)) {
        const QString shared = readAiSetting("model_name");
        if (!shared.isEmpty())
            return shared;
    }
    return QString::fromLatin1(defaultName);
}

} // namespace

QString openAiModelName() {
    return modelNameFor("openai_model_name", openAiProvider, "gpt-5.2-chat-latest");
}

QString claudeModelName() {
    return modelNameFor("claude_model_name", claudeProvider, "claude-sonnet-4-6");
}

int commitMessageTimeoutMs() {
    return aiTimeoutFromSetting(readAiSetting("commit_message_timeout_ms"), 120000);
}

int analysisTimeoutMs() {
    return aiTimeoutFromSetting(readAiSetting("analysis_timeout_ms"), 180000);
}

QString commitMessageSystemPrompt() {
    return commitMessageSystemPromptFor(resolveCommitMessageStyle());
}

QString cleanGeneratedCommitMessage(const QString& text) {
    return cleanGeneratedCommitMessage(text, resolveCommitMessageStyle());
}

QString salvageMessageFromReasoning(const QString& text) {
    return salvageMessageFromReasoning(text, resolveCommitMessageStyle());
}

QString finalizeCommitMessage(const QString& text) {
    return finalizeCommitMessage(text, resolveCommitMessageStyle());
}

} // namespace brantel::ai
