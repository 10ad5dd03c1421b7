#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include "AppData.h"
#include "AppTestSupport.h"
#include "AutomationRunHistory.h"
#include "AutomationRunStore.h"
#include "ConsoleExecutor.h"
#include "GitMainWindow.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "SchedulerDialog.h"
#include "SettingsStores.h"
#include "WindowConsoleCommands.h"

using brantel::automation::SchedulerDialog;

namespace {

QString schedulerFile(const char* name) {
    return QString::fromUtf8(brantel::appDataFolder().c_str()) + QLatin1String(name);
}

QJsonObject manifestOf(const QString& runId) {
    QFile in(brantel::automation::automationRunDirectory(runId) + "/manifest.json");
    return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()).object() : QJsonObject();
}

// The window with its console commands, as main() builds them; the scheduler is created by the
// first command that needs it, and its clock is the test's.
class WindowSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000;
        GitMainWindow::setIntervalsForTesting(intervals);
        SchedulerDialog::setIntervalsForTesting(3600 * 1000, 3600 * 1000);
        brantel::setProcessEndHook([](int) {});
        for (const char* name : {"scheduler.json", "scheduler_history.json"})
            QFile::remove(schedulerFile(name));
        brantel::loadSettingsStores();
        brantel::settingsDocument.setString("scheduler", Vantorel::Str("Enable"));
        brantel::automation::setSchedulerClockForTesting([] { return QDateTime(QDate(2026, 6, 10), QTime(10, 0)); });
        window = std::make_unique<GitMainWindow>();
        brantel::installWindowConsoleCommands(window.get());
    }
    void TearDown() override {
        window.reset();
        brantel::automation::setSchedulerClockForTesting({});
        SchedulerDialog::setIntervalsForTesting(30000, 1000);
        GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals());
        brantel::setProcessEndHook({});
    }

    // The last thing the command printed, read as a JSON envelope.
    QJsonObject consoleEnvelope(const QString& line) {
        brantel::test::InfoLogCapture capture;
        window->consoleExecutor().executeConsoleCommand(Vantorel::Str(line.toUtf8().constData()));
        const QStringList lines = capture.lines();
        return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last().toUtf8()).object();
    }

    std::unique_ptr<GitMainWindow> window;
    QTemporaryDir work;
};

TEST_F(WindowSchedulerTest, TheSchedulerCommandPrintsTheDialogsStatusAndLeavesItHidden) {
    QFile tasks(schedulerFile("scheduler.json"));
    ASSERT_TRUE(tasks.open(QIODevice::WriteOnly));
    tasks.write(R"([{"enabled": true, "repository": "nightly", "repoPath": "/srv/n", "action": "Fetch",
                    "repeatability": "Daily", "startDateTime": "2026-06-01T09:00:00"}])");
    tasks.close();
    EXPECT_EQ(window->findChild<SchedulerDialog*>(), nullptr);
    const QJsonObject envelope = consoleEnvelope("scheduler --format json");
    auto* scheduler = window->findChild<SchedulerDialog*>();
    ASSERT_NE(scheduler, nullptr);
    EXPECT_FALSE(scheduler->isVisible());
    EXPECT_TRUE(envelope.value("ok").toBool());
    EXPECT_EQ(envelope.value("data").toObject(), scheduler->schedulerStatusJson());
    EXPECT_EQ(envelope.value("data").toObject().value("tasks").toArray().size(), 1);

    brantel::test::InfoLogCapture capture;
    window->consoleExecutor().executeConsoleCommand(Vantorel::Str("scheduler"));
    ASSERT_FALSE(capture.lines().isEmpty());
    EXPECT_EQ(capture.lines().last().trimmed(), scheduler->schedulerStatusText());
    EXPECT_FALSE(scheduler->isVisible());
}

// The scheduler's run goes through the window's dispatcher, the same call as the console's
// `automation run`: both bundles stand in one runs folder and `automation runs` lists both.
TEST_F(WindowSchedulerTest, SchedulerAndConsoleRunsOfOneFileShareTheRunsFolder) {
    brantel::test::RepoBuilder repo(work.path() + "/repo");
    repo.file("a.txt", "a\n").commitAll("first");
    struct Source {
        const char* name;
        QByteArray text;
        bool succeeds;
    };
    const std::vector<Source> sources = {
        {"hello.automation.json",
         R"({"id": "hello", "name": "Hello", "nodes": [{"id": "say", "type": "console.output", "config": {"message": "hi"}}]})",
         true},
        // The guarded pull, which the scheduler never confirms.
        {"pull.ez",
         "PROGRAM deploy:\nEXTERN PROCEDURE BRANTEL_SYNC_PULL_FF_ONLY(path STRING);\nDECLARE n INTEGER;\n"
         "CALL BRANTEL_SYNC_PULL_FF_ONLY(\"\");\nEND PROGRAM deploy;\n",
         false},
    };
    SchedulerDialog* scheduler = window->scheduler();
    for (const Source& source : sources) {
        const QString path = repo.path() + "/" + source.name;
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(source.text);
        out.close();
        scheduler->addTaskRow(true, "repo", repo.path(), "origin", "main", path, "Every Minute", 1, "Automation Run",
                              QDateTime(QDate(2026, 6, 10), QTime(10, 0)), "0");
    }
    scheduler->onSaveButtonClicked();
    const QString head = repo.head();
    scheduler->checkAndExecuteTasks();
    ASSERT_EQ(scheduler->history().size(), 2);
    EXPECT_EQ(repo.head(), head);

    QStringList listed;
    for (const QJsonValue& run : consoleEnvelope("automation runs --json").value("data").toObject().value("runs").toArray())
        listed << run.toObject().value("run_id").toString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sources[i].name);
        const brantel::automation::SchedulerHistoryEntry& entry = scheduler->history()[i];
        EXPECT_EQ(entry.success, sources[i].succeeds);
        ASSERT_FALSE(entry.automationRunId.isEmpty());
        EXPECT_EQ(manifestOf(entry.automationRunId).value("trigger").toString(), "scheduler");
        EXPECT_TRUE(listed.contains(entry.automationRunId));

        const QString path = repo.path() + "/" + sources[i].name;
        const QJsonObject console = consoleEnvelope("automation run " + path + " --repo " + repo.path() + " --json");
        EXPECT_EQ(console.value("ok").toBool(), sources[i].succeeds) << QJsonDocument(console).toJson().toStdString();
        if (!sources[i].succeeds) {
            const QString errors = QJsonDocument(console.value("errors").toArray()).toJson();
            EXPECT_TRUE(errors.contains("`sync.pull_ff_only` is a guarded action and requires `--yes`")) << errors.toStdString();
        }
        const QString consoleId = console.value("data").toObject().value("run").toObject().value("run_id").toString();
        ASSERT_FALSE(consoleId.isEmpty());
        EXPECT_EQ(manifestOf(consoleId).value("trigger").toString(), "console");
        EXPECT_EQ(QFileInfo(brantel::automation::automationRunDirectory(consoleId)).absolutePath(),
                  QFileInfo(brantel::automation::automationRunDirectory(entry.automationRunId)).absolutePath());
        QStringList after;
        for (const QJsonValue& run :
             consoleEnvelope("automation runs --json").value("data").toObject().value("runs").toArray())
            after << run.toObject().value("run_id").toString();
        EXPECT_TRUE(after.contains(entry.automationRunId));
        EXPECT_TRUE(after.contains(consoleId));
    }
    EXPECT_EQ(repo.head(), head);
}

// Closing the window while a scheduled run serves events: the task's history entry is written,
// marked interrupted, before the process ends.
TEST_F(WindowSchedulerTest, ClosingTheWindowDuringAScheduledRunRecordsItAsInterrupted) {
    brantel::test::RepoBuilder repo(work.path() + "/repo");
    repo.file("a.txt", "a\n").commitAll("first");
    const QString path = repo.path() + "/spin.ez";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("PROGRAM spin:\nDECLARE (i, n) INTEGER;\nSET n := 0;\n"
              "FOR i := 1 BY 0 TO 2 DO SET n := n + 1; END FOR;\nEND PROGRAM spin;\n");
    out.close();
    SchedulerDialog* scheduler = window->scheduler();
    scheduler->addTaskRow(true, "repo", repo.path(), "origin", "main", path, "Daily", 1, "Automation Run",
                          QDateTime(QDate(2026, 6, 10), QTime(9, 0)), "0");
    scheduler->onSaveButtonClicked();
    int ended = 0;
    brantel::setProcessEndHook([&](int) { ++ended; });
    QTimer::singleShot(100, window.get(), [&] {
        window->close();
        // The hook let the process go on: end the run, as the end of the process would have.
        for (const auto& run : brantel::automation::listActiveAutomationRuns(-1))
            brantel::automation::requestAutomationCancel(run.runId);
    });
    scheduler->checkAndExecuteTasks();
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(scheduler->history().size(), 1);
    EXPECT_TRUE(scheduler->history()[0].interrupted);
    EXPECT_FALSE(scheduler->history()[0].success);
    QFile history(schedulerFile("scheduler_history.json"));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    const QJsonArray entries = QJsonDocument::fromJson(history.readAll()).array();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]["interrupted"], QJsonValue(true));
    EXPECT_EQ(entries[0]["executionTime"], QJsonValue("2026-06-10T10:00:00"));
    QFile tasks(schedulerFile("scheduler.json"));
    ASSERT_TRUE(tasks.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(tasks.readAll()).array().at(0)["repeatCount"].toInt(), 1);
}

} // namespace
