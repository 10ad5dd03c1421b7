#include "ServerClient.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include "CollaborationRequests.h"
#include "GuiEvents.h"
#include "Log.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "UrlText.h"

namespace brantel::collab {

namespace {

QJsonObject objectOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

// Qt's error texts name the URL; its user-info stays out of every text we keep or log.
QString errorOf(QNetworkReply* reply) {
    return withoutUrlUserInfo(reply->errorString());
}

void logRequestError(const QString& url, const QString& error) {
    Vantorel::Log::info(toStr(QStringLiteral("Request error for ") + withoutUrlUserInfo(url) + QStringLiteral(":\n") +
                              error + QLatin1Char('\n')));
}

void warnFailure(const QString& error, const QByteArray& body) {
    qWarning() << "Request failed:" << error;
    qWarning() << "Request reply:" << QString::fromUtf8(body);
}

} // namespace

ServerClient::ServerClient(QObject* parent) : QObject(parent), network(new QNetworkAccessManager(this)) {}

QNetworkReply* ServerClient::send(Verb verb, const QString& url, const QJsonObject& body, QString* refusal) {
    const bool account = carriesAccountData(body);
    *refusal = collaborationAddressRefusal(
        url, account ? CollaborationRequest::CarriesAccount : CollaborationRequest::CarriesNoAccount);
    if (!refusal->isEmpty())
        return nullptr;
    QNetworkRequest request = collaborationJsonRequest(url);
    if (account)
        keepRedirectsOnOrigin(request);
    const QByteArray data = indentedJson(body);
    return verb == Verb::Put ? network->put(request, data) : network->post(request, data);
}

bool ServerClient::wait(QNetworkReply* reply) {
    const QPointer<ServerClient> self(this);
    const QPointer<QNetworkReply> guard(reply);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A client destroyed meanwhile takes its replies with it: the wait ends then too.
    connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return self && guard;
}

QJsonObject ServerClient::post(const QString& url, const QJsonObject& body) {
    QString refusal;
    QNetworkReply* reply = send(Verb::Post, url, body, &refusal);
    if (!reply) {
        errorText = refusal;
        descriptionText.clear();
        logRequestError(url, refusal);
        return {};
    }
    if (!wait(reply))
        return {};
    QJsonObject result;
    if (reply->error() == QNetworkReply::NoError) {
        result = objectOf(reply->readAll());
    } else {
        errorText = errorOf(reply);
        const QByteArray text = reply->readAll();
        warnFailure(errorText, text);
        descriptionText = QString::fromUtf8(text);
        logRequestError(url, errorText);
    }
    reply->deleteLater();
    return result;
}

QJsonObject ServerClient::put(const QString& url, const QJsonObject& body) {
    QString refusal;
    QNetworkReply* reply = send(Verb::Put, url, body, &refusal);
    if (!reply) {
        errorText = refusal;
        failed = true;
        logRequestError(url, refusal);
        return {};
    }
    if (!wait(reply))
        return {};
    QJsonObject result;
    const QByteArray text = reply->readAll();
    if (reply->error() == QNetworkReply::NoError) {
        result = objectOf(text);
        failed = false;
        if (result.contains(QLatin1String("message")))
            messageText = result.value(QLatin1String("message")).toString();
    } else {
        const QString error = errorOf(reply);
        warnFailure(error, text);
        errorText = error;
        failed = true;
        const QJsonObject answer = objectOf(text);
        if (answer.contains(QLatin1String("message")))
            messageText = answer.value(QLatin1String("message")).toString();
        if (answer.contains(QLatin1String("description")))
            descriptionText = answer.value(QLatin1String("description")).toString();
        Vantorel::Log::info(toStr(QStringLiteral("Request error message: ") + messageText + QLatin1Char('\n')));
    }
    reply->deleteLater();
    return result;
}

void ServerClient::postAsync(const QString& url, const QJsonObject& body, Callback callback) {
    sendAsync(Verb::Post, url, body, std::move(callback));
    processGuiEvents();
}

void ServerClient::putAsync(const QString& url, const QJsonObject& body, Callback callback) {
    sendAsync(Verb::Put, url, body, std::move(callback));
}

void ServerClient::sendAsync(Verb verb, const QString& url, const QJsonObject& body, Callback callback) {
    QString refusal;
    QNetworkReply* reply = send(verb, url, body, &refusal);
    if (!reply) {
        // Nothing goes out; the callback still runs once, later, as for a reply that failed.
        QTimer::singleShot(0, this, [this, url, refusal, callback = std::move(callback)] {
            onAsyncReply(url, refusal, QByteArray(), callback);
        });
        return;
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, callback = std::move(callback)] {
        const QByteArray text = reply->readAll();
        const QString error = reply->error() == QNetworkReply::NoError ? QString() : errorOf(reply);
        reply->deleteLater();
        onAsyncReply(url, error, text, callback);
    });
}

void ServerClient::onAsyncReply(const QString& url, const QString& error, const QByteArray& body,
                                const Callback& callback) {
    const QJsonObject answer = objectOf(body);
    messageText.clear();
    failed = false;
    if (answer.contains(QLatin1String("message")))
        messageText = answer.value(QLatin1String("message")).toString();
    if (answer.contains(QLatin1String("description")))
        descriptionText = answer.value(QLatin1String("description")).toString();
    if (!error.isEmpty()) {
        warnFailure(error, body);
        errorText = error;
        logRequestError(url, error);
        if (messageText.isEmpty())
            messageText = error + QLatin1Char('\n');
        else
            Vantorel::Log::info(toStr(QStringLiteral("Request error message: ") + messageText + QLatin1Char('\n')));
        failed = true;
    }
    callback(answer);
}

} // namespace brantel::collab
