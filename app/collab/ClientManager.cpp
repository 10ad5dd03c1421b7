#include "ClientManager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "Log.h"
#include "RequestGuard.h"
#include "SettingsStores.h"

namespace brantel::collab {

QString accountText(const char* key)
{
    return QString::fromUtf8(accountSettings.getString(key, Vantorel::Str()).c_str());
}

namespace {

// Qt's error texts name the request's URL; the base address may carry user-info, which stays
// out of every log line.
QString replyErrorText(QNetworkReply* reply)
{
    QString text = reply->errorString();
    const QUrl url = reply->request().url();
    if (!url.userInfo().isEmpty()) {
        for (QUrl::FormattingOptions form : {QUrl::FormattingOptions(QUrl::PrettyDecoded),
                                              QUrl::FormattingOptions(QUrl::FullyEncoded)})
            text.replace(url.toString(form), url.toString(form | QUrl::RemoveUserInfo));
        text.replace(url.userInfo(QUrl::PrettyDecoded) + QLatin1Char('@'), QString());
        text.replace(url.userInfo(QUrl::FullyEncoded) + QLatin1Char('@'), QString());
    }
    return text;
}

} // namespace

ClientManager::ClientManager(QObject* parent, bool registerNow)
    : QObject(parent), network(new QNetworkAccessManager(this)), syncTimer(new QTimer(this))
{
    connect(syncTimer, &QTimer::timeout, this, &ClientManager::syncUpdates);
    if (registerNow)
        registerClient();
}

bool ClientManager::serverReady(const char* feature)
{
    if (!collaborationServerConfigured(feature))
        return false;
    apiBase = QString::fromUtf8(collaborationServerBaseUrl.c_str()) + QLatin1String("/api/");
    return true;
}

void ClientManager::registerClient()
{
    if (!serverReady("Client registration"))
        return;
    // The identity is read when the request is built, never cached.
    QJsonObject body;
    body.insert(QLatin1String("email"), accountText("email"));
    body.insert(QLatin1String("activation_code"), accountText("activation_code"));

    QNetworkRequest request(QUrl(apiBase + QLatin1String("client/register")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    brantel::keepRedirectsOnOrigin(request);
    QNetworkReply* reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onRegistrationFinished(reply); });
}

void ClientManager::onRegistrationFinished(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error registering client:" << replyErrorText(reply);
    } else {
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QString id = answer.value(QLatin1String("client_instance_uuid")).toString();
        if (answer.value(QLatin1String("status")).toString() != QLatin1String("success")) {
            qDebug() << "Error registering client:" << answer;
        } else if (id.isEmpty()) {
            qDebug() << "Error missing client_instance_uuid in server respose.";
        } else {
            clientInstanceId = id;
            qDebug() << "Client registered successfully. Client UUID:" << id;
            Vantorel::Log::infof("Client registered successfully. Client UUID: %s\n", id.toUtf8().constData());
        }
    }
    reply->deleteLater();
}

void ClientManager::startPolling()
{
    if (!syncTimer->isActive())
        syncTimer->start(syncInterval);
}

void ClientManager::stopPolling()
{
    syncTimer->stop();
}

void ClientManager::updateClient(const QString& name, const QJsonObject& state)
{
    repositoryName = name;
    if (!serverReady("Client state update"))
        return;
    // Sent before the registration reply arrives, the id is an empty text.
    QJsonObject body;
    body.insert(QLatin1String("client_instance_uuid"), clientInstanceId);
    body.insert(QLatin1String("email"), accountText("email"));
    body.insert(QLatin1String("activation_code"), accountText("activation_code"));
    body.insert(QLatin1String("state"), state);
    body.insert(QLatin1String("repository_name"), repositoryName);

    QNetworkRequest request(QUrl(apiBase + QLatin1String("client/update")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    brantel::keepRedirectsOnOrigin(request);
    QNetworkReply* reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onUpdateFinished(reply); });
}

void ClientManager::onUpdateFinished(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error updating client state:" << replyErrorText(reply);
    } else {
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (answer.value(QLatin1String("status")).toString() == QLatin1String("success"))
            Vantorel::Log::info("Client updated successfully.\n");
    }
    reply->deleteLater();
}

void ClientManager::syncUpdates()
{
    // Asking for the channels' state ("client/sync") is not built yet; the timer never starts
    // before then.
}

} // namespace brantel::collab
