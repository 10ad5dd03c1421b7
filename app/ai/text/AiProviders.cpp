/*
 * Turns the provider text of a setting or menu into one canonical name and derives the user-facing
 * label and the time-out message from it; both go through normalizeAiProvider, so aliases are
 * resolved in a single place. The remaining functions bound a time-out setting and put together
 * the system and user prompts, with the token limit and the instruction for a style taken from
 * CommitMessageText.h. The one piece of shared data is the constant menu list.
 */
#include "AiProviders.h"

#include "CommitMessageText.h"

#include <algorithm>

namespace brantel::ai {

namespace {

bool equalsAnyCaseBlind(const QString& text, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString normalizeAiProvider(const QString& provider) {
    const QString text = provider.trimmed();
    // The aliases include the labels that aiProviderLabel hands out, so a label fed back in
    // resolves to its provider: " chatgpt " gives "OpenAI" and "Local" gives "Local Llama".
    if (equalsAnyCaseBlind(text, {"chatGPT", "OpenAI"}))
        return QString::fromLatin1(openAiProvider);
    if (equalsAnyCaseBlind(text, {"Local", "Local Llama"}))
        return QString::fromLatin1(localLlamaProvider);
    if (equalsAnyCaseBlind(text, {"Brantel AI", "Brantel AI Server"}))
        return QString::fromLatin1(brantelAiProvider);
    // "Claude" and "Llama Server" have no aliases; they pass through here with their case as
    // typed.
    return text;
}

QString aiProviderLabel(const QString& provider) {
    const QString name = normalizeAiProvider(provider);
    if (name == QLatin1String(openAiProvider))
        return QStringLiteral("chatGPT");
    if (name == QLatin1String(localLlamaProvider))
        return QStringLiteral("Local");
    if (name == QLatin1String(brantelAiProvider))
        return QStringLiteral("Brantel AI");
    return name;
}

const QList<AiProviderMenuEntry>& aiProviderMenuEntries() {
    // Built on the first call and shared afterwards, so the returned reference stays valid between
    // calls.
    static const QList<AiProviderMenuEntry> entries = {
        {QStringLiteral("Llama Server"), QString::fromLatin1(llamaServerProvider), true},
        {QStringLiteral("chatGPT"), QString::fromLatin1(openAiProvider), true},
        {QStringLiteral("Claude"), QString::fromLatin1(claudeProvider), true},
        {QStringLiteral("Brantel AI"), QString::fromLatin1(brantelAiProvider), false},
        {QStringLiteral("Local"), QString::fromLatin1(localLlamaProvider), false},
    };
    return entries;
}

// The message shows whole seconds by integer division: 45500 ms reads as 45 seconds.
QString aiTimeoutMessage(const QString& provider, const QString& operation, int timeoutMs) {
    const QString key = operation.contains(QLatin1String("analysis"), Qt::CaseInsensitive)
                            ? QStringLiteral("analysis_timeout_ms")
                            : QStringLiteral("commit_message_timeout_ms");
    // One multi-argument arg(): a label or operation holding "%2" is not substituted again.
    return QStringLiteral("%1 %2 timed out after %3 seconds. The request was accepted by the network stack, but no "
                          "complete response arrived in time. Try again, reduce the diff size, or increase the AI "
                          "timeout setting `%4`.")
        .arg(aiProviderLabel(provider), operation, QString::number(timeoutMs / 1000), key);
}

int aiTimeoutFromSetting(const QString& text, int defaultMs) {
    bool ok = false;
    // Parsed as 64 bits so that a number too large for int is still clamped: "3000000000" gives
    // 900000, while "abc", "0" and "-5" give the default.
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value <= 0)
        return defaultMs;
    // The clamp comes before the cast, so the value fits an int; "5000" becomes 30000. The default
    // above is returned as given, without this clamp.
    return int(std::clamp<qlonglong>(value, 30000, 900000));
}

int styleTokenLimit(const QString& style) {
    return commitMessageMaxTokens(style);
}

QString styleInstruction(const QString& style) {
    return commitMessageStyleInstructionFor(style);
}

QString commitMessageSystemPromptFor(const QString& style) {
    return QStringLiteral("You are a professional assistant for generating Git commit messages. ") +
           styleInstruction(style) +
           QStringLiteral(" Return only the final commit message. Do not include reasoning, analysis prose, labels, "
                          "JSON, Markdown fences, or thinking text.");
}

QString commitMessageUserPrompt(const QString& source) {
    // Concatenated, not arg(): a diff may itself hold "%1".
    return QStringLiteral("/no_think\nGenerate a Git commit message for this diff using the requested format. Return "
                          "only the commit message:\n\n") +
           source;
}

} // namespace brantel::ai
