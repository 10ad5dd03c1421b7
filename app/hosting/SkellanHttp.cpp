#include "SkellanHttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include "Log.h"
#include "RequestGuard.h"
#include "UrlText.h"

namespace brantel::hosting {

namespace {

// How often a waiting request looks at its cancel flag.
constexpr int cancelPollMs = 50;

} // namespace

void skellanInfo(const QString& line)
{
    const QByteArray text = (line.endsWith(QLatin1Char('\n')) ? line : line + QLatin1Char('\n')).toUtf8();
    Vantorel::Log::info(Vantorel::Str(text.constData()));
}

QString skellanAddressRefusal()
{
    return QStringLiteral("The Skellan API key is sent only to https servers (http only to this machine).");
}

SkellanReply sendSkellanRequest(QNetworkAccessManager& network, const SkellanRequest& request)
{
    SkellanReply result;
    bool carriesKey = false;
    for (const auto& header : request.headers)
        carriesKey = carriesKey || header.first.compare("x-api-key", Qt::CaseInsensitive) == 0;
    if (carriesKey && !brantel::keyMayTravelTo(request.url)) {
        result.error = skellanAddressRefusal();
        Vantorel::Log::errorf("Skellan: nothing was sent to %s: %s\n",
                              brantel::withoutUrlUserInfo(request.url.toString()).toUtf8().constData(),
                              result.error.toUtf8().constData());
        return result;
    }
    QNetworkRequest outgoing(request.url);
    if (!request.contentType.isEmpty())
        outgoing.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    for (const auto& header : request.headers)
        outgoing.setRawHeader(header.first, header.second);
    brantel::keepRedirectsOnOrigin(outgoing);

    QNetworkReply* reply = request.method == "GET" ? network.get(outgoing)
                                                   : network.sendCustomRequest(outgoing, request.method, request.body);
    result.sent = true;
    QEventLoop loop;
    bool accepted = !request.accept;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Headers are judged before the first body byte is taken.
    const auto judge = [&] {
        if (accepted || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return accepted;
        accepted = request.accept(*reply);
        if (!accepted) {
            result.refused = true;
            reply->abort();
        }
        return accepted;
    };
    if (request.accept)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, judge);
    if (request.sink)
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            if (!judge() || result.refused)
                return;
            if (!request.sink(reply->readAll())) {
                result.refused = true;
                reply->abort();
            }
        });
    QTimer poll;
    if (request.cancel) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!reply->isFinished() && request.cancel()) {
                result.canceled = true;
                reply->abort();
            }
        });
        poll.start(cancelPollMs);
    }
    if (!reply->isFinished())
        loop.exec();
    poll.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    result.contentRange = reply->rawHeader("Content-Range");
    if (reply->error() != QNetworkReply::NoError)
        result.error = result.canceled ? QStringLiteral("Canceled by the user") : reply->errorString();
    if (request.sink) {
        if (!result.refused && !result.canceled && accepted) {
            const QByteArray rest = reply->readAll();
            if (!rest.isEmpty() && !request.sink(rest))
                result.refused = true;
        }
    } else if (reply->isOpen()) {
        result.body = reply->readAll();
    }
    if (result.refused && result.error.isEmpty())
        result.error = QStringLiteral("The reply was refused");
    reply->deleteLater();
    return result;
}

} // namespace brantel::hosting
