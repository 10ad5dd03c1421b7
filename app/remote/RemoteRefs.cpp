/*
 * Answers which commit a branch stands at, locally and on a remote, and how far two commits are
 * apart. ls_remote_head opens a handle and passes it to resolve_remote_head, which searches the
 * live listing for the branch and falls back to the remote-tracking reference. Live listings go
 * through listRemoteHeads and the shared RemoteManager, whose mutex guards the connections and the
 * flags that the lastRemote functions read afterwards. An atomic offline flag stops them before
 * the network is touched.
 */
#include "RemoteRefs.h"

#include <git2.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "ConnectionManager.h"
#include "RemoteTrust.h"
#include "RemoteUrls.h"
#include "FetchCallbacks.h"
#include "GitExecutable.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "UrlText.h"

namespace brantel::remote {

using Vantorel::Log;
using Vantorel::Str;

namespace {

// Atomic because it may be set on one thread while listings on others read it. It is read once per
// call, so switching it on does not stop a listing already past that check.
std::atomic<bool> offlineMode{false};

// Opens with no flags, so libgit2 also searches the parent folders: a path inside a working tree
// finds its repository. The result is an empty handle on failure, which callers must test.
git::RepositoryHandle openAt(const char* path)
{
    git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    if (!path || !*path || git_repository_open_ext(&raw, path, 0, nullptr) != 0) {
        Log::infof("Unable to open repository at %s: %s\n", path ? path : "", git::lastGitErrorMessage());
        return git::RepositoryHandle();
    }
    return git::RepositoryHandle(raw);
}

Str oidText(const git_oid* id)
{
    // Room for 40 hex digits and the closing zero. Zero-filled, so a null id gives an empty text.
    char hex[GIT_OID_HEXSZ + 1] = {};
    if (id)
        git_oid_tostr(hex, sizeof hex, id);
    return Str(hex);
}

// The target of the first entry named exactly `name`, or "".
Str findRefTarget(const RefList& refs, const std::string& name)
{
    for (const Vantorel::StrPair& entry : refs)
        if (entry.second == name.c_str())
            return entry.first;
    return Str("");
}

// Trailing slashes are dropped first, so "/work/repo//" is tested as "/work/repo", but a lone "/"
// is kept. The error_code form of exists makes an unreadable path read as false instead of
// throwing.
bool pathExists(const char* path)
{
    if (!path || !*path)
        return false;
    std::string text(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(text), error);
}

} // namespace

bool remoteOfflineMode()
{
    return offlineMode.load();
}

void setRemoteOfflineMode(bool offline)
{
    offlineMode.store(offline);
}

int fetch_local_refs(git_repository* repo, const char*, RefList& refs)
{
    refs.clear();
    // Owned here until the dispose at the end, so the loop leaves by break and not by return when
    // a lookup fails.
    git_strarray names{};
    if (const int error = git_reference_list(&names, repo); error != 0) {
        Log::error("Unable to get local references\n");
        return error;
    }
    int result = 0;
    for (size_t i = 0; i < names.count; ++i) {
        const char* name = names.strings[i];
        git_reference* raw = nullptr;
        if (const int error = git_reference_lookup(&raw, repo, name); error != 0) {
            Log::errorf("Unable to get local references lookup for '%s'\n", name);
            result = error;
            break;
        }
        git::ReferenceHandle reference(raw);
        Str target;
        if (git_reference_type(raw) == GIT_REFERENCE_SYMBOLIC) {
            // A symbolic reference is recorded by name and not followed: HEAD on main becomes
            // "Symbolic:refs/heads/main". Its first part is then no id, which a caller looking up
            // HEAD has to expect.
            target = (std::string("Symbolic:") + git_reference_symbolic_target(raw)).c_str();
        } else {
            git_object* peeled = nullptr;
            // Peeling turns an annotated tag into the commit it marks, so the id listed for it
            // differs from the id of the tag object itself.
            if (git_reference_peel(&peeled, raw, GIT_OBJECT_COMMIT) == 0) {
                git::ObjectHandle commit(peeled);
                target = oidText(git_object_id(peeled));
            } else {
                // A tag of a tree or blob: keep the reference's own target.
                target = git_reference_target(raw) ? oidText(git_reference_target(raw)) : Str("");
            }
        }
        refs.append(Vantorel::StrPair{target, Str(name)});
    }
    git_strarray_dispose(&names);
    return result;
}

namespace {

// The heads the remote advertises, each given to take, listed live through the connection
// cache (see fetch_remote_refs).
int listRemoteHeads(git_repository* repo, const char* remoteName, bool interactive,
                    const std::function<void(const git_remote_head&)>& take)
{
    // Only the count is wanted here: a repository without any configured remote is answered before
    // the connection cache is touched, even when remoteName is a URL.
    git_strarray remotes{};
    if (git_remote_list(&remotes, repo) != 0) {
        Log::infof("Error listing remotes: %s\n",
                   withoutUrlUserInfo(std::string_view(git::lastGitErrorMessage())).c_str());
        Log::info("Repository is local only, no remotes defined.\n");
        return -1;
    }
    const size_t remoteCount = remotes.count;
    git_strarray_dispose(&remotes);
    if (remoteCount == 0) {
        Log::info("Repository is local only, no remotes defined.\n");
        return -1;
    }
    if (!remoteName) {
        Log::info("Repository remote name is null.\n");
        return -1;
    }
    // Tested before the cache is asked, so offline mode neither connects nor serves a connection
    // that is still open.
    if (remoteOfflineMode())
        return -1;

    // The live listing reuses the program-wide connection; its lock keeps the remote alive
    // while its heads are read (the transport's copy, no network), and is let go for a connect.
    git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
    // The choice of callback is what keeps background listings silent: the store-only one is used
    // unless the caller allows questions.
    callbacks.credentials = interactive ? credentialAcquireCallback : credentialAcquireStoreOnlyCallback;
    callbacks.certificate_check = certificateCheckCallback;
    RemoteManager& cache = RemoteManager::instance();
    RemoteManager::Hold held(cache.mutex());
    // The hold is passed in because getRemote may let go of the lock while it connects; once it
    // returns, the remote is used under the hold until this function ends. A null remote covers
    // both a failed connect and a recent failure answered again.
    git_remote* remote = cache.getRemote(held, repo, remoteName, &callbacks, interactive);
    if (!remote)
        return -1;

    const git_remote_head** heads = nullptr;
    size_t headCount = 0;
    if (const int error = git_remote_ls(&heads, &headCount, remote); error != 0) {
        Log::info("FAILED in fetch_remote_refs git_remote_ls\n");
        Log::warning("FAILED in fetch_remote_refs git_remote_ls\n");
        return error;
    }
    // The heads belong to the remote and are valid only while the lock is held, so take must copy
    // what it keeps. It also runs under that lock, so it should be quick.
    for (size_t i = 0; i < headCount; ++i)
        take(*heads[i]);
    return 0;
}

} // namespace

int fetch_remote_refs(git_repository* repo, const char* remoteName, RefList& refs, bool interactive)
{
    // Emptied before anything can fail, so a caller never finds an earlier listing's entries next
    // to an error code.
    refs.clear();
    return listRemoteHeads(repo, remoteName, interactive, [&refs](const git_remote_head& head) {
        refs.append(Vantorel::StrPair{oidText(&head.oid), Str(head.name)});
    });
}

namespace {

// The repository on this machine that remoteName's URL names, opened as git reaches it (a
// relative path from the repository's folder); empty for any other URL or one that does not open.
git::RepositoryHandle localRemoteRepository(git_repository* repo, const char* remoteName)
{
    // Only a configured remote is looked up; a URL passed as remoteName fails here and the caller
    // takes the connecting road.
    git_remote* raw = nullptr;
    if (git_remote_lookup(&raw, repo, remoteName) != 0)
        return {};
    const git::RemoteHandle remote(raw);
    const char* url = git_remote_url(remote.get());
    const QString folder = localFolderOfUrl(resolvedRemoteUrl(repo, QString::fromUtf8(url ? url : "")));
    git_repository* opened = nullptr;
    // NO_SEARCH is needed here: without it a folder that holds no repository but lies inside one
    // would open the enclosing repository and answer with the wrong references.
    if (folder.isEmpty() ||
        git_repository_open_ext(&opened, folder.toUtf8().constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return {};
    return git::RepositoryHandle(opened);
}

} // namespace

int fetch_remote_ref(git_repository* repo, const char* remoteName, const char* ref, Str& id)
{
    id = Str("");
    // A remote on this machine is asked for the one reference: a connect to it reads and peels
    // every reference it holds, thousands on a clone of a busy project. One that does not open
    // takes the connect's road, which records its failure.
    if (remoteName && !remoteOfflineMode()) {
        // Once the local repository opens, the answer is 0 even when it lacks ref, and an empty id
        // tells that. This road does not touch the connection cache, so the lastRemote functions
        // still describe an earlier listing.
        if (const git::RepositoryHandle local = localRemoteRepository(repo, remoteName)) {
            git_oid target;
            if (git_reference_name_to_id(&target, local.get(), ref) == 0)
                id = oidText(&target);
            return 0;
        }
    }
    // Only the one head is copied: a remote may advertise thousands.
    return listRemoteHeads(repo, remoteName, false, [&id, ref](const git_remote_head& head) {
        // An id already found is kept, so the first head of that exact name wins. strcmp makes the
        // match exact: refs/heads/main does not match refs/heads/main-old.
        if (id.isEmpty() && std::strcmp(head.name, ref) == 0)
            id = oidText(&head.oid);
    });
}

namespace {

// A flag of the cached manager of repo's remote; false when there is none.
bool managerFlag(git_repository* repo, const char* remoteName, bool ConnectionManager::*flag)
{
    // The manager is found by the repository's git folder and the remote's name, so the same
    // spelling of the name must be passed as for the listing. A null repo or name becomes an empty
    // key.
    const char* path = repo ? git_repository_path(repo) : nullptr;
    RemoteManager& cache = RemoteManager::instance();
    // Held until the flag is read, not just for the lookup, since the manager belongs to the cache
    // and another thread's listing may change it.
    std::lock_guard guard(cache.mutex());
    const ConnectionManager* manager = cache.findConnectionManager(path ? path : "", remoteName ? remoteName : "");
    return manager && manager->*flag;
}

} // namespace

bool lastRemoteAnswerReused(git_repository* repo, const char* remoteName)
{
    // Reads what the latest listing left behind, so it should be asked right after that listing;
    // another one for the same remote in between replaces the answer. The two functions below work
    // the same way.
    return managerFlag(repo, remoteName, &ConnectionManager::lastAnswerReused);
}

bool lastRemoteNeedsLogin(git_repository* repo, const char* remoteName)
{
    return managerFlag(repo, remoteName, &ConnectionManager::lastFailureNeedsLogin);
}

bool lastRemoteAccessRefused(git_repository* repo, const char* remoteName)
{
    return managerFlag(repo, remoteName, &ConnectionManager::lastFailureAccessRefused);
}

Str find_ref_target(const RefList& refs, const char* remoteName, const char* branch, bool remoteTracking)
{
    if (!branch || !*branch)
        return Str("");
    // For "origin" and "main" this builds refs/remotes/origin/main when remoteTracking is set,
    // else refs/heads/main, where the remote's name plays no part.
    const std::string name = remoteTracking ? "refs/remotes/" + std::string(remoteName ? remoteName : "") + "/" + branch
                                            : "refs/heads/" + std::string(branch);
    return findRefTarget(refs, name);
}

Str resolve_remote_head(git_repository* repo, const char* remoteName, const char* branch, bool useLive,
                        bool* reachable)
{
    // Set first, so that every return finds it written. It becomes true as soon as the listing
    // succeeds, even if the branch is missing there and the id returned comes from the tracking
    // reference.
    if (reachable)
        *reachable = false;
    // For the log only; the lookups need the name as it was given, user info included.
    const std::string shownRemote = withoutUrlUserInfo(std::string_view(remoteName ? remoteName : ""));
    RefList refs;
    if (useLive) {
        // Nobody watches these listings: they never prompt.
        if (fetch_remote_refs(repo, remoteName, refs, false) != 0) {
            Log::infof("Unable to use remote references (%s), falling back to local\n", shownRemote.c_str());
            Log::debugf("Unable to use remote references (%s), falling back to local\n", shownRemote.c_str());
            Log::warningf("Unable to use remote references (%s), falling back to local\n", shownRemote.c_str());
        } else {
            if (reachable)
                *reachable = true;
            // A remote advertises its branches under refs/heads, hence false here; the fallback at
            // the end searches this repository's copy under refs/remotes and passes true.
            Str id = find_ref_target(refs, remoteName, branch, false);
            if (!id.isEmpty())
                return id;
            Log::infof("Remote branch '%s/%s' was not found in live refs, falling back to local tracking refs\n",
                       shownRemote.c_str(), branch ? branch : "");
        }
    }
    // refs may still hold the live listing; fetch_local_refs empties it first, so the two are not
    // mixed.
    if (fetch_local_refs(repo, nullptr, refs) != 0)
        return Str("");
    return find_ref_target(refs, remoteName, branch, true);
}

Str ls_remote_head(const char* path, const char* remoteName, const char* branch, bool* liveListed)
{
    return ls_remote_head(path, remoteName, branch, true, liveListed);
}

Str ls_remote_head(const char* path, const char* remoteName, const char* branch, bool useLive, bool* liveListed)
{
    if (liveListed)
        *liveListed = false;
    // Must come before openAt, whose search through parent folders could otherwise find another
    // repository above a folder that has been deleted.
    if (!pathExists(path))
        return Str("");
    git::RepositoryHandle repo = openAt(path);
    if (!repo)
        return Str("");
    return resolve_remote_head(repo.get(), remoteName, branch, useLive, liveListed);
}

namespace {

// git's own count, `git rev-list --left-right --count local...upstream`: a shallow history ends
// at commits whose parents are not here, which git reads from the shallow file and libgit2 1.5
// does not (its walk fails at the boundary).
bool countWithGit(const char* path, const char* localId, const char* upstreamId, int& ahead, int& behind)
{
    // The three dots ask for the commits on either side that the other lacks. For an output of
    // "3\t1\n", trimming and splitting at the tab gives 3 for the left side, local, so ahead is 3,
    // and 1 for the right, so behind is 1.
    ChildProcessRequest request;
    request.program = resolveGitExecutable();
    request.arguments = {QStringLiteral("-C"), QString::fromUtf8(path), QStringLiteral("rev-list"),
                         QStringLiteral("--left-right"), QStringLiteral("--count"),
                         QStringLiteral("%1...%2").arg(QLatin1String(localId), QLatin1String(upstreamId))};
    const ChildProcessOutcome outcome = runChildProcess(request);
    const QList<QByteArray> counts = outcome.standardOutput.trimmed().split('\t');
    if (!outcome.normalExit || outcome.exitCode != 0 || counts.size() != 2)
        return false;
    bool aheadRead = false;
    bool behindRead = false;
    const int left = counts.at(0).toInt(&aheadRead);
    const int right = counts.at(1).toInt(&behindRead);
    if (!aheadRead || !behindRead)
        return false;
    // Written only once both numbers are read, so on any failure the caller's -1 values stand.
    ahead = left;
    behind = right;
    return true;
}

bool isObjectId(const char* text)
{
    // The length is tested as well because git_oid_fromstr reads just the first 40 characters and
    // would accept a longer text. Abbreviated ids and texts such as "Symbolic:refs/heads/main" are
    // refused.
    git_oid id;
    return text && std::strlen(text) == GIT_OID_HEXSZ && git_oid_fromstr(&id, text) == 0;
}

} // namespace

Str getAheadBehind(const char* path, const char* localId, const char* upstreamId, int& ahead, int& behind)
{
    git::RepositoryHandle repo = openAt(path);
    if (!repo)
        return Str("");
    // -1 marks "not counted" and stays unless one of the branches below succeeds, which is how 0
    // and 0, meaning equal, is told apart from failure.
    ahead = -1;
    behind = -1;
    git_oid local, upstream;
    size_t aheadCount = 0, behindCount = 0;
    if (!isObjectId(localId) || !isObjectId(upstreamId)) {
        // Nothing to count: the ids are not commits' ids.
    } else if (git_repository_is_shallow(repo.get()) == 1) {
        // The result need not be tested: a failed count leaves both at -1, which the text below
        // reports. A negative answer from git_repository_is_shallow is an error and goes on to
        // libgit2's count.
        countWithGit(path, localId, upstreamId, ahead, behind);
    } else if (git_oid_fromstr(&local, localId) == 0 && git_oid_fromstr(&upstream, upstreamId) == 0 &&
               git_graph_ahead_behind(&aheadCount, &behindCount, repo.get(), &local, &upstream) == 0) {
        ahead = static_cast<int>(aheadCount);
        behind = static_cast<int>(behindCount);
    }
    // Counts of 3 and 1 give "ahead 3, behind 1", 3 and 0 give "ahead 3", 0 and 1 give "behind 1".
    // The test for negatives comes first, since -1 would otherwise fall through to the empty text
    // that means equal.
    Str text;
    if (ahead < 0 || behind < 0)
        text = "(fetch for more info)";
    else if (ahead > 0 && behind > 0)
        text.format("ahead %d, behind %d", ahead, behind);
    else if (ahead > 0)
        text.format("ahead %d", ahead);
    else if (behind > 0)
        text.format("behind %d", behind);
    else
        text = "";
    return text;
}

} // namespace brantel::remote
