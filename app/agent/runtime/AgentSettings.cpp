/*
 * Reads the agent's settings from the environment and two process-wide documents, and puts a
 * default in place of whatever is unset or unknown. Each getter reads afresh, so two calls may
 * differ if a document changes between them; the snapshot calls them in one go and gives a run a
 * fixed copy. Some reads add missing entries to the credentials document, so even a getter can
 * change shared state.
 */
#include "AgentSettings.h"

#include "AgentPolicy.h"
#include "DicVar.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace Agentic {

namespace {

using brantel::credentialsDocument;
using brantel::settingsDocument;

// Expects trimmed text: "(null)" with a blank around it would pass as a real value.
bool isUnset(const QString& value) {
    return value.isEmpty() || value == QLatin1String("(null)");
}

// The value of group/key, trimmed; nothing is added: a missing group or key reads as empty.
QString settingText(Vantorel::DicDocument& document, const char* group, const char* key) {
    // Both levels are tested with has() first, because getVar and get would add what they do not
    // find.
    if (!document.has(group))
        return QString();
    Vantorel::DicVar* entries = document.getVar(group);
    if (!entries->has(key))
        return QString();
    return brantel::toQString(entries->get(key)->getValue()).trimmed();
}

// The value of group/key, trimmed, reached the way that adds a missing group or key.
QString creatingSettingText(Vantorel::DicDocument& document, const char* group, const char* key) {
    return brantel::toQString(document.getVar(group)->get(key)->getValue()).trimmed();
}

// An unset variable and one that holds only blanks both come back empty, so either lets the
// document's value through.
QString environmentText(const char* name) {
    return qEnvironmentVariable(name).trimmed();
}

} // namespace

QString agentRuntimeMode() {
    const QString value = settingText(settingsDocument, "agentic_ai", "runtime");
    // The comparison is exact, so "Native_Direct" selects the agent server.
    return value == QLatin1String("native_direct") ? value : QStringLiteral("agent_server");
}

QString agentCommitMessageStyle() {
    const QString value = settingText(settingsDocument, "agentic_ai", "commit_message_style");
    if (value == QLatin1String("one_liner") || value == QLatin1String("detailed"))
        return value;
    return QStringLiteral("balanced");
}

QString agentServerUrl() {
    // The environment's value is returned as it stands; the "(null)" test applies to the
    // document's value alone.
    const QString fromEnvironment = environmentText("BRANTEL_AGENT_URL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString value = settingText(settingsDocument, "agentic_ai", "server_url");
    return isUnset(value) ? QStringLiteral("http://127.0.0.1:8765") : value;
}

QString agentServerToken() {
    const QString fromEnvironment = environmentText("BRANTEL_AGENT_TOKEN");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString value = settingText(credentialsDocument, "AgenticAI", "server_token");
    return isUnset(value) ? QString() : value;
}

QString agentProviderName() {
    const QString value = creatingSettingText(credentialsDocument, "AI", "ai_model");
    return isUnset(value) ? QStringLiteral("OpenAI") : value;
}

QString agentOpenAIModelName() {
    const QString value = settingText(credentialsDocument, "AI", "openai_model_name");
    return isUnset(value) ? QStringLiteral("gpt-5.5") : value;
}

QString agentOpenAIKey() {
    const QString value = creatingSettingText(credentialsDocument, "AI", "openai_key");
    return isUnset(value) ? QString() : value;
}

AgentSettingsSnapshot takeAgentSettingsSnapshot() {
    AgentSettingsSnapshot snapshot;
    snapshot.runtimeMode = agentRuntimeMode();
    snapshot.commitMessageStyle = agentCommitMessageStyle();
    // Derived from the style stored just above, not from a second read, so the two agree within a
    // snapshot.
    snapshot.commitStyleInstruction = agentCommitStyleInstruction(snapshot.commitMessageStyle);
    snapshot.serverUrl = agentServerUrl();
    snapshot.serverToken = agentServerToken();
    snapshot.providerName = agentProviderName();
    snapshot.openAIModelName = agentOpenAIModelName();
    snapshot.openAIKey = agentOpenAIKey();
    snapshot.openAIBaseUrl = brantel::openAiBaseUrl() + QStringLiteral("/v1");
    return snapshot;
}

} // namespace Agentic
