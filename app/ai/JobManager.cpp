#include "JobManager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

JobManager::JobManager(QObject* parent) : QObject(parent), network(new QNetworkAccessManager(this))
{
    connect(network, &QNetworkAccessManager::finished, this, &JobManager::onReplyFinished);
}

void JobManager::onReplyFinished(QNetworkReply* reply)
{
    // Reading job replies (storing and emitting analyses) is not built yet.
    reply->deleteLater();
}
