#pragma once

#include <QByteArray>
#include <QString>

namespace brantel::hosting {

// One OpenSSH public-key line of a known type ("ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256/384/521",
// "sk-ssh-ed25519@openssh.com", "sk-ecdsa-sha2-nistp256@openssh.com") whose base64 decodes to a
// blob that names the same type. Trailing whitespace and a comment are allowed; nothing else is.
bool isOpenSshPublicKeyLine(const QByteArray& text);

// Two key texts name the same key when their second space-separated words (the base64 bodies),
// trimmed, are equal. A text of fewer than two words matches nothing.
bool sameSshKey(const QString& first, const QString& second);

} // namespace brantel::hosting
