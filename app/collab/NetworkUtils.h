#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace brantel::collab {

// Downloads one URL into an open file, continuing a file that already holds data with a ranged
// request. A resumed transfer is kept only when the server answers 206 from the file's size; a
// 200 starts the file over; any other answer writes nothing and is an error. A transfer that
// ends short of the size the server announced is an error, not a finished download.
class NetworkUtils : public QObject {
    Q_OBJECT
public:
    explicit NetworkUtils(QObject* parent = nullptr);
    ~NetworkUtils() override;

    void downloadFile(const QUrl& url, QFile* file);
    // The size the file had when the request was made (0 after a restart on a 200).
    qint64 startOffset() const { return offset; }
    // The whole file's size as the server announced it; -1 while unknown.
    qint64 announcedTotal() const { return total; }
    // Aborts a running transfer and keeps the partial file; the abort ends in downloadError.
    void pauseDownload();
    // Aborts a running transfer and deletes the file.
    void cancelDownload();

    // The English sentence for a network error code.
    static QString errorSentence(int code);

signals:
    void progressUpdated(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished();
    void downloadError(const QString& error);

private:
    void onHeaders();
    void onFinished();

    QNetworkAccessManager* manager;
    QPointer<QNetworkReply> reply;
    QPointer<QFile> target;
    qint64 offset = 0;
    qint64 total = -1;
    // Set once the answer's status and range say its body is the file's data.
    bool accepted = false;
    // Set when we ended the transfer ourselves for a reason of our own.
    QString failure;
};

} // namespace brantel::collab
