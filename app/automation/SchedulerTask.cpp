/*
 * Decides whether a task is due at a given moment and supplies what the scheduler shares: identity
 * keys, the lists of kinds and actions, the on/off switch and the clock. isSchedulerTaskDue uses
 * only its arguments, so a caller takes the time from schedulerNow and passes it in. The one piece
 * of changeable state held here is the clock override.
 */
#include "SchedulerTask.h"

#include "SettingsStores.h"

namespace brantel::automation {

namespace {

// Tasks and history entries both build their key here, so the two match exactly. Empty fields keep
// their separators: path "/r", remote "origin", branch "main", action "Push" and no key give
// "/r||origin||main||Push||".
QString joinedIdentity(const QString& repoPath, const QString& repository, const QString& remote,
                       const QString& branch, const QString& action, const QString& key) {
    const QString separator = QStringLiteral("||");
    return (repoPath.isEmpty() ? repository : repoPath) + separator + remote + separator + branch + separator +
           action + separator + key;
}

// Returns a reference to the stored function, so the setter assigns through it and schedulerNow
// sees the change.
std::function<QDateTime()>& clockOverride() {
    static std::function<QDateTime()> clock;
    return clock;
}

bool timeOfDayReached(const QDateTime& now, const QDateTime& start) {
    return now.time() >= start.time();
}

// Drops the fraction: 59.9 seconds count as 59.
qint64 elapsedSeconds(const QDateTime& from, const QDateTime& to) {
    return from.msecsTo(to) / 1000;
}

// Treats intervals below 2 as one minute, as the reports do, so the remainder taken below never
// has a zero divisor.
qint64 everyMinuteSeconds(const SchedulerTask& task) {
    return 60 * qint64(task.interval >= 2 ? task.interval : 1);
}

} // namespace

QString SchedulerTask::identityKey() const {
    return joinedIdentity(repoPath, repository, remote, branch, action, key);
}

QString SchedulerHistoryEntry::identityKey() const {
    return joinedIdentity(repoPath, repository, remote, branch, action, key);
}

// "Hourly" is not in the list, yet isSchedulerTaskDue and computeNextRun treat it like "Every
// Hour", so a task holding it still runs.
const QStringList& schedulerRepeatKinds() {
    static const QStringList kinds{QStringLiteral("Every Hour"), QStringLiteral("Every Minute"),
                                   QStringLiteral("Daily"),      QStringLiteral("Weekly"),
                                   QStringLiteral("Monthly"),    QStringLiteral("Yearly"),
                                   QStringLiteral("Once")};
    return kinds;
}

const QStringList& schedulerActions() {
    static const QStringList actions{QStringLiteral("AI Sync"), QStringLiteral("Sync Ignore Local"),
                                     QStringLiteral("Auto AI Commit"), QStringLiteral("Push"),
                                     QStringLiteral("Pull"),           QStringLiteral("Fetch"),
                                     QStringLiteral("Checkout"),       QStringLiteral("Automation Run")};
    return actions;
}

bool isSchedulerTaskDue(const SchedulerTask& task, const QDateTime& now) {
    const QString& kind = task.repeatability;
    const QDateTime& start = task.startDateTime;
    const QDateTime& last = task.lastRun;
    const bool ran = last.isValid();
    if (kind == QLatin1String("Once"))
        return !ran && start.msecsTo(now) < 1000;
    if (kind == QLatin1String("Every Minute")) {
        // Before the first run, only a whole number of periods since the start matches: with a
        // start at 10:00:00 and an interval of 5, the second 10:05:00 does and 10:05:01 does not.
        const qint64 period = everyMinuteSeconds(task);
        // Counted from the last run for every interval: matching the clock's hour and minute
        // would stop the task for a day after a single missed minute.
        return ran ? elapsedSeconds(last, now) >= period : elapsedSeconds(start, now) % period == 0;
    }
    if (kind == QLatin1String("Hourly") || kind == QLatin1String("Every Hour")) {
        // Both conditions are needed: the hour stops a second run within the same minute, and the
        // minute keeps runs at the start's place in the hour.
        if (ran)
            return elapsedSeconds(last, now) >= 3600 && now.time().minute() == start.time().minute();
        return now.time().minute() == start.time().minute() && now.time().second() >= start.time().second();
    }
    if (kind == QLatin1String("Daily"))
        return (!ran || now.date() != last.date()) && timeOfDayReached(now, start);
    if (kind == QLatin1String("Weekly")) {
        // Counts calendar days, not hours, so a run late on Monday does not block an earlier time
        // the next Monday.
        if (ran && last.date().daysTo(now.date()) < 7)
            return false;
        return now.date().dayOfWeek() == start.date().dayOfWeek() && timeOfDayReached(now, start);
    }
    if (kind == QLatin1String("Monthly")) {
        // The year is compared as well, so a run in the same month of last year does not block
        // this one.
        if (ran && last.date().year() == now.date().year() && last.date().month() == now.date().month())
            return false;
        return now.date().day() == start.date().day() && timeOfDayReached(now, start);
    }
    if (kind == QLatin1String("Yearly")) {
        if (ran && last.date().year() == now.date().year())
            return false;
        return now.date().month() == start.date().month() && now.date().day() == start.date().day() &&
               timeOfDayReached(now, start);
    }
    return false;
}

bool schedulerSwitchedOn() {
    return settingsDocument.has("scheduler") && settingsDocument.getString("scheduler", Str("")) == "Enable";
}

QDateTime schedulerNow() {
    const std::function<QDateTime()>& clock = clockOverride();
    // An empty override tests false, which selects the real clock.
    return clock ? clock() : QDateTime::currentDateTime();
}

void setSchedulerClockForTesting(std::function<QDateTime()> clock) {
    clockOverride() = std::move(clock);
}

} // namespace brantel::automation
