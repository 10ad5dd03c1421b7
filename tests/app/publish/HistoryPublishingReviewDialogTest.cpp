/*
 * Tests the window in which local history is reviewed and rewritten: loading commits, queueing
 * drops and message edits as a plan, confirming it, running it and reporting the outcome. The
 * fixture builds a real repository and drives the window through its own buttons and fields.
 * open() has to run before rowOf(), select() and cell(), because it looks up the table they use.
 * Answers to prompts are given before the step that raises them, and what was shown is read from
 * prompts.shown. Loading and rewriting go on in the background, so their results are awaited
 * through the event loop.
 */
#include "HistoryPublishingReviewDialog.h"
#include "RewriteConfirmationDialog.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "PublishTestSupport.h"
#include "ScriptedPrompts.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace brantel;
using brantel::publish::HistoryPublishingReviewDialog;
using brantel::test::ScriptedPrompts;

namespace {

TEST(HistoryPublishingReviewDialog, CloseIsRefusedWhileAnOperationRuns) {
    test::OffscreenApp app;
    // Each row sets which operations run and how the window is closed, then names the expected
    // result. A null box means that no prompt may appear. With both operations running the
    // preflight decides: its cancellation is requested and the rewrite's box is not shown.
    const struct {
        const char* name;
        bool preflight;
        bool rewrite;
        bool byEscape;
        bool closes;
        const char* status;
        const char* box;
    } rows[] = {
        {"idle, frame", false, false, false, true, "Loading repository history...", nullptr},
        {"idle, escape", false, false, true, true, "Loading repository history...", nullptr},
        {"preflight, frame", true, false, false, false, "Cancelling the security preflight before closing...",
         nullptr},
        {"preflight, escape", true, false, true, false, "Cancelling the security preflight before closing...",
         nullptr},
        {"preflight wins over rewrite", true, true, false, false,
         "Cancelling the security preflight before closing...", nullptr},
        {"rewrite, frame", false, true, false, false, "Loading repository history...", "Rewrite in progress"},
        {"rewrite, escape", false, true, true, false, "Loading repository history...", "Rewrite in progress"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Prompts and dialog are new for each row, so the counts start at zero and no cancel
        // request is carried over.
        test::ScriptedPrompts prompts;
        HistoryPublishingReviewDialog dialog("/tmp/repo", nullptr);
        dialog.show();
        // The state is set by hand, so the refusal can be tested without timing a real operation.
        // It is reset below.
        dialog.setOperationStateForTesting(row.preflight, row.rewrite);
        // In a Qt dialog Escape is a key press that leads to reject(), while close() sends a close
        // event, so both ways have to be guarded.
        if (row.byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        EXPECT_EQ(dialog.isVisible(), !row.closes);
        EXPECT_EQ(dialog.statusText(), row.status);
        // A cancel is requested exactly when a preflight runs. A rewrite alone is not cancelled by
        // closing; the user is only told about it.
        EXPECT_EQ(dialog.isPreflightCancelRequested(), row.preflight);
        ASSERT_EQ(prompts.shown.size(), row.box ? 1 : 0);
        if (row.box) {
            EXPECT_EQ(prompts.shown[0].title, row.box);
            EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Information);
        }
        // Once the operation has stopped the window closes normally.
        dialog.setOperationStateForTesting(false, false);
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(RewriteConfirmationDialog, OpensOnlyForTheExactBranchAndTheCheckedBox) {
    test::OffscreenApp app;
    publish::RewriteConfirmationDialog dialog("feature/x", "brantel/history-backup-1-feature/x", QString(40, 'a'), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Confirm Local History Rewrite");
    // In a Qt button text "&&" stands for one visible ampersand; a single one would mark a
    // shortcut key.
    EXPECT_EQ(dialog.confirmButton()->text(), "Create Backup && Rewrite");
    EXPECT_EQ(dialog.branchField()->placeholderText(), "feature/x");
    // The rows run in order on one dialog, so changes are tested as well as states: the button is
    // enabled in the third row, lost through a trailing space, another case or a leading space,
    // regained, and lost again when the box is unchecked.
    const struct {
        QString typed;
        bool checked;
        bool enabled;
    } rows[] = {{"", false, false},          {"feature/x", false, false}, {"feature/x", true, true},
                {"feature/x ", true, false}, {"Feature/x", true, false},  {" feature/x", true, false},
                {"feature/x", true, true},   {"feature/x", false, false}};
    for (const auto& row : rows) {
        dialog.branchField()->setText(row.typed);
        dialog.reviewedBox()->setChecked(row.checked);
        EXPECT_EQ(dialog.confirmButton()->isEnabled(), row.enabled) << row.typed.toStdString() << row.checked;
    }
}

// The review on a real repository: what the user sees and what each plan action does.
class ReviewDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rewrite needs its helper from the program folder; the test of failed rewrites points
        // this elsewhere to take it away.
        setProgramFolder(test::binaryDir() + "/app");
        repo = fixture.repository();
        repo->file("a.txt", "1\n").commitAll("root commit");
        repo->file("a.txt", "2\n").commitAll("first change");
        // The side branch starts at "first change" and main gets a commit of its own before the
        // merge, so the merge cannot be a fast-forward and really has two parents. The branches
        // touch different files, so it has no conflict. With "newest" the history has six commits.
        repo->branch("side").checkout("side").file("s.txt", "s\n").commitAll("side work").checkout("main");
        repo->file("b.txt", "b\n").commitAll("Lower case description").merge("side", "merge side");
        repo->file("c.txt", "c\n").commitAll("newest");
    }
    void TearDown() override {
        // The dialog is a plain pointer and is deleted here, before the members holding the
        // repository are destroyed.
        if (dialog)
            delete dialog;
        setProgramFolder(QString());
    }
    void open() {
        dialog = new HistoryPublishingReviewDialog(repo->path());
        // Without this, closing the window could delete it and leave TearDown() with a pointer to
        // freed memory.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->reviewedCommits().isEmpty(); }, 60000));
        // Each history load then loads the stored security findings; the plan waits for it.
        QCoreApplication::processEvents();
        // The pass through the event loop above lets that load begin; otherwise this wait could
        // end before it has started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isPreflightRunning(); }, 60000));
        // Belongs to the dialog just opened, so it has to be looked up again for each new one.
        table = dialog->findChild<QTableWidget*>("CommitTable");
    }
    int rowOf(const QString& subject) const {
        // Column 6 holds the subject. The first match wins, so subjects have to be unique, and
        // cell() and select() expect the subject to be present.
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 6)->text() == subject)
                return row;
        return -1;
    }
    void select(const QStringList& subjects) {
        table->clearSelection();
        // Rows are added one by one to the cleared selection, which allows several rows at once.
        for (const QString& subject : subjects)
            table->selectionModel()->select(table->model()->index(rowOf(subject), 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Makes the last subject the current row, and NoUpdate leaves the selection just built
        // alone. The list must not be empty.
        table->setCurrentCell(rowOf(subjects.last()), 0, QItemSelectionModel::NoUpdate);
        // Called directly so that the details and buttons match the selection before the test goes
        // on.
        dialog->commitSelectionChanged();
    }
    // Compares the stored text, so a label with an ampersand has to be written with "&&" here too.
    QPushButton* button(const QString& text) const {
        for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    QString cell(const QString& subject, int column) const { return table->item(rowOf(subject), column)->text(); }
    QStringList titles() const {
        QStringList list;
        for (const ScriptedPrompts::Shown& shown : prompts.shown)
            list << shown.title;
        return list;
    }
    // Returns at once when nothing is running, so the rewrite has to be started first. False means
    // it was still running after two minutes.
    bool waitForRewrite() {
        return QTest::qWaitFor([&] { return !dialog->isRewriteRunning(); }, 120000);
    }

    // Declared first and so destroyed last, as widgets need a living application.
    test::OffscreenApp app;
    test::PublishFixture fixture;
    ScriptedPrompts prompts;
    std::unique_ptr<test::RepoBuilder> repo;
    HistoryPublishingReviewDialog* dialog = nullptr;
    QTableWidget* table = nullptr;
};

TEST_F(ReviewDialogTest, BeforeTheFirstLoadEveryCardShowsADash) {
    // Neither shown nor followed by a wait, so the window is seen as the constructor leaves it.
    HistoryPublishingReviewDialog early(repo->path());
    QStringList values;
    for (const QLabel* label : early.findChildren<QLabel*>("MetricValue"))
        values << label->text();
    EXPECT_EQ(values, QStringList({"-", "-", "-", "-"}));
    EXPECT_EQ(early.statusText(), "Loading repository history...");
    EXPECT_EQ(early.windowTitle(), "History Publishing Review");
    EXPECT_EQ(early.objectName(), "HistoryPublishingReviewDialog");
}

TEST_F(ReviewDialogTest, LoadsTheHistoryAndShowsTheSelectedCommit) {
    open();
    // The history's own status, then the stored security findings' load that follows every history load.
    EXPECT_EQ(dialog->activityLines().filter("Loaded 6 commits from main at " + repo->head().left(10) + ".").size(), 1);
    EXPECT_EQ(dialog->statusText(), "Loaded 0 stored security report(s) covering 0 commit(s).");
    EXPECT_TRUE(dialog->activityLines().filter("] Preflight note: No upstream branch is configured.").size() == 1);
    QStringList values;
    for (const QLabel* label : dialog->findChildren<QLabel*>("MetricValue"))
        values << label->text();
    // In order: the repository's folder name, the branch, whether it may be rewritten, and the
    // state of the plan.
    EXPECT_EQ(values, QStringList({"repo", "main", "Ready", "No actions"}));
    ASSERT_EQ(table->rowCount(), 6);
    EXPECT_EQ(cell("merge side", 0), "Protected merge");
    // Column 7 gives the number of parents: 2 for the merge, 0 for the root.
    EXPECT_EQ(cell("merge side", 7), "2 (merge)");
    EXPECT_EQ(cell("root commit", 7), "0");
    EXPECT_EQ(cell("newest", 0), "Keep");
    EXPECT_EQ(cell("newest", 1), "Not scanned");
    EXPECT_EQ(cell("newest", 2), "-");
    EXPECT_EQ(cell("newest", 3), repo->head().left(10));
    EXPECT_EQ(cell("newest", 4), dialog->reviewedCommits().first().authorDate.left(10));
    EXPECT_EQ(cell("newest", 5), "Test Author");
    // Column 3 shows ten characters of the commit id; the full id is kept as data on the row's
    // first cell.
    EXPECT_EQ(table->item(0, 0)->data(Qt::UserRole).toString(), repo->head());
    QStringList sectionTitles;
    for (const QLabel* label : dialog->findChildren<QLabel*>("SectionTitle"))
        sectionTitles << label->text();
    // The test has selected nothing so far, so loading itself selects the newest commit and shows
    // its details.
    EXPECT_TRUE(sectionTitles.contains("newest")) << sectionTitles.join(", ").toStdString();
    EXPECT_TRUE(dialog->findChild<QPlainTextEdit*>("CodePreview")->toPlainText().contains("diff --git a/c.txt b/c.txt"));

    auto* search = dialog->findChild<QLineEdit*>("SearchEdit");
    // The search hides rows instead of removing them, so rowCount() stays at 6 and the visible
    // ones have to be counted.
    auto visible = [&] {
        int shown = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            shown += table->isRowHidden(row) ? 0 : 1;
        return shown;
    };
    // Blanks alone count as no search.
    search->setText("   ");
    EXPECT_EQ(visible(), 6);
    search->setText("LOWER CASE");
    EXPECT_EQ(visible(), 1);
    // With its parentheses this text stands only in the parents column, as "2 (merge)", so the
    // search reaches beyond the subject.
    search->setText("(merge)");
    EXPECT_EQ(visible(), 1);
    search->clear();
    EXPECT_EQ(visible(), 6);
}

// As a user does it: a click on a row, then on Drop Selected.
TEST_F(ReviewDialogTest, AClickedRowCanBeDropped) {
    open();
    const QRect rect = table->visualItemRect(table->item(rowOf("first change"), 3));
    // The rectangle is in coordinates of the viewport, so the click has to go there and not to the
    // table around it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(table->currentRow(), rowOf("first change"));
    ASSERT_TRUE(button("Drop Selected")->isEnabled());
    QTest::mouseClick(button("Drop Selected"), Qt::LeftButton);
    EXPECT_EQ(cell("first change", 0), "Drop");
}

TEST_F(ReviewDialogTest, PlanActionsKeepTheRootAndMergesProtected) {
    open();
    select({"root commit", "merge side"});
    // Remembered to show below that a refused drop writes no activity line.
    const int activity = dialog->activityLines().size();
    button("Drop Selected")->click();
    ASSERT_EQ(titles(), QStringList{"Protected commits"});
    const QString root = test::commitWithSubject(*repo, "root commit");
    // The refused commits are listed newest first. HEAD~1 is the merge, since only "newest" lies
    // above it, and the root is marked as such.
    EXPECT_EQ(prompts.shown[0].text, "Brantel did not queue these commits for deletion: " +
                                         repo->git({"rev-parse", "HEAD~1"}).left(10) + ", " + root.left(10) +
                                         " (root). Merge commits and the root commit remain protected in this release.");
    EXPECT_EQ(dialog->activityLines().size(), activity);
    EXPECT_TRUE(dialog->rewritePlan().isEmpty());

    select({"first change"});
    button("Drop Selected")->click();
    EXPECT_EQ(cell("first change", 0), "Drop");
    EXPECT_TRUE(dialog->activityLines().last().endsWith("Queued 1 commit(s) for removal."));
    EXPECT_TRUE(button("Create Backup && Rewrite")->isEnabled());

    // A message edit cancels the drop; the loaded message again clears it.
    auto* editor = dialog->findChild<QPlainTextEdit*>("MessageEditor");
    // Surrounding blanks are cut off, so the plan stores "Reworded change".
    editor->setPlainText("  Reworded change  ");
    button("Queue Message Edit")->click();
    EXPECT_EQ(cell("first change", 0), "Message");
    EXPECT_EQ(dialog->rewritePlan().begin()->message, "Reworded change");
    EXPECT_TRUE(dialog->findChild<QPlainTextEdit*>("PlanPreview")->toPlainText().contains("REWORD to: Reworded change"));
    // Once trimmed this equals the commit's own message, so there is nothing to change: the entry
    // leaves the plan and the editor shows the trimmed text.
    editor->setPlainText("\n first change \n");
    button("Queue Message Edit")->click();
    EXPECT_TRUE(dialog->rewritePlan().isEmpty());
    EXPECT_EQ(editor->toPlainText(), "first change");
    // Trimmed to nothing, which is refused with a prompt.
    editor->setPlainText("   ");
    button("Queue Message Edit")->click();
    EXPECT_EQ(titles().last(), "Commit message required");

    select({"merge side"});
    EXPECT_FALSE(button("Queue Message Edit")->isEnabled());
    EXPECT_EQ(dialog->statusText(), "Merge commits are protected from direct edits; surrounding history can still be rewritten.");
    select({"root commit"});
    // The root is less restricted than a merge: it cannot be dropped, but its message can be
    // edited, as the next lines do.
    EXPECT_EQ(button("Drop Selected")->toolTip(), "The root commit cannot be dropped, but its message and files can be edited.");
    editor->setPlainText("Root reworded");
    button("Queue Message Edit")->click();
    // An edit of the root makes the range start at the repository root, as there is no parent to
    // start from.
    EXPECT_TRUE(dialog->findChild<QPlainTextEdit*>("PlanPreview")
                    ->toPlainText()
                    .startsWith("LOCAL REWRITE PLAN\nRewrite range: repository root through " + repo->head().left(10)));

    prompts.shown.clear();
    // Given before the click, because the click returns only after the prompt has been answered.
    // Cancel keeps the one planned edit, Reset removes it.
    prompts.answer(QMessageBox::Cancel);
    button("Reset Plan")->click();
    EXPECT_EQ(dialog->rewritePlan().size(), 1);
    prompts.answer(QMessageBox::Reset);
    button("Reset Plan")->click();
    EXPECT_TRUE(dialog->rewritePlan().isEmpty());
    EXPECT_EQ(titles(), QStringList({"Reset rewrite plan?", "Reset rewrite plan?"}));
    EXPECT_TRUE(dialog->activityLines().last().endsWith("Rewrite plan reset."));
    EXPECT_FALSE(button("Reset Plan")->isEnabled());
}

TEST_F(ReviewDialogTest, ChecksBeforeTheConfirmationStartNothing) {
    open();
    select({"first change"});
    button("Drop Selected")->click();
    // Declining the confirmation adds nothing.
    prompts.shown.clear();
    const int activity = dialog->activityLines().size();
    // No answer was given beforehand, so the confirmation ends as declined. It is the only prompt,
    // which shows that the checks before it passed.
    dialog->executePlan();
    EXPECT_EQ(titles(), QStringList{"Confirm Local History Rewrite"});
    EXPECT_EQ(dialog->activityLines().size(), activity);
    EXPECT_FALSE(dialog->isRewriteRunning());
    // A commit made elsewhere after the review.
    repo->file("d.txt", "d\n").commitAll("elsewhere");
    // HEAD is no longer the commit that was reviewed, so the plan is refused before any
    // confirmation.
    dialog->executePlan();
    EXPECT_EQ(titles().last(), "History changed since review");
    // Takes the extra commit away again, so that HEAD matches the review and the next refusal can
    // only come from the working tree.
    repo->git({"reset", "-q", "--hard", "HEAD~1"});
    // A new untracked file is enough to make the working tree count as not clean.
    repo->file("u.txt", "u\n");
    dialog->executePlan();
    EXPECT_EQ(titles().last(), "Repository is not ready");
    EXPECT_TRUE(prompts.shown.last().text.startsWith("Brantel will not rewrite this repository:\n\nThe working tree is not clean."));
    // The third card is the one that read "Ready" after loading; the number is the count of
    // reasons.
    EXPECT_EQ(dialog->findChildren<QLabel*>("MetricValue").at(2)->text(), "Blocked (1)");
}

TEST_F(ReviewDialogTest, RewriteRunsOnItsThreadAndReloads) {
    open();
    // Read before the rewrite, because afterwards HEAD names a different commit.
    const QString original = repo->head();
    select({"first change"});
    button("Drop Selected")->click();
    select({"newest"});
    dialog->findChild<QPlainTextEdit*>("MessageEditor")->setPlainText("Newest, reworded");
    button("Queue Message Edit")->click();
    prompts.shown.clear();
    // Accepts the confirmation that the click below opens.
    prompts.answer(QDialog::Accepted);
    button("Create Backup && Rewrite")->click();
    // The click has returned while the rewrite is still running, so the work is not done inside
    // it. The table is disabled for that time.
    EXPECT_TRUE(dialog->isRewriteRunning());
    EXPECT_EQ(dialog->findChild<QTableWidget*>("CommitTable")->isEnabled(), false);
    // The closing message appears while waitForRewrite() handles events, so its answer has to be
    // ready before the wait.
    prompts.answer(QMessageBox::Ok);
    ASSERT_TRUE(waitForRewrite());
    ASSERT_EQ(titles(), QStringList({"Confirm Local History Rewrite", "Publishing history prepared"}));
    EXPECT_TRUE(prompts.shown[1].text.contains("Original HEAD: " + original + "\nNew HEAD: " + repo->head()));
    EXPECT_TRUE(prompts.shown[1].text.endsWith(". Delete them before pushing all branches."));
    EXPECT_TRUE(prompts.shown[1].text.contains("\n\nBackup branches hold the old history: brantel/history-backup-"));
    EXPECT_TRUE(dialog->rewritePlan().isEmpty());
    // Six commits less the dropped one. The reworded commit keeps its place at the top, and the
    // reload happens without any action by the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->reviewedCommits().size() == 5; }, 60000));
    EXPECT_EQ(dialog->reviewedCommits().first().subject, "Newest, reworded");
    EXPECT_TRUE(dialog->activityLines().filter("Rewrite complete: " + original.left(10) + " -> ").size() == 1);
    EXPECT_TRUE(dialog->activityLines().filter("] Creating local backup branch brantel/history-backup-").size() == 1);
}

TEST_F(ReviewDialogTest, AFailedRewriteSaysWhatBecameOfTheRepository) {
    // The three cases differ in how far the rewrite gets: without the helper it never starts, with
    // a conflict it stops and is undone, and with a refusing git the undoing itself fails. Each
    // one has its own title, text and status.
    const struct {
        const char* name;
        bool failRestore; // rebase --abort and --quit refuse
        bool conflict;          // drop "first change" under a later change of the same line
        bool helperMissing;
        QString title;
        QString textStart;
        QString status;
    } rows[] = {
        {"not started", false, false, true, "History rewrite aborted", "Nothing in the repository was changed.\n\nThe history rewrite helper ",
         "Rewrite not started. Nothing in the repository was changed."},
        {"restored and verified", false, true, false, "History rewrite aborted",
         "Brantel stopped the rewrite and restored the original branch state.\n\nGit encountered replay conflicts in: a.txt.",
         "Rewrite aborted; original branch restored."},
        {"not verified", true, true, false, "History rewrite not restored",
         "Git encountered replay conflicts in: a.txt. No conflict resolution is attempted automatically.\n\nAutomatic "
         "restoration could not be fully verified: could not clear the rebase state: refused",
         "Restoration not verified — inspect the repository"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (dialog) {
            delete dialog;
            dialog = nullptr;
        }
        test::PublishFixture world;
        repo = world.repository(QStringLiteral("repo"));
        // All three commits change the same line, from 1 to 2 to 3. Dropping "first change" makes
        // git replay the step from 2 to 3 on a file that holds 1, which conflicts. Dropping
        // "newest" leaves nothing to replay.
        repo->file("a.txt", "1\n").commitAll("root commit");
        repo->file("a.txt", "2\n").commitAll("first change");
        repo->file("a.txt", "3\n").commitAll("newest");
        // Only one case changes PATH, so the guard is created on demand; it lasts until the end of
        // the pass.
        std::unique_ptr<test::EnvGuard> path;
        if (row.failRestore) {
            // The wrapper fails just the two commands that would clear the rebase, with the word
            // "refused" that the expected text ends in. Other git calls have to keep working, or
            // the rewrite would not get as far as the conflict.
            test::writeGitWrapper(
                world.path("wrapper"), {{"*\"rebase --abort\"*|*\"rebase --quit\"*", test::failSnippet(1, "refused")}});
            // Placed in front of the existing PATH, so the wrapper is found before the real git.
            path = std::make_unique<test::EnvGuard>("PATH", QFile::encodeName(world.path("wrapper")) + ":" + qgetenv("PATH"));
        }
        // Set before the dialog opens. The folder named "empty" holds no helper, so the rewrite
        // fails before it has touched the repository.
        setProgramFolder(row.helperMissing ? world.path("empty") : test::binaryDir() + "/app");
        open();
        select({row.conflict ? "first change" : "newest"});
        button("Drop Selected")->click();
        prompts.shown.clear();
        prompts.answer(QDialog::Accepted);
        dialog->executePlan();
        ASSERT_TRUE(waitForRewrite());
        // The confirmation and one report of the outcome; the failure must not raise a second box.
        ASSERT_EQ(titles().size(), 2) << titles().join(", ").toStdString();
        EXPECT_EQ(titles()[1], row.title);
        EXPECT_EQ(prompts.shown[1].icon, QMessageBox::Critical);
        EXPECT_TRUE(prompts.shown[1].text.startsWith(row.textStart)) << prompts.shown[1].text.toStdString();
        EXPECT_EQ(dialog->statusText(), row.status);
        EXPECT_EQ(dialog->rewritePlan().size(), 1) << "a failed rewrite keeps the plan";
        if (row.failRestore) {
            // The rebase could not be cleared, so the repository still counts as being in the
            // middle of a rewrite.
            EXPECT_TRUE(dialog->rewriteReadiness().interruptedRewrite) << "Stop and Restore is offered";
        }
        // Deleted inside the pass, while its repository and the changed PATH still exist. The null
        // keeps the next pass and TearDown() from deleting it again.
        delete dialog;
        dialog = nullptr;
    }
}

} // namespace
