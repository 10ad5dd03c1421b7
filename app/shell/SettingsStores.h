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

// Whether a request to the collaboration server carries the account's e-mail address, its
// account code, a token or a bearer value (nearly all do), or none of them (a diff for a commit
// message or a review).
enum class CollaborationRequest { CarriesAccount, CarriesNoAccount };

// The one address rule of every request to the collaboration server: the reason the request may
// not go to the address, or an empty text when it may. "No collaboration server is configured."
// for an address without a host (an empty base address); "The collaboration server address must
// use https." when the request carries account data and the address is neither https nor plain
// http to this machine (keyMayTravelTo): the account code would cross the network in the clear.
// Nothing is looked up or sent for a refused request.
QString collaborationAddressRefusal(const QString& address, CollaborationRequest kind);
// The rule on the base address.
QString collaborationServerRefusal(CollaborationRequest kind = CollaborationRequest::CarriesAccount);

// True when a request of the feature may go to the base address. Otherwise nothing may be sent,
// and "<feature>: no collaboration server is configured ..." (or "...: the collaboration server
// address must use https ...") is logged once per feature, reason and process.
bool collaborationServerConfigured(const char* feature,
                                   CollaborationRequest kind = CollaborationRequest::CarriesAccount);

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
