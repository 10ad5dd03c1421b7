/*
 * Runs the automation run store against real files in a temporary home and checks paths, exact
 * bytes and error texts. The tests go from path building through the JSON and text writers to the
 * run record with its start, progress and final bundles, whose documents are read back from
 * `record.runDir`. Two rules recur: a run id is checked before a folder is made, and a file is
 * replaced whole or left as it was. The output buffer is tested in memory, and the last test needs
 * the separate rewriter program from the test binary folder.
 */
#include "AutomationStoreFixture.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "AutomationDiscovery.h"
#include "AutomationIr.h"
#include "AutomationRunOutput.h"
#include "AutomationRunRecord.h"
#include "EzFlowFile.h"

#include <sys/stat.h>

#include <vector>

#include "FileSizeLimit.h"

using namespace brantel::automation;
using brantel::test::AutomationStoreTest;

namespace {

TEST_F(AutomationStoreTest, PathsAndLayoutDeriveFromTheApplicationDataFolder) {
    const QString root = automationRootPath();
    EXPECT_TRUE(root.endsWith("/automation")) << root.toStdString();
    EXPECT_FALSE(root.contains("//"));
    EXPECT_EQ(automationDefinitionsRootPath(), root + "/definitions");
    EXPECT_EQ(automationRunsRootPath(), root + "/runs");
    // A blank id yields a path with the placeholder `<run-id>`. A real id is trimmed, and an
    // absolute path is taken as the run folder itself and cleaned, so `/tmp/x//y/` gives
    // `/tmp/x/y`.
    EXPECT_EQ(automationRunDirectory("  "), root + "/runs/<run-id>");
    EXPECT_EQ(automationRunDirectory(" id "), root + "/runs/id");
    EXPECT_EQ(automationRunDirectory("/tmp/x//y/"), "/tmp/x/y");
    EXPECT_EQ(automationRunFilePath("/tmp/x/", "trace.json"), "/tmp/x/trace.json");
    // A blank repository gives an empty path, not a `.brantel` folder at the file system root.
    EXPECT_EQ(repositoryAutomationFolder("  "), "");
    EXPECT_EQ(repositoryAutomationFolder("/r/repo//"), "/r/repo/.brantel/automation");
    EXPECT_FALSE(QFileInfo::exists(root)); // asking for a path creates nothing

    // The sizes 14 and 4 below pin the lists, so a new bundle file or name filter must be counted
    // here too.
    const QJsonObject layout = automationRunLayout("");
    EXPECT_EQ(layout.value("run_id"), QJsonValue("<run-id>"));
    EXPECT_EQ(layout.value("run_dir"), QJsonValue(root + "/runs/<run-id>"));
    EXPECT_EQ(layout.value("bundle_files").toObject().size(), 14);
    EXPECT_EQ(layout.value("bundle_files").toObject().value("OUTPUT.XML"), QJsonValue(root + "/runs/<run-id>/OUTPUT.XML"));
    EXPECT_EQ(layout.value("control_files").toObject().value("cancel.request"),
              QJsonValue(root + "/runs/<run-id>/cancel.request"));
    EXPECT_EQ(layout.value("definition_name_filters").toArray().size(), 4);

    const QString a = newAutomationRunId();
    const QString b = newAutomationRunId();
    EXPECT_NE(a, b);
    // The parts add up to 8+1+6+1+3+1+8 = 28 characters, and the last part takes lower-case hex
    // digits.
    const QRegularExpression form("^[0-9]{8}-[0-9]{6}-[0-9]{3}-[0-9a-f]{8}$");
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(a.size(), 28);
    EXPECT_TRUE(isAutomationRunId(a));
}

TEST_F(AutomationStoreTest, WritersAcceptOnlyRunIdsAndNeverLeaveTheRunsRoot) {
    const QString outside = home->folder("outside");
    // The refused ids are a relative climb, an absolute path, an id that is well formed but for
    // its upper-case hex digits, a plain word and the empty string. The path functions take an
    // absolute folder; these writers must not.
    for (const QString& id : {QString("../../x"), outside + "/run", QString("20260101-000000-000-ABCDEF12"),
                              QString("x"), QString("")}) {
        QString error;
        EXPECT_FALSE(createAutomationRunDirectory(id, &error)) << id.toStdString();
        EXPECT_EQ(error, QString("`%1` is not an automation run id.").arg(id));
        // Both calls give the same text, so without clearing it the second check could pass on
        // what the first call left.
        error.clear();
        EXPECT_FALSE(requestAutomationCancel(id, &error));
        EXPECT_EQ(error, QString("`%1` is not an automation run id.").arg(id));
    }
    // Ten refused calls must not have made even the runs root, so the id has to be checked before
    // a folder is created.
    EXPECT_FALSE(QFileInfo::exists(automationRunsRootPath()));
    EXPECT_TRUE(QDir(outside).isEmpty());

    const QString id = newAutomationRunId();
    // Success leaves the error target alone, so a caller must go by the return value and not by a
    // text that may be older.
    QString error = "untouched";
    // The run folder does not exist yet, so the request has to create it, and the padded id must
    // lead to the same folder as the trimmed one.
    ASSERT_TRUE(requestAutomationCancel(" " + id + " ", &error));
    EXPECT_EQ(error, "untouched");
    const QByteArray first = read(automationCancelRequestPath(id));
    EXPECT_TRUE(QRegularExpression("^requested_at_utc=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\n$")
                    .match(QString::fromUtf8(first))
                    .hasMatch())
        << first.toStdString();
    EXPECT_TRUE(isAutomationCancelRequested(id));
    EXPECT_TRUE(isAutomationCancelRequested(automationRunDirectory(id)));
    EXPECT_TRUE(hasAutomationCancelRequestFile(automationRunDirectory(id)));
    // The path of a file is read as a run id: no marker lies beside it.
    EXPECT_FALSE(isAutomationCancelRequested(automationCancelRequestPath(id)));
    // A repeated request succeeds, here without an error target, and leaves a single marker file.
    ASSERT_TRUE(requestAutomationCancel(id));
    EXPECT_EQ(QDir(automationRunDirectory(id)).entryList(QDir::Files), QStringList({"cancel.request"}));
}

TEST_F(AutomationStoreTest, JsonAndTextFilesRoundTripAndReportFailuresByPath) {
    const QString dir = home->folder("files");
    // No file below holds 42, so finding it again after the failed reads shows that they leave the
    // caller's value as it was.
    QJsonValue value(42);
    QString error;
    EXPECT_FALSE(readJsonFile(dir + "/missing.json", &value, &error));
    EXPECT_EQ(error, QString("Could not open `%1` for reading.").arg(dir + "/missing.json"));
    write(dir + "/empty.json", "");
    EXPECT_FALSE(readJsonFile(dir + "/empty.json", &value, &error));
    EXPECT_TRUE(error.startsWith(QString("Could not parse JSON from `%1`: ").arg(dir + "/empty.json")));
    EXPECT_EQ(value, QJsonValue(42));
    // The null target is reported ahead of the parse error that this empty file would give.
    EXPECT_FALSE(readJsonFile(dir + "/empty.json", nullptr, &error));
    EXPECT_EQ(error, "No JSON output target was provided.");

    // A `QJsonDocument` has an object or an array as its root, so scalars and null come back
    // wrapped under `value`: 1.5 is read as an object whose `value` is 1.5. Arrays and objects
    // come back as they were.
    const struct {
        QJsonValue written;
        QJsonValue read;
    } rows[] = {
        {QJsonValue("text"), QJsonObject{{"value", "text"}}},
        {QJsonValue(1.5), QJsonObject{{"value", 1.5}}},
        {QJsonValue(false), QJsonObject{{"value", false}}},
        {QJsonValue(QJsonValue::Null), QJsonObject{{"value", QJsonValue::Null}}},
        {QJsonArray{1, "a"}, QJsonArray{1, "a"}},
        {QJsonObject{{"b", 1}, {"a", 2}}, QJsonObject{{"a", 2}, {"b", 1}}},
    };
    // The rows share one file, so each write also replaces the one before. The last row stays for
    // the byte check, which finds `a` ahead of `b` because `QJsonObject` sorts its keys.
    for (const auto& row : rows) {
        ASSERT_TRUE(writeJsonFile(dir + "/value.json", row.written, &error)) << error.toStdString();
        ASSERT_TRUE(readJsonFile(dir + "/value.json", &value, &error));
        EXPECT_EQ(value, row.read);
    }
    EXPECT_TRUE(read(dir + "/value.json").startsWith("{\n    \"a\": 2,"));
    // The two are `empty.json` and `value.json`; hidden files are listed so that a temporary with
    // a leading dot would be counted.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left behind

    // These two writers leave a missing parent folder missing, unlike the object writer below.
    EXPECT_FALSE(writeJsonFile(dir + "/none/x.json", QJsonObject(), &error));
    EXPECT_EQ(error, QString("Could not open `%1` for writing.").arg(dir + "/none/x.json"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/none"));
    EXPECT_FALSE(writeTextFile(dir + "/none/x.txt", "t", &error));
    EXPECT_EQ(error, QString("Could not open `%1` for writing.").arg(dir + "/none/x.txt"));

    // The object writer makes the folder and leaves only the new document over a longer one.
    const QString nested = dir + "/a/b/def.automation.json";
    ASSERT_TRUE(writeJsonObjectFile(nested, QJsonObject{{"long", QString(500, 'x')}}, &error));
    ASSERT_TRUE(writeJsonObjectFile(nested, QJsonObject{{"k", 1}}, &error));
    EXPECT_EQ(read(nested), "{\n    \"k\": 1\n}\n");
    // A folder in the file's place makes the write fail, and this writer says `Unable to open`
    // where the other two say `Could not open`.
    QDir().mkpath(dir + "/folder.json");
    EXPECT_FALSE(writeJsonObjectFile(dir + "/folder.json", QJsonObject(), &error));
    EXPECT_EQ(error, QString("Unable to open `%1` for writing.").arg(dir + "/folder.json"));
}

TEST(JsonValueText, DisplayForms) {
    // The text is for display and not for parsing back: strings come without quotes, so the text
    // `12` and the number 12 look alike, and a whole number can turn into exponent form.
    const std::pair<QJsonValue, QString> rows[] = {
        {QJsonValue(), "null"},         {QJsonValue(QJsonValue::Undefined), "null"},
        {QJsonValue(true), "true"},     {QJsonValue(0.5), "0.5"},
        {QJsonValue(1000000), "1e+06"}, {QJsonValue(12), "12"},
        {QJsonValue("s t"), "s t"},     {QJsonObject(), "{}"},
        {QJsonArray(), "[]"},           {QJsonObject{{"b", 1}, {"a", QJsonArray{true}}}, "{\"a\":[true],\"b\":1}"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(jsonValueText(value), text);
}

TEST_F(AutomationStoreTest, RunRecordDocumentsAndBundleWriters) {
    AutomationDefinition definition;
    definition.id = " d ";
    definition.name = "Name";
    definition.policies.defaultTimeoutSec = 0;
    // The new record fills the gaps: time-out 0 becomes 60, a blank trigger becomes `console`, and
    // the padded id is stored as `d`.
    AutomationRunRecord record = newAutomationRunRecord(definition, " /p/d.automation.json ", "", false, "  ", " d ");
    EXPECT_EQ(record.timeoutSec, 60);
    EXPECT_EQ(record.trigger, "console");
    EXPECT_EQ(record.definitionId, "d");
    EXPECT_EQ(record.runDir, automationRunDirectory(record.runId));
    EXPECT_EQ(record.startedAtUtc, record.lastUpdatedAtUtc);
    EXPECT_EQ(newAutomationRunRecord(definition, "", "", false, " ezflow-panel ", "").trigger, "ezflow-panel");

    record.status = "running";
    record.endReason = "started";
    AutomationStepRecord step;
    step.nodeId = "a";
    // The status is forced in by a cast and must still be written under a name, here `error`. The
    // duration lies above the 32-bit limit of 2147483647, and the blank summary has to become
    // null.
    step.status = static_cast<AutomationStepStatus>(9);
    step.durationMs = 5000000000LL;
    step.summary = "  ";
    record.steps.append(step);
    QString error;
    ASSERT_TRUE(record.writeStartBundle(definition, &error)) << error.toStdString();
    ASSERT_TRUE(record.writeFinalBundle(&error)) << error.toStdString();

    const QString dir = record.runDir;
    const QJsonObject manifest = readObject(dir + "/manifest.json");
    // A value that is not set is written as null in the manifest and the invocation, while the
    // trace leaves out the key `repo_path` altogether.
    EXPECT_EQ(manifest.value("repo_path"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(manifest.value("finished_at_utc"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(manifest.value("end_reason"), QJsonValue("started"));
    EXPECT_EQ(manifest.value("bundle_files"), automationRunLayout(record.runId).value("bundle_files"));
    EXPECT_EQ(readObject(dir + "/invocation.json").value("repo_path"), QJsonValue(QJsonValue::Null));
    EXPECT_FALSE(readObject(dir + "/trace.json").contains("repo_path"));
    EXPECT_FALSE(readObject(dir + "/trace.json").contains("engine"));
    EXPECT_TRUE(readObject(dir + "/result.json").contains("outputs"));
    EXPECT_EQ(readObject(dir + "/definition.json"), definition.toJson());
    EXPECT_TRUE(QJsonDocument::fromJson(read(dir + "/stdout.json")).isArray());
    const QJsonObject written = readObject(dir + "/trace.json").value("steps").toArray().at(0).toObject();
    EXPECT_EQ(written.value("status"), QJsonValue("error"));
    EXPECT_EQ(written.value("summary"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(written.value("duration_ms").toInteger(), 5000000000LL);
    EXPECT_EQ(automationStepStatusName(AutomationStepStatus::Skipped), "skipped");

    // A failed write stops before the manifest: the manifest's state keeps its documents.
    const QByteArray before = read(dir + "/manifest.json");
    // A folder named `result.json` makes that one write fail. The trace then already says
    // `succeeded` while the manifest keeps its old bytes, which fixes the order: trace before
    // result, manifest after both.
    QFile::remove(dir + "/result.json");
    QDir().mkpath(dir + "/result.json");
    record.status = "succeeded";
    EXPECT_FALSE(record.writeFinalBundle(&error));
    EXPECT_EQ(error, QString("Could not open `%1` for writing.").arg(dir + "/result.json"));
    EXPECT_EQ(read(dir + "/manifest.json"), before);
    EXPECT_EQ(readObject(dir + "/trace.json").value("status"), QJsonValue("succeeded"));

    // The copy keeps its valid `runDir` and changes just the id, so the refusal must come from the
    // id and not from the folder.
    AutomationRunRecord outside = record;
    outside.runId = "../escape";
    EXPECT_FALSE(outside.writeStartBundle(definition, &error));
    EXPECT_EQ(error, "`../escape` is not an automation run id.");
}

// A child process under a file-size limit: every writer of the store, the definitions and the
// EzFlow files reports the write that the limit cuts short and leaves the file it replaces whole.
TEST_F(AutomationStoreTest, AWriteCutShortFailsAndLeavesTheOldFileWhole) {
    const QString dir = home->folder("limited");
    // A hundred values of 40 characters make over 4000 bytes, far past the limit of 512, so the
    // write cannot fit.
    QJsonObject large;
    for (int i = 0; i < 100; ++i)
        large.insert(QString("key%1").arg(i), QString(40, 'v'));
    const QJsonObject scene{{"nodes", QJsonArray{large}}, {"connections", QJsonArray()}};
    const QStringList names{"manifest.json", "note.txt", "def.automation.json", "scene.flow"};
    for (const QString& name : names)
        write(dir + "/" + name, "old");
    EXPECT_TRUE(brantel::test::succeedsUnderFileSizeLimit(512, [&] {
        QString error;
        bool opened = false;
        // The lambda hands back one yes or no, so it counts the writers that failed as expected. A
        // failure with the wrong error text leaves the count below 4.
        int failures = 0;
        failures += !writeJsonFile(dir + "/manifest.json", large, &error) &&
                    error == QString("Could not write JSON to `%1`.").arg(dir + "/manifest.json");
        failures += !writeTextFile(dir + "/note.txt", QString(2000, 't'), &error) &&
                    error == QString("Could not write text to `%1`.").arg(dir + "/note.txt");
        failures += !writeJsonObjectFile(dir + "/def.automation.json", large, &error);
        // `opened` must be true: the save has to fail while writing, not while opening the file.
        failures += !saveEzFlowDocument(dir + "/scene.flow", scene, &error, &opened) && opened && !error.isEmpty();
        return failures == 4;
    })) << "a write cut short reported success";
    for (const QString& name : names)
        EXPECT_EQ(read(dir + "/" + name), "old") << name.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), names.size()) << "a temporary was left";
}

// The heartbeat rewrites the manifest and only those other documents whose content changed.
TEST_F(AutomationStoreTest, AHeartbeatWritesOnlyTheDocumentsThatChanged) {
    AutomationRunRecord record = newAutomationRunRecord(AutomationDefinition(), "", "", false, "", "");
    record.status = "running";
    QString error;
    ASSERT_TRUE(record.writeStartBundle(AutomationDefinition(), &error)) << error.toStdString();
    // The final bundle comes first so that the trace, output and result files exist before their
    // inodes are compared.
    ASSERT_TRUE(record.writeFinalBundle(&error));
    // A file replaced by a rename gets another inode and an untouched one keeps its own, so inodes
    // show a rewrite without looking at the content. This works while the writers replace files; a
    // write in place would go unseen. A failed `stat` gives 0.
    const auto inode = [&](const char* name) {
        struct stat info {};
        return stat(QFile::encodeName(record.runDir + "/" + name).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const auto inodes = [&] {
        return std::vector<ino_t>{inode("manifest.json"), inode("trace.json"), inode("stdout.json"), inode("result.json")};
    };
    const std::vector<ino_t> first = inodes();
    // A new time stamp alone is no reason to rewrite the trace, output or result.
    record.lastUpdatedAtUtc = "2030-01-01T00:00:00.000Z";
    ASSERT_TRUE(record.writeProgressBundle(&error));
    const std::vector<ino_t> second = inodes();
    EXPECT_NE(second[0], first[0]) << "the manifest is always written";
    EXPECT_EQ(second[1], first[1]);
    EXPECT_EQ(second[2], first[2]);
    EXPECT_EQ(second[3], first[3]);
    EXPECT_EQ(readObject(record.runDir + "/manifest.json").value("last_updated_at_utc"), QJsonValue("2030-01-01T00:00:00.000Z"));
    // One output text changes three documents, since the trace and the result are rewritten along
    // with `stdout.json`.
    record.stdout.append("out");
    ASSERT_TRUE(record.writeProgressBundle(&error));
    const std::vector<ino_t> third = inodes();
    EXPECT_NE(third[1], second[1]);
    EXPECT_NE(third[2], second[2]);
    EXPECT_NE(third[3], second[3]);
    EXPECT_EQ(QJsonDocument::fromJson(read(record.runDir + "/stdout.json")).array(), QJsonArray({"out"}));
}

// The output of a run stays within its limits: the first part, one entry about what was left
// out, and the last part. Each text costs its bytes and an overhead, and the texts are counted,
// so many small texts are bounded as a few large ones are; a text larger than a half keeps its
// end, cut at a character.
TEST(AutomationRunOutput, KeepsTheFirstAndLastPartAndSaysWhatItLeftOut) {
    const auto utf8 = [](const QString& text) { return text.toUtf8().toStdString(); };
    // 6 bytes and 16 of overhead a text: ten texts to each half of 440 bytes.
    AutomationRunOutput output(440, 1000);
    EXPECT_TRUE(output.isEmpty());
    for (int i = 0; i < 100; ++i)
        output.append(utf8(QString("line%1").arg(i, 2, 10, QLatin1Char('0'))));
    // The revision counts the appends, including those whose texts were left out.
    EXPECT_EQ(output.revision(), 100u);
    const QStringList texts = output.texts();
    ASSERT_EQ(texts.size(), 10 + 1 + 10);
    EXPECT_EQ(texts.first(), "line00");
    EXPECT_EQ(texts.at(9), "line09");
    // From 100 texts, 10 + 10 are kept; the other 80 have 6 bytes each, which makes 480. The
    // overhead counts toward the limit but not in this notice.
    EXPECT_EQ(texts.at(10), "[... 480 bytes of output in 80 texts left out ...]");
    EXPECT_EQ(texts.at(11), "line90");
    EXPECT_EQ(texts.last(), "line99");
    EXPECT_EQ(output.leftOutBytes(), 480);
    EXPECT_EQ(output.leftOutTexts(), 80);
    EXPECT_EQ(output.cutNotice(), texts.at(10));
    EXPECT_TRUE(output.joined().startsWith("line00\nline01\n"));

    // One text larger than the tail's share: its last 204 bytes, from a character's start.
    output.append(utf8(QString(150, QChar(0xe9)) + "a"));
    EXPECT_EQ(output.texts().last(), QString(101, QChar(0xe9)) + "a");
    EXPECT_EQ(output.texts().size(), 10 + 1 + 1);
    EXPECT_EQ(output.leftOutBytes(), 480 + 60 + 98);
    EXPECT_EQ(output.leftOutTexts(), 80 + 10 + 1);

    // A million one-byte texts keep as many entries as the limit allows, not a million.
    AutomationRunOutput many(1024 * 1024, 10);
    for (int i = 0; i < 1000000; ++i)
        many.append("x");
    ASSERT_EQ(many.texts().size(), 5 + 1 + 5);
    EXPECT_EQ(many.texts().at(5), "[... 999990 bytes of output in 999990 texts left out ...]");
    AutomationRunOutput small;
    small.append("a");
    small.append("b");
    EXPECT_FALSE(small.wasCut());
    EXPECT_EQ(small.texts(), QStringList({"a", "b"}));
    EXPECT_TRUE(small.cutNotice().isEmpty());
}

} // namespace

#include <QProcess>

#include "TestPaths.h"

namespace {

// Another process rewrites a large manifest in a loop while this one reads it: every read
// parses, also right after the writer was killed in the middle of its loop.
TEST_F(AutomationStoreTest, ConcurrentRewritesNeverShowAPartialDocument) {
    const QString path = home->folder("concurrent") + "/manifest.json";
    QProcess writer;
    writer.start(brantel::test::binaryDir() + "/tests/app/automation_core/brantel_automation_store_rewriter", {path});
    // The loop asserts success from its first read, so the file must exist by then; the writer's
    // first output is taken as the sign for that.
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.errorString().toStdString();
    qint64 lastRound = -1;
    int changes = 0;
    // The loop ends at 50 changes or 3000 reads, so a slow writer cannot keep it running.
    for (int read = 0; read < 3000 && changes < 50; ++read) {
        QJsonValue value;
        QString error;
        ASSERT_TRUE(readJsonFile(path, &value, &error)) << error.toStdString();
        const qint64 round = value.toObject().value("round").toInteger();
        ASSERT_EQ(value.toObject().value("warnings").toArray().size(), 4000);
        // `lastRound` starts at -1, so the first read already counts as a change, and a count
        // above 1 needs two different rounds.
        if (round != lastRound)
            ++changes;
        lastRound = round;
    }
    EXPECT_GT(changes, 1); // the reads did overlap with rewrites
    // On Unix `kill` sends SIGKILL, which leaves the writer no chance to finish or tidy up. The
    // wait lets it end before the last read.
    writer.kill();
    writer.waitForFinished(10000);
    QJsonValue value;
    QString error;
    EXPECT_TRUE(readJsonFile(path, &value, &error)) << error.toStdString();
    EXPECT_EQ(value.toObject().value("status"), QJsonValue("running"));
}

} // namespace
