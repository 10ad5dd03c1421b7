#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _LIBSSH2_SESSION;
struct _LIBSSH2_SFTP;

namespace brantel::hosting {

// A server's directory entry is written only under a plain name of one path component.
inline bool safeName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// How an SFTP session logs in.
struct SshLogin {
    std::string user;
    std::string publicKeyPath;
    std::string privateKeyPath;
    std::string passphrase;
    std::string password;
    bool usePassword = false; // password (or keyboard-interactive with the password) instead of the key
};

struct SftpEntry {
    std::string name;
    bool directory = false;
    bool regularFile = false;
    std::uint64_t size = 0;
};

// One blocking SSH session with its SFTP channel. The server's key must match
// ~/.ssh/known_hosts: an unknown or changed host is refused, never trusted on the way.
class SftpSession {
public:
    SftpSession() = default;
    ~SftpSession();
    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    // numericOnly: host must be a dotted IPv4 address (no name lookup).
    bool open(const std::string& host, int port, const SshLogin& login, bool numericOnly = false);
    void close();
    // Why the last call failed.
    const std::string& error() const { return failure; }
    // True when the failure happened before any login (connection, handshake, host key).
    bool failedBeforeLogin() const { return beforeLogin; }

    bool list(const std::string& folder, std::vector<SftpEntry>& entries);
    bool stat(const std::string& path, SftpEntry& entry);
    // Copies the remote file into local (mode 0600 when created), continuing after the bytes
    // that local already holds when resume is set. progress gets the bytes of the file done so
    // far after each block. Stops with "Download cancelled." when cancel is set between blocks.
    bool download(const std::string& remote, const std::string& local, std::uint64_t size, bool resume,
                  const std::atomic<bool>* cancel,
                  const std::function<void(std::uint64_t done)>& progress = nullptr);

private:
    bool fail(const std::string& text);

    int socket = -1;
    _LIBSSH2_SESSION* session = nullptr;
    _LIBSSH2_SFTP* sftp = nullptr;
    bool started = false;
    bool beforeLogin = false;
    std::string failure;
};

} // namespace brantel::hosting
