#include "AutomationRunsFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include "AutomationRunContext.h"
#include "SlowGit.h"
#include "TestPaths.h"

using namespace brantel::automation;
using brantel::test::AutomationRunsTest;
using brantel::test::RepoBuilder;
using brantel::test::SlowGit;

namespace {

const QByteArray fetchRoutine = "EXTERN PROCEDURE BRANTEL_SYNC_FETCH(path STRING);\n";

// Eight fetches of the run's repository, as a program that syncs it again and again.
QByteArray eightFetches() {
    QByteArray body;
    for (int i = 0; i < 8; ++i)
        body += "CALL BRANTEL_SYNC_FETCH(\"\");\n";
    return "PROGRAM fetches:\n" + fetchRoutine + "DECLARE n INTEGER;\n" + body + "END PROGRAM fetches;\n";
}

class EzRunLimitsTest : public AutomationRunsTest {
protected:
    AutomationRunOutcome runSource(const QString& file, const QByteArray& text, const QString& repoPath,
                                   const std::function<void(AutomationRunRequest&)>& adjust = {}) {
        write(path("src/" + file), text);
        return run(path("src/" + file), repoPath, adjust);
    }

    static QJsonObject executeStep(const AutomationRunOutcome& outcome) {
        return outcome.data.value("run").toObject().value("steps").toArray().at(1).toObject();
    }
    static QJsonArray callbacks(const AutomationRunOutcome& outcome) {
        return executeStep(outcome).value("output").toObject().value("callbacks").toArray();
    }

    // Counts the ticks of a 10 ms timer while it lives: the user interface's events being served.
    struct TickCounter {
        TickCounter() {
            timer.setInterval(10);
            QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
            timer.start();
            clock.start();
        }
        // Ticks per second.
        qint64 rate() const { return ticks * 1000 / std::max<qint64>(clock.elapsed(), 1); }
        QTimer timer;
        QElapsedTimer clock;
        qint64 ticks = 0;
    };
};

// A fetch against a remote that does not answer is ended by the run's time limit, the fetches
// after it do not start, and the window's events go on while git waits.
TEST_F(EzRunLimitsTest, ATimeLimitEndsAFetchThatHangsAndTheFetchesAfterIt) {
    RepoBuilder repo = trackedRepository("r");
    SlowGit slow(path("git"), {"fetch"}, 3);
    TickCounter ticks;
    const AutomationRunOutcome outcome =
        runSource("fetches.ez", eightFetches(), repo.path(), [](AutomationRunRequest& r) { r.timeoutSec = 1; });
    EXPECT_EQ(outcome.status, "timed-out");
    EXPECT_EQ(outcome.data.value("run").toObject().value("end_reason"), QJsonValue("timeout"));
    ASSERT_EQ(callbacks(outcome).size(), 1) << outcome.errors.join('\n').toStdString();
    const QJsonObject git = callbacks(outcome).at(0).toObject().value("output").toObject().value("git").toObject();
    EXPECT_EQ(git.value("stopped"), QJsonValue(true)) << QJsonDocument(git).toJson().toStdString();
    EXPECT_TRUE(outcome.errors.contains("[execute] Ez automation execution timed out after 1 seconds."))
        << outcome.errors.join('\n').toStdString();
    EXPECT_TRUE(outcome.errors.contains("[execute] The Git command was stopped before it finished."));
    EXPECT_GE(ticks.rate(), 10) << ticks.ticks << " ticks";
    // The script and the child it started are gone: git runs in a process group of its own.
    EXPECT_EQ(slow.processIds().size(), 2);
    EXPECT_TRUE(slow.allEnded());
}

// `automation cancel` from another process reaches a run whose fetch hangs (it cancels once the
// hanging fetch has begun).
TEST_F(EzRunLimitsTest, ACancelFromAnotherProcessEndsAFetchThatHangs) {
    RepoBuilder repo = trackedRepository("r");
    SlowGit slow(path("git"), {"fetch"}, 3);
    const QString id = newAutomationRunId();
    runContext.newRunId = [id] { return id; };
    QProcess canceller;
    canceller.start(brantel::test::binaryDir() + "/tests/app/automation_runs/brantel_automation_run_canceller",
                    {QCoreApplication::organizationName(), QCoreApplication::applicationName(), id,
                     path("git") + "/slow-git.pids"});
    ASSERT_TRUE(canceller.waitForStarted(10000));
    const AutomationRunOutcome outcome =
        runSource("fetches.ez", eightFetches(), repo.path(), [](AutomationRunRequest& r) { r.timeoutSec = 60; });
    // The run serves events, so the canceller may have been seen to end already.
    ASSERT_TRUE(canceller.state() == QProcess::NotRunning || canceller.waitForFinished(10000));
    EXPECT_EQ(canceller.exitCode(), 0) << canceller.readAllStandardError().toStdString();
    EXPECT_EQ(canceller.readAllStandardOutput(), "cancelled\n");
    EXPECT_EQ(outcome.runId, id);
    EXPECT_EQ(outcome.status, "cancelled");
    EXPECT_EQ(outcome.data.value("run").toObject().value("cancel_requested"), QJsonValue(true));
    EXPECT_EQ(callbacks(outcome).size(), 1);
    EXPECT_TRUE(outcome.warnings.contains("[execute] Ez automation execution was cancelled by request."))
        << outcome.warnings.join('\n').toStdString();
    EXPECT_TRUE(slow.allEnded());
    EXPECT_EQ(readObject(automationRunDirectory(id) + "/manifest.json").value("status"), QJsonValue("cancelled"));
}

// A program that prints for as long as it may: the run keeps the first and the last part of its
// output, says how much it left out, and logs none of it text by text.
TEST_F(EzRunLimitsTest, OutputIsKeptToOneMebibyteAndNotLogged) {
    RepoBuilder repo = repository("r");
    const QByteArray line(100, 'x');
    const QByteArray program = "PROGRAM loud:\nDECLARE (i, n) INTEGER;\nSET n := 0;\n"
                               "FOR i := 1 BY 0 TO 2 DO OUTPUT \"" + line + "\"; END FOR;\nEND PROGRAM loud;\n";
    brantel::test::InfoLogCapture log;
    const AutomationRunOutcome outcome =
        runSource("loud.ez", program, repo.path(), [](AutomationRunRequest& r) { r.timeoutSec = 2; });
    EXPECT_EQ(outcome.status, "timed-out");
    const QJsonArray stdoutTexts = outcome.data.value("run").toObject().value("stdout").toArray();
    ASSERT_GT(stdoutTexts.size(), 2);
    EXPECT_EQ(stdoutTexts.first(), QJsonValue(QString::fromLatin1(line)));
    EXPECT_EQ(stdoutTexts.last(), QJsonValue(QString::fromLatin1(line)));
    qsizetype kept = 0;
    QString notice;
    for (const QJsonValue& text : stdoutTexts) {
        if (text.toString().startsWith("[... "))
            notice = text.toString();
        else
            kept += text.toString().size();
    }
    EXPECT_LE(kept, 1024 * 1024);
    ASSERT_FALSE(notice.isEmpty()) << "the run printed " << kept << " bytes";
    EXPECT_TRUE(notice.contains(" bytes of output in ")) << notice.toStdString();
    const QString stdoutText = executeStep(outcome).value("output").toObject().value("stdout_text").toString();
    EXPECT_TRUE(stdoutText.contains(notice));
    EXPECT_LE(stdoutText.size(), 1024 * 1024 + notice.size() + stdoutTexts.size());
    EXPECT_LT(QFileInfo(automationRunDirectory(outcome.runId) + "/result.json").size(), 4 * 1024 * 1024);
    // No log line is an output text.
    EXPECT_EQ(std::count_if(log.lines().cbegin(), log.lines().cend(),
                            [&](const QString& logged) { return logged.trimmed() == QLatin1String(line); }),
              0);
}

// While a program prints, the heartbeat writes the manifest four times a second but the
// documents that hold the output (stdout.json, trace.json, result.json) at most once a second.
TEST_F(EzRunLimitsTest, TheOutputDocumentsAreRewrittenAtMostOnceASecond) {
    RepoBuilder repo = repository("r");
    const QByteArray program = "PROGRAM loud:\nDECLARE (i, n) INTEGER;\n"
                               "FOR i := 1 BY 0 TO 2 DO OUTPUT \"x\"; END FOR;\nEND PROGRAM loud;\n";
    const QString id = newAutomationRunId();
    runContext.newRunId = [id] { return id; };
    // Each rewrite renames a new file over the old one: a new inode.
    const QString folder = automationRunDirectory(id);
    const auto inode = [&folder](const char* name) {
        struct stat info {};
        return stat(QFile::encodeName(folder + "/" + name).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    // Looked at from a thread of its own: the run keeps the GUI thread busy, and on a loaded
    // machine a timer there saw too few of the heartbeat's writes.
    std::set<ino_t> manifests, outputs, traces;
    std::atomic<bool> watching{true};
    std::thread watch([&] {
        while (watching.load()) {
            manifests.insert(inode("manifest.json"));
            outputs.insert(inode("stdout.json"));
            traces.insert(inode("trace.json"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const AutomationRunOutcome outcome =
        runSource("loud.ez", program, repo.path(), [](AutomationRunRequest& r) { r.timeoutSec = 3; });
    watching.store(false);
    watch.join();
    EXPECT_EQ(outcome.status, "timed-out");
    manifests.erase(0);
    outputs.erase(0);
    traces.erase(0);
    EXPECT_GE(manifests.size(), 6u) << "the heartbeat stopped";
    // One a second of its three seconds, and the final bundle's.
    EXPECT_LE(outputs.size(), 4u);
    EXPECT_LE(traces.size(), 4u);
}

} // namespace
