/*
 * Checks how the scheduler's task and history files are written, read back, given fallbacks and
 * kept whole when a write fails. A test that starts from stored data writes the JSON first and
 * then calls makeDialog, because the dialog reads both files while it is built. Results are
 * compared in the tasks in memory, in the table and in the bytes on disk. Time comes from the
 * fixture's clock or from passAt, so the expected dates are fixed.
 */
#include "SchedulerTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>

#include "FileSizeLimit.h"

using namespace brantel::automation;
using brantel::test::SchedulerTest;

namespace {

// Collects the debug warnings while it lives.
class WarningCapture {
public:
    // Installing a handler returns the former one, which the destructor puts back. In between,
    // messages end in handle: warnings are kept, other types are dropped and nothing is passed on.
    WarningCapture() { previous = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(previous); }
    // Qt takes a plain function pointer as handler, so there is no object to write to and the list
    // must be static. It outlives each capture and keeps its lines until cleared.
    static QStringList& lines() {
        static QStringList received;
        return received;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg)
            lines().append(text);
    }
    QtMessageHandler previous = nullptr;
};

class SchedulerFilesTest : public SchedulerTest {
protected:
    // Google Test builds a new fixture object for each test, so a warning caught by an earlier
    // test cannot satisfy a later contains check.
    SchedulerFilesTest() { WarningCapture::lines().clear(); }
};

TEST_F(SchedulerFilesTest, RowsRoundTripThroughTheTaskFileWithSortedKeysAndWholeSeconds) {
    auto dialog = makeDialog();
    // The start lies 250 ms past the second and the run count is text: the file must hold 10:00:00
    // and the number 4.
    dialog->addTaskRow(true, "alpha", "/srv/a", "origin", "main", "/keys/a.pub", "Weekly", 7, "Automation Run",
                       at("2026-06-10T10:00:00.250"), "4");
    dialog->addTaskRow(false, "beta", "", "up", "dev", "", "Hourly", 1, "Nonsense", at("2026-06-11T11:30:00"), "x");
    ASSERT_TRUE(dialog->saveTasks(file("scheduler.json")));

    QFile saved(file("scheduler.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.startsWith("[\n    {\n        \"action\": \"Automation Run\",\n        \"branch\": \"main\",\n"))
        << bytes.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(rows.size(), 2);
    // Written one object at a time, in exactly the layout of an indented QJsonDocument.
    EXPECT_EQ(bytes, QJsonDocument(rows).toJson(QJsonDocument::Indented));
    // Without elements there is no first or last object to place brackets and commas around, so
    // the piecewise writer needs this case checked on its own.
    ASSERT_TRUE(writeSchedulerArray(file("empty.json"), QJsonArray(), "not written"));
    QFile empty(file("empty.json"));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_EQ(empty.readAll(), QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented));
    // The whole object is compared, so an added or lost key fails too. The addTaskRow call passes
    // no notifications flag, yet true is expected.
    const QJsonObject first{{"action", "Automation Run"}, {"branch", "main"},       {"enabled", true},
                            {"interval", 7},              {"key", "/keys/a.pub"},   {"notifications", true},
                            {"remote", "origin"},         {"repeatCount", 4},       {"repeatability", "Weekly"},
                            {"repoPath", "/srv/a"},       {"repository", "alpha"},  {"startDateTime", "2026-06-10T10:00:00"}};
    EXPECT_EQ(rows[0].toObject(), first);
    // Texts no choice offers become the first item; a run count that is no number is 0.
    EXPECT_EQ(rows[1]["repeatability"].toString(), "Every Hour");
    EXPECT_EQ(rows[1]["action"].toString(), "AI Sync");
    EXPECT_EQ(rows[1]["repeatCount"].toInt(), 0);

    // This dialog starts from the file just saved. Equal bytes after a second save show that
    // loading loses nothing and that replaced texts are stable: Every Hour stays Every Hour.
    auto again = makeDialog();
    ASSERT_EQ(again->taskTable()->topLevelItemCount(), 2);
    ASSERT_TRUE(again->saveTasks(file("copy.json")));
    QFile copy(file("copy.json"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_EQ(again->tasks()[0].startDateTime, at("2026-06-10T10:00:00"));
}

TEST_F(SchedulerFilesTest, OddTaskFilesLoadWithTheirFallbacksOrAreRefused) {
    // Must exist before makeDialog, since the warning about the absent task file comes while the
    // dialog is built.
    WarningCapture warnings;
    auto missing = makeDialog();
    EXPECT_EQ(missing->taskTable()->topLevelItemCount(), 0);
    EXPECT_TRUE(warnings.lines().contains("Could not open file for reading"));

    writeBytes("scheduler.json", R"({"tasks": []})");
    // This row shows that a refused file leaves the table alone. Had loadTasks cleared the rows
    // before checking the format, the count below would be 0, not 1.
    missing->addTaskRow(true, "kept", "/k", "o", "b", "", "Daily", 1, "Pull", at("2026-06-10T10:00:00"), "0");
    missing->loadTasks(file("scheduler.json"));
    EXPECT_TRUE(warnings.lines().contains("JSON file format incorrect"));
    EXPECT_EQ(missing->taskTable()->topLevelItemCount(), 1);

    // The history loader skips an element that is no object, but the task loader turns the bare 7
    // into a row of defaults, so two elements give two tasks. The interval "9" is a JSON string,
    // not a number, and reads as 0.
    writeBytes("scheduler.json", R"([7, {"repository": "bare", "interval": "9", "repeatability": "Hourly"}])");
    auto odd = makeDialog();
    ASSERT_EQ(odd->tasks().size(), 2);
    const SchedulerTask& number = odd->tasks()[0];
    EXPECT_FALSE(number.enabled);
    // A missing kind falls back to Daily and a missing action to Pull. A text that is present but
    // not on offer, such as Hourly, becomes the first choice instead.
    EXPECT_EQ(number.repeatability, "Daily");
    EXPECT_EQ(number.action, "Pull");
    EXPECT_EQ(number.interval, 0);
    EXPECT_EQ(number.repeatCount, 0);
    EXPECT_TRUE(number.repository.isEmpty());
    const SchedulerTask& bare = odd->tasks()[1];
    EXPECT_EQ(bare.repository, "bare");
    EXPECT_EQ(bare.interval, 0);
    EXPECT_EQ(bare.repeatability, "Every Hour");
    ASSERT_TRUE(odd->saveTasks(file("scheduler.json")));
    EXPECT_EQ(readJson("scheduler.json").at(1)["repeatability"].toString(), "Every Hour");
}

// The task file keeps no last run: the history gives it back, and the count never falls below
// the runs it records.
TEST_F(SchedulerFilesTest, TheHistoryGivesBackLastRunAndCountAfterARestart) {
    QJsonObject row = taskRow("Daily", "2026-06-01T09:00:00");
    row.insert("repeatCount", 3);
    // Differs from the first row in its action, while the history is built from the first row. It
    // must end with no last run and a count of 0, so an equal repository and branch do not make a
    // match.
    const QJsonObject other = taskRow("Daily", "2026-06-01T09:00:00", 1, "Fetch");
    QJsonArray history;
    // The newest run, 8 June, stands second and the oldest last, so lastRun must be the latest
    // time and not the final entry. The check on when[9], the last digit of the day, passes false
    // for 6 June alone; that entry still counts.
    for (const char* when : {"2026-06-05T09:00:00", "2026-06-08T09:00:00", "2026-06-06T09:00:00", "2026-06-07T09:00:00",
                             "2026-06-04T09:00:00"})
        history.append(historyOf(row, when, when[9] != '6'));
    history.append(QJsonValue(5)); // not an object: skipped
    writeJson("scheduler.json", {row, other});
    writeJson("scheduler_history.json", history);
    auto dialog = makeDialog();
    ASSERT_EQ(dialog->history().size(), 5);
    ASSERT_EQ(dialog->tasks().size(), 2);
    // The row stores 3 and the history records five runs, so the larger number wins: max(3, 5) =
    // 5.
    EXPECT_EQ(dialog->tasks()[0].repeatCount, 5);
    EXPECT_EQ(dialog->taskTable()->topLevelItem(0)->text(SchedulerDialog::runCountColumn), "5");
    EXPECT_EQ(dialog->tasks()[0].lastRun, at("2026-06-08T09:00:00"));
    EXPECT_FALSE(dialog->tasks()[1].lastRun.isValid());
    EXPECT_EQ(dialog->tasks()[1].repeatCount, 0);
}

TEST_F(SchedulerFilesTest, ThreeRunsAppendThreeEntriesInRunOrder) {
    writeJson("scheduler.json", {taskRow("Every Minute", "2026-06-10T10:00:00")});
    auto dialog = makeDialog();
    for (const char* when : {"2026-06-10T10:00:00", "2026-06-10T10:01:00", "2026-06-10T10:02:00"})
        passAt(*dialog, at(when));
    const QJsonArray history = readJson("scheduler_history.json");
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0]["executionTime"].toString(), "2026-06-10T10:00:00");
    EXPECT_EQ(history[2]["executionTime"].toString(), "2026-06-10T10:02:00");
    // taskId is 1 for the row at index 0, so ids count from one. For a plain Push, automationRunId
    // is an empty string rather than left out.
    EXPECT_EQ(history[1].toObject(), (QJsonObject{{"action", "Push"}, {"automationRunId", ""}, {"branch", "main"},
                                                  {"executionTime", "2026-06-10T10:01:00"}, {"key", ""},
                                                  {"remote", "origin"}, {"repoPath", "/srv/repo"},
                                                  {"repository", "repo"}, {"success", true}, {"taskId", 1}}));
    // The test calls no save itself: the passes have already put the raised count on disk.
    EXPECT_EQ(readJson("scheduler.json").at(0)["repeatCount"].toInt(), 3);
    EXPECT_EQ(dialog->tasks()[0].repeatCount, 3);
}

TEST_F(SchedulerFilesTest, StatusReportsMatchTheirGoldenForms) {
    clock = at("2026-06-10T12:00:00");
    auto empty = makeDialog();
    EXPECT_EQ(empty->schedulerStatusText(), "Scheduler Status\n================\nState      : Enabled\n"
                                            "Total Tasks: 0\nActive     : 0\nNow        : 2026-06-10 12:00:00\n\n"
                                            "No scheduled tasks configured.");
    const QJsonObject none = empty->schedulerStatusJson();
    EXPECT_EQ(none["tasks"].toArray(), QJsonArray());
    EXPECT_EQ(none["total_tasks"].toInt(), 0);

    // For an Automation Run the text report shows the key as Definition. The history entry at
    // 09:00 on the clock's day gives this row its last run, a count of 1 and a next run on 11
    // June.
    QJsonObject automation = taskRow("Daily", "2026-06-01T09:00:00", 1, "Automation Run");
    automation.insert("key", "nightly");
    // Empty path, remote and branch become a dash in the text and null in the JSON. The start has
    // already passed, but being disabled takes precedence, so Next Run says Disabled and not
    // Missed start time.
    QJsonObject bare = taskRow("Once", "2026-06-09T08:00:00", 1, "Push", "");
    bare.insert("enabled", false);
    bare.insert("remote", "");
    bare.insert("branch", "");
    writeJson("scheduler.json", {automation, bare});
    writeJson("scheduler_history.json", {historyOf(automation, "2026-06-10T09:00:00")});
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->schedulerStatusText(),
              "Scheduler Status\n================\nState      : Enabled\nTotal Tasks: 2\nActive     : 1\n"
              "Now        : 2026-06-10 12:00:00\n"
              "\n[1] repo\n  State     : Enabled\n  Action    : Automation Run\n  Definition: nightly\n"
              "  Schedule  : Daily at 09:00:00\n  Remote    : origin\n  Branch    : main\n  Path      : /srv/repo\n"
              "  Last Run  : 2026-06-10 09:00:00\n  Next Run  : 2026-06-11 09:00:00\n  Run Count : 1\n"
              "\n[2] repo\n  State     : Disabled\n  Action    : Push\n  Schedule  : Once at 2026-06-09 08:00:00\n"
              "  Remote    : -\n  Branch    : -\n  Path      : -\n  Last Run  : Never\n  Next Run  : Disabled\n"
              "  Run Count : 0");
    const QJsonObject status = dialog->schedulerStatusJson();
    const QJsonObject expected{
        {"state", "enabled"},
        {"total_tasks", 2},
        {"active_tasks", 1},
        {"now", "2026-06-10T12:00:00"},
        {"now_display", "2026-06-10 12:00:00"},
        {"tasks",
         QJsonArray{
             QJsonObject{{"id", 1},
                         {"enabled", true},
                         {"repository", "repo"},
                         {"repo_path", "/srv/repo"},
                         {"remote", "origin"},
                         {"branch", "main"},
                         {"key", "nightly"},
                         {"action", "Automation Run"},
                         {"repeatability", "Daily"},
                         {"interval_minutes", 1},
                         {"notify_by_email", true},
                         {"schedule_description", "Daily at 09:00:00"},
                         {"start_time", "2026-06-01T09:00:00"},
                         {"last_run", "2026-06-10T09:00:00"},
                         {"last_run_display", "2026-06-10 09:00:00"},
                         {"next_run", "2026-06-11T09:00:00"},
                         {"next_run_description", "2026-06-11 09:00:00"},
                         {"run_count", 1}},
             QJsonObject{{"id", 2},
                         {"enabled", false},
                         {"repository", "repo"},
                         {"repo_path", QJsonValue::Null},
                         {"remote", QJsonValue::Null},
                         {"branch", QJsonValue::Null},
                         {"key", QJsonValue::Null},
                         {"action", "Push"},
                         {"repeatability", "Once"},
                         {"interval_minutes", 1},
                         {"notify_by_email", true},
                         {"schedule_description", "Once at 2026-06-09 08:00:00"},
                         {"start_time", "2026-06-09T08:00:00"},
                         {"last_run", QJsonValue::Null},
                         {"last_run_display", "Never"},
                         {"next_run", QJsonValue::Null},
                         {"next_run_description", "Disabled"},
                         {"run_count", 0}}}}};
    EXPECT_EQ(status, expected) << QJsonDocument(status).toJson().toStdString();

    // The dialog stays the same while the switch changes, so each report must read the switch
    // afresh. The comparison respects case, so enable counts as off.
    for (const char* value : {"Disable", "enable"}) {
        setSwitch(value);
        EXPECT_TRUE(dialog->schedulerStatusText().contains("\nState      : Disabled\n")) << value;
        EXPECT_EQ(dialog->schedulerStatusJson()["state"].toString(), "disabled") << value;
    }
}

// A child process with a file-size limit writes both files; the limit cuts the writes short.
TEST_F(SchedulerFilesTest, AWriteCutShortLeavesThePreviousFileWhole) {
    // Forty entries carry each file past 8192 bytes, twice the limit set below, so a full rewrite
    // has to break off midway.
    QJsonArray rows;
    for (int i = 0; i < 40; ++i)
        rows.append(taskRow("Daily", "2026-06-01T09:00:00", i));
    writeJson("scheduler.json", rows);
    QJsonArray history;
    for (int i = 0; i < 40; ++i)
        history.append(historyOf(rows[0].toObject(), "2026-06-05T09:00:00"));
    writeJson("scheduler_history.json", history);
    // A failed open yields an empty array, which the size checks below turn into a test failure.
    const QByteArray tasksBefore = [&] {
        QFile in(file("scheduler.json"));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    const QByteArray historyBefore = [&] {
        QFile in(file("scheduler_history.json"));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    ASSERT_GT(tasksBefore.size(), 8192);
    ASSERT_GT(historyBefore.size(), 8192);
    auto dialog = makeDialog();
    // Makes the new content differ from the old, so a save that went through would show in the
    // byte comparison.
    dialog->addTaskRow(true, "more", "/m", "o", "b", "", "Daily", 1, "Push", at("2026-06-01T09:00:00"), "0");

    // The lambda runs in the child, so its history entry stays out of this process, while the
    // files on disk are shared. Both saves are tried before the result is formed, and both must
    // return false.
    EXPECT_TRUE(brantel::test::succeedsUnderFileSizeLimit(4096, [&] {
        const bool tasksWritten = dialog->saveTasks(file("scheduler.json"));
        SchedulerTask task;
        task.repository = "more";
        dialog->appendHistory(task, true, QString());
        const bool historyWritten = dialog->saveHistory(file("scheduler_history.json"));
        return !tasksWritten && !historyWritten;
    })) << "the child's writes did not fail";
    // Writing in place would have left at most 4096 bytes here; equality demands the whole old
    // file, neither emptied nor half replaced.
    QFile tasksAfter(file("scheduler.json"));
    ASSERT_TRUE(tasksAfter.open(QIODevice::ReadOnly));
    EXPECT_EQ(tasksAfter.readAll(), tasksBefore);
    QFile historyAfter(file("scheduler_history.json"));
    ASSERT_TRUE(historyAfter.open(QIODevice::ReadOnly));
    EXPECT_EQ(historyAfter.readAll(), historyBefore);
}

} // namespace
