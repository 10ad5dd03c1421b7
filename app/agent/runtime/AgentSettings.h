#pragma once

#include <QString>

// The agent's settings: which runtime answers, the commit-message style, the agent server's
// address and token, and the provider, model and key of in-process answers. They read the
// process-wide settings documents, which have no lock: call them on the GUI thread only. A run
// takes a snapshot there and carries it to its worker.
namespace Agentic {

// settings.json "agentic_ai"/"runtime": "native_direct" or (anything else) "agent_server".
QString agentRuntimeMode();
// settings.json "agentic_ai"/"commit_message_style": "one_liner", "balanced" or "detailed";
// anything else "balanced".
QString agentCommitMessageStyle();
// BRANTEL_AGENT_URL when not blank, else settings.json "agentic_ai"/"server_url", else the
// loopback default "http://127.0.0.1:8765" (also for "(null)").
QString agentServerUrl();
// BRANTEL_AGENT_TOKEN when not blank, else credentials.json "AgenticAI"/"server_token" (held
// plain in memory); "(null)" and blanks give no token. A secret: never logged or shown.
QString agentServerToken();
// These four never add an entry to a document.

// credentials.json "AI"/"ai_model", trimmed; empty or "(null)" gives "OpenAI". Like every read
// through DicDocument::getVar and DicVar::get, a missing group or key is added, empty, in memory.
QString agentProviderName();
// credentials.json "AI"/"openai_model_name"; empty, "(null)" or missing gives "gpt-5.5". Adds
// nothing.
QString agentOpenAIModelName();
// credentials.json "AI"/"openai_key" (plain in memory), read like agentProviderName; empty for
// "(null)". A secret.
QString agentOpenAIKey();

// Everything a run needs of the settings, read at once on the GUI thread. Holds two secrets
// (serverToken, openAIKey): it has no text or JSON form, and none of it goes into a bundle or log.
struct AgentSettingsSnapshot {
    QString runtimeMode;
    QString commitMessageStyle;
    QString commitStyleInstruction;
    QString serverUrl;
    QString serverToken;
    QString providerName;
    QString openAIModelName;
    QString openAIKey;
    // The OpenAI API's v1 root: settings.json "openai_base_url" (its public https address when
    // unset) with "/v1" appended.
    QString openAIBaseUrl;
};

AgentSettingsSnapshot takeAgentSettingsSnapshot();

} // namespace Agentic
