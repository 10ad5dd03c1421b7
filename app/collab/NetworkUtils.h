#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;

namespace brantel::collab {

// Downloads one URL into an open file, continuing a file that already holds data with a ranged
// request. A resumed transfer is kept only when the server answers 206 from the file's size; a
// 200 starts the file over; a 416 saying the file is already whole finishes it. Only the body of
// a 200 or 206 reaches the file; any other answer, a 204 included, is an error. A transfer is
// finished only when the file holds exactly the size the server announced (Content-Length or the
// Content-Range total); anything else is an error that keeps the partial file. Pause and cancel
// emit nothing.
class NetworkUtils : public QObject {
    Q_OBJECT
public:
    explicit NetworkUtils(QObject* parent = nullptr);
    ~NetworkUtils() override;

    // The size the file had when the request was made (0 after a restart on a 200).
    qint64 resumeOffset() const { return offset; }
    qint64 startOffset() const { return offset; }
    // The whole file's size as the server announced it; -1 while unknown.
    qint64 announcedTotal() const { return total; }
    // Stops a running transfer and keeps the partial file (and the file object) for a later
    // downloadFile.
    void pauseDownload();
    // Stops a running transfer and deletes the file.
    void cancelDownload();

    // The English sentence for a network error code.
    static QString errorText(int code);
    static QString errorSentence(int code) { return errorText(code); }

public slots:
    // The file must be open for appending.
    void downloadFile(const QUrl& url, QFile* file);
    void handleReadyRead();
    void handleFinished();
    void handleError(QNetworkReply::NetworkError code);
    void handleDownloadProgress(qint64 bytesReceived, qint64 totalBytes);

signals:
    void progressUpdated(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished();
    void downloadError(const QString& error);

private:
    void onHeaders();
    // Drops the reply without letting it call back.
    void releaseReply();

    QNetworkAccessManager* manager;
    QPointer<QNetworkReply> reply;
    QPointer<QFile> target;
    qint64 offset = 0;
    qint64 total = -1;
    // Set when we ended the transfer ourselves for a reason of our own.
    QString failure;
    // The reply's body belongs in the file (a 200, or a 206 from the offset).
    bool bodyAccepted = false;
    // A 416 told that the file already holds all bytes.
    bool alreadyWhole = false;
};

} // namespace brantel::collab
