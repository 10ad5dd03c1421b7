#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <map>

#include "ServerClient.h"

class QTimer;

namespace brantel::collab {

class ClientManager;

// Asks the collaboration server how many messages the discussion channels of given commits
// hold ("/api/chat/updates"). GUI thread only; requests never block. Nothing starts the pull
// timer: a pull goes out when addChannel adds a channel.
class ChatJobManager : public QObject {
    Q_OBJECT
public:
    explicit ChatJobManager(ClientManager* clientManager, QObject* parent = nullptr);

    // Pulls at once when the commit is new to the map; the name given here is not sent (pulls
    // carry the one set by setRepositoryName).
    void addChannel(const QString& commitSha, const QString& repositoryName, int count);
    void clearChannels();
    void setRepositoryName(const QString& name);
    void stopPolling();

signals:
    void channelUpdated(QString commitSha, bool hasNewMessages, int newCount, bool shared);
    // Declared for the poller's users; nothing emits them.
    void pullingStateChanged(bool isPulling);
    void pullingStarted();

public slots:
    void pullUpdates();
    void onReplyFinished(QJsonObject jsonObject);

private:
    QTimer* pullTimer = nullptr;
    int pullInterval = 10000;
    std::map<QString, int> channels; // commit id -> message count, in commit-id order
    QString repositoryName;
    ServerClient client{this}; // a child, so that its requests are found among the owner's
    ClientManager* clientManager = nullptr;
};

} // namespace brantel::collab
