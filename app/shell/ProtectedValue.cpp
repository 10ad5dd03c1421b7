/*
 * Encrypts short texts with a per-user key file and opens them again. A protected text is the
 * marker followed by the Base64 of IV, ciphertext and tag, in that order; writer and reader must
 * agree on this layout. Both directions fetch the key from disk on each call and fail when none is
 * available. Texts without the marker pass through the reader unchanged.
 */
#include "ProtectedValue.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "AppData.h"
#include "Log.h"

namespace brantel {

namespace {

const QLatin1String marker("protected:v1:");
constexpr int keySize = 32;
constexpr int ivSize = 12;
constexpr int tagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QString keyFilePath() {
    // The file name is appended directly, so the folder text has to end in a separator.
    return QString::fromUtf8(brantel::appDataFolder().c_str()) + QStringLiteral("protected_values.key");
}

// The per-user key, made on first use. Written owner-only and in one rename, so a reader never
// sees half a key.
QByteArray userKey() {
    const QString path = keyFilePath();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = file.readAll();
        // A key of the wrong length is refused, not replaced: values stored under the old key
        // could not be opened with a new one.
        if (key.size() == keySize)
            return key;
        Vantorel::Log::error("The key file of protected values is damaged\n");
        return QByteArray();
    }
    QByteArray key(keySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keySize) != 1)
        return QByteArray();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QByteArray();
    // Restricted before the key bytes are written, so they are never in a file with wider
    // permissions.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    // A key that was not saved must not be used, because nothing encrypted with it could be opened
    // later.
    if (!out.commit())
        return QByteArray();
    return key;
}

} // namespace

bool isProtectedValue(const QString& stored) {
    return stored.startsWith(marker);
}

QString protectValue(const QString& plain) {
    const QByteArray key = userKey();
    if (key.isEmpty())
        return QString();
    const QByteArray input = plain.toUtf8();
    QByteArray iv(ivSize, '\0');
    // GCM must not see the same IV twice under one key, so each call draws a new one. The same
    // plain text therefore gives a different result each time.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), ivSize) != 1)
        return QString();
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM ciphertext is as long as its input; the extra room takes the tag. For "abc" that is 3 +
    // 16 = 19 bytes, 31 with the IV, and 44 Base64 characters after the marker.
    QByteArray output(input.size() + tagSize, '\0');
    int length = 0;
    int final = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    // The steps run in this order and stop at the first failure. The tag exists only after the
    // final step. No IV length is set, since 12 bytes is OpenSSL's default for GCM.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &length, reinterpret_cast<const unsigned char*>(input.constData()),
                          static_cast<int>(input.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + length, &final) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, out + length + final) != 1)
        return QString();
    output.resize(length + final + tagSize);
    return marker + QString::fromLatin1((iv + output).toBase64());
}

bool unprotectValue(const QString& stored, QString* plain) {
    if (!isProtectedValue(stored)) {
        if (plain)
            *plain = stored;
        return true;
    }
    // Cleared first, so that every failure below leaves an empty text.
    if (plain)
        plain->clear();
    const QByteArray data = QByteArray::fromBase64(stored.mid(marker.size()).toLatin1());
    const QByteArray key = userKey();
    // Exactly 28 bytes is valid: an empty value has an IV and a tag but no ciphertext.
    if (key.isEmpty() || data.size() < ivSize + tagSize)
        return false;
    const QByteArray iv = data.left(ivSize);
    QByteArray tag = data.right(tagSize);
    const QByteArray cipher = data.mid(ivSize, data.size() - ivSize - tagSize);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // One byte extra keeps the buffer non-empty for an empty value.
    QByteArray output(cipher.size() + 1, '\0');
    int length = 0;
    int final = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    // The tag has to be set before the final step, which checks it. Until that succeeds the
    // decrypted bytes are unverified, so they reach the caller only afterwards.
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &length, reinterpret_cast<const unsigned char*>(cipher.constData()),
                          static_cast<int>(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + length, &final) != 1)
        return false;
    output.resize(length + final);
    if (plain)
        *plain = QString::fromUtf8(output);
    return true;
}

QString unprotectValue(const QString& stored) {
    QString plain;
    unprotectValue(stored, &plain);
    return plain;
}

} // namespace brantel
