#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace brantel::hosting {

// Copies every regular file directly inside a folder of an SFTP account into a local folder
// (sub-folders are not entered). arguments: "sftp", host (dotted IPv4), user, password, remote
// folder, local folder. The host key must be known or accepted by the user. Logs in with the
// password, keyboard-interactive with the password, or the key pair of sshLoginKeys with the
// password as pass phrase, as the server offers. Each file is copied beside its name and
// renamed in when whole. 0 after a complete copy; -1 when the connection, handshake or host key check
// failed; 2 when the login was refused; 3 when the remote folder could not be read or a
// server file name was refused; 4 when a file could not be copied. Blocks the caller; a set
// cancel ends the wait for the connection and a file's copy between two blocks (-1 or 4).
int importRepositoryOverSftp(int argc, const std::vector<std::string>& arguments, int port = 22,
                             const std::atomic<bool>* cancel = nullptr);

} // namespace brantel::hosting
