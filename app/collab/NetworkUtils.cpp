#include "NetworkUtils.h"

#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "ContentRange.h"

namespace brantel::collab {

NetworkUtils::NetworkUtils(QObject* parent) : QObject(parent), manager(new QNetworkAccessManager(this)) {}

NetworkUtils::~NetworkUtils() {
    releaseReply();
}

QString NetworkUtils::errorText(int code) {
    switch (code) {
    case 0: return QStringLiteral("No error occurred.");
    case 1: return QStringLiteral("The remote server refused the connection.");
    case 2:
        return QStringLiteral(
            "The remote host closed the connection prematurely, before any data was successfully received.");
    case 3: return QStringLiteral("The remote host name was not found.");
    case 4: return QStringLiteral("The connection to the remote server timed out.");
    case 5: return QStringLiteral("The operation was canceled via calls to abort() or close().");
    case 6: return QStringLiteral("The SSL/TLS handshake failed and the encrypted channel could not be established.");
    case 7: return QStringLiteral("A temporary failure occurred, e.g., the network cable was unplugged temporarily.");
    case 8:
        return QStringLiteral(
            "The connection was broken due to disconnection from the network. Please rejoin and try again.");
    case 9:
        return QStringLiteral(
            "The background request is not allowed because application entered the suspended state.");
    case 10: return QStringLiteral("Indicates that there were too many redirects.");
    case 11:
        return QStringLiteral("Indicates that there was a redirect to an insecure scheme (e.g., HTTP when HTTPS was used).");
    case 99: return QStringLiteral("An unknown network-related error was detected.");
    case 101: return QStringLiteral("The connection to the proxy server was refused.");
    case 102: return QStringLiteral("The proxy server closed the connection prematurely.");
    case 103: return QStringLiteral("The proxy host name was not found.");
    case 104: return QStringLiteral("The connection to the proxy timed out or the proxy did not reply in time.");
    case 105: return QStringLiteral("The proxy requires authentication in order to establish a connection.");
    case 201:
        return QStringLiteral("The access to the remote content was denied (e.g., wrong credentials were supplied "
                              "for authentication).");
    case 202:
        return QStringLiteral("A requested operation is not permitted on the given content, e.g., trying to write "
                              "to a read-only file.");
    case 203: return QStringLiteral("The specified content was not found at the server (e.g., file or directory).");
    case 204:
        return QStringLiteral("The requested operation needs authentication but the credentials required were not "
                              "provided.");
    case 205:
        return QStringLiteral("During data streaming, the remote host closed the connection prematurely, after which "
                              "the client sent more data; this error can also be triggered by the server closing "
                              "the connection before all the data was read.");
    case 301: return QStringLiteral("The protocol specified in the URL is unknown.");
    case 302: return QStringLiteral("The requested operation is invalid for the given protocol.");
    default: return QStringLiteral("An unknown network error occurred.");
    }
}

void NetworkUtils::downloadFile(const QUrl& url, QFile* file) {
    releaseReply();
    target = file;
    offset = file ? file->size() : 0;
    total = -1;
    failure.clear();
    bodyAccepted = false;
    alreadyWhole = false;
    QNetworkRequest request(url);
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
    reply = manager->get(request);
    connect(reply, &QNetworkReply::metaDataChanged, this, &NetworkUtils::onHeaders);
    connect(reply, &QNetworkReply::readyRead, this, &NetworkUtils::handleReadyRead);
    connect(reply, &QNetworkReply::finished, this, &NetworkUtils::handleFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &NetworkUtils::handleError);
    connect(reply, &QNetworkReply::downloadProgress, this, &NetworkUtils::handleDownloadProgress);
}

void NetworkUtils::onHeaders() {
    if (!reply || !target)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206) {
        // "bytes <first>-<last>/<total>": the data must continue exactly where the file ends.
        const ContentRange range = readContentRange(reply->rawHeader("Content-Range"));
        if (!range.valid || range.unsatisfied || range.first != offset) {
            failure = QStringLiteral("The server resumed the download at the wrong position.");
            reply->abort();
            return;
        }
        total = range.total;
        bodyAccepted = true;
    } else if (status == 200) {
        if (offset > 0) {
            // The server sends the whole file again: start the file over.
            target->resize(0);
            target->seek(0);
            offset = 0;
        }
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        total = known ? length : -1;
        bodyAccepted = true;
    } else if (status >= 200 && status < 300) {
        // A 204 and the like carry no file: finishing on one would install the partial file.
        failure = QStringLiteral("The server answered with status %1 instead of the file.").arg(status);
        reply->abort();
        return;
    } else if (status == 416 && offset > 0) {
        // "bytes */<total>": nothing lies after the file's end when the total is its size.
        const ContentRange range = readContentRange(reply->rawHeader("Content-Range"));
        alreadyWhole = range.valid && range.unsatisfied && range.total == offset;
    }
}

void NetworkUtils::handleReadyRead() {
    if (!reply || !target)
        return;
    if (bodyAccepted && failure.isEmpty())
        target->write(reply->readAll());
    else
        reply->readAll(); // an error page, never part of the file
}

void NetworkUtils::handleFinished() {
    QNetworkReply* done = reply;
    if (!done || (done->error() != QNetworkReply::NoError && !alreadyWhole) || !failure.isEmpty())
        return;
    reply = nullptr;
    done->deleteLater();
    if (target) {
        if (bodyAccepted)
            target->write(done->readAll());
        const qint64 size = target->size();
        target->close();
        target = nullptr;
        if (!alreadyWhole && !bodyAccepted) {
            emit downloadError(QStringLiteral("The server sent no file."));
            return;
        }
        // Complete only against a size the server announced; without one a cut-off looks whole.
        if (!alreadyWhole && total < 0) {
            emit downloadError(QStringLiteral("The server did not say how large the file is; the %1 bytes received "
                                              "are kept.").arg(size));
            return;
        }
        if (!alreadyWhole && size != total) {
            emit downloadError(QStringLiteral("The download ended after %1 of %2 bytes.").arg(size).arg(total));
            return;
        }
    }
    emit downloadFinished();
}

void NetworkUtils::handleError(QNetworkReply::NetworkError code) {
    if (!reply || alreadyWhole)
        return; // a 416 for a whole file finishes in handleFinished
    const QString text = failure.isEmpty() ? errorText(int(code)) : failure;
    qWarning("Download error: %s", QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code));
    // The reply has ended already; it is only let go.
    QNetworkReply* ended = reply;
    reply = nullptr;
    ended->disconnect(this);
    ended->deleteLater();
    if (target) {
        target->close();
        target = nullptr;
    }
    emit downloadError(text);
}

void NetworkUtils::handleDownloadProgress(qint64 bytesReceived, qint64 totalBytes) {
    emit progressUpdated(bytesReceived, totalBytes);
}

void NetworkUtils::releaseReply() {
    QNetworkReply* running = reply;
    reply = nullptr;
    if (!running)
        return;
    running->disconnect(this);
    running->abort();
    running->deleteLater();
}

void NetworkUtils::pauseDownload() {
    if (!reply)
        return;
    releaseReply();
    if (target)
        target->close();
}

void NetworkUtils::cancelDownload() {
    releaseReply();
    if (target) {
        target->close();
        target->remove();
        target->deleteLater();
        target = nullptr;
    }
}

} // namespace brantel::collab
