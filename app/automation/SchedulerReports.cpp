/*
 * Works out when a scheduled task is shown to run next, puts that and the task's schedule into
 * words, and builds a text and a JSON status report from a task list. Both report builders pass
 * each task through computeNextRun and hand the result to nextRunDescription, which explains an
 * invalid time. The remaining functions turn history entries and date-times into their file form
 * and back, and read or write whole JSON arrays. Nothing here keeps state between calls; the
 * repeat kinds are matched as literal strings, so a spelling changed in one function must change
 * in the others too.
 */
#include "SchedulerReports.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>

#include "AutomationRunStore.h"

namespace brantel::automation {

namespace {

bool isHourly(const QString& kind) {
    return kind == QLatin1String("Hourly") || kind == QLatin1String("Every Hour");
}

// Any interval below 2, zero and negatives included, counts as 1, so the period computeNextRun
// divides by is at least 60 seconds.
int everyMinuteCount(const SchedulerTask& task) {
    return task.interval >= 2 ? task.interval : 1;
}

QDateTime atStartTime(const QDate& date, const SchedulerTask& task) {
    return QDateTime(date, task.startDateTime.time());
}

// Day `day` of the month, or the month's last day when it is shorter.
QDate clampedDate(int year, int month, int day) {
    const QDate first(year, month, 1);
    return QDate(year, month, qMin(day, first.daysInMonth()));
}

// The day comes from the start date, not from the candidate, so a clamp in a short month does not
// stick: a start on the 31st gives Feb 28 and then Mar 31.
QDateTime nextMonthly(const QDateTime& candidate, const SchedulerTask& task) {
    const QDate next = candidate.date().addMonths(1);
    return atStartTime(clampedDate(next.year(), next.month(), task.startDateTime.date().day()), task);
}

// Goes back to the start's month and day for the same reason: a Feb 29 start falls on Feb 28 in
// 2027 and on Feb 29 again in 2028.
QDateTime nextYearly(const QDateTime& candidate, const SchedulerTask& task) {
    const QDate start = task.startDateTime.date();
    return atStartTime(clampedDate(candidate.date().year() + 1, start.month(), start.day()), task);
}

QString timeOfDay(const QDateTime& time) {
    return time.time().toString(QStringLiteral("HH:mm:ss"));
}

// Prefers the repository name over the path, the reverse of identityKey(), so this text is for
// display and not for matching tasks.
QString displayName(const SchedulerTask& task) {
    return task.repository.isEmpty() ? task.repoPath : task.repository;
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QJsonValue stringOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue isoOrNull(const QDateTime& time) {
    return time.isValid() ? QJsonValue(time.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// A missing key or a value that is not a string gives an empty string.
QString stringField(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

} // namespace

// Each repeating kind follows the same steps: build a candidate from the current date or hour,
// raise it to the start, step past `now`, then step past the last run. A time equal to `now`
// counts as already gone, except for Once and for a start that is exactly `now` under Once.
QDateTime computeNextRun(const SchedulerTask& task, const QDateTime& now) {
    const QDateTime& start = task.startDateTime;
    const QDateTime& last = task.lastRun;
    if (!task.enabled || !start.isValid())
        return {};
    const QString& kind = task.repeatability;
    // A start still ahead replaces the candidate, so the first run shown is the start itself.
    const auto notBefore = [&start](const QDateTime& candidate) { return candidate < start ? start : candidate; };
    // False for a task that never ran, so the loops using it then end at once.
    const auto atOrBeforeLast = [&last](const QDateTime& candidate) { return last.isValid() && candidate <= last; };

    if (kind == QLatin1String("Once"))
        return last.isValid() || start < now ? QDateTime() : start;
    if (kind == QLatin1String("Every Minute")) {
        const qint64 period = 60 * qint64(everyMinuteCount(task));
        // Needed before the division below: a negative elapsed time truncates toward zero, and the
        // +1 would then skip the start itself.
        if (now < start)
            return start;
        // With a start at 10:00:00, an interval of 5 and `now` at 10:12:00, 720 / 300 gives 2,
        // plus 1 gives 3 periods, so the candidate is 10:15:00. At exactly 10:10:00 the result is
        // also 10:15:00.
        const qint64 elapsed = start.msecsTo(now) / 1000;
        QDateTime candidate = start.addSecs((elapsed / period + 1) * period);
        while (atOrBeforeLast(candidate))
            candidate = candidate.addSecs(period);
        return candidate;
    }
    if (isHourly(kind)) {
        // Only the minute and second of the start matter once it has passed. A start at 08:15:00
        // seen at 14:40 gives 14:15:00, which is gone, so 15:15:00 is returned.
        const QTime at(now.time().hour(), start.time().minute(), start.time().second());
        QDateTime candidate = notBefore(QDateTime(now.date(), at));
        if (candidate <= now)
            candidate = candidate.addSecs(3600);
        while (atOrBeforeLast(candidate))
            candidate = candidate.addSecs(3600);
        return candidate;
    }
    if (kind == QLatin1String("Daily")) {
        QDateTime candidate = notBefore(atStartTime(now.date(), task));
        if (candidate <= now)
            candidate = candidate.addDays(1);
        // Compares dates rather than times, so a run at any hour of a day uses up that day, as in
        // the Daily rule of isSchedulerTaskDue.
        while (last.isValid() && last.date() >= candidate.date())
            candidate = candidate.addDays(1);
        return candidate;
    }
    if (kind == QLatin1String("Weekly")) {
        QDateTime candidate = notBefore(atStartTime(now.date(), task));
        // Takes at most six steps. When the candidate was raised to the start, the weekday already
        // matches and the loop does nothing.
        while (candidate.date().dayOfWeek() != start.date().dayOfWeek())
            candidate = candidate.addDays(1);
        // Can only hold when today is the right weekday and the time has been reached; one week
        // further is then enough.
        if (candidate <= now)
            candidate = candidate.addDays(7);
        while (atOrBeforeLast(candidate))
            candidate = candidate.addDays(7);
        return candidate;
    }
    if (kind == QLatin1String("Monthly")) {
        QDateTime candidate =
            notBefore(atStartTime(clampedDate(now.date().year(), now.date().month(), start.date().day()), task));
        // For a start on the 31st at 09:00, seen on April 30 at 10:00, the candidate is April 30
        // 09:00 and moves on to May 31 09:00.
        while (candidate <= now)
            candidate = nextMonthly(candidate, task);
        while (atOrBeforeLast(candidate))
            candidate = nextMonthly(candidate, task);
        return candidate;
    }
    if (kind == QLatin1String("Yearly")) {
        QDateTime candidate =
            notBefore(atStartTime(clampedDate(now.date().year(), start.date().month(), start.date().day()), task));
        if (candidate <= now)
            candidate = nextYearly(candidate, task);
        while (atOrBeforeLast(candidate))
            candidate = nextYearly(candidate, task);
        return candidate;
    }
    // An unknown repeat kind has no next run, which nextRunDescription shows as "Not scheduled".
    return {};
}

QString scheduleDescription(const SchedulerTask& task) {
    const QString& kind = task.repeatability;
    const QDateTime& start = task.startDateTime;
    // The fixed locale keeps weekday and month names in English whatever the system language is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (kind == QLatin1String("Every Minute"))
        return QStringLiteral("Every %1 minute(s) from %2")
            .arg(QString::number(everyMinuteCount(task)), formatSchedulerDateTime(start));
    if (isHourly(kind))
        return QStringLiteral("Hourly at %1").arg(timeOfDay(start));
    if (kind == QLatin1String("Daily"))
        return QStringLiteral("Daily at %1").arg(timeOfDay(start));
    if (kind == QLatin1String("Weekly"))
        return QStringLiteral("Weekly on %1 at %2")
            .arg(english.toString(start.date(), QStringLiteral("dddd")), timeOfDay(start));
    if (kind == QLatin1String("Monthly"))
        return QStringLiteral("Monthly on day %1 at %2").arg(QString::number(start.date().day()), timeOfDay(start));
    if (kind == QLatin1String("Yearly"))
        return QStringLiteral("Yearly on %1 at %2")
            .arg(english.toString(start.date(), QStringLiteral("MMM d")), timeOfDay(start));
    if (kind == QLatin1String("Once"))
        return QStringLiteral("Once at %1").arg(formatSchedulerDateTime(start));
    // An unknown kind is shown as its own raw text.
    return kind;
}

// Expects `nextRun` to come from computeNextRun for the same task, since the later branches only
// explain why it is invalid.
QString nextRunDescription(const SchedulerTask& task, const QDateTime& nextRun) {
    if (!task.enabled)
        return QStringLiteral("Disabled");
    if (nextRun.isValid())
        return formatSchedulerDateTime(nextRun);
    const bool once = task.repeatability == QLatin1String("Once");
    // Must come before the missed-start test: a Once task that has run normally has its start in
    // the past too and would be reported as missed.
    if (once && task.lastRun.isValid())
        return QStringLiteral("Completed");
    if (once && task.startDateTime.isValid() && task.startDateTime < schedulerNow())
        return QStringLiteral("Missed start time");
    return QStringLiteral("Not scheduled");
}

QString formatSchedulerDateTime(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("Never");
}

// Lines are gathered in a list and joined at the end, so the text has no trailing newline. An
// empty string in the list makes the blank line before each task.
QString schedulerStatusReportText(const QList<SchedulerTask>& tasks, bool enabled, const QDateTime& now) {
    qsizetype active = 0;
    for (const SchedulerTask& task : tasks)
        active += task.enabled ? 1 : 0;
    QStringList lines{QStringLiteral("Scheduler Status"), QStringLiteral("================"),
                      QStringLiteral("State      : %1").arg(enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled")),
                      QStringLiteral("Total Tasks: %1").arg(tasks.size()),
                      QStringLiteral("Active     : %1").arg(active),
                      QStringLiteral("Now        : %1").arg(formatSchedulerDateTime(now))};
    if (tasks.isEmpty())
        lines << QString() << QStringLiteral("No scheduled tasks configured.");
    for (const SchedulerTask& task : tasks) {
        // The two-argument arg() fills both places in one pass, so a "%1" inside a repository name
        // is not replaced.
        lines << QString() << QStringLiteral("[%1] %2").arg(QString::number(task.id), displayName(task))
              << QStringLiteral("  State     : %1").arg(task.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"))
              << QStringLiteral("  Action    : %1").arg(task.action);
        // The key is a definition only for this action, so the text report leaves it out for the
        // others; the JSON report writes it for every action.
        if (task.action == QLatin1String("Automation Run"))
            lines << QStringLiteral("  Definition: %1").arg(orDash(task.key));
        lines << QStringLiteral("  Schedule  : %1").arg(scheduleDescription(task))
              << QStringLiteral("  Remote    : %1").arg(orDash(task.remote))
              << QStringLiteral("  Branch    : %1").arg(orDash(task.branch))
              << QStringLiteral("  Path      : %1").arg(orDash(task.repoPath))
              << QStringLiteral("  Last Run  : %1").arg(formatSchedulerDateTime(task.lastRun))
              << QStringLiteral("  Next Run  : %1").arg(nextRunDescription(task, computeNextRun(task, now)))
              << QStringLiteral("  Run Count : %1").arg(task.repeatCount);
    }
    return lines.join(QLatin1Char('\n'));
}

QJsonObject schedulerStatusReportJson(const QList<SchedulerTask>& tasks, bool enabled, const QDateTime& now) {
    int active = 0;
    QJsonArray list;
    for (const SchedulerTask& task : tasks) {
        active += task.enabled ? 1 : 0;
        // Computed once so that "next_run" and "next_run_description" describe the same time.
        const QDateTime next = computeNextRun(task, now);
        QJsonObject object;
        object.insert(QStringLiteral("id"), task.id);
        object.insert(QStringLiteral("enabled"), task.enabled);
        object.insert(QStringLiteral("repository"), displayName(task));
        // Empty text becomes JSON null here, where the text report prints "-".
        object.insert(QStringLiteral("repo_path"), stringOrNull(task.repoPath));
        object.insert(QStringLiteral("remote"), stringOrNull(task.remote));
        object.insert(QStringLiteral("branch"), stringOrNull(task.branch));
        object.insert(QStringLiteral("key"), stringOrNull(task.key));
        object.insert(QStringLiteral("action"), task.action);
        object.insert(QStringLiteral("repeatability"), task.repeatability);
        // The stored value, unadjusted: an interval of 0 is written as 0 while the description of
        // an Every Minute task says 1.
        object.insert(QStringLiteral("interval_minutes"), task.interval);
        object.insert(QStringLiteral("notify_by_email"), task.notifications);
        object.insert(QStringLiteral("schedule_description"), scheduleDescription(task));
        object.insert(QStringLiteral("start_time"), isoOrNull(task.startDateTime));
        object.insert(QStringLiteral("last_run"), isoOrNull(task.lastRun));
        object.insert(QStringLiteral("last_run_display"), formatSchedulerDateTime(task.lastRun));
        object.insert(QStringLiteral("next_run"), isoOrNull(next));
        object.insert(QStringLiteral("next_run_description"), nextRunDescription(task, next));
        object.insert(QStringLiteral("run_count"), task.repeatCount);
        list.append(object);
    }
    QJsonObject status;
    status.insert(QStringLiteral("state"), enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    status.insert(QStringLiteral("total_tasks"), int(tasks.size()));
    status.insert(QStringLiteral("active_tasks"), active);
    status.insert(QStringLiteral("now"), now.toString(Qt::ISODate));
    status.insert(QStringLiteral("now_display"), formatSchedulerDateTime(now));
    status.insert(QStringLiteral("tasks"), list);
    return status;
}

// Writes the clock reading as it stands, without converting it, so callers must pass local time.
// Fractions of a second are dropped, and an invalid time becomes an empty string.
QString schedulerFileDateTime(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

QDateTime parseSchedulerFileDateTime(const QString& text) {
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // Text without an offset is already read as local time. Text with "Z" or an offset is
    // converted: 10:00:00Z becomes 12:00:00 on a machine two hours ahead of UTC. An invalid time
    // is returned unchanged.
    if (time.isValid() && time.timeSpec() != Qt::LocalTime)
        time = time.toLocalTime();
    return time;
}

// The key names are shared with historyEntryFromJson, so a field added or renamed here must be
// changed there as well.
QJsonObject historyEntryToJson(const SchedulerHistoryEntry& entry) {
    QJsonObject object;
    object.insert(QStringLiteral("taskId"), entry.taskId);
    object.insert(QStringLiteral("action"), entry.action);
    object.insert(QStringLiteral("repository"), entry.repository);
    object.insert(QStringLiteral("repoPath"), entry.repoPath);
    object.insert(QStringLiteral("remote"), entry.remote);
    object.insert(QStringLiteral("branch"), entry.branch);
    object.insert(QStringLiteral("key"), entry.key);
    object.insert(QStringLiteral("automationRunId"), entry.automationRunId);
    object.insert(QStringLiteral("executionTime"), schedulerFileDateTime(entry.executionTime));
    object.insert(QStringLiteral("success"), entry.success);
    if (entry.interrupted)
        object.insert(QStringLiteral("interrupted"), true);
    return object;
}

SchedulerHistoryEntry historyEntryFromJson(const QJsonObject& object) {
    SchedulerHistoryEntry entry;
    const QJsonValue id = object.value(QLatin1String("taskId"));
    // A missing or non-numeric id becomes -1, the default of the struct, so it cannot be mistaken
    // for task 0.
    entry.taskId = id.isDouble() ? id.toInt() : -1;
    entry.action = stringField(object, "action");
    entry.repository = stringField(object, "repository");
    entry.repoPath = stringField(object, "repoPath");
    entry.remote = stringField(object, "remote");
    entry.branch = stringField(object, "branch");
    entry.key = stringField(object, "key");
    entry.automationRunId = stringField(object, "automationRunId");
    entry.executionTime = parseSchedulerFileDateTime(stringField(object, "executionTime"));
    // An entry without this key reads as a failed run.
    entry.success = object.value(QLatin1String("success")).toBool(false);
    entry.interrupted = object.value(QLatin1String("interrupted")).toBool(false);
    return entry;
}

bool readSchedulerArray(const QString& path, QJsonArray& array, bool* opened) {
    QFile file(path);
    const bool open = file.open(QIODevice::ReadOnly);
    // Set before the content is parsed, so a caller can tell a file that would not open from one
    // with the wrong content. An empty file gives `opened` true and a false result.
    if (opened)
        *opened = open;
    if (!open)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return false;
    // Reached only on success; on failure the caller's array keeps what it held.
    array = document.array();
    return true;
}

// Calls `object` once for each index in ascending order, all before the file is touched.
bool writeSchedulerObjects(const QString& path, qsizetype count, const std::function<QJsonObject(qsizetype)>& object,
                           const char* warning) {
    // The layout of QJsonDocument's indented array, built one object at a time into one buffer.
    QByteArray bytes;
    bytes += count > 0 ? "[\n" : "[\n]\n";
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray item = QJsonDocument(object(i)).toJson(QJsonDocument::Indented);
        // toJson ends its output with a newline, which would otherwise come between the closing
        // brace and the comma.
        item.chop(1);
        // Indents the inner lines of the object. Line breaks inside string values are escaped in
        // JSON, so only layout newlines are affected.
        item.replace('\n', "\n    ");
        // Sizes the buffer from the first object, allowing 16 bytes for the indent and separator:
        // 100 objects of about 200 bytes reserve 21616. It is an estimate, and the buffer still
        // grows if later objects are longer.
        if (i == 0)
            bytes.reserve(count * (item.size() + 16) + 16);
        bytes += "    ";
        bytes += item;
        bytes += i + 1 < count ? ",\n" : "\n";
    }
    if (count > 0)
        bytes += "]\n";
    if (!writeFileAtomically(path, bytes)) {
        // Passed through "%s" so that a percent sign in the warning is not read as a format.
        qWarning("%s", warning);
        return false;
    }
    return true;
}

bool writeSchedulerArray(const QString& path, const QJsonArray& array, const char* warning) {
    // An element that is not an object is written as an empty object, because toObject() returns
    // one for it.
    return writeSchedulerObjects(path, array.size(), [&array](qsizetype i) { return array.at(i).toObject(); }, warning);
}

} // namespace brantel::automation
