// Seeded damage to a saved run's result.json and approval_events.json: every listing ends in the
// run or in skipping it, and recording an event into a file that does not read leaves it as it
// was. The sanitizer build runs these with the rest of the agent core's tests.
#include "AgentCoreFixture.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include "AgentJsonFile.h"
#include "AgentStore.h"
#include "SeededDamage.h"

using namespace Agentic;
using brantel::test::AgentStoreTest;
using brantel::test::damaged;
using brantel::test::readBytes;
using brantel::test::sampleRun;
using brantel::test::WarningCapture;
using brantel::test::writeBytes;

namespace {

// Adds nested objects, arrays and numbers to the sample run, so that damage has many kinds of
// value to hit. It holds exactly one approval event, and the event counts further down start from
// that one.
AgentRunResult richRun() {
    AgentRunResult run = sampleRun("r1", "/work/repo", "2026-01-01T00:00:00.000Z");
    AgentToolTrace trace;
    trace.duration_ms = 1234;
    trace.result = QJsonObject{{"git_command", QJsonObject{{"git_args", QJsonArray{"-C", "/work/repo", "status"}}}}};
    run.tool_traces = {trace, trace};
    run.approval_events = {QJsonObject{{"id", "evt-1"}, {"type", "approval.requested"},
                                       {"data", QJsonObject{{"approval_id", "commit_current_changes"}}}}};
    run.warnings = {"w1", "w2"};
    run.tool_results = QJsonObject{{"repository.get_summary", QJsonObject{{"ahead", 1}, {"behind", 0}}}};
    return run;
}

TEST_F(AgentStoreTest, DamagedResultsListOrAreSkipped) {
    // Installed before the first write, so that warnings from all of the store's work in this test
    // are gathered.
    WarningCapture warnings;
    ASSERT_FALSE(AgentStore::writeRunBundle(richRun()).isEmpty());
    const QString file = agentRunsRootPath() + "/r1/result.json";
    const QByteArray good = readBytes(file);
    // A fixed seed makes the damage the same on each run, so the round number in a failure is
    // enough to repeat it.
    QRandomGenerator random(20260146);
    const QJsonObject decision{{"id", "evt-2"}, {"type", "approval.received"}, {"timestamp", "t"},
                               {"data", QJsonObject{{"approval_id", "commit_current_changes"}}}};
    for (int round = 0; round < 300; ++round) {
        // Each round damages the good bytes afresh, so damage does not pile up, and an event
        // recorded in one round is gone in the next.
        const QByteArray bytes = damaged(random, good, round);
        writeBytes(file, bytes);
        // The file is read here directly as well, because this result decides which of the two
        // outcomes the listing and the recording must show.
        const AgentFileRead read = readAgentStoreFile(file);
        const QList<AgentRunResult> listed = AgentStore::listSavedRuns("/work/repo", 12);
        // One bundle is on disk, so the listing may hold that run or nothing.
        ASSERT_LE(listed.size(), 1) << round;
        // An empty object marks a file that did not read. It must come with a problem text, the
        // run must be missing from the list, and the event must be refused.
        if (read.object.isEmpty()) {
            EXPECT_TRUE(listed.isEmpty()) << round;
            EXPECT_FALSE(read.problem.isEmpty()) << round;
            EXPECT_FALSE(AgentStore::recordApprovalEvent("r1", decision)) << round;
            // Raw bytes are compared, since damaged content may not parse as JSON at all.
            EXPECT_EQ(readBytes(file), bytes) << "left as it was, round " << round;
        } else {
            // The damage may have renamed the repository or the definition: then it is skipped.
            for (const AgentRunResult& run : listed)
                run.toJson();
            EXPECT_TRUE(AgentStore::recordApprovalEvent("r1", decision)) << round;
        }
    }
    EXPECT_LE(WarningCapture::lines().size(), 1u) << "one path, reported once";
}

// Here result.json stays intact and only the separate event file is damaged, so the run must be
// listed in each round.
TEST_F(AgentStoreTest, DamagedApprovalEventFilesAreRewrittenFromTheResult) {
    ASSERT_FALSE(AgentStore::writeRunBundle(richRun()).isEmpty());
    const QString folder = agentRunsRootPath() + "/r1";
    const QByteArray good = readBytes(folder + "/approval_events.json");
    QRandomGenerator random(20260147);
    for (int round = 0; round < 100; ++round) {
        writeBytes(folder + "/approval_events.json", damaged(random, good, round));
        ASSERT_EQ(AgentStore::listSavedRuns("/work/repo", 12).size(), 1) << round;
        // The id and time carry the round number, so no event repeats an earlier one.
        const QJsonObject event{{"id", QStringLiteral("evt-round-%1").arg(round)}, {"type", "approval.received"},
                                {"timestamp", QStringLiteral("t%1").arg(round)}};
        ASSERT_TRUE(AgentStore::recordApprovalEvent("r1", event)) << round;
        const QJsonArray events = QJsonDocument::fromJson(readBytes(folder + "/approval_events.json")).array();
        // The run starts with one event and each round adds one: 2 after round 0 and 101 after
        // round 99. The damaged file is made from bytes that held a single event, so the longer
        // lists can only come from result.json.
        EXPECT_EQ(events.size(), round + 2) << round;
        // Both files must hold the same events in the same order after each recording.
        EXPECT_EQ(readJsonObjectFile(folder + "/result.json")["approval_events"].toArray(), events) << round;
    }
}

// Values of every kind in every place a reader looks: all end in records with defaults.
TEST(AgentRecordReaders, ArbitraryValuesEndInDefaults) {
    // Among the numbers are a negative zero, two near the limits of a double, and 4294967296.5,
    // which has a fraction and also exceeds 32 bits.
    const QJsonValue values[] = {QJsonValue(), QJsonValue(true), QJsonValue(-0.0), QJsonValue(1e308), QJsonValue(-1e308),
                                 QJsonValue(4294967296.5), QJsonValue("text"), QJsonArray{1, "x", QJsonArray{}},
                                 QJsonObject{{"id", 1}}};
    // Keys of the whole result are mixed with those of its steps, traces and run, so one object
    // can serve at each level.
    const char* keys[] = {"ok", "definition", "thread", "run", "user_message", "assistant_message", "evidence",
                          "answer_markdown", "provider_id", "run_directory", "error_message", "warnings",
                          "tool_results", "approval_events", "steps", "tool_traces", "prompt_artifacts",
                          "step_index", "duration_ms", "status", "id"};
    for (const QJsonValue& value : values) {
        QJsonObject object;
        for (const char* key : keys)
            object.insert(key, value);
        QJsonObject nested = object;
        // Each array pairs an object whose fields are all wrong with the bare value, which may not
        // be an object at all.
        nested.insert("steps", QJsonArray{object, value});
        nested.insert("tool_traces", QJsonArray{object, value});
        nested.insert("prompt_artifacts", QJsonArray{object});
        nested.insert("run", object);
        const AgentRunResult result = AgentRunResult::fromJson(nested, "/d");
        // The input cannot be expected back, since defaults replace what does not fit. Instead the
        // written record must be stable: reading it and writing it again changes nothing, even
        // though the second read is given an empty folder.
        EXPECT_EQ(AgentRunResult::fromJson(result.toJson(), "").toJson(), result.toJson());
    }
}

} // namespace
