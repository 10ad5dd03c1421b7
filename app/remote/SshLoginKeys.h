#pragma once

#include <QString>

namespace brantel::remote {

// The key pair an SSH login of this program offers.
struct SshLoginKeys {
    QString publicKey;
    QString privateKey;
};

// The "ssh_key" of the credentials with its private partner; without one, the first existing
// of ~/.ssh/id_ed25519, id_ecdsa and id_rsa (id_ed25519 when none exists, so the login fails
// plainly). Reads the credentials store: call on the GUI thread.
SshLoginKeys sshLoginKeys();

// True when the public key file (or the ".pub" beside a private key) holds an "ssh-rsa" key.
bool isRsaKeyFile(const QString& path);

// Appended to the message of a failed login with an RSA key or a handshake with an RSA-only host.
extern const char* const rsaSha1Limit;

} // namespace brantel::remote
