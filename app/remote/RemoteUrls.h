#pragma once

#include <QString>

namespace brantel::remote {

// URL kind tests on remote URLs; both trim and ignore letter case.
bool isHttpUrl(const QString& url);
// Only "https://": the one scheme to which stored HTTPS credentials may be handed.
bool isHttpsUrl(const QString& url);
// "ssh://", "git@" or the scp form user@host:path.
bool isSshUrl(const QString& url);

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

// One POSIX single-quoted shell word, for the few places where git wants shell text
// (GIT_SSH_COMMAND).
QString shellQuoted(const QString& value);

} // namespace brantel::remote
