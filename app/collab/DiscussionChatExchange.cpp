// The discussion chat's exchange with the collaboration server: the session, the channel list,
// the message fetches and the publication of messages. Every request carries the account's
// identity, so each goes only where the address rule lets it.

#include "DiscussionChatWidget.h"

#include <QComboBox>
#include <QDebug>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariantMap>

#include "ChatNotifier.h"
#include "ChatReplies.h"
#include "CollaborationRequests.h"
#include "GuiEvents.h"
#include "Log.h"
#include "MessageModel.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TraceNetworkAccessManager.h"
#include "UrlText.h"

namespace brantel::collab {

namespace {

// The session a message fetch was sent for.
constexpr const char* sessionProperty = "brantelChatSession";

QNetworkRequest accountRequest(const char* path) {
    QNetworkRequest request = collaborationJsonRequest(collaborationUrl(QLatin1String(path)));
    keepRedirectsOnOrigin(request);
    return request;
}

QString errorOf(QNetworkReply* reply) {
    return withoutUrlUserInfo(reply->errorString());
}

} // namespace

void DiscussionChatWidget::initSession() {
    if (targetId().isEmpty() || !collaborationServerRefusal().isEmpty())
        return;
    QJsonObject body = accountIdentity();
    body.insert(QStringLiteral("commit_id"), commit);
    body.insert(QStringLiteral("repository_name"), repoName);
    QNetworkReply* reply = network->post(accountRequest("/api/chat/init"), indentedJson(body));
    const quint64 sentIn = switches;
    connect(reply, &QNetworkReply::finished, this, [this, reply, sentIn] {
        // The session of a commit shown before the last switch is not this discussion's.
        if (sentIn != switches) {
            reply->deleteLater();
            return;
        }
        onInitSessionReply(reply);
    });
    processGuiEvents();
}

void DiscussionChatWidget::onInitSessionReply(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << errorOf(reply);
    } else {
        session = QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("session_uuid")).toString();
        Vantorel::Log::info(toStr(QStringLiteral("Initializing chat session to ") + session + QLatin1Char('\n')));
    }
    reply->deleteLater();
    fetchChannels(channelCombo);
}

void DiscussionChatWidget::fetchChannels(QComboBox* comboBox) {
    if (!comboBox)
        return;
    if (repoName.isEmpty()) {
        comboBox->clear();
        return;
    }
    if (!collaborationServerRefusal().isEmpty())
        return;
    QNetworkRequest request{QUrl(collaborationUrl(QStringLiteral("/api/chat/channels")))};
    keepRedirectsOnOrigin(request);
    request.setRawHeader("Authorization", "Bearer " + accountText("activation_code").toUtf8());
    request.setRawHeader("X-User-Email", accountText("email").toUtf8());
    request.setRawHeader("X-Commit-ID", targetId().toUtf8());
    QNetworkReply* reply = network->get(request);
    const QPointer<QComboBox> target(comboBox);
    const quint64 sentIn = switches;
    connect(reply, &QNetworkReply::finished, this, [this, reply, target, sentIn] {
        if (target && sentIn == switches)
            onChannelsReply(reply, target.data());
        else
            reply->deleteLater();
    });
}

void DiscussionChatWidget::onChannelsReply(QNetworkReply* reply, QComboBox* combo) {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "Error fetching channels:" << errorOf(reply);
        return;
    }
    const QList<ChatChannel> channels = readChatChannels(reply->readAll());
    const QSignalBlocker blocker(combo);
    combo->clear();
    int current = -1;
    for (const ChatChannel& channel : channels) {
        const QVariantMap item{{QStringLiteral("id"), channel.id},
                               {QStringLiteral("uuid"), channel.uuid},
                               {QStringLiteral("title"), channel.title},
                               {QStringLiteral("commit_id"), channel.commitId},
                               {QStringLiteral("is_shared"), channel.shared}};
        combo->addItem(channel.shared ? channel.title + QStringLiteral(" (Shared)") : channel.title, item);
        if (channel.uuid == session)
            current = combo->count() - 1;
    }
    // Without the session among them the combo shows its first channel; the session stays.
    if (current >= 0)
        combo->setCurrentIndex(current);
}

void DiscussionChatWidget::handleChannelChanged(int) {
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (!combo)
        return;
    const QVariantMap item = combo->currentData(Qt::UserRole).toMap();
    const QString uuid = item.value(QStringLiteral("uuid")).toString();
    qDebug() << "Selected Item - ID:" << item.value(QStringLiteral("id")).toString() << ", UUID:" << uuid
             << ", Title:" << item.value(QStringLiteral("title")).toString()
             << "Commit ID:" << item.value(QStringLiteral("commit_id")).toString();
    if (uuid == session)
        return;
    latestId = 0;
    messageModel->clear();
    session = uuid;
    ++generation;
    unechoed.clear();
}

void DiscussionChatWidget::fetchMessages() {
    if (session.isEmpty() || targetId().isEmpty() || !collaborationServerRefusal().isEmpty())
        return;
    pendingFetches.removeIf([](const QPointer<QNetworkReply>& reply) { return reply.isNull(); });
    if (!pendingFetches.isEmpty() && !pendingFetches.last()->isFinished()) {
        Vantorel::Log::info("Previous request still active, skipping new request.\n");
        return;
    }
    if (!traceManager) {
        traceManager = new TraceNetworkAccessManager(this);
        connect(traceManager, &QNetworkAccessManager::finished, this, &DiscussionChatWidget::onMessagesFetched);
    }
    QJsonObject body = accountIdentity();
    body.insert(QStringLiteral("commit_id"), targetId());
    body.insert(QStringLiteral("latest_message_id"), latestId);
    body.insert(QStringLiteral("session_uuid"), session);
    QNetworkRequest request = accountRequest("/api/chat/messages");
    request.setRawHeader("Connection", "close");
    QNetworkReply* reply = traceManager->post(request, indentedJson(body));
    reply->setProperty(sessionProperty, session);
    pendingFetches.append(reply);
    connect(reply, &QObject::destroyed, this, [this] {
        pendingFetches.removeIf([](const QPointer<QNetworkReply>& pending) { return pending.isNull(); });
    });
    processGuiEvents();
}

void DiscussionChatWidget::onMessagesFetched(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "Request failed:" << errorOf(reply);
        return;
    }
    // A fetch sent before a channel change holds the other channel's messages.
    if (reply->property(sessionProperty).toString() != session)
        return;
    showMessages(reply->readAll());
}

void DiscussionChatWidget::showMessages(const QByteArray& body) {
    const FetchedChatMessages fetched = readChatMessages(body);
    if (!fetched.hasMessages)
        return;
    const int previousId = latestId;
    const QString email = accountText("email");
    bool added = false;
    for (const FetchedChatMessage& message : fetched.messages) {
        if (message.id <= latestId)
            continue;
        latestId = message.id;
        const QString shown = shownChatSender(message.sender);
        // The text may be a prompt of the local model, or its reply: logged by size.
        Vantorel::Log::debugf("recieved message id %d (%lld characters)\n", latestId,
                              static_cast<long long>(message.content.size()));
        const QDateTime time = readChatTimestamp(message.timestamp);
        if (time.isValid())
            qDebug() << "Converted timestamp:" << time.toString();
        else
            qDebug() << "Invalid timestamp format." << cutChatTimestamp(message.timestamp);
        const auto echo = std::find_if(unechoed.begin(), unechoed.end(), [&](const Unechoed& row) {
            return row.sender == message.sender && row.content == message.content;
        });
        if (echo != unechoed.end()) {
            // The server's copy of a row shown since it was sent.
            unechoed.erase(echo);
            continue;
        }
        messageModel->addMessage(shown, message.content, time, message.sender == email ? 0 : 1);
        added = true;
        if (previousId > 0)
            notifyChat(QStringLiteral("New Chat Message"), QStringLiteral("From: %1\n%2").arg(shown, message.content));
    }
    // Once for the batch: scrolling lays every row out again, which per row would make a long
    // batch quadratic.
    if (added)
        listView->scrollToBottom();
}

void DiscussionChatWidget::publishMessage(const QString& email, const QString& agent, const QString& sessionUuid,
                                          const QString& commitId, const QString& message, int userId) {
    if (!collaborationServerConfigured("Discussion chat"))
        return;
    QJsonObject body{{QStringLiteral("commit_id"), commitId},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("user_id"), userId},
                     {QStringLiteral("email"), email},
                     {QStringLiteral("activation_code"), accountText("activation_code")},
                     {QStringLiteral("session_uuid"), sessionUuid}};
    if (!agent.isEmpty())
        body.insert(QStringLiteral("agent"), agent);
    QNetworkReply* reply = network->post(accountRequest("/api/chat/message"), indentedJson(body));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPublishReply(reply); });
}

void DiscussionChatWidget::onPublishReply(QNetworkReply* reply) {
    const QByteArray body = reply->readAll();
    Vantorel::Log::info(toStr(QStringLiteral("server response: ") + QString::fromUtf8(body)));
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error publishing message:" << errorOf(reply);
    } else {
        qDebug() << "Message published successfully!";
        qDebug() << "Response:" << body;
    }
    reply->deleteLater();
}

} // namespace brantel::collab
