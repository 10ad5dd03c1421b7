/*
 * Drives the privacy audit worker over small Git histories and checks what it signals, what it
 * stores in an SQL table and what it asks the model. The fixture recreates the table and points
 * the credentials at the test server before each test. A test then builds a repository, sets
 * canned replies, runs the worker and compares the collected signals with the rows and the kept
 * prompts. Credentials and the model's reply function are shared state, so they must be set before
 * a run starts. The last test swaps the canned replies for a real local model and runs the worker
 * on its own thread.
 */
#include "PrivacyAuditWorker.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "AIProcessor.h"
#include "DicVar.h"
#include "SharedLlamaModel.h"
#include "TinyGguf.h"
#include "AppTestSupport.h"
#include "DatabaseSettings.h"
#include "Log.h"
#include "AiTestSupport.h"
#include "AuditDatabaseTest.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "TempHome.h"

using namespace brantel;
using namespace brantel::ai;
using brantel::test::RepoBuilder;

namespace {

const char* const auditor = "auditor";
const char* const auditorSecret = "Audit-Pass-9x";

// What one run delivered.
struct AuditRun {
    QList<PrivacyAuditFinding> findings;
    QStringList warnings;
    QList<PrivacyAuditSummary> summaries;
    int progressSignals = 0;

    // Connects lambdas without a receiver object, so Qt calls them directly in the thread that
    // emits. They capture this record by address, so it must stay in place and alive for as long
    // as the worker can signal.
    void attach(PrivacyAuditWorker& worker) {
        QObject::connect(&worker, &PrivacyAuditWorker::findingReady, [this](const PrivacyAuditFinding& f) { findings << f; });
        QObject::connect(&worker, &PrivacyAuditWorker::auditWarning, [this](const QString& w) { warnings << w; });
        QObject::connect(&worker, &PrivacyAuditWorker::finished, [this](const PrivacyAuditSummary& s) { summaries << s; });
        QObject::connect(&worker, &PrivacyAuditWorker::progress, [this](int, int, const QString&, const QString&) {
            ++progressSignals;
        });
    }
    // Passes over findings marked as cached, so a hit is one the run analysed itself. The first
    // match wins and null means no match. The pointer leads into the list, so it holds only until
    // the list changes.
    const PrivacyAuditFinding* byFile(const QString& name) const {
        for (const PrivacyAuditFinding& finding : findings)
            if (finding.filename == name && !finding.cached)
                return &finding;
        return nullptr;
    }
};

// Canned model replies by the file a prompt names; every prompt is kept.
class CannedModel {
public:
    // Installs a reply function that captures this object, so the object must not move. The
    // destructor takes the function out again, so that no later request can reach a dead object.
    CannedModel() {
        AIProcessor::setReplyFunction([this](const ModelRequest& request) {
            // Held for the whole reply, because the model may be asked from a thread other than
            // the test's.
            const std::lock_guard<std::mutex> guard(mutex);
            prompts << request.prompt;
            // The prompt is matched on its own "File:" line. A prompt without one gives an empty
            // name, which finds no reply and so ends as a failed turn.
            const QRegularExpressionMatch file = QRegularExpression("\nFile: ([^\n]*)\n").match(request.prompt);
            const auto reply = replies.find(file.captured(1).toStdString());
            // A file with no entry fails just like one marked "FAIL", so a forgotten reply shows
            // up as an error rather than as an invented answer.
            if (reply == replies.end() || reply->second == "FAIL")
                return ModelAnswer{ModelAnswer::Failed, QStringLiteral("Error: the turn failed")};
            return ModelAnswer{ModelAnswer::Answered, QString::fromStdString(reply->second)};
        });
    }
    ~CannedModel() { AIProcessor::setReplyFunction({}); }
    // Failed turns count too, since the prompt is kept before the reply is looked up.
    int calls() {
        const std::lock_guard<std::mutex> guard(mutex);
        return int(prompts.size());
    }
    // Gives the first prompt kept for the file, or an empty string if the model was never asked
    // about it. The line breaks around the name stop "notes.txt" from matching "docs-notes.txt".
    QString promptFor(const QString& file) {
        const std::lock_guard<std::mutex> guard(mutex);
        for (const QString& prompt : prompts)
            if (prompt.contains("\nFile: " + file + "\n"))
                return prompt;
        return {};
    }

    // Tests write this without taking the lock, so it is filled before the worker starts.
    std::map<std::string, std::string> replies;

private:
    std::mutex mutex;
    QStringList prompts;
};

class PrivacyAuditWorkerTest : public test::AuditDatabaseTest {
protected:
    static void SetUpTestSuite() { startDatabase("repository_audit", auditor, auditorSecret); }

    void SetUp() override {
        test::AuditDatabaseTest::SetUp();
        // A fatal assertion in the base class only returns from that function, so without this
        // check the setup would go on and use a server that may not be there.
        if (HasFatalFailure())
            return;
        QString error;
        // Dropping the table also restarts the row ids at 1, which the test that expects row 2
        // depends on.
        ASSERT_TRUE(server->execute(
            {"DROP TABLE IF EXISTS repository_audit.commit_security_scan",
             "CREATE TABLE repository_audit.commit_security_scan (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, "
             "repository_id VARCHAR(255), repository_path VARCHAR(1024), commit_hash VARCHAR(64), commit_date "
             "VARCHAR(64), commit_user VARCHAR(255), commit_email VARCHAR(255), risk_level VARCHAR(64), score INT, "
             "issues_count INT, flagged_keywords INT, is_fixed TINYINT, delta INT, filename VARCHAR(1024), "
             "json_report LONGTEXT, diff LONGBLOB, commit_message LONGTEXT) CHARACTER SET utf8mb4"},
            &error))
            << error.toStdString();
        loadSettingsStores();
        // Written after the stores are loaded, so that these values are the ones in force when the
        // test begins.
        useDatabase(server->port());
        gitProgram = QStandardPaths::findExecutable("git");
        ASSERT_FALSE(gitProgram.isEmpty());
    }

    // Takes the port as an argument so that a test can point the worker at one where nothing
    // listens.
    static void useDatabase(int port) {
        credentialsDocument.setString(auditDatabaseHostKey, Str("127.0.0.1"));
        credentialsDocument.setInt(auditDatabasePortKey, port);
        credentialsDocument.setString(auditDatabaseUserKey, Str(auditor));
        credentialsDocument.setString(auditDatabasePasswordKey, Str(auditorSecret));
    }

    // Root commit: a key file, a placeholder-bearing source and a file over the patch cap; then a
    // rename, a blank patch (through the wrapper) and a file whose turn fails.
    void buildHistory() {
        repo = std::make_unique<RepoBuilder>(home.folder("repo"));
        QByteArray big;
        // Each line is 51 bytes, so the loop ends after 11765 lines with 600015 bytes. That is
        // above the cap of 524288 even before the patch adds a plus sign to each line.
        while (big.size() <= 600000)
            big += "line of a large generated file that goes on and on\n";
        repo->file("keys.env", "API_KEY=abc123\n")
            .file("fmt.c", "printf(\"%1 %2\");\n")
            .file("big.txt", big)
            .file("notes.txt", "some notes\nmore notes\nand more\n")
            .commitAll("root commit");
        // The content stays the same, so Git can report a pure rename. The old name still counts
        // for the root commit, where the file was added.
        repo->git({"mv", "notes.txt", "docs-notes.txt"});
        repo->file("blank.txt", "x\n").file("fail.txt", "y\n").file("score.txt", "z\n").commitAll("rename and more");
    }

    // The wrapper answers the blank file's patch with white space only.
    QString wrapper(const QString& slowArgument = QString()) {
        // Writes a shell script named git that stands in front of the real program. It can fake
        // the output for one file and, when slowArgument is given, stall on another; everything
        // else is passed on.
        const QString path = home.folder("bin") + "/git";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The empty loop leaves the last argument in $last, so the script depends on the worker
        // putting the file path last. Exit status 0 makes the blank output look like a successful
        // command.
        QByteArray script = "#!/bin/sh\n"
                            "for last; do :; done\n"
                            "if [ \"$last\" = blank.txt ]; then printf '  \\n\\n\\t\\n'; exit 0; fi\n";
        // One minute is far beyond the time the cancel test allows, so that test can pass only if
        // the command is ended early.
        if (!slowArgument.isEmpty())
            script += "if [ \"$last\" = " + slowArgument.toUtf8() + " ]; then sleep 60; fi\n";
        // The exec replaces the shell with Git, so output and exit status are Git's own, and the
        // quoted "$@" keeps arguments with spaces whole. The full path found during setup leads to
        // the real program and not back to this script.
        script += "exec " + gitProgram.toUtf8() + " \"$@\"\n";
        file.write(script);
        // Closing flushes the script and is needed before it runs, as Linux refuses to execute a
        // file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    PrivacyAuditOptions options(const QString& git) const {
        PrivacyAuditOptions o;
        // The added slash is deliberate: the first test expects the path to be reported without it
        // and the repository id to be "repo", the folder's name.
        o.repositoryPath = repo->path() + "/";
        o.gitProgram = git;
        return o;
    }

    // Calls run() directly on the test's thread, so the audit is over when it returns. Callers
    // read summaries.first(), which relies on finished being signalled once, even by a run that
    // could not start.
    AuditRun runOnce(const PrivacyAuditOptions& o) {
        PrivacyAuditWorker worker(o);
        AuditRun run;
        run.attach(worker);
        worker.run();
        EXPECT_EQ(run.summaries.size(), 1);
        return run;
    }

    // Returns one string per row with the columns joined by "|". Both arguments go into the
    // statement as they are, so they can hold expressions such as LENGTH(diff).
    QStringList rows(const QString& columns, const QString& order = "id") {
        QString error;
        const QStringList result = server->query(
            "SELECT " + columns + " FROM repository_audit.commit_security_scan ORDER BY " + order, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return result;
    }

    // Each reply covers one case of reading an answer: JSON wrapped in prose, no JSON at all, a
    // score given as text, a fractional score with a wrongly typed list, and objects with fields
    // left out. The entry for blank.txt should never be used; its score of 9 would disturb the
    // flagged count if that patch were sent.
    void cannedReplies() {
        model.replies = {
            {"docs-notes.txt", "Here it is:\n{\"score\": 0, \"risk_level\": \"None\", \"security\": [],\n"
                               "\"recommended_action\": \"Nothing\"}\nThanks!"},
            {"keys.env", "There is a key in there, remove it."},
            {"big.txt", "{\"score\": \"7\", \"risk_level\": \"High\", \"security\": [{\"issue\": \"a\"}], "
                        "\"flagged_keywords\": [\"acme\"]}"},
            {"fmt.c", "{\"score\": 7.5, \"security\": \"not an array\"}"},
            {"score.txt", "{\"score\": 1, \"risk_level\": \"Low\"}"},
            {"fail.txt", "FAIL"},
            {"blank.txt", "{\"score\": 9}"},
            {"notes.txt", "{\"score\": 0}"},
        };
    }

    // Members are destroyed in reverse order, so the reply function is removed first and the
    // temporary home outlives the repository built inside it.
    test::TempHome home;
    test::OffscreenApp app;
    QString gitProgram;
    std::unique_ptr<RepoBuilder> repo;
    CannedModel model;
};


TEST_F(PrivacyAuditWorkerTest, CannedRepliesBecomeStoredRows) {
    test::EngineLogText log;
    buildHistory();
    cannedReplies();
    const AuditRun run = runOnce(options(wrapper()));
    const PrivacyAuditSummary& summary = run.summaries.first();
    // Unusable replies and failed turns are counted as errors and noted in the finding, but they
    // raise no warning.
    EXPECT_TRUE(run.warnings.isEmpty()) << run.warnings.join("\n").toStdString();
    EXPECT_EQ(summary.commits, 2);
    // Each of the two commits touches four files: keys.env, fmt.c, big.txt and notes.txt in the
    // root, then docs-notes.txt, blank.txt, fail.txt and score.txt.
    EXPECT_EQ(summary.files, 8) << "the renamed file counts once, under its new path";
    EXPECT_EQ(summary.analysed, 7) << "the blank patch is never sent";
    EXPECT_EQ(summary.cached, 0);
    EXPECT_EQ(summary.flagged, 2) << "big.txt by its counts, score.txt by its score";
    EXPECT_EQ(summary.errors, 2) << "no JSON in one reply, one failed turn";
    EXPECT_FALSE(summary.cancelled);
    EXPECT_TRUE(summary.message.isEmpty());
    EXPECT_EQ(model.calls(), 7);

    const PrivacyAuditFinding* notes = run.byFile("docs-notes.txt");
    ASSERT_NE(notes, nullptr);
    // The report is the extracted object written out again: the prose around it is gone, the
    // spacing is compact and the keys are in alphabetical order, unlike in the reply.
    EXPECT_EQ(notes->jsonReport, R"({"recommended_action":"Nothing","risk_level":"None","score":0,"security":[]})");
    EXPECT_EQ(notes->score, 0);
    EXPECT_EQ(notes->recommendedAction, "Nothing");
    EXPECT_TRUE(notes->stored);
    EXPECT_GT(notes->rowId, 0);
    EXPECT_EQ(notes->repositoryId, "repo");
    EXPECT_EQ(notes->repositoryPath, repo->path());
    EXPECT_EQ(notes->commitMessage, "rename and more");
    EXPECT_EQ(notes->commitUser, "Test Author") << "as RepoBuilder commits";

    const PrivacyAuditFinding* keys = run.byFile("keys.env");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->riskLevel, "Unparsed");
    // With no object to extract, the raw reply is kept as the report, so what the model said is
    // not lost.
    EXPECT_EQ(keys->jsonReport, "There is a key in there, remove it.");
    EXPECT_EQ(keys->parseNote, "The AI response did not contain a JSON object.");
    EXPECT_TRUE(keys->stored);

    const PrivacyAuditFinding* big = run.byFile("big.txt");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->score, -1) << "a score given as text";
    EXPECT_EQ(big->issuesCount, 1);
    EXPECT_EQ(big->flaggedKeywordsCount, 1);
    EXPECT_TRUE(big->diff.endsWith("\n\n[Privacy audit patch truncated at 524288 bytes]\n"));
    // The notice is 50 bytes long, counting its three line breaks, and is added on top of the cap.
    // The result, 524338, is the LENGTH(diff) expected for big.txt in the table below.
    EXPECT_EQ(big->diff.toUtf8().size(), 524288 + 50);

    const PrivacyAuditFinding* fmt = run.byFile("fmt.c");
    ASSERT_NE(fmt, nullptr);
    // A score of 7.5 is treated like a missing one and becomes -1. The wrongly typed security
    // value counts as no issues, and the absent risk level becomes "Unknown".
    EXPECT_EQ(fmt->score, -1);
    EXPECT_EQ(fmt->riskLevel, "Unknown");
    EXPECT_EQ(fmt->issuesCount, 0);
    // Markers like %1 would be replaced if the patch were put into the prompt and QString::arg
    // were then called on the result.
    EXPECT_TRUE(model.promptFor("fmt.c").contains("+printf(\"%1 %2\");")) << "the patch reaches the model unchanged";
    EXPECT_TRUE(model.promptFor("fmt.c").contains("Commit: " + fmt->commitHash + "\nFile: fmt.c\n\ndiff --git"));

    const PrivacyAuditFinding* failed = run.byFile("fail.txt");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->riskLevel, "Unparsed");
    EXPECT_EQ(failed->parseNote, "The local model did not answer (the patch may exceed its context).");
    // A blank patch counts as a file but yields neither a finding nor a row, hence eight files and
    // seven rows.
    EXPECT_EQ(run.byFile("blank.txt"), nullptr);

    // Sorted by file name so that the expected list does not depend on the order in which the
    // files were audited. LENGTH counts bytes, which is why the diffs are measured as UTF-8.
    EXPECT_EQ(rows("filename, risk_level, score, issues_count, flagged_keywords, is_fixed, repository_id, LENGTH(diff)",
                   "filename"),
              QStringList({QStringLiteral("big.txt|High|-1|1|1|0|repo|524338"), "docs-notes.txt|None|0|0|0|0|repo|" +
                               QString::number(notes->diff.toUtf8().size()),
                           "fail.txt|Unparsed|-1|0|0|0|repo|" + QString::number(failed->diff.toUtf8().size()),
                           "fmt.c|Unknown|-1|0|0|0|repo|" + QString::number(fmt->diff.toUtf8().size()),
                           "keys.env|Unparsed|-1|0|0|0|repo|" + QString::number(keys->diff.toUtf8().size()),
                           "notes.txt|Unknown|0|0|0|0|repo|" + QString::number(run.byFile("notes.txt")->diff.toUtf8().size()),
                           "score.txt|Low|1|0|0|0|repo|" + QString::number(run.byFile("score.txt")->diff.toUtf8().size())}));
    // The closing line is awaited first, so the checks for absent text look at the log of a
    // finished run.
    ASSERT_TRUE(log.waitFor("Privacy audit worker finished commits=2 files=8 analyzed=7 cached=0 errors=2"));
    EXPECT_FALSE(log.all().contains(auditorSecret)) << "the password is never logged";
    EXPECT_FALSE(log.all().contains("API_KEY=abc123")) << "no patch in the log";
    EXPECT_FALSE(log.all().contains("There is a key in there")) << "no reply in the log";
}

TEST_F(PrivacyAuditWorkerTest, RerunsKeepRowIdsAndSkipWhatIsStored) {
    buildHistory();
    cannedReplies();
    runOnce(options(wrapper()));
    const QStringList first = rows("id, filename");
    ASSERT_EQ(first.size(), 7);

    PrivacyAuditOptions again = options(wrapper());
    // Forces the seven files to be sent again, which takes the model from 7 calls to 14. The
    // stored findings are still reported as cached.
    again.skipExisting = false;
    const AuditRun reanalysed = runOnce(again);
    EXPECT_EQ(model.calls(), 14);
    EXPECT_EQ(reanalysed.summaries.first().cached, 7);
    EXPECT_EQ(rows("id, filename"), first) << "re-analysis updates the rows in place";

    const AuditRun skipped = runOnce(options(wrapper()));
    EXPECT_EQ(model.calls(), 14) << "a rerun with skip makes no model call";
    EXPECT_EQ(skipped.summaries.first().cached, 7);
    EXPECT_EQ(skipped.summaries.first().files, 8);
    EXPECT_EQ(skipped.summaries.first().analysed, 0);
    // One finding per stored file: had the second run inserted rows instead of updating them,
    // there would be more rows to load.
    EXPECT_EQ(skipped.findings.size(), 7);
    for (const PrivacyAuditFinding& finding : skipped.findings) {
        EXPECT_TRUE(finding.cached);
        EXPECT_TRUE(finding.stored);
    }

    // With analysis turned off the stored rows are delivered without a Git program and without any
    // progress signal.
    PrivacyAuditOptions listOnly = options(QString());
    listOnly.analyseCommits = false;
    const AuditRun stored = runOnce(listOnly);
    EXPECT_EQ(stored.summaries.first().cached, 7);
    EXPECT_EQ(stored.progressSignals, 0);
}

TEST_F(PrivacyAuditWorkerTest, StoredRowsAreMatchedByRepositoryAndNewestId) {
    buildHistory();
    const QString hash = repo->head();
    QString error;
    // The four rows get ids 1 to 4. The first two describe the same commit and file, one with the
    // bare id as its path and one with the full path, so the higher id must win. The third belongs
    // to a repository at another path and the fourth has no commit hash, so neither may appear.
    ASSERT_TRUE(server->execute(
        {"INSERT INTO repository_audit.commit_security_scan (repository_id, repository_path, commit_hash, filename, "
         "risk_level, json_report) VALUES "
         "('repo', 'repo', '" + hash + "', 'score.txt', 'Old', '{\"recommended_action\":\"old\"}'), "
         "('repo', '" + repo->path() + "', '" + hash + "', 'score.txt', 'New', '{\"recommended_action\":\"new\"}'), "
         "('repo', '/elsewhere/repo', '" + hash + "', 'blank.txt', 'Foreign', '{}'), "
         "('repo', '', '', 'fail.txt', 'NoHash', '{}')"},
        &error))
        << error.toStdString();
    PrivacyAuditOptions o = options(QString());
    o.analyseCommits = false;
    const AuditRun run = runOnce(o);
    ASSERT_EQ(run.findings.size(), 1);
    EXPECT_EQ(run.findings.first().riskLevel, "New");
    // There is no column for the recommended action, so it has to come out of the stored report.
    EXPECT_EQ(run.findings.first().recommendedAction, "new");
    EXPECT_EQ(run.findings.first().rowId, 2);
}

TEST_F(PrivacyAuditWorkerTest, ACancelDuringAGitCommandEndsAfterOneWarning) {
    buildHistory();
    cannedReplies();
    // Replaces the failing turn with a valid reply, so that the interrupted Git command is the
    // only error left to count.
    model.replies["fail.txt"] = "{}";
    PrivacyAuditWorker worker(options(wrapper("score.txt")));
    AuditRun run;
    run.attach(worker);
    std::thread canceller;
    // This handler runs inside worker.run() on the test's thread, so the cancel has to come from a
    // second thread. The delay of 300 ms gives the slow Git command time to start, so that the
    // request meets a running process.
    QObject::connect(&worker, &PrivacyAuditWorker::progress, [&](int, int, const QString&, const QString& file) {
        if (file == "score.txt")
            canceller = std::thread([&worker] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                worker.requestCancel();
            });
    });
    const auto started = std::chrono::steady_clock::now();
    worker.run();
    // Joined before the worker goes out of scope, because the thread holds a reference to it.
    canceller.join();
    // The bound is half of the wrapper's 60-second sleep, so waiting for the command to end by
    // itself would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the slow git was killed";
    ASSERT_EQ(run.summaries.size(), 1);
    EXPECT_TRUE(run.summaries.first().cancelled);
    ASSERT_EQ(run.warnings.size(), 1);
    EXPECT_TRUE(run.warnings.first().startsWith("Could not read score.txt at "));
    EXPECT_TRUE(run.warnings.first().endsWith(": Privacy audit cancelled."));
    EXPECT_EQ(run.summaries.first().errors, 1);
    EXPECT_EQ(run.summaries.first().commits, 1);
}

TEST_F(PrivacyAuditWorkerTest, WithTheDatabaseDownEveryFileWarnsAndStillArrives) {
    buildHistory();
    cannedReplies();
    QTcpServer closed;
    // Listening briefly makes the system hand out a free port; once it is closed, connections to
    // that port should be refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    useDatabase(port);
    const AuditRun run = runOnce(options(wrapper()));
    const PrivacyAuditSummary& summary = run.summaries.first();
    // One warning for loading the stored findings and one for each of the seven findings that
    // could not be stored.
    ASSERT_EQ(run.warnings.size(), 8);
    EXPECT_EQ(run.warnings.first(), "Stored privacy findings could not be loaded from repository_audit.");
    for (int i = 1; i < run.warnings.size(); ++i)
        EXPECT_TRUE(run.warnings[i].endsWith(": Could not store the privacy finding row.")) << i;
    EXPECT_EQ(run.findings.size(), 7);
    for (const PrivacyAuditFinding& finding : run.findings) {
        EXPECT_EQ(finding.rowId, -1);
        EXPECT_FALSE(finding.stored);
    }
    // The two reply errors are joined by seven failed stores; the failed load is a warning but not
    // an error.
    EXPECT_EQ(summary.errors, 2 + 7);
}

TEST_F(PrivacyAuditWorkerTest, RunsThatCannotStartSaySo) {
    PrivacyAuditOptions missing;
    missing.repositoryPath = home.path() + "/no-such-folder";
    missing.gitProgram = gitProgram;
    const AuditRun none = runOnce(missing);
    // A run that cannot start explains itself in the summary's message and raises no warning.
    EXPECT_EQ(none.summaries.first().message, "The privacy audit repository path does not exist.");
    EXPECT_TRUE(none.warnings.isEmpty());

    RepoBuilder empty(home.folder("empty"));
    PrivacyAuditOptions o;
    o.repositoryPath = empty.path();
    o.gitProgram = gitProgram;
    o.maximumCommits = 0;
    const AuditRun unborn = runOnce(o);
    // For a repository without commits only the presence of a message is checked, not its wording.
    EXPECT_FALSE(unborn.summaries.first().message.isEmpty());
    EXPECT_FALSE(unborn.summaries.first().cancelled);
    EXPECT_TRUE(unborn.warnings.isEmpty());

    // A program name of nothing but spaces is treated as no program at all.
    o.gitProgram = "  ";
    EXPECT_EQ(runOnce(o).summaries.first().message, "No Git executable is configured.");
}

// The real local model: an audit on its worker thread and actions on the GUI thread take turns
// inside the library, every turn whole.
TEST_F(PrivacyAuditWorkerTest, AnAuditOnTheRealModelTakesTurnsWithGuiThreadActions) {
    QTemporaryDir models;
    const std::string modelPath = models.filePath("tiny.gguf").toStdString();
    std::string error;
    ASSERT_TRUE(tools::writeTinyGguf(modelPath, tools::TinyGgufOptions{}, &error)) << error;
    // The model settings have to be in place before the shared model is loaded a few lines below.
    settingsDocument.getVar("local_llama")->get("backend")->setString("CPU");
    Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
    ai->get("guff_file")->setString(modelPath.c_str());
    ai->get("context_size")->setString("2048");
    ai->get("temperature")->setString("0.8");
    ASSERT_NE(loadSharedLlamaModel(), nullptr);

    std::mutex mutex;
    std::vector<Qt::HANDLE> tokens;
    std::atomic<int> turns{0};
    // Takes the place of the fixture's canned replies. It passes each request on to the local
    // model and records which thread every piece of text arrives on.
    AIProcessor::setReplyFunction([&](const ModelRequest& request) {
        ModelRequest observed = request;
        // The original callback is copied into the new one, so whoever asked still receives the
        // pieces. The lock is released before that callback runs.
        observed.onToken = [&, inner = request.onToken](const QString& piece) {
            {
                const std::lock_guard<std::mutex> guard(mutex);
                tokens.push_back(QThread::currentThreadId());
            }
            if (inner)
                inner(piece);
        };
        ++turns;
        return AIProcessor::askLocalModel(observed);
    });

    repo = std::make_unique<RepoBuilder>(home.folder("repo"));
    repo->file("a.txt", "password=hunter2\n").file("b.txt", "mail me: ana@example.org\n").commitAll("add files");
    // Created without a parent, as an object with a parent cannot be moved to another thread. The
    // test owns it and deletes it once the thread has finished.
    auto* worker = new PrivacyAuditWorker(options(gitProgram));
    QThread thread;
    worker->moveToThread(&thread);
    AuditRun run;
    run.attach(*worker);
    // The worker now lives in the new thread, so its run() is executed there and not on the GUI
    // thread.
    QObject::connect(&thread, &QThread::started, worker, &PrivacyAuditWorker::run);
    QObject::connect(worker, &PrivacyAuditWorker::finished, &thread, &QThread::quit);
    thread.start();
    int guiAnswers = 0;
    // These three turns compete with the two the audit makes, one for each file, which gives the
    // five turns counted below.
    for (int i = 0; i < 3; ++i)
        guiAnswers += AIProcessor::ask({"Say something", ModelSession::Fresh, {}}).status == ModelAnswer::Answered;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.summaries.isEmpty(); }, 240000));
    // The worker's end quits the thread through this thread's event loop (the thread object
    // lives here): a blocking wait would hold that quit back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.isFinished(); }, 60000));
    delete worker;
    // The function refers to local variables of this test, so it is removed before they go out of
    // scope.
    AIProcessor::setReplyFunction({});

    EXPECT_EQ(guiAnswers, 3);
    const PrivacyAuditSummary& summary = run.summaries.first();
    EXPECT_EQ(summary.analysed, 2);
    ASSERT_EQ(run.findings.size(), 2);
    // The tiny model's text need not parse as a report; the findings must be stored either way.
    for (const PrivacyAuditFinding& finding : run.findings)
        EXPECT_TRUE(finding.stored) << finding.parseNote.toStdString();
    EXPECT_EQ(turns.load(), 5);
    // Each turn's pieces come as one run: the thread changes at most at a turn boundary.
    int changes = 0;
    // Five whole turns have four boundaries, so at most four changes of thread are possible. Turns
    // that mixed their pieces would push the count higher.
    for (size_t i = 1; i < tokens.size(); ++i)
        changes += tokens[i] != tokens[i - 1];
    EXPECT_LE(changes, turns.load() - 1);
}

} // namespace
