#pragma once

#include <QList>
#include <QString>

#include <git2.h>

namespace brantel::remote {

class PushReporter;

// What the fallback needs of the failed libgit2 push.
struct PushFallbackContext {
    PushReporter* window = nullptr; // may be null
    git_repository* repository = nullptr;
    QString remote; // a configured name, or a URL
    QString branch;
};

// Pushes refs/heads/<branch> to the remote with libgit2 and, when the remote cannot be
// resolved or the connection or the transfer fails, with the git executable; a remote in a
// folder on this machine is pushed by git alone. A reference the remote refused is a failure,
// whenever Cancel came, and is not pushed again. Runs on the push thread; true when the push
// landed. A cancel before or right after connecting ends it without the fallback.
bool do_push(git_repository* repo, const char* remote, const char* branch, PushReporter* window);

// Runs "git push <remote> <branch>" in the repository's folder with the stored SSH key (ssh
// remotes) or the stored HTTPS user and password (https remotes only, through a one-call
// askpass script that holds neither). True when git exited normally with 0.
bool pushWithGitExecutable(const PushFallbackContext& context, const QString& reason);
// Runs "git push <remote> <branch>" for a remote in a folder on this machine: git's own
// receive-pack runs the folder's hooks, which libgit2's local transport skips.
bool pushToLocalFolder(const PushFallbackContext& context);

// "Push transport: <text>" on the info log, and the text in the window's log.
void logPushTransport(PushReporter* window, const QString& text);
void logPushFallbackBanner(PushReporter* window, const QString& reason);

// A reference the remote refused to update, with the remote's reason.
struct RefusedReference {
    QString reference;
    QString reason;
};

// One line per reference: "The remote refused <reference>: <reason>".
QString refusedReferencesText(const QList<RefusedReference>& refused);
// The references that "git push --porcelain" reports as rejected ("!" lines).
QList<RefusedReference> refusedInPorcelain(const QString& output);

// libgit2's push callbacks; the payload is the PushReporter.
int push_sideband_progress(const char* text, int length, void* payload);
int push_upload_progress(unsigned int current, unsigned int total, size_t bytes, void* payload);
int push_transfer_progress(const git_indexer_progress* stats, void* payload);
// Called by libgit2 once per pushed reference with the remote's verdict (status null: accepted);
// the refusals are collected for the push running on this thread.
int push_update_reference(const char* reference, const char* status, void* payload);

} // namespace brantel::remote
