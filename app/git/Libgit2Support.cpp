/*
 * Wraps libgit2's process-wide setup, its last-error lookup and its checkout options. The error
 * helpers read what libgit2 last recorded and accept that there may be none, while the checkout
 * watcher puts itself in front of a progress callback to record the written paths.
 */
#include "Libgit2Support.h"

#include <mutex>

#include "NetworkStep.h"

namespace brantel::git {

bool ensureLibgit2Initialized()
{
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] {
        // git_libgit2_init returns the number of initialisations, or a negative error. A failure
        // is remembered and not tried again.
        initialized = git_libgit2_init() > 0;
        // Every transport's TCP goes through the program's stream: bounded connects and reads.
        if (initialized)
            installBoundedSocketStream();
    });
    return initialized;
}

const char* lastGitErrorMessage()
{
    const git_error* error = git_error_last();
    return error && error->message ? error->message : "";
}

bool hasLastGitError()
{
    const git_error* error = git_error_last();
    return error && error->message && error->message[0];
}

int lastGitErrorClass()
{
    const git_error* error = git_error_last();
    return error ? error->klass : GIT_ERROR_NONE;
}

git_checkout_options makeCheckoutOptions(CheckoutMode mode, unsigned int extraFlags)
{
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = (mode == CheckoutMode::Force ? GIT_CHECKOUT_FORCE : GIT_CHECKOUT_SAFE) | extraFlags;
    return options;
}

void CheckoutWrites::watch(git_checkout_options& options)
{
    // Saved before being replaced, so a callback set earlier still runs. The options then point to
    // this object, which must stay in place until the checkout ends.
    forwardTo = options.progress_cb;
    forwardPayload = options.progress_payload;
    options.progress_cb = progress;
    options.progress_payload = this;
}

void CheckoutWrites::progress(const char* path, size_t completed, size_t total, void* payload)
{
    auto* writes = static_cast<CheckoutWrites*>(payload);
    // libgit2 reports once without a path before it starts, then once for each path it writes.
    if (path) {
        ++writes->paths;
        writes->written.emplace_back(path);
    }
    if (writes->forwardTo)
        writes->forwardTo(path, completed, total, writes->forwardPayload);
}

} // namespace brantel::git
