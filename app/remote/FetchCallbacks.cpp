/*
 * Gives libgit2 plain functions to call during a fetch and passes its credential questions on to
 * handlers that can be set at run time. The two handler slots are independent and start out null.
 * The progress and reference callbacks only report, and keep no state between calls.
 */
#include "FetchCallbacks.h"

#include <atomic>
#include <cstdio>

#include "GuiEvents.h"
#include "Log.h"

namespace brantel::remote {

namespace {
// Atomic, because a handler may be installed on one thread while libgit2 calls from another.
std::atomic<git_credential_acquire_cb> credentialHandler{nullptr};
std::atomic<git_credential_acquire_cb> storeOnlyHandler{nullptr};
}

int credentialAcquireCallback(git_credential** out, const char* url, const char* usernameFromUrl,
                              unsigned int allowedTypes, void* payload)
{
    // Loaded once into a local, so that the handler tested is the one called, even if the slot is
    // cleared in between.
    if (git_credential_acquire_cb handler = credentialHandler.load())
        return handler(out, url, usernameFromUrl, allowedTypes, payload);
    return GIT_PASSTHROUGH;
}

void setCredentialAcquireHandler(git_credential_acquire_cb handler)
{
    credentialHandler.store(handler);
}

int credentialAcquireStoreOnlyCallback(git_credential** out, const char* url, const char* usernameFromUrl,
                                       unsigned int allowedTypes, void* payload)
{
    if (git_credential_acquire_cb handler = storeOnlyHandler.load())
        return handler(out, url, usernameFromUrl, allowedTypes, payload);
    return GIT_PASSTHROUGH;
}

void setCredentialAcquireStoreOnlyHandler(git_credential_acquire_cb handler)
{
    storeOnlyHandler.store(handler);
}

int fetchTransferProgressCallback(const git_indexer_progress* stats, void*)
{
    if (stats) {
        std::printf("Objects: %u/%u | Bytes: %zu", stats->received_objects, stats->total_objects,
                    stats->received_bytes);
        Vantorel::Log::infof("Objects: %u/%u | Bytes: %zu", stats->received_objects, stats->total_objects,
                             stats->received_bytes);
    }
    // Runs also when stats is null.
    brantel::processGuiEvents();
    return 0;
}

int fetchUpdateTipsCallback(const char* refname, const git_oid* oldId, const git_oid* newId, void*)
{
    // One byte more than the hex digits for the terminator; zero-filled, so a null id prints as
    // empty text.
    char oldHex[GIT_OID_HEXSZ + 1] = {};
    char newHex[GIT_OID_HEXSZ + 1] = {};
    if (oldId)
        git_oid_tostr(oldHex, sizeof oldHex, oldId);
    if (newId)
        git_oid_tostr(newHex, sizeof newHex, newId);
    // A null or all-zero old id means that the reference did not exist before.
    if (!oldId || git_oid_is_zero(oldId))
        std::printf("[new]     %.20s %s\n", newHex, refname ? refname : "");
    else
        std::printf("[updated] %.10s..%.10s %s\n", oldHex, newHex, refname ? refname : "");
    return 0;
}

} // namespace brantel::remote
