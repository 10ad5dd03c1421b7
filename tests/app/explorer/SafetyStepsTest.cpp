// The explorer's steps that replace uncommitted work, beside what the main window's table
// drives: what they do when nothing would be lost, and when no snapshot can be kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "FileContents.h"
#include "FileOverrides.h"
#include "GitLockFiles.h"
#include "Leftovers.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "WorkTreePicture.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::ScriptedPrompts;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Step {
    const char* name; // the box's title and the word the step's texts start with
    std::function<void(Corvane&)> run;
};

// The file menu's Checkout of a.txt is the third.
const Step steps[] = {
    {"Checkout", [](Corvane& explorer) { explorer.checkout(); }},
    {"Reset", [](Corvane& explorer) { explorer.resetHard(); }},
    {"Checkout", [](Corvane& explorer) { explorer.checkoutFile(Vantorel::Str("a.txt")); }},
};

class SafetyStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        repo = std::make_unique<RepoBuilder>(dir.path() + QStringLiteral("/repo"));
        repo->file(".gitignore", "*.log\n").file("a.txt", "one\n").file("b.txt", "one\n").commitAll("base");
        explorer = std::make_unique<Corvane>(nullptr, false);
        explorer->ui->lineEditPath->setText(repo->path());
    }
    QString snapshots() const { return repo->git({"for-each-ref", "refs/brantel/safety/"}); }
    // Answers the step's question with Yes and runs it as a user whom file modes bind.
    void runAsAUserWithoutOverrides(const Step& step)
    {
        prompts.shown.clear();
        prompts.answer(QMessageBox::Yes);
        brantel::test::WithoutFileOverrides noOverrides;
        ASSERT_TRUE(noOverrides.effective());
        step.run(*explorer);
    }
    QString markFile() const { return repo->path() + "/.git/brantel-unreported-snapshot"; }
    // What the next opening would name of a stopped run.
    QStringList leftovers() const { return brantel::explorer::killLeftovers(repo->path()); }
    // Chooses the entry of the path's file menu, then answers the boxes that follow.
    void chooseFromFileMenu(const QString& path, const QString& entry, std::initializer_list<QMessageBox::StandardButton> answers)
    {
        QTreeWidgetItem* row = brantel::explorer::test::rowsForPath(explorer->ui->treeWidget, path);
        explorer->fileTreeState.workingTreeShown = true;
        prompts.answer(entry);
        for (const QMessageBox::StandardButton answer : answers)
            prompts.answer(answer);
        explorer->showItemContextMenu(row, QPoint());
    }

    brantel::test::TempHome home;
    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    std::unique_ptr<Corvane> explorer;
    ScriptedPrompts prompts;
};

// With untracked and ignored files only, and for a restored file whose changes are all staged,
// nothing would be lost: each step runs at once, as before, and keeps no snapshot.
TEST_F(SafetyStepsTest, NothingToLoseRunsAtOnce)
{
    repo->file("untracked.txt", "u\n").file("x.log", "ignored\n");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run(*explorer);
        EXPECT_THAT(prompts.shown, IsEmpty());
        EXPECT_EQ(repo->git({"status", "--porcelain", "--ignored"}), "?? untracked.txt\n!! x.log");
    }
    repo->file("a.txt", "staged\n").stage({"a.txt"});
    explorer->checkoutFile(Vantorel::Str("a.txt"));
    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(repo->git({"status", "--porcelain"}), "M  a.txt\n?? untracked.txt");
    EXPECT_EQ(snapshots(), QString());
}

// The box's default is Cancel: a question nobody answers replaces nothing.
TEST_F(SafetyStepsTest, AnUnansweredQuestionReplacesNothing)
{
    repo->file("a.txt", "staged\n").stage({"a.txt"}).file("a.txt", "staged, then edited\n");
    const auto before = brantel::test::workTreePicture(repo->path());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        prompts.shown.clear();
        step.run(*explorer);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].title, step.name);
        EXPECT_EQ(brantel::test::workTreePicture(repo->path()), before);
        EXPECT_EQ(repo->git({"status", "--porcelain"}), "MM a.txt");
    }
    EXPECT_THAT(prompts.shown[0].text.toStdString(),
                HasSubstr("1 changed file will be replaced by its staged version:\n\n    a.txt\n"));
    EXPECT_EQ(snapshots(), QString());
}

// A changed file the program cannot read cannot be kept: the step stops with the reason and
// replaces nothing.
TEST_F(SafetyStepsTest, ASnapshotThatCannotBeKeptStopsTheStep)
{
    repo->file("a.txt", "changed and unreadable\n").file("b.txt", "changed\n");
    QFile::setPermissions(repo->path() + "/a.txt", QFileDevice::Permissions());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_NO_FATAL_FAILURE(runAsAUserWithoutOverrides(step));
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.shown[1].icon, QMessageBox::Critical);
        EXPECT_THAT(prompts.shown[1].text.toStdString(),
                    HasSubstr(std::string(step.name) + " did not run: no safety snapshot of the changed files "
                                                       "could be kept (cannot read a.txt"));
        EXPECT_EQ(brantel::explorer::test::readFile(repo->path() + "/b.txt"), "changed\n");
    }
    QFile::setPermissions(repo->path() + "/a.txt", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(brantel::explorer::test::readFile(repo->path() + "/a.txt"), "changed and unreadable\n");
    EXPECT_EQ(snapshots(), QString());
}

// A program that takes the index while the question is open: the step stops before it keeps or
// replaces anything, and says only that it did not run; the next opening finds nothing left.
TEST_F(SafetyStepsTest, ALockTakenWhileTheQuestionIsOpenStopsTheStepBeforeItKeepsAnything)
{
    repo->file("a.txt", "edited\n");
    const QString lock = repo->path() + "/.git/index.lock";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        prompts.shown.clear();
        prompts.onMessage = [&](const ScriptedPrompts::Shown& shown) {
            if (shown.title == step.name) {
                ASSERT_TRUE(brantel::test::writeWholeFile(lock, QByteArray()));
            }
        };
        prompts.answer(QMessageBox::Yes);
        prompts.answer(QMessageBox::Cancel); // the lock's own box: leave it
        brantel::explorer::test::LogCapture log;
        step.run(*explorer);
        prompts.onMessage = nullptr;
        ASSERT_TRUE(QFile::remove(lock));

        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.shown[1].title, "Git lock files left behind");
        EXPECT_EQ(brantel::explorer::test::readFile(repo->path() + "/a.txt"), "edited\n");
        EXPECT_TRUE(log.hasInfo(std::string(step.name) + " did not run: nothing was replaced\n"));
        for (const std::string& line : log.info())
            EXPECT_THAT(line, Not(HasSubstr("kept in")));
        EXPECT_EQ(snapshots(), QString());
        EXPECT_FALSE(QFile::exists(markFile()));
        EXPECT_THAT(leftovers(), IsEmpty());
    }
}

// A step that fails before it writes a file (a file it may not write) says that it did not run
// and that nothing was replaced; its mark goes with it, so the next opening names no stopped run.
TEST_F(SafetyStepsTest, AStepThatFailedBeforeWritingSaysItDidNotRunAndLeavesNoMark)
{
    repo->file("ro/a.txt", "one\n").commitAll("read-only folder");
    repo->file("ro/a.txt", "edited\n");
    QFile::setPermissions(repo->path() + "/ro/a.txt", QFile::ReadOwner);
    QFile::setPermissions(repo->path() + "/ro", QFile::ReadOwner | QFile::ExeOwner);
    const Step readOnly[] = {steps[0], steps[1],
                             {"Checkout", [](Corvane& explorer) { explorer.checkoutFile(Vantorel::Str("ro/a.txt")); }}};
    for (const Step& step : readOnly) {
        SCOPED_TRACE(step.name);
        ASSERT_NO_FATAL_FAILURE(runAsAUserWithoutOverrides(step));
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.shown[1].icon, QMessageBox::Critical);
        EXPECT_THAT(prompts.shown[1].text.toStdString(), HasSubstr(std::string(step.name) + " did not run: "));
        EXPECT_THAT(prompts.shown[1].text.toStdString(), HasSubstr(". Nothing was replaced."));
        EXPECT_FALSE(QFile::exists(markFile()));
        EXPECT_THAT(leftovers(), IsEmpty());
    }
    QFile::setPermissions(repo->path() + "/ro", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(brantel::explorer::test::readFile(repo->path() + "/ro/a.txt"), "edited\n");
}

// A Reset or Checkout that fails half way (a folder it may not write, after it removed a staged
// new file and wrote back a removed one) names the command for a stopped step, and that command
// gives back every file, mode, staged state and mark once the folder may be written again.
TEST_F(SafetyStepsTest, AStepThatFailedHalfWayNamesTheCommandThatBringsEverythingBack)
{
    repo->file("gone.txt", "g\n").file("skip.txt", "one\n").file("zz/b.txt", "one\n").commitAll("more");
    for (const Step& step : {steps[0], steps[1]}) {
        SCOPED_TRACE(step.name);
        repo->file("new.txt", "staged new\n").stage({"new.txt"});
        repo->git({"rm", "-q", "gone.txt"});
        repo->git({"update-index", "--skip-worktree", "skip.txt"});
        repo->file("a.txt", "edited\n").file("skip.txt", "edited\n").file("zz/b.txt", "edited\n");
        QFile::setPermissions(repo->path() + "/zz/b.txt", QFile::ReadOwner);
        const auto before = brantel::test::workTreePicture(repo->path());
        const QString index = repo->git({"ls-files", "-v", "--stage"});
        const QString status = repo->git({"status", "--porcelain=v2", "--untracked-files=all"});
        QFile::setPermissions(repo->path() + "/zz", QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_NO_FATAL_FAILURE(runAsAUserWithoutOverrides(step));
        QFile::setPermissions(repo->path() + "/zz", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                        QFile::ExeOther);
        ASSERT_EQ(prompts.shown.size(), 2u);
        const QString said = prompts.shown[1].text;
        EXPECT_THAT(said.toStdString(), HasSubstr(std::string(step.name) + " failed: "));
        EXPECT_THAT(said.toStdString(), HasSubstr("The work tree may be partly replaced, while the index is as it was."));
        EXPECT_FALSE(QFile::exists(repo->path() + "/new.txt"));
        EXPECT_FALSE(QFile::exists(markFile()));
        const QRegularExpressionMatch named = QRegularExpression("\\((git .*) brings them back\\)").match(said);
        ASSERT_TRUE(named.hasMatch()) << said.toStdString();
        EXPECT_THAT(named.captured(1).toStdString(), HasSubstr("git reset -q --hard && git stash apply --index "));
        QProcess shell;
        shell.setWorkingDirectory(repo->path());
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start("sh", {"-c", named.captured(1)});
        ASSERT_TRUE(shell.waitForFinished(60000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAll().toStdString();
        const auto after = brantel::test::workTreePicture(repo->path());
        EXPECT_EQ(after, before) << brantel::test::pictureDifference(before, after).toStdString();
        EXPECT_EQ(repo->git({"ls-files", "-v", "--stage"}), index);
        EXPECT_EQ(repo->git({"status", "--porcelain=v2", "--untracked-files=all"}), status);
        QFile::setPermissions(repo->path() + "/zz/b.txt", QFile::ReadOwner | QFile::WriteOwner);
        repo->git({"update-index", "--no-skip-worktree", "skip.txt"});
        repo->git({"reset", "-q", "--hard"});
    }
}

// The file tree's Delete with the index taken by a program, or left locked: it writes nothing,
// and says so, before its question.
TEST_F(SafetyStepsTest, DeleteWritesNothingWhileTheIndexIsLocked)
{
    repo->file("a.txt", "staged\n").stage({"a.txt"});
    const QString lockPath = repo->path() + "/.git/index.lock";
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "left");
        ASSERT_TRUE(brantel::test::writeWholeFile(lockPath, QByteArray()));
        QFile lock(lockPath);
        if (held) {
            ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        }
        prompts.shown.clear();
        chooseFromFileMenu("a.txt", "Delete", {QMessageBox::Cancel}); // a left lock's box: leave it
        lock.close();
        ASSERT_TRUE(QFile::remove(lockPath));
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.shown[1].title, held ? "Git is working in this repository" : "Git lock files left behind");
        EXPECT_THAT(prompts.shown[1].text.toStdString(), HasSubstr("Delete cannot start"));
        EXPECT_EQ(brantel::explorer::test::readFile(repo->path() + "/a.txt"), "staged\n");
        EXPECT_EQ(repo->git({"status", "--porcelain"}), "M  a.txt");
        EXPECT_EQ(snapshots(), QString());
    }
}

// A Delete whose index cannot be written once the file is gone from disk: its box says what was
// done, and where the work is.
TEST_F(SafetyStepsTest, ADeleteThatFailsHalfWaySaysWhatWasDoneAndWhereTheWorkIs)
{
    repo->file("a.txt", "staged\n").stage({"a.txt"}).file("a.txt", "staged, then edited\n");
    QFile::setPermissions(repo->path() + "/.git", QFile::ReadOwner | QFile::ExeOwner);
    {
        brantel::test::WithoutFileOverrides noOverrides;
        ASSERT_TRUE(noOverrides.effective());
        chooseFromFileMenu("a.txt", "Delete", {QMessageBox::Yes});
    }
    QFile::setPermissions(repo->path() + "/.git", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[2].title, "Delete failed");
    const std::string text = prompts.shown[2].text.toStdString();
    EXPECT_THAT(text, HasSubstr("a.txt was deleted from disk, but its removal is not staged"));
    const QString ref = repo->git({"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"});
    ASSERT_FALSE(ref.isEmpty());
    EXPECT_THAT(text, HasSubstr("the deleted files are kept in " + ref.toStdString()));
    EXPECT_FALSE(QFile::exists(repo->path() + "/a.txt"));
    EXPECT_EQ(repo->git({"status", "--porcelain"}), "MD a.txt");
}

} // namespace
