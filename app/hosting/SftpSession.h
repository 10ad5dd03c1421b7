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
    // What the server sent besides the name, for a listing line.
    std::string longEntry;
    bool hasPermissions = false;
    bool hasIds = false;
    bool hasSize = false;
    unsigned long uid = 0;
    unsigned long gid = 0;
};

// One blocking SSH session with its SFTP channel. The server's key must match
// ~/.ssh/known_hosts: a changed key is refused; an unknown host only when the user accepts it
// (asked on the GUI thread, also from a worker). Every call fails once the server stays silent
// past the stall limit (sshStallLimit), so a copy that stalls ends as a failure that resumes.
// Failures are reported as messages: to the message callback, standard error and the error log.
class SftpSession {
public:
    SftpSession() = default;
    ~SftpSession();
    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    // numericOnly: host must be a dotted IPv4 address (no name lookup). A set cancel ends the
    // wait for the connection (the handshake and login end at the stall limit).
    bool open(const std::string& host, int port, const SshLogin& login, bool numericOnly = false,
              const std::atomic<bool>* cancel = nullptr);
    void setMessageCallback(std::function<void(const std::string&)> callback) { message = std::move(callback); }
    void close();
    // Why the last call failed.
    const std::string& error() const { return failure; }
    // True when the failure happened before any login (connection, handshake, host key).
    bool failedBeforeLogin() const { return beforeLogin; }
    // Of the last open: the server's SHA-1 host-key hash as "%02X " per byte (empty before the
    // handshake), and the login methods it offered the user (empty when it gave no list).
    const std::string& hostKeySha1() const { return fingerprint; }
    const std::string& offeredMethods() const { return methodsOffered; }
    // The login method of the last open that got as far as a login: "password",
    // "keyboard-interactive" or "public key"; empty when the server asked for none.
    const std::string& loginMethod() const { return methodTried; }
    bool loggedIn() const { return loginDone; }

    bool list(const std::string& folder, std::vector<SftpEntry>& entries);
    bool stat(const std::string& path, SftpEntry& entry);
    // How a download treats the bytes local already holds.
    enum class Resume {
        No,                // the file is fetched whole
        Continue,          // after the local bytes; a longer local file is refused, left as it is
        ContinueOrRestart, // the same, but a longer local file (a staged copy) starts over
    };
    // Copies the remote file into local (mode 0600 when created; a symbolic link at local is
    // refused and its target left alone), continuing after the bytes that local already holds
    // when resuming: a local file of the remote size is complete without a read; a longer one is
    // refused ("Local file is larger than remote file: ") or starts over, as resume says. Every
    // block is flushed to disk before the next is read. progress gets the bytes of the file done
    // so far after each block. Stops with "Download cancelled." when cancel is set between blocks.
    bool download(const std::string& remote, const std::string& local, std::uint64_t size, Resume resume,
                  const std::atomic<bool>* cancel,
                  const std::function<void(std::uint64_t done)>& progress = nullptr);

    // "1.50 KB": the count in B, KB, MB, GB or TB (the largest unit below 1024 of it) with two decimals.
    static std::string formatSize(std::uint64_t bytes);

private:
    bool fail(const std::string& text);
    void note(const std::string& text);

    int socket = -1;
    _LIBSSH2_SESSION* session = nullptr;
    _LIBSSH2_SFTP* sftp = nullptr;
    bool beforeLogin = false;
    std::string failure;
    std::string fingerprint;
    std::string methodsOffered;
    std::string methodTried;
    bool loginDone = false;
    std::function<void(const std::string&)> message;
    std::vector<char> buffer;
};

} // namespace brantel::hosting
