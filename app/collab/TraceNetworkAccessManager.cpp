/*
 * Puts a debug trace around Qt's network manager without changing what is sent.
 * QNetworkAccessManager routes its get, post and similar calls through the virtual createRequest,
 * so overriding that one method covers them. It prints the request, lets the base class start it,
 * then hooks the reply's finished signal for the closing lines and the cleanup.
 */
#include "TraceNetworkAccessManager.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "UrlText.h"

namespace brantel::collab {

TraceNetworkAccessManager::TraceNetworkAccessManager(QObject* parent) : QNetworkAccessManager(parent) {}

QString TraceNetworkAccessManager::operationName(Operation operation) {
    switch (operation) {
    case HeadOperation:
        return QStringLiteral("HEAD");
    case GetOperation:
        return QStringLiteral("GET");
    case PutOperation:
        return QStringLiteral("PUT");
    case PostOperation:
        return QStringLiteral("POST");
    case DeleteOperation:
        return QStringLiteral("DELETE");
    case CustomOperation:
        return QStringLiteral("CUSTOM");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

QByteArray TraceNetworkAccessManager::tracedHeaderValue(const QByteArray& name, const QByteArray& value) {
    const QByteArray lower = name.toLower();
    // Names are compared in lower case because HTTP header names ignore case; "X-Api-Key" becomes
    // "x-api-key", contains "key" and is hidden.
    if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" || lower.contains("key") ||
        lower.contains("token"))
        return "(hidden)";
    return value;
}

QNetworkReply* TraceNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                        QIODevice* outgoingData) {
    qDebug() << "Network Request Created:";
    qDebug() << "  Operation:" << operationName(operation);
    qDebug() << "  URL:" << withoutUrlUserInfo(request.url().toString());
    qDebug() << "  Headers:";
    for (const QByteArray& name : request.rawHeaderList())
        qDebug().noquote() << "    " + QString::fromLatin1(name) + ":" +
                                  QString::fromUtf8(tracedHeaderValue(name, request.rawHeader(name)));
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // Connected before the caller gets the reply, so this handler runs ahead of the caller's own.
    // deleteLater waits for the event loop, which leaves later handlers a live reply; nobody may
    // keep the pointer beyond that or delete it directly while using it elsewhere.
    connect(reply, &QNetworkReply::finished, reply, [reply] {
        qDebug() << "Request Finished:" << withoutUrlUserInfo(reply->url().toString());
        // Without an HTTP response, as after a refused connection, the attribute is missing and 0
        // is printed.
        qDebug() << "  Status Code:" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
    });
    return reply;
}

} // namespace brantel::collab
