#pragma once

#include <git2.h>

namespace brantel::remote {

// The credential callback that every fetch and live listing hands libgit2. It forwards to the
// handler the credentials layer installs; without one it passes, so that libgit2 goes on
// without credentials (local and anonymous transports).
int credentialAcquireCallback(git_credential** out, const char* url, const char* usernameFromUrl,
                              unsigned int allowedTypes, void* payload);
// Installs the handler (null removes it). Call before any fetch starts.
void setCredentialAcquireHandler(git_credential_acquire_cb handler);

// The same for the program-wide remote listings (the periodic rescans, the repository tree's
// workers, the console's status), which nobody is watching: answers from the credentials
// store only and never prompts. Without a handler it passes.
int credentialAcquireStoreOnlyCallback(git_credential** out, const char* url, const char* usernameFromUrl,
                                       unsigned int allowedTypes, void* payload);
void setCredentialAcquireStoreOnlyHandler(git_credential_acquire_cb handler);

// Writes the indexer's progress to standard output and the info log, then handles pending GUI
// events (a no-op off the GUI thread), so a fetch on the GUI thread keeps the window alive.
// Always 0: the fetch goes on. The payload is not used.
int fetchTransferProgressCallback(const git_indexer_progress* stats, void* payload);

// Reports each updated reference on standard output; always 0.
int fetchUpdateTipsCallback(const char* refname, const git_oid* oldId, const git_oid* newId, void* payload);

} // namespace brantel::remote
