/*
 * Runs file transfers keyed by URL and checks what they deliver before a model is installed. The
 * manager makes one NetworkUtils per URL, passes its signals on with the URL added, and drops it
 * from downloads on finish, error, cancel or pause. The free functions hold the rules around a
 * transfer: which address and file name may be used, and whether a partial file may take its final
 * name. The checks return an empty text for success and the reason otherwise.
 */
#include "DownloadManager.h"

#include "NetworkUtils.h"
#include "SettingsStores.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QHostAddress>
#include <QUrl>
#include <QtDebug>

#include <cerrno>
#include <cstdio>

namespace brantel::ai {

DownloadManager::DownloadManager(QObject* parent) : QObject(parent) {}

void DownloadManager::startDownload(const QString& url, QFile* file) {
    if (downloads.contains(url)) {
        qWarning() << "Download already in progress for" << url;
        return;
    }
    auto* downloader = new collab::NetworkUtils(this);
    // From here the downloader owns the file and destroys it along with itself, so the caller must
    // not delete it.
    file->setParent(downloader);
    downloads.insert(url, downloader);
    connect(downloader, &collab::NetworkUtils::progressUpdated, this, [this, url, downloader](qint64 received, qint64 total) {
        emit progressUpdated(url, downloader->resumeOffset(), received, total);
    });
    connect(downloader, &collab::NetworkUtils::downloadFinished, this, [this, url, downloader] {
        // The entry goes before the signal, so a slot that calls isDownloading or starts the same
        // URL again finds it free. The comparison spares an entry that already belongs to a newer
        // downloader.
        if (downloads.value(url) == downloader)
            downloads.remove(url);
        emit downloadFinished(url);
        // Deferred, because this code runs inside a signal of the downloader itself.
        downloader->deleteLater();
    });
    connect(downloader, &collab::NetworkUtils::downloadError, this, [this, url, downloader](const QString& text) {
        if (downloads.value(url) == downloader)
            downloads.remove(url);
        emit downloadError(url, text);
        downloader->deleteLater();
    });
    downloader->downloadFile(QUrl(url), file);
}

void DownloadManager::cancelDownload(const QString& url) {
    // take gives null for an unknown URL, so a second cancel does nothing and downloadCancelled is
    // emitted once.
    collab::NetworkUtils* downloader = downloads.take(url);
    if (!downloader)
        return;
    // The abort would report an error for a transfer nobody waits for any more.
    downloader->disconnect(this);
    downloader->cancelDownload();
    downloader->deleteLater();
    emit downloadCancelled(url);
}

bool DownloadManager::isDownloading(const QString& url) const {
    return downloads.contains(url);
}

void DownloadManager::pauseDownload(const QString& url) {
    // A pause reports nothing; the partial file stays for the next start of the same URL.
    collab::NetworkUtils* downloader = downloads.take(url);
    if (!downloader)
        return;
    downloader->disconnect(this);
    downloader->pauseDownload();
    downloader->deleteLater();
}

QString checkModelUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("the address is not valid");
    if (url.scheme() == QLatin1String("https"))
        return QString();
    // QHostAddress is null for text that is not a numeric address, and no name is looked up, so
    // "localhost" needs its own comparison.
    const QHostAddress host(url.host());
    const bool loopback = url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
    if (url.scheme() == QLatin1String("http") && loopback)
        return QString();
    return QStringLiteral("only https addresses are allowed");
}

QString checkModelFileName(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")))
        return QStringLiteral("the file name \"%1\" is not allowed").arg(name);
    return QString();
}

QString checkGgufHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the downloaded file cannot be read");
    // Magic, version, tensor count and metadata count, then the first metadata key's length.
    const QByteArray head = file.read(32);
    const qint64 size = file.size();
    // Both read at a byte offset in little-endian order, whatever the host uses. Neither checks
    // the length of head, so the size test below has to come before the first call.
    const auto u32 = [&head](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    const auto u64 = [&head](int at) { return qFromLittleEndian<quint64>(head.constData() + at); };
    if (head.size() < 24 || !head.startsWith("GGUF"))
        return QStringLiteral("the downloaded file is not a GGUF model");
    const quint32 version = u32(4);
    if (version < 2 || version > 3)
        return QStringLiteral("the downloaded file is a GGUF model of version %1, which cannot be loaded").arg(version);
    // Each tensor description takes at least 24 bytes and each metadata entry 12.
    const quint64 tensors = u64(8);
    const quint64 entries = u64(16);
    // Cannot wrap below zero, since at least 24 bytes were read.
    const quint64 room = quint64(size) - 24;
    // The divisions bound each count before it is multiplied, so a huge count cannot overflow into
    // a small sum. A file of 1000 bytes has room for 976: 40 tensors (960) and 2 entries (24) each
    // pass alone, but together need 984 and are refused. The key length at offset 24 is read only
    // when there is an entry and all 32 bytes are present.
    if (tensors > room / 24 || entries > room / 12 || tensors * 24 + entries * 12 > room ||
        (entries > 0 && (head.size() < 32 || u64(24) == 0 || u64(24) > room)))
        return QStringLiteral("the downloaded file's GGUF header is damaged");
    return QString();
}

// Goes from the cheap size test to the hash and the header and renames last, so a refused file
// does not take the final name.
QString completeModelFile(const QString& partPath, const QString& finalPath, const QString& sha256,
                          qint64 byteLength) {
    const qint64 size = QFileInfo(partPath).size();
    if (byteLength > 0 && size != byteLength)
        return QStringLiteral("the download holds %1 of the catalogue's %2 bytes; the partial file is kept for a resume")
            .arg(size)
            .arg(byteLength);
    if (!sha256.isEmpty()) {
        QFile part(partPath);
        if (!part.open(QIODevice::ReadOnly))
            return QStringLiteral("the downloaded file cannot be read");
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&part);
        part.close();
        // toHex writes lower-case digits, hence the lower-casing of the catalogue's value.
        if (QString::fromLatin1(hash.result().toHex()) != sha256.toLower()) {
            // A resume would only append to wrong content, so this is the one failure that removes
            // the file.
            QFile::remove(partPath);
            return QStringLiteral("the file's checksum does not match the catalogue; the partial file was deleted");
        }
    }
    if (const QString refused = checkGgufHeader(partPath); !refused.isEmpty())
        return refused + QStringLiteral("; the partial file is kept");
    // Renamed over an installed model in one step: a rename that fails leaves that model as it was.
    if (std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(finalPath).constData()) != 0)
        return QStringLiteral("the downloaded file cannot be renamed to %1 (%2); the partial file is kept")
            .arg(finalPath, qt_error_string(errno));
    return QString();
}

QString modelHubUrl(const QString& catalogueLink) {
    const QString hub =
        QString::fromUtf8(settingsDocument.getString("model_hub_url", Vantorel::Str("https://huggingface.co")).c_str())
            .trimmed();
    QUrl link(catalogueLink);
    const QUrl base(hub.isEmpty() ? QStringLiteral("https://huggingface.co") : hub);
    if (!link.isValid() || !base.isValid())
        return catalogueLink;
    // Scheme, host and port change together, while the link's path and query stay. A base without
    // a port reports -1, which also clears a port in the link; a path in the setting is ignored.
    link.setScheme(base.scheme());
    link.setHost(base.host());
    link.setPort(base.port());
    return link.toString(QUrl::FullyEncoded);
}

} // namespace brantel::ai
