#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "FileContents.h"

namespace brantel::test {

// What an SshServer offers beyond key logins with its ed25519 host key.
struct SshServerOptions {
    bool ecdsaHostKey = false; // a second host key, ECDSA P-256 (libssh2 prefers it)
    bool rsaHostKeyOnly = false; // one RSA host key and nothing else
    bool passwords = false;    // password logins, checked against shadow (needs root)
    bool keyboardInteractive = false; // keyboard-interactive logins through PAM (needs root)
};

// OpenSSH's sshd with its default algorithms on a free loopback port, running as the current
// user, with its own host key, configuration and authorized_keys in a temporary folder. Its
// internal SFTP server is on.
class SshServer {
public:
    SshServer() = default;
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;
    ~SshServer();

    // authorizedKey: the public key line(s) allowed to log in. False when sshd did not come up
    // (errors() tells why).
    bool start(const QString& folder, const QByteArray& authorizedKey, const SshServerOptions& options = {});

    int port() const { return listenPort; }
    // "ssh-ed25519 AAAA... comment"; type "ecdsa" or "rsa" for the other host keys.
    QByteArray hostPublicKey(const QString& type = QStringLiteral("ed25519")) const;
    // The known_hosts line that trusts this server's key of that type: "[127.0.0.1]:<port> ssh-ed25519 AAAA...".
    QByteArray knownHostsLine(const QString& type = QStringLiteral("ed25519")) const;
    QByteArray errors();

private:
    QString root;
    int listenPort = 0;
    QProcess process;
};

// ssh-keygen without a pass phrase (or with one); false when it failed.
bool sshKeygen(const QString& type, const QString& path, const QString& passphrase = QString());
// The login name of the current user, as sshd knows it.
QString currentUserName();
// The account that scripts/setup makes (as root) for password logins, with its password; empty
// when this machine has none.
QString passwordTestUser();
QString passwordTestPassword();
int freeLoopbackPort();
// Waits until something listens on the loopback port while process runs; false when the
// process ended or 10 s passed.
bool waitForLoopbackListener(QProcess& process, int port);
// Ends a server process: terminate, then kill.
void stopServerProcess(QProcess& process);

} // namespace brantel::test
