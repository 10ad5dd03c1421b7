#pragma once

#include <git2.h>

#include <QString>

namespace brantel::remote {

class StepCallbacks;

// Fetches the remote (a configured name, else a URL as an anonymous remote) into repo with its
// configured refspecs and the credential callback. A repository whose HEAD does not resolve to
// a commit does not fetch. Blocks the caller for the whole transfer; true on success. failure,
// when given, receives why it failed (libgit2's words, or the program's for a refused host,
// certificate or login; no user-info of a URL). With watch given, the fetch's callbacks go
// through it (a fetch on a NetworkStepRun's worker).
bool do_fetch(git_repository* repo, const char* remote, QString* failure = nullptr, StepCallbacks* watch = nullptr);

// libgit2's fetch callbacks. The transfer callback's payload is a git_indexer_progress that
// receives a copy of the progress; all return 0 so that the fetch goes on.
int fetch_sideband_progress(const char* text, int length, void* payload);
int fetch_transfer_progress(const git_indexer_progress* stats, void* payload);

} // namespace brantel::remote
