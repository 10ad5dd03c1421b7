#include "AutomationRunsFixture.h"

#include <QTimer>

#include "AutomationJsonRunner.h"
#include "AutomationRunRecord.h"

using namespace brantel::automation;
using brantel::test::AutomationRunsTest;
using brantel::test::RepoBuilder;

namespace {

class JsonRunnerTest : public AutomationRunsTest {
protected:
    // A started run of the definition, as the dispatcher leaves it for the runner.
    AutomationRunRecord startedRecord(const AutomationDefinition& definition, bool dryRun = false) {
        AutomationRunRecord record = newAutomationRunRecord(definition, QString(), QString(), dryRun, "console", "t");
        record.status = "running";
        record.endReason = "started";
        EXPECT_TRUE(record.writeStartBundle(definition, nullptr));
        return record;
    }

    static AutomationNode node(const QString& id, const QString& type, const QJsonObject& config = {}) {
        AutomationNode n;
        n.id = id;
        n.type = type;
        n.config = config;
        return n;
    }

    static QJsonObject say(const QString& message) { return {{"message", message}}; }
};

TEST_F(JsonRunnerTest, StepsFollowTheNodesAndErrorsDoNotStopTheRun) {
    AutomationDefinition definition;
    definition.id = "d";
    definition.authoringBackend = "ezflow";
    definition.nodes << node("u", "no.such") << node("", "console.output", say("x"))
                     << node("", "console.output", {{"message", " "}, {"json", 5}})
                     << node("r", "repo.status") << node("j", "console.output", {{"message", "m"}, {"json", QJsonObject{{"k", 1}}}});
    definition.connections << AutomationConnection{"u", "out", "r", "in"};
    AutomationRunRecord record = startedRecord(definition);
    AutomationRunOutcome outcome;
    runJsonAutomationDefinition(record, definition, QString(), runContext, outcome);
    settleAutomationRun(record);

    ASSERT_EQ(record.steps.size(), 5);
    QStringList keys;
    for (const AutomationStepRecord& step : record.steps)
        keys << step.nodeId;
    EXPECT_EQ(keys, QStringList({"u", "step_2", "step_3", "r", "j"}));
    EXPECT_EQ(record.steps[0].status, AutomationStepStatus::Error);
    EXPECT_EQ(record.steps[2].status, AutomationStepStatus::Warning);
    EXPECT_EQ(record.steps[2].summary, "No console message was configured.");
    EXPECT_FALSE(record.steps[2].output.contains("json"));
    EXPECT_EQ(record.steps[4].output.value("json").toObject().value("k").toInt(), 1);
    EXPECT_EQ(record.stdout, QJsonArray({"x", "m"}));
    EXPECT_EQ(record.warnings,
              QStringList({"Phase 4B runner currently executes nodes in definition order and does not apply explicit "
                           "connection routing yet.",
                           "[step_3] `console.output` had no `config.message`."}));
    EXPECT_EQ(record.errors, QStringList({"[u] No built-in automation action matched `no.such`.",
                                          "[r] Action `repo.status` requires a repository context. Pass `--repo` or "
                                          "set `config.repo_path`."}));
    EXPECT_EQ(record.status, "failed");
    EXPECT_EQ(record.endReason, "error");
    EXPECT_FALSE(record.ok);
}

TEST_F(JsonRunnerTest, AnEmptyDefinitionSucceedsAndForeignBackendsWarn) {
    AutomationDefinition definition;
    definition.authoringBackend = "lua";
    AutomationRunRecord record = startedRecord(definition, true);
    AutomationRunOutcome outcome;
    runJsonAutomationDefinition(record, definition, QString(), runContext, outcome);
    settleAutomationRun(record);
    EXPECT_TRUE(record.steps.isEmpty());
    EXPECT_EQ(record.status, "dry-run");
    EXPECT_EQ(record.endReason, "completed");
    EXPECT_EQ(record.warnings.size(), 1);
    EXPECT_TRUE(record.warnings.first().startsWith("This Phase 4B slice runs imported/shared"));
}

TEST_F(JsonRunnerTest, ACancelMarkerWrittenDuringTheSecondNodeEndsTheRunAfterIt) {
    AutomationDefinition definition;
    for (int i = 1; i <= 5; ++i)
        definition.nodes << node(QString("n%1").arg(i), "console.output", say("m"));
    AutomationRunRecord record = startedRecord(definition);
    // The pump before each node runs this timer; once node 1's step is on disk, it asks to cancel.
    QTimer timer;
    const QString trace = automationRunFilePath(record.runId, "trace.json");
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (readObject(trace).value("steps").toArray().size() == 1 && !isAutomationCancelRequested(record.runId))
            requestAutomationCancel(record.runId);
    });
    timer.start(0);
    AutomationRunOutcome outcome;
    runJsonAutomationDefinition(record, definition, QString(), runContext, outcome);
    settleAutomationRun(record);
    EXPECT_EQ(record.steps.size(), 2);
    EXPECT_EQ(record.status, "cancelled");
    EXPECT_EQ(record.endReason, "cancel-requested");
    EXPECT_TRUE(record.cancelRequested);
    EXPECT_FALSE(record.ok);
    EXPECT_EQ(record.warnings, QStringList({QString("Automation run `%1` was cancelled by request.").arg(record.runId)}));
    EXPECT_TRUE(record.errors.isEmpty());
}

TEST_F(JsonRunnerTest, TheTimeLimitEndsTheRunAfterTheNodeThatPassedIt) {
    AutomationDefinition definition;
    for (int i = 1; i <= 3; ++i)
        definition.nodes << node(QString("n%1").arg(i), "console.output", say("m"));
    AutomationRunRecord record = startedRecord(definition);
    record.timeoutSec = 1;
    // Each look at the clock is 400 ms later: node 1 ends past the limit.
    qint64 now = 0;
    runContext.clockMs = [&now] { return (now += 400) - 400; };
    AutomationRunOutcome outcome;
    runJsonAutomationDefinition(record, definition, QString(), runContext, outcome);
    settleAutomationRun(record);
    EXPECT_EQ(record.steps.size(), 1);
    EXPECT_EQ(record.status, "timed-out");
    EXPECT_EQ(record.endReason, "timeout");
    EXPECT_EQ(record.errors, QStringList({QString("Automation run `%1` timed out after 1 seconds.").arg(record.runId)}));
}

TEST_F(JsonRunnerTest, TheFirstStopWinsAndAddsTheOnlyNotice) {
    AutomationDefinition definition;
    AutomationRunRecord record = startedRecord(definition);
    record.timeoutSec = 1;
    qint64 now = 0;
    runContext.clockMs = [&now] { return now; };
    bool noticed = false;
    qint64 lastWrite = 0;
    AutomationRunOutcome outcome;
    AutomationRunMonitor monitor{&record, &noticed, &runContext, 0, &lastWrite, &outcome};
    EXPECT_TRUE(monitor.poll(false));
    now = 1001;
    EXPECT_FALSE(monitor.poll(false));
    ASSERT_TRUE(requestAutomationCancel(record.runId));
    EXPECT_FALSE(monitor.poll(true));
    EXPECT_EQ(record.status, "timed-out");
    EXPECT_TRUE(record.cancelRequested);
    EXPECT_EQ(record.errors.size(), 1);
    EXPECT_TRUE(record.warnings.isEmpty());
    EXPECT_EQ(readObject(automationRunFilePath(record.runId, "manifest.json")).value("status").toString(), "timed-out");
    settleAutomationRun(record);
    EXPECT_EQ(record.status, "timed-out");
    EXPECT_FALSE(record.ok);
}

TEST_F(JsonRunnerTest, RepositoryActionsReadTheStepsRepository) {
    RepoBuilder repo = trackedRepository("r");
    repo.branch("topic");
    AutomationDefinition definition;
    definition.nodes << node("b", "branch.list") << node("m", "remote.list")
                     << node("s", "sync.status", {{"repo_path", " " + repo.path() + "/./ "}})
                     << node("q", "scheduler.status");
    AutomationRunRecord record = startedRecord(definition);
    runContext.schedulerStatusJson = [] { return QJsonObject{{"state", "idle"}, {"total_tasks", 0}, {"active_tasks", 0}}; };
    AutomationRunOutcome outcome;
    runJsonAutomationDefinition(record, definition, repo.path(), runContext, outcome);
    ASSERT_EQ(record.steps.size(), 4);
    EXPECT_EQ(record.steps[0].summary, "2 branch(es) for r");
    EXPECT_EQ(record.steps[0].output.value("current_branch").toString(), "main");
    EXPECT_EQ(record.steps[1].summary, "1 remote(s) for r");
    EXPECT_EQ(record.steps[1].output.value("default_remote").toString(), "origin");
    EXPECT_EQ(record.steps[2].output.value("repo_path").toString(), repo.path());
    EXPECT_EQ(record.steps[3].summary, "Captured scheduler status.");
    EXPECT_TRUE(record.errors.isEmpty()) << record.errors.join('\n').toStdString();
}

} // namespace
