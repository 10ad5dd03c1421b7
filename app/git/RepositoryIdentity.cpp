/*
 * Reads names, emails and single keys out of git's configuration for a repository, or for the user
 * when there is none. The repository's own identity is put together from its files on a
 * configuration made here, while configuredValue takes the merged view of the levels. A failure
 * gives empty fields or an empty string, never an error code, and libgit2's last error is cleared
 * so that it does not show up in a later message.
 */
#include "RepositoryIdentity.h"

#include "Libgit2Support.h"

namespace brantel::git {

namespace {

using ConfigHandle = GitHandle<git_config, git_config_free>;

// An empty value names no one: git would refuse it, so it stands for nothing here.
std::string valueOf(git_config* config, const char* key)
{
    // The buffer is disposed on both ways out, since libgit2 may have allocated it; the text is
    // copied before that. A missing key leaves the text empty.
    git_buf value = GIT_BUF_INIT;
    std::string text;
    if (git_config_get_string_buf(&value, config, key) == 0 && value.ptr)
        text.assign(value.ptr, value.size);
    git_buf_dispose(&value);
    git_error_clear();
    return text;
}

} // namespace

OwnIdentity repositoryOwnIdentity(git_repository* repo)
{
    OwnIdentity identity;
    if (!repo)
        return identity;
    // libgit2 1.5 reads no config.worktree, so the two files are put together here, at levels in
    // git's order; a file that does not exist adds nothing. Includes are read relative to each.
    git_config* raw = nullptr;
    if (git_config_new(&raw) != 0)
        return identity;
    ConfigHandle config(raw);
    // Both paths end in a slash, so the file names are simply appended. In a linked worktree they
    // differ: the config file is shared, config.worktree belongs to the one worktree.
    const char* common = git_repository_commondir(repo);
    const char* own = git_repository_path(repo);
    if (!common || !own)
        return identity;
    const std::string local = std::string(common) + "config";
    if (git_config_add_file_ondisk(config.get(), local.c_str(), GIT_CONFIG_LEVEL_LOCAL, repo, 0) != 0) {
        git_error_clear();
        return identity;
    }
    int worktreeConfig = 0;
    if (git_config_get_bool(&worktreeConfig, config.get(), "extensions.worktreeConfig") != 0)
        worktreeConfig = 0;
    git_error_clear();
    // Adding the file at a higher level than the shared one makes its value win: with a name in
    // both files, valueOf gets the worktree's. If it cannot be added, the shared file alone
    // answers.
    if (worktreeConfig) {
        const std::string worktree = std::string(own) + "config.worktree";
        if (git_config_add_file_ondisk(config.get(), worktree.c_str(), GIT_CONFIG_LEVEL_APP, repo, 0) != 0)
            git_error_clear();
    }
    identity.name = valueOf(config.get(), "user.name");
    identity.email = valueOf(config.get(), "user.email");
    return identity;
}

OwnIdentity repositoryOwnIdentity(const std::string& folder, bool gitDirectory)
{
    if (folder.empty() || !ensureLibgit2Initialized())
        return {};
    git_repository* raw = nullptr;
    // With NO_SEARCH the folder itself must be the git directory; with no flags libgit2 searches
    // upward from it.
    const unsigned int flags = gitDirectory ? GIT_REPOSITORY_OPEN_NO_SEARCH | GIT_REPOSITORY_OPEN_BARE : 0;
    if (git_repository_open_ext(&raw, folder.c_str(), flags, nullptr) != 0) {
        git_error_clear();
        return {};
    }
    RepositoryHandle repo(raw);
    return repositoryOwnIdentity(repo.get());
}

OwnIdentity userGitIdentity()
{
    OwnIdentity identity;
    if (!ensureLibgit2Initialized())
        return identity;
    git_config* raw = nullptr;
    if (git_config_open_default(&raw) != 0) {
        git_error_clear();
        return identity;
    }
    ConfigHandle config(raw);
    identity.name = valueOf(config.get(), "user.name");
    identity.email = valueOf(config.get(), "user.email");
    return identity;
}

std::vector<std::string> identityConfigFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (!ensureLibgit2Initialized())
        return files;
    git_repository* raw = nullptr;
    if (!folder.empty() && git_repository_open_ext(&raw, folder.c_str(), 0, nullptr) == 0) {
        RepositoryHandle repo(raw);
        if (const char* common = git_repository_commondir(repo.get()))
            files.push_back(std::string(common) + "config");
        if (const char* own = git_repository_path(repo.get()))
            files.push_back(std::string(own) + "config.worktree");
    }
    git_error_clear();
    // Each lookup fails when its file does not exist, so only files that were found are listed.
    // The repository's two files above are added by name alone.
    for (int (*find)(git_buf*) : {git_config_find_global, git_config_find_xdg, git_config_find_system}) {
        git_buf path = GIT_BUF_INIT;
        if (find(&path) == 0 && path.ptr)
            files.emplace_back(path.ptr, path.size);
        git_buf_dispose(&path);
        git_error_clear();
    }
    return files;
}

std::string configuredValue(const std::string& folder, bool gitDirectory, const char* key)
{
    if (!ensureLibgit2Initialized())
        return {};
    git_repository* raw = nullptr;
    const unsigned int flags = gitDirectory ? GIT_REPOSITORY_OPEN_NO_SEARCH | GIT_REPOSITORY_OPEN_BARE : 0;
    git_config* config = nullptr;
    if (!folder.empty() && git_repository_open_ext(&raw, folder.c_str(), flags, nullptr) == 0) {
        RepositoryHandle repo(raw);
        // A snapshot gives one unchanging view of the levels. Where it fails, config is set back
        // to null and the answer is empty.
        if (git_repository_config_snapshot(&config, repo.get()) != 0)
            config = nullptr;
    } else {
        git_error_clear();
        git_config* levels = nullptr;
        if (git_config_open_default(&levels) == 0) {
            ConfigHandle owned(levels);
            if (git_config_snapshot(&config, owned.get()) != 0)
                config = nullptr;
        }
    }
    git_error_clear();
    if (!config)
        return {};
    ConfigHandle snapshot(config);
    return valueOf(snapshot.get(), key);
}

} // namespace brantel::git
