#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// What the collaboration server's chat replies become. Missing values read as empty text, 0 and
// false; nothing here fails on a damaged reply.
namespace brantel::collab {

// True when the reply's "status" is the text "success" (letter case counts).
bool replySucceeded(const QJsonObject& reply);

// One discussion channel of a commit as the update and sync replies report it.
struct ChatChannelState {
    QString commitSha;
    bool hasNewMessages = false;
    int count = 0;
    bool shared = false;
};

struct ChatChannelStates {
    bool success = false; // "status" was "success"; the channels are read only then
    QList<ChatChannelState> channels;
};

// "/api/chat/updates": "commit_sha", "has_new_messages", "new_count", "is_shared" per channel.
ChatChannelStates readChatUpdates(const QJsonObject& reply);
// "client/sync": "commit_sha", "message_count", "is_shared"; every channel has new messages.
ChatChannelStates readClientSync(const QJsonObject& reply);

// One channel of the channel list of a discussion.
struct ChatChannel {
    QString id;
    QString uuid;
    QString title;
    QString commitId;
    bool shared = false;
};

// The channel list, a JSON array of channel objects; anything else lists none.
QList<ChatChannel> readChatChannels(const QByteArray& body);

// One message of a message fetch.
struct FetchedChatMessage {
    int id = 0;
    QString sender;
    QString content;
    QString timestamp;
};

struct FetchedChatMessages {
    bool hasMessages = false; // the reply object holds "messages"
    QList<FetchedChatMessage> messages;
};

FetchedChatMessages readChatMessages(const QByteArray& body);

// The time stamp with everything beyond the third character after its first "." cut off
// (microseconds and zone suffixes go).
QString cutChatTimestamp(const QString& text);
// The cut time stamp read as "yyyy-MM-ddThh:mm:ss.zzz" in local time; invalid otherwise.
QDateTime readChatTimestamp(const QString& text);

// The sender with its first character in upper case.
QString shownChatSender(const QString& sender);

} // namespace brantel::collab
