/*
 * Gives the tree a narrow set of functions over the explorer and libgit2. The first group writes
 * or reads the explorer's own fields; the second takes a repository path and works without an
 * explorer. Lookups that find nothing return an empty string and no error, so callers test for
 * empty.
 */
#include "ExplorerBinding.h"

#include <git2.h>

#include <string>

#include "Corvane.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "RemoteNames.h"
#include "RemoteRefs.h"
#include "RepoHandles.h"
#include "Str.h"
#include "UrlText.h"

using Vantorel::orEmpty;

namespace brantel::tree {

using brantel::git::RemoteHandle;
using brantel::git::RepositoryHandle;
using Vantorel::Log;
using Vantorel::Str;

namespace {

// Yields an empty handle for an empty path, a failed library start or a path that does not open,
// and logs nothing. Callers must test the handle before using it.
RepositoryHandle openQuietly(const Str& path) {
    if (path.isEmpty() || !brantel::git::ensureLibgit2Initialized())
        return RepositoryHandle();
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, orEmpty(path)) != 0)
        return RepositoryHandle();
    return RepositoryHandle(raw);
}

// The value is copied because libgit2 owns the entry and keeps it only for the length of the
// callback. A key without a value becomes an empty string.
int firstUrl(const git_config_entry* entry, void* payload) {
    *static_cast<std::string*>(payload) = entry->value ? entry->value : "";
    return 1; // stop at the first
}

} // namespace

void setExplorerTargetRemote(Corvane& explorer, const Str& remote) {
    explorer.targetRemote = remote;
}

void setExplorerClonePath(Corvane& explorer, const Str& path) {
    explorer.clonePath = path;
}

void setExplorerRemoteMode(Corvane& explorer, bool remote) {
    explorer.isRemoteMode = remote;
}

void setExplorerSkellanRepo(Corvane& explorer, const brantel::explorer::SkellanRepo& repo) {
    explorer.currentRepo = repo;
    // Any user name or password within the remote's address is removed before it is logged; keep
    // that call if the message is changed.
    Log::infof("Skellan repository %s path %s branch %s remote %s (%s) server %s\n", orEmpty(repo.repoName),
               orEmpty(repo.localPath), orEmpty(repo.branch), orEmpty(repo.remoteName),
               brantel::withoutUrlUserInfo(std::string_view(orEmpty(repo.remote))).c_str(),
               orEmpty(repo.serverName));
}

Str explorerRemoteHead(Corvane& explorer, const Str& branch) {
    Str head;
    Str branchId;
    const Str branchRef = Str("refs/heads/") + branch;
    for (const Vantorel::StrPair& entry : explorer.remoteReferences) {
        // An entry holds the id first and the reference name second. With HEAD at a1 and
        // refs/heads/main at a1, asking for main gives a1; were main at b2, the answer would be
        // empty, as it is when the listing has no HEAD.
        if (entry.second == "HEAD" && head.isEmpty())
            head = entry.first;
        else if (entry.second == branchRef && branchId.isEmpty())
            branchId = entry.first;
    }
    if (!branchId.isEmpty() && branchId == head)
        return branchId;
    return Str("");
}

bool explorerRemoteUnavailable(const Corvane& explorer) {
    return explorer.remoteUnavailable;
}

Str configFileUrl(const Str& path) {
    if (path.isEmpty() || !brantel::git::ensureLibgit2Initialized())
        return Str("");
    std::string base = orEmpty(path);
    std::string file = base + "/.git/config";
    git_config* config = nullptr;
    if (git_config_open_ondisk(&config, file.c_str()) != 0) {
        file = base + "/config";
        if (git_config_open_ondisk(&config, file.c_str()) != 0)
            return Str("");
    }
    std::string url;
    // The pattern matches a key of any section that ends in ".url", such as remote.origin.url. The
    // callback stops the walk on purpose with a nonzero value, so the result is not treated as an
    // error.
    git_config_foreach_match(config, "\\.url$", firstUrl, &url);
    git_config_free(config);
    return Str(url.c_str());
}

QStringList listRepositoryRemotes(const Str& path) {
    return brantel::remote::listRepositoryRemotes(QString::fromUtf8(orEmpty(path)));
}

Str remoteHeadId(const Str& path, const Str& remote, const Str& branch, bool& liveUsed) {
    // Cleared before the early return, so that the caller never reads a value left from an earlier
    // call.
    liveUsed = false;
    if (remote.isEmpty())
        return Str("");
    return brantel::remote::ls_remote_head(orEmpty(path), orEmpty(remote), orEmpty(branch), &liveUsed);
}

Str localTrackingHead(const Str& path, const Str& remote, const Str& branch) {
    if (remote.isEmpty() || branch.isEmpty())
        return Str("");
    RepositoryHandle repo = openQuietly(path);
    if (!repo)
        return Str("");
    // Remote "origin" and branch "main" give refs/remotes/origin/main. This is what the last fetch
    // or push recorded and may lag behind the server.
    const std::string name = std::string("refs/remotes/") + orEmpty(remote) + "/" + orEmpty(branch);
    git_oid id;
    if (git_reference_name_to_id(&id, repo.get(), name.c_str()) != 0)
        return Str("");
    // One byte more than the id's hex digits, for the terminator; git_oid_tostr cuts the id short
    // in a smaller buffer.
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &id);
    return Str(hex);
}

} // namespace brantel::tree
