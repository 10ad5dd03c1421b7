#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace brantel::test {

// OpenSSH's sshd on a free loopback port, running as the current user, with its own host key,
// configuration and authorized_keys in a temporary folder. Its internal SFTP server is on.
class SshServer {
public:
    SshServer() = default;
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;
    ~SshServer();

    // authorizedKey: the public key line(s) allowed to log in. False when sshd did not come up
    // (errors() tells why).
    bool start(const QString& folder, const QByteArray& authorizedKey);

    int port() const { return listenPort; }
    // "ssh-ed25519 AAAA... comment"
    QByteArray hostPublicKey() const;
    // The known_hosts line that trusts this server: "[127.0.0.1]:<port> ssh-ed25519 AAAA...".
    QByteArray knownHostsLine() const;
    QByteArray errors();

private:
    QString root;
    QString hostKey;
    int listenPort = 0;
    QProcess process;
};

// ssh-keygen without a pass phrase (or with one); false when it failed.
bool sshKeygen(const QString& type, const QString& path, const QString& passphrase = QString());
// The login name of the current user, as sshd knows it.
QString currentUserName();
int freeLoopbackPort();
// Waits until something listens on the loopback port while process runs; false when the
// process ended or 10 s passed.
bool waitForLoopbackListener(QProcess& process, int port);
// Ends a server process: terminate, then kill.
void stopServerProcess(QProcess& process);
QByteArray readWholeFile(const QString& path);
bool writeWholeFile(const QString& path, const QByteArray& content);

} // namespace brantel::test
