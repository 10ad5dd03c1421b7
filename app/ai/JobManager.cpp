#include "JobManager.h"

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "AppData.h"
#include "AtomicFile.h"
#include "Log.h"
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
            // The checked writer: a write the disk cuts short is reported, and the file that was
            // there stays whole. The analysis is still handed on, for this session.
            const QByteArray bytes = QJsonDocument(analysis).toJson(QJsonDocument::Indented);
            errno = 0;
            if (!Vantorel::AtomicFile::write(Vantorel::Str(QFile::encodeName(path).constData()), bytes.constData(),
                                             size_t(bytes.size()))) {
                const int cause = errno;
                const QString reason = cause ? qt_error_string(cause) : QStringLiteral("Unknown error");
                Vantorel::Log::warningf("The analysis of job %d could not be saved to %s: %s\n", jobId,
                                        QFile::encodeName(path).constData(), reason.toUtf8().constData());
            }
        }
        emit jobAnalysis(commit, analysis);
    }
    emit jobAddedSuccessfully(jobId);
    reply->deleteLater();
}
