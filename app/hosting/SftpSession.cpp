#include "SftpSession.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Log.h"
#include "NumberLocale.h"
#include "SSHExec.h"
#include "SshLibrary.h"
#include "SshLoginKeys.h"

#include <QString>

using Vantorel::Log;

namespace brantel::hosting {

namespace {

// One transfer buffer per session for large pack files.
constexpr size_t bufferSize = 20 * 1024 * 1024;

int connectTo(const std::string& host, int port, bool numericOnly, const std::atomic<bool>* cancel)
{
    if (numericOnly) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
            return -2;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        if (!connectWithinStallLimit(fd, reinterpret_cast<sockaddr*>(&address), sizeof address, cancel)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -2;
    int fd = -1;
    for (addrinfo* entry = found; entry && fd < 0; entry = entry->ai_next) {
        fd = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (fd >= 0 && !connectWithinStallLimit(fd, entry->ai_addr, entry->ai_addrlen, cancel)) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Keyboard-interactive login answers every question with the password.
thread_local const std::string* interactivePassword = nullptr;
void answerWithPassword(const char*, int, const char*, int, int count, const LIBSSH2_USERAUTH_KBDINT_PROMPT*,
                        LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void**)
{
    for (int i = 0; i < count && interactivePassword; ++i) {
        responses[i].text = static_cast<char*>(std::malloc(interactivePassword->size() + 1));
        if (!responses[i].text)
            continue;
        std::memcpy(responses[i].text, interactivePassword->c_str(), interactivePassword->size() + 1);
        responses[i].length = unsigned(interactivePassword->size());
    }
}

} // namespace

SftpSession::~SftpSession()
{
    close();
}

bool SftpSession::fail(const std::string& text)
{
    failure = text;
    std::fprintf(stderr, "%s\n", text.c_str());
    Log::error(Vantorel::Str(text.c_str()) + "\n");
    if (message)
        message(text);
    return false;
}

void SftpSession::note(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    Log::info(Vantorel::Str(text.c_str()) + "\n");
    if (message)
        message(text);
}

std::string SftpSession::formatSize(std::uint64_t bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[50];
    const Vantorel::CNumberScope numbers; // "1.50 KB" under any locale, as the other sizes
    std::snprintf(text, sizeof text, "%.2f %s", value, units[unit]);
    return text;
}

bool SftpSession::open(const std::string& host, int port, const SshLogin& login, bool numericOnly,
                       const std::atomic<bool>* cancel)
{
    close();
    beforeLogin = true;
    fingerprint.clear();
    methodsOffered.clear();
    methodTried.clear();
    loginDone = false;
    if (ensureLibssh2Initialized() != 0)
        return fail("libssh2 initialization failed");
    socket = connectTo(host, port, numericOnly, cancel);
    if (socket == -2)
        return fail("Error, no such host: " + host);
    if (socket < 0)
        return fail("Error connecting to the server");
    session = libssh2_session_init();
    if (!session)
        return fail("Error creating SSH session");
    libssh2_session_set_blocking(session, 1);
    // A silent server ends the call instead of blocking it for ever.
    libssh2_session_set_timeout(session, long(sshStallLimit().count()));
    const int handshake = libssh2_session_handshake(session, socket);
    if (handshake != 0)
        return fail(handshake == LIBSSH2_ERROR_KEX_FAILURE
                        ? std::string("Error during SSH handshake ") + remote::rsaSha1Limit
                        : std::string("Error during SSH handshake"));
    if (const char* hash = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA1)) {
        char hex[4];
        for (int i = 0; i < 20; ++i) {
            std::snprintf(hex, sizeof hex, "%02X ", unsigned(static_cast<unsigned char>(hash[i])));
            fingerprint += hex;
        }
    }
    if (checkSshHostKey(session, host.c_str(), port, true) != SshExecDone)
        return fail("host key of " + host + " is unknown or does not match known_hosts");
    beforeLogin = false;

    const char* methods = libssh2_userauth_list(session, login.user.c_str(), unsigned(login.user.size()));
    const std::string offered = methods ? methods : "";
    methodsOffered = offered;
    int authenticated = -1;
    // With a password: password first, then keyboard-interactive, then the key with the
    // password as its pass phrase, as the server offers them.
    if (!methods && libssh2_userauth_authenticated(session)) {
        authenticated = 0; // the server took the user without a login
    } else if (!login.usePassword) {
        methodTried = "public key";
        authenticated = libssh2_userauth_publickey_fromfile(session, login.user.c_str(), login.publicKeyPath.c_str(),
                                                            login.privateKeyPath.c_str(),
                                                            login.passphrase.c_str());
    } else if (offered.find("password") != std::string::npos) {
        methodTried = "password";
        authenticated = libssh2_userauth_password(session, login.user.c_str(), login.password.c_str());
    } else if (offered.find("keyboard-interactive") != std::string::npos) {
        methodTried = "keyboard-interactive";
        interactivePassword = &login.password;
        authenticated = libssh2_userauth_keyboard_interactive(session, login.user.c_str(), answerWithPassword);
        interactivePassword = nullptr;
    } else if (offered.find("publickey") != std::string::npos) {
        methodTried = "public key";
        authenticated = libssh2_userauth_publickey_fromfile(session, login.user.c_str(), login.publicKeyPath.c_str(),
                                                            login.privateKeyPath.c_str(), login.password.c_str());
    }
    if (authenticated != 0) {
        if (methodTried.empty())
            return fail("No login method of the server can be used: " + offered);
        if (methodTried == "public key" && remote::isRsaKeyFile(QString::fromStdString(login.publicKeyPath)))
            return fail(std::string("Authentication by public key failed. ") + remote::rsaSha1Limit);
        return fail("Authentication by " + methodTried + " failed.");
    }
    loginDone = true;
    sftp = libssh2_sftp_init(session);
    if (!sftp) {
        char* detail = nullptr;
        libssh2_session_last_error(session, &detail, nullptr, 0);
        std::string text = "Error initializing SFTP session";
        if (detail && *detail)
            text += std::string("\nDetailed error: ") + detail;
        return fail(text);
    }
    return true;
}

void SftpSession::close()
{
    if (sftp)
        libssh2_sftp_shutdown(sftp);
    sftp = nullptr;
    if (session) {
        libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, "Bye bye", "");
        libssh2_session_free(session);
    }
    session = nullptr;
    if (socket >= 0)
        ::close(socket);
    socket = -1;
}

bool SftpSession::list(const std::string& folder, std::vector<SftpEntry>& entries)
{
    entries.clear();
    if (!sftp)
        return fail("no SFTP session");
    libssh2_session_set_timeout(session, long(sshStallLimit().count()));
    LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_opendir(sftp, folder.c_str());
    if (!handle)
        return fail("Error opening remote directory: " + folder);
    char name[1024];
    char longEntry[512];
    LIBSSH2_SFTP_ATTRIBUTES attributes;
    bool ok = true;
    for (;;) {
        longEntry[0] = '\0';
        const int length = libssh2_sftp_readdir_ex(handle, name, sizeof name, longEntry, sizeof longEntry, &attributes);
        if (length == 0)
            break;
        // An error is no end of the listing: a copy made from it would miss entries.
        if (length < 0) {
            ok = fail("Error reading remote directory: " + folder);
            break;
        }
        SftpEntry entry;
        entry.name.assign(name, size_t(length));
        entry.longEntry = longEntry;
        entry.hasPermissions = attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS;
        if (entry.hasPermissions) {
            entry.directory = LIBSSH2_SFTP_S_ISDIR(attributes.permissions);
            entry.regularFile = LIBSSH2_SFTP_S_ISREG(attributes.permissions);
        }
        entry.hasSize = attributes.flags & LIBSSH2_SFTP_ATTR_SIZE;
        if (entry.hasSize)
            entry.size = attributes.filesize;
        entry.hasIds = attributes.flags & LIBSSH2_SFTP_ATTR_UIDGID;
        if (entry.hasIds) {
            entry.uid = attributes.uid;
            entry.gid = attributes.gid;
        }
        entries.push_back(entry);
    }
    libssh2_sftp_closedir(handle);
    return ok;
}

bool SftpSession::stat(const std::string& path, SftpEntry& entry)
{
    if (!sftp)
        return fail("no SFTP session");
    LIBSSH2_SFTP_ATTRIBUTES attributes;
    // A probe (is there a ".git", a packed-refs?): a missing path is no failure to report.
    if (libssh2_sftp_stat(sftp, path.c_str(), &attributes) != 0) {
        failure = "Failed to get file attributes for: " + path;
        return false;
    }
    entry.directory = LIBSSH2_SFTP_S_ISDIR(attributes.permissions);
    entry.regularFile = LIBSSH2_SFTP_S_ISREG(attributes.permissions);
    entry.size = attributes.filesize;
    return true;
}

bool SftpSession::download(const std::string& remote, const std::string& local, std::uint64_t size, Resume resumeMode,
                           const std::atomic<bool>* cancel, const std::function<void(std::uint64_t)>& progress)
{
    if (!sftp)
        return fail("no SFTP session");
    libssh2_session_set_timeout(session, long(sshStallLimit().count()));
    const bool resume = resumeMode != Resume::No;
    struct stat before {};
    const bool existed = ::lstat(local.c_str(), &before) == 0;
    // O_NOFOLLOW: a link planted at the local name is refused, its target never written.
    const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (resume ? 0 : O_TRUNC), 0600);
    if (fd < 0)
        return fail("Failed to open local file: " + local);
    std::uint64_t done = 0;
    if (resume) {
        struct stat info {};
        if (::fstat(fd, &info) == 0)
            done = std::uint64_t(info.st_size);
        if (existed && done == size) {
            ::close(fd);
            note("File already exists and is complete: " + local);
            return true;
        }
        if (done > size && resumeMode == Resume::Continue) {
            // Not a prefix of the server's file: left as it is.
            ::close(fd);
            return fail("Local file is larger than remote file: " + local);
        }
        if (done > size) {
            if (::ftruncate(fd, 0) != 0) {
                ::close(fd);
                return fail("Failed to open local file: " + local);
            }
            done = 0;
        }
        if (done > 0) {
            std::printf("Resuming download for file: %s from byte %llu (%llu bytes)\n", local.c_str(),
                        static_cast<unsigned long long>(done), static_cast<unsigned long long>(done));
            Log::infof("Resuming download for file: %s from byte %llu (%llu bytes)\n", local.c_str(),
                       static_cast<unsigned long long>(done), static_cast<unsigned long long>(done));
            if (message)
                message("Resuming download for file: " + local);
        }
        ::lseek(fd, off_t(done), SEEK_SET);
    }
    LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open(sftp, remote.c_str(), LIBSSH2_FXF_READ, 0);
    if (!handle) {
        ::close(fd);
        return fail("Failed to open remote file: " + remote);
    }
    if (done > 0)
        libssh2_sftp_seek64(handle, done);
    if (buffer.empty())
        buffer.resize(bufferSize);
    bool ok = true;
    std::uint64_t sinceLine = 0;
    for (int blockNumber = 0;; ++blockNumber) {
        if (cancel && cancel->load()) {
            ok = fail("Download cancelled.");
            break;
        }
        // libssh2 reads ahead up to four times what it is asked for: no more than the file holds.
        const std::uint64_t left = size > done ? size - done : 0;
        const size_t ask = size_t(std::min<std::uint64_t>(buffer.size(), std::max<std::uint64_t>(left, 1)));
        const ssize_t read = libssh2_sftp_read(handle, buffer.data(), ask);
        if (read == 0)
            break;
        if (read < 0) {
            ok = fail("Error reading from SFTP for file: " + remote);
            break;
        }
        if (::write(fd, buffer.data(), size_t(read)) != read || ::fdatasync(fd) != 0) {
            ok = fail("Failed to write local file: " + local);
            break;
        }
        done += std::uint64_t(read);
        sinceLine += std::uint64_t(read);
        if (blockNumber % 10 == 0) {
            const Vantorel::CNumberScope numbers;
            std::printf("Downloading %s: %.2f%% | Latest: %s | Total: %s\n", remote.c_str(),
                        size ? double(float(done) / float(size) * 100.0f) : 100.0, formatSize(sinceLine).c_str(),
                        formatSize(done).c_str());
            sinceLine = 0;
        }
        if (progress)
            progress(done);
    }
    libssh2_sftp_close(handle);
    ::close(fd);
    if (ok)
        note("File download complete: " + local);
    return ok;
}

} // namespace brantel::hosting
