// The explorer's steps that replace uncommitted work, beside what the main window's table
// drives: what they do when nothing would be lost, and when no snapshot can be kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "FileOverrides.h"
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

struct Step {
    const char* name;
    std::function<void(Corvane&)> run;
};

const Step steps[] = {
    {"Checkout", [](Corvane& explorer) { explorer.checkout(); }},
    {"Reset", [](Corvane& explorer) { explorer.resetHard(); }},
    {"Restore", [](Corvane& explorer) { explorer.checkoutFile(Vantorel::Str("a.txt")); }},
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
        prompts.shown.clear();
        prompts.answer(QMessageBox::Yes);
        {
            brantel::test::WithoutFileOverrides noOverrides;
            ASSERT_TRUE(noOverrides.effective());
            step.run(*explorer);
        }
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

} // namespace
