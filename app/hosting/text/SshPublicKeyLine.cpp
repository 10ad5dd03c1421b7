/*
 * Recognises a single OpenSSH public key line by checking that its type word matches the type name
 * inside the base64 data, and compares two keys by that data alone.
 */
#include "SshPublicKeyLine.h"

#include <QList>
#include <QStringList>

namespace brantel::hosting {

namespace {

// The words as a single space separates them, empty words kept.
QString keyBody(const QString& text) {
    const QStringList words = text.trimmed().split(QLatin1Char(' '));
    // Two spaces after the type make the second word empty, which counts as no key.
    return words.size() < 2 ? QString() : words[1].trimmed();
}

} // namespace

bool isOpenSshPublicKeyLine(const QByteArray& text) {
    static const QList<QByteArray> known = {"ssh-ed25519",
                                            "ssh-rsa",
                                            "ecdsa-sha2-nistp256",
                                            "ecdsa-sha2-nistp384",
                                            "ecdsa-sha2-nistp521",
                                            "sk-ssh-ed25519@openssh.com",
                                            "sk-ecdsa-sha2-nistp256@openssh.com"};
    const QByteArray line = text.trimmed();
    // Tested before `simplified()`, which would turn an inner line break into a space and join two
    // lines.
    if (line.isEmpty() || line.contains('\n') || line.contains('\r') || line.contains('\0'))
        return false;
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 2 || !known.contains(words[0]))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(words[1], QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < 4)
        return false;
    const QByteArray& blob = decoded.decoded;
    // Big-endian length: bytes 0, 0, 0, 7 give 7 for "ssh-rsa". The quint8 casts stop a signed
    // char from spreading its sign.
    const quint32 nameSize = (quint32(quint8(blob[0])) << 24) | (quint32(quint8(blob[1])) << 16) |
                             (quint32(quint8(blob[2])) << 8) | quint32(quint8(blob[3]));
    // The strict "<" demands key data after the name.
    return nameSize == quint32(words[0].size()) && qsizetype(nameSize) + 4 < blob.size() &&
           blob.mid(4, qsizetype(nameSize)) == words[0];
}

bool sameSshKey(const QString& first, const QString& second) {
    const QString body = keyBody(first);
    // Two texts without a key are not the same key.
    return !body.isEmpty() && body == keyBody(second);
}

} // namespace brantel::hosting
