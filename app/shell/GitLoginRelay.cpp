#include "GitLoginRelay.h"

#include "ChildProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brantel {

namespace {

// Read by the relay from the asking process's environment: the mode its run was started with.
constexpr char modeVariable[] = "BRANTEL_GIT_LOGIN";
constexpr int requestLimit = 64 * 1024;
constexpr int requestTimeoutMs = 10000;

std::mutex handlersMutex;
// Made once and never destroyed: a relay thread serving a git that is still running may ask for
// the handlers while the process's static objects are being destroyed.
GitLoginHandlers& installedHandlers()
{
    static auto* const handlers = new GitLoginHandlers;
    return *handlers;
}

GitLoginHandlers currentHandlers()
{
    std::lock_guard guard(handlersMutex);
    return installedHandlers();
}

// The request up to its end (git's client shuts its side down once it has written), within a
// time and a size limit.
bool readRequest(int client, QByteArray& request)
{
    char buffer[4096];
    for (;;) {
        pollfd waiting{client, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, requestTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        request.append(buffer, qsizetype(got));
        if (request.size() > requestLimit)
            return false;
    }
}

void writeAll(int client, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done = ::send(client, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        sent += done;
    }
}

// The mode the asking process inherited from a child of this program; empty for any other
// process.
QByteArray modeOf(pid_t pid)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray prefix = QByteArray(modeVariable) + '=';
    for (const QByteArray& entry : environ.readAll().split('\0'))
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    return QByteArray();
}

// A value git can read back: one line, no NUL.
bool fitsOneLine(const QString& value)
{
    return !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}

void serve(int client)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    QByteArray request;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid() ||
        !readRequest(client, request)) {
        ::close(client);
        return;
    }
    const QByteArray mode = modeOf(peer.pid);
    if (mode.isEmpty()) {
        ::close(client);
        return;
    }
    QByteArray action;
    GitLoginQuestion question;
    GitLogin used;
    question.mayAsk = mode == "ask";
    question.guiThreadWaits = mode == "waiting";
    for (const QByteArray& line : request.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        if (key == "action")
            action = line.mid(equals + 1);
        else if (key == "protocol")
            question.protocol = value;
        else if (key == "host")
            question.host = value;
        else if (key == "path")
            question.path = value;
        else if (key == "username")
            question.username = used.username = value;
        else if (key == "password")
            used.password = value;
    }
    const GitLoginHandlers handlers = currentHandlers();
    if (action == "get" && handlers.answer) {
        const std::optional<GitLogin> login = handlers.answer(question);
        if (login && !login->username.isEmpty() && !login->password.isEmpty() && fitsOneLine(login->username) &&
            fitsOneLine(login->password))
            writeAll(client, "username=" + login->username.toUtf8() + "\npassword=" + login->password.toUtf8() + "\n");
    } else if ((action == "store" || action == "erase") && handlers.verdict) {
        handlers.verdict(question, used, action == "store" ? GitLoginVerdict::Accepted : GitLoginVerdict::Refused);
    }
    ::close(client);
}

// One socket in a folder of its own (owner only) for the program's lifetime, served by a thread
// that hands each connection to a thread of its own: a question may wait for the user, and
// another git must not wait behind it.
class Relay;
std::atomic<Relay*> madeRelay{nullptr};

class Relay {
public:
    static Relay& instance()
    {
        static Relay relay;
        madeRelay.store(&relay);
        return relay;
    }

    bool running() const { return listening >= 0; }
    const QString& socketPath() const { return path; }
    // No git reaches the relay afterwards; the thread and the socket go with the process.
    void removeFiles()
    {
        if (!path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
        if (!folder.isEmpty())
            ::rmdir(QFile::encodeName(folder).constData());
    }

    ~Relay()
    {
        if (!running())
            return;
        const char stop = 's';
        [[maybe_unused]] const ssize_t written = ::write(wake[1], &stop, 1);
        if (acceptor.joinable())
            acceptor.join();
        ::close(listening);
        ::close(wake[0]);
        ::close(wake[1]);
        QFile::remove(path);
        QDir().rmdir(folder);
    }

private:
    Relay()
    {
        // A socket's path has at most 107 bytes: a long temporary folder gives way to /tmp.
        for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
            QByteArray pattern = QFile::encodeName(base + QStringLiteral("/brantel-login-XXXXXX"));
            if (pattern.size() + 8 >= qsizetype(sizeof(sockaddr_un::sun_path)) || !::mkdtemp(pattern.data()))
                continue;
            folder = QFile::decodeName(pattern);
            break;
        }
        if (folder.isEmpty())
            return;
        path = folder + QStringLiteral("/relay");
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket, 16) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
            if (socket >= 0)
                ::close(socket);
            QFile::remove(path);
            QDir().rmdir(folder);
            path.clear();
            return;
        }
        listening = socket;
        acceptor = std::thread([this] { acceptLoop(); });
    }

    void acceptLoop()
    {
        for (;;) {
            pollfd watched[2] = {{listening, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[1].revents)
                return;
            const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            try {
                std::thread(serve, client).detach();
            } catch (const std::system_error&) {
                ::close(client);
            }
        }
    }

    int listening = -1;
    int wake[2] = {-1, -1};
    QString folder;
    QString path;
    std::thread acceptor;
};

} // namespace

QString GitLoginQuestion::url() const
{
    return protocol + QStringLiteral("://") + host + (path.isEmpty() ? QString() : QLatin1Char('/') + path);
}

void setGitLoginHandlers(GitLoginHandlers handlers)
{
    std::lock_guard guard(handlersMutex);
    installedHandlers() = std::move(handlers);
}

void addGitLoginRelay(QProcessEnvironment& environment, bool mayAsk, bool guiThreadWaits)
{
    Relay& relay = Relay::instance();
    if (!relay.running())
        return;
    if (const GitLoginHandlers handlers = currentHandlers(); handlers.prepare)
        handlers.prepare();
    // git's own client of its credential cache speaks the helper protocol over the socket; as a
    // configuration entry after the user's own it is asked last, as git asks the terminal last.
    const QString countKey = QStringLiteral("GIT_CONFIG_COUNT");
    bool counted = false;
    int count = environment.value(countKey).toInt(&counted);
    if (!counted || count < 0)
        count = 0;
    environment.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(count), QStringLiteral("credential.helper"));
    environment.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(count),
                       QStringLiteral("cache --socket ") + shellSingleQuoted(relay.socketPath()));
    environment.insert(countKey, QString::number(count + 1));
    environment.insert(QLatin1String(modeVariable), guiThreadWaits ? QStringLiteral("waiting")
                                                    : mayAsk       ? QStringLiteral("ask")
                                                                   : QStringLiteral("stored"));
}

QString gitLoginRelaySocket()
{
    Relay& relay = Relay::instance();
    return relay.running() ? relay.socketPath() : QString();
}

void removeGitLoginRelaySocket()
{
    // Only a relay that was made: the process's end starts none.
    if (Relay* relay = madeRelay.load())
        relay->removeFiles();
}

} // namespace brantel
