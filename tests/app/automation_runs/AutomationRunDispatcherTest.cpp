/*
 * Drives whole automation runs through the fixture's `run()` and compares the returned outcome
 * with what the run left on disk. A test writes definitions or Ez sources into a temporary
 * repository or the current folder, dispatches a target, then reads the outcome's `data` JSON and,
 * where a run folder was made, its manifest, trace and stdout files. Target lookup depends on the
 * process's current directory, so the fixture class moves it before a test and puts it back
 * afterwards. A request refused up front has no `run` object in `data`, while a run that began and
 * failed has one with status `failed`.
 */
#include "AutomationRunsFixture.h"

#include <QDirIterator>
#include <QTimer>

#include <climits>

using namespace brantel::automation;
using brantel::test::AutomationRunsTest;
using brantel::test::RepoBuilder;

namespace {

// Pins the current directory for the length of a test. Without it, a file that happens to lie
// where the test program was started could satisfy a target such as `nothere`.
class DispatcherTest : public AutomationRunsTest {
protected:
    void SetUp() override {
        // Relative targets fall back to the current folder; keep that one the test's own.
        QDir().mkpath(path("cwd"));
        // Saved before the switch, because TearDown must return to the folder that was current
        // when the test began. The folder is created first, since `setCurrent` fails on a path
        // that does not exist.
        previous = QDir::currentPath();
        QDir::setCurrent(path("cwd"));
    }
    // Leaving the folder here also lets it be deleted on platforms that refuse to remove a
    // process's current directory.
    void TearDown() override { QDir::setCurrent(previous); }

    // Gives an empty list both for a runs root without folders and for a root that was never
    // created, so either counts as "no run was made". Plain files in the root are not listed.
    static QStringList runFolders() {
        return QDir(automationRunsRootPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString previous;
};

TEST_F(DispatcherTest, HelloRunsToTheEndAndLeavesItsBundle) {
    RepoBuilder repo = repository("r");
    // One node prints a fixed text and the other reads the repository, so the stdout file and the
    // trace can be checked apart: only `hi` is expected in `stdout.json`, while the trace holds
    // two steps.
    definition(repo.path(), "hello", R"({"id": "say", "type": "console.output", "config": {"message": "hi"}},
                                       {"id": "status", "type": "repo.status"})");
    const AutomationRunOutcome outcome = run("hello", repo.path());
    EXPECT_TRUE(outcome.accepted);
    // An assertion, because the checks below read the bundle of a finished run and would only add
    // noise after a failure. The joined errors serve as the message.
    ASSERT_TRUE(outcome.ok) << outcome.errors.join('\n').toStdString();
    EXPECT_EQ(outcome.status, "succeeded");
    EXPECT_EQ(outcome.runId.size(), 28);
    EXPECT_TRUE(isAutomationRunId(outcome.runId));
    EXPECT_EQ(outcome.definitionId, "hello");
    EXPECT_EQ(outcome.definitionName, "hello flow");
    EXPECT_EQ(outcome.repoPath, repo.path());
    EXPECT_TRUE(outcome.text.startsWith("Automation Run\n"));
    // `data` tells the run a second time as JSON; its status and run id must agree with the
    // outcome's own fields.
    EXPECT_EQ(outcome.data.value("run").toObject().value("status").toString(), "succeeded");
    // Neither the request nor the definition sets a limit here, so 60 is the fallback.
    EXPECT_EQ(outcome.data.value("resolved_timeout_sec").toInt(), 60);
    EXPECT_EQ(outcome.data.value("run_artifacts").toObject().value("run_id").toString(), outcome.runId);

    const QString runDir = automationRunDirectory(outcome.runId);
    // `isFile` rather than a check for existence, since a folder of the same name must not pass.
    for (const char* name : {"manifest.json", "definition.json", "invocation.json", "trace.json", "stdout.json", "result.json"})
        EXPECT_TRUE(QFileInfo(runDir + "/" + name).isFile()) << name;
    const QJsonObject manifest = readObject(runDir + "/manifest.json");
    EXPECT_EQ(manifest.value("end_reason").toString(), "completed");
    EXPECT_EQ(manifest.value("status").toString(), "succeeded");
    // This file is a bare array with an entry for each output, so `readObject` would return an
    // empty object for it.
    EXPECT_EQ(readArray(runDir + "/stdout.json"), QJsonArray({"hi"}));
    const QJsonArray steps = readObject(runDir + "/trace.json").value("steps").toArray();
    ASSERT_EQ(steps.size(), 2);
    // The summary is derived from the step's own output: with a `sync_state` of `in-sync` it would
    // read `r: in-sync`. Comparing the two fields keeps the test free of the state's actual
    // wording.
    EXPECT_EQ(steps[1].toObject().value("summary").toString(), "r: " + steps[1].toObject().value("output").toObject().value("sync_state").toString());
}

// Runs one definition twice. Its `safe-write` action is refused in a normal run, which then fails,
// and is merely skipped in a dry run, which ends ok. Both runs do begin, so the refusal arrives as
// a step error with the node id `[f]` in front.
TEST_F(DispatcherTest, NonReadOnlyNodesFailOrAreSkippedInADryRun) {
    RepoBuilder repo = repository("r");
    definition(repo.path(), "sync", R"({"id": "f", "type": "sync.fetch"})");
    const AutomationRunOutcome refused = run("sync", repo.path());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status, "failed");
    EXPECT_EQ(refused.errors, QStringList({"[f] Phase 4B currently executes read-only actions only. `sync.fetch` is `safe-write`."}));

    const AutomationRunOutcome dry = run("sync", repo.path(), [](AutomationRunRequest& r) { r.dryRun = true; });
    EXPECT_TRUE(dry.ok);
    EXPECT_EQ(dry.status, "dry-run");
    const QJsonObject stepJson = dry.data.value("run").toObject().value("steps").toArray().first().toObject();
    EXPECT_EQ(stepJson.value("status").toString(), "skipped");
    EXPECT_EQ(stepJson.value("summary").toString(), "Would execute `sync.fetch` during a non-read-only runner phase.");
}

// Covers requests turned down before a run begins. Such an outcome is accepted but not ok, has one
// error and no run id, and leaves the runs root without a folder.
TEST_F(DispatcherTest, RefusedRequestsLeaveNoRunFolder) {
    RepoBuilder repo = repository("r");
    definition(repo.path(), "plain", R"({"id": "a", "type": "console.output", "config": {"message": "m"}})");
    // `extra` is pasted between the name and the nodes, so it brings its own trailing comma. The
    // value is written `EZ` but errorA quotes it as `ez`, which shows that its case does not
    // matter.
    definition(repo.path(), "ezdef", R"({"id": "a", "type": "console.output"})", R"("authoring_backend": "EZ",)");
    write(repo.path() + "/build.ez", "MAIN\n");
    // Lies outside `.brantel/automation`, so it is reached as a path and not by discovery. That is
    // what separates error D from A, and E from B.
    write(repo.path() + "/file.automation.json",
          R"({"id": "file", "name": "File", "authoring_backend": "ez", "nodes": []})");
    write(repo.path() + "/broken.json", R"({"name": "no id", "nodes": []})");
    // The five texts depend on what the target is and which engine is asked for. A and B concern
    // discovered definitions, C an Ez source given to the JSON engine, D and E a definition file
    // named by path. Rows D and E use the same file: left to choose, the dispatcher objects to the
    // declared backend; asked for `ez`, it objects to the kind of path.
    const char* const errorA = "This discovered definition declares `authoring_backend: ez`";
    const char* const errorB = "The Ez backend currently expects a direct `.ez` or `.d` source path. Discovered";
    const char* const errorC = "`--engine json` cannot execute Ez source files directly.";
    const char* const errorD = "This definition declares `authoring_backend: ez`";
    const char* const errorE = "The Ez backend currently expects a direct `.ez` or `.d` source path. Automation IR";
    struct Row {
        const char* name;
        QString target;
        QString engine;
        QString error; // the start of the one error
    };
    // The first row is wrong twice, with a blank target and an unknown engine, yet one error is
    // expected: the target is checked first. `AUTO` in row D must be taken as `auto`, otherwise
    // that row would end in the `--engine` message.
    const Row rows[] = {
        {"empty target, bad engine", "  ", "bogus", "`automation run` requires a definition id or definition file path."},
        {"bad engine", "plain", "python", "`--engine` must be `auto`, `json`, or `ez`."},
        {"missing", "nothere", "auto", "Automation definition `nothere` was not found."},
        {"A", "ezdef", "auto", errorA},
        {"B", "plain", "ez", errorB},
        {"C", "build.ez", "json", errorC},
        {"D", "file.automation.json", "AUTO", errorD},
        {"E", "file.automation.json", "ez", errorE},
        {"validation error", "broken.json", "json", "id: Automation definitions require a non-empty `id`."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AutomationRunOutcome outcome = run(row.target, repo.path(), [&](AutomationRunRequest& r) { r.engine = row.engine; });
        // `accepted` stays true although nothing was run; the refusal shows in `ok`, the errors
        // and the empty run id.
        EXPECT_TRUE(outcome.accepted);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.runId.isEmpty());
        ASSERT_EQ(outcome.errors.size(), 1) << outcome.errors.join('\n').toStdString();
        EXPECT_TRUE(outcome.errors.first().startsWith(row.error)) << outcome.errors.first().toStdString();
        // The keys must be absent, not null: `contains` is also true for a key whose value is
        // null.
        EXPECT_FALSE(outcome.data.contains("run"));
        EXPECT_FALSE(outcome.data.contains("resolved_timeout_sec"));
    }
    // Checked once after the loop, so it speaks for all nine rows together.
    EXPECT_TRUE(runFolders().isEmpty());

    // `isNull` is false for a missing key, so this demands that `requested_target` and `path` are
    // present and null. The unknown engine is handed back as `bogus`, while the resolved one is
    // still `json`.
    const AutomationRunOutcome empty = run("", repo.path(), [](AutomationRunRequest& r) { r.engine = "bogus"; });
    EXPECT_TRUE(empty.data.value("requested_target").isNull());
    EXPECT_TRUE(empty.data.value("path").isNull());
    EXPECT_EQ(empty.data.value("resolved_engine").toString(), "json");
    EXPECT_EQ(empty.data.value("requested_engine").toString(), "bogus");
    EXPECT_TRUE(empty.data.value("validation").isObject());
    // A missing target still names its first candidate: the repository's.
    EXPECT_EQ(run("nothere", repo.path()).data.value("path").toString(), repo.path() + "/nothere");
}

// Lookup goes from discovered ids to the repository and then to the current folder. Files that
// share a name carry different ids, so `definitionId` tells which of them was used.
TEST_F(DispatcherTest, TargetsResolveByIdThenRepositoryThenCurrentFolder) {
    RepoBuilder repo = repository("r");
    const QByteArray say = R"({"id": "a", "type": "console.output", "config": {"message": "m"}})";
    definition(repo.path(), "twin", say);
    // A file named like the id, in the current folder: the discovered id wins.
    write(path("cwd") + "/twin", R"({"id": "file-twin", "name": "x", "nodes": []})");
    write(repo.path() + "/X.JSON", R"({"id": "upper", "name": "Upper", "nodes": []})");
    write(path("cwd") + "/X.JSON", R"({"id": "cwd-upper", "name": "Cwd", "nodes": []})");
    write(path("cwd") + "/only-here.json", R"({"id": "cwd-only", "name": "Cwd", "nodes": []})");
    // Has no suffix that would mark it as a path. The word is tried as an id and, as no definition
    // has that id, ends up naming this file.
    write(repo.path() + "/bare-word", R"({"id": "bare", "name": "Bare", "nodes": []})");
    struct Row {
        const char* name;
        QString target;
        QString id;
    };
    // `TWIN` must find the id `twin` despite its case. On a file system that ignores case it also
    // names the file in the current folder, and the id still has to win.
    const Row rows[] = {
        {"id before a file", "TWIN", "twin"},
        {"capital suffix is a path, repository first", "X.JSON", "upper"},
        {"current folder after the repository", "only-here.json", "cwd-only"},
        {"unknown id names a file", "bare-word", "bare"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AutomationRunOutcome outcome = run(row.target, repo.path());
        // The files in these rows have an empty `nodes` list, and a run without steps is expected
        // to end ok.
        EXPECT_TRUE(outcome.ok) << outcome.errors.join('\n').toStdString();
        EXPECT_EQ(outcome.definitionId, row.id);
    }
}

// Shows how the limit is settled: a definition's default of 0 counts as unset and gives 60, a
// default of 40 is taken as it is, and a limit in the request goes before the definition's 40.
TEST_F(DispatcherTest, TimeLimitsAndEntry) {
    RepoBuilder repo = repository("r");
    definition(repo.path(), "zero", R"({"id": "a", "type": "console.output", "config": {"message": "m"}})",
               R"("policies": {"default_timeout_sec": 0},)");
    definition(repo.path(), "forty", R"({"id": "a", "type": "console.output", "config": {"message": "m"}})",
               R"("policies": {"default_timeout_sec": 40},)");
    EXPECT_EQ(run("zero", repo.path()).data.value("resolved_timeout_sec").toInt(), 60);
    EXPECT_EQ(run("forty", repo.path()).data.value("resolved_timeout_sec").toInt(), 40);
    // INT_MAX seconds are 2,147,483,647,000 milliseconds, which do not fit in 32 bits. Were the
    // limit converted in an `int`, it would overflow and could end the run at once, so the run
    // must succeed as well as report the number unchanged.
    const AutomationRunOutcome big = run("forty", repo.path(), [](AutomationRunRequest& r) {
        r.timeoutSec = INT_MAX;
        r.entry = " start ";
    });
    EXPECT_TRUE(big.ok);
    EXPECT_EQ(big.status, "succeeded");
    EXPECT_EQ(big.data.value("resolved_timeout_sec").toInt(), INT_MAX);
    EXPECT_EQ(big.data.value("requested_timeout_sec").toInt(), INT_MAX);
    // The entry was given as ` start ` and must come back trimmed, both as the requested value and
    // in the definition that was run.
    EXPECT_EQ(big.data.value("requested_entry").toString(), "start");
    EXPECT_EQ(big.data.value("definition").toObject().value("entry").toString(), "start");
}

// A target ending in `.ez` needs no definition file and no engine in the request: the id `build`
// comes from the file name and the entry is `MAIN`. The text is no valid program, so the run
// begins and then fails in its compile step.
TEST_F(DispatcherTest, EzSourcesRunOnTheEzSessionRunner) {
    RepoBuilder repo = repository("r");
    write(repo.path() + "/build.ez", "MAIN\n");
    const AutomationRunOutcome outcome = run("build.ez", repo.path());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.status, "failed");
    EXPECT_EQ(outcome.definitionId, "build");
    EXPECT_EQ(outcome.data.value("resolved_engine").toString(), "ez");
    EXPECT_EQ(outcome.data.value("definition").toObject().value("entry").toString(), "MAIN");
    // Two errors belong to one failure: the general compile message first, then the reason with
    // its place in the user's own file. The size is asserted because `at(1)` must not be called on
    // a shorter list.
    ASSERT_EQ(outcome.errors.size(), 2);
    EXPECT_TRUE(outcome.errors.first().startsWith("[compile] Compilation failed for ")) << outcome.errors.first().toStdString();
    EXPECT_TRUE(outcome.errors.at(1).startsWith("[compile] " + repo.path() + "/build.ez:")) << outcome.errors.at(1).toStdString();

    // Called directly with a path at which nothing was written, so the result rests on the text of
    // the path alone. The doubled slash is harmless, the name keeps `My Flow (draft)`, the id
    // becomes `my-flow-draft` and the suffix `D` is stored as `d`.
    const AutomationDefinition implicit = implicitEzSourceDefinition(repo.path() + "//My Flow (draft).D", "");
    EXPECT_EQ(implicit.id, "my-flow-draft");
    EXPECT_EQ(implicit.name, "My Flow (draft)");
    EXPECT_EQ(implicit.extraRootKeys.value("source_suffix").toString(), "d");
    EXPECT_EQ(implicit.policies.safety, "read-only");
}

// The rows spell out the id rules. Letters are lowered, also outside ASCII; a run of spaces or
// brackets becomes one hyphen and is dropped at the end, so ` (` gives `-` and the last `)`
// nothing. Hyphens already present stay, even leading or doubled, as do `_` and `.`. When nothing
// remains, the id is `automation-ez-run`.
TEST_F(DispatcherTest, IdsFromFileNames) {
    const std::pair<const char*, const char*> rows[] = {
        {"My Flow (draft)", "my-flow-draft"}, {"a--b", "a--b"},   {"-lead", "-lead"},
        {"Ünï_.x", "ünï_.x"},                 {" ()! ", "automation-ez-run"}, {"a  b", "a-b"},
    };
    // Both columns are decoded as UTF-8, without which the `Ünï_.x` row would compare the wrong
    // characters.
    for (const auto& [in, out] : rows)
        EXPECT_EQ(automationIdFromFileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Breaks the bundle at two points: the run folder cannot be created, or it exists but a first
// write fails. In either case the outcome has no run id, yet `data` holds a `run` with status
// `failed`, unlike a refused request.
TEST_F(DispatcherTest, ABundleThatCannotStartIsSettledAsFailed) {
    RepoBuilder repo = repository("r");
    definition(repo.path(), "hello", R"({"id": "a", "type": "console.output", "config": {"message": "m"}})");
    {
        // A file in place of the runs root.
        QDir().mkpath(automationRootPath());
        // No folder can be created beneath a regular file, whatever rights the user running the
        // tests has; taking away write permission would not stop an administrator.
        write(automationRunsRootPath(), "not a folder");
        const AutomationRunOutcome outcome = run("hello", repo.path());
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.runId.isEmpty());
        ASSERT_EQ(outcome.errors.size(), 1);
        EXPECT_TRUE(outcome.errors.first().startsWith("Could not create automation run directory `"));
        EXPECT_EQ(outcome.data.value("run").toObject().value("status").toString(), "failed");
        // The next block creates a folder under this root, which needs the obstacle gone.
        QFile::remove(automationRunsRootPath());
    }
    {
        // The first status write fails: trace.json is a folder.
        const QString id = newAutomationRunId();
        // A folder cannot be opened as a file for writing, so the write of `trace.json` fails
        // while the manifest beside it can still be written. The run id has to be known beforehand
        // to put the folder there.
        QDir().mkpath(automationRunDirectory(id) + "/trace.json");
        // Captured by value, because the function stays in `runContext` after `id` has gone out of
        // scope.
        runContext.newRunId = [id] { return id; };
        const AutomationRunOutcome outcome = run("hello", repo.path());
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.runId.isEmpty());
        // From here to the end of the block this local name hides the fixture's `run()`, so the
        // dispatch has to come before it.
        const QJsonObject run = outcome.data.value("run").toObject();
        EXPECT_EQ(run.value("status").toString(), "failed");
        EXPECT_EQ(run.value("end_reason").toString(), "error");
        EXPECT_FALSE(run.value("finished_at_utc").toString().isEmpty());
        // The outcome names no run, so the folder is found through the id chosen above. The
        // manifest must not be left showing an unfinished run.
        EXPECT_EQ(readObject(automationRunDirectory(id) + "/manifest.json").value("status").toString(), "failed");
    }
}

// An Ez source that cannot be set up (here a folder named like one) is a failed run with its
// reason, in the outcome and in the bundle alike.
TEST_F(DispatcherTest, AnEzRunThatCannotStartIsFailedWithItsReason) {
    RepoBuilder repo = repository("r");
    // The path exists but is not a file, and the reason still reads `was not found`. The target is
    // absolute and lies outside the repository, so no lookup in either folder is involved.
    QDir().mkpath(path("x.ez"));
    const AutomationRunOutcome outcome = run(path("x.ez"), repo.path());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.status, "failed");
    const QString reason = "Ez source `" + path("x.ez") + "` was not found.";
    EXPECT_EQ(outcome.errors, QStringList({reason}));
    const QJsonObject result = outcome.data.value("run").toObject();
    EXPECT_EQ(result.value("status"), QJsonValue("failed"));
    EXPECT_EQ(result.value("end_reason"), QJsonValue("error"));
    // Comparing whole `QJsonValue`s also checks the type: a missing `ok` is undefined and differs
    // from `false`, while `toBool()` would return false for both.
    EXPECT_EQ(result.value("ok"), QJsonValue(false));
    // Here the outcome does have a run id, in contrast to the test before: the bundle had been
    // started, so the failure is recorded in it.
    const QJsonObject manifest = readObject(automationRunDirectory(outcome.runId) + "/manifest.json");
    EXPECT_EQ(manifest.value("status"), QJsonValue("failed"));
    EXPECT_EQ(manifest.value("errors"), QJsonValue(QJsonArray({reason})));
}

// Dispatching must be reentrant: the outer run processes events while it works, and a second run
// started from such an event goes from start to end inside the first. Each must keep its own id,
// trigger and output.
TEST_F(DispatcherTest, ARunStartedDuringAnotherRunsPumpSettlesOnItsOwn) {
    RepoBuilder repo = repository("r");
    definition(repo.path(), "outer", R"({"id": "a", "type": "console.output", "config": {"message": "one"}},
                                       {"id": "b", "type": "console.output", "config": {"message": "two"}})");
    definition(repo.path(), "inner", R"({"id": "x", "type": "console.output", "config": {"message": "inner"}})");
    AutomationRunOutcome inner;
    // Has to be set before the outer run, which does not return until it is done. The timer fires
    // when events are next processed, which is inside that run; if they were not, `inner` would
    // remain default-constructed and the id check below would fail.
    QTimer::singleShot(0, [&] { inner = run("inner", repo.path(), [](AutomationRunRequest& r) { r.trigger = "scheduler"; }); });
    const AutomationRunOutcome outer = run("outer", repo.path());
    EXPECT_TRUE(inner.ok);
    EXPECT_TRUE(outer.ok);
    EXPECT_NE(inner.runId, outer.runId);
    EXPECT_EQ(inner.definitionId, "inner");
    EXPECT_EQ(readObject(automationRunDirectory(inner.runId) + "/manifest.json").value("trigger").toString(), "scheduler");
    // Both runs were under way at the same time, so separate stdout files show that neither wrote
    // into the other's record.
    EXPECT_EQ(readArray(automationRunDirectory(outer.runId) + "/stdout.json"), QJsonArray({"one", "two"}));
    EXPECT_EQ(readArray(automationRunDirectory(inner.runId) + "/stdout.json"), QJsonArray({"inner"}));
}

// Two files that declare one id are no reason to refuse the run: one of them is used and the
// warning gives their number.
TEST_F(DispatcherTest, ADuplicateIdWarnsAndValidationWarningsReachTheOutcome) {
    RepoBuilder repo = repository("r");
    const QByteArray say = R"({"id": "a", "type": "console.output", "config": {"message": "m"}})";
    definition(repo.path(), "dup", say);
    // Written by hand, because `definition()` derives the file name from the id and would
    // overwrite the first file.
    write(repo.path() + "/.brantel/automation/other.automation.json",
          "{\"id\": \"dup\", \"name\": \"second\", \"nodes\": [" + say + "]}");
    const AutomationRunOutcome outcome = run("dup", repo.path());
    EXPECT_TRUE(outcome.ok);
    ASSERT_FALSE(outcome.warnings.isEmpty());
    EXPECT_TRUE(outcome.warnings.first().startsWith("Definition id `dup` is declared by 2 discovered files"));
}

} // namespace
