#include "ClientManager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "ChatReplies.h"
#include "CollaborationRequests.h"
#include "Log.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "UrlText.h"

namespace brantel::collab {

namespace {

// Qt's error texts name the request's URL, whose user-info stays out of every log line.
QString replyErrorText(QNetworkReply* reply) {
    return withoutUrlUserInfo(reply->errorString());
}

} // namespace

ClientManager::ClientManager(QObject* parent, bool registerNow)
    : QObject(parent), network(new QNetworkAccessManager(this)), syncTimer(new QTimer(this)) {
    connect(syncTimer, &QTimer::timeout, this, &ClientManager::syncUpdates);
    if (registerNow)
        registerClient();
}

bool ClientManager::serverReady(const char* feature) {
    if (!collaborationServerConfigured(feature))
        return false;
    apiBase = collaborationUrl(QStringLiteral("/api/"));
    return true;
}

QNetworkReply* ClientManager::post(const char* endpoint, const QJsonObject& body) {
    QNetworkRequest request = collaborationJsonRequest(apiBase + QLatin1String(endpoint));
    keepRedirectsOnOrigin(request);
    return network->post(request, indentedJson(body));
}

void ClientManager::registerClient() {
    if (!serverReady("Client registration"))
        return;
    QNetworkReply* reply = post("client/register", accountIdentity());
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onRegistrationFinished(reply); });
}

void ClientManager::onRegistrationFinished(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error registering client:" << replyErrorText(reply);
    } else {
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QString id = answer.value(QLatin1String("client_instance_uuid")).toString();
        if (!replySucceeded(answer)) {
            qDebug() << "Error registering client:" << answer;
        } else if (id.isEmpty()) {
            qDebug() << "Error missing client_instance_uuid in server respose.";
        } else {
            clientInstanceId = id;
            qDebug() << "Client registered successfully. Client UUID:" << id;
            Vantorel::Log::info(toStr(QStringLiteral("Client registered successfully. Client UUID: ") + id +
                                      QLatin1Char('\n')));
        }
    }
    reply->deleteLater();
}

void ClientManager::startPolling() {
    if (!syncTimer->isActive())
        syncTimer->start(syncInterval);
}

void ClientManager::stopPolling() {
    syncTimer->stop();
}

void ClientManager::updateClient(const QString& name, const QJsonObject& state) {
    repositoryName = name;
    if (!serverReady("Client state update"))
        return;
    // Sent before the registration reply arrives, the id is an empty text.
    QJsonObject body = accountIdentity();
    body.insert(QStringLiteral("client_instance_uuid"), clientInstanceId);
    body.insert(QStringLiteral("state"), state);
    body.insert(QStringLiteral("repository_name"), repositoryName);
    QNetworkReply* reply = post("client/update", body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onUpdateFinished(reply); });
}

void ClientManager::onUpdateFinished(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error updating client state:" << replyErrorText(reply);
    } else if (replySucceeded(QJsonDocument::fromJson(reply->readAll()).object())) {
        Vantorel::Log::info("Client updated successfully.\n");
    }
    reply->deleteLater();
}

void ClientManager::syncUpdates() {
    if (!serverReady("Discussion sync"))
        return;
    QJsonObject body = accountIdentity();
    body.insert(QStringLiteral("client_instance_uuid"), clientInstanceId);
    body.insert(QStringLiteral("repository_name"), repositoryName);
    QNetworkReply* reply = post("client/sync", body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onSyncFinished(reply); });
}

void ClientManager::onSyncFinished(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error syncing updates:" << replyErrorText(reply);
    } else {
        const ChatChannelStates states = readClientSync(QJsonDocument::fromJson(reply->readAll()).object());
        for (const ChatChannelState& state : states.channels)
            emit channelUpdated(state.commitSha, state.hasNewMessages, state.count, state.shared);
    }
    reply->deleteLater();
}

} // namespace brantel::collab
