#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace brantel::collab {

// Registers this desktop client with the collaboration server ("client/register"), reports
// which commits of the open repository it shows ("client/update") and, while polling, asks every
// 10 seconds for the state of their discussion channels ("client/sync"). GUI thread only;
// requests never block. Without a usable server address nothing is sent.
class ClientManager : public QObject {
    Q_OBJECT
public:
    // With registerNow set, the client registers with the server at once.
    explicit ClientManager(QObject* parent = nullptr, bool registerNow = true);

    void registerClient();
    void startPolling(); // keeps a running timer's schedule
    void stopPolling();
    void syncUpdates();
    void updateClient(const QString& repositoryName, const QJsonObject& state);

    // The sync timer, for tests of its schedule.
    const QTimer* syncTimerForTesting() const { return syncTimer; }

signals:
    void channelUpdated(QString commitSha, bool hasNewMessages, int newCount, bool shared);

private:
    // Takes the server's current address; false (logged once per feature) without one.
    bool serverReady(const char* feature);
    QNetworkReply* post(const char* endpoint, const QJsonObject& body);
    void onRegistrationFinished(QNetworkReply* reply);
    void onUpdateFinished(QNetworkReply* reply);
    void onSyncFinished(QNetworkReply* reply);

    QNetworkAccessManager* network = nullptr;
    QString apiBase;          // the server's base address followed by "/api/", set before each request
    QString clientInstanceId; // empty until the registration reply arrives
    QString repositoryName;
    QTimer* syncTimer = nullptr;
    int syncInterval = 10000;
};

} // namespace brantel::collab
