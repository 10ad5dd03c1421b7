/*
 * Opens repositories through libgit2 and answers short questions about them: library version,
 * index conflicts, state name and the id of HEAD. The functions that take a path open the
 * repository through openRepository and hold it only for that one call, while those that take a
 * git_repository borrow the caller's handle. Failures come back as plain values (null, -1 or a
 * text) and libgit2's results are reported through checkGitError.
 */
#include "RepoHandles.h"

#include <git2.h>

#include <cstdio>

#include "Folder.h"
#include "Libgit2Support.h"
#include "Log.h"

using Vantorel::Log;
using Vantorel::Str;

namespace brantel::explorer {

using namespace brantel::git;

git_repository* openRepository(const Str& path)
{
    if (path.length() == 0)
        return nullptr;
    // libgit2 has to be initialized before any other call into it.
    ensureLibgit2Initialized();
    git_repository* repo = nullptr;
    const int result = git_repository_open_ext(&repo, path.c_str(), 0, nullptr);
    if (result != 0 || !repo) {
        Log::errorf("Error %d: Fail to open repo \"%s\"\n", result, path.c_str());
        if (repo)
            git_repository_free(repo);
        return nullptr;
    }
    return repo;
}

Str libgit2_version(int& major, int& minor, int& revision)
{
    git_libgit2_version(&major, &minor, &revision);
    Str text;
    text.format("libgit2 version : major %d minor %d rev %d", major, minor, revision);
    return text;
}

// Any code but 0 counts as a failure, a positive one too. Callers can therefore write "if
// (checkGitError(...)) return".
bool checkGitError(int code, const char* call)
{
    if (code == 0) {
        std::printf("success : %s\n", call);
        Log::debugf("success : %s\n", call);
        return false;
    }
    if (hasLastGitError()) {
        const char* message = lastGitErrorMessage();
        std::printf("error (%d) from %s : %s\n", code, call, message);
        Log::infof("error (%d) from %s : %s\n", code, call, message);
        Log::warningf("error (%d) from %s : %s\n", code, call, message);
    } else {
        std::printf("error (%d) from %s\n", code, call);
        Log::infof("error (%d) from %s\n", code, call);
        Log::warningf("error (%d) from %s\n", code, call);
    }
    return true;
}

int indexHasConflicts(const Str& path, Str* problem)
{
    RepositoryHandle repo(openRepository(path));
    if (!repo) {
        if (problem)
            *problem = Str(lastGitErrorMessage());
        return -1;
    }
    git_index* rawIndex = nullptr;
    const int loaded = git_repository_index(&rawIndex, repo.get());
    // The reason is copied before anything else runs, because a later libgit2 call may replace the
    // last error.
    if (loaded != 0 && problem)
        *problem = Str(lastGitErrorMessage());
    if (checkGitError(loaded, "load index"))
        return -1;
    IndexHandle index(rawIndex);
    return git_index_has_conflicts(index.get()) ? 1 : 0;
}

Str repositoryStateName(git_repository* repo)
{
    // The position in the table is the enumerator's value, from NONE = 0 to
    // APPLY_MAILBOX_OR_REBASE = 11, so the order must stay as it is.
    static const char* const names[] = {
        "GIT_REPOSITORY_STATE_NONE",
        "GIT_REPOSITORY_STATE_MERGE",
        "GIT_REPOSITORY_STATE_REVERT",
        "GIT_REPOSITORY_STATE_REVERT_SEQUENCE",
        "GIT_REPOSITORY_STATE_CHERRYPICK",
        "GIT_REPOSITORY_STATE_CHERRYPICK_SEQUENCE",
        "GIT_REPOSITORY_STATE_BISECT",
        "GIT_REPOSITORY_STATE_REBASE",
        "GIT_REPOSITORY_STATE_REBASE_INTERACTIVE",
        "GIT_REPOSITORY_STATE_REBASE_MERGE",
        "GIT_REPOSITORY_STATE_APPLY_MAILBOX",
        "GIT_REPOSITORY_STATE_APPLY_MAILBOX_OR_REBASE",
    };
    // A null repository gives -1 and so ends in the same fallback text as a negative error code or
    // a state past the table.
    const int state = repo ? git_repository_state(repo) : -1;
    if (state >= 0 && state < int(sizeof names / sizeof names[0]))
        return Str(names[state]);
    return Str("UNDEFINED STATE");
}

Str headShaOfRepository(git_repository* repo)
{
    git_oid oid;
    if (!repo || git_reference_name_to_id(&oid, repo, "HEAD") != 0)
        return Str("");
    // 40 hex digits and the terminating zero.
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &oid);
    std::printf("HEAD SHA hex string: %s\n", hex);
    return Str(hex);
}

Str headShaAtPath(const Str& path)
{
    // Checked first so that a missing path gives empty text without openRepository's error line.
    if (!Vantorel::fileExists(path))
        return Str("");
    RepositoryHandle repo(openRepository(path));
    if (!repo)
        return Str("");
    return headShaOfRepository(repo.get());
}

} // namespace brantel::explorer
