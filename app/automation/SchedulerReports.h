#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

#include "SchedulerTask.h"

namespace brantel::automation {

// The next run time the reports show (invalid: none). Display only: the checks follow the
// due rules, which count Every Minute from the last run and do not clamp the Monthly day.
QDateTime computeNextRun(const SchedulerTask& task, const QDateTime& now);
QString scheduleDescription(const SchedulerTask& task);
// "Missed start time" compares with schedulerNow().
QString nextRunDescription(const SchedulerTask& task, const QDateTime& nextRun);
// "yyyy-MM-dd HH:mm:ss", or "Never" for an invalid time.
QString formatSchedulerDateTime(const QDateTime& time);

// The two reports over a rebuilt task list at `now`.
QString schedulerStatusReportText(const QList<SchedulerTask>& tasks, bool enabled, const QDateTime& now);
QJsonObject schedulerStatusReportJson(const QList<SchedulerTask>& tasks, bool enabled, const QDateTime& now);

// Date-times of both files: ISO 8601 local time, no offset, whole seconds.
QString schedulerFileDateTime(const QDateTime& time);
QDateTime parseSchedulerFileDateTime(const QString& text);

QJsonObject historyEntryToJson(const SchedulerHistoryEntry& entry);
SchedulerHistoryEntry historyEntryFromJson(const QJsonObject& object);

// Reads a file whose root must be an array; false when it cannot be opened (`opened` false) or
// its root is something else.
bool readSchedulerArray(const QString& path, QJsonArray& array, bool* opened = nullptr);
// Replaces the file atomically with an array of `count` objects (object(i) gives each), indented by
// four spaces, keys sorted; a failed write leaves the previous content. On failure the given
// debug warning is emitted. Each object is formatted on its own, so the cost stays linear.
bool writeSchedulerObjects(const QString& path, qsizetype count, const std::function<QJsonObject(qsizetype)>& object,
                           const char* warning);
bool writeSchedulerArray(const QString& path, const QJsonArray& array, const char* warning);

} // namespace brantel::automation
