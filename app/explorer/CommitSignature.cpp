/*
 * Works out who a commit is made by and returns a libgit2 signature stamped with the current time.
 * Name and email are resolved separately: the ranked identity comes first, and the merged git
 * configuration fills in only a key that is still empty, so the two may come from different
 * sources.
 */
#include "CommitSignature.h"

#include <git2.h>

#include "CommitIdentity.h"

#include <string>

namespace brantel::explorer {

namespace {

// The key as the repository's whole configuration gives it, the user's and the system's files
// included: what git falls back to below the program's identity.
std::string configured(git_repository* repo, const char* key)
{
    git_config* config = nullptr;
    std::string text;
    // libgit2 hands out string pointers only from a snapshot, and the snapshot owns them, so the
    // value is copied into text before the free.
    if (repo && git_repository_config_snapshot(&config, repo) == 0) {
        const char* value = nullptr;
        if (git_config_get_string(&value, config, key) == 0 && value)
            text = value;
        git_config_free(config);
    }
    // A missing key is an expected result, so its error must not linger as libgit2's last message.
    git_error_clear();
    return text;
}

} // namespace

git::SignatureHandle commitSignature(git_repository* repo)
{
    const RepositoryCommitIdentity ranked = commitIdentityFor(git::repositoryOwnIdentity(repo));
    std::string name = ranked.identity.name.toStdString();
    std::string email = ranked.identity.email.toStdString();
    if (name.empty())
        name = configured(repo, "user.name");
    if (email.empty())
        email = configured(repo, "user.email");
    git_signature* raw = nullptr;
    if (name.empty() || email.empty()) {
        // Set after both lookups, because configured clears the last error. With both keys
        // missing, the name is the one reported.
        git_error_set_str(GIT_ERROR_CONFIG, name.empty() ? "config value 'user.name' was not found"
                                                         : "config value 'user.email' was not found");
        return git::SignatureHandle();
    }
    return git::SignatureHandle(git_signature_now(&raw, name.c_str(), email.c_str()) == 0 ? raw : nullptr);
}

} // namespace brantel::explorer
