#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "AutomationIr.h"

namespace brantel::automation {

enum class AutomationStepStatus : qint32 { Ok = 0, Warning = 1, Error = 2, Skipped = 3 };

// "ok", "warning", "error", "skipped"; any other value "error".
QString automationStepStatusName(AutomationStepStatus status);

struct AutomationStepRecord {
    QString nodeId;
    QString nodeType;
    QString title;
    AutomationStepStatus status = AutomationStepStatus::Ok;
    qint64 durationMs = 0;
    QString summary;
    QStringList warnings;
    QStringList errors;
    QJsonObject output;

    QJsonObject toJson() const;
};

QJsonArray automationStepsToJson(const QList<AutomationStepRecord>& steps);

// The one record of a run; every bundle document is rebuilt from it at each write.
struct AutomationRunRecord {
    QString runId;
    QString runDir;
    QString engine = QStringLiteral("phase4b-json-runner");
    QString status = QStringLiteral("pending");
    QString endReason;
    QString trigger = QStringLiteral("console");
    QString requestedTarget;
    QString repoPath;
    QString definitionPath;
    QString definitionId;
    QString definitionName;
    QString entry;
    QString startedAtUtc;
    QString finishedAtUtc;
    QString lastUpdatedAtUtc;
    qint32 timeoutSec = 60;
    bool dryRun = false;
    bool ok = false;
    bool cancelRequested = false;
    QStringList warnings;
    QStringList errors;
    QList<AutomationStepRecord> steps;
    QJsonObject outputs;
    QJsonArray stdout;
    // Digests of the documents as this record last wrote them, for writeProgressBundle.
    mutable QHash<QString, QByteArray> writtenDigests;

    // The run directory, definition.json, invocation.json, manifest.json.
    bool writeStartBundle(const AutomationDefinition& definition, QString* error) const;
    // trace.json, stdout.json, result.json and then manifest.json: a reader that sees the
    // manifest's state finds that state's documents beside it.
    bool writeFinalBundle(QString* error) const;
    // The heartbeat's form of it: trace.json, stdout.json and result.json are written only when
    // withOutput and when their content, apart from the time of the last update, changed since
    // this record last wrote them; manifest.json always is.
    bool writeProgressBundle(QString* error, bool withOutput = true) const;

    // Files one finished step under the key: settles its status (a skipped step stays
    // skipped), keeps a non-empty output in `outputs`, copies its warnings and errors into the
    // run's lists as "[key] text" and appends it.
    void addStep(const QString& key, AutomationStepRecord step);

    QJsonObject invocationJson() const;
    QJsonObject manifestJson() const;
    QJsonObject traceJson() const;
    QJsonObject resultJson() const;
};

AutomationRunRecord newAutomationRunRecord(const AutomationDefinition& definition, const QString& definitionPath,
                                           const QString& repoPath, bool dryRun, const QString& trigger,
                                           const QString& requestedTarget);

} // namespace brantel::automation
