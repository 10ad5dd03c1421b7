#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "AIProcessor.h"
#include "AppData.h"
#include "AppTestSupport.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "DatabaseSettings.h"
#include "DicVar.h"
#include "DrivingPrompts.h"
#include "KeywordDialog.h"
#include "LlamaClient.h"
#include "MariaDbServer.h"
#include "PrivacyAnalysis.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestPaths.h"
#include "TinyGguf.h"

namespace {

using brantel::ai::AIProcessor;
using brantel::ai::KeywordDialog;
using brantel::ai::ModelAnswer;
using brantel::ai::ModelRequest;
using brantel::explorer::PrivacyAnalysisRun;
using brantel::explorer::test::DrivingPrompts;
using brantel::test::MariaDbServer;
using brantel::test::RepoBuilder;

const char* const auditUser = "auditor";
const char* const auditPassword = "audit-Pass-1";
const char* const fakeKey = "AKIAFAKEFIXTUREKEY42";

const QString cannedReply = QStringLiteral(
    "Findings below.\n```json\n{\"security\": [{\"issue\": \"key\", \"description\": \"d\", \"severity\": \"High\"}],"
    " \"score\": 7, \"risk_level\": \"High\", \"flagged_keywords\": [\"acme\"]}\n```\nDone.");

class PrivacyAnalysisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new MariaDbServer;
        QString error;
        if (!server->start(&error) ||
            !server->createDatabaseWithAccount(QStringLiteral("repository_audit"), auditUser, auditPassword, &error))
            startError = error;
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        QString error;
        ASSERT_TRUE(server->execute(
            {QStringLiteral("DROP TABLE IF EXISTS repository_audit.commit_security_scan"),
             QStringLiteral("CREATE TABLE repository_audit.commit_security_scan (id INT AUTO_INCREMENT PRIMARY KEY, "
                            "repository_id VARCHAR(255), repository_path VARCHAR(1024), commit_hash VARCHAR(40), "
                            "commit_date VARCHAR(32), commit_user VARCHAR(255), commit_email VARCHAR(255), score INT, "
                            "risk_level VARCHAR(32), issues_count INT, flagged_keywords INT, is_fixed BOOLEAN, "
                            "delta INT, filename VARCHAR(1024), json_report LONGTEXT, diff LONGBLOB, "
                            "commit_message LONGTEXT)")},
            &error))
            << error.toStdString();
        brantel::loadSettingsStores();
        Vantorel::DicDocument& credentials = brantel::credentialsDocument;
        credentials.getVar(brantel::auditDatabaseHostKey)->setString("127.0.0.1");
        credentials.getVar(brantel::auditDatabasePortKey)->setString(std::to_string(server->port()).c_str());
        credentials.getVar(brantel::auditDatabaseUserKey)->setString(auditUser);
        credentials.getVar(brantel::auditDatabasePasswordKey)->setString(auditPassword);

        repo.file("config.env", QByteArray("AWS_KEY=") + fakeKey + "\n").file("a.txt", "one\n").commitAll("root");
        repo.file("a.txt", "one\ntwo\n").commitAll("second");
        repo.file("b.txt", "bee\n").file("c.txt", "see\n").commitAll("third");
        explorer.ui->lineEditPath->setText(repo.path());
        AIProcessor::setReplyFunction([this](const ModelRequest& request) {
            ++modelCalls;
            prompts_.append(request.prompt);
            if (onCall)
                onCall();
            return ModelAnswer{ModelAnswer::Answered, reply};
        });
    }
    void TearDown() override { AIProcessor::setReplyFunction({}); }

    // Runs the analysis from the explorer with the dialog's answers; false when no run started.
    bool analyse(bool skipExisting, const QStringList& keywords = {}) {
        prompts.drive = [&](QDialog* dialog) {
            auto* keywordDialog = qobject_cast<KeywordDialog*>(dialog);
            if (!keywordDialog)
                return int(QDialog::Rejected);
            for (const QString& keyword : keywords) {
                keywordDialog->keywordInput()->setText(keyword);
                keywordDialog->addKeyword();
            }
            keywordDialog->skipBox()->setChecked(skipExisting);
            return int(QDialog::Accepted);
        };
        explorer.aiPrivacyAnalysis();
        auto* run = explorer.findChild<PrivacyAnalysisRun*>();
        if (!run)
            return false;
        current = run;
        QSignalSpy finished(run, &PrivacyAnalysisRun::finished);
        EXPECT_TRUE(finished.wait(60000));
        summary = run->summary();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }

    QStringList rows(const QString& columns) {
        QString error;
        const QStringList result = server->query(
            "SELECT " + columns + " FROM repository_audit.commit_security_scan ORDER BY id", &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return result;
    }

    static MariaDbServer* server;
    static QString startError;

    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("work/project")};
    DrivingPrompts prompts;
    Corvane explorer{nullptr, false};
    QString reply = cannedReply;
    std::atomic<int> modelCalls{0};
    QStringList prompts_;
    std::function<void()> onCall;
    PrivacyAnalysisRun* current = nullptr;
    brantel::explorer::PrivacyAnalysisSummary summary;
};

MariaDbServer* PrivacyAnalysisTest::server = nullptr;
QString PrivacyAnalysisTest::startError;

TEST_F(PrivacyAnalysisTest, WritesOneRowPerFileAndUpdatesInPlaceOnARerun) {
    brantel::test::InfoLogCapture log;
    ASSERT_TRUE(analyse(false, {QStringLiteral("acme")}));
    EXPECT_EQ(prompts.dialogs, QStringList{"KeywordDialog"});
    EXPECT_EQ(modelCalls, 5);
    EXPECT_FALSE(summary.cancelled);
    EXPECT_FALSE(summary.databaseFailed);
    const QString root = repo.git({"rev-list", "--max-parents=0", "HEAD"});
    const QStringList stored =
        rows("repository_id, repository_path, commit_hash, filename, delta, score, risk_level, issues_count, "
             "flagged_keywords, is_fixed, commit_message, commit_user");
    const QStringList expected = {
        "project|project|" + root + "|a.txt|0|7|High|1|1|0|root\n|Test Author",
        "project|project|" + root + "|config.env|1|7|High|1|1|0|root\n|Test Author",
    };
    ASSERT_EQ(stored.size(), 5);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(stored[i].section('|', 0, 3), expected[i].section('|', 0, 3));
    EXPECT_TRUE(stored[0].contains("|7|High|1|1|0|"));
    EXPECT_EQ(rows("json_report").first().left(15), QStringLiteral("{\"security\": [{"));
    EXPECT_TRUE(rows("diff").at(1).contains(fakeKey));
    // The keyword reached the model; the patch arrived unchanged.
    EXPECT_TRUE(prompts_.at(1).contains("- acme\n"));
    EXPECT_TRUE(prompts_.at(1).endsWith(QString::fromUtf8(rows("diff").at(1).toUtf8())));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(fakeKey)) << line.toStdString();
        EXPECT_FALSE(line.contains(auditPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains("Findings below")) << line.toStdString();
    }

    // Skip-existing: nothing to ask the model.
    const QStringList ids = rows("id");
    modelCalls = 0;
    ASSERT_TRUE(analyse(true));
    EXPECT_EQ(modelCalls, 0);
    EXPECT_EQ(summary.skipped, 5);
    EXPECT_EQ(rows("id"), ids);

    // A rerun without skipping updates the same rows.
    reply = QStringLiteral("```\n{\"score\": \"7\", \"risk_level\": \"Low\", \"security\": {}}\n```");
    ASSERT_TRUE(analyse(false));
    EXPECT_EQ(modelCalls, 5);
    EXPECT_EQ(rows("id"), ids);
    EXPECT_EQ(rows("score, risk_level").first(), QStringLiteral("0|Low"));
}

TEST_F(PrivacyAnalysisTest, OtherRepositoriesRowsAreNeverTouched) {
    const QString head = repo.head();
    QString error;
    ASSERT_TRUE(server->execute({"INSERT INTO repository_audit.commit_security_scan (repository_id, commit_hash, "
                                 "filename, score) VALUES ('other', '" + head + "', 'b.txt', 3)"},
                                &error))
        << error.toStdString();
    ASSERT_TRUE(analyse(true));
    // The other repository's row neither skips this one's file nor is updated.
    EXPECT_EQ(modelCalls, 5);
    EXPECT_EQ(rows("repository_id, score").first(), QStringLiteral("other|3"));
    EXPECT_EQ(rows("id").size(), 6);
}

TEST_F(PrivacyAnalysisTest, AnUnreachableServerGivesOneBoxAndEndsTheRun) {
    brantel::credentialsDocument.getVar(brantel::auditDatabasePortKey)->setString("1");
    ASSERT_TRUE(analyse(false));
    EXPECT_TRUE(summary.databaseFailed);
    ASSERT_EQ(prompts.scripted.shown.size(), 1);
    EXPECT_EQ(prompts.scripted.shown[0].title, QStringLiteral("Database Error"));
    EXPECT_EQ(prompts.scripted.shown[0].text, QStringLiteral("Failed to insert security scan data into the database."));
    EXPECT_EQ(modelCalls, 0);
}

TEST_F(PrivacyAnalysisTest, CancelStopsTheWalk) {
    onCall = [this] {
        if (modelCalls == 2)
            current ? current->cancel() : explorer.findChild<PrivacyAnalysisRun*>()->cancel();
    };
    ASSERT_TRUE(analyse(false));
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(modelCalls, 2);
    EXPECT_EQ(rows("id").size(), 2);
}

// The GUI thread holds the model (a turn of its own) while the run's worker waits for it; the
// explorer's run is destroyed then: the cancel ends the worker's wait, so the destruction ends
// and nothing is stored for the file it waited with.
TEST_F(PrivacyAnalysisTest, DestroyingARunWhoseWorkerWaitsForTheModelEnds) {
    AIProcessor::setReplyFunction({});
    brantel::test::InfoLogCapture log;
    prompts.drive = [](QDialog* dialog) {
        return int(qobject_cast<KeywordDialog*>(dialog) ? QDialog::Accepted : QDialog::Rejected);
    };
    brantel::ai::ModelLock guiTurn;
    ASSERT_TRUE(guiTurn.owns());
    explorer.aiPrivacyAnalysis();
    auto* run = explorer.findChild<PrivacyAnalysisRun*>();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.lines().filter("Diff for file: ").isEmpty(); }, 20000));

    // A deadlock would keep this thread in the destructor: the watchdog ends the test then.
    std::mutex mutex;
    std::condition_variable ended;
    bool destroyed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(30), [&] { return destroyed; })) {
            std::fputs("The run's destruction waits for a worker that waits for the model\n", stderr);
            std::_Exit(1);
        }
    });
    delete run;
    {
        std::lock_guard<std::mutex> lock(mutex);
        destroyed = true;
    }
    ended.notify_all();
    watchdog.join();
    EXPECT_TRUE(rows("id").isEmpty());
}

// The real library and a tiny model: the GUI thread loads it, the worker's turns use it.
TEST_F(PrivacyAnalysisTest, OneRunUsesTheLocalModel) {
    AIProcessor::setReplyFunction({});
    brantel::setProgramFolder(brantel::test::binaryDir() + "/app");
    brantel::settingsDocument.getVar("local_llama")->get("backend")->setString("CPU");
    const std::string model = home.folder("models").toStdString() + "/tiny.gguf";
    brantel::tools::TinyGgufOptions options;
    options.ending = brantel::tools::TinyGgufEnding::ByChance;
    std::string error;
    ASSERT_TRUE(brantel::tools::writeTinyGguf(model, options, &error)) << error;
    Vantorel::DicVar* ai = brantel::credentialsDocument.getVar("AI");
    ai->get("guff_file")->setString(model.c_str());
    ai->get("context_size")->setString("4096");
    ai->get("temperature")->setString("0.8");

    brantel::test::InfoLogCapture log;
    ASSERT_TRUE(analyse(false));
    brantel::setProgramFolder(QString());
    EXPECT_EQ(log.count(QStringLiteral("Success on load model LlamaClient.\n")), 1);
    EXPECT_EQ(log.count(AIProcessor::notLoadedText()), 0);
    EXPECT_FALSE(summary.databaseFailed);
    // Random words hold no fenced JSON: the rows carry no findings.
    EXPECT_EQ(rows("filename, score").size(), 5);
    EXPECT_EQ(rows("score").first(), QStringLiteral("NULL"));
}

TEST_F(PrivacyAnalysisTest, DeclinedKeywordsStartNothing) {
    brantel::test::InfoLogCapture log;
    explorer.aiPrivacyAnalysis(); // no driver: the dialog is rejected
    EXPECT_EQ(log.count(QStringLiteral("User canceled keyword input.\n")), 1);
    EXPECT_EQ(explorer.findChild<PrivacyAnalysisRun*>(), nullptr);
    EXPECT_EQ(brantel::explorer::auditRepositoryNames(QStringLiteral("/a/b/proj/.git/")).name, QStringLiteral("proj"));
    EXPECT_EQ(brantel::explorer::auditRepositoryNames(QStringLiteral("/srv/bare.git")).name, QStringLiteral("bare.git"));
    EXPECT_EQ(brantel::explorer::auditRepositoryNames(QString()).name, QString());
}

} // namespace
