/*
 * Runs one blocking fetch through libgit2 and turns its outcome into log lines, console output and
 * a failure text. do_fetch first makes sure HEAD leads to an id, then finds or creates the remote,
 * settles its URL and opens a RemoteAttempt that stays current on this thread while
 * git_remote_fetch calls back. The transfer callback copies libgit2's counters into a struct on
 * do_fetch's stack, from which the closing summary is printed.
 */
#include "RemoteFetch.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "FetchCallbacks.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "HttpAccessRefusal.h"
#include "NetworkStepRun.h"
#include "RemoteAttempt.h"
#include "RemoteTrust.h"
#include "RemoteUrls.h"
#include "UrlText.h"

namespace brantel::remote {

using Vantorel::Log;

namespace {

// A remote may be given as a URL that carries a user name or token.
std::string shown(const char* text)
{
    return withoutUrlUserInfo(std::string_view(text ? text : ""));
}

bool headResolves(git_repository* repo)
{
    // Follows HEAD by one symbolic step. In a new repository without commits HEAD names, say,
    // refs/heads/main, which does not exist yet: the second lookup fails and the answer is false.
    // A detached HEAD has its id at once and skips that step.
    git_reference* raw = nullptr;
    if (git_reference_lookup(&raw, repo, "HEAD") != 0) {
        Log::error("Unable to lookup reference for HEAD");
        return false;
    }
    git::ReferenceHandle head(raw);
    if (git_reference_type(raw) == GIT_REFERENCE_SYMBOLIC) {
        const char* target = git_reference_symbolic_target(raw);
        std::printf("Head is a symbolic refence to %s\n", target);
        git_reference* resolved = nullptr;
        if (git_reference_lookup(&resolved, repo, target) != 0) {
            Log::errorf("Unable to lookup symbolic reference to HEAD=>%s\n", target);
            return false;
        }
        // target belongs to the symbolic reference that head held until now, so it must not be
        // used past this assignment.
        head = git::ReferenceHandle(resolved);
    }
    if (!git_reference_target(head.get())) {
        Log::error("HEAD reference id is NULL, failed to find checkout/merge status\n");
        return false;
    }
    return true;
}

} // namespace

int fetch_sideband_progress(const char* text, int length, void*)
{
    // The text comes with a length and no promise of a closing zero, so it must not be printed
    // directly. The test for a positive length also keeps length - 1 from wrapping to a huge
    // size_t.
    const std::string message = (text && length > 0) ? std::string(text, size_t(length - 1)) : std::string();
    std::printf("fetch_sideband_progress : remote: '%s'\n", message.c_str());
    Log::info(Vantorel::Str("fetch_sideband_progress : remote: ") + message.c_str() + "\n");
    std::string lower = message;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Matches the word anywhere and in any case, and only adds log lines: the server's wording
    // does not decide whether the fetch fails, git_remote_fetch's result does.
    if (lower.find("error") != std::string::npos) {
        std::printf("fetch_sideband_progress : error: '%s'\n", message.c_str());
        Log::info(Vantorel::Str("fetch_sideband_progress : error: ") + message.c_str());
    }
    return 0;
}

int fetch_transfer_progress(const git_indexer_progress* stats, void* payload)
{
    auto* progress = static_cast<git_indexer_progress*>(payload);
    if (!progress) {
        std::printf("fetch_transfer_progress: ERROR - fetch_progress_data pointer is null!\n");
        Log::info("fetch_transfer_progress: ERROR - fetch_progress_data pointer is null!\n");
        return 0;
    }
    if (stats)
        *progress = *stats;
    // The total is 0 until the size of the pack is known, hence the guard against dividing by it.
    // With 50 of 200 objects received this gives 5000 / 200 = 25.
    const unsigned int percent = progress->total_objects ? progress->received_objects * 100u / progress->total_objects : 0;
    std::printf("Fetch progress: %u%% (%u/%u objects received, %zu bytes)\n", percent, progress->received_objects,
                progress->total_objects, progress->received_bytes);
    Log::infof("Fetch progress: %u%% (%u/%u objects received, %zu bytes)\n", percent, progress->received_objects,
               progress->total_objects, progress->received_bytes);
    return 0;
}

bool do_fetch(git_repository* repo, const char* remoteName, QString* failure, StepCallbacks* watch)
{
    const std::string name = shown(remoteName);
    std::printf("do_fetch('%s')\n", name.c_str());
    if (!repo || !remoteName || !headResolves(repo)) {
        if (failure)
            *failure = QStringLiteral("the repository has no commit to fetch for");
        return false;
    }
    std::printf("Fetching %s for repo %p\n", name.c_str(), static_cast<void*>(repo));

    git_remote* raw = nullptr;
    // A name that is not configured is taken as a URL or path. The failure text is stripped of
    // user info because libgit2's message may repeat that URL.
    if (git_remote_lookup(&raw, repo, remoteName) != 0 &&
        git_remote_create_anonymous(&raw, repo, resolvedRemoteUrl(repo, QString::fromUtf8(remoteName)).toUtf8().constData()) != 0) {
        if (failure)
            *failure = QString::fromStdString(shown(git::lastGitErrorMessage()));
        return false;
    }
    git::RemoteHandle remote(raw);
    resolveRemoteUrls(raw, repo);
    // Built after resolveRemoteUrls, so that the certificate and login settings are looked up for
    // the URL raw holds then. It has to outlive git_remote_fetch, whose callbacks find it through
    // RemoteAttempt::current(), and it is used once more to explain a failure.
    const RemoteAttempt attempt(repo, QString::fromUtf8(git_remote_url(raw) ? git_remote_url(raw) : ""));

    git_indexer_progress progress{};
    git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
    options.callbacks.sideband_progress = fetch_sideband_progress;
    options.callbacks.credentials = credentialAcquireCallback;
    options.callbacks.certificate_check = certificateCheckCallback;
    options.callbacks.transfer_progress = fetch_transfer_progress;
    options.callbacks.update_tips = fetchUpdateTipsCallback;
    // libgit2 hands this one pointer to every callback in the struct, and fetch_transfer_progress
    // casts it to git_indexer_progress, so its type cannot change on one side alone.
    options.callbacks.payload = &progress;
    // Comes last, once the callbacks and the payload are filled in: a callback assigned afterwards
    // would replace what wrap put there.
    if (watch)
        watch->wrap(options.callbacks);

    const int result = git_remote_fetch(raw, nullptr, &options, "fetch");
    if (result != 0) {
        // libgit2 keeps one last error per thread, and a later call may overwrite it, so the
        // message is copied before anything else runs.
        const git_error* error = git_error_last();
        const std::string message = error && error->message ? shown(error->message) : std::string();
        const char* separator = message.empty() ? "" : " - ";
        std::fprintf(stderr, "%s [%d]%s%s\n", "remote fetch", result, separator, message.c_str());
        Log::errorf("%s [%d]%s%s\n", "remote fetch", result, separator, message.c_str());
        if (failure)
            *failure = message.empty() ? QStringLiteral("libgit2 gave no reason (error %1)").arg(result)
                                       : withHttpAccessRefusalExplained(QString::fromStdString(message), &attempt);
        return false;
    }
    Log::infof("success %s\n", "remote fetch");
    // local_objects counts objects taken from this repository to complete a thin pack. When the
    // transfer callback never ran, progress still holds its zeros and the line reads 0/0 objects
    // in 0 bytes.
    if (progress.local_objects > 0)
        std::printf("\rReceived %u/%u objects in %zu bytes (used %u local objects)\n", progress.indexed_objects,
                    progress.total_objects, progress.received_bytes, progress.local_objects);
    else
        std::printf("\rReceived %u/%u objects in %zu bytes\n", progress.indexed_objects, progress.total_objects,
                    progress.received_bytes);
    return true;
}

} // namespace brantel::remote
