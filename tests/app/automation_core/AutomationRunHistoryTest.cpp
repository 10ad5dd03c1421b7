/*
 * Drives the run listing, reference lookup, inspection, locking and text reports against bundles
 * written to disk, and checks both the returned values and the bytes left behind. A test usually
 * builds a run folder, takes or withholds its lock, then reads it back through listing or
 * inspection. Reading is not passive: an unfinished run in the runs root whose lock is free gets
 * rewritten as interrupted during the read. So the order of locking, reading and unlocking decides
 * what later assertions see. Several tests also count on the runs root being empty when they
 * start.
 */
#include "AutomationStoreFixture.h"

#include <QJsonArray>
#include <QMap>
#include <QProcess>

#include "AutomationRunHistory.h"
#include "AutomationRunLock.h"
#include "AutomationRunRecord.h"
#include "AutomationRunReports.h"
#include "AutomationRunStore.h"

using namespace brantel::automation;
using brantel::test::AutomationStoreTest;

namespace {

// Pastes `extra` in as raw JSON members without escaping, so callers must pass well-formed text
// with no leading comma. For example, status `running` with extra `"run_id":"x"` gives
// `{"status":"running","run_id":"x"}`, while an empty extra leaves the comma out so that the
// result still parses.
QByteArray manifest(const char* status, const char* extra = "") {
    return QByteArray("{\"status\":\"") + status + "\"" + (extra[0] ? "," : "") + extra + "}";
}

// Six entries go into the runs root and four come back: the dot folder and the plain file are
// skipped, while folders with a missing or broken manifest are still listed. The limit is -1 for
// no limit and 0 for no runs.
TEST_F(AutomationStoreTest, ListingIsNewestFirstWithIncompleteUnknownAndMarkers) {
    EXPECT_TRUE(listAutomationRuns(-1).isEmpty());
    // The padded id must come back trimmed as `d`. The fractional timeout must read as 0, not be
    // rounded or cut to 12.
    bundle("20260101-000000-000-aaaaaaaa", manifest("succeeded", R"("definition_id":" d ","timeout_sec":12.5)"));
    bundle("20260102-000000-000-bbbbbbbb", "");
    const QString bad = bundle("20260103-000000-000-cccccccc", "{not json");
    // An empty `run_id` falls back to the last part of `run_dir`, giving `r1`, and the absent
    // status becomes `unknown`.
    bundle("20260104-000000-000-dddddddd", R"({"run_id":"","cancel_requested":false,"run_dir":"/elsewhere/r1"})");
    // The marker sits in the stored folder, not in the `/elsewhere/r1` folder the manifest names,
    // and it outweighs the manifest's `cancel_requested` of false.
    write(automationRunsRootPath() + "/20260104-000000-000-dddddddd/cancel.request", "x\n");
    bundle(".hidden", manifest("running"));
    write(automationRunsRootPath() + "/stray.json", "{}");

    const QList<AutomationRunSummary> runs = listAutomationRuns(-1);
    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[0].runDir, "/elsewhere/r1"); // the manifest's run_dir wins
    EXPECT_EQ(runs[0].runId, "r1");
    EXPECT_EQ(runs[0].status, "unknown");
    EXPECT_TRUE(runs[0].cancelRequested);
    EXPECT_EQ(runs[1].status, "incomplete");
    EXPECT_EQ(runs[1].runDir, bad);
    EXPECT_EQ(runs[2].status, "incomplete");
    EXPECT_EQ(runs[2].runId, "20260102-000000-000-bbbbbbbb");
    EXPECT_EQ(runs[2].timeoutSec, 0);
    EXPECT_EQ(runs[3].definitionId, "d");
    EXPECT_EQ(runs[3].timeoutSec, 0);
    EXPECT_EQ(listAutomationRuns(0).size(), 0);
    EXPECT_EQ(listAutomationRuns(3).size(), 3);
    EXPECT_EQ(listAutomationRuns(1).first().runId, "r1");

    QString error;
    AutomationRunInspection inspection;
    // Listing tolerates an unparsable manifest and shows the run as incomplete, but inspecting the
    // same folder fails with an error that names the file.
    EXPECT_FALSE(inspectAutomationRun(bad, inspection, &error));
    EXPECT_TRUE(error.startsWith(QString("Could not parse JSON from `%1/manifest.json`: ").arg(bad))) << error.toStdString();

    const QJsonObject json = runs[0].toJson();
    EXPECT_EQ(json.value("run_id"), QJsonValue("r1"));
    AutomationRunSummary blank;
    // An unset run id is written as JSON null rather than as an empty string, so readers of the
    // JSON can tell it is absent.
    EXPECT_EQ(blank.toJson().value("run_id"), QJsonValue(QJsonValue::Null));

    // A link to a run folder lists as a run; a link to a file does not.
    const QString root = automationRunsRootPath();
    ASSERT_TRUE(QFile::link(root + "/20260101-000000-000-aaaaaaaa", root + "/20260109-000000-000-eeeeeeee"));
    ASSERT_TRUE(QFile::link(root + "/stray.json", root + "/20260110-000000-000-ffffffff"));
    // The four earlier runs plus the folder link make five. The linked manifest holds no `run_id`,
    // so the id is the link's own name while the definition id comes from the target. `r1` is no
    // longer first although it sorts above any id that starts with a digit, so the order does not
    // follow the run id.
    const QList<AutomationRunSummary> linked = listAutomationRuns(-1);
    ASSERT_EQ(linked.size(), 5);
    EXPECT_EQ(linked[0].runId, "20260109-000000-000-eeeeeeee");
    EXPECT_EQ(linked[0].definitionId, "d");
}

// `latest` and `active` are keywords matched without regard to case or surrounding blanks; other
// text is taken as a path or a run id. Each failing keyword has its own message, which is why
// `error` is checked after each call.
TEST_F(AutomationStoreTest, ReferencesResolveLatestActiveDirectoriesFilesAndIds) {
    QString error;
    EXPECT_EQ(resolveAutomationRunRef("  ", &error), "");
    EXPECT_EQ(error, "An automation run id or run directory is required.");
    EXPECT_EQ(resolveAutomationRunRef("latest", &error), "");
    EXPECT_EQ(error, "No automation runs have been recorded yet.");
    EXPECT_EQ(resolveAutomationRunRef("ACTIVE", &error), "");
    EXPECT_EQ(error, "No active automation runs were found.");

    // The upper-case status still counts as an active one. The run also needs its lock held,
    // below, or the lookup of `active` would settle it as interrupted and find nothing.
    const QString older = bundle("20260101-000000-000-aaaaaaaa", manifest("CANCELLING"));
    const QString newer = bundle("20260102-000000-000-bbbbbbbb", manifest("succeeded"));
    AutomationRunLock lock;
    ASSERT_TRUE(lock.tryLock(older));
    // The two keywords must give different answers here: the newer run has finished, so `latest`
    // picks it while `active` passes over it to the older, locked one.
    EXPECT_EQ(resolveAutomationRunRef(" LaTeSt ", &error), newer);
    EXPECT_EQ(resolveAutomationRunRef("active", &error), older);
    EXPECT_EQ(resolveAutomationRunRef(newer + "/manifest.json", &error), newer);
    EXPECT_EQ(resolveAutomationRunRef(newer + "/", &error), newer);
    // Resolving a plain word just places it under the runs root, without checking that the folder
    // exists. The existence check comes with the inspection below, so a resolved path is no proof
    // of a run.
    EXPECT_EQ(resolveAutomationRunRef("word", &error), automationRunsRootPath() + "/word");

    AutomationRunInspection inspection;
    EXPECT_FALSE(inspectAutomationRun("word", inspection, &error));
    EXPECT_EQ(error, QString("Automation run directory `%1` does not exist.").arg(automationRunsRootPath() + "/word"));
    ASSERT_TRUE(inspectAutomationRun("latest", inspection, &error));
    EXPECT_EQ(inspection.missingFiles,
              QStringList({"definition.json", "invocation.json", "trace.json", "result.json", "stdout.json"}));
    const QJsonObject json = inspection.toJson();
    // `toObject()` also yields an empty object for a null or absent value, so this rules out a
    // filled trace but does not tell `{}` from null.
    EXPECT_EQ(json.value("trace").toObject(), QJsonObject());
    EXPECT_EQ(json.value("run_artifacts").toObject().value("run_id"), QJsonValue("20260102-000000-000-bbbbbbbb"));

    const QString empty = bundle("20260103-000000-000-cccccccc", "");
    // A missing manifest is no error, unlike a malformed one: the inspection succeeds, reports the
    // run as incomplete and counts the manifest as the sixth missing file.
    ASSERT_TRUE(inspectAutomationRun(empty, inspection, &error));
    EXPECT_EQ(inspection.summary.status, "incomplete");
    EXPECT_EQ(inspection.missingFiles.size(), 6);

    // A bad trace ends the inspection there, keeping what came before.
    write(newer + "/definition.json", R"({"id":"d"})");
    write(newer + "/trace.json", "{\"steps\": [");
    write(newer + "/result.json", R"({"x":1})");
    EXPECT_FALSE(inspectAutomationRun(newer, inspection, &error));
    EXPECT_TRUE(error.startsWith(QString("Could not parse JSON from `%1/trace.json`: ").arg(newer)));
    EXPECT_EQ(inspection.definition.value("id"), QJsonValue("d"));
    // The result file on disk is valid and not empty, so an empty object here shows that reading
    // stopped at the trace, while the definition read earlier was kept.
    EXPECT_TRUE(inspection.result.isEmpty());
}

// Both manifests say `running`, and the lock alone tells a live run from a dead one. The held run
// must stay untouched on disk, and the other is rewritten by the first listing.
TEST_F(AutomationStoreTest, ActiveRunsWithoutALiveOwnerAreRecordedAsInterrupted) {
    const QString held = bundle("20260101-000000-000-aaaaaaaa", manifest("running", R"("run_id":"20260101-000000-000-aaaaaaaa")"));
    const QString dead = bundle("20260102-000000-000-bbbbbbbb",
                                manifest("running", R"("run_id":"20260102-000000-000-bbbbbbbb","errors":["e0"])"));
    AutomationRunLock lock;
    ASSERT_TRUE(lock.tryLock(held));
    // The lock seen through a second open in the same process is taken.
    AutomationRunLock second;
    EXPECT_FALSE(second.tryLock(held));
    // Separates a lock taken by someone else from other reasons for failing to get it. It
    // describes the `tryLock` attempt just before, so it has to be asked after that call.
    EXPECT_TRUE(second.heldByOther());

    const QList<AutomationRunSummary> runs = listAutomationRuns(-1);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].status, "interrupted");
    EXPECT_EQ(runs[0].endReason, "error");
    EXPECT_FALSE(runs[0].finishedAtUtc.isEmpty());
    EXPECT_EQ(runs[1].status, "running");
    const QJsonObject stored = readObject(dead + "/manifest.json");
    EXPECT_EQ(stored.value("status"), QJsonValue("interrupted"));
    // The interruption message is appended, so errors recorded before the run died stay in front
    // of it.
    EXPECT_EQ(stored.value("errors").toArray(),
              QJsonArray({"e0", "Automation run `20260102-000000-000-bbbbbbbb` was interrupted before it finished."}));
    EXPECT_EQ(readObject(held + "/manifest.json").value("status"), QJsonValue("running"));

    const QList<AutomationRunSummary> active = listActiveAutomationRuns(-1);
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].runDir, held);
    // With the lock gone, nothing on disk has changed yet and the manifest still says `running`.
    // The next read finds the lock free and settles the run, which the inspection then reports.
    lock.unlock();
    EXPECT_TRUE(listActiveAutomationRuns(-1).isEmpty());
    AutomationRunInspection inspection;
    ASSERT_TRUE(inspectAutomationRun(held, inspection));
    EXPECT_EQ(inspection.summary.status, "interrupted");
}

TEST_F(AutomationStoreTest, ALockHeldByAnotherProcessKeepsTheRunActive) {
    const QString dir = bundle("20260101-000000-000-aaaaaaaa", manifest("pending"));
    QProcess holder;
    // -o: the lock stays with flock itself, so killing it frees the lock at once.
    holder.start("flock", {"-n", "-o", AutomationRunLock::lockFilePath(dir), "-c", "echo locked; exec cat"});
    // The word `locked` is printed by the command flock starts once it has the lock, so waiting
    // for output makes sure the lock is in place before the listing. `cat` then blocks on its open
    // input and keeps the holder alive.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(listActiveAutomationRuns(-1).size(), 1);
    holder.kill();
    // `kill()` only sends the signal. Without this wait the next listing could run while the
    // process still holds its lock and find the run active.
    holder.waitForFinished(10000);
    // The kernel dropped the lock with the process.
    EXPECT_TRUE(listActiveAutomationRuns(-1).isEmpty());
    EXPECT_EQ(listAutomationRuns(1).first().status, "interrupted");
}

// The files of a folder, name and bytes, to tell that nothing there changed.
QMap<QString, QByteArray> folderBytes(const QString& dir) {
    QMap<QString, QByteArray> files;
    // Hidden files are included so that a leftover dot file would show up as a difference too.
    // Subfolders are not looked into.
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(dir + "/" + name);
        // A file that can't be opened is kept under its name with empty bytes, so a file appearing
        // or vanishing still changes the map.
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

// A bundle copied out of the runs root, with its lock free, is read and reported as interrupted,
// but nothing there is created or rewritten: not the lock file, not a document.
TEST_F(AutomationStoreTest, ReadsChangeNothingOutsideTheRunsRoot) {
    const QString id = "20260101-000000-000-aaaaaaaa";
    const QString outside = home->folder("copied") + "/" + id;
    write(outside + "/manifest.json", manifest("running", R"("run_id":"20260101-000000-000-aaaaaaaa")"));
    write(outside + "/trace.json", R"({"status":"running","finished_at_utc":null})");
    write(outside + "/result.json", R"({"status":"running","finished_at_utc":null})");
    // Taken before the first read, as reading is the step that could create a lock file or rewrite
    // a document. The same snapshot is compared again after each group of reads.
    const QMap<QString, QByteArray> before = folderBytes(outside);

    AutomationRunInspection inspection;
    ASSERT_TRUE(inspectAutomationRun(outside, inspection));
    EXPECT_EQ(inspection.summary.status, "interrupted");
    EXPECT_EQ(inspection.trace.value("status"), QJsonValue("interrupted"));
    EXPECT_EQ(inspection.result.value("status"), QJsonValue("interrupted"));
    // The stored result holds null and the stored manifest has no finish time at all, so the value
    // is supplied in memory. Both are taken from the same inspection, which must give its
    // documents one common time.
    EXPECT_EQ(inspection.result.value("finished_at_utc"), inspection.manifest.value("finished_at_utc"));
    ASSERT_TRUE(inspectAutomationRun(outside + "/trace.json", inspection));
    // A stored run whose manifest names the outside folder as its run folder.
    const QString stored = bundle("20260102-000000-000-bbbbbbbb",
                                  manifest("running", QByteArray("\"run_dir\":\"" + outside.toUtf8() + "\"").constData()));
    // The manifest points at the outside folder, so this read has two folders it could settle. It
    // must write to the one in the runs root and leave the one named by `run_dir` alone.
    EXPECT_EQ(listAutomationRuns(-1).size(), 1);
    EXPECT_TRUE(inspectAutomationRun("latest", inspection));
    EXPECT_FALSE(inspectAutomationRun("active", inspection));
    EXPECT_EQ(folderBytes(outside), before);
    EXPECT_FALSE(QFileInfo::exists(outside + "/run.lock"));
    // The stored one was settled in its own folder.
    EXPECT_EQ(readObject(stored + "/manifest.json").value("status"), QJsonValue("interrupted"));

    // A link in the runs root to the outside folder is no stored run either.
    ASSERT_TRUE(QFile::link(outside, automationRunsRootPath() + "/20260103-000000-000-cccccccc"));
    // The link has the newest name, so the first entry is the linked run: reported as interrupted,
    // with the bytes behind the link unchanged.
    EXPECT_EQ(listAutomationRuns(-1).first().status, "interrupted");
    EXPECT_EQ(folderBytes(outside), before);
}

// Whoever finds a run interrupted settles all three of its state documents.
TEST_F(AutomationStoreTest, AnInterruptedRunIsSettledInItsTraceAndResultToo) {
    const QString dir = bundle("20260101-000000-000-aaaaaaaa", manifest("running", R"("run_id":"20260101-000000-000-aaaaaaaa")"));
    write(dir + "/trace.json", R"({"status":"running","finished_at_utc":null,"steps":[]})");
    // This status differs from the manifest's `running` on purpose: both are unfinished states,
    // and each must end up as `interrupted`. The error already present must survive.
    write(dir + "/result.json", R"({"status":"cancelling","finished_at_utc":null,"errors":["e0"]})");
    ASSERT_EQ(listAutomationRuns(-1).first().status, "interrupted");
    // The manifest's finish time is the reference for the other two documents. It must be a string
    // first, or comparing null with null would let the loop pass without any time having been set.
    const QJsonValue finished = readObject(dir + "/manifest.json").value("finished_at_utc");
    ASSERT_TRUE(finished.isString());
    for (const char* name : {"trace.json", "result.json"}) {
        const QJsonObject document = readObject(dir + "/" + name);
        EXPECT_EQ(document.value("status"), QJsonValue("interrupted")) << name;
        EXPECT_EQ(document.value("end_reason"), QJsonValue("error")) << name;
        EXPECT_EQ(document.value("ok"), QJsonValue(false)) << name;
        EXPECT_EQ(document.value("finished_at_utc"), finished) << name;
        // Looks for the message anywhere in the list, because the result already had `e0` while
        // the trace had no error list and must gain one.
        EXPECT_TRUE(document.value("errors").toArray().contains(
            QJsonValue("Automation run `20260101-000000-000-aaaaaaaa` was interrupted before it finished.")))
            << name;
    }
    EXPECT_EQ(readObject(dir + "/result.json").value("errors").toArray().first(), QJsonValue("e0"));
    // Settling changes the state fields and keeps the rest of the document, here the list of
    // steps.
    EXPECT_TRUE(readObject(dir + "/trace.json").contains("steps"));
}

// A run's folder appears with its lock already held: until its manifest is written it lists as
// running, never as incomplete.
TEST_F(AutomationStoreTest, ANewRunFolderIsRunningBeforeItsManifestIsWritten) {
    const QString id = newAutomationRunId();
    AutomationRunLock lock;
    QString error;
    ASSERT_TRUE(lock.createLockedRunDirectory(id, &error)) << error.toStdString();
    // Hidden entries are included, so this also shows that creating the locked folder leaves no
    // temporary folder or file beside it in the runs root.
    EXPECT_EQ(QDir(automationRunsRootPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({id}));
    ASSERT_EQ(listAutomationRuns(-1).size(), 1);
    EXPECT_EQ(listAutomationRuns(-1).first().status, "running");
    EXPECT_EQ(listActiveAutomationRuns(-1).size(), 1);
    AutomationRunInspection inspection;
    ASSERT_TRUE(inspectAutomationRun(id, inspection));
    EXPECT_EQ(inspection.summary.status, "running");
    EXPECT_TRUE(AutomationRunLock::isHeld(automationRunDirectory(id)));
    lock.unlock();
    EXPECT_FALSE(AutomationRunLock::isHeld(automationRunDirectory(id)));
    // Once unlocked, a folder with no manifest reads as incomplete, not interrupted: there is no
    // recorded active state to settle.
    EXPECT_EQ(listAutomationRuns(-1).first().status, "incomplete");
    // An id with a path in it, which would lead out of the runs root, must be refused.
    EXPECT_FALSE(lock.createLockedRunDirectory("../x", &error));
}

// The kept output is stored once, in stdout.json, and trace.json and result.json refer to it;
// the inspection reads it back where it was, and reads a bundle written before the references
// (the output held in all three documents) the same way.
TEST_F(AutomationStoreTest, TheOutputIsStoredOnceAndReadBackWhereItWasFromNewAndOldBundles) {
    // The `ä` takes two bytes in UTF-8, so sizes counted in characters would come out one too low.
    // The four texts have 14, 15, 47 and 4 bytes, 80 in all.
    const QStringList printed{"first-Qz7 text", "zweite Zeile ä", "[... 5 bytes of output in 1 texts left out ...]", "last"};
    AutomationRunRecord record;
    record.runId = newAutomationRunId();
    record.runDir = automationRunDirectory(record.runId);
    record.engine = "phase4b-ez-session-runner";
    record.status = "succeeded";
    record.stdout = QJsonArray::fromStringList(printed);
    AutomationStepRecord execute;
    execute.nodeId = "execute";
    execute.nodeType = "ez.execute";
    // The step carries the same output joined by newlines. Three separators on top of the 80 bytes
    // give the 83 expected in the step's reference below.
    execute.output = QJsonObject{{"entry", "main"}, {"stdout_text", printed.join('\n')}, {"instruction_count", 9}};
    record.addStep("execute", execute);
    QString error;
    // The folder has to exist before the bundle is written into it. No lock is taken here, which
    // does no harm to a run whose status is already `succeeded`.
    ASSERT_TRUE(createAutomationRunDirectory(record.runId, &error)) << error.toStdString();
    ASSERT_TRUE(record.writeFinalBundle(&error)) << error.toStdString();

    const QString dir = record.runDir;
    EXPECT_EQ(read(dir + "/stdout.json").count("first-Qz7"), 1);
    for (const char* name : {"trace.json", "result.json"}) {
        SCOPED_TRACE(name);
        const QByteArray stored = read(dir + "/" + name);
        EXPECT_FALSE(stored.contains("first-Qz7")) << stored.toStdString();
        const QJsonObject document = QJsonDocument::fromJson(stored).object();
        // The list is replaced by a small object giving the file, the number of texts and their
        // bytes. A reader can tell the two forms apart by type: an array is the output itself, an
        // object refers to it.
        EXPECT_EQ(document.value("stdout").toObject(),
                  QJsonObject({{"file", "stdout.json"}, {"texts", 4}, {"bytes", 80}}));
        const QJsonObject output = document.value("steps").toArray().at(0).toObject().value("output").toObject();
        EXPECT_EQ(output.value("stdout_text").toObject(), QJsonObject({{"file", "stdout.json"}, {"bytes", 83}}));
        EXPECT_EQ(output.value("instruction_count"), QJsonValue(9));
    }
    // `result.json` repeats the step's output under `outputs`, keyed by step, so the reference has
    // to replace the text there as well.
    EXPECT_EQ(readObject(dir + "/result.json").value("outputs").toObject().value("execute").toObject().value("stdout_text"),
              QJsonValue(QJsonObject({{"file", "stdout.json"}, {"bytes", 83}})));

    // The same run as a bundle of before: every document holds the output.
    const QString old = bundle("20250101-000000-000-0123abcd", read(dir + "/manifest.json"));
    // `traceJson()` and `resultJson()` give the full output inline, and the references come in
    // when the final bundle is written. Saving their results directly therefore yields the older
    // form.
    write(old + "/stdout.json", QJsonDocument(record.stdout).toJson());
    write(old + "/trace.json", QJsonDocument(record.traceJson()).toJson());
    write(old + "/result.json", QJsonDocument(record.resultJson()).toJson());
    for (const QString& folder : {dir, old}) {
        SCOPED_TRACE(folder.toStdString());
        AutomationRunInspection inspection;
        ASSERT_TRUE(inspectAutomationRun(folder, inspection, &error)) << error.toStdString();
        EXPECT_EQ(inspection.stdout, record.stdout);
        EXPECT_EQ(inspection.trace.value("stdout").toArray(), record.stdout);
        EXPECT_EQ(inspection.result.value("stdout").toArray(), record.stdout);
        // Comparing with the record's own JSON shows that the joined text is put back inside each
        // step, newlines included, and not just in the top-level list.
        EXPECT_EQ(inspection.trace.value("steps"), record.traceJson().value("steps"));
        EXPECT_EQ(inspection.result.value("steps"), record.resultJson().value("steps"));
        EXPECT_EQ(inspection.result.value("outputs"), record.resultJson().value("outputs"));
        EXPECT_TRUE(automationTraceText(inspection, true).contains("\nStdout:\n- first-Qz7 text\n"));
    }

    // Without stdout.json the references stay as they are: nothing reads as an empty output.
    QFile::remove(dir + "/stdout.json");
    AutomationRunInspection partial;
    // The inspection still succeeds: a lost output file is reported in `missingFiles`, and the
    // rest of the run stays readable.
    ASSERT_TRUE(inspectAutomationRun(dir, partial, &error));
    EXPECT_TRUE(partial.missingFiles.contains("stdout.json"));
    EXPECT_EQ(partial.trace.value("stdout").toObject().value("file"), QJsonValue("stdout.json"));
}

TEST_F(AutomationStoreTest, ReportsOfRunsAndTraces) {
    // An empty list gives four heading lines, a blank one and the message, six in all.
    EXPECT_EQ(automationRunsText({}).split('\n').size(), 6);
    EXPECT_TRUE(automationRunsText({}).endsWith("\n\nNo automation runs have been recorded yet."));
    AutomationRunSummary named;
    named.definitionName = "Sync";
    named.cancelRequested = true;
    AutomationRunSummary bare;
    bare.timeoutSec = 30;
    const QStringList lines = automationRunsText({named, bare}).split('\n');
    // Five lines come before the first run and each run takes seven: 5 + 7 + 7 = 19. That places
    // the runs at indexes 5 and 12, with the timeout four lines and the cancel state five lines
    // into a run.
    EXPECT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[5], "- - [-] Sync (-)");
    EXPECT_EQ(lines[10], "  Cancel  : requested");
    EXPECT_EQ(lines[12], "- - [-] -");
    EXPECT_EQ(lines[16], "  Timeout : 30 sec");

    // With no run id the layout shows the placeholder `<run-id>` in its paths.
    const QStringList layout = automationRunLayoutText("").split('\n');
    EXPECT_EQ(layout.size(), 25);
    EXPECT_EQ(layout[5], "Run Directory   : " + automationRunsRootPath() + "/<run-id>");
    EXPECT_EQ(layout[24], "- " + automationRunsRootPath() + "/<run-id>/cancel.request");

    // Filled in by hand with no bundle on disk, so the report can be given values of odd types
    // that must not break it.
    AutomationRunInspection inspection;
    inspection.summary.runId = "r";
    inspection.missingFiles = QStringList{"a.json", "b.json"};
    // The odd values each have an expected line below: ` a ` is trimmed, 12.9 ms is cut to 12, the
    // warning 3 is not text and prints as an empty warning, and the step 7 is not an object and
    // prints as a row of placeholders that keeps its number.
    inspection.trace = QJsonDocument::fromJson(R"({"steps":[
        {"node_id":" a ","status":"ok","summary":"done","duration_ms":12.9,"output":{}},
        {"node_id":"b","warnings":["w",3],"errors":["e"],"output":{"k":[1]}}, 7]})")
                           .object();
    inspection.stdout = QJsonArray{"hello", QJsonObject{{"x", 1}}};
    // `QJsonObject` keeps its keys sorted, so `a` is printed before `b` although it is inserted
    // second. Text is printed bare, other values as JSON.
    inspection.result = QJsonObject{{"outputs", QJsonObject{{"b", 1}, {"a", "t"}}}};
    const QString quiet = automationTraceText(inspection, false);
    EXPECT_TRUE(quiet.contains("\nMissing    : a.json, b.json\n"));
    EXPECT_TRUE(quiet.contains("\n\nSteps:\n1. a [ok] done (12 ms)\n2. b [-] - (0 ms)\n   warning: w\n   warning: \n"
                               "   error  : e\n3. - [-] - (0 ms)\n\nStdout:\n- hello\n- {\"x\":1}"))
        << quiet.toStdString();
    EXPECT_FALSE(quiet.contains("output :"));
    EXPECT_FALSE(quiet.contains("Outputs:"));
    // The verbose form adds the output of steps, the run's outputs and the folder layout, which is
    // filled in with this run's id `r`.
    const QString verbose = automationTraceText(inspection, true);
    EXPECT_TRUE(verbose.contains("   error  : e\n   output : {\"k\":[1]}\n3."));
    EXPECT_TRUE(verbose.contains("\n\nOutputs:\n- a: t\n- b: 1\n\nAutomation Run Layout\n"));
    EXPECT_TRUE(verbose.endsWith("/r/cancel.request"));
}

} // namespace
