/*
 * Each test runs the built Brantel program as a child process in a temporary home and judges it by
 * its exit code, its standard output, the JSON envelope at the end of that output and the files
 * left behind. The fixture's `run` carries a command through one such process, and `data` narrows
 * the result to the envelope's payload. Definitions, manifests and settings are written to disk
 * before the process that is to read them starts. The tests share the automation store with the
 * program, so they can plant run folders, lock them from other processes and read back what the
 * program wrote. Later tests bound the memory, disk, log and time that runaway programs may use.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

#include <sys/resource.h>

#include "AutomationIr.h"
#include "AutomationRunLock.h"
#include "AutomationRunRecord.h"
#include "AutomationRunStore.h"
#include "TempHome.h"
#include "TestPaths.h"

using namespace brantel::automation;

namespace {

// Result of one finished process. After a timeout `exitCode` stays -1 and the other members stay
// empty. `envelope` is also empty when the output holds no complete object, and lookups in it then
// give undefined values, so a check on `ok` fails without a crash.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QJsonObject envelope; // the last JSON object on standard output
};

// Makes missing parent folders and replaces old content, so tests can plant nested files in one
// call. The ASSERT returns from this helper only: a failed open marks the test as failed, but the
// calling test goes on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that can't be opened reads as empty bytes. Parsed as JSON these give a null document, so
// a check on one of its fields fails with a plain message.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Anything but an array gives an empty list, so a missing key and an empty array look the same
// here. Items that aren't strings become empty strings but keep their place.
QStringList texts(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

// Brantel started headless (offscreen, no display) with one console command, the agreement
// accepted earlier in this home, the current folder `cwd`.
class HeadlessAutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(home.appData("Brantel"));
        write(home.appData("Brantel") + "/eula_acceptance.json", "{\"eula_accepted\": true}");
        // The store functions of this process then name the program's store.
        QCoreApplication::setApplicationName("Brantel");
        // A fatal failure in SetUp skips the test body. That matters because `runDir` and the
        // records written by this process must land in the very folders the child process reads.
        ASSERT_EQ(automationRootPath(), home.appData("Brantel") + "/automation");
    }

    // Read by `run` at each start, so a test has to change it before the first process it wants to
    // measure.
    bool keepFreedMemory = true;

    // Blocks until the program has ended, so files it wrote can be read as soon as this returns.
    // The child gets a copy of this process's environment with the display variables taken out.
    ProgramRun run(const QString& command) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // A sanitized program keeps freed memory in quarantine by design; a test of what the
        // program holds measures it without.
        if (!keepFreedMemory)
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=0");
        program.setProcessEnvironment(env);
        // File names without a folder, such as `w.automation.json` in the EzFlow test, are found
        // in this folder.
        program.setWorkingDirectory(cwd);
        // The whole console command travels as a single argument and no shell sees it, so
        // backquotes or spaces need no escaping for a shell. The last switch makes the program
        // quit by itself, which the wait below depends on.
        program.start(brantel::test::binaryDir() + "/app/Brantel", {"-nosession", "-command", command, "-exitaftercommands"});
        ProgramRun result;
        // The two minutes cover the slowest runs here; a program stuck on a dialog ends up in this
        // branch. After the kill a second wait collects the process. ADD_FAILURE is used since the
        // ASSERT macros can't stand in a function that returns a value.
        if (!program.waitForFinished(120000)) {
            program.kill();
            program.waitForFinished(5000);
            ADD_FAILURE() << "Brantel did not finish: " << command.toStdString();
            return result;
        }
        result.exitCode = program.exitCode();
        result.out = QString::fromUtf8(program.readAllStandardOutput());
        // Nested braces are indented, so the last brace at the start of a line closes the
        // envelope, and the nearest line before it with a lone opening brace begins it. For
        // "hi\n{\n  \"ok\": true\n}\n" `end` is 17 and `start` is 2, so 17 characters are taken:
        // from the newline before the opening brace up to the closing brace. The parser skips that
        // newline. Program output printed earlier, even if it has braces, stays out.
        const qsizetype end = result.out.lastIndexOf("\n}");
        const qsizetype start = end < 0 ? -1 : result.out.lastIndexOf("\n{\n", end);
        if (start >= 0)
            result.envelope = QJsonDocument::fromJson(result.out.mid(start, end - start + 2).toUtf8()).object();
        return result;
    }

    // git through the custom-git setting: branch listings (for-each-ref over refs/heads) take two
    // seconds each.
    void useSlowBranchListingGit() {
        // The wrapper looks for the pattern in its joined arguments, sleeps on a match and then
        // replaces itself with the real git, so output and exit status are git's own and other git
        // commands run at full speed. Call it before starting the program, and note that it
        // replaces the whole settings file of this home.
        const QString fakeGit = home.folder("bin") + "/git";
        write(fakeGit, "#!/bin/sh\ncase \"$*\" in *for-each-ref*refs/heads*) sleep 2 ;; esac\nexec /usr/bin/git \"$@\"\n");
        // A newly written file isn't executable, and without this bit the wrapper could not be
        // started as git.
        QFile::setPermissions(fakeGit, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(home.appData("Brantel") + "/settings.json",
              QString(R"({"git_select": "Custom", "custom_git_path": "%1"})").arg(fakeGit).toUtf8());
    }

    // Drops the exit code and the text output. Without an envelope the result is an empty object,
    // so use `run` where a failure should print what the program said.
    QJsonObject data(const QString& command) { return run(command).envelope.value("data").toObject(); }

    // Only builds the path; the folder need not exist. The id is joined as it stands.
    static QString runDir(const QString& id) { return automationRunsRootPath() + "/" + id; }

    // Must be declared before `cwd`, whose initializer calls it: members are built in the order of
    // their declaration.
    brantel::test::TempHome home;
    QString cwd = home.folder("cwd");
};

TEST_F(HeadlessAutomationTest, RunGoesToItsEndAndLeavesTheBundle) {
    const QString repo = home.folder("R");
    QProcess git;
    git.start("git", {"init", "-q", "-b", "main", repo});
    ASSERT_TRUE(git.waitForFinished(30000));
    // The definition sits in the repository's own automation folder, which is why the command can
    // name it by the bare id `hello`.
    write(repo + "/.brantel/automation/hello.automation.json",
          R"({"id":"hello","name":"Hello","nodes":[{"id":"say","type":"console.output","config":{"message":"hi"}},
              {"id":"status","type":"repo.status"}]})");
    const ProgramRun hello = run("automation run hello --repo " + repo + " --json");
    EXPECT_TRUE(hello.envelope.value("ok").toBool()) << hello.out.toStdString();
    const QJsonObject data = hello.envelope.value("data").toObject();
    EXPECT_EQ(data.value("run").toObject().value("status"), QJsonValue("succeeded"));
    const QString id = data.value("run").toObject().value("run_id").toString();
    // An id is date, time, milliseconds and eight more characters joined by dashes: 8 + 1 + 6 + 1
    // + 3 + 1 + 8 = 28, as in 20260101-000000-000-dddddddd. The check is fatal because the paths
    // below are built from the id, and an empty one would point at the runs root itself.
    ASSERT_EQ(id.size(), 28);
    for (const char* name : {"manifest.json", "definition.json", "invocation.json", "trace.json", "stdout.json", "result.json"})
        EXPECT_TRUE(QFileInfo(runDir(id) + "/" + name).isFile()) << name;
    EXPECT_EQ(QJsonDocument::fromJson(read(runDir(id) + "/manifest.json")).object().value("end_reason"),
              QJsonValue("completed"));
    // One array item per output text. The `repo.status` node adds none, so the message of the
    // first node stands alone.
    EXPECT_EQ(QJsonDocument::fromJson(read(runDir(id) + "/stdout.json")).array(), QJsonArray({"hi"}));
    // The program's output and the report come before the envelope.
    const qsizetype envelopeAt = hello.out.lastIndexOf("\n{\n");
    // Searches from the front while the envelope is searched from the back, so a repeat of the
    // text inside the envelope can't be taken for the printed line.
    const qsizetype hiAt = hello.out.indexOf("\nhi\n");
    const qsizetype reportAt = hello.out.indexOf("Automation Run\n==============");
    EXPECT_GE(hiAt, 0);
    EXPECT_GT(reportAt, hiAt);
    EXPECT_GT(envelopeAt, reportAt);

    // A timeout that isn't a number doesn't stop the command: it is answered with a warning and
    // the default of 60 seconds.
    const QJsonObject refused = run("automation run hello --repo " + repo + " --timeout x --json").envelope;
    EXPECT_TRUE(texts(refused.value("warnings")).contains("Invalid `--timeout` value, using the default timeout."));
    EXPECT_EQ(refused.value("data").toObject().value("resolved_timeout_sec"), QJsonValue(60));
}

TEST_F(HeadlessAutomationTest, ASecondProcessCancelsARunAndAKilledRunReadsInterrupted) {
    const QString repo = home.folder("R");
    QProcess git;
    git.start("git", {"init", "-q", "-b", "main", repo});
    ASSERT_TRUE(git.waitForFinished(30000));
    useSlowBranchListingGit();
    QByteArray nodes;
    // At two seconds a listing, ten nodes keep the run busy for about twenty seconds. That leaves
    // time for the other processes, each a full program start, to see it active and act on it.
    for (int i = 0; i < 10; ++i)
        nodes += QByteArray(i ? "," : "") + "{\"id\":\"b" + QByteArray::number(i) + "\",\"type\":\"branch.list\"}";
    write(repo + "/.brantel/automation/slow.automation.json", "{\"id\":\"slow\",\"name\":\"Slow\",\"nodes\":[" + nodes + "]}");

    // Starts the same kind of process as `run` but returns at once. The QProcess belongs to the
    // caller, so it outlives this call and can be cancelled, killed or waited for while other
    // commands run.
    auto startRun = [&](QProcess& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(cwd);
        program.start(brantel::test::binaryDir() + "/app/Brantel",
                      {"-nosession", "-command", "automation run slow --repo " + repo + " --json", "-exitaftercommands"});
    };
    // Waits until a listing shows the run active with its manifest written (a run killed before
    // that has no record to settle); no listing may call it incomplete meanwhile.
    auto waitForActive = [&]() -> QString {
        // No sleep is needed between attempts, since each listing starts a whole program and so
        // paces the loop. An empty id means that no active run showed up in 60 listings; both
        // callers stop the test on it.
        for (int attempt = 0; attempt < 60; ++attempt) {
            const QJsonArray runs = data("automation runs --json").value("runs").toArray();
            for (const QJsonValue& entry : runs) {
                EXPECT_NE(entry.toObject().value("status").toString(), "incomplete");
                if (entry.toObject().value("status").toString() == "running" &&
                    entry.toObject().value("started_at_utc").isString())
                    return entry.toObject().value("run_id").toString();
            }
        }
        return QString();
    };

    QProcess first;
    startRun(first);
    const QString id = waitForActive();
    ASSERT_FALSE(id.isEmpty());
    // The word `active` stands in for the run id, so the second process has to find the run
    // through the shared store.
    const ProgramRun cancel = run("automation cancel active --json");
    EXPECT_TRUE(cancel.envelope.value("ok").toBool()) << cancel.out.toStdString();
    // The cancel command leaves a request and returns; the running process ends its own run. Its
    // final status can be read only once that process has finished.
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(QJsonDocument::fromJson(read(runDir(id) + "/manifest.json")).object().value("status"), QJsonValue("cancelled"));

    QProcess second;
    startRun(second);
    const QString killedId = waitForActive();
    ASSERT_FALSE(killedId.isEmpty());
    ::kill(pid_t(second.processId()), SIGKILL);
    // A killed process can't write an end state, so its manifest still says running. The listing
    // has to come after the process is gone, because while it lives the run counts as active.
    ASSERT_TRUE(second.waitForFinished(30000));
    // Guards against an empty pass: if the killed run were missing from the listing, the loop
    // would check nothing.
    bool listed = false;
    for (const QJsonValue& entry : data("automation runs --json").value("runs").toArray())
        if (entry.toObject().value("run_id").toString() == killedId) {
            EXPECT_EQ(entry.toObject().value("status"), QJsonValue("interrupted"));
            listed = true;
        }
    EXPECT_TRUE(listed);
}

// A run outlasting the window's deferred configuration (2.5 s) in a home without a name or email
// ends by itself: no credentials dialog waits for an answer nobody can give.
TEST_F(HeadlessAutomationTest, ARunLongerThanTheDeferredConfigurationEnds) {
    const QString repo = home.folder("R");
    QProcess git;
    git.start("git", {"init", "-q", "-b", "main", repo});
    ASSERT_TRUE(git.waitForFinished(30000));
    useSlowBranchListingGit();
    // Two listings of two seconds each take about 4 s, past the 2.5 s mark. Should a dialog wait
    // for input, the process would not end and `run` would report the timeout.
    write(repo + "/.brantel/automation/two.automation.json",
          R"({"id":"two","name":"Two","nodes":[{"id":"a","type":"branch.list"},{"id":"b","type":"branch.list"}]})");
    const ProgramRun two = run("automation run two --repo " + repo + " --json");
    EXPECT_EQ(two.envelope.value("data").toObject().value("run").toObject().value("status"), QJsonValue("succeeded"))
        << two.out.toStdString();
}

TEST_F(HeadlessAutomationTest, ListValidateNodesAndLimits) {
    const QString repo = home.folder("R");
    const QString folder = repo + "/.brantel/automation";
    // Five files for two discoveries. `hello` is valid, and `sub/automation.json` is found but
    // lacks a name, so it counts as invalid. `notes.json` doesn't have a definition's file name,
    // `.hidden` is passed over, and `dup` lies outside the searched folder, to be validated by its
    // path further down.
    write(folder + "/hello.automation.json", R"({"id":"hello","name":"Hello","nodes":[{"id":"a","type":"repo.status"}]})");
    write(folder + "/sub/automation.json", R"({"id":"sub","nodes":[{"id":"a","type":"repo.status"}]})");
    write(folder + "/notes.json", R"({"id":"notes","name":"Notes"})");
    write(folder + "/.hidden/x.automation.json", R"({"id":"x","name":"X"})");
    write(repo + "/dup.automation.json",
          R"({"id":"dup","name":"Dup","nodes":[{"id":"a","type":"repo.status"},{"id":"a","type":"branch.list"}]})");

    const ProgramRun list = run("automation list --repo " + repo + " --json");
    EXPECT_EQ(list.exitCode, 0);
    const QJsonObject status = list.envelope.value("data").toObject();
    EXPECT_EQ(status.value("discovered_definitions"), QJsonValue(2)) << list.out.toStdString();
    EXPECT_EQ(status.value("valid_definitions"), QJsonValue(1));
    EXPECT_EQ(status.value("invalid_definitions"), QJsonValue(1));
    EXPECT_EQ(status.value("phase"), QJsonValue("4B"));
    EXPECT_EQ(status.value("registered_actions"), QJsonValue(10));
    // Order counts in this comparison: the repository's folder comes before the definitions folder
    // of the home.
    EXPECT_EQ(texts(status.value("search_roots")), QStringList({folder, automationDefinitionsRootPath()}));
    EXPECT_EQ(status.value("definitions").toArray().size(), 2);
    EXPECT_EQ(list.envelope.value("repo"), QJsonValue(repo));

    // With `--repo` the relative path is found in the repository, not in the current folder. Both
    // nodes carry the id `a`, and the message is prefixed with the field it concerns.
    const ProgramRun validate = run("automation validate dup.automation.json --repo " + repo + " --json");
    EXPECT_FALSE(validate.envelope.value("ok").toBool());
    EXPECT_EQ(texts(validate.envelope.value("errors")), QStringList({"nodes: Duplicate node id `a`."}));
    EXPECT_FALSE(validate.envelope.value("data").toObject().value("validation").toObject().value("ok").toBool());

    // Without a path there is no definition to check, yet the payload still holds a validation
    // result whose one message points at the command. The exact reason stands in the envelope's
    // errors.
    const QJsonObject none = run("automation validate --json").envelope;
    const QJsonArray messages = none.value("data").toObject().value("validation").toObject().value("messages").toArray();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toObject().value("field"), QJsonValue("command"));
    EXPECT_EQ(messages[0].toObject().value("message"), QJsonValue("Command arguments were invalid."));
    EXPECT_TRUE(texts(none.value("errors")).contains("`automation validate` requires a definition file path."));

    const ProgramRun nodes = run("automation nodes");
    const qsizetype at = nodes.out.indexOf("Automation Actions\n");
    ASSERT_GE(at, 0) << nodes.out.toStdString();
    const QStringList lines = nodes.out.mid(at).split('\n');
    EXPECT_EQ(lines[13], "- process.exec_guarded [external] - Run an external process behind explicit permissions.");
    EXPECT_FALSE(lines.value(14).startsWith("  "));
    const ProgramRun verbose = run("automation nodes --verbose");
    const QStringList verboseLines = verbose.out.mid(verbose.out.indexOf("Automation Actions\n")).split('\n');
    EXPECT_EQ(verboseLines[43], "  Repo   : no");
    EXPECT_EQ(verboseLines[44], "");
    EXPECT_EQ(verboseLines[45], "Automation Run Layout");

    // A limit that is too high is lowered with a warning, not refused. No run has to exist for
    // this check.
    const ProgramRun runs = run("automation runs --limit 250 --json");
    EXPECT_EQ(texts(runs.envelope.value("warnings")), QStringList({"`--limit` was capped at 100."}));
    EXPECT_EQ(runs.envelope.value("data").toObject().value("limit"), QJsonValue(100));
}

TEST_F(HeadlessAutomationTest, StoredRunsListTraceAndFailOnABadTrace) {
    AutomationDefinition definition;
    definition.id = "sync";
    definition.name = "Sync";
    // Written through the store functions of this process, so the program reads a bundle made by
    // the real writer beside the planted ones below.
    AutomationRunRecord record = newAutomationRunRecord(definition, "/d.automation.json", "", false, "console", "sync");
    record.status = "succeeded";
    QString error;
    ASSERT_TRUE(record.writeStartBundle(definition, &error));
    ASSERT_TRUE(record.writeFinalBundle(&error));
    // Ids begin with their date, so the years 2997 to 2999 sort before the record made just now,
    // and the listing order is fixed whatever the clock says.
    QDir().mkpath(runDir("29990101-000000-000-aaaaaaaa")); // by hand, no manifest: the newest
    write(runDir("29980101-000000-000-bbbbbbbb") + "/manifest.json", R"({"status":"failed"})");
    // The JSON breaks off inside an array. The listing still reports this run as failed, from its
    // manifest, and only the `trace` command stumbles over the broken file.
    write(runDir("29980101-000000-000-bbbbbbbb") + "/trace.json", "{\"steps\": [");
    write(runDir("29970101-000000-000-cccccccc") + "/cancel.request", "requested_at_utc=x\n");

    const QJsonArray listed = data("automation runs --json").value("runs").toArray();
    // Folders without a manifest are listed too, and the size must hold before the four entries
    // are indexed.
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed[0].toObject().value("status"), QJsonValue("incomplete"));
    EXPECT_EQ(listed[1].toObject().value("status"), QJsonValue("failed"));
    EXPECT_TRUE(listed[2].toObject().value("cancel_requested").toBool());
    EXPECT_EQ(listed[3].toObject().value("run_id"), QJsonValue(record.runId));

    const ProgramRun latest = run("automation trace --json");
    EXPECT_EQ(texts(latest.envelope.value("warnings")),
              QStringList({"No run id was provided, so the latest automation run was selected."}));
    const QJsonObject inspected = latest.envelope.value("data").toObject().value("run").toObject();
    EXPECT_EQ(inspected.value("summary").toObject().value("run_id"), QJsonValue("29990101-000000-000-aaaaaaaa"));
    // The newest folder is empty, so all six bundle documents that a complete run leaves are named
    // as missing.
    EXPECT_EQ(inspected.value("missing_files").toArray().size(), 6);

    // One unreadable document makes the command fail with a single error that names the file. Only
    // the start is compared, since the parser's own wording follows.
    const ProgramRun bad = run("automation trace 29980101-000000-000-bbbbbbbb --json");
    EXPECT_FALSE(bad.envelope.value("ok").toBool());
    const QStringList errors = texts(bad.envelope.value("errors"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Could not parse JSON from `" + runDir("29980101-000000-000-bbbbbbbb") + "/trace.json`: "))
        << errors[0].toStdString();
}

TEST_F(HeadlessAutomationTest, CancelWritesOnlyForALiveRunInTheRunsRoot) {
    const QString id = newAutomationRunId();
    const QString dir = runDir(id);
    write(dir + "/manifest.json", QString(R"({"run_id":"%1","status":"running"})").arg(id).toUtf8());
    QProcess holder; // the run's owner: another process holding the run lock
    // `-n` gives up at once if the lock is taken, and `-o` closes the lock's descriptor before the
    // command starts, so only the flock process itself holds the lock and killing it is enough to
    // free it. The `cat` waits on its input and keeps flock alive. The run folder must exist
    // first, as the lock file is opened by path.
    holder.start("flock", {"-n", "-o", AutomationRunLock::lockFilePath(dir), "-c", "echo locked; exec cat"});
    // The word printed by the command shows that the lock is held. Starting the cancel any earlier
    // could find the lock free and take the run for a dead one.
    ASSERT_TRUE(holder.waitForReadyRead(10000));

    const ProgramRun first = run("automation cancel " + id + " --json");
    EXPECT_TRUE(first.envelope.value("ok").toBool()) << first.out.toStdString();
    EXPECT_EQ(texts(first.envelope.value("warnings")), QStringList({QString("Cancel requested for automation run `%1`.").arg(id)}));
    EXPECT_TRUE(read(dir + "/cancel.request").startsWith("requested_at_utc="));
    EXPECT_TRUE(first.envelope.value("data").toObject().value("run").toObject().value("summary").toObject()
                    .value("cancel_requested").toBool());
    // Without an id the command picks the active run, the same one again. A repeated request still
    // succeeds and only adds a warning.
    const ProgramRun again = run("automation cancel --json");
    EXPECT_TRUE(again.envelope.value("ok").toBool());
    EXPECT_TRUE(texts(again.envelope.value("warnings")).contains(QString("Automation run `%1` already has a cancel request.").arg(id)));

    // Active listing keeps it while the owner lives.
    EXPECT_EQ(data("automation active --json").value("runs").toArray().size(), 1);
    // Ends the run's only owner, so nothing in the runs root is alive when the cases below begin.
    holder.kill();
    holder.waitForFinished(10000);

    const QString done = runDir("20260101-000000-000-dddddddd");
    write(done + "/manifest.json", R"({"run_id":"20260101-000000-000-dddddddd","status":"succeeded"})");
    // A folder path is accepted in place of an id, and the answer still names the run by its id.
    // An ended run gets an error and no request file.
    const ProgramRun finished = run("automation cancel " + done + " --json");
    EXPECT_EQ(texts(finished.envelope.value("errors")),
              QStringList({"Automation run `20260101-000000-000-dddddddd` is not active; current status is `succeeded`."}));
    EXPECT_FALSE(QFileInfo::exists(done + "/cancel.request"));

    // Ids and places read from bundles are only shown, never written to.
    const QString outside = home.folder("outside");
    // Three ways in which a bundle can point elsewhere: an id that climbs out of the runs root, an
    // id that is an absolute path, and a folder outside the root that carries the id of a real
    // run.
    struct Forged {
        QString folder;
        QString manifest;
    } forged[] = {
        {runDir("20260101-000000-000-eeeeeeee"), R"({"run_id":"../../x","status":"running"})"},
        {runDir("20260101-000000-000-ffffffff"), QString(R"({"run_id":"%1/abs","status":"running"})").arg(outside)},
        {outside + "/copied", QString(R"({"run_id":"%1","status":"running"})").arg(id)},
    };
    for (const Forged& f : forged) {
        write(f.folder + "/manifest.json", f.manifest.toUtf8());
        // Each folder is locked so that its run looks alive. The refusal then has to come from the
        // place or the id, not from the run having ended.
        QProcess lockHolder;
        lockHolder.start("flock", {"-n", "-o", AutomationRunLock::lockFilePath(f.folder), "-c", "echo locked; exec cat"});
        ASSERT_TRUE(lockHolder.waitForReadyRead(10000));
        // Taken once flock is running, so a lock file it created can't pass for a file made by the
        // cancel command.
        const QStringList filesBefore = QDir(f.folder).entryList(QDir::Files);
        const ProgramRun refused = run("automation cancel " + f.folder + " --json");
        EXPECT_FALSE(refused.envelope.value("ok").toBool()) << f.manifest.toStdString() << refused.out.toStdString();
        EXPECT_EQ(QDir(f.folder).entryList(QDir::Files), filesBefore);
        // The places these ids would lead to if they were joined to the runs root or used as
        // paths.
        EXPECT_FALSE(QFileInfo::exists(automationRunsRootPath() + "/../../x"));
        EXPECT_FALSE(QFileInfo::exists(outside + "/abs"));
        lockHolder.kill();
        lockHolder.waitForFinished(10000);
    }
    EXPECT_FALSE(QFileInfo::exists(runDir(id) + "/copied"));
    EXPECT_FALSE(QFileInfo::exists(home.appData("Brantel") + "/x"));

    // A copy whose lock is free reads as interrupted, and cancel and trace leave it byte for byte
    // as it was: no lock file made, no document rewritten.
    const QString free = outside + "/free";
    write(free + "/manifest.json", QString(R"({"run_id":"%1","status":"running"})").arg(id).toUtf8());
    write(free + "/trace.json", R"({"status":"running","finished_at_utc":null})");
    // Kept as raw bytes, so even a rewrite with equal content but other spacing would show.
    const QByteArray manifestBefore = read(free + "/manifest.json");
    const QByteArray traceBefore = read(free + "/trace.json");
    const ProgramRun refusedFree = run("automation cancel " + free + " --json");
    EXPECT_FALSE(refusedFree.envelope.value("ok").toBool()) << refusedFree.out.toStdString();
    const ProgramRun traced = run("automation trace " + free + " --json");
    EXPECT_EQ(traced.envelope.value("data").toObject().value("run").toObject().value("summary").toObject().value("status"),
              QJsonValue("interrupted"))
        << traced.out.toStdString();
    // Hidden files are included so that a lock file with a leading dot would be noticed as well.
    // The names come back sorted, which the fixed list relies on.
    EXPECT_EQ(QDir(free).entryList(QDir::Files | QDir::Hidden), QStringList({"manifest.json", "trace.json"}));
    EXPECT_EQ(read(free + "/manifest.json"), manifestBefore);
    EXPECT_EQ(read(free + "/trace.json"), traceBefore);
}

TEST_F(HeadlessAutomationTest, DeadRunsReadAsInterruptedAndTheSchedulerAnswersHidden) {
    const QString id = "20260101-000000-000-abcdef01";
    // The manifest claims to be running but no process holds the run's lock, which is the state a
    // crash leaves behind.
    write(runDir(id) + "/manifest.json", QString(R"({"run_id":"%1","status":"running"})").arg(id).toUtf8());
    const QJsonArray runs = data("automation runs --json").value("runs").toArray();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].toObject().value("status"), QJsonValue("interrupted"));
    // The listing not only reports the new status but also writes it to the manifest. A run in the
    // runs root is settled this way, unlike the copies outside it in the cancel test. Read the
    // file after the listing, never before.
    EXPECT_EQ(QJsonDocument::fromJson(read(runDir(id) + "/manifest.json")).object().value("status"), QJsonValue("interrupted"));
    EXPECT_TRUE(data("automation active --json").value("runs").toArray().isEmpty());

    const ProgramRun scheduler = run("scheduler --json");
    EXPECT_TRUE(scheduler.envelope.value("ok").toBool()) << scheduler.out.toStdString();
    EXPECT_TRUE(scheduler.envelope.value("repo").isNull());
    EXPECT_EQ(scheduler.envelope.value("command"), QJsonValue("scheduler"));
    // QJsonObject gives its keys sorted, so the check fixes the set of fields and not the order
    // they were written in.
    EXPECT_EQ(scheduler.envelope.value("data").toObject().keys(),
              QStringList({"active_tasks", "now", "now_display", "state", "tasks", "total_tasks"}));
    // A fresh home has no "scheduler" switch.
    EXPECT_EQ(scheduler.envelope.value("data").toObject().value("state"), QJsonValue("disabled"));
}

TEST_F(HeadlessAutomationTest, EzFlowCommandsGiveTheirArgumentNotFoundAndConverterErrors) {
    const QStringList exportNone = texts(run("automation ezflow-export --json").envelope.value("errors"));
    EXPECT_EQ(exportNone, QStringList({"`automation ezflow-export` requires a definition id or file path."}));
    EXPECT_EQ(texts(run("automation ezflow-export ghost --json").envelope.value("errors")),
              QStringList({"Automation definition `ghost` was not found."}));
    write(cwd + "/w.automation.json", R"({"id":"w","name":"W","nodes":[{"id":"a","type":"repo.status"}]})");
    const ProgramRun exported = run("automation ezflow-export w.automation.json --json");
    EXPECT_TRUE(texts(exported.envelope.value("errors")).isEmpty()) << exported.out.toStdString();
    // The export lands beside its source, with `.json` replaced by `.flow`; the import further
    // down reads that same file.
    EXPECT_TRUE(QFileInfo::exists(cwd + "/w.automation.flow"));

    EXPECT_EQ(texts(run("automation ezflow-import --json").envelope.value("errors")),
              QStringList({"`automation ezflow-import` requires a `.flow` file path."}));
    EXPECT_EQ(texts(run("automation ezflow-import none.flow --json").envelope.value("errors")),
              QStringList({"EzFlow file `none.flow` was not found."}));
    // Valid JSON without either array: both errors are reported in one go, and no definition file
    // is written.
    write(cwd + "/s.automation.flow", "{}");
    EXPECT_EQ(texts(run("automation ezflow-import s.automation.flow --json").envelope.value("errors")),
              QStringList({"nodes: EzFlow root requires a `nodes` array.",
                           "connections: EzFlow root requires a `connections` array."}));
    EXPECT_FALSE(QFileInfo::exists(cwd + "/s.automation.json"));

    // The exported scene comes back as a definition, is listed as valid and runs on the JSON runner.
    const ProgramRun imported = run("automation ezflow-import w.automation.flow back.automation.json --json");
    EXPECT_TRUE(texts(imported.envelope.value("errors")).isEmpty()) << imported.out.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(read(cwd + "/back.automation.json")).object().value("id"), QJsonValue("w"));
    // The rename below doesn't create folders, so the target has to exist. The move puts the scene
    // where `automation list` searches when the current folder is given as the repository.
    QDir().mkpath(cwd + "/.brantel/automation");
    QFile::rename(cwd + "/w.automation.flow", cwd + "/.brantel/automation/w.automation.flow");
    const QJsonArray listed = data("automation list --repo " + cwd + " --json").value("definitions").toArray();
    // Keeps the check on `valid` from passing unseen when no entry has the scene's path.
    bool flowListed = false;
    for (const QJsonValue& entry : listed) {
        if (entry.toObject().value("path").toString().endsWith("w.automation.flow")) {
            flowListed = true;
            EXPECT_TRUE(entry.toObject().value("valid").toBool());
        }
    }
    EXPECT_TRUE(flowListed);
    // The relative path starts at the repository. Though the file is a scene, the engine reported
    // is the JSON one.
    const ProgramRun flowRun = run("automation run .brantel/automation/w.automation.flow --repo " + cwd + " --json");
    const QJsonObject flowData = flowRun.envelope.value("data").toObject();
    EXPECT_EQ(flowData.value("resolved_engine"), QJsonValue("json")) << flowRun.out.toStdString();
    EXPECT_EQ(flowData.value("run").toObject().value("engine"), QJsonValue("phase4b-json-runner"));
}

// The largest resident size, in bytes, that any child process waited for so far reached.
qint64 childrenPeakResident() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Linux counts this field in KiB: 51200 becomes 52428800 bytes, which is 50 MiB. The value is
    // a high-water mark that never falls, so one large child affects every later reading in this
    // test process.
    return qint64(usage.ru_maxrss) * 1024;
}

// Counts the files directly in the folder; subfolders and hidden files are left out, and a missing
// folder gives 0.
qint64 folderBytes(const QString& folder) {
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

// Hostile Ez programs through the console road: whatever they print, and however large the
// texts they make, the run keeps to its limits in memory, in its bundle files, in the log and in
// time, and says where it cut the output.
TEST_F(HeadlessAutomationTest, HostileProgramsKeepToTheirLimitsAndSayWhereTheOutputWasCut) {
    const QString repo = home.folder("R");
    QProcess git;
    git.start("git", {"init", "-q", "-b", "main", repo});
    ASSERT_TRUE(git.waitForFinished(30000));
    // What the program holds at rest, so that the bound is on what a run adds to it: 150 MiB in
    // all for the plain build, which idles at about 50 MiB; a sanitized one idles near 200 MiB.
    keepFreedMemory = false;
    // This run sets the baseline, so it must come after the quarantine is switched off and before
    // the first hostile program.
    ASSERT_EQ(run("help").exitCode, 0);
    // Worked out once, ahead of the loop: since the peak never falls, a later reading would
    // already include the runs it is meant to limit. Children of earlier tests in the same process
    // count too and can only raise it.
    const qint64 bound = childrenPeakResident() + 100 * 1024 * 1024;
    // `BY 0` leaves `i` at 1, so those loops never reach 2 and only the time limit, in seconds,
    // ends them. Each `s := s + s` doubles the text: 6 rounds give 64 bytes, 10 give 1 KiB and 23
    // give 8 MiB. In the last program 24 rounds reach 16777216 bytes exactly and the 25th goes
    // over, so it fails in the doubling loop, on the fifth line of its source, before it prints.
    const struct Program {
        const char* name;
        const char* file;
        QByteArray source;
        int timeout;
        const char* status;
        const char* error; // the start of the run's second error, or nothing
    } programs[] = {
        {"a million small outputs", "small.ez",
         "PROGRAM small:\nDECLARE (i, n) INTEGER;\nFOR i := 1 BY 0 TO 2 DO OUTPUT \"x\"; END FOR;\nEND PROGRAM small;\n", 5,
         "timed-out", nullptr},
        {"a million small outputs, 1 s", "small.ez",
         "PROGRAM small:\nDECLARE (i, n) INTEGER;\nFOR i := 1 BY 0 TO 2 DO OUTPUT \"x\"; END FOR;\nEND PROGRAM small;\n", 1,
         "timed-out", nullptr},
        {"an 8 MiB text output in a loop, 1 s", "large.ez",
         "PROGRAM large:\nDECLARE (i, n) INTEGER;\nDECLARE s STRING;\nSET s := \"x\";\n"
         "FOR i := 1 TO 23 DO SET s := s + s; END FOR;\nFOR i := 1 BY 0 TO 2 DO OUTPUT s; END FOR;\nEND PROGRAM large;\n",
         1, "timed-out", nullptr},
        // Kept output near its limit in texts of a size that its bundle documents held again and
        // again: 1 KiB and 64-byte texts for five seconds.
        {"1 KiB texts for five seconds", "kib.ez",
         "PROGRAM kib:\nDECLARE (i, n) INTEGER;\nDECLARE s STRING;\nSET s := \"x\";\n"
         "FOR i := 1 TO 10 DO SET s := s + s; END FOR;\nFOR i := 1 BY 0 TO 2 DO OUTPUT s; END FOR;\nEND PROGRAM kib;\n",
         5, "timed-out", nullptr},
        {"64-byte texts for five seconds", "bytes64.ez",
         "PROGRAM bytes64:\nDECLARE (i, n) INTEGER;\nDECLARE s STRING;\nSET s := \"x\";\n"
         "FOR i := 1 TO 6 DO SET s := s + s; END FOR;\nFOR i := 1 BY 0 TO 2 DO OUTPUT s; END FOR;\nEND PROGRAM bytes64;\n",
         5, "timed-out", nullptr},
        {"a text doubled past 16 MiB", "grow.ez",
         "PROGRAM grow:\nDECLARE (i, n) INTEGER;\nDECLARE s STRING;\nSET s := \"x\";\n"
         "FOR i := 1 TO 26 DO SET s := s + s; END FOR;\nFOR i := 1 BY 0 TO 2 DO OUTPUT s; END FOR;\nEND PROGRAM grow;\n",
         5, "failed", "[execute] "},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        write(cwd + "/" + program.file, program.source);
        // The size and content checks on the log are then about this run alone.
        QFile::remove(home.appData("Brantel") + "/log-info.txt");
        // Both paths go in through one call, so a percent sign in the first can't be taken for a
        // placeholder of the second.
        const ProgramRun result = run(QStringLiteral("automation run %1 --repo %2 --engine ez --timeout %3 --format json")
                                          .arg(cwd + "/" + program.file, repo)
                                          .arg(program.timeout));
        const QJsonObject runData = result.envelope.value("data").toObject().value("run").toObject();
        // Fatal, so a wrong status ends the whole test and not just this case. The output is
        // clipped because these runs can print a great deal.
        ASSERT_EQ(runData.value("status"), QJsonValue(program.status)) << result.out.left(4000).toStdString();
        // The second step is the execution itself, which keeps the time of the other steps out of
        // the measure. With a limit of 5 s it must stay under 10000 ms, and with 1 s under 2000
        // ms.
        const QJsonObject execute = runData.value("steps").toArray().at(1).toObject();
        // Ended by the limit: within twice the limit, whatever one instruction costs.
        EXPECT_LT(execute.value("duration_ms").toInteger(), 2000 * program.timeout);
        // A non-null `error` selects these checks, which look at the last error in the list. They
        // want the size limit in bytes and the source line where the program stopped.
        if (program.error) {
            const QStringList errors = texts(result.envelope.value("errors"));
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errors.last().contains("text longer than 16777216 bytes")) << errors.last().toStdString();
            EXPECT_TRUE(errors.last().contains("(line 5)")) << errors.last().toStdString();
        }
        // Compares the peak of all children so far, so once one case breaks the bound the cases
        // after it fail as well; look at the first one reported.
        EXPECT_LT(childrenPeakResident(), bound);
        const QString id = runData.value("run_id").toString();
        EXPECT_LT(folderBytes(runDir(id)), 4 * 1024 * 1024) << folderBytes(runDir(id)) << " bytes of run files";
        // The log holds the envelope without the output, and no record of it is large.
        const QByteArray log = read(home.appData("Brantel") + "/log-info.txt");
        EXPECT_LT(log.size(), 512 * 1024);
        // The programs print nothing but runs of `x`. A quote followed by two of them is the start
        // of a longer text, and the next check finds the single `x` of the small program as an
        // array item.
        EXPECT_FALSE(log.contains("\"xx")) << "an output text in the log";
        EXPECT_FALSE(log.contains("\"x\",")) << "an output text in the log";
        // The failing program stops before its output loop, so there is no cut to look for.
        if (QString(program.status) == "failed")
            continue;
        const QJsonArray stdoutTexts = runData.value("stdout").toArray();
        EXPECT_LE(stdoutTexts.size(), 10001);
        // The notice stands between the first and the last kept texts, so every item is looked at.
        bool hasNotice = false;
        for (const QJsonValue& text : stdoutTexts)
            hasNotice = hasNotice || text.toString().startsWith("[... ");
        EXPECT_TRUE(hasNotice);
        EXPECT_TRUE(texts(result.envelope.value("warnings")).join('\n').contains("The program's output was cut"));
    }
}

// A program that prints more than is kept, within its limit, succeeds, and its cut output says
// so in the output itself, the trace, the envelope's warnings and the human text.
TEST_F(HeadlessAutomationTest, ACutOutputIsSaidEverywhereTheOutputIs) {
    const QString repo = home.folder("R");
    QProcess git;
    git.start("git", {"init", "-q", "-b", "main", repo});
    ASSERT_TRUE(git.waitForFinished(30000));
    // Prints the numbers 0 to 199999, one a line. Since the values differ, the first and last kept
    // texts prove that both ends of the output survived the cut.
    write(cwd + "/lines.d", "import std.stdio;\nvoid main() {\n  for (int i = 0; i < 200000; i++) writeln(i);\n}\n");
    const ProgramRun json = run("automation run " + cwd + "/lines.d --repo " + repo + " --engine ez --timeout 60 --format json");
    const QJsonObject runData = json.envelope.value("data").toObject().value("run").toObject();
    ASSERT_EQ(runData.value("status"), QJsonValue("succeeded")) << json.out.left(4000).toStdString();
    EXPECT_EQ(runData.value("end_reason"), QJsonValue("completed"));
    const QString id = runData.value("run_id").toString();
    const QJsonArray stdoutFile = QJsonDocument::fromJson(read(runDir(id) + "/stdout.json")).array();
    // The least a cut output can hold is a text from the start, the notice and a text from the
    // end.
    ASSERT_GT(stdoutFile.size(), 2);
    EXPECT_EQ(stdoutFile.first(), QJsonValue("0"));
    EXPECT_EQ(stdoutFile.last(), QJsonValue("199999"));
    QString notice;
    for (const QJsonValue& text : stdoutFile)
        if (text.toString().startsWith("[... "))
            notice = text.toString();
    EXPECT_TRUE(notice.endsWith(" texts left out ...]")) << notice.toStdString();
    // The joined text has to carry the same notice on a line of its own, so the array and the text
    // form tell the same story.
    const QString stdoutText = runData.value("steps").toArray().at(1).toObject().value("output").toObject()
                                   .value("stdout_text").toString();
    EXPECT_TRUE(stdoutText.contains("\n" + notice + "\n"));
    const QString warning = "[execute] The program's output was cut to its first and last parts: ";
    // Exactly one match is wanted: none would hide the cut, and two would mean it was recorded
    // twice on the way to that document.
    const auto saysCut = [&](const QJsonValue& warnings) {
        return texts(warnings).filter(warning).size() == 1;
    };
    EXPECT_TRUE(saysCut(json.envelope.value("warnings"))) << texts(json.envelope.value("warnings")).join('\n').toStdString();
    const QJsonObject trace = QJsonDocument::fromJson(read(runDir(id) + "/trace.json")).object();
    EXPECT_TRUE(saysCut(trace.value("warnings")));
    EXPECT_TRUE(saysCut(QJsonDocument::fromJson(read(runDir(id) + "/manifest.json")).object().value("warnings")));
    // A second run without the JSON format, as the readable report is a separate rendering of the
    // result.
    const ProgramRun human = run("automation run " + cwd + "/lines.d --repo " + repo + " --engine ez --timeout 60");
    EXPECT_TRUE(human.out.contains(warning)) << human.out.right(3000).toStdString();
}

} // namespace

// With no run recorded the listing says so; with runs that all ended it says that none is active.
TEST_F(HeadlessAutomationTest, ActiveListingTellsNoRunsFromNoActiveRun) {
    // Must come before the manifest is written: only an untouched home gives the answer for no
    // recorded runs.
    EXPECT_TRUE(run("automation active").out.contains("No automation runs have been recorded yet."));
    const QString id = "20260101-000000-000-abcdef02";
    write(runDir(id) + "/manifest.json", QString(R"({"run_id":"%1","status":"succeeded"})").arg(id).toUtf8());
    const ProgramRun active = run("automation active");
    EXPECT_TRUE(active.out.contains("No automation run is active.")) << active.out.toStdString();
    EXPECT_FALSE(active.out.contains("No automation runs have been recorded yet.")) << active.out.toStdString();
}
