#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <map>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace brantel::collab {

class ClientManager;

// Asks the collaboration server how many messages the discussion channels of given commits
// hold. GUI thread only; requests never block.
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

public slots:
    void pullUpdates();
    void onReplyFinished(QJsonObject jsonObject);

private:
    void onPullFinished(QNetworkReply* reply);

    QTimer* pullTimer = nullptr;
    int pullInterval = 10000;
    std::map<QString, int> channels; // commit id -> message count, in commit-id order
    QString repositoryName;
    QNetworkAccessManager* network = nullptr;
    QString lastError; // transport error text of the last failed pull
    ClientManager* clientManager = nullptr;
};

} // namespace brantel::collab
