#pragma once

#include <git2.h>

#include <QByteArray>
#include <QString>

#include "RemoteAttempt.h"

namespace brantel::remote {

// libgit2's certificate check, which every remote operation installs. A TLS certificate that
// the system's authorities do not vouch for is taken when one of git's own CA settings for the
// operation's repository and URL does (caLocationsFor); nothing switches the check off. An SSH
// host key that known_hosts holds, read as OpenSSH reads it (knownHostState), is taken; one it
// does not hold is refused in the program's words: whether the host is unknown or its key
// changed, its key type and fingerprint, and how to trust it. Everything else is libgit2's own
// verdict.
int certificateCheckCallback(git_cert* cert, int valid, const char* host, void* payload);

// Whether the DER certificate is issued for host (a name or an address) by an authority of the
// file or the folder (every certificate file in it).
bool certificateTrustedBy(const QByteArray& der, const QString& host, const CaLocations& ca);

// What the known_hosts file (OpenSSH's format: comma-separated patterns with '*' and '?', '!'
// excluding, "[host]:port", hashed names) holds for the host.
enum class KnownHost { Unknown, Known, Changed };
KnownHost knownHostState(const QString& knownHostsPath, const QString& host, int port, const QByteArray& keyType,
                         const QByteArray& key);

// The refusal of a host key, with its type ("ssh-ed25519") and raw key (its wire form).
QString hostKeyRefusalText(KnownHost state, const QString& host, int port, const QByteArray& keyType,
                           const QByteArray& key, const QString& knownHostsPath);

// OpenSSH's refusal of a changed host key (git's own ssh, on the roads that run git) in the words
// of hostKeyRefusalText: the host, the key it offers and the two commands; empty while the
// output holds no such refusal.
QString openSshHostKeyRefusalText(const QString& sshOutput);

// The user's known_hosts file, where libgit2 looks ($HOME/.ssh/known_hosts).
QString userKnownHostsPath();

} // namespace brantel::remote
