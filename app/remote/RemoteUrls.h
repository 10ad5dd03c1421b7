#pragma once

#include <QString>

struct git_remote;
struct git_repository;

namespace brantel::remote {

// URL kind tests on remote URLs; both trim and ignore letter case.
bool isHttpUrl(const QString& url);
// Only "https://": the one scheme to which stored HTTPS credentials may be handed.
bool isHttpsUrl(const QString& url);
// "ssh://", "git@" or the scp form user@host:path.
bool isSshUrl(const QString& url);
// A folder on this machine as git takes it: "file://..." or a path (no "scheme://", and no ':'
// before the first '/', which would make host:path).
bool isLocalPathUrl(const QString& url);
// The folder of a local path URL ("file://" taken off); empty for any other URL.
QString localFolderOfUrl(const QString& url);

// A remote combo box text that names a remote: not blank and not one of the box's command
// entries ("Add Remote", "Create Remote").
bool isUsableRemoteName(const QString& text);

// The remote named by a combo box entry: the text before its first '/' ("origin/main" gives
// "origin"), the whole text when it has none or starts with one (a path).
QString remoteNameOfSelection(const QString& text);

// The private key of an SSH public key path: the path before its last '.'.
QString privateKeyPathFor(const QString& publicKeyPath);

// The console's SSH target read from a remote URL. valid is false when the URL does not hold
// exactly one '@'.
struct SshTarget {
    bool valid = false;
    QString user;
    QString host;
    int port = 22;
    QString path;
};
SshTarget sshTargetOfUrl(const QString& url);

// A remote URL as git reaches it from the repository: a relative local path ("../origin.git",
// "./x", what `git remote add` stores) joined to baseFolder, which is where git runs its commands
// (the work tree's top, or the git dir of a bare repository). Absolute paths, "scheme://" URLs and
// the scp form host:path come back as they are.
QString resolvedRemoteUrl(const QString& url, const QString& baseFolder);

// The folder a repository's relative remote paths are relative to: the work tree's top, or the
// git dir of a bare repository; without the trailing '/'.
QString remoteBaseFolder(git_repository* repo);

// resolvedRemoteUrl against remoteBaseFolder(repo).
QString resolvedRemoteUrl(git_repository* repo, const QString& url);

// Points a looked-up remote's fetch and push URLs, for this handle only, at resolvedRemoteUrl of
// what the configuration holds, so that libgit2 reaches a relative local remote as git does
// rather than from the program's working folder. The configuration is not changed.
void resolveRemoteUrls(git_remote* remote, git_repository* repo);

// One POSIX single-quoted shell word, for the few places where git wants shell text
// (GIT_SSH_COMMAND).
QString shellQuoted(const QString& value);

} // namespace brantel::remote
