#pragma once

#include "List.h"
#include "Str.h"
#include "StrPair.h"

struct git_repository;

namespace brantel::remote {

// One entry per reference: first the target (40 hex digits, or "Symbolic:" and the target name
// of a symbolic local reference), second the full reference name (refs/heads/main, HEAD, ...).
using RefList = Vantorel::List<Vantorel::StrPair>;

// Every local reference of repo into refs (emptied first), direct ones peeled to their commit.
// 0, or libgit2's error code (the entries added so far stay). path is not used.
int fetch_local_refs(git_repository* repo, const char* path, RefList& refs);

// The references the remote advertises, listed live through the program-wide connection cache
// (a connection is reused for 30 seconds; a connect takes up to 6 seconds, a remote that
// failed moments ago answers at once with that failure). -1 when the repository has no remotes, the name is null, the program is offline or
// the remote cannot be reached; libgit2's code when the listing fails; else 0. Call only with a
// handle no other thread uses.
// interactive: missing credentials may be asked for (on the GUI thread); otherwise, and by
// default, only the credentials store answers.
int fetch_remote_refs(git_repository* repo, const char* remoteName, RefList& refs, bool interactive = false);

// The id the remote advertises for ref (a full name: refs/heads/main), listed live as
// fetch_remote_refs lists, never prompting (a repository on this machine is read for that one
// reference): its code, and on 0 the id, empty when the remote does not advertise ref.
int fetch_remote_ref(git_repository* repo, const char* remoteName, const char* ref, Vantorel::Str& id);

// The id of refs/remotes/<remote>/<branch> (remoteTracking) or refs/heads/<branch> in refs;
// empty for an empty branch or when no entry has that exact name.
Vantorel::Str find_ref_target(const RefList& refs, const char* remoteName, const char* branch, bool remoteTracking);

// The commit id of <remote>/<branch>: from the live listing (useLive), else from the
// remote-tracking reference. reachable, when given, tells whether the live listing succeeded.
// Live listings from here never prompt for credentials.
Vantorel::Str resolve_remote_head(git_repository* repo, const char* remoteName, const char* branch, bool useLive,
                                  bool* reachable = nullptr);

// resolve_remote_head on a handle of its own, so any thread may call it. Empty when the path
// does not exist (the network is not touched) or cannot be opened. The first form lists live.
Vantorel::Str ls_remote_head(const char* path, const char* remoteName, const char* branch,
                             bool* liveListed = nullptr);
Vantorel::Str ls_remote_head(const char* path, const char* remoteName, const char* branch, bool useLive,
                             bool* liveListed);

// Whether the last live listing of repo's remote made no attempt and stood on the failure of
// the one before (see ConnectionManager).
bool lastRemoteAnswerReused(git_repository* repo, const char* remoteName);
// Whether the last live listing of repo's remote failed because the server wants a login that
// neither the store nor anybody gave (it answered; it is not offline).
bool lastRemoteNeedsLogin(git_repository* repo, const char* remoteName);
// Whether it failed because the server refused access (403) for the login it was given.
bool lastRemoteAccessRefused(git_repository* repo, const char* remoteName);

// How far localId is ahead of and behind upstreamId (40-hex ids): "ahead %d", "behind %d",
// "ahead %d, behind %d", "" when equal, "(fetch for more info)" with both counts -1 when they
// cannot be computed (an id unknown to the repository). A shallow repository is counted by git
// (`rev-list --left-right --count`), which knows where its history was cut. Opens its own handle;
// when the repository cannot be opened the result is "" and the counts are left unchanged.
Vantorel::Str getAheadBehind(const char* path, const char* localId, const char* upstreamId, int& ahead, int& behind);

// The program's offline mode: live listings are refused while it is on. Safe on any thread.
bool remoteOfflineMode();
void setRemoteOfflineMode(bool offline);

} // namespace brantel::remote
