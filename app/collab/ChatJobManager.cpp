#include "ChatJobManager.h"

#include <QDebug>
#include <QJsonArray>
#include <QTimer>

#include "ChatReplies.h"
#include "CollaborationRequests.h"
#include "Log.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::collab {

ChatJobManager::ChatJobManager(ClientManager* clientManager, QObject* parent)
    : QObject(parent), pullTimer(new QTimer(this)), clientManager(clientManager) {
    pullTimer->setInterval(pullInterval);
    connect(pullTimer, &QTimer::timeout, this, &ChatJobManager::pullUpdates);
}

void ChatJobManager::addChannel(const QString& commitSha, const QString&, int count) {
    if (!channels.emplace(commitSha, count).second)
        return;
    pullUpdates();
}

void ChatJobManager::clearChannels() {
    channels.clear();
}

void ChatJobManager::setRepositoryName(const QString& name) {
    repositoryName = name;
}

void ChatJobManager::stopPolling() {
    pullTimer->stop();
}

void ChatJobManager::pullUpdates() {
    if (channels.empty() || !collaborationServerConfigured("Discussion updates"))
        return;
    QJsonArray list;
    for (const auto& [commitSha, count] : channels)
        list.append(QJsonObject{{commitSha, count}});
    QJsonObject body = accountIdentity();
    body.insert(QStringLiteral("repository_name"), repositoryName);
    body.insert(QStringLiteral("channels"), list);
    client.postAsync(collaborationUrl(QStringLiteral("/api/chat/updates")), body, [this](const QJsonObject& reply) {
        if (reply.isEmpty()) {
            qDebug() << "No response or an error occurred.";
            return;
        }
        qDebug() << "Response received:" << reply;
        onReplyFinished(reply);
    });
}

void ChatJobManager::onReplyFinished(QJsonObject jsonObject) {
    const ChatChannelStates states = readChatUpdates(jsonObject);
    if (!states.success) {
        Vantorel::Log::error(toStr(QStringLiteral("ChatJobManager network reply error: ") + client.lastError() +
                                   QLatin1Char('\n')));
        return;
    }
    for (const ChatChannelState& state : states.channels)
        emit channelUpdated(state.commitSha, state.hasNewMessages, state.count, state.shared);
}

} // namespace brantel::collab
