#include "ChatJobManager.h"
#include "ClientManager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "Log.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "UrlText.h"

namespace brantel::collab {

namespace {

} // namespace

ChatJobManager::ChatJobManager(ClientManager* clientManager, QObject* parent)
    : QObject(parent), pullTimer(new QTimer(this)), network(new QNetworkAccessManager(this)),
      clientManager(clientManager)
{
    connect(pullTimer, &QTimer::timeout, this, &ChatJobManager::pullUpdates);
}

void ChatJobManager::addChannel(const QString& commitSha, const QString&, int count)
{
    if (!channels.emplace(commitSha, count).second)
        return;
    pullUpdates();
}

void ChatJobManager::clearChannels()
{
    channels.clear();
}

void ChatJobManager::setRepositoryName(const QString& name)
{
    repositoryName = name;
}

void ChatJobManager::stopPolling()
{
    pullTimer->stop();
}

void ChatJobManager::pullUpdates()
{
    if (channels.empty() || !collaborationServerConfigured("Discussion updates"))
        return;
    QJsonArray list;
    for (const auto& [commitSha, count] : channels)
        list.append(QJsonObject{{commitSha, count}});
    // The identity is read when the request is built, never cached.
    QJsonObject body;
    body.insert(QLatin1String("email"), accountText("email"));
    body.insert(QLatin1String("activation_code"), accountText("activation_code"));
    body.insert(QLatin1String("repository_name"), repositoryName);
    body.insert(QLatin1String("channels"), list);

    const QString url = QString::fromUtf8(collaborationServerBaseUrl.c_str()) + QLatin1String("/api/chat/updates");
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    brantel::keepRedirectsOnOrigin(request);
    QNetworkReply* reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPullFinished(reply); });
}

void ChatJobManager::onPullFinished(QNetworkReply* reply)
{
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (reply->error() != QNetworkReply::NoError) {
        // Qt's error texts name the URL, whose user-info stays out of every log line.
        lastError = withoutUrlUserInfo(reply->errorString());
        qWarning() << "Request failed:" << lastError;
    }
    reply->deleteLater();
    if (answer.isEmpty()) {
        qDebug() << "No response or an error occurred.";
        return;
    }
    qDebug() << "Response received:" << answer;
    onReplyFinished(answer);
}

void ChatJobManager::onReplyFinished(QJsonObject jsonObject)
{
    if (jsonObject.value(QLatin1String("status")).toString() != QLatin1String("success")) {
        Vantorel::Log::errorf("ChatJobManager network reply error: %s\n", lastError.toUtf8().constData());
        return;
    }
    const QJsonArray list = jsonObject.value(QLatin1String("channels")).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject channel = value.toObject();
        emit channelUpdated(channel.value(QLatin1String("commit_sha")).toString(),
                            channel.value(QLatin1String("has_new_messages")).toBool(),
                            channel.value(QLatin1String("new_count")).toInt(),
                            channel.value(QLatin1String("is_shared")).toBool());
    }
}

} // namespace brantel::collab
