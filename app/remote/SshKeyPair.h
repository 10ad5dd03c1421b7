#pragma once

#include <QByteArray>
#include <QString>

namespace brantel::remote {

enum class SshKeyType { Ed25519, Rsa };

// A key pair made on this machine: the private key in OpenSSH's unencrypted private-key format
// (which OpenSSH and libssh2 both read) and the public key as one OpenSSH line.
struct SshKeyPair {
    QByteArray privateKeyFile; // "-----BEGIN OPENSSH PRIVATE KEY-----" ... with its end line
    QByteArray publicKeyLine;  // "ssh-ed25519 AAAA... comment\n"
    QByteArray publicBlob;     // the public key in SSH wire form (what the fingerprint hashes)
    QString typeName;          // "ED25519" or "RSA", as ssh-keygen names them
    int bits = 0;              // 256 or 3072
    QString comment;
    QString error; // empty on success
    bool ok() const { return error.isEmpty() && !privateKeyFile.isEmpty(); }
};

// Ed25519, or RSA of 3072 bits, through OpenSSL. The comment ends the public line.
SshKeyPair generateSshKeyPair(SshKeyType type, const QString& comment);

// "SHA256:" and the unpadded base64 of the blob's SHA-256 digest.
QString sshFingerprint(const QByteArray& publicBlob);
// The key's picture, drawn from the SHA-256 digest as ssh-keygen draws it, framed by
// "[<type> <bits>]" above and "[SHA256]" below; each line ends in '\n'.
QString sshRandomart(const QString& typeName, int bits, const QByteArray& publicBlob);
// What `ssh-keygen -lv -f` prints for the public key: the fingerprint line, then the picture.
QString sshKeyDescription(const SshKeyPair& pair);

// Writes bytes to path through a temporary file created owner-only in the same folder, sets the
// mode, then renames it over the target; nothing of it remains when a step fails (error says which).
bool writeKeyFileReplacing(const QString& path, const QByteArray& bytes, unsigned mode, QString* error);
// Replaces a key pair as one: both keys are written to temporary files first (private 0600,
// public 0644), then both take their names. On any failure neither file changes and nothing
// temporary remains; error says which step ("open", "write", "mode"), publicFailed whether it was
// the public key's.
bool writeKeyPairReplacing(const QString& privatePath, const QByteArray& privateKey, const QString& publicPath,
                           const QByteArray& publicKey, QString* error, bool* publicFailed = nullptr);
// Creates folder and its missing parents, each one made here owner-only (0700).
bool makeOwnerOnlyFolders(const QString& folder);

} // namespace brantel::remote
