/*
 * Checks the post-commit review dialog against a database filled with three events and the diffs
 * of one commit. The fixture rebuilds both tables and sets the credentials before each test,
 * because the dialog reads them when it is constructed. The tests then select rows in its tree and
 * compare the diff view and file list with the stored data. The diffs pass through two layers of
 * escaping on their way into the table, which the expected line numbers depend on.
 */
#include "ReviewDialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "DatabaseSettings.h"
#include "AuditDatabaseTest.h"
#include "SettingsStores.h"
#include "TempHome.h"

using namespace brantel;
using brantel::ai::ReviewDialog;

namespace {

const char* const reviewer = "reviewer";
const char* const reviewerSecret = "rev-Secret-1";

// Makes an SQL string literal. Backslashes are doubled first; in the other order the ones added
// before quotes would be doubled as well and the quote would end the literal. For example, it's
// becomes 'it\'s'.
QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString pushPayload(const QJsonArray& commits) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"commits", commits}}).toJson(QJsonDocument::Compact));
}

// A null author leaves the whole author object out, which gives the test a commit whose name is
// missing rather than blank.
QJsonObject commit(const char* id, const char* message, const char* author) {
    QJsonObject object{{"id", id}, {"message", message}, {"timestamp", "2026-12-01T10:00:00Z"}, {"review_status", "rev"}};
    if (author)
        object.insert("author", QJsonObject{{"name", author}});
    return object;
}

// The review database as the outside service fills it.
class ReviewDialogTest : public test::AuditDatabaseTest {
protected:
    static void SetUpTestSuite() { startDatabase("review", reviewer, reviewerSecret); }

    void SetUp() override {
        test::AuditDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // The breaks in these texts are a backslash followed by a letter, not real line breaks.
        // JSON doubles each backslash and quoted() doubles it again; the server and the JSON
        // parser each undo one layer, so the dialog still has to turn the pair into a line break.
        const QString firstDiff = "diff --git a/src/old name.c b/src/new name.c\\nindex 1..2 100644\\n--- a/src/old "
                                  "name.c\\r\\n+++ b/src/new name.c\\n@@ -1 +1 @@\\n-old\\n+new";
        const QString secondDiff = "diff --git a/lib/b/x.h b/lib/b/x.h\\n--- a/lib/b/x.h\\n+++ b/lib/b/x.h\\n+added";
        const QString diffs =
            QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"diff", firstDiff}}, QJsonObject{{"diff", secondDiff}}})
                                  .toJson(QJsonDocument::Compact));
        QString error;
        // The three events are one waiting for review with two commits, one already done, and one
        // waiting whose payload is not JSON. Only c0ffee1 gets a row with diffs, so bead2 serves
        // as the commit without any.
        ASSERT_TRUE(server->execute(
            {"DROP TABLE IF EXISTS review.GIT_Events", "DROP TABLE IF EXISTS review.GIT_Commits",
             "CREATE TABLE review.GIT_Events (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, event_name VARCHAR(200), "
             "user_name VARCHAR(200), project_name VARCHAR(200), review_status VARCHAR(20), date VARCHAR(40), ref "
             "VARCHAR(200), blob_json_data LONGTEXT) CHARACTER SET utf8mb4",
             "CREATE TABLE review.GIT_Commits (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, sha VARCHAR(64), "
             "blob_json_data LONGTEXT) CHARACTER SET utf8mb4",
             "INSERT INTO review.GIT_Events (event_name, user_name, project_name, review_status, date, ref, "
             "blob_json_data) VALUES ('push', 'ana', 'brantel', 'rev', '2026-12-01', 'refs/heads/main', " +
                 quoted(pushPayload({commit("c0ffee1", "Fix the parser", "Ana"), commit("bead2", "Tidy", nullptr)})) +
                 ")",
             "INSERT INTO review.GIT_Events (event_name, user_name, project_name, review_status, date, ref, "
             "blob_json_data) VALUES ('push', 'bo', 'other', 'done', '2026-12-02', 'refs/heads/done', '{}')",
             "INSERT INTO review.GIT_Events (event_name, user_name, project_name, review_status, date, ref, "
             "blob_json_data) VALUES ('tag', 'cy', 'broken', 'rev', '2026-12-03', 'v1', 'not json')",
             "INSERT INTO review.GIT_Commits (sha, blob_json_data) VALUES ('c0ffee1', " + quoted(diffs) + ")"},
            &error))
            << error.toStdString();
        loadSettingsStores();
        credentialsDocument.setString(auditDatabaseHostKey, Str("127.0.0.1"));
        credentialsDocument.setInt(auditDatabasePortKey, server->port());
        credentialsDocument.setString(auditDatabaseUserKey, Str(reviewer));
        credentialsDocument.setString(auditDatabasePasswordKey, Str(reviewerSecret));
        credentialsDocument.setString(reviewDatabaseNameKey, Str("review"));
    }

    // Column 5 holds the hash in commit rows. Commits are children of their event, so the search
    // must be recursive; null means that no row has this hash.
    static QTreeWidgetItem* find(QTreeWidget* tree, const QString& sha) {
        const QList<QTreeWidgetItem*> found = tree->findItems(sha, Qt::MatchExactly | Qt::MatchRecursive, 5);
        return found.isEmpty() ? nullptr : found.first();
    }

    test::TempHome home;
    // Qt widgets need an application object, so it is a member that exists before a test builds
    // its dialog.
    test::OffscreenApp app;
};

TEST_F(ReviewDialogTest, ListsOnlyEventsWaitingForReviewWithTheirCommits) {
    ReviewDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Post-commit review");
    EXPECT_EQ(dialog.form().tabWidget->currentIndex(), 1);
    QTreeWidget* tree = dialog.form().treeWidget;
    ASSERT_EQ(tree->topLevelItemCount(), 2) << "the \"done\" event is not listed";
    QTreeWidgetItem* push = tree->topLevelItem(0);
    EXPECT_EQ(QStringList({push->text(0), push->text(1), push->text(2), push->text(3), push->text(4), push->text(5)}),
              QStringList({"push", "ana", "rev", "2026-12-01", "brantel", "refs/heads/main"}));
    ASSERT_EQ(push->childCount(), 2);
    EXPECT_TRUE(push->isExpanded());
    QTreeWidgetItem* first = push->child(0);
    // Commit rows use the event's columns differently: message, author, status, then project and
    // hash in columns 4 and 5. Column 3 is not compared.
    EXPECT_EQ(QStringList({first->text(0), first->text(1), first->text(2), first->text(4), first->text(5)}),
              QStringList({"Fix the parser", "Ana", "rev", "brantel", "c0ffee1"}));
    EXPECT_EQ(push->child(1)->text(1), "") << "no author: empty name";
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0) << "a payload that is no JSON has no commits";
    // Nothing records a decision, so the controls are not offered.
    EXPECT_FALSE(dialog.form().approveButton->isEnabled());
    EXPECT_FALSE(dialog.form().submitButton->isEnabled());
    EXPECT_FALSE(dialog.form().approveButton->toolTip().isEmpty());
}

TEST_F(ReviewDialogTest, ACommitShowsItsDiffsNumberedAcrossEntries) {
    ReviewDialog dialog;
    QTreeWidget* tree = dialog.form().treeWidget;
    // Selecting the row is enough to make the dialog load and show the commit's diffs.
    tree->setCurrentItem(find(tree, "c0ffee1"));
    QTextEdit* view = dialog.form().textEdit_diff;
    const QStringList lines = view->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 12) << view->toPlainText().toStdString();
    EXPECT_EQ(lines[0], "diff --git a/src/old name.c b/src/new name.c");
    EXPECT_EQ(lines[2], "--- a/src/old name.c") << "escaped line breaks become lines, \\r disappears";
    EXPECT_EQ(lines[7], "diff --git a/lib/b/x.h b/lib/b/x.h");
    QListWidget* files = dialog.form().listWidget;
    ASSERT_EQ(files->count(), 2);
    // The two paths differ, so both are shown. The names contain spaces, so the header cannot
    // simply be split at each space.
    EXPECT_EQ(files->item(0)->text(), "src/old name.c -> src/new name.c");
    EXPECT_EQ(files->item(1)->text(), "lib/b/x.h") << "one path twice: the path alone, its own \"b/\" kept";
    EXPECT_EQ(files->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(files->item(1)->data(Qt::UserRole).toInt(), 7) << "the second entry's lines follow the first's";
    EXPECT_EQ(view->styleSheet(), "color: black; background-color: rgb(200, 200, 200)");
    const QTextBlock header = view->document()->findBlockByNumber(7);
    EXPECT_EQ(header.blockFormat().background().color(), QColor(Qt::gray));
    const QTextBlock removed = view->document()->findBlockByNumber(5);
    EXPECT_EQ(removed.text(), "-old");
    // The colour belongs to the text and not to the block, so it is read from the line's first
    // fragment.
    EXPECT_EQ(removed.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));

    // A click on a file moves the cursor to the start of the line stored in its item, here the
    // second diff's header.
    dialog.diffClicked(files->item(1));
    EXPECT_EQ(view->textCursor().blockNumber(), 7);
    EXPECT_EQ(view->textCursor().positionInBlock(), 0);
}

TEST_F(ReviewDialogTest, ARowWithoutStoredDiffsShowsItsKey) {
    ReviewDialog dialog;
    QTreeWidget* tree = dialog.form().treeWidget;
    tree->setCurrentItem(tree->topLevelItem(0));
    // An event row has its ref in the column where a commit has its hash, and that text is shown
    // when no diffs are stored for it.
    EXPECT_EQ(dialog.form().textEdit_diff->toPlainText(), "refs/heads/main");
    EXPECT_EQ(dialog.form().listWidget->count(), 0);
    tree->setCurrentItem(find(tree, "bead2"));
    EXPECT_EQ(dialog.form().textEdit_diff->toPlainText(), "bead2");
}

TEST_F(ReviewDialogTest, WithoutAReachableDatabaseTheTreeStaysEmpty) {
    // The server is running but should refuse this password; the dialog must still open, just with
    // an empty tree.
    credentialsDocument.setString(auditDatabasePasswordKey, Str("wrong"));
    ReviewDialog refused;
    EXPECT_EQ(refused.form().treeWidget->topLevelItemCount(), 0);
    credentialsDocument.setString(reviewDatabaseNameKey, Str(""));
    ReviewDialog unset;
    EXPECT_EQ(unset.form().treeWidget->topLevelItemCount(), 0);
    EXPECT_EQ(unset.form().textEdit_diff->toPlainText(), "No review database is configured.");
}

} // namespace
