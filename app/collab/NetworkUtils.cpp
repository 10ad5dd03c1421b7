#include "NetworkUtils.h"

#include "Log.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace brantel::collab {

NetworkUtils::NetworkUtils(QObject* parent) : QObject(parent), manager(new QNetworkAccessManager(this)) {}

NetworkUtils::~NetworkUtils() {
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QString NetworkUtils::errorSentence(int code) {
    switch (QNetworkReply::NetworkError(code)) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("The remote server refused the connection.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The remote server closed the connection prematurely.");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("The remote host name was not found.");
    case QNetworkReply::TimeoutError: return QStringLiteral("The connection to the remote server timed out.");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The operation was canceled via calls to abort() or close().");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("The SSL/TLS handshake failed.");
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("The connection was broken due to disconnection from the network.");
    case QNetworkReply::ContentAccessDenied: return QStringLiteral("Access to the remote content was denied.");
    case QNetworkReply::ContentNotFoundError: return QStringLiteral("The remote content was not found on the server.");
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("The remote server requires authentication to serve the content.");
    case QNetworkReply::ProtocolFailure: return QStringLiteral("A breakdown in protocol was detected.");
    case QNetworkReply::InternalServerError:
        return QStringLiteral("The server encountered an unexpected condition.");
    case QNetworkReply::ServiceUnavailableError:
        return QStringLiteral("The server is unable to handle the request at this time.");
    default: return QStringLiteral("An unknown network error occurred.");
    }
}

void NetworkUtils::downloadFile(const QUrl& url, QFile* file) {
    target = file;
    offset = file ? file->size() : 0;
    total = -1;
    accepted = false;
    failure.clear();
    QNetworkRequest request(url);
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
    reply = manager->get(request);
    connect(reply, &QNetworkReply::metaDataChanged, this, &NetworkUtils::onHeaders);
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        if (!reply || !target)
            return;
        // Only the body of an accepted answer is file data; an error page is not.
        const QByteArray data = reply->readAll();
        if (accepted && failure.isEmpty())
            target->write(data);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, &NetworkUtils::progressUpdated);
    connect(reply, &QNetworkReply::finished, this, &NetworkUtils::onFinished);
}

void NetworkUtils::onHeaders() {
    if (!reply || !target || accepted || !failure.isEmpty())
        return;
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    if (status == 206) {
        // "bytes <first>-<last>/<total>": the data must continue exactly where the file ends.
        static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"));
        const auto match = range.match(QString::fromLatin1(reply->rawHeader("Content-Range")).trimmed());
        if (!match.hasMatch() || match.captured(1).toLongLong() != offset) {
            failure = QStringLiteral("The server resumed the download at the wrong position.");
            reply->abort();
            return;
        }
        if (match.captured(3) != QLatin1String("*"))
            total = match.captured(3).toLongLong();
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
    } else if (status == 416) {
        // Nothing lies beyond the partial file's size on the server: the file is not that one.
        failure = QStringLiteral("The server cannot continue the download from the partial file's size.");
        reply->abort();
        return;
    } else if (status < 400) {
        // No file in this answer; an error status ends in the error path with its sentence.
        failure = QStringLiteral("The server answered %1 instead of the file.").arg(status);
        reply->abort();
        return;
    } else {
        // Its body is an error page, never file data; the error path reports the status.
        return;
    }
    accepted = true;
}

void NetworkUtils::onFinished() {
    QNetworkReply* done = reply;
    if (!done)
        return;
    reply = nullptr;
    done->deleteLater();
    const QNetworkReply::NetworkError code = done->error();
    if (code == QNetworkReply::NoError && failure.isEmpty() && !accepted) {
        reply = done;
        onHeaders();
        reply = nullptr;
        if (!accepted && failure.isEmpty())
            failure = QStringLiteral("The server's answer held no file.");
    }
    if (code == QNetworkReply::NoError && failure.isEmpty()) {
        if (target) {
            if (accepted)
                target->write(done->readAll());
            const qint64 size = target->size();
            target->close();
            if (total >= 0 && size != total) {
                emit downloadError(QStringLiteral("The download ended after %1 of %2 bytes.").arg(size).arg(total));
                return;
            }
        }
        emit downloadFinished();
        return;
    }
    Vantorel::Log::warningf("Download error: %d\n", int(code));
    if (target)
        target->close();
    emit downloadError(failure.isEmpty() ? errorSentence(code) : failure);
}

void NetworkUtils::pauseDownload() {
    if (!reply)
        return;
    QNetworkReply* running = reply;
    running->abort();
    // The abort has run the error path already; drop what is left.
    if (target)
        target->close();
}

void NetworkUtils::cancelDownload() {
    if (reply)
        reply->abort();
    if (target) {
        target->close();
        target->remove();
    }
}

} // namespace brantel::collab
