/*
 * Checks the text report of a run and the bookkeeping beneath it without running anything. Records
 * are filled in by hand, with steps parsed from small JSON texts, and passed to the header, digest
 * and report functions. The report is the header followed by the sections that have something to
 * say, so the header is pinned exactly and the later tests look at the end of the text. The last
 * test covers `addStep`, which settles a step's status and gathers its messages and output in the
 * record.
 */
#include "AutomationRunsFixture.h"
#include "AutomationRunResultReports.h"

using namespace brantel::automation;

namespace {

// Text that is not a JSON object yields an empty output and no error, so a typing mistake in a row
// behaves like `{}`.
AutomationStepRecord step(const QString& id, const QByteArray& output, AutomationStepStatus status = AutomationStepStatus::Ok) {
    AutomationStepRecord record;
    record.nodeId = id;
    record.status = status;
    record.output = QJsonDocument::fromJson(output).object();
    return record;
}

// Pins the header's layout to the letter, first with unset fields, where the definition and
// repository show `-`, then with steps.
TEST(AutomationRunResultReports, HeaderListsTheRunAndOneLinePerStep) {
    AutomationRunRecord record;
    record.runId = "r1";
    record.status = "succeeded";
    record.endReason = "completed";
    record.timeoutSec = 60;
    record.trigger = "console";
    record.runDir = "/runs/r1";
    EXPECT_EQ(automationRunHeaderText(record),
              "Automation Run\n==============\nRun Id     : r1\nDefinition : - (-)\nStatus     : succeeded\n"
              "End Reason : completed\nDry Run    : no\nTimeout    : 60 sec\nCancel Req : no\nRepo       : -\n"
              "Trigger    : console\nRun Dir    : /runs/r1\nSteps      : 0");

    record.definitionName = "Hello";
    record.definitionId = "hello";
    // The second step is odd on purpose: a blank id is shown as `-`, the cast value 7 as `error`
    // and the missing summary as `-`, which gives the line `- - [error] -`.
    record.steps << step("a", "{}", AutomationStepStatus::Skipped) << step(" ", "{}", AutomationStepStatus(7));
    record.steps[0].summary = " Would run ";
    const QString header = automationRunHeaderText(record);
    EXPECT_TRUE(header.contains("\nDefinition : Hello (hello)\n"));
    EXPECT_TRUE(header.endsWith("Steps      : 2\n\nStep Summary:\n- a [skipped] Would run\n- - [error] -"));
    // Nothing to digest: the report is the header alone.
    EXPECT_EQ(automationRunReportText(record), header);
}

// A digest is recognised by the fields an output has, not by the type of the step, so a row needs
// nothing but its JSON. The `n` in the expected lines is the step's id.
TEST(AutomationRunResultReports, DigestsReadEveryKnownOutputShape) {
    struct Row {
        const char* name;
        QByteArray output;
        QStringList lines;
    };
    // Lists of names are cut after five: seven branches give the count 7, then `b1` to `b5` and
    // `...`. A clean work tree goes unmentioned, with `CLEAN` matched in either case, while `1
    // modified` is shown. Missing values become `-` or 0. A callback with a status but neither
    // action nor summary yields no line, and neither does stdout made of blank lines.
    const Row rows[] = {
        {"empty output", "{}", {}},
        {"message", R"({"message": " hi "})", {"- n: hi"}},
        {"clean repository", R"({"repo_name": "r", "branch": "main", "sync_state": "in-sync", "working_tree_summary": "CLEAN"})",
         {"- n: r on main, in-sync"}},
        {"dirty with remote", R"({"repo_name": "r", "sync_state": "ahead", "working_tree_summary": "1 modified", "remote_name": "origin"})",
         {"- n: r on -, ahead, 1 modified, remote origin"}},
        {"seven branches",
         R"({"repo_name": "r", "current_branch": "b1", "branches": [{"name": "b1"}, {"name": "b2"}, {"name": "b3"},
             {"name": "b4"}, {"name": "b5"}, {"name": "b6"}, {"name": "b7"}]})",
         {"- n: r on -, -", "- n: 7 branch(es), current b1, b1, b2, b3, b4, b5, ..."}},
        {"branches without names", R"({"branches": [{}, {"x": 1}]})", {"- n: 2 branch(es)"}},
        {"remotes", R"({"default_remote": "origin", "remotes": [{"name": "origin"}, {"name": "up"}]})",
         {"- n: 2 remote(s), default origin, origin, up"}},
        {"scheduler", R"({"state": "running", "total_tasks": 3, "active_tasks": 1})", {"- n: scheduler running, 1 active / 3 total"}},
        {"scheduler without state or total", R"({"active_tasks": 2})", {"- n: scheduler status unknown, 2 active / 0 total"}},
        {"callbacks",
         R"({"callbacks": [{"action": "repo.status", "status": "ok", "summary": "r: in-sync"}, {"status": "error"},
             {"summary": "only summary"}]})",
         {"- n callback repo.status [ok] r: in-sync", "- n callback - [-] only summary"}},
        {"stdout first line", R"({"stdout_text": "\n\n first \nsecond"})", {"- n stdout: first"}},
        {"stdout blank", R"({"stdout_text": " \n \n"})", {}},
        {"repeated lines once", R"({"message": "x", "callbacks": [{"action": "a", "summary": "s"}, {"action": "a", "summary": "s"}]})",
         {"- n: x", "- n callback a [-] s"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(interestingStepResultLines(step("n", row.output)), row.lines);
    }
    // The bounds of the limit: nothing to join gives an empty text, and two names under a limit of
    // 2 get no `...`.
    EXPECT_EQ(joinLimited({}, 5), "");
    EXPECT_EQ(joinLimited({"a", "b"}, 2), "a, b");
}

TEST(AutomationRunResultReports, ReportAddsResultsWarningsAndErrors) {
    AutomationRunRecord record;
    record.runId = "r";
    // Both steps say `x`, yet both lines are kept, because repeats are dropped as whole lines
    // within a step and these differ in the step id.
    record.steps << step("a", R"({"message": "x"})") << step("b", R"({"message": "x"})");
    record.warnings << "[a] careful";
    const QString report = automationRunReportText(record);
    // Matching the end of the text also shows that nothing follows the warnings while the record
    // has no errors. Once one is added, its section comes last.
    EXPECT_TRUE(report.endsWith("\n\nInteresting Results:\n- a: x\n- b: x\n\nWarnings:\n[a] careful"));
    EXPECT_FALSE(report.contains("Errors:"));
    record.errors << "[b] broken";
    EXPECT_TRUE(automationRunReportText(record).endsWith("\n\nWarnings:\n[a] careful\n\nErrors:\n[b] broken"));
}

// Filing a step can change its status: a warning turns `Ok` into `Warning` and an error turns it
// into `Error`. `Skipped` stays as it is even with an error, though that error still reaches the
// record.
TEST(AutomationRunResultReports, AddStepSettlesAndFilesTheStep) {
    AutomationRunRecord record;
    AutomationStepRecord warned = step("w", R"({"k": 1})");
    warned.warnings << "soft";
    AutomationStepRecord skipped = step("s", "{}", AutomationStepStatus::Skipped);
    skipped.errors << "ignored status";
    AutomationStepRecord failed = step("e", "{}");
    failed.errors << "hard";
    record.addStep("w", warned);
    record.addStep("s", skipped);
    record.addStep("e", failed);
    // Reuses the key `w`. The step is appended as a fourth one, whereas its output takes the place
    // of the first one's.
    record.addStep("w", step("w", R"({"k": 2})"));
    ASSERT_EQ(record.steps.size(), 4);
    EXPECT_EQ(record.steps[0].status, AutomationStepStatus::Warning);
    EXPECT_EQ(record.steps[1].status, AutomationStepStatus::Skipped);
    EXPECT_EQ(record.steps[2].status, AutomationStepStatus::Error);
    EXPECT_EQ(record.steps[3].status, AutomationStepStatus::Ok);
    // Messages are collected in the order the steps were added, each with its step's key in
    // brackets in front.
    EXPECT_EQ(record.warnings, QStringList({"[w] soft"}));
    EXPECT_EQ(record.errors, QStringList({"[s] ignored status", "[e] hard"}));
    // A later output under the same key replaces the earlier; empty outputs are not filed.
    EXPECT_EQ(record.outputs, QJsonDocument::fromJson(R"({"w": {"k": 2}})").object());
}

} // namespace
