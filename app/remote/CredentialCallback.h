#pragma once

#include <git2.h>

#include <QString>

namespace brantel::remote {

// What a prompt fills: the answer, and whether the user confirmed the dialog.
struct PromptRequest {
    QString* answer = nullptr;
    bool* confirmed = nullptr;
};

// The one credential callback of the program (libgit2's acquire callback). It answers from the
// credentials store and, where the store has none, asks the user on the GUI thread; a worker
// thread waits for the answer. Stored HTTPS credentials go only to https URLs: plain http and
// other schemes are prompted, so that a password never travels in the clear unasked. It gives
// up with GIT_PASSTHROUGH and no credential.
int cred_acquire(git_credential** out, const char* url, const char* usernameFromUrl, unsigned int allowedTypes,
                 void* payload);
// The same decisions from the store alone: where cred_acquire would ask, it gives up.
int cred_acquire_store_only(git_credential** out, const char* url, const char* usernameFromUrl,
                            unsigned int allowedTypes, void* payload);

// Installs both as the handlers of the fetch callbacks (FetchCallbacks.h).
void installCredentialCallbacks();

// GUI thread only.
void promptUserName(PromptRequest request);
void promptPassword(PromptRequest request);
// The key selection dialog: the chosen public key path (then also the store's
// Credentials.ssh_key, saved), or "" when cancelled.
QString selectSshKeyDialog();

} // namespace brantel::remote
