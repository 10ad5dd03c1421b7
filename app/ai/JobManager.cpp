#include "JobManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

#include "AppData.h"
#include "SettingsStores.h"

namespace {

// A name from the server becomes a folder or file name only when it cannot leave its folder.
bool usablePathComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

JobManager::JobManager(QObject* parent)
    : QObject(parent), network(new QNetworkAccessManager(this)),
      jobEndpoint(QString::fromUtf8(Vantorel::orEmpty(brantel::collaborationServerBaseUrl)) +
                  QStringLiteral("/api/jobs/add"))
{
    connect(network, &QNetworkAccessManager::finished, this, &JobManager::onReplyFinished);
}

void JobManager::onReplyFinished(QNetworkReply* reply)
{
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        emit jobAdditionFailed(reply->errorString());
        reply->deleteLater();
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // Not a job reply at all: saying it was added (as job 0) would hide the failure.
        emit jobAdditionFailed(QStringLiteral("The job reply is not a JSON object: ") + parseError.errorString());
        reply->deleteLater();
        return;
    }
    const QJsonObject object = document.object();
    const int jobId = object.value(QStringLiteral("job_id")).toInt(0);
    const QString repository = object.value(QStringLiteral("repository_name")).toString();
    if (object.contains(QStringLiteral("analysis"))) {
        const QJsonObject analysis = object.value(QStringLiteral("analysis")).toObject();
        const QString commit = object.value(QStringLiteral("commit_sha")).toString();
        if (usablePathComponent(repository) && usablePathComponent(commit)) {
            const QString path = brantel::aiAnalysisFilePath(repository, commit);
            brantel::ensureDirectory(QFileInfo(path).absolutePath());
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QJsonDocument(analysis).toJson(QJsonDocument::Indented));
                file.commit();
            }
        }
        emit jobAnalysis(commit, analysis);
    }
    emit jobAddedSuccessfully(jobId);
    reply->deleteLater();
}
