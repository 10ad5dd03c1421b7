/*
 * Runs a real sshd for tests: start() makes the host keys, writes authorized_keys and sshd_config,
 * launches sshd on a free port and returns true once a connection to it succeeds. These files all
 * land under root, where hostPublicKey() and knownHostsLine() later look for the .pub files, so
 * both need a start() that got past key making. The destructor ends the process through
 * stopServerProcess().
 */
#include "SshServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace brantel::test {

bool sshKeygen(const QString& type, const QString& path, const QString& passphrase)
{
    QProcess process;
    process.start(QStringLiteral("ssh-keygen"), {"-q", "-t", type, "-N", passphrase, "-C", "test", "-f", path});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// Listening on port 0 makes the system pick an unused port. The probe closes on return, which
// frees the number for the server to bind; 0 means that listening failed.
int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool waitForLoopbackListener(QProcess& process, int port)
{
    if (!process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(200))
            return true;
        // A server that exits early, for example over a rejected configuration, ends the wait here
        // instead of using up the 10 s.
        if (process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

void stopServerProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    // Collects the process after kill(); returns at once when terminate() was enough.
    process.waitForFinished(5000);
}

QString currentUserName()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString passwordTestUser()
{
    return getpwnam("brantel-ssh-test") ? QStringLiteral("brantel-ssh-test") : QString();
}

QString passwordTestPassword()
{
    return QStringLiteral("brantel-ssh-test-password");
}

bool SshServer::start(const QString& folder, const QByteArray& authorizedKey, const SshServerOptions& options)
{
    root = folder;
    QStringList keyTypes{QStringLiteral("ed25519")};
    if (options.ecdsaHostKey)
        keyTypes << QStringLiteral("ecdsa");
    // Replaces the list, so this option wins when ecdsaHostKey is set as well.
    if (options.rsaHostKeyOnly)
        keyTypes = {QStringLiteral("rsa")};
    QString hostKeys;
    for (const QString& type : keyTypes) {
        const QString path = root + QStringLiteral("/host_") + type;
        if (!sshKeygen(type, path))
            return false;
        hostKeys += QStringLiteral("HostKey %1\n").arg(path);
    }
    if (!writeWholeFile(root + "/authorized_keys", authorizedKey))
        return false;
    // The privilege-separation folder sshd insists on when it runs as root.
    if (geteuid() == 0 && !QDir(QStringLiteral("/run/sshd")).exists())
        QDir().mkpath(QStringLiteral("/run/sshd"));
    listenPort = freeLoopbackPort();
    // The first arg() fills %1 with the port, the second fills %2 to %5 in order. %5 stands in two
    // places, so keyboardInteractive switches PAM on together with that login method. StrictModes
    // no keeps sshd from refusing authorized_keys over the permissions of the folders above it.
    const QByteArray config = QStringLiteral("Port %1\nListenAddress 127.0.0.1\n%2"
                                             "AuthorizedKeysFile %3/authorized_keys\nPidFile %3/sshd.pid\n"
                                             "StrictModes no\nUsePAM %5\nPasswordAuthentication %4\n"
                                             "KbdInteractiveAuthentication %5\nPubkeyAuthentication yes\n"
                                             "PermitRootLogin prohibit-password\n"
                                             "Subsystem sftp internal-sftp\nLogLevel ERROR\n")
                                  .arg(listenPort)
                                  .arg(hostKeys, root, options.passwords ? QStringLiteral("yes") : QStringLiteral("no"),
                                       options.keyboardInteractive ? QStringLiteral("yes") : QStringLiteral("no"))
                                  .toUtf8();
    if (!writeWholeFile(root + "/sshd_config", config))
        return false;
    // -D keeps sshd in the foreground, so process stays the server itself and can be stopped
    // through it; -e sends its log to stderr, where errors() reads it. sshd has to be started by
    // its absolute path.
    process.start(QStringLiteral("/usr/sbin/sshd"), {"-D", "-e", "-f", root + "/sshd_config"});
    return waitForLoopbackListener(process, listenPort);
}

SshServer::~SshServer()
{
    stopServerProcess(process);
}

QByteArray SshServer::hostPublicKey(const QString& type) const
{
    return readWholeFile(root + QStringLiteral("/host_") + type + ".pub").trimmed();
}

QByteArray SshServer::knownHostsLine(const QString& type) const
{
    const QList<QByteArray> parts = hostPublicKey(type).split(' ');
    if (parts.size() < 2)
        return QByteArray();
    return QStringLiteral("[127.0.0.1]:%1 ").arg(listenPort).toUtf8() + parts[0] + ' ' + parts[1];
}

QByteArray SshServer::errors()
{
    return process.readAllStandardError();
}

} // namespace brantel::test
