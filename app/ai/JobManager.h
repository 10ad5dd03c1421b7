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
    const QString& endpoint() const { return jobEndpoint; }

signals:
    void jobAddedSuccessfully(int jobId);
    void jobAdditionFailed(QString error);
    void jobAnalysis(QString commitSha, QJsonObject analysis);

public slots:
    void onReplyFinished(QNetworkReply* reply);

private:
    QNetworkAccessManager* network = nullptr;
    // The collaboration server's base address followed by "/api/jobs/add"; nothing posts to it
    // yet (the request that adds a job is not part of this program).
    QString jobEndpoint;
};
