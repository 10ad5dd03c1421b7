#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QFile;
class QUrl;

namespace brantel::collab {
class NetworkUtils;
}

namespace brantel::ai {

// Runs model transfers, one downloader per URL.
class DownloadManager : public QObject {
    Q_OBJECT
public:
    explicit DownloadManager(QObject* parent = nullptr);

    void startDownload(const QString& url, QFile* file);
    void cancelDownload(const QString& url);
    bool isDownloading(const QString& url) const;
    void pauseDownload(const QString& url);

signals:
    void progressUpdated(const QString& url, qint64 startOffset, qint64 bytesReceived, qint64 totalBytes);
    void downloadFinished(const QString& url);
    void downloadError(const QString& url, const QString& error);
    void downloadCancelled(const QString& url);

private:
    QMap<QString, collab::NetworkUtils*> downloads;
};

// Why a model may not be fetched from this address (empty when it may): https only, plain http
// only to this machine.
QString checkModelUrl(const QUrl& url);
// Why a file name taken from a URL may not become a file in the models folder (empty when it may).
QString checkModelFileName(const QString& name);
// Why the file does not open as a GGUF model (magic, a loadable version, counts the file can
// hold); empty when it does.
QString checkGgufHeader(const QString& path);
// Moves a finished "<file>.part" to its final name when it holds the catalogue's byte_length
// (when one is given), matches its sha256 (when one is given, as hex; on a mismatch the partial
// file is deleted) and opens as GGUF; a model installed under that name is replaced in the same
// rename. Empty when done, else why not; the partial file stays for a resume unless its checksum
// was wrong.
QString completeModelFile(const QString& partPath, const QString& finalPath, const QString& sha256,
                          qint64 byteLength = 0);
// The model hub's address for a catalogue link: the link's path on the host of the setting
// "model_hub_url" ("https://huggingface.co" when not set).
QString modelHubUrl(const QString& catalogueLink);

} // namespace brantel::ai
