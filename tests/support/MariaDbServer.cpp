/*
 * Sets up and runs a private MariaDB server inside a temporary folder. start() first lets
 * mariadb-install-db create the system tables, then launches mariadbd on the same data folder and
 * tries root connections through the socket until one succeeds. execute() and query() each open
 * and close a root connection of their own through that socket, so no session state, such as a
 * chosen database, carries over between calls. Data, socket and logs all lie under folder, which
 * is removed with the object after the destructor has stopped the server.
 */
#include "MariaDbServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <mysql.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brantel::test {

namespace {

constexpr int installMilliseconds = 120000;
constexpr int readyMilliseconds = 60000;
constexpr int stopMilliseconds = 30000;

// Binds to port 0, which makes the kernel pick a free port, reads the choice back and closes the
// socket so that the server can bind it. Returns 0 on failure. The port is not reserved after the
// return, so it should be used soon.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // In and out: getsockname needs the buffer's size and overwrites it with the size of the
    // address.
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The server refuses to run as root unless told which account to run as.
QStringList userArgument()
{
    if (::geteuid() != 0)
        return {};
    return {QStringLiteral("--user=root")};
}

QString program(const char* name)
{
    // Searches PATH first, then the system folders by name, since the PATH of an ordinary account
    // often lacks /usr/sbin.
    QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return found;
}

// Returns an open connection that the caller must close with mysql_close, or null. With the host
// "localhost" the client library uses the given socket file and not TCP, so the port plays no
// part.
MYSQL* rootConnection(const QByteArray& socket)
{
    MYSQL* connection = mysql_init(nullptr);
    if (!connection)
        return nullptr;
    // In seconds.
    const unsigned int timeout = 5;
    mysql_options(connection, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (!mysql_real_connect(connection, "localhost", "root", nullptr, nullptr, 0, socket.constData(), 0)) {
        // A failed connect does not free the handle from mysql_init.
        mysql_close(connection);
        return nullptr;
    }
    return connection;
}

} // namespace

MariaDbServer::MariaDbServer() : folder(QStringLiteral("/tmp/brantel-mariadb-XXXXXX")) {}

MariaDbServer::~MariaDbServer()
{
    stop();
}

// Kept short because a Unix socket path must fit in about 100 bytes; this one has 29 characters.
QString MariaDbServer::socketPath() const
{
    return folder.path() + QStringLiteral("/s");
}

// The last 2000 bytes of the server's error log, enough for the reason of a failed start, or an
// empty string if there is no log yet.
QString MariaDbServer::log() const
{
    QFile file(folder.path() + QStringLiteral("/error.log"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll().right(2000));
}

bool MariaDbServer::start(QString* error)
{
    const QString install = program("mariadb-install-db");
    const QString daemon = program("mariadbd");
    if (!folder.isValid() || install.isEmpty() || daemon.isEmpty()) {
        *error = QStringLiteral("mariadb-server is not installed or no temporary folder");
        return false;
    }
    const QString data = folder.path() + QStringLiteral("/data");

    // Each server keeps its temporary tables in its own folder: servers of test programs that
    // run at the same time otherwise meet in /tmp and the system-table install fails.
    const QString scratch = folder.path() + QStringLiteral("/tmp");
    // The folder must exist before either program runs: the installer gets it through TMPDIR, the
    // server through TMPDIR and --tmpdir.
    QDir().mkpath(scratch);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    QProcess installer;
    installer.setProcessEnvironment(environment);
    installer.setProcessChannelMode(QProcess::MergedChannels);
    // The "normal" method gives a root account without a password in place of one tied to the
    // system's root user, so rootConnection() works from whichever account runs the tests.
    installer.start(install, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--auth-root-authentication-method=normal"),
                                         QStringLiteral("--skip-test-db"), QStringLiteral("--datadir=") + data}
                                 + userArgument());
    // waitForFinished is also false when the program could not be started, so one branch covers
    // that, a timeout, a crash and a non-zero exit code.
    if (!installer.waitForFinished(installMilliseconds) || installer.exitStatus() != QProcess::NormalExit ||
        installer.exitCode() != 0) {
        // Does nothing if the installer has already ended; after a timeout it makes sure that
        // nothing still writes into the folder.
        installer.kill();
        installer.waitForFinished(stopMilliseconds);
        *error = QStringLiteral("mariadb-install-db failed: ") + QString::fromUtf8(installer.readAll().right(2000));
        return false;
    }

    tcpPort = freeLoopbackPort();
    if (tcpPort == 0) {
        *error = QStringLiteral("no free loopback port");
        return false;
    }
    server = std::make_unique<QProcess>();
    server->setProcessEnvironment(environment);
    server->setProcessChannelMode(QProcess::MergedChannels);
    // Output goes to a file and not through a pipe, so it need not be read while the server runs.
    // Reasons for a failure come from error.log through log().
    server->setStandardOutputFile(folder.path() + QStringLiteral("/server.out"));
    // With --skip-name-resolve, clients are matched by address and not by host name, which is why
    // createDatabaseWithAccount names its account's host as 127.0.0.1.
    server->start(daemon, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                                      QStringLiteral("--socket=") + socketPath(),
                                      QStringLiteral("--port=") + QString::number(tcpPort),
                                      QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--skip-name-resolve"),
                                      QStringLiteral("--pid-file=") + folder.path() + QStringLiteral("/pid"),
                                      QStringLiteral("--log-error=") + folder.path() + QStringLiteral("/error.log"),
                                      QStringLiteral("--skip-log-bin"), QStringLiteral("--tmpdir=") + scratch, QStringLiteral("--innodb-buffer-pool-size=16M")}
                              + userArgument());
    if (!server->waitForStarted(readyMilliseconds)) {
        *error = QStringLiteral("mariadbd did not start");
        server.reset();
        return false;
    }
    const QByteArray socket = socketPath().toUtf8();
    const QDeadlineTimer deadline(readyMilliseconds);
    while (!deadline.hasExpired()) {
        if (server->state() != QProcess::Running) {
            *error = QStringLiteral("mariadbd ended: ") + log();
            server.reset();
            return false;
        }
        // A root login through the socket is the sign of readiness, and the same way in that
        // execute() and query() use afterwards.
        if (MYSQL* connection = rootConnection(socket)) {
            mysql_close(connection);
            return true;
        }
        QThread::msleep(100);
    }
    *error = QStringLiteral("mariadbd was not ready in time: ") + log();
    // The reason is read from the log before this, and the server is stopped so that a failed
    // start leaves no process behind.
    stop();
    return false;
}

void MariaDbServer::stop()
{
    if (!server)
        return;
    if (server->state() != QProcess::NotRunning) {
        // On Unix this sends SIGTERM, which mariadbd answers with an orderly shutdown; the kill
        // follows only if that takes too long.
        server->terminate();
        if (!server->waitForFinished(stopMilliseconds)) {
            server->kill();
            server->waitForFinished(stopMilliseconds);
        }
    }
    server.reset();
}

bool MariaDbServer::createDatabaseWithAccount(const QString& database, const QString& user, const QString& password,
                                              QString* error)
{
    // The order matters, as the grant needs the account to exist. arg() with two values fills both
    // places in one pass, so a "%2" within the user name is not replaced by the password.
    return execute({QStringLiteral("CREATE DATABASE `%1`").arg(database),
                    QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(user, password),
                    QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'127.0.0.1'").arg(database, user)},
                   error);
}

// Stops at the first statement that fails and puts its text before the server's message. What the
// earlier statements did is not undone here.
bool MariaDbServer::execute(const QStringList& statements, QString* error)
{
    MYSQL* connection = rootConnection(socketPath().toUtf8());
    if (!connection) {
        *error = QStringLiteral("no root connection through the socket");
        return false;
    }
    for (const QString& statement : statements) {
        const QByteArray sql = statement.toUtf8();
        if (mysql_real_query(connection, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
            *error = statement + QStringLiteral(": ") + QString::fromUtf8(mysql_error(connection));
            mysql_close(connection);
            return false;
        }
        // A result has to be fetched and freed before the connection takes the next statement.
        // Statements without rows, such as CREATE, give null here.
        if (MYSQL_RES* result = mysql_store_result(connection))
            mysql_free_result(result);
    }
    mysql_close(connection);
    return true;
}

// An empty list can mean no rows or a failure; only error tells them apart, and it is left
// untouched on success, so it should be empty before the call.
QStringList MariaDbServer::query(const QString& statement, QString* error)
{
    QStringList rows;
    MYSQL* connection = rootConnection(socketPath().toUtf8());
    if (!connection) {
        *error = QStringLiteral("no root connection through the socket");
        return rows;
    }
    const QByteArray sql = statement.toUtf8();
    MYSQL_RES* result = nullptr;
    // A statement that yields no result set, such as an INSERT, ends up here too, although the
    // server has carried it out.
    if (mysql_real_query(connection, sql.constData(), static_cast<unsigned long>(sql.size())) != 0 ||
        !(result = mysql_store_result(connection))) {
        *error = statement + QStringLiteral(": ") + QString::fromUtf8(mysql_error(connection));
        mysql_close(connection);
        return rows;
    }
    const unsigned int columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the row just fetched and must be read again for each one. With
        // them a value that contains a zero byte is not cut short.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        QStringList values;
        // A row of 7 and NULL becomes "7|NULL", so a NULL looks the same as the text "NULL".
        for (unsigned int i = 0; i < columns; ++i)
            values << (row[i] ? QString::fromUtf8(row[i], static_cast<int>(lengths[i])) : QStringLiteral("NULL"));
        rows << values.join(QLatin1Char('|'));
    }
    mysql_free_result(result);
    mysql_close(connection);
    return rows;
}

} // namespace brantel::test
