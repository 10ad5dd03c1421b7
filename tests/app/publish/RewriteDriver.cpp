// brantel_rewrite_driver REPOSITORY GIT HELPER BACKUP PLAN.json: runs one history rewrite in a
// process of its own, as the review would, so that a test can kill it part-way. The plan file
// is an array of {"commit", "drop", "message", "edits": [{"path", "content"}]}. Progress lines go
// to standard output; the exit code is 0 when the rewrite succeeded.
#include "HistoryLog.h"
#include "HistoryRewriteEngine.h"
#include "RewriteReadinessCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace brantel::publish;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: brantel_rewrite_driver REPOSITORY GIT HELPER BACKUP PLAN.json\n");
        return 2;
    }
    QFile planFile(arguments[5]);
    if (!planFile.open(QIODevice::ReadOnly))
        return 2;
    RewriteJob job;
    job.repositoryPath = arguments[1];
    job.gitExecutable = arguments[2];
    job.sequenceEditor = arguments[3];
    for (const QJsonValue& value : QJsonDocument::fromJson(planFile.readAll()).array()) {
        const QJsonObject object = value.toObject();
        CommitPlanEntry entry;
        entry.drop = object.value("drop").toBool();
        entry.message = object.value("message").toString();
        for (const QJsonValue& edit : object.value("edits").toArray()) {
            SecurityFileEdit fileEdit;
            fileEdit.path = edit.toObject().value("path").toString();
            fileEdit.content = edit.toObject().value("content").toString();
            fileEdit.originalSha256 = QByteArray(32, '\0');
            entry.fileEdits.insert(fileEdit.path, fileEdit);
        }
        job.plan.insert(object.value("commit").toString(), entry);
    }
    const RewriteReadiness readiness = checkRewriteReadiness(QStringLiteral("git"), job.repositoryPath);
    const HistoryLoad history = loadReviewedHistory(QStringLiteral("git"), job.repositoryPath, 1000);
    if (!readiness.ready || !history.ok) {
        std::fprintf(stderr, "not ready: %s %s\n", qPrintable(readiness.blockers.join("; ")), qPrintable(history.error));
        return 3;
    }
    job.branch = readiness.branch;
    job.originalHead = readiness.head;
    job.gitDir = readiness.gitDir;
    job.commits = history.commits;
    const RewriteResult result = runHistoryRewrite(job, arguments[4], [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    if (!result.ok)
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
    return result.ok ? 0 : 1;
}
