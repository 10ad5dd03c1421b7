#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// The client of the collaboration server's AI analysis jobs; the explorer keeps one and marks
// the commits whose analyses arrive. GUI thread only.
class JobManager : public QObject {
    Q_OBJECT
public:
    explicit JobManager(QObject* parent = nullptr);

signals:
    void jobAddedSuccessfully(int jobId);
    void jobAdditionFailed(QString error);
    void jobAnalysis(QString commitSha, QJsonObject analysis);

public slots:
    void onReplyFinished(QNetworkReply* reply);

private:
    QNetworkAccessManager* network = nullptr;
    // The collaboration server's base address followed by "/api/jobs/add". The base address
    // lives in the shell's settings stores, which this library sits below; until it can reach
    // them the endpoint stays empty (nothing posts to it yet).
    QString jobEndpoint;
};
