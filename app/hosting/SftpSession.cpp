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

#include <cstdlib>
#include <cstring>
#include <memory>

#include "SSHExec.h"

namespace brantel::hosting {

namespace {

constexpr size_t blockSize = 8192;

int connectTo(const std::string& host, int port, bool numericOnly)
{
    if (numericOnly) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
            return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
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
        return -1;
    int fd = -1;
    for (addrinfo* entry = found; entry && fd < 0; entry = entry->ai_next) {
        fd = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (fd >= 0 && ::connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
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
    return false;
}

bool SftpSession::open(const std::string& host, int port, const SshLogin& login, bool numericOnly)
{
    close();
    beforeLogin = true;
    if (libssh2_init(0) != 0)
        return fail("libssh2 initialization failed");
    started = true;
    socket = connectTo(host, port, numericOnly);
    if (socket < 0)
        return fail("failed to connect to " + host + ":" + std::to_string(port));
    session = libssh2_session_init();
    if (!session)
        return fail("could not initialize the SSH session");
    libssh2_session_set_blocking(session, 1);
    if (libssh2_session_handshake(session, socket) != 0)
        return fail("failure establishing the SSH session");
    if (checkSshHostKey(session, host.c_str(), port, false) != SshExecDone)
        return fail("host key of " + host + " is unknown or does not match known_hosts");
    beforeLogin = false;

    const char* methods = libssh2_userauth_list(session, login.user.c_str(), unsigned(login.user.size()));
    const std::string offered = methods ? methods : "";
    int authenticated = -1;
    if (!login.usePassword) {
        authenticated = libssh2_userauth_publickey_fromfile(session, login.user.c_str(), login.publicKeyPath.c_str(),
                                                            login.privateKeyPath.c_str(),
                                                            login.passphrase.c_str());
    } else if (offered.find("password") != std::string::npos) {
        authenticated = libssh2_userauth_password(session, login.user.c_str(), login.password.c_str());
    } else if (offered.find("keyboard-interactive") != std::string::npos) {
        interactivePassword = &login.password;
        authenticated = libssh2_userauth_keyboard_interactive(session, login.user.c_str(), answerWithPassword);
        interactivePassword = nullptr;
    } else if (offered.find("publickey") != std::string::npos) {
        authenticated = libssh2_userauth_publickey_fromfile(session, login.user.c_str(), login.publicKeyPath.c_str(),
                                                            login.privateKeyPath.c_str(), login.password.c_str());
    }
    if (authenticated != 0)
        return fail("authentication failed for user " + login.user);
    sftp = libssh2_sftp_init(session);
    if (!sftp)
        return fail("unable to start the SFTP session");
    return true;
}

void SftpSession::close()
{
    if (sftp)
        libssh2_sftp_shutdown(sftp);
    sftp = nullptr;
    if (session) {
        libssh2_session_disconnect(session, "Normal Shutdown");
        libssh2_session_free(session);
    }
    session = nullptr;
    if (socket >= 0)
        ::close(socket);
    socket = -1;
    if (started)
        libssh2_exit();
    started = false;
}

bool SftpSession::list(const std::string& folder, std::vector<SftpEntry>& entries)
{
    entries.clear();
    if (!sftp)
        return fail("no SFTP session");
    LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_opendir(sftp, folder.c_str());
    if (!handle)
        return fail("unable to open folder " + folder);
    char name[1024];
    LIBSSH2_SFTP_ATTRIBUTES attributes;
    for (;;) {
        const int length = libssh2_sftp_readdir(handle, name, sizeof name, &attributes);
        if (length <= 0)
            break;
        SftpEntry entry;
        entry.name.assign(name, size_t(length));
        if (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) {
            entry.directory = LIBSSH2_SFTP_S_ISDIR(attributes.permissions);
            entry.regularFile = LIBSSH2_SFTP_S_ISREG(attributes.permissions);
        }
        if (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE)
            entry.size = attributes.filesize;
        entries.push_back(entry);
    }
    libssh2_sftp_closedir(handle);
    return true;
}

bool SftpSession::stat(const std::string& path, SftpEntry& entry)
{
    if (!sftp)
        return fail("no SFTP session");
    LIBSSH2_SFTP_ATTRIBUTES attributes;
    if (libssh2_sftp_stat(sftp, path.c_str(), &attributes) != 0)
        return fail("unable to stat " + path);
    entry.directory = LIBSSH2_SFTP_S_ISDIR(attributes.permissions);
    entry.regularFile = LIBSSH2_SFTP_S_ISREG(attributes.permissions);
    entry.size = attributes.filesize;
    return true;
}

bool SftpSession::download(const std::string& remote, const std::string& local, std::uint64_t size, bool resume,
                           const std::atomic<bool>* cancel, const std::function<void(std::uint64_t)>& progress)
{
    if (!sftp)
        return fail("no SFTP session");
    const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | (resume ? 0 : O_TRUNC), 0600);
    if (fd < 0)
        return fail("unable to write " + local);
    std::uint64_t done = 0;
    if (resume) {
        struct stat info {};
        if (::fstat(fd, &info) == 0)
            done = std::uint64_t(info.st_size);
        if (done > size) {
            if (::ftruncate(fd, 0) != 0) {
                ::close(fd);
                return fail("unable to truncate " + local);
            }
            done = 0;
        }
        ::lseek(fd, off_t(done), SEEK_SET);
    }
    LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open(sftp, remote.c_str(), LIBSSH2_FXF_READ, 0);
    if (!handle) {
        ::close(fd);
        return fail("unable to open remote file " + remote);
    }
    if (done > 0)
        libssh2_sftp_seek64(handle, done);
    char block[blockSize];
    bool ok = true;
    for (;;) {
        if (cancel && cancel->load()) {
            ok = fail("Download cancelled.");
            break;
        }
        const ssize_t read = libssh2_sftp_read(handle, block, sizeof block);
        if (read == 0)
            break;
        if (read < 0) {
            ok = fail("error reading remote file " + remote);
            break;
        }
        if (::write(fd, block, size_t(read)) != read) {
            ok = fail("error writing " + local);
            break;
        }
        done += std::uint64_t(read);
        if (progress)
            progress(done);
    }
    libssh2_sftp_close(handle);
    ::close(fd);
    return ok;
}

} // namespace brantel::hosting
