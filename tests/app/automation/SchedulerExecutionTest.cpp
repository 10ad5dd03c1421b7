/*
 * Runs due scheduler tasks from start to finish and checks what they leave behind: the history,
 * the repeat counts, the coloured task log and the state of real git repositories. `passAt`
 * performs one check at a chosen time. Pulls finish in the background, so tests wait for their
 * history entries, while the other actions here have written theirs when the pass returns. Several
 * tests start a check while a task is still going, to show that it is not started twice. The task
 * log, the run service and the git selection are process-wide, so the fixture resets them around
 * each test.
 */
#include "SchedulerTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "AutomationRunDispatcher.h"
#include "AutomationRunStore.h"
#include "EzFlowRun.h"
#include "GitPullDialog.h"
#include "GitExecutable.h"
#include "RepoBuilder.h"
#include "SchedulerTaskLog.h"
#include "SlowGit.h"

#include <QElapsedTimer>

using namespace brantel::automation;
using brantel::test::RepoBuilder;
using brantel::test::SchedulerTest;

namespace {

// The run of text in the log that equals `text`, with its format.
bool findLogFragment(const QString& text, QTextCharFormat* format) {
    // The log does not exist until something has created it, which counts as not found.
    QTextEdit* log = SchedulerDialog::taskLog();
    if (!log)
        return false;
    // A fragment is a stretch of text in one character format, so a phrase that crosses a format
    // change is not found. Containing `text` is enough for a match, and the first match wins.
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text)) {
                *format = it.fragment().charFormat();
                return true;
            }
    return false;
}

// Gives an empty string while there is no log, so failure messages can call it at any time.
QString logText() {
    return SchedulerDialog::taskLog() ? SchedulerDialog::taskLog()->toPlainText() : QString();
}

class SchedulerExecutionTest : public SchedulerTest {
protected:
    // The log outlives the dialogs. Clearing it here makes the line counts below refer to the
    // current test.
    SchedulerExecutionTest() {
        if (SchedulerDialog::taskLog())
            SchedulerDialog::taskLog()->clear();
    }
    ~SchedulerExecutionTest() override {
        // The installed service may hold references to locals of the finished test, so it is
        // removed here.
        installAutomationRunService({});
        brantel::settingsDocument.setString("git_select", Vantorel::Str("System"));
        // The snapshot must be refreshed after the setting is changed, or git calls would go on
        // with the script of the last test.
        brantel::refreshGitSettingsSnapshot();
    }

    // A bare origin two commits ahead of a clone that holds only the first.
    void makeCloneBehindOrigin() {
        RepoBuilder origin(home.folder("origin.git"), true);
        RepoBuilder work(home.folder("work"));
        work.file("a.txt", "one\n").commitAll("first").file("a.txt", "two\n").commitAll("second");
        work.remote("origin", origin.path()).git({"push", "-q", "origin", "main"});
        originHead = work.head();
        clonePath = home.path() + "/clone";
        ASSERT_EQ(brantel::test::runGit(home.path(), {"clone", "-q", origin.path(), clonePath}).exitCode, 0);
        // Takes the clone back by the second commit. A pull then has exactly one commit to bring,
        // and HEAD shows whether it did.
        ASSERT_EQ(brantel::test::runGit(clonePath, {"reset", "-q", "--hard", "HEAD~1"}).exitCode, 0);
        // Later checks read "HEAD differs from originHead" as "not pulled", which holds only if
        // the two differ at the start.
        ASSERT_NE(RepoBuilder(clonePath).head(), originHead);
    }

    // A Pull row that repeats every minute, due from `start` on.
    static QJsonObject pullRow(const QString& path, const QString& remote, const QString& branch = "main",
                               const char* start = "2026-06-10T10:00:00") {
        QJsonObject row = taskRow("Every Minute", start, 1, "Pull", path);
        row.insert("remote", remote);
        row.insert("branch", branch);
        return row;
    }

    // The wait runs the event loop, which a background pull needs in order to finish. It accepts
    // more entries than asked for, so tests that need an exact number check it separately.
    static bool waitForHistory(SchedulerDialog& dialog, qsizetype count) {
        return QTest::qWaitFor([&] { return dialog.history().size() >= count; }, 60000);
    }

    // git through a script that holds every pull until `release` exists.
    QString installSleepingGit() {
        const QString script = home.path() + "/fake-git";
        release = home.path() + "/release-pull";
        QFile out(script);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // A pull is called as `git -C <path> pull`, so "pull" is the third argument. Other
        // commands go straight to the real git. The loop gives up after 600 waits of 0.1 s, about
        // a minute, so a pull that is not released still ends.
        out.write("#!/bin/sh\n"
                  "if [ \"$1\" = \"-C\" ] && [ \"$3\" = \"pull\" ]; then\n"
                  "  n=0; while [ ! -e '" + release.toUtf8() + "' ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n"
                  "fi\n"
                  "exec git \"$@\"\n");
        // The file has to be closed before it is run, since Linux refuses to execute a file that
        // is open for writing.
        out.close();
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both settings take effect with the refresh that follows them.
        brantel::settingsDocument.setString("git_select", Vantorel::Str("Custom"));
        brantel::settingsDocument.setString("custom_git_path", Vantorel::Str(script.toUtf8().constData()));
        brantel::refreshGitSettingsSnapshot();
        return script;
    }

    QString clonePath;
    QString originHead;
    // The pull is held until a file with this path exists. Empty unless `installSleepingGit` has
    // run.
    QString release;
};

TEST_F(SchedulerExecutionTest, APullBringsTheCloneToOriginAndTheSecondIsAlreadyUpToDate) {
    makeCloneBehindOrigin();
    writeJson("scheduler.json", {pullRow(clonePath, "origin")});
    auto dialog = makeDialog();
    // The spy is connected before the first pass so that it sees the refresh request of both
    // pulls.
    QSignalSpy refresh(dialog.get(), &SchedulerDialog::repositoryStatusRefreshRequested);

    passAt(*dialog, at("2026-06-10T10:00:00"));
    ASSERT_TRUE(waitForHistory(*dialog, 1)) << logText().toStdString();
    EXPECT_EQ(RepoBuilder(clonePath).head(), originHead);
    EXPECT_TRUE(dialog->history()[0].success);
    EXPECT_EQ(dialog->tasks()[0].repeatCount, 1);
    EXPECT_EQ(readJson("scheduler.json").at(0)["repeatCount"].toInt(), 1);

    // One minute later the task is due again, now with nothing left to fetch.
    passAt(*dialog, at("2026-06-10T10:01:00"));
    ASSERT_TRUE(waitForHistory(*dialog, 2));
    EXPECT_TRUE(dialog->history()[1].success);
    QTextCharFormat format;
    // The line is polled for, because a history entry alone does not say that git's output has
    // reached the log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findLogFragment("Already up to date.", &format); }, 10000))
        << logText().toStdString();
    EXPECT_EQ(format.foreground().color(), QColor("#32CD32"));
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(logText().contains("[Task 1/1]"));
    EXPECT_TRUE(logText().contains("Pull of repo finished; recorded as successful."));

    ASSERT_EQ(refresh.size(), 2);
    // The request carries the repository path and the remote.
    EXPECT_EQ(refresh[0], (QVariantList{clonePath, QString("origin")}));
    const QJsonArray history = readJson("scheduler_history.json");
    ASSERT_EQ(history.size(), 2);
    EXPECT_TRUE(history[0]["success"].toBool());
    EXPECT_TRUE(history[1]["success"].toBool());
}

// Path, remote and branch reach git as positionals: anything git could take for an option, and
// anything that is no work tree or reference name, never reaches the pull.
TEST_F(SchedulerExecutionTest, PullsOfUnsafeOrBrokenTasksAreRecordedAsFailed) {
    makeCloneBehindOrigin();
    const QString marker = home.path() + "/marker";
    // If the remote were taken as an option, git would run this script and the marker file would
    // appear. It still hands over to the real program, so such a pull could even succeed.
    const QString script = home.path() + "/upload-pack";
    {
        QFile out(script);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexec git-upload-pack \"$@\"\n");
        out.close();
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct Case {
        const char* name;
        QString path;
        QString remote;
        QString branch;
        const char* logged;
    };
    // The first five cases are refused before the pull. The last has a well-formed remote name, so
    // git itself fails and the message is a different one.
    const std::vector<Case> cases = {
        {"upload-pack remote", clonePath, "--upload-pack=" + script, "main", "Error: Remote `--upload-pack="},
        {"path that is no work tree", home.folder("empty"), "origin", "main", "Error: Path `"},
        {"empty remote", clonePath, "", "main", "Error: Remote ``"},
        {"branch that is no name", clonePath, "origin", "bad..name", "Error: Branch `bad..name`"},
        {"option branch", clonePath, "origin", "-b", "Error: Branch `-b`"},
        {"missing remote", clonePath, "nosuch", "main", "Error: Pull of repo failed; recorded as failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeJson("scheduler.json", {pullRow(c.path, c.remote, c.branch)});
        // Emptying the history for each case makes entry 0 and the repeat count of 1 belong to
        // that case.
        writeJson("scheduler_history.json", {});
        auto dialog = makeDialog();
        passAt(*dialog, at("2026-06-10T10:00:00"));
        ASSERT_TRUE(waitForHistory(*dialog, 1));
        EXPECT_FALSE(dialog->history()[0].success);
        EXPECT_TRUE(logText().contains(c.logged)) << logText().toStdString();
        // Failed runs raise the count as well.
        EXPECT_EQ(dialog->tasks()[0].repeatCount, 1);
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_NE(RepoBuilder(clonePath).head(), originHead);
}

TEST_F(SchedulerExecutionTest, AutomationRunsGoThroughTheRunServiceAndLogTheirOutcome) {
    // Two rows for two checks: a key of spaces counts as missing, and padding around a real key
    // and path is trimmed.
    QJsonObject blank = taskRow("Every Minute", "2026-06-10T10:00:00", 1, "Automation Run");
    blank.insert("key", "   ");
    QJsonObject named = taskRow("Every Minute", "2026-06-10T10:00:00", 1, "Automation Run", "  /srv/repo  ");
    named.insert("key", "  nightly ");
    writeJson("scheduler.json", {blank, named});
    auto dialog = makeDialog();
    QSignalSpy refresh(dialog.get(), &SchedulerDialog::repositoryStatusRefreshRequested);

    passAt(*dialog, at("2026-06-10T10:00:00"));
    // No service is installed yet, so the named task fails too, with a message of its own.
    ASSERT_EQ(dialog->history().size(), 2);
    EXPECT_FALSE(dialog->history()[0].success);
    EXPECT_FALSE(dialog->history()[1].success);
    EXPECT_TRUE(logText().contains("Automation run requires a definition id or definition file path in the Key / Definition column."));
    EXPECT_TRUE(logText().contains("Could not locate the main window, so the automation task could not be executed."));

    std::vector<AutomationRunRequest> requests;
    AutomationRunOutcome answer;
    // Accepted but not ok: the run took place and failed. Its run id and status stay empty, which
    // the log shows as `<no-run-id>` and `unknown`.
    answer.accepted = true;
    answer.ok = false;
    answer.definitionId = "nightly-id";
    answer.repoPath = " /srv/repo ";
    answer.warnings = {"slow"};
    answer.errors = {"broken"};
    // `answer` is captured by reference, so changing it later changes the next reply without
    // another installation.
    installAutomationRunService([&](const AutomationRunRequest& request) {
        requests.push_back(request);
        return answer;
    });
    passAt(*dialog, at("2026-06-10T10:01:00"));
    // One request for two due tasks: the blank key is refused before the service is called.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "nightly");
    EXPECT_EQ(requests[0].repoPath, "/srv/repo");
    EXPECT_EQ(requests[0].engine, "auto");
    EXPECT_EQ(requests[0].trigger, "scheduler");
    EXPECT_TRUE(requests[0].entry.isEmpty());
    EXPECT_FALSE(requests[0].dryRun);
    // The scheduler does not confirm guarded actions on the user's behalf.
    EXPECT_FALSE(requests[0].confirmed);
    EXPECT_EQ(requests[0].timeoutSec, 0);
    EXPECT_TRUE(logText().contains("Scheduler automation request: nightly"));
    EXPECT_TRUE(logText().contains("Warning: slow"));
    EXPECT_TRUE(logText().contains("Automation run <no-run-id> finished with status `unknown` (nightly-id)."));
    QTextCharFormat format;
    ASSERT_TRUE(findLogFragment("Error: broken", &format));
    EXPECT_EQ(format.foreground().color(), QColor("#D9534F"));
    ASSERT_EQ(dialog->history().size(), 4);
    EXPECT_FALSE(dialog->history()[3].success);
    // The refused runs asked for no refresh. The accepted one did although it failed, with its
    // path trimmed and an empty remote.
    ASSERT_EQ(refresh.size(), 1);
    EXPECT_EQ(refresh[0], (QVariantList{QString("/srv/repo"), QString()}));

    // A fresh outcome is not accepted by default, which leads to another message than a failed
    // run.
    answer = AutomationRunOutcome();
    answer.errors = {"no such definition"};
    passAt(*dialog, at("2026-06-10T10:02:00"));
    EXPECT_TRUE(logText().contains("Automation request was not accepted."));
    EXPECT_TRUE(dialog->history().last().automationRunId.isEmpty());
}

// The dispatcher itself, headless: the history names the run's bundle, made with the trigger
// "scheduler".
TEST_F(SchedulerExecutionTest, AnAutomationRunOfADefinitionAndOfAnEzFileLeaveBundlesNamedInTheHistory) {
    makeCloneBehindOrigin();
    const QString definitionPath = clonePath + "/hello.automation.json";
    {
        QFile out(definitionPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(R"({"id": "hello", "name": "Hello", "nodes": [{"id": "say", "type": "console.output", "config": {"message": "hi"}}]})");
    }
    // A program that asks for the guarded fast-forward pull.
    const QString ezPath = clonePath + "/pull.ez";
    {
        QFile out(ezPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The program is named `deploy` but its file is pull.ez, so the `(pull)` expected in the
        // log below is the file's name.
        out.write("PROGRAM deploy:\nEXTERN PROCEDURE BRANTEL_SYNC_PULL_FF_ONLY(path STRING);\nDECLARE n INTEGER;\n"
                  "CALL BRANTEL_SYNC_PULL_FF_ONLY(\"\");\nEND PROGRAM deploy;\n");
    }
    QJsonObject definitionTask = taskRow("Every Minute", "2026-06-10T10:00:00", 1, "Automation Run", clonePath);
    definitionTask.insert("key", definitionPath);
    QJsonObject ezTask = taskRow("Every Minute", "2026-06-10T10:00:00", 1, "Automation Run", clonePath);
    ezTask.insert("key", ezPath);
    writeJson("scheduler.json", {definitionTask, ezTask});
    // Each request goes to the real dispatcher with a default context, with no window behind it.
    installAutomationRunService(
        [](const AutomationRunRequest& request) { return dispatchAutomationRun(AutomationRunContext(), request); });
    auto dialog = makeDialog();
    const QString head = RepoBuilder(clonePath).head();
    passAt(*dialog, at("2026-06-10T10:00:00"));
    ASSERT_EQ(dialog->history().size(), 2) << logText().toStdString();
    EXPECT_TRUE(dialog->history()[0].success) << logText().toStdString();
    for (const SchedulerHistoryEntry& entry : dialog->history()) {
        // The failed run must have an id and a bundle too, so that its errors can be looked up
        // later.
        ASSERT_FALSE(entry.automationRunId.isEmpty()) << logText().toStdString();
        const QString manifest = automationRunDirectory(entry.automationRunId) + "/manifest.json";
        QFile in(manifest);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << manifest.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(in.readAll()).object().value("trigger").toString(), "scheduler");
        // The bundle folder sits directly below the root of all runs.
        EXPECT_EQ(QFileInfo(automationRunDirectory(entry.automationRunId)).absolutePath(),
                  QFileInfo(automationRunsRootPath()).absoluteFilePath());
    }
    // The guarded pull is never confirmed by the scheduler: HEAD stays.
    EXPECT_FALSE(dialog->history()[1].success);
    EXPECT_TRUE(logText().contains("Error: [execute] `sync.pull_ff_only` is a guarded action and requires `--yes` "
                                   "unless you are using `--dry-run`."))
        << logText().toStdString();
    EXPECT_TRUE(logText().contains("finished with status `failed` (pull)")) << logText().toStdString();
    EXPECT_EQ(RepoBuilder(clonePath).head(), head);
}

// Ticks that come while a task executes start nested passes: the task is not started again,
// the other due tasks run, and every run leaves one history entry.
TEST_F(SchedulerExecutionTest, ATaskThatIsStillRunningIsNeverStartedTwice) {
    const QJsonObject slow = [] {
        QJsonObject row = taskRow("Every Minute", "2026-06-10T10:00:00", 1, "Automation Run");
        row.insert("key", "slow");
        return row;
    }();
    // The second row keeps the default action, which the history shows as "Push".
    writeJson("scheduler.json", {slow, taskRow("Every Minute", "2026-06-10T10:00:00")});
    auto dialog = makeDialog();
    int runs = 0;
    // The passes run inside the service call, so the outer pass is still waiting for this task
    // while the nested ones look for due work.
    installAutomationRunService([&](const AutomationRunRequest&) {
        ++runs;
        // Two ticks while the run is going, a minute apart; and a status report.
        passAt(*dialog, at("2026-06-10T10:01:00"));
        passAt(*dialog, at("2026-06-10T10:02:00"));
        dialog->schedulerStatusJson();
        AutomationRunOutcome outcome;
        outcome.accepted = true;
        outcome.ok = true;
        outcome.runId = "r1";
        return outcome;
    });
    passAt(*dialog, at("2026-06-10T10:00:00"));
    EXPECT_EQ(runs, 1);
    // Two ticks meet the running task, but the notice is logged once.
    EXPECT_EQ(logText().count("is still running since 2026-06-10 10:00:00"), 1) << logText().toStdString();
    // The Push ran in the first nested tick and again a minute later.
    ASSERT_EQ(dialog->history().size(), 3);
    // Entries are written when a run ends: the Pushes of 10:01 and 10:02 come first, the run begun
    // at 10:00 last.
    EXPECT_EQ(dialog->history()[0].action, "Push");
    EXPECT_EQ(dialog->history()[1].action, "Push");
    EXPECT_EQ(dialog->history()[2].action, "Automation Run");
    EXPECT_EQ(dialog->history()[2].automationRunId, "r1");
    EXPECT_EQ(dialog->tasks()[0].repeatCount, 1);
    // The last run is the start time, although the clock stood at 10:02 when the run ended.
    EXPECT_EQ(dialog->tasks()[0].lastRun, at("2026-06-10T10:00:00"));
    EXPECT_EQ(dialog->tasks()[1].repeatCount, 2);
    EXPECT_TRUE(dialog->runningTasks().isEmpty());
}

TEST_F(SchedulerExecutionTest, APullHeldOpenIsSkippedUntilItCompletes) {
    makeCloneBehindOrigin();
    installSleepingGit();
    writeJson("scheduler.json", {pullRow(clonePath, "origin"), taskRow("Every Minute", "2026-06-10T10:00:00")});
    auto dialog = makeDialog();
    passAt(*dialog, at("2026-06-10T10:00:00"));
    // The pass returns while the script holds the pull, which therefore still counts as running.
    ASSERT_EQ(dialog->runningTasks().size(), 1) << logText().toStdString();
    ASSERT_EQ(dialog->history().size(), 1); // the Push
    passAt(*dialog, at("2026-06-10T10:01:00"));
    passAt(*dialog, at("2026-06-10T10:02:00"));
    EXPECT_EQ(logText().count("is still running since 2026-06-10 10:00:00"), 1) << logText().toStdString();
    EXPECT_EQ(dialog->history().size(), 3); // two more Pushes, no Pull yet
    // The count goes up when the pull starts, before its result is known.
    EXPECT_EQ(dialog->tasks()[0].repeatCount, 1);

    // Opening the file for writing creates it, and that is what the script waits for.
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitForHistory(*dialog, 4)) << logText().toStdString();
    EXPECT_EQ(dialog->history()[3].action, "Pull");
    EXPECT_TRUE(dialog->history()[3].success);
    EXPECT_TRUE(dialog->runningTasks().isEmpty());
    EXPECT_EQ(RepoBuilder(clonePath).head(), originHead);
    passAt(*dialog, at("2026-06-10T10:03:00"));
    // The release file still exists, so this pull is not held. It and the Push bring the entries
    // from four to six.
    ASSERT_TRUE(waitForHistory(*dialog, 6));
    EXPECT_EQ(dialog->tasks()[0].repeatCount, 2);
}

// The pull dialog handles events while it is made: a tick then finds the Pull already running.
TEST_F(SchedulerExecutionTest, ATickWhileThePullDialogIsMadeDoesNotStartThePullAgain) {
    makeCloneBehindOrigin();
    writeJson("scheduler.json", {pullRow(clonePath, "origin")});
    auto dialog = makeDialog();
    bool ticked = false;
    // A zero timer fires at the next handling of events, which here falls inside the pass. The
    // check on `ticked` right after the pass proves it.
    QTimer::singleShot(0, dialog.get(), [&] {
        ticked = true;
        dialog->checkAndExecuteTasks();
    });
    passAt(*dialog, at("2026-06-10T10:00:00"));
    EXPECT_TRUE(ticked);
    EXPECT_EQ(logText().count("is still running since 2026-06-10 10:00:00"), 1) << logText().toStdString();
    ASSERT_TRUE(waitForHistory(*dialog, 1));
    // Nothing runs any more: a second pull would still run or have written its entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->runningTasks().isEmpty(); }, 60000));
    // Delivers any end of a pull still queued, so that a second entry would show in the next
    // check.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dialog->history().size(), 1);
    EXPECT_EQ(dialog->tasks()[0].repeatCount, 1);
    EXPECT_EQ(logText().count("Executing") + logText().count("[Task 1/1]"), 1);
}

// The program ends while a Pull runs in the background: the Pull's history entry is written at
// that moment, marked interrupted, so that after a restart the Daily task is not due again that day.
TEST_F(SchedulerExecutionTest, APullStillRunningWhenTheProgramEndsIsRecordedAsInterrupted) {
    makeCloneBehindOrigin();
    installSleepingGit();
    QJsonObject row = pullRow(clonePath, "origin", "main", "2026-06-10T09:00:00");
    row.insert("repeatability", "Daily");
    writeJson("scheduler.json", {row});
    {
        auto dialog = makeDialog();
        passAt(*dialog, at("2026-06-10T10:00:00"));
        ASSERT_EQ(dialog->runningTasks().size(), 1) << logText().toStdString();
        EXPECT_TRUE(dialog->history().isEmpty());
        // The clock moves on before the recording, so the entry carries 10:05, the moment of the
        // interruption, and not the start at 10:00.
        clock = at("2026-06-10T10:05:00");
        dialog->recordInterruptedRuns();
        const QJsonArray history = readJson("scheduler_history.json");
        ASSERT_EQ(history.size(), 1);
        // Comparing JSON values also requires the fields to be present. `toBool()` would read a
        // missing "success" as false and pass.
        EXPECT_EQ(history[0]["interrupted"], QJsonValue(true));
        EXPECT_EQ(history[0]["success"], QJsonValue(false));
        EXPECT_EQ(history[0]["executionTime"], QJsonValue("2026-06-10T10:05:00"));
        EXPECT_EQ(readJson("scheduler.json").at(0)["repeatCount"].toInt(), 1);
        EXPECT_TRUE(logText().contains("Error: Pull of repo was interrupted by the end of the program"));
        // Should the process go on after all, the pull's end writes no second entry.
        auto* pull = dialog->findChild<GitPullDialog*>();
        ASSERT_NE(pull, nullptr);
        // The spy has to exist before the release, or a quick end of the pull could be missed.
        QSignalSpy completed(pull, &GitPullDialog::completed);
        QFile(release).open(QIODevice::WriteOnly);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !completed.isEmpty(); }, 60000));
        QCoreApplication::sendPostedEvents(); // the queued end of the pull
        EXPECT_TRUE(logText().contains("Already up to date.") || RepoBuilder(clonePath).head() == originHead);
        // The run is already recorded as interrupted, so its late end must leave the file as it
        // is.
        EXPECT_EQ(readJson("scheduler_history.json").size(), 1);
    }
    auto restarted = makeDialog();
    ASSERT_EQ(restarted->history().size(), 1);
    EXPECT_TRUE(restarted->history()[0].interrupted);
    // The last run is restored from the history, so the interrupted run blocks the Daily task for
    // the rest of that day. At 11:00 nothing starts.
    EXPECT_EQ(restarted->tasks()[0].lastRun, at("2026-06-10T10:05:00"));
    passAt(*restarted, at("2026-06-10T11:00:00"));
    EXPECT_EQ(restarted->history().size(), 1);
    EXPECT_TRUE(restarted->runningTasks().isEmpty());
}

// A Pull that hangs is stopped at its time limit (30 minutes; shortened here) and recorded as failed.
TEST_F(SchedulerExecutionTest, APullThatHangsIsStoppedAtItsTimeLimit) {
    makeCloneBehindOrigin();
    installSleepingGit();
    // 300 ms, far below the minute for which the script would hold the pull.
    SchedulerDialog::setPullTimeLimitForTesting(300);
    writeJson("scheduler.json", {pullRow(clonePath, "origin")});
    auto dialog = makeDialog();
    passAt(*dialog, at("2026-06-10T10:00:00"));
    // The result is kept so that the limit can be set back first. A failing ASSERT leaves the test
    // at once and would carry the short limit into later tests.
    const bool recorded = waitForHistory(*dialog, 1);
    SchedulerDialog::setPullTimeLimitForTesting(0);
    ASSERT_TRUE(recorded) << logText().toStdString();
    EXPECT_FALSE(dialog->history()[0].success);
    EXPECT_TRUE(logText().contains("Error: Pull of repo did not finish within ")) << logText().toStdString();
    EXPECT_TRUE(logText().contains("it was stopped and recorded as failed."));
    EXPECT_TRUE(dialog->runningTasks().isEmpty());
    EXPECT_NE(RepoBuilder(clonePath).head(), originHead);
}

// The checks before a Pull run git; the window goes on serving its events meanwhile.
TEST_F(SchedulerExecutionTest, ThePullChecksRunWhileTheWindowServesEvents) {
    makeCloneBehindOrigin();
    brantel::test::SlowGit slow(home.folder("slow"), {"rev-parse"}, 1);
    writeJson("scheduler.json", {pullRow(clonePath, "origin")});
    auto dialog = makeDialog();
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    // Counts how often the event loop gets to run the timer. A blocking check would leave the
    // count near zero.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QElapsedTimer elapsed;
    elapsed.start();
    passAt(*dialog, at("2026-06-10T10:00:00"));
    timer.stop();
    // No waiting here: the pass returns after the checks are done and the refusal is recorded.
    ASSERT_EQ(dialog->history().size(), 1);
    // The slow git answers the work-tree check with a failure.
    EXPECT_FALSE(dialog->history()[0].success);
    EXPECT_TRUE(logText().contains("Error: Path `" + clonePath + "` is not a git work tree")) << logText().toStdString();
    // Ticks per second: 50 ticks in 1000 ms give 50. The timer could reach about 100, so 20 leaves
    // room for a busy machine. The lower bound of 1 ms avoids a division by zero.
    EXPECT_GE(ticks * 1000 / std::max<qint64>(elapsed.elapsed(), 1), 20) << ticks << " ticks in " << elapsed.elapsed();
    EXPECT_TRUE(slow.allEnded());
}

TEST_F(SchedulerExecutionTest, OutputLinesAreColouredByWhatTheySay) {
    writeJson("scheduler.json", {taskRow("Every Minute", "2026-06-10T10:00:00", 1, "Fetch")});
    auto dialog = makeDialog();
    passAt(*dialog, at("2026-06-10T10:00:00"));
    QTextEdit* log = SchedulerDialog::taskLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->windowTitle(), "Task Execution Log");
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(logText().contains("The scheduler performed no repository operation for `Fetch`."));
    // An action without a repository operation still counts as a successful run.
    EXPECT_TRUE(dialog->history()[0].success);

    // The blank line and the line of spaces check that empty output does no harm between real
    // lines.
    appendTaskLogOutput(log, "From /srv/origin\n * branch main -> FETCH_HEAD\n\n   \nError: it broke\nplain words\n");
    struct Case {
        const char* text;
        // Null stands for the default gray of ordinary output.
        const char* colour;
        bool bold;
    };
    for (const Case& c : std::vector<Case>{{"From /srv/origin", nullptr, false},
                                           {"* branch main -> FETCH_HEAD", nullptr, false},
                                           {"Error: it broke", "#D9534F", true}}) {
        QTextCharFormat format;
        ASSERT_TRUE(findLogFragment(c.text, &format)) << c.text;
        EXPECT_EQ(format.foreground().color(), c.colour ? QColor(c.colour) : QColor(Qt::gray)) << c.text;
        EXPECT_EQ(format.fontWeight() == QFont::Bold, c.bold) << c.text;
    }
    // Output lines are indented by a tab and three spaces, which sets them apart from the
    // scheduler's own messages.
    EXPECT_TRUE(logText().contains("\t   plain words\n"));

    log->close();
    // A log the user has closed stays closed, yet it goes on collecting: both passes have their
    // heading in it.
    passAt(*dialog, at("2026-06-10T10:01:00"));
    EXPECT_FALSE(log->isVisible());
    EXPECT_EQ(logText().count("[Task 1/1]"), 2);
}

} // namespace
