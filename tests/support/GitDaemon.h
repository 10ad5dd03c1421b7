#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace brantel::test {

// `git daemon` on a free loopback port, exporting every repository below a folder, with
// pushes allowed. url("r.git") gives git://127.0.0.1:<port>/r.git.
class GitDaemon {
public:
    GitDaemon() = default;
    GitDaemon(const GitDaemon&) = delete;
    GitDaemon& operator=(const GitDaemon&) = delete;
    ~GitDaemon();

    // options go to the daemon before its folders (an --access-hook, say).
    bool start(const QString& baseFolder, const QStringList& options = {});
    int port() const { return listenPort; }
    QString url(const QString& repository) const;

private:
    int listenPort = 0;
    QProcess process;
};

} // namespace brantel::test
