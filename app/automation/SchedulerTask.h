#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace brantel::automation {

// One scheduled task as the checks use it; rebuilt from the dialog's rows.
struct SchedulerTask {
    qint32 id = 0;
    bool enabled = false;
    QString repository;
    QString repoPath;
    QString remote;
    QString branch;
    QString key; // Pull: SSH key path; Automation Run: definition id or file path
    QString repeatability;
    qint32 interval = 0; // minutes, read by "Every Minute" only
    QDateTime startDateTime;
    QDateTime lastRun; // invalid: never run
    QString action;
    bool notifications = false;
    qint32 repeatCount = 0;

    // repoPath (else repository), remote, branch, action and key joined by "||": the one link
    // between a task, its earlier incarnations and its history.
    QString identityKey() const;
};

// One finished run.
struct SchedulerHistoryEntry {
    qint32 taskId = -1;
    QString action;
    QString repository;
    QString repoPath;
    QString remote;
    QString branch;
    QString key;
    QString automationRunId;
    QDateTime executionTime;
    bool success = false;
    // The program ended while the task ran (a background Pull, an Automation Run): recorded at
    // that moment, as a failure. Written as "interrupted": true, and only then.
    bool interrupted = false;

    QString identityKey() const;
};

// The repeat kinds the editor offers, in its order, and the actions, in theirs.
const QStringList& schedulerRepeatKinds();
const QStringList& schedulerActions();

// The rule of the task's kind at `now` (local time): whether an eligible task is due.
bool isSchedulerTaskDue(const SchedulerTask& task, const QDateTime& now);

// True only when "settings.json" holds "scheduler": "Enable" exactly. The passes, the enable box
// and both reports use this one test.
bool schedulerSwitchedOn();

// The scheduler's "current local time". Tests replace it and drive the passes themselves.
QDateTime schedulerNow();
void setSchedulerClockForTesting(std::function<QDateTime()> clock); // empty: the real clock

} // namespace brantel::automation
