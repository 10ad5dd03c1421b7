/*
 * Pins down when a task is due, when it runs next and how the schedule is put into words. The
 * known kinds go the long way through files, dialog and one pass at a given time, and the growth
 * of the history tells whether the task ran. An unknown kind, the next run and the texts are
 * checked by calling the rule functions on a bare SchedulerTask. The files keep their names within
 * a test, so a loop that builds several dialogs must rewrite or clear them in between.
 */
#include "SchedulerTestSupport.h"

using namespace brantel::automation;
using brantel::test::SchedulerTest;

namespace {

class SchedulerRulesTest : public SchedulerTest {};

// One row in "scheduler.json", its last run (if any) in the history file, one pass at `now`:
// does the history grow? The whole road: files, rebuild, eligibility, the kind's rule.
TEST_F(SchedulerRulesTest, EveryKindNeverRunAndRunBeforeFollowsItsRule) {
    struct Case {
        const char* name;
        const char* kind;
        int interval;
        const char* start;
        const char* lastRun; // nullptr: never run
        const char* now;
        bool due;
    };
    // Once has a short window: 0.4 s after the start is due, 1.4 s is not. Every Minute without a
    // run must hit its slot: interval 5 from 10:00 takes 10:05:00.500 but not 10:04:00. After a
    // run, elapsed time decides, so 10:07:30 is due 7.5 minutes after 10:00. Every Hour without a
    // run needs the start's minute and at least its second; after a run the seconds no longer
    // matter. Daily at 09:00 may still run at 14:00. Monthly on the 31st skips April.
    const std::vector<Case> cases = {
        {"once 400 ms before the start is not eligible", "Once", 1, "2026-06-10T10:00:00", nullptr, "2026-06-10T09:59:59.600", false},
        {"once 400 ms after the start", "Once", 1, "2026-06-10T10:00:00", nullptr, "2026-06-10T10:00:00.400", true},
        {"once 1.4 s after the start", "Once", 1, "2026-06-10T10:00:00", nullptr, "2026-06-10T10:00:01.400", false},
        {"once that ran", "Once", 1, "2026-06-10T10:00:00", "2026-06-10T10:00:00", "2026-06-10T10:00:00.500", false},
        {"every minute, interval 0, first second of a minute", "Every Minute", 0, "2026-06-10T10:00:00", nullptr, "2026-06-10T10:03:00.900", true},
        {"every minute, interval 0, second 1", "Every Minute", 0, "2026-06-10T10:00:00", nullptr, "2026-06-10T10:03:01", false},
        {"every minute, interval 1, at the start", "Every Minute", 1, "2026-06-10T10:00:00", nullptr, "2026-06-10T10:00:00.200", true},
        {"every minute, interval 1, 59 s after the run", "Every Minute", 1, "2026-06-10T10:00:00", "2026-06-10T10:00:00", "2026-06-10T10:00:59", false},
        {"every minute, interval 1, 60 s after the run", "Every Minute", 1, "2026-06-10T10:00:00", "2026-06-10T10:00:00", "2026-06-10T10:01:00", true},
        {"every minute, interval 5, a multiple of 5 minutes", "Every Minute", 5, "2026-06-10T10:00:00", nullptr, "2026-06-10T10:05:00.500", true},
        {"every minute, interval 5, not a multiple", "Every Minute", 5, "2026-06-10T10:00:00", nullptr, "2026-06-10T10:04:00", false},
        {"every minute, interval 5, 5 minutes after the run", "Every Minute", 5, "2026-06-10T10:00:00", "2026-06-10T10:00:00", "2026-06-10T10:05:00.500", true},
        {"every minute, interval 5, a missed minute still runs", "Every Minute", 5, "2026-06-10T10:00:00", "2026-06-10T10:00:00", "2026-06-10T10:07:30", true},
        {"every minute, interval 5, too early", "Every Minute", 5, "2026-06-10T10:00:00", "2026-06-10T10:00:00", "2026-06-10T10:04:59", false},
        {"every hour 08:15:30 at :15:29", "Every Hour", 1, "2026-06-10T08:15:30", nullptr, "2026-06-10T09:15:29", false},
        {"every hour 08:15:30 at :15:30", "Every Hour", 1, "2026-06-10T08:15:30", nullptr, "2026-06-10T09:15:30", true},
        {"every hour 08:15:30 at :16:30", "Every Hour", 1, "2026-06-10T08:15:30", nullptr, "2026-06-10T09:16:30", false},
        {"every hour, under an hour after the run", "Every Hour", 1, "2026-06-10T08:15:30", "2026-06-10T08:15:30", "2026-06-10T09:15:10", false},
        {"every hour, an hour after the run, seconds not compared", "Every Hour", 1, "2026-06-10T08:15:30", "2026-06-10T08:15:00", "2026-06-10T09:15:10", true},
        {"hourly is every hour", "Hourly", 1, "2026-06-10T08:15:30", nullptr, "2026-06-10T11:15:45", true},
        {"daily started four days ago, never run, at 14:00", "Daily", 1, "2026-06-06T09:00:00", nullptr, "2026-06-10T14:00:00", true},
        {"daily ran today", "Daily", 1, "2026-06-06T09:00:00", "2026-06-10T14:00:00", "2026-06-10T14:00:05", false},
        {"daily ran yesterday, 08:59", "Daily", 1, "2026-06-06T09:00:00", "2026-06-09T14:00:00", "2026-06-10T08:59:59", false},
        {"daily ran yesterday, 09:00", "Daily", 1, "2026-06-06T09:00:00", "2026-06-09T14:00:00", "2026-06-10T09:00:00", true},
        {"weekly monday, next monday 08:59", "Weekly", 1, "2026-06-01T09:00:00", "2026-06-08T09:00:00", "2026-06-15T08:59:00", false},
        {"weekly monday, next monday 09:00", "Weekly", 1, "2026-06-01T09:00:00", "2026-06-08T09:00:00", "2026-06-15T09:00:00", true},
        {"weekly monday, on a tuesday", "Weekly", 1, "2026-06-01T09:00:00", nullptr, "2026-06-09T09:00:00", false},
        {"monthly on the 31st in april", "Monthly", 1, "2026-01-31T09:00:00", "2026-03-31T09:00:00", "2026-04-30T09:00:00", false},
        {"monthly on the 31st in may", "Monthly", 1, "2026-01-31T09:00:00", "2026-03-31T09:00:00", "2026-05-31T09:00:00", true},
        {"monthly, same month as the run", "Monthly", 1, "2026-01-10T09:00:00", "2026-05-10T09:00:00", "2026-05-10T10:00:00", false},
        {"yearly 15 june, a later year", "Yearly", 1, "2025-06-15T09:00:00", "2025-06-15T09:00:00", "2026-06-15T09:00:00", true},
        {"yearly 15 june, on 1 january", "Yearly", 1, "2025-06-15T09:00:00", "2025-06-15T09:00:00", "2026-01-01T09:00:00", false},
        {"yearly 15 june, 08:59", "Yearly", 1, "2025-06-15T09:00:00", nullptr, "2026-06-15T08:59:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject row = taskRow(c.kind, c.start, c.interval);
        writeJson("scheduler.json", {row});
        // Written for every case, as an empty array when there was no run; otherwise the entry of
        // the case before would still be there and count as this row's last run.
        writeJson("scheduler_history.json", c.lastRun ? QJsonArray{historyOf(row, c.lastRun)} : QJsonArray());
        auto dialog = makeDialog();
        // The history already holds one entry when the case has a last run, so the growth is
        // measured and not the size.
        const qsizetype before = dialog->history().size();
        passAt(*dialog, at(c.now));
        EXPECT_EQ(dialog->history().size() - before, c.due ? 1 : 0);
    }
}

// Calls the rule directly, because a row added through the dialog has an unknown kind replaced by
// the first choice and would not reach the rule as Fortnightly. The second time is exactly 14 days
// after the start, when such a kind would be expected to run.
TEST_F(SchedulerRulesTest, AKindTheRulesDoNotKnowIsNeverDue) {
    SchedulerTask task;
    task.enabled = true;
    task.repeatability = "Fortnightly";
    task.startDateTime = at("2026-06-10T10:00:00");
    for (const char* now : {"2026-06-10T10:00:00", "2026-06-24T10:00:00"})
        EXPECT_FALSE(isSchedulerTaskDue(task, at(now)));
}

// Only "Enable" exactly lets a pass run tasks.
TEST_F(SchedulerRulesTest, PassesRunOnlyWhileTheSwitchSaysEnable) {
    // At 10:01:00 this row is due by its own rule: it has not run, the second is 0 and one minute
    // is a multiple of the interval. The switch alone decides the outcome.
    const QJsonObject row = taskRow("Every Minute", "2026-06-10T10:00:00");
    writeJson("scheduler.json", {row});
    struct Case {
        const char* value;
        bool runs;
    };
    for (const Case& c : std::vector<Case>{{nullptr, false}, {"Disable", false}, {"enable", false}, {"on", false}, {"Enable", true}}) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        setSwitch(c.value);
        auto dialog = makeDialog();
        passAt(*dialog, at("2026-06-10T10:01:00"));
        EXPECT_EQ(dialog->history().size(), c.runs ? 1 : 0);
        // The check above compares the full size and not the growth, so each case must start from
        // an empty history.
        writeJson("scheduler_history.json", {});
    }
}

// 02:30 does not exist on the spring change day and exists twice on the autumn one.
TEST_F(SchedulerRulesTest, ADaily0230TaskRunsOnceOnBothDaylightSavingChangeDays) {
    // Guards the premise: the local time zone must change on these dates. From 01:00 to 04:00 then
    // takes 2 hours in spring and 4 in autumn; in a zone without these changes both would be 3 and
    // the test stops here.
    ASSERT_EQ(QDateTime(QDate(2026, 3, 29), QTime(1, 0)).secsTo(QDateTime(QDate(2026, 3, 29), QTime(4, 0))), 2 * 3600);
    ASSERT_EQ(QDateTime(QDate(2026, 10, 25), QTime(1, 0)).secsTo(QDateTime(QDate(2026, 10, 25), QTime(4, 0))), 4 * 3600);
    writeJson("scheduler.json", {taskRow("Daily", "2026-03-01T02:30:00")});
    // One dialog serves both days, so the run in March is the last run when the October day
    // begins.
    auto dialog = makeDialog();
    for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        const qsizetype before = dialog->history().size();
        QDateTime now(day, QTime(0, 0));
        while (now.date() == day) {
            passAt(*dialog, now);
            // addSecs moves by elapsed time, not by the clock on the wall. The spring day
            // therefore jumps from 01:59 to 03:00 and takes 1380 passes, while the autumn day goes
            // through 02:30 twice and takes 1500.
            now = now.addSecs(60);
        }
        // A second run at the repeated 02:30 would make this 2. It is an ASSERT because last()
        // below needs an entry.
        ASSERT_EQ(dialog->history().size() - before, 1);
        const QDateTime ran = dialog->history().last().executionTime;
        EXPECT_EQ(ran.date(), day);
        // In spring the first pass not before 02:30 is at 03:00, in autumn it is at 02:30 itself;
        // the range admits both.
        EXPECT_GE(ran.time(), QTime(2, 30));
        EXPECT_LE(ran.time(), QTime(3, 0));
    }
}

TEST_F(SchedulerRulesTest, NextRunAndItsTextsFollowTheReportRules) {
    struct Case {
        const char* name;
        const char* kind;
        bool enabled;
        int interval;
        const char* start;
        const char* lastRun;
        const char* now;
        const char* next; // "" : none
        const char* text;
    };
    // The search starts from the later of now and the last run: with interval 5 from 10:00, now
    // 10:07 gives 10:10, but a run at 10:10 moves it on to 10:15. Every Hour at minute 15 has
    // missed its slot at 14:40 and gives 15:15. A day the month lacks becomes its last day, so the
    // 31st gives 30 April, and 29 February gives 28 February in 2026. A start still ahead is
    // itself the next run.
    const std::vector<Case> cases = {
        {"monthly 31st evaluated in april", "Monthly", true, 1, "2026-01-31T09:00:00", nullptr, "2026-04-10T12:00:00", "2026-04-30T09:00:00", "2026-04-30 09:00:00"},
        {"monthly 31st after the april run", "Monthly", true, 1, "2026-01-31T09:00:00", "2026-04-30T09:00:00", "2026-04-30T10:00:00", "2026-05-31T09:00:00", "2026-05-31 09:00:00"},
        {"yearly 29 february in a common year", "Yearly", true, 1, "2024-02-29T09:00:00", nullptr, "2026-01-10T12:00:00", "2026-02-28T09:00:00", "2026-02-28 09:00:00"},
        {"every hour minute 15 at 14:40", "Every Hour", true, 1, "2026-06-01T08:15:00", nullptr, "2026-06-10T14:40:00", "2026-06-10T15:15:00", "2026-06-10 15:15:00"},
        {"every minute, interval 5", "Every Minute", true, 5, "2026-06-10T10:00:00", nullptr, "2026-06-10T10:07:00", "2026-06-10T10:10:00", "2026-06-10 10:10:00"},
        {"every minute after a later run", "Every Minute", true, 5, "2026-06-10T10:00:00", "2026-06-10T10:10:00", "2026-06-10T10:07:00", "2026-06-10T10:15:00", "2026-06-10 10:15:00"},
        {"daily ran today", "Daily", true, 1, "2026-06-01T09:00:00", "2026-06-10T09:00:00", "2026-06-10T08:00:00", "2026-06-11T09:00:00", "2026-06-11 09:00:00"},
        {"weekly monday from a wednesday", "Weekly", true, 1, "2026-06-01T09:00:00", nullptr, "2026-06-10T12:00:00", "2026-06-15T09:00:00", "2026-06-15 09:00:00"},
        {"start in the future", "Daily", true, 1, "2026-07-01T09:00:00", nullptr, "2026-06-10T12:00:00", "2026-07-01T09:00:00", "2026-07-01 09:00:00"},
        {"once disabled", "Once", false, 1, "2026-06-11T09:00:00", nullptr, "2026-06-10T12:00:00", "", "Disabled"},
        {"once missed", "Once", true, 1, "2026-06-10T09:00:00", nullptr, "2026-06-10T12:00:00", "", "Missed start time"},
        {"once completed", "Once", true, 1, "2026-06-10T09:00:00", "2026-06-10T09:00:00", "2026-06-10T12:00:00", "", "Completed"},
        {"once ahead", "Once", true, 1, "2026-06-11T09:00:00", nullptr, "2026-06-10T12:00:00", "2026-06-11T09:00:00", "2026-06-11 09:00:00"},
        {"unknown kind", "Fortnightly", true, 1, "2026-06-11T09:00:00", nullptr, "2026-06-10T12:00:00", "", "Not scheduled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerTask task;
        task.enabled = c.enabled;
        task.repeatability = c.kind;
        task.interval = c.interval;
        task.startDateTime = at(c.start);
        // An invalid QDateTime stands for never run; it is what tells a missed Once from a
        // completed one.
        task.lastRun = c.lastRun ? at(c.lastRun) : QDateTime();
        clock = at(c.now);
        const QDateTime next = computeNextRun(task, clock);
        // An empty string has the terminator as its first character, so *c.next is false and an
        // invalid time is expected.
        EXPECT_EQ(next, *c.next ? at(c.next) : QDateTime());
        // With a valid next run the text is that time; without one it gives the reason, taken from
        // the task: disabled, missed, completed or not scheduled.
        EXPECT_EQ(nextRunDescription(task, next), c.text);
    }
}

TEST_F(SchedulerRulesTest, ScheduleTextsNameTheRuleInEnglish) {
    struct Case {
        const char* kind;
        int interval;
        const char* text;
    };
    // One start serves every kind: 15 June 2026 is a Monday, which gives the weekday, the day of
    // the month and Jun 15. Interval 0 is shown as 1. Hourly and Every Hour share one text, and an
    // unknown kind comes back unchanged.
    const std::vector<Case> cases = {
        {"Every Minute", 0, "Every 1 minute(s) from 2026-06-15 09:05:07"},
        {"Every Minute", 5, "Every 5 minute(s) from 2026-06-15 09:05:07"},
        {"Hourly", 1, "Hourly at 09:05:07"},
        {"Every Hour", 1, "Hourly at 09:05:07"},
        {"Daily", 1, "Daily at 09:05:07"},
        {"Weekly", 1, "Weekly on Monday at 09:05:07"},
        {"Monthly", 1, "Monthly on day 15 at 09:05:07"},
        {"Yearly", 1, "Yearly on Jun 15 at 09:05:07"},
        {"Once", 1, "Once at 2026-06-15 09:05:07"},
        {"Fortnightly", 1, "Fortnightly"},
    };
    for (const Case& c : cases) {
        SchedulerTask task;
        task.repeatability = c.kind;
        task.interval = c.interval;
        task.startDateTime = at("2026-06-15T09:05:07");
        EXPECT_EQ(scheduleDescription(task), c.text) << c.kind;
    }
    // An invalid time has a text of its own, which the status report prints as the last run of a
    // task that has not run.
    EXPECT_EQ(formatSchedulerDateTime(QDateTime()), "Never");
}

} // namespace
