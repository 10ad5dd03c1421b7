// The review's security preflight with the real privacy audit: MariaDB of its own for the stored
// findings and a generated local model. The secret and the user's keyword stay out of every log,
// activity line and status text.
#include "HistoryPublishingReviewDialog.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "DatabaseSettings.h"
#include "DicVar.h"
#include "MariaDbServer.h"
#include "PublishTestSupport.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SharedLlamaModel.h"
#include "TestPaths.h"
#include "TinyGguf.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace brantel;

namespace {

// Both texts are searched for at the end in everything that was logged or shown as status. The
// secret reaches the audit through a committed file, the keyword through the options of the run.
const char* const kSecret = "sk-live-PLANTED-77c0de";
const char* const kKeyword = "orchid-keyword-31";

TEST(SecurityPreflightAudit, TheRealAuditStreamsStoresAndReloadsItsFindings) {
    test::OffscreenApp app;
    test::MariaDbServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_TRUE(server.createDatabaseWithAccount("repository_audit", "auditor", "Audit-Pass-9x", &error)) << error.toStdString();
    // The table starts empty, so each stored report the dialog later loads was written by this
    // run.
    ASSERT_TRUE(server.execute(
        {"CREATE TABLE repository_audit.commit_security_scan (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, "
         "repository_id VARCHAR(255), repository_path VARCHAR(1024), commit_hash VARCHAR(64), commit_date "
         "VARCHAR(64), commit_user VARCHAR(255), commit_email VARCHAR(255), risk_level VARCHAR(64), score INT, "
         "issues_count INT, flagged_keywords INT, is_fixed TINYINT, delta INT, filename VARCHAR(1024), "
         "json_report LONGTEXT, diff LONGBLOB, commit_message LONGTEXT) CHARACTER SET utf8mb4"},
        &error))
        << error.toStdString();
    test::PublishFixture fixture;
    setProgramFolder(test::binaryDir() + "/app");
    loadSettingsStores();
    // The credentials are set after the stores are loaded, so that loading does not replace them,
    // and before the dialog exists. The port is the one the test's own server reports.
    credentialsDocument.setString(auditDatabaseHostKey, Str("127.0.0.1"));
    credentialsDocument.setInt(auditDatabasePortKey, server.port());
    credentialsDocument.setString(auditDatabaseUserKey, Str("auditor"));
    credentialsDocument.setString(auditDatabasePasswordKey, Str("Audit-Pass-9x"));
    const std::string model = fixture.path("tiny.gguf").toStdString();
    tools::TinyGgufOptions options;
    options.ending = tools::TinyGgufEnding::Always;
    std::string modelError;
    ASSERT_TRUE(tools::writeTinyGguf(model, options, &modelError)) << modelError;
    settingsDocument.getVar("local_llama")->get("backend")->setString("CPU");
    Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
    ai->get("guff_file")->setString(model.c_str());
    ai->get("context_size")->setString("2048");

    auto repo = fixture.repository();
    // Three commits with one new file each give the three commits, files and reports expected
    // below. The secret comes last, which puts its commit in the table's first row.
    repo->file("readme.txt", "readme\n").commitAll("root");
    repo->file("notes.txt", "notes\n").commitAll("notes");
    repo->file("secret.env", QByteArray("API_KEY=") + kSecret + "\n").commitAll("config");

    // Capturing begins before the dialog is created, so the lines it logs while opening are
    // searched too.
    test::InfoLogCapture log;
    test::ScriptedPrompts prompts;
    QStringList statuses;
    {
        publish::HistoryPublishingReviewDialog dialog(repo->path());
        // The dialog lives on the stack here, so closing it must never lead to a delete.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.show();
        QPushButton* run = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Run Security Preflight")
                run = button;
        ASSERT_NE(run, nullptr);
        // Idle: no run, and the last run's thread is gone.
        const auto idle = [&] { return !dialog.reviewedCommits().isEmpty() && !dialog.isPreflightRunning() && run->isEnabled(); };
        // Being idle is not enough, since that can also hold before a load has reported. The
        // phrase belongs to the status of a finished load and does not occur in the one of a
        // finished analysis, so the wait after the reload cannot be satisfied by the older text.
        const auto storedLoaded = [&] { return idle() && dialog.statusText().contains("stored security report(s) covering"); };
        ASSERT_TRUE(QTest::qWaitFor(storedLoaded, 60000)) << dialog.statusText().toStdString();
        dialog.startSecurityPreflight({kKeyword}, false);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Each poll also records the status, so texts shown during the run are searched
                // later, not just the final one.
                statuses << dialog.statusText();
                return !dialog.isPreflightRunning();
            },
            300000));
        // Only the start of the text is compared. The counts behind it depend on what the model
        // answers.
        EXPECT_TRUE(dialog.statusText().startsWith("Security preflight complete: 3 commit(s) visited, 3 file(s) analyzed, 3 "
                                                   "stored report(s),"))
            << dialog.statusText().toStdString();
        int findings = 0;
        // The findings are grouped in one list per commit, so the total is the sum of the list
        // sizes.
        for (const auto& list : dialog.securityFindings())
            findings += int(list.size());
        EXPECT_EQ(findings, 3);

        // A reload shows what the audit stored, as cached findings.
        dialog.reloadHistory();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                statuses << dialog.statusText();
                return storedLoaded();
            },
            60000));
        EXPECT_EQ(dialog.statusText(), "Loaded 3 stored security report(s) covering 3 commit(s).");
        // After the reload every finding has to come from the database. One left over from the
        // analysis would not be marked as cached.
        for (const auto& list : dialog.securityFindings())
            for (const auto& finding : list)
                EXPECT_TRUE(finding.cached);
        auto* table = dialog.findChild<QTableWidget*>("CommitTable");
        // The first row is the newest commit, the one that added secret.env.
        table->selectRow(0);
        table->setCurrentCell(0, 0);
        dialog.commitSelectionChanged();
        auto* findingTable = dialog.findChild<QTableWidget*>("PrivacyFindingTable");
        ASSERT_EQ(findingTable->rowCount(), 1);
        EXPECT_EQ(findingTable->item(0, 3)->text(), "secret.env");
        EXPECT_EQ(findingTable->item(0, 4)->text(), "Stored");
        // The report view is the one place where the secret is expected, as it shows the patch
        // itself. The checks below cover logs, activity and status, where it must not appear.
        EXPECT_TRUE(dialog.findChild<QPlainTextEdit*>("PrivacyReport")->toPlainText().contains(kSecret))
            << "the report view shows the patch";

        const QString everything = log.lines().join('\n') + dialog.activityLines().join('\n') + statuses.join('\n');
        EXPECT_FALSE(everything.contains(kSecret));
        EXPECT_FALSE(everything.contains(kKeyword));
    }
    // Runs after the inner block has destroyed the dialog, so the shared model is dropped when the
    // review no longer exists.
    replaceSharedLlamaModel(nullptr);
    setProgramFolder(QString());
}

} // namespace
