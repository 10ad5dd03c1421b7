#pragma once

#include <atomic>

#include "SshLoginKeys.h"
#include "Str.h"

struct _LIBSSH2_SESSION;

namespace brantel::hosting {

// Result codes of SSHExec.
enum SshExecResult : int {
    SshExecDone = 0,             // the command ran and its output was read to the end
    SshExecSetupFailed = 1,      // libssh2, the channel or the command could not be started
    SshExecKnownHostsFailed = 2, // the known-hosts collection could not be made
    SshExecHostKeyRefused = 3,   // no host key, a changed key, or an unknown host not accepted
    SshExecAuthFailed = 4,       // public-key authentication failed; nothing was run
    SshExecCancelled = 5,        // the caller's cancel flag ended the call (runSshCommand only)
    SshExecConnectFailed = -1,   // name resolution, TCP connection, session or handshake failed
};

// Runs one command on an SSH server and streams its standard output, line by line, into the
// info log and the console window. Blocks the calling thread (the GUI thread keeps painting
// through event processing between blocks). The server's key is checked against
// ~/.ssh/known_hosts: a changed key is refused; an unknown host is added only when the user
// accepts it. Authenticates as user with the key pair of sshLoginKeys (the credentials' SSH key,
// else ~/.ssh/id_ed25519, id_ecdsa or id_rsa). Handshake, login and channel opening fail after
// the stall limit without progress (-1, 4, 1); the command's output may stay silent while it runs.
int SSHExec(Vantorel::Str host, int port, Vantorel::Str user, Vantorel::Str command);

// One command for runSshCommand: SSHExec's arguments and the key pair to log in with, read
// beforehand on the GUI thread (sshLoginKeys).
struct SshCommand {
    Vantorel::Str host;
    int port = 22;
    Vantorel::Str user;
    Vantorel::Str command;
    remote::SshLoginKeys keys;
};

// SSHExec for a worker thread: the console window is updated through the GUI thread, and every
// wait (the connection, the handshake, the login, the unknown-host question, the command's
// output) looks at cancel at least every sshCancelCheckInterval. A set flag closes the
// connection without waiting and gives SshExecCancelled.
int runSshCommand(const SshCommand& command, const std::atomic<bool>& cancel);

// Checks the session's host key against ~/.ssh/known_hosts, among the entries of the key's own
// type: SshExecDone when it matches; a changed key is refused; a host not listed with this key
// type is refused unless askForUnknown and the user accepts it (then it is remembered). A worker
// thread asks on the GUI thread; past the question's deadline the host is refused. Other
// results as SshExecResult. A set cancel flag gives the question up.
int checkSshHostKey(_LIBSSH2_SESSION* session, const char* host, int port, bool askForUnknown,
                    const std::atomic<bool>* cancel = nullptr);

// "libssh2 version: " and the library's run-time version.
Vantorel::Str libssh2VersionText();

} // namespace brantel::hosting
