// What the main window says when a repository step cannot go as asked, met from its buttons as a
// user meets it, against real git: a stash save or pop that fails, a stash list that cannot be
// read, a merge that stopped on conflicts, and the graph's header over a long branch name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <memory>

#include "../../engine/LogCapture.h"
#include "CommitDialog.h"
#include "CommitInspectorWidget.h"
#include "Corvane.h"
#include "EntryWindow.h"
#include "FileContents.h"
#include "GUIGraph.h"
#include "GUILabel.h"
#include "MainWindowForm.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "TestPaths.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using brantel::test::ScriptedPrompts;
using ::testing::HasSubstr;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class RepositoryStepsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        repo = std::make_unique<RepoBuilder>(dir.filePath("work"));
        // libgit2 signs the stash with the repository's own identity; the home has no ~/.gitconfig.
        repo->git({"config", "user.name", "Stash Tester"});
        repo->git({"config", "user.email", "stash@example.com"});
        repo->file("a.txt", "base\n").file("b.txt", "base\n").commitAll("first");
    }
    void TearDown() override
    {
        delete entry.window;
        delete entry.runtime;
        brantel::setProcessEndHook(nullptr);
    }

    void open()
    {
        entry = brantel::test::showEntryWindow(QSize(1400, 900));
        QString error;
        ASSERT_TRUE(entry.runtime->openProjectRoot(repo->path(), &error)) << error.toStdString();
        brantel::test::settleRefresh();
        prompts.shown.clear();
    }
    MainWindowForm* form() const { return entry.window->form(); }
    QString git(const QStringList& arguments) const { return runGit(repo->path(), arguments).out.trimmed(); }
    // A merge of a side branch that changed the files, each changed on main too: git stops on
    // a conflict in every one.
    void stopMergeOnConflicts(const QStringList& files)
    {
        repo->git({"checkout", "-q", "-b", "side"});
        for (const QString& file : files)
            repo->file(file, "theirs\n");
        repo->commitAll("theirs");
        repo->git({"checkout", "-q", "main"});
        for (const QString& file : files)
            repo->file(file, "ours\n");
        repo->commitAll("ours");
        ASSERT_EQ(runGit(repo->path(), {"merge", "side"}).exitCode, 1);
        ASSERT_EQ(git({"diff", "--name-only", "--diff-filter=U"}).split('\n').size(), files.size());
    }

    // Its own HOME, XDG folders and git configuration: the settings files and ~/.gitconfig are this test's.
    brantel::test::TempHome home;
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    brantel::test::EntryWindow entry;
};

// Unstash that cannot pop says why in a box and the log, and the stash stays; a stash list that
// cannot be read says so instead of "No stash to apply".
TEST_F(RepositoryStepsWindow, UnstashThatFailsNamesItsCause)
{
    const struct {
        const char* name;
        std::function<void(RepoBuilder&)> prepare;
        const char* text;
    } rows[] = {
        {"a local change in the way", [](RepoBuilder& r) { r.file("a.txt", "local edit\n"); },
         "Failed to apply stash: "},
        {"a stash reflog that cannot be read",
         [](RepoBuilder& r) {
             const QString reflog = r.path() + "/.git/logs/refs/stash";
             ASSERT_TRUE(QFile::remove(reflog));
             ASSERT_TRUE(QDir().mkpath(reflog));
         },
         "The stash list cannot be read: Failed to list stashes: "},
    };
    open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        repo->git({"checkout", "-q", "--", "."});
        QDir(repo->path() + "/.git/logs/refs/stash").removeRecursively();
        repo->git({"stash", "clear"});
        repo->file("a.txt", "stashed\n");
        repo->git({"stash", "push", "-q", "-m", "kept"});
        row.prepare(*repo);
        const QByteArray reflog = bytesOf(repo->path() + "/.git/logs/refs/stash");
        const QString stash = git({"rev-parse", "refs/stash"});
        prompts.shown.clear();
        Vantorel::Testing::LogCapture log{Vantorel::Log::Warning};
        form()->toolButtonPop->click();
        brantel::test::settleRefresh();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, "Unstash");
        EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Warning);
        EXPECT_THAT(prompts.shown[0].text.toStdString(), ::testing::StartsWith(row.text));
        EXPECT_TRUE(log.contains("Unstash failed: " + prompts.shown[0].text.toStdString())) << "not in the log";
        EXPECT_EQ(bytesOf(repo->path() + "/.git/logs/refs/stash"), reflog) << "the stash was dropped";
        EXPECT_EQ(git({"rev-parse", "refs/stash"}), stash) << "the stash was dropped";
    }
}

// A stash save that fails says why; a reference lock a killed stash left is named before it.
TEST_F(RepositoryStepsWindow, StashThatFailsSaysWhy)
{
    open();
    Vantorel::Testing::LogCapture log{Vantorel::Log::Warning};
    form()->toolButtonStash->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Stash");
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Warning);
    EXPECT_THAT(prompts.shown[0].text.toStdString(), HasSubstr("Failed to create stash: "));
    EXPECT_TRUE(log.contains("Stash failed: Failed to create stash: "));

    repo->file("a.txt", "to stash\n");
    const QString lock = repo->path() + "/.git/refs/stash.lock";
    ASSERT_TRUE(brantel::test::writeWholeFile(lock, ""));
    prompts.shown.clear();
    prompts.answer(QMessageBox::Cancel);
    form()->toolButtonStash->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Git lock files left behind");
    EXPECT_THAT(prompts.shown[0].text.toStdString(),
                HasSubstr("Stash cannot start: a stopped Git program left these lock files:\n" + lock.toStdString()));
    EXPECT_TRUE(QFile::exists(lock));
    EXPECT_EQ(git({"stash", "list"}), QString());

    prompts.shown.clear();
    prompts.answer(QMessageBox::Yes);
    form()->toolButtonStash->click();
    brantel::test::settleRefresh();
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_THAT(git({"stash", "list", "--format=%gs"}).toStdString(), ::testing::StartsWith("On main: WIP on "));
}

// A merge stopped on one conflicted file is finished from Commit: the dialog lists the file
// under "Conflicted Files", its editor holds the file, "Save and mark as resolved" writes and
// stages it, and only then does "Commit Changes" commit the merge with both parents.
TEST_F(RepositoryStepsWindow, OneConflictedFileIsResolvedInTheCommitDialog)
{
    stopMergeOnConflicts({"a.txt"});
    const QString ours = git({"rev-parse", "HEAD"});
    const QString theirs = git({"rev-parse", "side"});
    open();

    bool looked = false;
    prompts.onExec = [&](QDialog* shown) {
        auto* dialog = qobject_cast<brantel::views::CommitDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        looked = true;
        EXPECT_EQ(dialog->findChild<QLabel*>("label_2")->text(), "Conflicted Files");
        ASSERT_EQ(dialog->fileList()->count(), 1);
        EXPECT_EQ(dialog->fileList()->item(0)->text(), "a.txt");
        EXPECT_FALSE(dialog->commitButton()->isEnabled()) << "a commit before the conflict is resolved";
        EXPECT_FALSE(dialog->resolveFileButton()->isHidden());
        EXPECT_THAT(dialog->diffView()->toPlainText().toStdString(), HasSubstr("<<<<<<< HEAD\nours\n=======\ntheirs\n"));
        dialog->diffView()->setPlainText("ours and theirs\n");
        dialog->resolveFileButton()->click();
        ASSERT_EQ(dialog->resolvedList()->count(), 1);
        EXPECT_EQ(dialog->resolvedList()->item(0)->text(), "a.txt");
        // The dialog is the commit dialog again, with the diff of the resolved file.
        EXPECT_EQ(dialog->findChild<QLabel*>("label_2")->text(), "Files in Commit");
        EXPECT_EQ(dialog->fileList()->findItems("a.txt", Qt::MatchContains).size(), 1);
        const std::string diff = dialog->diffView()->toPlainText().toStdString();
        EXPECT_THAT(diff, HasSubstr("+ours and theirs"));
        EXPECT_THAT(diff, ::testing::Not(HasSubstr("<<<<<<<")));
        EXPECT_TRUE(dialog->commitButton()->isEnabled());
        EXPECT_EQ(git({"status", "--porcelain", "--untracked-files=no"}), "M  a.txt");
        dialog->findChild<QLineEdit*>("lineEdit_name")->setText("Ada Resolver");
        dialog->findChild<QLineEdit*>("lineEdit_mail")->setText("ada@example.com");
    };
    prompts.answer(int(QDialog::Accepted));
    form()->toolButtonCommit->click();
    brantel::test::settleRefresh();
    ASSERT_TRUE(looked);
    for (const auto& shown : prompts.shown)
        EXPECT_EQ(shown.kind, "exec") << shown.title.toStdString() << ": " << shown.text.toStdString();
    EXPECT_EQ(git({"log", "-1", "--format=%P"}), ours + " " + theirs);
    EXPECT_EQ(git({"log", "-1", "--format=%an <%ae>|%cn <%ce>"}), "Ada Resolver <ada@example.com>|Ada Resolver <ada@example.com>");
    EXPECT_EQ(git({"show", "HEAD:a.txt"}), "ours and theirs");
    EXPECT_EQ(bytesOf(repo->path() + "/a.txt"), QByteArray("ours and theirs\n"));
    EXPECT_FALSE(QFile::exists(repo->path() + "/.git/MERGE_HEAD"));
    EXPECT_EQ(git({"status", "--porcelain", "--untracked-files=no"}), QString());
}

// "Save and mark as resolved" keeps each line's end in a file of "\r\n" and "\n" lines: a line
// kept keeps its own, a changed line the end of the line it replaces.
TEST_F(RepositoryStepsWindow, ResolvingAConflictKeepsEachLinesEnd)
{
    repo->file("a.txt", "head\r\nmiddle\nshared\r\ntail\n").commitAll("mixed");
    repo->git({"checkout", "-q", "-b", "side"});
    repo->file("a.txt", "head\r\nmiddle\ntheirs\r\ntail\n").commitAll("theirs");
    repo->git({"checkout", "-q", "main"});
    repo->file("a.txt", "head\r\nmiddle\nours\r\ntail\n").commitAll("ours");
    ASSERT_EQ(runGit(repo->path(), {"merge", "side"}).exitCode, 1);
    open();

    bool resolved = false;
    prompts.onExec = [&](QDialog* shown) {
        auto* dialog = qobject_cast<brantel::views::CommitDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_THAT(dialog->diffView()->toPlainText().toStdString(), HasSubstr("<<<<<<< HEAD\nours\n=======\ntheirs\n"));
        dialog->diffView()->setPlainText("head\nmiddle\nours\ntheirs\ntail edited\n");
        dialog->resolveFileButton()->click();
        resolved = dialog->resolvedList()->count() == 1;
    };
    prompts.answer(int(QDialog::Rejected));
    form()->toolButtonCommit->click();
    brantel::test::settleRefresh();
    ASSERT_TRUE(resolved);
    EXPECT_EQ(bytesOf(repo->path() + "/a.txt"), QByteArray("head\r\nmiddle\nours\r\ntheirs\r\ntail edited\n"));
    EXPECT_EQ(git({"diff", "--name-only", "--diff-filter=U"}), QString());
}

// Where the window cannot resolve the conflicts, the refusal says what to do in the program's
// own words: more than one file from Commit, and the commit panel's Commit names Commit's road.
TEST_F(RepositoryStepsWindow, ConflictsTheWindowCannotResolveAreRefusedWithWhatToDo)
{
    stopMergeOnConflicts({"a.txt", "b.txt"});
    const QString head = git({"rev-parse", "HEAD"});
    open();
    form()->toolButtonCommit->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Merge commit");
    const std::string many = prompts.shown[0].text.toStdString();
    EXPECT_THAT(many, ::testing::StartsWith("Merge commit with conflict is WIP!\nOnly one conflict can be resolved in UI\n"));
    EXPECT_THAT(many, HasSubstr("2 files are in conflict:\na.txt\nb.txt\n"));
    EXPECT_THAT(many, HasSubstr("Window > Git Bash ..."));
    EXPECT_THAT(many, HasSubstr("rescue undo-last-merge --yes"));
    EXPECT_THAT(many, ::testing::Not(HasSubstr("Use the command line.")));

    // One file resolved outside leaves one: the commit panel's Commit points to Commit.
    repo->file("b.txt", "merged\n").stage({"b.txt"});
    brantel::ai::CommitInspectorWidget* panel = entry.runtime->explorer()->inspector();
    ASSERT_NE(panel, nullptr);
    panel->findChild<QTextEdit*>("textEditMessage")->setPlainText("merge");
    panel->findChild<QLineEdit*>("lineEditName")->setText("Ada Resolver");
    panel->findChild<QLineEdit*>("lineEditEmail")->setText("ada@example.com");
    prompts.shown.clear();
    panel->findChild<QToolButton*>("toolButtonCommit")->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Merge commit");
    EXPECT_THAT(prompts.shown[0].text.toStdString(),
                HasSubstr("a.txt is in conflict. Commit in the tool bar shows it under Diff Details"));
    EXPECT_EQ(git({"rev-parse", "HEAD"}), head);
}

// The graph's header stands one label after the other, whatever the branch's length, and the
// pending row counts one file as one file.
TEST_F(RepositoryStepsWindow, GraphHeaderLabelsStandOneAfterTheOther)
{
    const QString branch = "feature/a-branch-name-long-enough-to-reach-past-the-remote-label";
    repo->git({"checkout", "-q", "-b", branch});
    repo->file("a.txt", "changed\n");
    open();
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    ASSERT_NE(graph, nullptr);
    Vantorel::GUILabel* branchLabel = nullptr;
    Vantorel::GUILabel* remoteLabel = nullptr;
    for (int i = 0; i < graph->childCount(); ++i)
        if (auto* label = dynamic_cast<Vantorel::GUILabel*>(graph->child(i))) {
            const std::string text = Vantorel::orEmpty(label->text());
            if (text == "Branch " + branch.toStdString())
                branchLabel = label;
            else if (text.rfind("Remote ", 0) == 0)
                remoteLabel = label;
        }
    ASSERT_NE(branchLabel, nullptr);
    ASSERT_NE(remoteLabel, nullptr);
    EXPECT_EQ(remoteLabel->position().y, branchLabel->position().y);
    EXPECT_GE(remoteLabel->position().x, branchLabel->position().x + branchLabel->width())
        << "the remote's label covers the branch name";
    ASSERT_FALSE(graph->commits.empty());
    EXPECT_EQ(graph->commits.back().message, "Uncommitted (1 modified file)");
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    entry.window->grab().save(folder + QStringLiteral("/graph-long-branch.png"));
}

} // namespace
