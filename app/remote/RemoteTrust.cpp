/*
 * Decides whether a remote's TLS certificate or SSH host key is accepted, and words the refusal
 * when it is not. certificateCheckCallback is the entry point: a certificate goes to
 * certificateTrustedBy with the CA locations of the current RemoteAttempt, a host key to
 * knownHostState with the port from the attempt's URL. openSshHostKeyRefusalText serves the other
 * road, where git's own ssh has already refused: it parses that output and ends in the same
 * refusalText as hostKeyRefusalText. known_hosts and the CA files are read anew on each call, so a
 * file edited between two attempts takes effect at once.
 */
#include "RemoteTrust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "Log.h"
#include "RemoteUrls.h"

namespace brantel::remote {

namespace {

// OpenSSH's name of a host on a port: "[host]:port" unless the port is 22.
QString knownHostName(const QString& host, int port)
{
    // Host "example.org" on port 2222 becomes "[example.org]:2222". The callers take the brackets
    // off an IPv6 address with hostPart first, or they would stand there twice.
    return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

// OpenSSH's wildcard: '*' any run of characters, '?' any one, everything else (brackets and
// the port's colon included) itself, letters in either case.
bool wildcardMatches(QStringView pattern, QStringView name)
{
    // starAt is the last '*' met in the pattern (-1 before the first one); starName is the place
    // in the name from which the text after that star is being tried.
    qsizetype p = 0, n = 0, starAt = -1, starName = 0;
    while (n < name.size()) {
        // A star first takes no character at all; it grows only when what follows it fails to
        // match.
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') || pattern[p].toLower() == name[n].toLower())) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            // Mismatch after a star: let the star take one more character and try the rest of the
            // pattern again. With "*.org" against "a.org", '.' fails on 'a', starName goes from 0
            // to 1, and ".org" then matches from there. Only the last star is retried, as an
            // earlier one could gain nothing by taking more.
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match an empty
    // run: "host*" matches "host".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// A hashed entry can hold no wildcard: its hash can only be compared with that of the complete
// name, "[host]:port" form included.
bool patternMatches(const QString& pattern, const QString& name)
{
    if (pattern.startsWith(QLatin1String("|1|"))) {
        // Hashed: |1|<salt>|<HMAC-SHA1 of the name under the salt>, both base64.
        const QStringList parts = pattern.split(QLatin1Char('|'));
        // The leading '|' yields an empty first part, so "|1|salt|hash" splits into "", "1",
        // "salt" and "hash". Any other count is malformed and matches nothing.
        if (parts.size() != 4)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
        return QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1) ==
               QByteArray::fromBase64(parts[3].toLatin1());
    }
    return wildcardMatches(pattern, name);
}

// A host field of a known_hosts line: names and patterns, a negated one excluding the line.
bool hostFieldMatches(const QString& field, const QString& name)
{
    bool matched = false;
    for (const QString& entry : field.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A negated entry that matches decides at once, even after an earlier match:
        // "*.example.org,!db.example.org" does not cover db.example.org. A field of negated
        // entries alone matches no host.
        if (entry.startsWith(QLatin1Char('!'))) {
            if (patternMatches(entry.mid(1), name))
                return false;
        } else if (patternMatches(entry, name)) {
            // Only noted, not returned, because a negated entry may still follow.
            matched = true;
        }
    }
    return matched;
}

// knownHostState compares this name with the second field of a known_hosts line, so the spelling
// must be exact. The empty name of an unlisted type equals no field, and such a key therefore ends
// as Unknown.
QByteArray keyTypeName(int rawType)
{
    switch (rawType) {
    case GIT_CERT_SSH_RAW_TYPE_RSA:
        return "ssh-rsa";
    case GIT_CERT_SSH_RAW_TYPE_DSS:
        return "ssh-dss";
    case GIT_CERT_SSH_RAW_TYPE_KEY_ECDSA_256:
        return "ecdsa-sha2-nistp256";
    case GIT_CERT_SSH_RAW_TYPE_KEY_ECDSA_384:
        return "ecdsa-sha2-nistp384";
    case GIT_CERT_SSH_RAW_TYPE_KEY_ECDSA_521:
        return "ecdsa-sha2-nistp521";
    case GIT_CERT_SSH_RAW_TYPE_KEY_ED25519:
        return "ssh-ed25519";
    default:
        return QByteArray();
    }
}

// ssh-keyscan's name of a key type, and the type as people name it.
QString keyscanType(const QByteArray& keyType)
{
    if (keyType == "ssh-rsa")
        return QStringLiteral("rsa");
    if (keyType == "ssh-dss")
        return QStringLiteral("dsa");
    // The curves share one scan type, so the prefix is enough: "ecdsa-sha2-nistp256" gives
    // "ecdsa".
    if (keyType.startsWith("ecdsa-"))
        return QStringLiteral("ecdsa");
    if (keyType == "ssh-ed25519")
        return QStringLiteral("ed25519");
    // An empty result makes refusalText leave "-t" out of the suggested command.
    return QString();
}

// A path as one shell word where it needs quoting.
QString shellWord(const QString& text)
{
    // Text made of these characters alone is shown bare to keep the command readable. Empty text
    // fails the '+' and is quoted, so it still counts as a word.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:@%+=,\\-\\[\\]~]+$"));
    return plain.match(text).hasMatch() ? text : shellQuoted(text);
}

QString hostPart(const QString& host)
{
    // An address of IPv6 stands in brackets in a URL; ssh-keyscan wants it bare.
    return host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')) ? host.mid(1, host.size() - 2) : host;
}

// The port of the attempt's SSH URL (22 when it names none).
int sshPortOf(const QString& url)
{
    const SshTarget target = sshTargetOfUrl(url);
    return target.valid && target.port > 0 ? target.port : 22;
}

using X509Pointer = std::unique_ptr<X509, decltype(&X509_free)>;
using StorePointer = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;
using ContextPointer = std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)>;

} // namespace

QString userKnownHostsPath()
{
    // HOME is asked first because Qt's own idea of the home folder can differ from it, as on
    // Windows.
    const QString home = qEnvironmentVariableIsSet("HOME") ? qEnvironmentVariable("HOME") : QDir::homePath();
    return home + QStringLiteral("/.ssh/known_hosts");
}

// Reads line by line and returns Known at the first line that holds this very key for the host.
// Changed means that the whole file was read and held the host with the same key type but only
// other keys. A host listed only under another key type counts as Unknown.
KnownHost knownHostState(const QString& knownHostsPath, const QString& host, int port, const QByteArray& keyType,
                         const QByteArray& key)
{
    QFile file(knownHostsPath);
    // A missing or unreadable file holds no host, so the key will be refused as unknown.
    if (!file.open(QIODevice::ReadOnly))
        return KnownHost::Unknown;
    const QString name = knownHostName(hostPart(host), port);
    bool otherKey = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('@')))
            continue;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // The fields are hosts, key type and base64 key; anything after them is a comment and is
        // ignored.
        if (fields.size() < 3 || !hostFieldMatches(fields[0], name) || fields[1].toLatin1() != keyType)
            continue;
        if (QByteArray::fromBase64(fields[2].toLatin1()) == key)
            return KnownHost::Known;
        // No verdict yet: a host may have several lines of one type, and a later one may hold the
        // offered key.
        otherKey = true;
    }
    return otherKey ? KnownHost::Changed : KnownHost::Unknown;
}

namespace {

// The refusal in the program's words, from what either road knows of the key: its type as
// shown and as ssh-keyscan names it, and its fingerprint.
QString refusalText(KnownHost state, const QString& host, int port, const QString& type, const QString& scanType,
                    const QString& fingerprint, const QString& knownHostsPath)
{
    const QString bare = hostPart(host);
    const QString name = knownHostName(bare, port);
    // All values go into one arg() call, which fills the places in a single pass, so a "%1" inside
    // a host or path is not taken for a place. Port 2222 with type "ed25519" gives "ssh-keyscan -p
    // 2222 -t ed25519 example.org >> file".
    const QString keyscan = QStringLiteral("ssh-keyscan%1%2 %3 >> %4")
                                .arg(port == 22 ? QString() : QStringLiteral(" -p %1").arg(port),
                                     scanType.isEmpty() ? QString() : QStringLiteral(" -t ") + scanType,
                                     shellWord(bare), shellWord(knownHostsPath));
    // The old entry has to be removed first, since the ssh-keyscan command only appends. The name
    // is quoted here in any case, because the brackets of "[host]:port" mean a pattern to a shell.
    if (state == KnownHost::Changed)
        return QStringLiteral("The SSH host key of %1 has changed: the server now offers the %2 key %3, which is not "
                              "the key that %4 holds for it, so the connection was refused. Someone may be "
                              "intercepting the connection, or the server's key was replaced. If whoever runs the "
                              "server confirms this fingerprint, remove the old key and trust the new one:\n"
                              "  ssh-keygen -R %5 -f %4\n  %6")
            .arg(name, type, fingerprint, shellWord(knownHostsPath), shellQuoted(name), keyscan);
    return QStringLiteral("The SSH host %1 is not in %2, so the connection was refused. It offers the %3 key %4. If "
                          "whoever runs the server confirms this fingerprint, trust the host and try again:\n  %5")
        .arg(name, shellWord(knownHostsPath), type, fingerprint, keyscan);
}

// The key type as OpenSSH's messages name it ("ED25519", "RSA") in its wire form where that is
// certain.
QByteArray wireKeyType(const QString& openSshType)
{
    // "ECDSA" falls through to the empty result: the word does not tell which curve the key uses,
    // and the wire form names it.
    const QString upper = openSshType.toUpper();
    if (upper == QLatin1String("ED25519"))
        return "ssh-ed25519";
    if (upper == QLatin1String("RSA"))
        return "ssh-rsa";
    if (upper == QLatin1String("DSA"))
        return "ssh-dss";
    return QByteArray();
}

} // namespace

QString hostKeyRefusalText(KnownHost state, const QString& host, int port, const QByteArray& keyType,
                           const QByteArray& key, const QString& knownHostsPath)
{
    // The form that OpenSSH prints, so that the user can compare the two by eye: the 32-byte
    // digest gives 43 base64 characters once the padding is dropped.
    const QString fingerprint =
        QStringLiteral("SHA256:") +
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
    const QString type = keyType.isEmpty() ? QStringLiteral("unknown") : QString::fromLatin1(keyType);
    return refusalText(state, host, port, type, keyscanType(keyType), fingerprint, knownHostsPath);
}

QString openSshHostKeyRefusalText(const QString& sshOutput)
{
    static const QRegularExpression changedHost(QStringLiteral("host key for (\\S+) has changed"),
                                                QRegularExpression::CaseInsensitiveOption);
    // The fingerprint stands on the line after this sentence, which is why \s+ has to span a line
    // break.
    static const QRegularExpression offered(
        QStringLiteral("The fingerprint for the (\\S+) key sent by the remote host is\\s+(SHA256:[A-Za-z0-9+/]+)"));
    static const QRegularExpression knownHostsFile(
        QStringLiteral("Add correct host key in (.+) to get rid of this message"));
    static const QRegularExpression bracketed(QStringLiteral("^\\[(.+)\\]:(\\d+)$"));
    const QRegularExpressionMatch host = changedHost.match(sshOutput);
    const QRegularExpressionMatch key = offered.match(sshOutput);
    // Both the host and the offered key are needed for the text; other ssh failures lack them and
    // yield an empty string.
    if (!host.hasMatch() || !key.hasMatch())
        return QString();
    QString name = host.captured(1);
    int port = 22;
    // "[example.org]:2222" is taken apart into host and port here, and refusalText puts the name
    // together again.
    const QRegularExpressionMatch withPort = bracketed.match(name);
    if (withPort.hasMatch()) {
        name = withPort.captured(1);
        port = withPort.captured(2).toInt();
    }
    const QRegularExpressionMatch file = knownHostsFile.match(sshOutput);
    // ssh names the file it read, which can be another than the user's default one.
    const QString knownHosts = file.hasMatch() ? file.captured(1).trimmed() : userKnownHostsPath();
    const QByteArray wire = wireKeyType(key.captured(1));
    const QString type = wire.isEmpty() ? key.captured(1) : QString::fromLatin1(wire);
    // Without a wire form the scan type comes from the message's own word, lower-cased and cut at
    // the first '-': "ECDSA" gives "ecdsa".
    const QString scanType = wire.isEmpty() ? key.captured(1).toLower().section(QLatin1Char('-'), 0, 0) : keyscanType(wire);
    return refusalText(KnownHost::Changed, name, port, type, scanType, key.captured(2), knownHosts);
}

// Builds a store from the CA file and folder alone and verifies the certificate against it. No
// intermediate certificates are passed in, so each issuer between the certificate and its root
// must itself be in those locations.
bool certificateTrustedBy(const QByteArray& der, const QString& host, const CaLocations& ca)
{
    // d2i_X509 moves the pointer it is given past what it has parsed, so it gets a separate one.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    X509Pointer certificate(d2i_X509(nullptr, &bytes, long(der.size())), X509_free);
    StorePointer store(X509_STORE_new(), X509_STORE_free);
    if (!certificate || !store)
        return false;
    // Becomes true once one file has been loaded; with none, there is nothing to verify against
    // and the answer is false.
    bool loaded = false;
    if (!ca.file.isEmpty())
        loaded = X509_STORE_load_file(store.get(), QFile::encodeName(ca.file).constData()) == 1;
    if (!ca.folder.isEmpty()) {
        // Every certificate file, as git's TLS library reads the folder, hashed names or not.
        const QFileInfoList entries = QDir(ca.folder).entryInfoList(QDir::Files | QDir::Readable);
        // The load stands left of "|| loaded" on purpose: the other way round, the first success
        // would skip all later files. A file that is no certificate does not undo an earlier
        // success.
        for (const QFileInfo& entry : entries)
            loaded = X509_STORE_load_file(store.get(), QFile::encodeName(entry.filePath()).constData()) == 1 || loaded;
    }
    if (!loaded)
        return false;
    // Declared after the store and the certificate, so it is freed before them; it refers to both
    // without owning them.
    ContextPointer context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), certificate.get(), nullptr) != 1)
        return false;
    // Borrowed from the context and not to be freed. The purpose rejects a certificate that is not
    // meant for TLS servers.
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    const QString name = hostPart(host);
    const QByteArray ascii = name.toUtf8();
    // Names and addresses are different kinds of entry in a certificate, so each has its own
    // setter. Both must be set before X509_verify_cert, which does the matching as part of the
    // verification.
    if (QHostAddress(name).isNull())
        X509_VERIFY_PARAM_set1_host(parameters, ascii.constData(), size_t(ascii.size()));
    else
        X509_VERIFY_PARAM_set1_ip_asc(parameters, ascii.constData());
    return X509_verify_cert(context.get()) == 1;
}

// Returns 0 to accept, GIT_ECERTIFICATE to refuse, and GIT_PASSTHROUGH to leave libgit2's own
// verdict standing. Only a certificate or key that libgit2 has not accepted is looked at more
// closely.
int certificateCheckCallback(git_cert* cert, int valid, const char* rawHost, void*)
{
    if (valid || !cert)
        return GIT_PASSTHROUGH;
    const QString host = QString::fromUtf8(rawHost ? rawHost : "");
    const RemoteAttempt* attempt = RemoteAttempt::current();
    if (cert->cert_type == GIT_CERT_X509) {
        const auto* x509 = reinterpret_cast<const git_cert_x509*>(cert);
        // Outside an attempt there is no repository or URL to look settings up for, so the lookup
        // runs without either.
        const CaLocations ca = attempt ? attempt->caLocations() : caLocationsFor(nullptr, QString());
        if (!ca.isEmpty() &&
            certificateTrustedBy(QByteArray(static_cast<const char*>(x509->data), qsizetype(x509->len)), host, ca))
            return 0;
        const QString text =
            QStringLiteral("The TLS certificate of %1 is not trusted: no authority the program trusts vouches for it "
                           "under that name (the system's, or one that git's http.sslCAInfo, http.sslCAPath or "
                           "GIT_SSL_CAINFO names%2).")
                .arg(host, ca.isEmpty() ? QStringLiteral(", none of which is set") : QString());
        Vantorel::Log::warningf("%s\n", text.toUtf8().constData());
        // Stored as libgit2's last error, so the caller that reports the failed operation finds
        // this text there.
        git_error_set_str(GIT_ERROR_SSL, text.toUtf8().constData());
        return GIT_ECERTIFICATE;
    }
    if (cert->cert_type == GIT_CERT_HOSTKEY_LIBSSH2) {
        const auto* hostKey = reinterpret_cast<const git_cert_hostkey*>(cert);
        // Without the raw key there is nothing to compare with known_hosts or to take a
        // fingerprint of.
        if (!(hostKey->type & GIT_CERT_SSH_RAW))
            return GIT_PASSTHROUGH;
        const QByteArray key(hostKey->hostkey, qsizetype(hostKey->hostkey_len));
        const QByteArray type = keyTypeName(hostKey->raw_type);
        // The callback is given only the host, so the port has to come from the attempt's URL.
        const int port = attempt ? sshPortOf(attempt->url()) : 22;
        const QString knownHosts = userKnownHostsPath();
        const KnownHost state = knownHostState(knownHosts, host, port, type, key);
        // Held as OpenSSH reads the file, patterns included, which libssh2's own reading misses.
        if (state == KnownHost::Known)
            return 0;
        const QString text = hostKeyRefusalText(state, host, port, type, key, knownHosts);
        Vantorel::Log::warningf("%s\n", text.toUtf8().constData());
        git_error_set_str(GIT_ERROR_SSH, text.toUtf8().constData());
        return GIT_ECERTIFICATE;
    }
    return GIT_PASSTHROUGH;
}

} // namespace brantel::remote
