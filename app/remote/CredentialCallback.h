#pragma once

#include <git2.h>

#include <QString>

namespace brantel::remote {

// What a prompt fills: the answer, and whether the user confirmed the dialog. lead: a line
// shown above the question (why it is asked again); proposed: the text the field starts with
// (the user name prompt proposes the home folder's name without one).
struct PromptRequest {
    QString* answer = nullptr;
    bool* confirmed = nullptr;
    QString lead;
    QString proposed;
};

// The one credential callback of the program (libgit2's acquire callback). It answers from the
// credentials store and, where the store has none, asks the user on the GUI thread; a worker
// thread waits for the answer. Stored HTTPS credentials go only to https URLs: plain http and
// other schemes are prompted, so that a password never travels in the clear unasked. They go
// unasked only to a server they are bound to (HttpLoginBinding.h); another server is asked about
// first where the run may ask, and gets nothing where it may not. A login typed when asked is
// for the server that asked and that operation only. It gives up with GIT_PASSTHROUGH and no
// credential.
int cred_acquire(git_credential** out, const char* url, const char* usernameFromUrl, unsigned int allowedTypes,
                 void* payload);
// The same decisions from the store alone: where cred_acquire would ask, it gives up.
int cred_acquire_store_only(git_credential** out, const char* url, const char* usernameFromUrl,
                            unsigned int allowedTypes, void* payload);

// Installs both as the handlers of the fetch callbacks (FetchCallbacks.h), and the answers to the
// git children's login questions (GitLoginRelay.h), which follow the same rules: the stored
// login over https to a server it is bound to, else the user is asked where the run allows it.
void installCredentialCallbacks();

// Forgets which logins servers refused (tests).
void forgetRefusedLogins();

// GUI thread only.
void promptUserName(PromptRequest request);
void promptPassword(PromptRequest request);
// The key selection dialog: the chosen public key path (then also the store's
// Credentials.ssh_key, saved), or "" when cancelled.
QString selectSshKeyDialog();

} // namespace brantel::remote
