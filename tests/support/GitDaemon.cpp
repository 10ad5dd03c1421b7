#include "GitDaemon.h"

#include "SshServer.h"

namespace brantel::test {

bool GitDaemon::start(const QString& baseFolder)
{
    listenPort = freeLoopbackPort();
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("git"), {QStringLiteral("daemon"), QStringLiteral("--reuseaddr"),
                                          QStringLiteral("--export-all"), QStringLiteral("--enable=receive-pack"),
                                          QStringLiteral("--listen=127.0.0.1"),
                                          QStringLiteral("--port=%1").arg(listenPort),
                                          QStringLiteral("--base-path=%1").arg(baseFolder), baseFolder});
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
