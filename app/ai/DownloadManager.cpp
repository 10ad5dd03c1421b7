#include "DownloadManager.h"

#include "NetworkUtils.h"
#include "SettingsStores.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QUrl>
#include <QtDebug>

namespace brantel::ai {

DownloadManager::DownloadManager(QObject* parent) : QObject(parent) {}

void DownloadManager::startDownload(const QString& url, QFile* file) {
    if (downloads.contains(url)) {
        qWarning() << "Download already in progress for" << url;
        return;
    }
    auto* downloader = new collab::NetworkUtils(this);
    file->setParent(downloader);
    downloads.insert(url, downloader);
    connect(downloader, &collab::NetworkUtils::progressUpdated, this, [this, url, downloader](qint64 received, qint64 total) {
        emit progressUpdated(url, downloader->resumeOffset(), received, total);
    });
    connect(downloader, &collab::NetworkUtils::downloadFinished, this, [this, url, downloader] {
        if (downloads.value(url) == downloader)
            downloads.remove(url);
        emit downloadFinished(url);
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

QString completeModelFile(const QString& partPath, const QString& finalPath, const QString& sha256) {
    if (!sha256.isEmpty()) {
        QFile part(partPath);
        if (!part.open(QIODevice::ReadOnly))
            return QStringLiteral("the downloaded file cannot be read");
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&part);
        part.close();
        if (QString::fromLatin1(hash.result().toHex()) != sha256.toLower()) {
            QFile::remove(partPath);
            return QStringLiteral("the file's checksum does not match the catalogue; the partial file was deleted");
        }
    }
    QFile::remove(finalPath);
    if (!QFile::rename(partPath, finalPath))
        return QStringLiteral("the downloaded file cannot be renamed");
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
    link.setScheme(base.scheme());
    link.setHost(base.host());
    link.setPort(base.port());
    return link.toString(QUrl::FullyEncoded);
}

} // namespace brantel::ai
