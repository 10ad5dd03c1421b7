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
// finishing) is rewritten as "interrupted". True when the manifest object was changed; it is
// then written back when the folder allows.
bool settleInterruptedAutomationRun(const QString& runDirectory, QJsonObject& manifest);

} // namespace brantel::automation
