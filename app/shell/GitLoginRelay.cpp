#include "GitLoginRelay.h"

#include "AppData.h"
#include "BackgroundThreads.h"
#include "ChildProcess.h"
#include "StrText.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace brantel {

namespace {

// Read by the relay from the asking process's environment: the mode its run was started with.
constexpr char modeVariable[] = "BRANTEL_GIT_LOGIN";
constexpr int requestLimit = 64 * 1024;
constexpr int requestTimeoutMs = 10000;
// The credential helper git children are given, a small program beside the program's own.
constexpr char helperName[] = "brantel-git-credential";
// "brantel-login-<pid>-<start>-XXXXXX": the process that made it and when that process started,
// so that a later start can tell a folder whose process is gone. Earlier versions made
// "brantel-login-XXXXXX" in the temporary folder.
constexpr char folderPrefix[] = "brantel-login-";
constexpr char socketName[] = "relay";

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

// When the process with this id started (clock ticks since boot, from /proc); empty when no such
// process runs.
QByteArray startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = stat.readAll();
    // The command's name in parentheses may hold spaces; the 22nd field counts from the state after it.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return QByteArray();
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

// A folder that belongs to this user and that nobody else can enter or create names in.
bool isPrivateFolder(const QString& path, bool fix = false)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (path.isEmpty() || ::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    return fix && ::chmod(name.constData(), 0700) == 0;
}

// Where the relay's folder is made: $XDG_RUNTIME_DIR where it is the user's own, else a folder of
// the program's data folder that only the user can enter. Empty when neither can be had.
QString relayBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    const QString data = toQString(appDataFolder());
    if (data.isEmpty())
        return QString();
    const QString base = QDir::cleanPath(data + QStringLiteral("/login-relays"));
    ::mkdir(QFile::encodeName(base).constData(), 0700);
    return isPrivateFolder(base, true) ? base : QString();
}

// Digests of the logins the relay handed out, so that git's report of one is not passed on to the
// user's own stores. Made once and never destroyed, like the handlers.
std::mutex answeredMutex;
std::set<QByteArray>& answeredLogins()
{
    static auto* const logins = new std::set<QByteArray>;
    return *logins;
}

QByteArray loginDigest(const GitLoginQuestion& question, const GitLogin& login)
{
    return QCryptographicHash::hash(question.url().toUtf8() + '\0' + login.username.toUtf8() + '\0' +
                                        login.password.toUtf8(),
                                    QCryptographicHash::Sha256);
}

void noteAnswered(const QByteArray& digest)
{
    std::lock_guard guard(answeredMutex);
    // A bound for a long session: a later report of an early login is then passed on.
    if (answeredLogins().size() >= 4096)
        answeredLogins().clear();
    answeredLogins().insert(digest);
}

bool answeredBefore(const QByteArray& digest)
{
    std::lock_guard guard(answeredMutex);
    return answeredLogins().count(digest) != 0;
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
            fitsOneLine(login->password)) {
            noteAnswered(loginDigest(question, *login));
            writeAll(client, "username=" + login->username.toUtf8() + "\npassword=" + login->password.toUtf8() + "\n");
        }
    } else if (action == "store" || action == "erase") {
        if (handlers.verdict)
            handlers.verdict(question, used,
                             action == "store" ? GitLoginVerdict::Accepted : GitLoginVerdict::Refused);
        // The helper passes a report on to the user's own helpers only for a login it did not get here.
        if (answeredBefore(loginDigest(question, used)))
            writeAll(client, "origin=relay\n");
    }
    ::close(client);
}

// One socket in a folder of its own (owner only, where only the user can make names), served by a
// thread that hands each connection to a counted thread of its own: a question may wait for the
// user, and another git must not wait behind it. A folder removed under it (a temporary-file
// cleaner, a test's home going) is made anew for the next child; after the process began to end,
// nothing is made and no connection is served.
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

    // The folder a child's helper reaches the relay in; empty when the relay cannot run.
    QString folderForChild()
    {
        std::lock_guard guard(lock);
        if (ended)
            return QString();
        struct stat info {};
        const bool live = listening >= 0 && ::fstat(folderHandle, &info) == 0 && info.st_nlink > 0;
        if (!live) {
            stop();
            make();
        }
        return listening >= 0 ? folder : QString();
    }

    QString socketPath()
    {
        std::lock_guard guard(lock);
        return listening >= 0 ? path : QString();
    }

    // No git reaches the relay afterwards; the thread and the socket go with the process.
    void removeFiles()
    {
        std::lock_guard guard(lock);
        ended = true;
        removeNames();
    }

    ~Relay()
    {
        std::lock_guard guard(lock);
        stop();
    }

private:
    Relay() = default;

    void removeNames()
    {
        if (!path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
        if (!folder.isEmpty())
            ::rmdir(QFile::encodeName(folder).constData());
    }

    void make()
    {
        const QString base = relayBase();
        if (base.isEmpty())
            return;
        QByteArray pattern = QFile::encodeName(base + QLatin1Char('/') + QLatin1String(folderPrefix) +
                                               QString::number(::getpid()) + QLatin1Char('-') +
                                               QString::fromLatin1(startTimeOf(::getpid())) +
                                               QStringLiteral("-XXXXXX"));
        if (!::mkdtemp(pattern.data()))
            return;
        folder = QFile::decodeName(pattern);
        path = folder + QLatin1Char('/') + QLatin1String(socketName);
        folderHandle = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Bound through the folder's handle: a socket's path has at most 107 bytes, the folder's
        // path under a data folder may have more.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folderHandle, socketName);
        const int socket = folderHandle < 0 ? -1 : ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket, 16) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
            if (socket >= 0)
                ::close(socket);
            closeHandles();
            removeNames();
            folder.clear();
            path.clear();
            return;
        }
        listening = socket;
        try {
            acceptor = std::thread([socket, woken = wake[0]] { acceptLoop(socket, woken); });
        } catch (const std::system_error&) {
            stop();
        }
    }

    // The accepting thread is joined (it returns as soon as it is woken), the names removed.
    void stop()
    {
        if (acceptor.joinable()) {
            const char stopByte = 's';
            [[maybe_unused]] const ssize_t written = ::write(wake[1], &stopByte, 1);
            acceptor.join();
        }
        if (listening >= 0)
            removeNames();
        closeHandles();
        folder.clear();
        path.clear();
    }

    void closeHandles()
    {
        for (int* handle : {&listening, &wake[0], &wake[1], &folderHandle}) {
            if (*handle >= 0)
                ::close(*handle);
            *handle = -1;
        }
    }

    static void acceptLoop(int listening, int woken)
    {
        for (;;) {
            pollfd watched[2] = {{listening, POLLIN, 0}, {woken, POLLIN, 0}};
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
            // Counted, so that the process's end waits for it before what it reads is destroyed;
            // once the end has begun, the question goes unanswered.
            if (Vantorel::BackgroundThreads::ending() ||
                !Vantorel::BackgroundThreads::startDetached([client] { serve(client); }))
                ::close(client);
        }
    }

    std::mutex lock;
    bool ended = false;
    int listening = -1;
    int wake[2] = {-1, -1};
    int folderHandle = -1;
    QString folder;
    QString path;
    std::thread acceptor;
};

// The helper program beside the program (or beside the executable, where tests place the
// program's folder elsewhere); empty when it is not there.
QString helperProgram()
{
    for (const QString& folder :
         {programFolder(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2)}) {
        const QFileInfo helper(QDir(folder).filePath(QLatin1String(helperName)));
        if (!folder.isEmpty() && helper.isFile() && helper.isExecutable())
            return helper.absoluteFilePath();
    }
    return QString();
}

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
    const QString helper = helperProgram();
    const QString folder = helper.isEmpty() ? QString() : Relay::instance().folderForChild();
    if (folder.isEmpty())
        return;
    if (const GitLoginHandlers handlers = currentHandlers(); handlers.prepare)
        handlers.prepare();
    // An empty entry clears the helper list git read so far, so that git hands a login the
    // program supplies to no other store; the helper asks the user's own helpers itself, from
    // the entries below its index.
    const QString countKey = QStringLiteral("GIT_CONFIG_COUNT");
    bool counted = false;
    int count = environment.value(countKey).toInt(&counted);
    if (!counted || count < 0)
        count = 0;
    const auto add = [&](const QString& value) {
        environment.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(count), QStringLiteral("credential.helper"));
        environment.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(count), value);
        ++count;
    };
    const int ownIndex = count;
    add(QString());
    add(QLatin1Char('!') + shellSingleQuoted(helper) + QLatin1Char(' ') + shellSingleQuoted(folder) +
        QLatin1Char(' ') + QString::number(ownIndex));
    environment.insert(countKey, QString::number(count));
    environment.insert(QLatin1String(modeVariable), guiThreadWaits ? QStringLiteral("waiting")
                                                    : mayAsk       ? QStringLiteral("ask")
                                                                   : QStringLiteral("stored"));
}

QString gitLoginRelaySocket()
{
    Relay& relay = Relay::instance();
    return relay.folderForChild().isEmpty() ? QString() : relay.socketPath();
}

void removeGitLoginRelaySocket()
{
    // Only a relay that was made: the process's end starts none.
    if (Relay* relay = madeRelay.load())
        relay->removeFiles();
}

namespace {

// Whether a relay still listens on the socket (a folder of an earlier version, named without its
// process).
bool someoneListens(const QString& socketPath)
{
    const QByteArray name = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return true; // no such folder was ever made; it is left alone
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return true;
    const bool reached = ::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(connection);
    return reached || (error != ECONNREFUSED && error != ENOENT);
}

// The relay folder is removed when it is this user's, its process is gone and it holds nothing
// but the relay's socket.
bool removeLeftFolder(const QString& folder)
{
    const QString name = QFileInfo(folder).fileName();
    const QStringList parts = name.mid(qsizetype(std::strlen(folderPrefix))).split(QLatin1Char('-'));
    if (parts.size() == 3) {
        bool numeric = false;
        const qint64 pid = parts[0].toLongLong(&numeric);
        const QByteArray started = startTimeOf(pid);
        if (!numeric || (!started.isEmpty() && (started == parts[1].toLatin1() || parts[1].isEmpty())))
            return false;
    } else if (parts.size() != 1 || someoneListens(folder + QLatin1Char('/') + QLatin1String(socketName))) {
        return false;
    }
    struct stat info {};
    const QByteArray folderName = QFile::encodeName(folder);
    if (::lstat(folderName.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    const QByteArray socket = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(socketName));
    if (::lstat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(socket.constData());
    return ::rmdir(folderName.constData()) == 0;
}

} // namespace

int removeLeftGitLoginRelays()
{
    QStringList bases;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        bases << QDir::cleanPath(runtime);
    const QString data = toQString(appDataFolder());
    if (!data.isEmpty())
        bases << QDir::cleanPath(data + QStringLiteral("/login-relays"));
    // Where earlier versions made them.
    bases << QDir::cleanPath(QDir::tempPath());
    bases.removeDuplicates();
    int removed = 0;
    for (const QString& base : bases) {
        const QStringList names = QDir(base).entryList({QLatin1String(folderPrefix) + QLatin1Char('*')},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        for (const QString& name : names)
            if (removeLeftFolder(base + QLatin1Char('/') + name))
                ++removed;
    }
    return removed;
}

} // namespace brantel
