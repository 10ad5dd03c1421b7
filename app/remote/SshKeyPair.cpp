#include "SshKeyPair.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace brantel::remote {

namespace {

// SSH wire encoding: big-endian lengths before strings; mpints with a 0 byte when the top bit is set.
void putUint32(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void putString(QByteArray& out, const QByteArray& bytes)
{
    putUint32(out, quint32(bytes.size()));
    out.append(bytes);
}

void putMpint(QByteArray& out, const BIGNUM* number)
{
    QByteArray bytes(BN_num_bytes(number), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes[0]) & 0x80))
        bytes.prepend('\0');
    putString(out, bytes);
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BnFree {
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
using Bignum = std::unique_ptr<BIGNUM, BnFree>;

Bignum rsaParameter(const EVP_PKEY* key, const char* name)
{
    BIGNUM* number = nullptr;
    EVP_PKEY_get_bn_param(key, name, &number);
    return Bignum(number);
}

QByteArray armoured(const QByteArray& body)
{
    const QByteArray base64 = body.toBase64();
    QByteArray out = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (qsizetype at = 0; at < base64.size(); at += 70)
        out += base64.mid(at, 70) + '\n';
    out += "-----END OPENSSH PRIVATE KEY-----\n";
    return out;
}

// The "openssh-key-v1" container with one key, no cipher and no KDF; the private part carries the
// check number twice, the key's fields, the comment and the padding to a block of 8.
QByteArray privateKeyFile(const QByteArray& publicBlob, const QByteArray& keyType, const QByteArray& fields,
                          const QByteArray& comment)
{
    quint32 check = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&check), sizeof check);
    QByteArray secret;
    putUint32(secret, check);
    putUint32(secret, check);
    putString(secret, keyType);
    secret += fields;
    putString(secret, comment);
    for (char pad = 1; secret.size() % 8 != 0; ++pad)
        secret.append(pad);
    QByteArray body("openssh-key-v1", 15); // with its terminating zero
    putString(body, "none");
    putString(body, "none");
    putString(body, QByteArray());
    putUint32(body, 1);
    putString(body, publicBlob);
    putString(body, secret);
    const QByteArray file = armoured(body);
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    OPENSSL_cleanse(body.data(), size_t(body.size()));
    return file;
}

QString openSslError(const char* what)
{
    return QStringLiteral("%1 failed.").arg(QLatin1String(what));
}

} // namespace

SshKeyPair generateSshKeyPair(SshKeyType type, const QString& comment)
{
    SshKeyPair pair;
    pair.comment = comment;
    const QByteArray commentBytes = comment.toUtf8();
    if (type == SshKeyType::Ed25519) {
        std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        unsigned char publicKey[32], seed[32];
        size_t publicSize = sizeof publicKey, seedSize = sizeof seed;
        if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicKey, &publicSize) != 1 ||
            EVP_PKEY_get_raw_private_key(key.get(), seed, &seedSize) != 1 || publicSize != 32 || seedSize != 32) {
            pair.error = openSslError("Ed25519 key generation");
            return pair;
        }
        const QByteArray pub(reinterpret_cast<const char*>(publicKey), 32);
        putString(pair.publicBlob, "ssh-ed25519");
        putString(pair.publicBlob, pub);
        QByteArray fields;
        putString(fields, pub);
        QByteArray both = QByteArray(reinterpret_cast<const char*>(seed), 32) + pub;
        putString(fields, both);
        pair.privateKeyFile = privateKeyFile(pair.publicBlob, "ssh-ed25519", fields, commentBytes);
        OPENSSL_cleanse(seed, sizeof seed);
        OPENSSL_cleanse(both.data(), size_t(both.size()));
        OPENSSL_cleanse(fields.data(), size_t(fields.size()));
        pair.typeName = QStringLiteral("ED25519");
        pair.bits = 256;
        pair.publicKeyLine = "ssh-ed25519 " + pair.publicBlob.toBase64();
    } else {
        std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(3072)));
        if (!key) {
            pair.error = openSslError("RSA key generation");
            return pair;
        }
        const Bignum n = rsaParameter(key.get(), OSSL_PKEY_PARAM_RSA_N), e = rsaParameter(key.get(), OSSL_PKEY_PARAM_RSA_E),
                     d = rsaParameter(key.get(), OSSL_PKEY_PARAM_RSA_D),
                     p = rsaParameter(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1),
                     q = rsaParameter(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2),
                     iqmp = rsaParameter(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
        if (!n || !e || !d || !p || !q || !iqmp) {
            pair.error = openSslError("Reading the RSA key");
            return pair;
        }
        putString(pair.publicBlob, "ssh-rsa");
        putMpint(pair.publicBlob, e.get());
        putMpint(pair.publicBlob, n.get());
        // OpenSSH keeps iqmp = q^-1 mod p, which is OpenSSL's first coefficient.
        QByteArray fields;
        for (const BIGNUM* number : {n.get(), e.get(), d.get(), iqmp.get(), p.get(), q.get()})
            putMpint(fields, number);
        pair.privateKeyFile = privateKeyFile(pair.publicBlob, "ssh-rsa", fields, commentBytes);
        OPENSSL_cleanse(fields.data(), size_t(fields.size()));
        pair.typeName = QStringLiteral("RSA");
        pair.bits = BN_num_bits(n.get());
        pair.publicKeyLine = "ssh-rsa " + pair.publicBlob.toBase64();
    }
    if (!commentBytes.isEmpty())
        pair.publicKeyLine += ' ' + commentBytes;
    pair.publicKeyLine += '\n';
    return pair;
}

QString sshFingerprint(const QByteArray& publicBlob)
{
    const QByteArray digest = QCryptographicHash::hash(publicBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(digest.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

QString sshRandomart(const QString& typeName, int bits, const QByteArray& publicBlob)
{
    // A walk over a 17 x 9 field from its centre, two bits of the digest a step, each cell
    // counting its visits; the start and end cells are marked S and E.
    constexpr int width = 17, height = 9;
    static const char symbols[] = " .o+=*BOX@%&#/^SE";
    constexpr int last = int(sizeof symbols) - 2; // index of 'E'
    int field[width][height] = {};
    int x = width / 2, y = height / 2;
    for (const char byte : QCryptographicHash::hash(publicBlob, QCryptographicHash::Sha256)) {
        unsigned input = static_cast<unsigned char>(byte);
        for (int step = 0; step < 4; ++step, input >>= 2) {
            x = qBound(0, x + ((input & 1) ? 1 : -1), width - 1);
            y = qBound(0, y + ((input & 2) ? 1 : -1), height - 1);
            if (field[x][y] < last - 2)
                ++field[x][y];
        }
    }
    field[width / 2][height / 2] = last - 1;
    field[x][y] = last;

    const auto border = [](const QString& title) {
        const int before = (width - int(title.size())) / 2;
        QString line = QStringLiteral("+") + QString(before, QLatin1Char('-')) + title;
        line += QString(width - before - int(title.size()), QLatin1Char('-')) + QStringLiteral("+\n");
        return line;
    };
    QString art = border(QStringLiteral("[%1 %2]").arg(typeName).arg(bits));
    for (int row = 0; row < height; ++row) {
        art += QLatin1Char('|');
        for (int column = 0; column < width; ++column)
            art += QLatin1Char(symbols[qMin(field[column][row], last)]);
        art += QStringLiteral("|\n");
    }
    return art + border(QStringLiteral("[SHA256]"));
}

QString sshKeyDescription(const SshKeyPair& pair)
{
    const QString comment = pair.comment.isEmpty() ? QStringLiteral("no comment") : pair.comment;
    return QStringLiteral("%1 %2 %3 (%4)\n").arg(pair.bits).arg(sshFingerprint(pair.publicBlob), comment, pair.typeName) +
           sshRandomart(pair.typeName, pair.bits, pair.publicBlob);
}

bool makeOwnerOnlyFolders(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    for (QString at = absolute; !QFileInfo(at).exists(); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (at == QFileInfo(at).path())
            break;
    }
    for (const QString& path : missing) {
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(absolute).isDir();
}

namespace {

// Writes bytes to a new owner-only temporary file beside path with the mode set, synced and
// closed; its name goes to staged. Nothing remains when a step fails.
bool stageKeyFile(const QString& path, const QByteArray& bytes, unsigned mode, QByteArray* staged, QString* error)
{
    const QFileInfo target(path);
    QByteArray temporary = QFile::encodeName(target.path() + QStringLiteral("/.") + target.fileName() +
                                             QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data()); // created 0600
    const auto fail = [&](const QString& why, bool open) {
        if (error)
            *error = why;
        if (open)
            ::close(fd);
        if (fd >= 0)
            ::unlink(temporary.constData());
        return false;
    };
    if (fd < 0)
        return fail(QStringLiteral("open"), false);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return fail(QStringLiteral("write"), true);
        done += wrote;
    }
    if (::fchmod(fd, mode_t(mode)) != 0)
        return fail(QStringLiteral("mode"), true);
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("write"), true);
    if (::close(fd) != 0)
        return fail(QStringLiteral("write"), false);
    *staged = temporary;
    return true;
}

} // namespace

bool writeKeyFileReplacing(const QString& path, const QByteArray& bytes, unsigned mode, QString* error)
{
    QByteArray staged;
    if (!stageKeyFile(path, bytes, mode, &staged, error))
        return false;
    if (::rename(staged.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(staged.constData());
        if (error)
            *error = QStringLiteral("open");
        return false;
    }
    return true;
}

bool writeKeyPairReplacing(const QString& privatePath, const QByteArray& privateKey, const QString& publicPath,
                           const QByteArray& publicKey, QString* error, bool* publicFailed)
{
    QByteArray stagedPrivate, stagedPublic;
    if (publicFailed)
        *publicFailed = false;
    if (!stageKeyFile(privatePath, privateKey, 0600, &stagedPrivate, error))
        return false;
    if (!stageKeyFile(publicPath, publicKey, 0644, &stagedPublic, error)) {
        ::unlink(stagedPrivate.constData());
        if (publicFailed)
            *publicFailed = true;
        return false;
    }
    const QByteArray privateTarget = QFile::encodeName(privatePath);
    const QByteArray publicTarget = QFile::encodeName(publicPath);
    // The old private key stays reachable under a second name until the public one is in place,
    // so that a failed rename of the public key can put it back.
    QByteArray kept = privateTarget + ".old-XXXXXX";
    const int keptFd = ::mkstemp(kept.data());
    if (keptFd >= 0)
        ::close(keptFd);
    const bool hadPrivate = keptFd >= 0 && ::rename(privateTarget.constData(), kept.constData()) == 0;
    if (keptFd >= 0 && !hadPrivate)
        ::unlink(kept.constData());
    const auto undo = [&] {
        ::unlink(stagedPrivate.constData());
        ::unlink(stagedPublic.constData());
        if (hadPrivate)
            ::rename(kept.constData(), privateTarget.constData());
        if (error)
            *error = QStringLiteral("open");
        return false;
    };
    if (::link(stagedPrivate.constData(), privateTarget.constData()) != 0)
        return undo();
    if (::rename(stagedPublic.constData(), publicTarget.constData()) != 0) {
        ::unlink(privateTarget.constData());
        if (publicFailed)
            *publicFailed = true;
        return undo();
    }
    ::unlink(stagedPrivate.constData());
    if (hadPrivate)
        ::unlink(kept.constData());
    return true;
}

} // namespace brantel::remote
