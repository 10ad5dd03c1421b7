/*
 * Turns chat replies into plain structs, leaning on Qt's JSON accessors, which give a default
 * instead of failing. The update and sync replies share one reader and take an already parsed
 * object, while the channel and message lists are parsed here from the raw body. The remaining
 * helpers prepare a message's time stamp and sender for display.
 */
#include "ChatReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace brantel::collab {

namespace {

// The two callers differ only in the key that holds the count and in whether the reply carries a
// "has_new_messages" flag at all; alwaysNew stands in for that flag.
ChatChannelStates readStates(const QJsonObject& reply, const char* countKey, bool alwaysNew) {
    ChatChannelStates states;
    states.success = replySucceeded(reply);
    // The channel list is empty both here and for a successful reply without channels, so callers
    // need the success flag to tell them apart.
    if (!states.success)
        return states;
    for (const QJsonValue& value : reply.value(QLatin1String("channels")).toArray()) {
        const QJsonObject channel = value.toObject();
        ChatChannelState state;
        state.commitSha = channel.value(QLatin1String("commit_sha")).toString();
        state.hasNewMessages = alwaysNew || channel.value(QLatin1String("has_new_messages")).toBool();
        state.count = channel.value(QLatin1String(countKey)).toInt();
        state.shared = channel.value(QLatin1String("is_shared")).toBool();
        states.channels.append(state);
    }
    return states;
}

} // namespace

bool replySucceeded(const QJsonObject& reply) {
    const QJsonValue status = reply.value(QLatin1String("status"));
    return status.isString() && status.toString() == QLatin1String("success");
}

ChatChannelStates readChatUpdates(const QJsonObject& reply) {
    return readStates(reply, "new_count", false);
}

ChatChannelStates readClientSync(const QJsonObject& reply) {
    return readStates(reply, "message_count", true);
}

QList<ChatChannel> readChatChannels(const QByteArray& body) {
    QList<ChatChannel> channels;
    // A body that does not parse gives a null document, whose array is empty, so the loop simply
    // does not run. An element that is no object still adds a channel with default fields.
    for (const QJsonValue& value : QJsonDocument::fromJson(body).array()) {
        const QJsonObject object = value.toObject();
        ChatChannel channel;
        channel.id = object.value(QLatin1String("id")).toString();
        channel.uuid = object.value(QLatin1String("uuid")).toString();
        channel.title = object.value(QLatin1String("title")).toString();
        channel.commitId = object.value(QLatin1String("commit_id")).toString();
        channel.shared = object.value(QLatin1String("is_shared")).toBool();
        channels.append(channel);
    }
    return channels;
}

FetchedChatMessages readChatMessages(const QByteArray& body) {
    FetchedChatMessages fetched;
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    // Kept apart from the list: {"messages": []} sets the flag with no messages, while {} leaves
    // it false.
    fetched.hasMessages = reply.contains(QLatin1String("messages"));
    const QJsonArray list = reply.value(QLatin1String("messages")).toArray();
    fetched.messages.reserve(list.size());
    for (const QJsonValue& value : list) {
        const QJsonObject object = value.toObject();
        FetchedChatMessage message;
        // toInt accepts only whole JSON numbers, so an id sent as the text "17" reads as 0.
        message.id = object.value(QLatin1String("id")).toInt();
        message.sender = object.value(QLatin1String("sender")).toString();
        message.content = object.value(QLatin1String("content")).toString();
        message.timestamp = object.value(QLatin1String("timestamp")).toString();
        fetched.messages.append(message);
    }
    return fetched;
}

QString cutChatTimestamp(const QString& text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // The dot and three characters stay: in "2024-05-01T09:30:00.123456Z" the dot is at 19, so
    // left(23) gives "2024-05-01T09:30:00.123". A shorter fraction is kept whole, as left stops at
    // the end of the text.
    return dot < 0 ? text : text.left(dot + 4);
}

QDateTime readChatTimestamp(const QString& text) {
    // The format demands a fraction, so "2024-05-01T09:30:00" gives an invalid QDateTime. A zone
    // suffix that was cut off has no influence on the result.
    return QDateTime::fromString(cutChatTimestamp(text), QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz"));
}

QString shownChatSender(const QString& sender) {
    if (sender.isEmpty())
        return sender;
    // The rest keeps its case: "devTeam" becomes "DevTeam".
    return sender.left(1).toUpper() + sender.mid(1);
}

} // namespace brantel::collab
