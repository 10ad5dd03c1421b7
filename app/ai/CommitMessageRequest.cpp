/*
 * Turns a provider name and prompt text into an HTTP request with a JSON body, or into a refusal
 * that says why nothing can be sent. A commit-message request takes its prompts and token limit
 * from the configured style, while a chunk request gets them from the caller. Both branch on the
 * provider, read its address or key, and return a refusal before a body is built when that is
 * missing. Nothing is posted here and no state is kept, so the caller tests refused() before it
 * uses request and body.
 */
#include "CommitMessageRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include "AiProviderRequest.h"
#include "RequestGuard.h"
#include "AiRequestSettings.h"
#include "CommitMessageStyle.h"
#include "DicVar.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

// Stands in when no model name is stored; a chunk request also uses it for a name stored empty.
const char* const defaultLlamaModel = "qwen2.5-coder-7b-instruct";

// The system message goes first, then the user's. The Llama and OpenAI bodies share this array;
// the Claude bodies carry the system text in a field of its own.
QJsonArray chatMessages(const QString& systemText, const QString& userText) {
    return QJsonArray{QJsonObject{{"role", "system"}, {"content", systemText}},
                      QJsonObject{{"role", "user"}, {"content", userText}}};
}

// model_name as stored whenever the AI group has it (also empty), else the default.
QString storedLlamaModelName() {
    bool has = false;
    const QString model = storedAiText("model_name", &has);
    return has ? model : QString::fromLatin1(defaultLlamaModel);
}

// The text must not be empty: refused() looks at refusalText alone, so an empty one would pass for
// a request ready to send. request and body stay default-constructed.
AiHttpRequest refusal(const QString& title, const QString& text, bool missingAddress = false) {
    AiHttpRequest refused;
    refused.refusalTitle = title;
    refused.refusalText = text;
    refused.missingAddress = missingAddress;
    return refused;
}

// The key of a provider, or empty when it is missing or may not travel to the address.
QString usableKey(const char* setting, const QUrl& url) {
    const QString key = readAiSetting(setting);
    // Both cases give an empty key, so a key withheld because of the address is refused with the
    // same text as a missing one.
    return keyMayTravelTo(url) ? key : QString();
}

// Keeps the key next to the address it was checked against, so that a builder sends it to the very
// URL that keyMayTravelTo saw.
struct KeyedEndpoint {
    QUrl url;
    QString key;
};

KeyedEndpoint openAiEndpoint() {
    const QUrl url = openAiChatCompletionsUrl();
    return {url, usableKey("openai_key", url)};
}

KeyedEndpoint anthropicEndpoint() {
    const QUrl url = anthropicMessagesUrl();
    return {url, usableKey("claude_key", url)};
}

// Expects a key that is not empty; both builders refuse before they get here.
QNetworkRequest openAiRequest(const KeyedEndpoint& endpoint, int timeoutMs) {
    QNetworkRequest request = aiJsonRequest(endpoint.url, timeoutMs, true);
    addOpenAiKey(request, endpoint.key);
    return request;
}

QNetworkRequest anthropicRequest(const KeyedEndpoint& endpoint, int timeoutMs) {
    QNetworkRequest request = aiJsonRequest(endpoint.url, timeoutMs, true);
    addAnthropicKey(request, endpoint.key);
    return request;
}

// The limit is called max_tokens here but max_completion_tokens in the OpenAI bodies. With stream
// false the server answers with one whole JSON document instead of a series of events.
QJsonObject llamaServerBody(const QString& model, const QString& systemText, const QString& userText, int tokenLimit) {
    return {{"messages", chatMessages(systemText, userText)},
            {"model", model},
            {"temperature", 0.2},
            {"max_tokens", tokenLimit},
            {"stream", false}};
}

// QJsonObject sorts its keys, so the order in which the builders list their fields does not reach
// the body.
QByteArray indented(const QJsonObject& body) {
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

} // namespace

// With no staged paths the diff comes back untouched. Otherwise the diff "x" and the path "a.txt"
// give the lines "x", an empty one, "# New files:" and "# - a.txt", each ended by a newline.
QString commitMessageSource(const QString& diff, const QStringList& stagedFiles) {
    QString source = diff;
    if (stagedFiles.isEmpty())
        return source;
    // Ends an unfinished last line of the diff. Without this, the newline that opens the heading
    // would be used up on that line and the blank line between them would be lost.
    if (!source.isEmpty() && !source.endsWith(QLatin1Char('\n')))
        source += QLatin1Char('\n');
    source += QStringLiteral("\n# New files:\n");
    for (const QString& path : stagedFiles)
        source += QStringLiteral("# - ") + path + QLatin1Char('\n');
    return source;
}

// OpenAI's strict mode wants every property listed as required and additionalProperties set to
// false, so a new property has to go into both "properties" and "required".
QJsonObject commitMessageJsonSchema() {
    const QJsonObject message{{"type", "string"},
                              {"description", "Final Git commit message only. Include the subject and body exactly as "
                                              "it should appear in the commit editor."}};
    return QJsonObject{{"type", "object"},
                       {"properties", QJsonObject{{"commit_message", message}}},
                       {"required", QJsonArray{"commit_message"}},
                       {"additionalProperties", false}};
}

// The provider is matched by its exact, case-sensitive name. Whatever matches none of the three,
// the empty name included, falls through to the collaboration server.
AiHttpRequest buildCommitMessageRequest(const QString& provider, const QString& source, int timeoutMs) {
    // Resolved once, so that the token limit, the system prompt and the instruction for the
    // collaboration server all follow the same style.
    const QString style = resolveCommitMessageStyle();
    const int tokenLimit = styleTokenLimit(style);
    const QString systemText = commitMessageSystemPromptFor(style);
    const QString userText = commitMessageUserPrompt(source);
    AiHttpRequest built;
    if (provider == QLatin1String(llamaServerProvider)) {
        const QString address = readAiSetting("local_llm_address");
        if (address.isEmpty())
            return refusal(aiProviderLabel(provider),
                           QStringLiteral("Llama server address not defined, please set at Settings->Credentials->AI\n"),
                           true);
        built.request = aiJsonRequest(QUrl(address, QUrl::TolerantMode), timeoutMs, false);
        built.body = indented(llamaServerBody(storedLlamaModelName(), systemText, userText, tokenLimit));
    } else if (provider == QLatin1String(openAiProvider)) {
        const KeyedEndpoint endpoint = openAiEndpoint();
        if (endpoint.key.isEmpty())
            return refusal(QStringLiteral("chatGPT"), QStringLiteral("OpenAI API key is not configured in Global Settings -> AI."));
        built.request = openAiRequest(endpoint, timeoutMs);
        // Asks for a JSON object with the single field commit_message, so the reply content has to
        // be parsed and is not the bare message.
        const QJsonObject format{{"type", "json_schema"},
                                 {"json_schema", QJsonObject{{"name", "brantel_commit_message"},
                                                             {"strict", true},
                                                             {"schema", commitMessageJsonSchema()}}}};
        built.body = indented({{"model", openAiModelName()},
                               {"temperature", 0.3},
                               {"max_completion_tokens", tokenLimit},
                               {"messages", chatMessages(systemText, userText)},
                               {"response_format", format}});
    } else if (provider == QLatin1String(claudeProvider)) {
        const KeyedEndpoint endpoint = anthropicEndpoint();
        if (endpoint.key.isEmpty())
            return refusal(QStringLiteral("Claude"), QStringLiteral("Claude API key is not configured in Global Settings -> AI."));
        built.request = anthropicRequest(endpoint, timeoutMs);
        // Anthropic's Messages API takes the system prompt as a top-level field, not as a message
        // role, and requires max_tokens.
        built.body = indented({{"model", claudeModelName()},
                               {"system", systemText},
                               {"max_tokens", tokenLimit},
                               {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", userText}}}}});
    } else {
        if (!collaborationServerConfigured("AI commit message", CollaborationRequest::CarriesNoAccount)) {
            // An empty provider goes to the collaboration server too; with none there the
            // user chose nothing, and is told where to choose.
            if (provider.isEmpty())
                return refusal(QStringLiteral("AI"),
                               QStringLiteral("No AI provider is chosen: choose one in Global Settings -> AI."), true);
            return refusal(aiProviderLabel(provider),
                           QStringLiteral("No collaboration server is configured (\"collaboration_server_url\" in "
                                          "settings.json); the commit message was not requested."),
                           true);
        }
        built.request = aiJsonRequest(QUrl(toQString(collaborationServerBaseUrl) + QStringLiteral("/generate_commit_message")),
                                    timeoutMs, false);
        // The server gets the source and the style instead of finished prompts; systemText,
        // userText and tokenLimit play no part in this branch.
        built.body = indented({{"diff", source},
                               {"commit_message_style", style},
                               {"commit_message_style_instruction", styleInstruction(style)}});
    }
    return built;
}

// No style is read here, because the prompts and the limit come from the caller. The OpenAI body
// has no response_format, so no JSON shape is asked of the reply.
AiHttpRequest buildChunkCompletionRequest(const QString& provider, const QString& systemText, const QString& userText,
                                          int tokenLimit, int timeoutMs) {
    AiHttpRequest built;
    if (provider == QLatin1String(llamaServerProvider)) {
        const QString address = readAiSetting("local_llm_address");
        if (address.isEmpty())
            return refusal(aiProviderLabel(provider), QStringLiteral("Local LLM Address is not configured in Settings -> AI."), true);
        QString model = readAiSetting("model_name");
        // Covers a missing and an empty name alike, where storedLlamaModelName keeps an empty one
        // that is stored.
        if (model.isEmpty())
            model = QString::fromLatin1(defaultLlamaModel);
        built.request = aiJsonRequest(QUrl(address, QUrl::TolerantMode), timeoutMs, true);
        built.body = indented(llamaServerBody(model, systemText, userText, tokenLimit));
    } else if (provider == QLatin1String(openAiProvider)) {
        const KeyedEndpoint endpoint = openAiEndpoint();
        if (endpoint.key.isEmpty())
            return refusal(aiProviderLabel(provider), QStringLiteral("OpenAI API key is not configured in Settings -> AI."));
        built.request = openAiRequest(endpoint, timeoutMs);
        built.body = indented({{"model", openAiModelName()},
                               {"messages", chatMessages(systemText, userText)},
                               {"temperature", 0.2},
                               {"max_completion_tokens", tokenLimit}});
    } else if (provider == QLatin1String(claudeProvider)) {
        const KeyedEndpoint endpoint = anthropicEndpoint();
        if (endpoint.key.isEmpty())
            return refusal(aiProviderLabel(provider), QStringLiteral("Claude API key is not configured in Settings -> AI."));
        built.request = anthropicRequest(endpoint, timeoutMs);
        built.body = indented({{"model", claudeModelName()},
                               {"system", systemText},
                               {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", userText}}}},
                               {"max_tokens", tokenLimit}});
    } else {
        // missingAddress stays false: the provider itself is not supported here, so setting an
        // address would not help.
        return refusal(aiProviderLabel(provider), QStringLiteral("Chunked commit-message fallback is not available for ") +
                                                      aiProviderLabel(provider) + QLatin1Char('.'));
    }
    return built;
}

} // namespace brantel::ai
