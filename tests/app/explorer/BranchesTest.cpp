#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <git2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BranchSwitch.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "GitTestSupport.h"
#include "NewBranchDialog.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

namespace {

using brantel::explorer::test::LogCapture;
using brantel::explorer::test::readFile;
using brantel::test::RepoBuilder;
using brantel::test::runGit;
using brantel::test::ScriptedPrompts;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A bare origin by file path with main and feature/x, and a clone of it ("work") that knows
// feature/x only as origin/feature/x. After the clone origin's feature/x moves on, so a switch
// must fetch to get its newest commit.
class BranchesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        origin = std::make_unique<RepoBuilder>(dir.path() + "/origin.git", true);
        seed = std::make_unique<RepoBuilder>(dir.path() + "/seed");
        seed->file("a.txt", "main\n").file("b.txt", "b\n").commitAll("first").remote("origin", origin->path());
        seed->git({"push", "-q", "origin", "main"});
        seed->branch("feature/x").checkout("feature/x").file("a.txt", "feature\n").commitAll("feature");
        seed->git({"push", "-q", "origin", "feature/x"});
        ASSERT_EQ(runGit(dir.path(), {"clone", "-q", origin->path(), dir.path() + "/work"}).exitCode, 0);
        work = std::make_unique<RepoBuilder>(dir.path() + "/work");
        seed->file("x.txt", "newer\n").commitAll("feature moves on");
        seed->git({"push", "-q", "origin", "feature/x"});
        seed->checkout("main");

        explorer = std::make_unique<Corvane>(nullptr, false);
        explorer->ui->lineEditPath->setText(work->path());
    }

    git_repository* open(const QString& path)
    {
        git_repository* repo = nullptr;
        EXPECT_EQ(git_repository_open(&repo, path.toUtf8().constData()), 0);
        return repo;
    }
    QString headName() const { return work->git({"rev-parse", "--abbrev-ref", "HEAD"}); }

    brantel::test::TempHome home;
    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> origin, seed, work;
    std::unique_ptr<Corvane> explorer;
};

TEST_F(BranchesTest, ReferencesAndBranchNamesAreListed)
{
    work->tag("v1");
    std::vector<std::string> listed;
    for (const brantel::explorer::RefNode& node : explorer->ls_branches()) {
        listed.push_back(node.name.c_str());
        EXPECT_EQ(node.kind, 0);
    }
    std::sort(listed.begin(), listed.end());
    const QStringList gitRefs = work->git({"for-each-ref", "--format=%(refname)"}).split('\n');
    std::vector<std::string> expected;
    for (const QString& name : gitRefs)
        expected.push_back(name.toStdString());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(explorer->repoDepth, 0);

    git_repository* repo = open(work->path());
    // main is both local and remote but listed once; the remote's symbolic HEAD shows as HEAD.
    EXPECT_THAT(brantel::explorer::localBranchNames(repo), ElementsAre("main", "HEAD", "feature/x"));
    git_repository_free(repo);
}

TEST_F(BranchesTest, SwitchingToARemoteOnlyBranchFetchesItAndSetsItsUpstream)
{
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("feature/x"));
    EXPECT_EQ(explorer->switchBranch(), QStringLiteral("feature/x"));
    // The branch is fetched on a worker; the box comes once the switch is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.shown.size() >= 2 && !explorer->isFetchRunning(); }, 60000));
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].title, "Switch Branch");
    EXPECT_EQ(prompts.shown[1].title, "Branch Switch");
    EXPECT_EQ(prompts.shown[1].text, "Successfully switched to branch: feature/x");

    EXPECT_EQ(headName(), "feature/x");
    EXPECT_EQ(work->git({"rev-parse", "--abbrev-ref", "@{u}"}), "origin/feature/x");
    EXPECT_EQ(work->head(), seed->git({"rev-parse", "feature/x"}));
    EXPECT_EQ(readFile(work->path() + "/x.txt"), "newer\n");
    EXPECT_EQ(work->git({"status", "--porcelain"}), "");
    EXPECT_EQ(explorer->repoDepth, 0);

    // Back to a branch that exists locally: no remote is contacted.
    work->git({"remote", "set-url", "origin", dir.path() + "/gone.git"});
    EXPECT_TRUE(explorer->switchBranch(QStringLiteral("main")));
    EXPECT_EQ(headName(), "main");
    EXPECT_EQ(readFile(work->path() + "/a.txt"), "main\n");
}

TEST_F(BranchesTest, SwitchingRefusesToOverwriteLocalChanges)
{
    work->file("a.txt", "my edit\n");
    QString reason;
    EXPECT_FALSE(explorer->switchBranch(QStringLiteral("feature/x"), &reason));
    EXPECT_EQ(reason.toStdString(), "Your changes to these files would be overwritten by the switch:\n    a.txt\nCommit or "
                                    "stash the changes (or move the files away), then switch again. Nothing was changed.");
    EXPECT_EQ(headName(), "main");
    EXPECT_EQ(readFile(work->path() + "/a.txt"), "my edit\n");
    // A change the target branch does not touch goes along.
    work->git({"checkout", "-q", "--", "a.txt"});
    work->file("b.txt", "kept\n");
    EXPECT_TRUE(explorer->switchBranch(QStringLiteral("feature/x")));
    EXPECT_EQ(headName(), "feature/x");
    EXPECT_EQ(readFile(work->path() + "/b.txt"), "kept\n");
}

// libgit2 runs no filter driver: the switch has git write what the driver makes of the blob.
TEST_F(BranchesTest, SwitchingWritesAFileWithAFilterDriverAsGitDoes)
{
    work->git({"config", "filter.pre.clean", "sed -e s/^PRE://"});
    work->git({"config", "filter.pre.smudge", "sed -e s/^/PRE:/"});
    work->file(".gitattributes", "*.f filter=pre\n").file("one.f", "PRE:one\n").commitAll("filtered");
    work->branch("other").checkout("other").file("one.f", "PRE:other\n").commitAll("other");
    work->checkout("main");
    ASSERT_EQ(work->git({"cat-file", "blob", "other:one.f"}), "other");
    // libgit2 compares a file stamped in the index's own clock tick by its bytes, which it cannot
    // clean, and would refuse the switch: the file's stamp goes back a minute, and git stamps it.
    QFile file(work->path() + "/one.f");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    work->git({"update-index", "-q", "--refresh"});

    EXPECT_TRUE(explorer->switchBranch(QStringLiteral("other")));
    EXPECT_EQ(headName(), "other");
    EXPECT_EQ(readFile(work->path() + "/one.f"), "PRE:other\n");
    EXPECT_EQ(work->git({"status", "--porcelain"}), "");
}

TEST_F(BranchesTest, SwitchFailuresAreReported)
{
    RepoBuilder lonely(dir.path() + "/lonely");
    lonely.file("a.txt", "a\n").commitAll("only");
    explorer->ui->lineEditPath->setText(lonely.path());
    {
        ScriptedPrompts prompts;
        LogCapture log;
        prompts.answer(QStringLiteral("ghost"));
        EXPECT_EQ(explorer->switchBranch(), QStringLiteral("ghost"));
        EXPECT_THAT(log.error(), Contains("Failed to lookup remote origin\n"));
        ASSERT_EQ(prompts.shown.size(), 2);
        EXPECT_EQ(prompts.shown[1].title, "Branch Switch Failed");
        EXPECT_EQ(prompts.shown[1].text, "Failed to switch to branch: ghost\n\nThere is no branch of that name here, "
                                         "and no remote 'origin' to fetch it from.");
    }
    {
        ScriptedPrompts prompts; // unscripted: the choice is cancelled
        EXPECT_EQ(explorer->switchBranch(), QString());
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(lonely.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main");
    }
    {
        // Fetch errors may name the remote's URL: its user-info stays out of every log.
        lonely.remote("origin", "http://carol:t0ken-123@127.0.0.1:1/repo.git");
        LogCapture log;
        EXPECT_FALSE(explorer->switchBranch(QStringLiteral("elsewhere")));
        EXPECT_THAT(log.error(), Contains(HasSubstr("Error fetching branch: ")));
        for (const auto& channel : {log.info(), log.warning(), log.error()})
            for (const std::string& line : channel)
                EXPECT_THAT(line, Not(HasSubstr("t0ken-123")));
    }
    // Names from outside must be branch names before they become references or refspecs.
    explorer->ui->lineEditPath->setText(work->path());
    for (const char* bad : {"../../config", "a..b", "-x", "HEAD", "x.lock", ""})
        EXPECT_FALSE(explorer->switchBranch(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(headName(), "main");
    EXPECT_FALSE(QFile::exists(work->path() + "/.git/config.lock"));

    explorer->ui->lineEditPath->setText(dir.path() + "/missing");
    EXPECT_FALSE(explorer->switchBranch(QStringLiteral("main")));
    EXPECT_EQ(explorer->switchBranch(), QString());
}

TEST_F(BranchesTest, CheckoutsDiscardChangesOfTrackedFiles)
{
    work->file("a.txt", "changed a\n").file("b.txt", "changed b\n").file("*.txt", "literal\n");
    work->git({"--literal-pathspecs", "add", "*.txt"});
    work->git({"commit", "-q", "-m", "star"});
    work->file("a.txt", "changed a\n").file("*.txt", "star changed\n");

    // Each replaces changes: each asks first.
    ScriptedPrompts prompts;
    prompts.answer(QMessageBox::Yes);
    prompts.answer(QMessageBox::Yes);
    explorer->checkoutFile(Vantorel::Str("*.txt"));
    // Only the file literally named "*.txt" is restored.
    EXPECT_EQ(readFile(work->path() + "/*.txt"), "literal\n");
    EXPECT_EQ(readFile(work->path() + "/a.txt"), "changed a\n");

    work->file("new.txt", "untracked\n");
    explorer->checkout();
    EXPECT_EQ(readFile(work->path() + "/a.txt"), "main\n");
    EXPECT_EQ(work->git({"status", "--porcelain"}), "?? new.txt");
    EXPECT_EQ(explorer->repoDepth, 0);
    ASSERT_EQ(prompts.shown.size(), 2);
    // The file menu's Checkout, then the toolbar's.
    EXPECT_EQ(prompts.shown[0].title, "Checkout");
    EXPECT_EQ(prompts.shown[1].title, "Checkout");
}

TEST_F(BranchesTest, NewBranchDialogCreatesBranches)
{
    ScriptedPrompts prompts;
    work->git({"branch", "feature-local", "origin/feature/x"});
    git_repository* repo = open(work->path());
    const QString mainHead = work->head();
    {
        brantel::views::NewBranchDialog dialog(repo);
        EXPECT_EQ(dialog.windowTitle(), "Create New Branch");
        EXPECT_FALSE(dialog.startPointBox()->isEditable());
        EXPECT_EQ(dialog.startPointBox()->itemText(0), "HEAD");
        for (int i = 1; i < dialog.startPointBox()->count(); ++i)
            EXPECT_TRUE(dialog.startPointBox()->itemText(i).startsWith("refs/heads/"));
        dialog.nameEdit()->setText(QStringLiteral("   "));
        dialog.createButton()->click();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, "Error");
        EXPECT_EQ(prompts.shown[0].text, "Branch name cannot be empty.");
        dialog.nameEdit()->setText(QStringLiteral("bad..name"));
        dialog.createButton()->click();
        dialog.nameEdit()->setText(QStringLiteral("main"));
        dialog.createButton()->click();
        // Every failed attempt adds its line; libgit2's own words are not shown.
        EXPECT_EQ(dialog.errorText(), "Failed to create branch: bad..name\nFailed to create branch: main");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        dialog.nameEdit()->setText(QStringLiteral("  topic  "));
        dialog.createButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(work->git({"rev-parse", "topic"}), mainHead);
    EXPECT_EQ(headName(), "main");
    EXPECT_EQ(prompts.shown.last().title, "Success");
    EXPECT_EQ(prompts.shown.last().text, "Branch 'topic' created successfully!");
    {
        // Another commit: the working tree follows the new HEAD, so nothing shows as changed.
        brantel::views::NewBranchDialog dialog(repo);
        dialog.nameEdit()->setText(QStringLiteral("from-feature"));
        dialog.startPointBox()->setCurrentText(QStringLiteral("refs/heads/feature-local"));
        dialog.activeBox()->setChecked(true);
        dialog.createButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(headName(), "from-feature");
    EXPECT_EQ(work->head(), work->git({"rev-parse", "origin/feature/x"}));
    EXPECT_EQ(work->git({"status", "--porcelain"}), "");
    {
        // The same commit with local changes: only HEAD moves and the changes stay.
        work->file("a.txt", "edited\n");
        brantel::views::NewBranchDialog dialog(repo);
        dialog.nameEdit()->setText(QStringLiteral("same"));
        dialog.activeBox()->setChecked(true);
        dialog.createButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(headName(), "same");
    EXPECT_EQ(readFile(work->path() + "/a.txt"), "edited\n");
    {
        // Local changes the switch would overwrite: the branch is made, HEAD stays.
        brantel::views::NewBranchDialog dialog(repo);
        dialog.nameEdit()->setText(QStringLiteral("back"));
        dialog.startPointBox()->setCurrentText(QStringLiteral("refs/heads/main"));
        dialog.activeBox()->setChecked(true);
        dialog.createButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.errorText(), "Failed to set branch as active: back");
    }
    EXPECT_EQ(headName(), "same");
    EXPECT_EQ(work->git({"rev-parse", "back"}), mainHead);
    EXPECT_EQ(readFile(work->path() + "/a.txt"), "edited\n");
    git_repository_free(repo);

    // The explorer's command runs the dialog and refreshes only when it was accepted.
    prompts.shown.clear();
    prompts.answer(int(QDialog::Rejected));
    explorer->createBranch();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].kind, "exec");
    EXPECT_EQ(prompts.shown[0].title, "Create New Branch");
    EXPECT_EQ(explorer->repoDepth, 0);
}

TEST_F(BranchesTest, NewBranchFromAnUnbornHeadFails)
{
    ScriptedPrompts prompts;
    RepoBuilder empty(dir.path() + "/empty");
    git_repository* repo = open(empty.path());
    {
        brantel::views::NewBranchDialog dialog(repo);
        dialog.nameEdit()->setText(QStringLiteral("topic"));
        dialog.createButton()->click();
        EXPECT_EQ(dialog.errorText(), "Failed to resolve commit from start point: HEAD");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    git_repository_free(repo);
}

TEST_F(BranchesTest, TargetBranchFollowsHeadAndRemoteMode)
{
    EXPECT_STREQ(explorer->targetBranch().c_str(), "main");
    const QString head = work->head();
    work->git({"checkout", "-q", "--detach"});
    EXPECT_EQ(explorer->targetBranch().c_str(), "HEAD detached at " + head.left(7).toStdString());
    explorer->currentRepo.branch = "server-branch";
    explorer->isRemoteMode = true;
    EXPECT_STREQ(explorer->targetBranch().c_str(), "server-branch");
    explorer->isRemoteMode = false;
    explorer->ui->lineEditPath->setText(QString());
    EXPECT_STREQ(explorer->targetBranch().c_str(), "");
}

} // namespace
