#include "SSHExec.h"

#include <libssh2.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QColor>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "ConsoleDialog.h"
#include "GuiEvents.h"
#include "GuiThreadCall.h"
#include "Log.h"
#include "Prompts.h"
#include "QueuedCall.h"
#include "SshLibrary.h"
#include "SshLoginKeys.h"

namespace brantel::hosting {

using Vantorel::Log;
using Vantorel::Str;

namespace {

const int readBlockSize = 16384;
const int socketWaitSeconds = 10;
constexpr std::chrono::milliseconds hostQuestionDeadline{std::chrono::minutes(15)};

enum Channel { E = 1, O = 2, W = 4, I = 8 };

// One diagnostic line to the channels that the line names (E standard error, O standard
// output, W warning log, I info log).
void report(int channels, const char* format, ...) __attribute__((format(printf, 2, 3)));
void report(int channels, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (channels & E)
        std::fprintf(stderr, "%s", text);
    if (channels & O)
        std::fprintf(stdout, "%s", text);
    if (channels & W)
        Log::warningf("%s", text);
    if (channels & I)
        Log::infof("%s", text);
}

// Waits for the socket in the direction libssh2 is blocked on, at most timeout; true when
// the socket became ready.
bool waitForSocket(int socket, LIBSSH2_SESSION* session, timeval timeout = {socketWaitSeconds, 0}) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(socket, &fds);
    const int directions = libssh2_session_block_directions(session);
    fd_set* readFds = (directions & LIBSSH2_SESSION_BLOCK_INBOUND) ? &fds : nullptr;
    fd_set* writeFds = (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) ? &fds : nullptr;
    return select(socket + 1, readFds, writeFds, nullptr, &timeout) > 0;
}

bool isCancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// A step that would block waits for the socket, but gives up once the stall limit has passed
// without the socket becoming ready, so that a silent server cannot hang the caller.
// A set cancel flag fails the step too, checked at least every sshCancelCheckInterval.
class StallWatch {
public:
    StallWatch(int socket, LIBSSH2_SESSION* session, const std::atomic<bool>* cancel)
        : socket(socket), session(session), cancel(cancel) {}
    // False when the step has to fail.
    bool wait() {
        using namespace std::chrono;
        if (isCancelled(cancel))
            return false;
        const auto left = duration_cast<microseconds>(sshStallLimit() - (steady_clock::now() - lastProgress));
        if (left.count() <= 0)
            return false;
        if (waitBounded(socket, session, cancel, left))
            lastProgress = steady_clock::now();
        return !isCancelled(cancel);
    }

    // Waits for the socket at most limit, and no longer than a cancel check allows.
    static bool waitBounded(int socket, LIBSSH2_SESSION* session, const std::atomic<bool>* cancel,
                            std::chrono::microseconds limit) {
        using namespace std::chrono;
        long long wait = std::min<long long>(limit.count(), socketWaitSeconds * 1000000LL);
        if (cancel)
            wait = std::min<long long>(wait, duration_cast<microseconds>(sshCancelCheckInterval).count());
        return waitForSocket(socket, session, timeval{time_t(wait / 1000000), suseconds_t(wait % 1000000)});
    }

private:
    int socket;
    LIBSSH2_SESSION* session;
    const std::atomic<bool>* cancel;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
};

// The console window belongs to the GUI thread: a worker's call is posted there, and dropped
// when no console exists by then.
void onConsole(std::function<void()> call) {
    if (remote::isGuiThread()) {
        if (console::currentConsoleDialog())
            call();
        return;
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        brantel::invokeQueued(
            application,
            [call = std::move(call)] {
                if (console::currentConsoleDialog())
                    call();
            });
}

QString knownHostsPath() {
    return QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
}

int knownHostKeyType(int hostKeyType) {
    switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default:
        return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

// OpenSSH's way of naming a host on a port other than 22.
std::string knownHostName(const char* host, int port) {
    return port == 22 ? std::string(host) : "[" + std::string(host) + "]:" + std::to_string(port);
}

// An unknown host is trusted only when the user accepts its fingerprint; the accepted key is
// appended to known_hosts as one line, so entries libssh2 cannot parse are never rewritten.
bool acceptUnknownHost(LIBSSH2_SESSION* session, LIBSSH2_KNOWNHOSTS* hosts, const char* host, int port,
                       const char* key, size_t keyLength, int hostKeyType, const std::atomic<bool>* cancel) {
    const char* hash = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
    const QByteArray fingerprint =
        hash ? QByteArray(hash, 32).toBase64(QByteArray::OmitTrailingEquals) : QByteArray("?");
    const QString name = QString::fromStdString(knownHostName(host, port));
    const QString text = QStringLiteral("The host %1 is not in your known hosts.\nIts key fingerprint is SHA256:%2.\n\n"
                                        "Connect and remember this host?")
                             .arg(name, QString::fromLatin1(fingerprint));
    // A worker (the clone) asks on the GUI thread; an unanswered question refuses the host.
    auto answer = std::make_shared<QMessageBox::StandardButton>(QMessageBox::No);
    remote::runOnGuiThread(
        [answer, text] {
            *answer = prompts().question(nullptr, QStringLiteral("Unknown SSH Host"), text,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        },
        hostQuestionDeadline, cancel);
    if (*answer != QMessageBox::Yes)
        return false;

    const int type = knownHostKeyType(hostKeyType);
    if (type == LIBSSH2_KNOWNHOST_KEY_UNKNOWN)
        return true; // accepted for this connection; the key cannot be written in OpenSSH form
    libssh2_knownhost* entry = nullptr;
    const std::string stored = knownHostName(host, port);
    if (libssh2_knownhost_addc(hosts, stored.c_str(), nullptr, key, keyLength, nullptr, 0,
                               LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | type,
                               &entry) != 0) {
        report(W | I, "known host could not be added for %s\n", stored.c_str());
        return true;
    }
    char line[8192];
    size_t length = 0;
    if (libssh2_knownhost_writeline(hosts, entry, line, sizeof line, &length,
                                    LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
        return true;
    const QString path = knownHostsPath();
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.ssh"));
    QFile::setPermissions(QDir::homePath() + QStringLiteral("/.ssh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(path);
    const bool existed = file.exists();
    if (!file.open(QIODevice::Append)) {
        report(W | I, "known_hosts could not be opened for appending\n");
        return true;
    }
    file.write(line, qint64(length));
    file.close();
    if (!existed)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace

int checkSshHostKey(LIBSSH2_SESSION* session, const char* host, int port, bool askForUnknown,
                    const std::atomic<bool>* cancel) {
    LIBSSH2_KNOWNHOSTS* hosts = libssh2_knownhost_init(session);
    if (!hosts) {
        report(O | W | I, "knownhost failed !\n");
        return SshExecKnownHostsFailed;
    }
    // A missing file leaves the collection empty.
    libssh2_knownhost_readfile(hosts, QFile::encodeName(knownHostsPath()).constData(),
                               LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    size_t length = 0;
    int type = 0;
    const char* key = libssh2_session_hostkey(session, &length, &type);
    if (!key) {
        report(O | W | I, "no fingerprint found for host\n");
        libssh2_knownhost_free(hosts);
        return SshExecHostKeyRefused;
    }
    report(O | I, "host key has fingerprint\n");
    libssh2_knownhost* found = nullptr;
    // With the key's type in the mask, an entry of the host's other key type is no mismatch:
    // the host is then unknown for this type and the user is asked.
    const int keyType = knownHostKeyType(type);
    const int check = libssh2_knownhost_checkp(
        hosts, host, port, key, length,
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW |
            (keyType == LIBSSH2_KNOWNHOST_KEY_UNKNOWN ? 0 : keyType),
        &found);
    report(E | W | I, "Host check: %d, key: %s\n", check,
           (check <= LIBSSH2_KNOWNHOST_CHECK_MISMATCH && found) ? found->key : "<none>");
    int result = SshExecDone;
    if (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH) {
        report(E | W | I, "host key of %s does not match known_hosts; connection refused\n", host);
        result = SshExecHostKeyRefused;
    } else if (check == LIBSSH2_KNOWNHOST_CHECK_FAILURE) {
        report(E | W | I, "host key of %s could not be checked; connection refused\n", host);
        result = SshExecHostKeyRefused;
    } else if (check == LIBSSH2_KNOWNHOST_CHECK_NOTFOUND &&
               (!askForUnknown || !acceptUnknownHost(session, hosts, host, port, key, length, type, cancel))) {
        report(E | W | I, "host %s is not known and was not accepted\n", host);
        result = SshExecHostKeyRefused;
    }
    libssh2_knownhost_free(hosts);
    return result;
}

namespace {

// After a cancel the server gets one try at the disconnect, without a wait.
void shutDown(LIBSSH2_SESSION* session, int socket, const std::atomic<bool>* cancel) {
    StallWatch watch(socket, session, cancel);
    while (libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION,
                                         "Normal Shutdown, Thank you for playing",
                                         "") == LIBSSH2_ERROR_EAGAIN &&
           watch.wait()) {
    }
    libssh2_session_free(session);
    close(socket);
    report(E | I, "all done\n");
}

// A cancelled call says so, then closes what it holds without waiting.
int endCancelled(LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, int socket, const std::atomic<bool>* cancel) {
    report(E | W | I, "remote command cancelled\n");
    if (channel)
        libssh2_channel_free(channel);
    if (session)
        shutDown(session, socket, cancel);
    else
        close(socket);
    return SshExecCancelled;
}

// Streams the channel's standard output into the info log, a line at a time. A command may
// stay silent as long as it runs: reading waits without a limit, until a cancel.
int readOutput(LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, int socket, const std::atomic<bool>* cancel) {
    onConsole([] { console::setConsoleInfoTextColor(QColor(Qt::green)); });
    // Remote output would flood the main window's status bar; the echo comes back afterwards.
    const bool mirrored = console::consoleStatusMirror();
    console::setConsoleStatusMirror(false);
    std::string block(readBlockSize, '\0');
    int byteCount = 0;
    int lineCount = 0;
    while (!isCancelled(cancel)) {
        const ssize_t n = libssh2_channel_read(channel, block.data(), block.size());
        if (n == LIBSSH2_ERROR_EAGAIN) {
            StallWatch::waitBounded(socket, session, cancel, std::chrono::seconds(socketWaitSeconds));
            continue;
        }
        if (n <= 0) {
            report(E | W | I, "libssh2_channel_read returned %d\n", int(n));
            break;
        }
        Log::infof("We read:\n");
        std::string line;
        for (ssize_t i = 0; i < n; ++i) {
            line += block[size_t(i)];
            if (block[size_t(i)] != '\n')
                continue;
            Log::infof("%s", line.c_str());
            line.clear();
            if (lineCount++ % 10 == 0)
                processGuiEvents();
        }
        if (!line.empty())
            Log::infof("%s", line.c_str());
        Log::infof("\n");
        onConsole([] { console::currentConsoleDialog()->update(); });
        processGuiEvents();
        byteCount += int(n);
    }
    console::setConsoleStatusMirror(mirrored);
    return byteCount;
}

int runCommand(const SshCommand& run, const std::atomic<bool>* cancel) {
    const char* hostName = run.host.c_str() ? run.host.c_str() : "";
    const int port = run.port;
    const int initError = ensureLibssh2Initialized();
    if (initError != 0) {
        report(E | W | I, "libssh2 initialization failed (%d)\n", initError);
        return SshExecSetupFailed;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const int resolveError = getaddrinfo(hostName, nullptr, &hints, &addresses);
    if (resolveError != 0 || !addresses) {
        report(I | W, "getaddrinfo error: %s\n", gai_strerror(resolveError));
        return SshExecConnectFailed;
    }
    sockaddr_in address = *reinterpret_cast<sockaddr_in*>(addresses->ai_addr);
    freeaddrinfo(addresses);
    address.sin_port = htons(uint16_t(port));
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0 || !connectWithinStallLimit(sock, reinterpret_cast<sockaddr*>(&address), sizeof address, cancel)) {
        if (sock >= 0 && isCancelled(cancel))
            return endCancelled(nullptr, nullptr, sock, cancel);
        if (sock >= 0)
            close(sock);
        report(E | W | I, "failed to connect!\n");
        return SshExecConnectFailed;
    }
    report(O | I, "connection established to host %s\n", hostName);

    LIBSSH2_SESSION* session = libssh2_session_init();
    if (!session) {
        close(sock);
        return SshExecConnectFailed;
    }
    libssh2_session_set_blocking(session, 0);
    int rc;
    {
        StallWatch watch(sock, session, cancel);
        while ((rc = libssh2_session_handshake(session, sock)) == LIBSSH2_ERROR_EAGAIN)
            if (!watch.wait()) {
                rc = LIBSSH2_ERROR_TIMEOUT;
                break;
            }
    }
    if (isCancelled(cancel)) {
        // No keys were exchanged: there is nobody to say goodbye to.
        libssh2_session_free(session);
        return endCancelled(nullptr, nullptr, sock, cancel);
    }
    if (rc != 0) {
        // libssh2 verifies RSA host keys only as "ssh-rsa": an RSA-only host offers no method it knows.
        if (rc == LIBSSH2_ERROR_KEX_FAILURE)
            report(E | W | I, "Failure establishing SSH session: %d %s\n", rc, remote::rsaSha1Limit);
        else
            report(E | W | I, "Failure establishing SSH session: %d\n", rc);
        libssh2_session_free(session);
        close(sock);
        return SshExecConnectFailed;
    }
    report(O | I, "Handshake establishing for SSH session: %d\n", rc);

    const int hostCheck = checkSshHostKey(session, hostName, port, true, cancel);
    if (isCancelled(cancel))
        return endCancelled(session, nullptr, sock, cancel);
    if (hostCheck != SshExecDone) {
        shutDown(session, sock, cancel);
        return hostCheck;
    }

    report(O | I, "Authenticating with public key\n");
    const QByteArray publicKey = QFile::encodeName(run.keys.publicKey);
    const QByteArray privateKey = QFile::encodeName(run.keys.privateKey);
    const char* userName = run.user.c_str() ? run.user.c_str() : "";
    {
        StallWatch watch(sock, session, cancel);
        while ((rc = libssh2_userauth_publickey_fromfile(session, userName, publicKey.constData(),
                                                         privateKey.constData(), "")) == LIBSSH2_ERROR_EAGAIN)
            if (!watch.wait()) {
                rc = LIBSSH2_ERROR_TIMEOUT;
                break;
            }
    }
    if (isCancelled(cancel))
        return endCancelled(session, nullptr, sock, cancel);
    if (rc != 0) {
        if (remote::isRsaKeyFile(run.keys.publicKey))
            report(E | W | I, "\tAuthentication by public key failed (%d) %s\n", rc, remote::rsaSha1Limit);
        else
            report(E | W | I, "\tAuthentication by public key failed (%d)\n", rc);
        shutDown(session, sock, cancel);
        return SshExecAuthFailed;
    }

    LIBSSH2_CHANNEL* channel;
    {
        StallWatch watch(sock, session, cancel);
        while (!(channel = libssh2_channel_open_session(session)) &&
               libssh2_session_last_error(session, nullptr, nullptr, 0) == LIBSSH2_ERROR_EAGAIN && watch.wait()) {
        }
    }
    if (!channel) {
        if (isCancelled(cancel))
            return endCancelled(session, nullptr, sock, cancel);
        report(E | W | I, "libssh2_channel_open_session Error\n");
        shutDown(session, sock, cancel);
        return SshExecSetupFailed;
    }
    // Standard error is not read; ignoring it keeps its data from filling the channel window
    // and stalling the standard output behind it.
    libssh2_channel_handle_extended_data2(channel, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);
    const char* commandText = run.command.c_str() ? run.command.c_str() : "";
    {
        StallWatch watch(sock, session, cancel);
        while ((rc = libssh2_channel_exec(channel, commandText)) == LIBSSH2_ERROR_EAGAIN)
            if (!watch.wait()) {
                rc = LIBSSH2_ERROR_TIMEOUT;
                break;
            }
    }
    if (isCancelled(cancel))
        return endCancelled(session, channel, sock, cancel);
    if (rc != 0) {
        report(E | W | I, "libssh2_channel_exec Error\n");
        libssh2_channel_free(channel);
        shutDown(session, sock, cancel);
        return SshExecSetupFailed;
    }

    const int byteCount = readOutput(session, channel, sock, cancel);
    if (isCancelled(cancel))
        return endCancelled(session, channel, sock, cancel);

    {
        StallWatch watch(sock, session, cancel);
        while ((rc = libssh2_channel_close(channel)) == LIBSSH2_ERROR_EAGAIN)
            if (!watch.wait()) {
                rc = LIBSSH2_ERROR_TIMEOUT;
                break;
            }
    }
    int exitCode = 127;
    char* exitSignal = nullptr;
    bool closeFailed = rc != 0;
    if (!closeFailed) {
        exitCode = libssh2_channel_get_exit_status(channel);
        libssh2_channel_get_exit_signal(channel, &exitSignal, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    if (closeFailed || exitSignal)
        report(E | W | I, "\nGot signal: %s\n", exitSignal ? exitSignal : "none");
    else
        report(E | I, "\nEXIT: %d bytecount: %d\n", exitCode, byteCount);
    if (exitSignal)
        libssh2_free(session, exitSignal);
    libssh2_channel_free(channel);
    shutDown(session, sock, cancel);
    return SshExecDone;
}

} // namespace

Str libssh2VersionText() {
    Str text;
    text.format("libssh2 version: %s", libssh2_version(0));
    return text;
}

int SSHExec(Str host, int port, Str user, Str command) {
    return runCommand({host, port, user, command, remote::sshLoginKeys()}, nullptr);
}

int runSshCommand(const SshCommand& command, const std::atomic<bool>& cancel) {
    return runCommand(command, &cancel);
}

} // namespace brantel::hosting
