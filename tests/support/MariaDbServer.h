#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace brantel::test {

// A MariaDB server of its own for a test: a fresh data folder, loopback only, a free port.
// The root account (no password) is reachable through the socket for setting up; the code under
// test connects over TCP as an account that setUp creates. Every wait has a deadline.
class MariaDbServer {
public:
    MariaDbServer();
    ~MariaDbServer();
    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

    // False with the reason when the server could not be installed or did not come up.
    bool start(QString* error);
    void stop();

    int port() const { return tcpPort; }
    QString socketPath() const;

    // Creates a database and an account that may do anything in it, reachable from 127.0.0.1.
    bool createDatabaseWithAccount(const QString& database, const QString& user, const QString& password,
                                   QString* error);

    // Runs statements as root through the socket, one per string; false with the server's reason.
    bool execute(const QStringList& statements, QString* error);
    // The rows of one query as root, each row's columns joined by '|' (NULL as "NULL").
    QStringList query(const QString& statement, QString* error);

private:
    QString log() const;

    QTemporaryDir folder;
    std::unique_ptr<QProcess> server;
    int tcpPort = 0;
};

} // namespace brantel::test
