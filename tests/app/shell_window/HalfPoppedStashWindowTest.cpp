// A half-popped stash (what a kill during Unstash leaves) opened in the main window: the toolbar's
// Diff and Commit show the work tree's diff, the file the kill left empty included, as git does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include "CommitDialog.h"
#include "EntryWindow.h"
#include "HalfPoppedStash.h"
#include "MainWindowForm.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"

namespace {

using brantel::test::RepoBuilder;
using ::testing::HasSubstr;

// Builds a repository in the half-popped state, opens it in a real main window, and lets each test
// click one toolbar button and read the text that appears. Both tests pass that text to the same
// helper, so the Diff tab and the commit dialog are held to one expectation.
class HalfPoppedStashWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        repo = std::make_unique<RepoBuilder>(dir.filePath("work"));
        brantel::test::makeHalfPoppedStash(*repo);
        for (const char* key : {"user.name", "user.email"})
            repo->git({"config", key, "someone@example.com"});
        entry = brantel::test::showEntryWindow(QSize(1400, 900));
        QString error;
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(entry.runtime->openProjectRoot(repo->path(), &error)) << error.toStdString();
        brantel::test::settleRefresh();
        prompts.shown.clear();
    }
    void TearDown() override
    {
        // The diff tab is a top-level widget, so it is looked up by object name and deleted
        // separately from the main window.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("tab_2"))
                delete widget;
        delete entry.window;
        delete entry.runtime;
    }

    // What the diff must show of the kill's leftovers.
    static void expectTheKillsLeftovers(const QString& diff)
    {
        const std::string empty = brantel::test::halfPoppedPath(brantel::test::halfPoppedEmptyFile).toStdString();
        const std::string deleted = brantel::test::halfPoppedPath(brantel::test::halfPoppedDeletedFile).toStdString();
        // The closing newline pins the end of the second path, so a longer path with the same
        // beginning does not match.
        EXPECT_THAT(diff.toStdString(), HasSubstr("diff --git a/" + empty + " b/" + empty + "\n"));
        EXPECT_THAT(diff.toStdString(), HasSubstr("-base 121 5\n"));
        EXPECT_THAT(diff.toStdString(), HasSubstr("diff --git a/" + deleted + " b/" + deleted + "\n"));
        EXPECT_THAT(diff.toStdString(), HasSubstr("+stashed 3 0\n"));
    }

    // Declared before repo, so the folder is removed only after repo is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::EntryWindow entry;
};

TEST_F(HalfPoppedStashWindow, TheToolbarsDiffShowsTheWorkTreesDiff)
{
    entry.window->form()->toolButtonDiff->click();
    QTextEdit* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("tab_2"))
            shown = widget->findChild<QTextEdit*>(QStringLiteral("textEdit_diff"));
    // Stops before the dereference below when no diff tab was opened.
    ASSERT_NE(shown, nullptr);
    expectTheKillsLeftovers(shown->toPlainText());
}

TEST_F(HalfPoppedStashWindow, TheToolbarsCommitShowsTheWorkTreesDiff)
{
    // Stays empty if no commit dialog runs, and the expectations then fail.
    QString diff;
    // Set before the click, because the text has to be read while the dialog is up.
    prompts.onExec = [&](QDialog* dialog) {
        if (auto* commit = qobject_cast<brantel::views::CommitDialog*>(dialog))
            diff = commit->diffView()->toPlainText();
    };
    prompts.answer(int(QDialog::Rejected));
    entry.window->form()->toolButtonCommit->click();
    expectTheKillsLeftovers(diff);
    // The stash entry must survive the rejected dialog. Output such as "entry\n" splits into
    // "entry" and "", and skipping empty parts leaves 1.
    EXPECT_EQ(repo->git({"stash", "list"}).split('\n', Qt::SkipEmptyParts).size(), 1);
}

} // namespace
