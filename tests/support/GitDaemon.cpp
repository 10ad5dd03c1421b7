/*
 * Runs git daemon as a child process on a loopback port for tests: start picks the port and waits
 * for the listener, url builds addresses from that port, and the destructor stops the process.
 */
#include "GitDaemon.h"

#include "SshServer.h"

namespace brantel::test {

bool GitDaemon::start(const QString& baseFolder, const QStringList& options)
{
    listenPort = freeLoopbackPort();
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // baseFolder goes in twice: requested paths are resolved below it, and, as the closing
    // argument, it limits what is served.
    process.start(QStringLiteral("git"), QStringList{QStringLiteral("daemon"), QStringLiteral("--reuseaddr"),
                                                     QStringLiteral("--export-all"),
                                                     QStringLiteral("--enable=receive-pack"),
                                                     QStringLiteral("--listen=127.0.0.1"),
                                                     QStringLiteral("--port=%1").arg(listenPort),
                                                     QStringLiteral("--base-path=%1").arg(baseFolder)} +
                                             options + QStringList{baseFolder});
    return waitForLoopbackListener(process, listenPort);
}

QString GitDaemon::url(const QString& repository) const
{
    return QStringLiteral("git://127.0.0.1:%1/%2").arg(listenPort).arg(repository);
}

GitDaemon::~GitDaemon()
{
    stopServerProcess(process);
}

} // namespace brantel::test
