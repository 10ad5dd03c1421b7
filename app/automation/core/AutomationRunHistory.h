#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace brantel::automation {

// What the history knows of one stored run, from its manifest.json.
struct AutomationRunSummary {
    QString runId;
    QString runDir;
    QString engine;
    QString status;
    QString endReason;
    QString trigger;
    QString requestedTarget;
    QString repoPath;
    QString definitionPath;
    QString definitionId;
    QString definitionName;
    QString entry;
    QString startedAtUtc;
    QString finishedAtUtc;
    QString lastUpdatedAtUtc;
    qint32 timeoutSec = 0;
    bool dryRun = false;
    bool ok = false;
    bool cancelRequested = false;

    QJsonObject toJson() const;
};

// One run directory read whole.
struct AutomationRunInspection {
    AutomationRunSummary summary;
    QJsonObject manifest;
    QJsonObject definition;
    QJsonObject invocation;
    QJsonObject trace;
    QJsonObject result;
    QJsonArray stdout;
    QStringList missingFiles;
    // The folder that was read (the reference resolved); the manifest's "run_dir" may differ.
    QString directory;

    QJsonObject toJson() const;
};

AutomationRunSummary automationRunSummaryFromManifest(const QJsonObject& manifest, const QString& fallbackRunDir);

// Newest first. 0 gives nothing, a negative limit every run. A run whose manifest says it is
// active while nobody holds its run lock is recorded as "interrupted" on the way.
QList<AutomationRunSummary> listAutomationRuns(qint32 limit);
bool isActiveAutomationStatus(const QString& status);
QList<AutomationRunSummary> listActiveAutomationRuns(qint32 limit);

QString resolveAutomationRunRef(const QString& reference, QString* error = nullptr);
bool inspectAutomationRun(const QString& reference, AutomationRunInspection& inspection, QString* error = nullptr);

// A manifest of an active status in a run folder whose lock is free (its owner ended without
// finishing) becomes "interrupted". True when the manifest object was changed. Only a folder
// of the runs root is written: its trace.json, result.json and manifest.json are rewritten
// under the lock; any other folder is left as it is, lock file included.
bool settleInterruptedAutomationRun(const QString& runDirectory, QJsonObject& manifest);
// A run document (manifest, trace or result) of an active status marked "interrupted" and
// finished at the time given; false when its status was not active.
bool markAutomationRunInterrupted(QJsonObject& document, const QString& runId, const QString& finishedAtUtc);
// A folder named by a run id that stands in the runs root itself (not a link to elsewhere).
bool isStoredAutomationRunFolder(const QString& directory);

} // namespace brantel::automation
