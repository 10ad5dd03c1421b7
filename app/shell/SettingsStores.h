#pragma once

#include <QString>

#include "DicDocument.h"
#include "Str.h"

namespace brantel {

using Vantorel::DicDocument;
using Vantorel::Str;

// The process-wide settings documents, one per file in the application-data folder. Any part
// reads and changes them directly and saves with DicDocument::save. They carry no lock: one
// thread at a time (worker threads read the git selection through resolveGitExecutable).
extern DicDocument settingsDocument;           // "settings.json"
extern DicDocument credentialsDocument;        // "credentials.json" (owner-only, secrets protected)
extern DicDocument credentialsManagerDocument; // "credentials_manager.json" (owner-only, passwords protected)
extern DicDocument accountSettings;            // "account.json" (owner-only): "email", "name", "activation_code"
extern DicDocument serversDocument;            // "servers.json" (owner-only, keys and passphrases protected)
extern DicDocument sessionDocument;            // "session.json"
extern DicDocument integrationsDocument;       // "integrations.json" (owner-only, tokens protected)
extern DicDocument recentPathsDocument;        // "recent_paths.json"

// The user's home folder and the default SSH key pair under it (UTF-8), set by
// loadSettingsStores.
extern Str homeFolder;
extern Str sshPublicKeyPath;
extern Str sshPrivateKeyPath;

// The collaboration server's base address (scheme and host, no trailing "/"); request paths
// such as "/generate_commit_message" are appended to it. Taken from "settings.json"
// ("collaboration_server_url") by loadSettingsStores; empty when none is set.
extern Str collaborationServerBaseUrl;

// True when a collaboration server address is set. Without one nothing may be sent: the line
// "<feature>: no collaboration server is configured ..." is logged once per feature and process.
bool collaborationServerConfigured(const char* feature);

// The base addresses (scheme and host, no trailing "/") of the OpenAI API and the Anthropic API:
// "settings.json" "openai_base_url" and "anthropic_base_url", read at each call, defaulting to the
// vendors' public https endpoints. Request paths such as "/v1/chat/completions" are appended.
QString openAiBaseUrl();
QString anthropicBaseUrl();

// (Re)loads every document from the application-data folder, dropping unsaved in-memory
// changes, and fills the git defaults of "settings.json" (the only document it may save).
void loadSettingsStores();

// The text of credentials.json "Credentials"/key (the identity fields), created empty in
// memory when missing.
QString credentialText(const char* key);

} // namespace brantel
