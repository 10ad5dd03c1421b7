// Seeded damage to a definition and to each document of a run bundle. The sanitizer build runs
// this program alone of the library's tests: these are the reads of files from outside.
#include "AutomationStoreFixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include "AutomationDiscovery.h"
#include "AutomationIrReader.h"
#include "AutomationIrWriter.h"
#include "AutomationRunHistory.h"
#include "AutomationRunReports.h"
#include "AutomationRunResultReports.h"
#include "AutomationRunStore.h"
#include "SeededDamage.h"

using namespace brantel::automation;
using brantel::test::AutomationStoreTest;
using brantel::test::damaged;

namespace {

// Mixes the accepted spellings, so that damage can land in each of them: inputs as a string and as
// an object, a nested config, and a connection with a `from` object beside a flat `to_node`. The
// bundle test uses the same bytes as its definition.json.
const QByteArray validDefinition = R"({"id":"d","name":"D","inputs":["repo",{"name":"n"}],"nodes":[{"id":"a","type":"repo.status",
    "config":{"k":[1,2,{"x":null}]}},{"id":"b","type":"console.output"}],"connections":[{"from":{"node":"a"},"to_node":"b"}],
    "policies":{"safety":"read-only","default_timeout_sec":5},"outputs":{"format":"json"}})";

// Every read ends in a validation message naming the file or in the definition's own messages,
// and discovery lists the file once with the same verdict.
TEST_F(AutomationStoreTest, DamagedDefinitionsFailWithAMessage) {
    // The fixed seed repeats the same damage in each run, so the round number printed on a failure
    // is enough to find the case again.
    QRandomGenerator random(20261215);
    const QString repo = home->folder("repo");
    const QString defPath = repo + "/.brantel/automation/d.automation.json";
    for (int round = 0; round < 200; ++round) {
        write(defPath, damaged(random, validDefinition, round));
        AutomationDefinition loaded;
        AutomationValidation validation;
        const bool ok = loadAutomationDefinitionFile(defPath, loaded, validation);
        // Even rounds must give bytes that can't be loaded, with exactly one message that holds
        // the path. Odd rounds may still leave a readable definition, so there the test asks only
        // that a failure comes with an error text.
        if (round % 2 == 0) {
            ASSERT_FALSE(ok) << round;
            ASSERT_EQ(validation.messages.size(), 1);
            EXPECT_TRUE(validation.messages[0].message.contains(defPath)) << round;
        } else if (!ok) {
            EXPECT_FALSE(validation.errorTexts().isEmpty());
        }
        // The results are dropped on purpose: the writers just have to get through whatever a
        // failed or partial read left in the definition.
        automationDefinitionText(loaded);
        automationValidationText(validation);

        // Discovery reads the same file on its own path, so its verdict and error texts must match
        // those of the direct load above.
        const QList<DiscoveredAutomationDefinition> found = discoverAutomationDefinitions(repo, QString());
        ASSERT_EQ(found.size(), 1) << round;
        EXPECT_EQ(found[0].valid, ok) << round;
        EXPECT_EQ(found[0].validation.errorTexts(), validation.errorTexts()) << round;
        discoveredDefinitionsToJson(found);
        automationDefinitionsText(found, repo, QString());
    }
}

// Every read of a damaged bundle ends in the store's error naming the file, or reads and reports;
// a damaged manifest lists as incomplete, silently.
TEST_F(AutomationStoreTest, DamagedBundleDocumentsFailWithTheFileNamed) {
    QRandomGenerator random(20261216);
    const QString dir = bundle("20260101-000000-000-aaaaaaaa", "");
    const QByteArray good[] = {R"({"run_id":"20260101-000000-000-aaaaaaaa","status":"succeeded","warnings":["w"]})", validDefinition,
                               R"({"run_id":"r","trigger":"console"})",
                               R"({"steps":[{"node_id":"a","duration_ms":3}],"stdout":["x"]})", R"({"outputs":{"a":{"b":1}}})",
                               R"(["line one","line two"])"};
    const char* names[] = {"manifest.json", "definition.json", "invocation.json", "trace.json", "result.json", "stdout.json"};
    // All six documents start out intact, so a failure in the loop below can come only from the
    // one being damaged.
    for (int file = 0; file < 6; ++file)
        write(dir + "/" + names[file], good[file]);
    for (int file = 0; file < 6; ++file) {
        for (int round = 0; round < 40; ++round) {
            write(dir + "/" + names[file], damaged(random, good[file], round));
            AutomationRunInspection inspection;
            QString error;
            const bool ok = inspectAutomationRun(dir, inspection, &error);
            // Even rounds must fail in the parser, and the error has to begin with the exact path.
            // In odd rounds the JSON may be sound but unusual, so a failure needs only to name the
            // file, and a success has to survive the trace report.
            if (round % 2 == 0) {
                ASSERT_FALSE(ok) << names[file] << " " << round;
                EXPECT_TRUE(error.startsWith(QString("Could not parse JSON from `%1/%2`: ").arg(dir, names[file])))
                    << error.toStdString();
            } else if (!ok) {
                EXPECT_TRUE(error.contains(QString("%1/%2").arg(dir, names[file]))) << error.toStdString();
            } else {
                automationTraceText(inspection, true);
            }
            // Runs after failed inspections too, because a listing must get past a bundle that
            // can't be inspected.
            automationRunsText(listAutomationRuns(-1));
        }
        // Puts the good bytes back before the next document is damaged; otherwise the error could
        // name this file instead of the next one.
        write(dir + "/" + names[file], good[file]);
    }
}

// Hand-made hostile files: each definition fails with one message naming the file or reads by the
// value rules; numbers far outside every integer range report soundly.
TEST_F(AutomationStoreTest, HostileFilesReadAndReportSoundly) {
    const QString defPath = home->folder("defs") + "/h.automation.json";
    // 100000 open brackets are far deeper than Qt's JSON parser accepts, so this must end as a
    // parse error and not exhaust the stack.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // `parses` says whether the bytes get past the JSON parser, not whether the definition is
    // valid: the rows with true may still hold errors, and the loop doesn't check their result.
    // The row with the NUL byte passes its length, 11, because a plain C string would end at the
    // NUL after six characters.
    const struct {
        const char* label;
        QByteArray bytes;
        bool parses;
    } definitions[] = {
        {"nesting", deep, false},
        {"nul bytes", QByteArray("{\"id\":\0\"d\"}", 11), false},
        {"bad utf-8", "{\"id\":\"\xff\xfe\",\"name\":\"\xc3\",\"nodes\":[]}", true},
        {"huge numbers", R"({"id":"d","name":"D","version":1e308,"policies":{"default_timeout_sec":-1e308},
                             "nodes":[{"id":"a","type":"t","config":{"n":1e308}}]})", true},
        {"wrong kinds", R"({"id":5,"name":[],"inputs":{},"nodes":[5,null,[]],"connections":[{"from":5,"to":{"node":[]}}],
                            "policies":[],"outputs":"x"})", true},
    };
    for (const auto& row : definitions) {
        write(defPath, row.bytes);
        AutomationDefinition loaded;
        AutomationValidation validation;
        const bool ok = loadAutomationDefinitionFile(defPath, loaded, validation);
        if (!row.parses) {
            EXPECT_FALSE(ok) << row.label;
            ASSERT_EQ(validation.messages.size(), 1) << row.label;
            EXPECT_TRUE(validation.messages[0].message.contains(defPath)) << row.label;
        }
        // Version 1e308 and timeout -1e308 must end as usable positive values. The checks hold for
        // the rejected rows as well, since a new definition starts with version 1 and a timeout of
        // 60.
        EXPECT_GE(loaded.version, 1) << row.label;
        EXPECT_GE(loaded.policies.defaultTimeoutSec, 1) << row.label;
        automationDefinitionText(loaded);
        automationValidationText(validation);
    }

    // Each manifest field has the wrong kind or an impossible size; the summary checks at the end
    // show what each one falls back to.
    const QString dir = bundle("20260101-000000-000-bbbbbbbb",
                               R"({"status":7,"timeout_sec":1e300,"run_dir":"../../x","ok":"yes","cancel_requested":1})");
    // 1e19 is above the largest 64-bit signed integer, about 9.22e18, so a plain cast would be
    // undefined. The bare 5 and the step without an id check that odd entries don't stop the
    // inspection.
    write(dir + "/trace.json", R"({"steps":[{"node_id":"a","duration_ms":1e19},{"node_id":"b","duration_ms":-1e19},
        {"node_id":"c","duration_ms":-0.5},{"node_id":"d","duration_ms":1e300},5,{"warnings":[1,{}],"output":[]}],
        "stdout":{"x":1}})");
    AutomationRunInspection inspection;
    QString error;
    ASSERT_TRUE(inspectAutomationRun(dir, inspection, &error)) << error.toStdString();
    const QString trace = automationTraceText(inspection, true);
    EXPECT_TRUE(trace.contains("1. a [-] - (10000000000000000000 ms)")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("2. b [-] - (-10000000000000000000 ms)"));
    EXPECT_TRUE(trace.contains("3. c [-] - (0 ms)"));
    // 1e300 has 301 digits, and as a double it isn't a round number, so the pattern fixes the
    // leading 1 and the length but not the digits.
    EXPECT_TRUE(trace.contains(QRegularExpression("\n4\\. d \\[-\\] - \\(1[0-9]{300} ms\\)\n"))) << trace.toStdString();
    const QList<AutomationRunSummary> runs = listAutomationRuns(-1);
    ASSERT_EQ(runs.size(), 1);
    // The number 7 is no status text and reads as unknown, and 1e300 fits no timeout and reads as
    // 0. The text "yes" and the number 1 are not JSON booleans, so both flags stay false.
    EXPECT_EQ(runs[0].status, "unknown");
    EXPECT_EQ(runs[0].timeoutSec, 0);
    EXPECT_FALSE(runs[0].ok);
    EXPECT_FALSE(runs[0].cancelRequested);
    EXPECT_EQ(runs[0].runDir, "../../x"); // shown, never written to
    automationRunsText(runs);
}

// Numbers of any size in a step's output read as nothing, never as a conversion out of range.
TEST(AutomationRunResultReports, NumbersBeyondTheIntegerRangeReadAsZero) {
    AutomationStepRecord step;
    step.nodeId = "s";
    step.output = QJsonObject{{"state", "enabled"}, {"total_tasks", 1e300}, {"active_tasks", -1e19}};
    EXPECT_EQ(interestingStepResultLines(step), QStringList({"- s: scheduler enabled, 0 active / 0 total"}));
    // Tests the exact edge: 9223372036854775808 is 2^63, one more than the largest qint64, and
    // reads as 0, while -2^63 is the smallest qint64 and is kept. Without a `state` the line says
    // that the status is unknown.
    step.output = QJsonObject{{"total_tasks", 9223372036854775808.0}, {"active_tasks", -9223372036854775808.0}};
    EXPECT_EQ(interestingStepResultLines(step),
              QStringList({"- s: scheduler status unknown, -9223372036854775808 active / 0 total"}));
}

} // namespace
