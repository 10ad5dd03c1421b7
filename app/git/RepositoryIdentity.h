#pragma once

#include <git2.h>

#include <string>
#include <vector>

namespace brantel::git {

// user.name and user.email as a repository's own configuration sets them: its config file and,
// with extensions.worktreeConfig, the worktree's config.worktree (which git ranks above it), each
// with what it includes. A field is empty where neither sets it. The user's and the system's
// configuration are not read: the program's identity ranks above those, below these.
struct OwnIdentity {
    std::string name;
    std::string email;
    bool empty() const { return name.empty() && email.empty(); }
};

OwnIdentity repositoryOwnIdentity(git_repository* repo);

// The same for the repository git finds from the folder (as "git -C folder" does, searching
// upward); empty when there is none. gitDirectory: the folder is the git directory itself
// (as with "git --git-dir").
OwnIdentity repositoryOwnIdentity(const std::string& folder, bool gitDirectory = false);

// The identity of the user's and the system's git configuration (~/.gitconfig, the XDG file,
// /etc/gitconfig), read afresh: what git commits as below the repository's own and the
// program's identity.
OwnIdentity userGitIdentity();

// The files whose change may change those identities for the repository git finds from the
// folder: its config (and config.worktree), the user's and the system's; existing ones only.
std::vector<std::string> identityConfigFiles(const std::string& folder);

// A key of the configuration git reads for the repository it finds from the folder (every level:
// the system's, the user's and the repository's), or without a repository the user's and the
// system's; empty when none sets it.
std::string configuredValue(const std::string& folder, bool gitDirectory, const char* key);

} // namespace brantel::git
