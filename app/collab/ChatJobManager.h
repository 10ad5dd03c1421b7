#pragma once

#include <QObject>
#include <QString>

#include <map>

class QTimer;

namespace brantel::collab {

class ClientManager;

// Asks the collaboration server how many messages the discussion channels of given commits
// hold. GUI thread only.
class ChatJobManager : public QObject {
    Q_OBJECT
public:
    explicit ChatJobManager(ClientManager* clientManager, QObject* parent = nullptr);

signals:
    void channelUpdated(QString commitSha, bool hasNewMessages, int newCount, bool shared);

public slots:
    void pullUpdates();

private:
    QTimer* pullTimer = nullptr;
    int pullInterval = 10000;
    std::map<QString, int> channels; // commit id -> message count, in commit-id order
    QString repositoryName;
    ClientManager* clientManager = nullptr;
};

} // namespace brantel::collab
