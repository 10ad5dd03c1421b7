// Every road of the main window that replaces uncommitted work, driven as a user drives it, on a
// repository holding a staged edit, an unstaged edit, an untracked file and ignored files: the
// question comes first; Cancel leaves every byte and mode in place; Yes runs the step and keeps
// what it replaced in the snapshot the status bar names, which `git stash apply --index` brings
// back whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "EntryWindow.h"
#include "MainWindowForm.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "WorkTreePicture.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Picture = QMap<QString, QByteArray>;

// The user's work: a staged edit, an unstaged edit, an executable edited, untracked files of
// modes 0600 and 0755, ignored files in a folder of mode 0700.
void makeUserWork(RepoBuilder& repo)
{
    repo.file(".gitignore", "private/\n*.log\n")
        .file("staged.txt", "one\n")
        .file("unstaged.txt", "one\n")
        .file("tool.sh", "echo one\n")
        .setExecutable("tool.sh")
        .commitAll("base");
    for (const char* key : {"user.name", "user.email"})
        repo.git({"config", key, "someone@example.com"});
    repo.file("staged.txt", "staged edit\n").stage({"staged.txt"});
    repo.file("unstaged.txt", "unstaged edit\n");
    repo.file("tool.sh", "echo two\n");
    repo.file("notes.txt", "mine\n");
    QFile::setPermissions(repo.path() + "/notes.txt", QFile::ReadOwner | QFile::WriteOwner);
    repo.file("run.sh", "echo run\n").setExecutable("run.sh");
    repo.file("private/.env", "TOKEN=secret\n").file("build.log", "ignored\n");
    QFile::setPermissions(repo.path() + "/private/.env", QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(repo.path() + "/private", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The tree keeps its own file at the project root (excluded through info/exclude).
Picture pictureOf(const QString& root)
{
    Picture picture = brantel::test::workTreePicture(root);
    picture.remove(QStringLiteral(".gitree"));
    return picture;
}

QString statusOf(const QString& root)
{
    return runGit(root, {"status", "--porcelain=v1", "-uall", "--ignored"}).out;
}

// Right-clicks the file's row in the explorer's tree and chooses the entry.
void chooseFromFileMenu(Corvane* explorer, brantel::test::ScriptedPrompts& prompts, const QString& file,
                        const QString& entry, QMessageBox::StandardButton answer)
{
    QTreeWidget* tree = explorer->ui->treeWidget;
    QTreeWidgetItem* row = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !row; ++it)
        if ((*it)->text(0) == file)
            row = *it;
    ASSERT_NE(row, nullptr) << "no row for " << file.toStdString();
    tree->scrollToItem(row);
    const QPoint at = tree->visualItemRect(row).center();
    prompts.answer(entry);
    prompts.answer(answer);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
}

struct Road {
    const char* name;
    // The box's title and the line it starts with.
    const char* title;
    const char* loss;
    // Takes the road, answering the question with the button.
    std::function<void(brantel::test::EntryWindow&, brantel::test::ScriptedPrompts&, QMessageBox::StandardButton)> run;
    // What the step left, checked after Yes: the Part's effect.
    std::function<void(const QString& root)> expectStepRan;
};

void PrintTo(const Road& road, std::ostream* out)
{
    *out << road.name;
}

void expectMatchesHead(const QString& root)
{
    EXPECT_EQ(runGit(root, {"status", "--porcelain", "--untracked-files=no"}).out, QString());
}

const Road roads[] = {
    {"ToolbarCheckout", "Checkout", "3 changed files (1 staged) will be replaced by the last commit:\n\n",
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.window->form()->toolButtonCheckout->click();
     },
     expectMatchesHead},
    {"ToolbarReset", "Reset", "3 changed files (1 staged) will be replaced by the last commit:\n\n",
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.window->form()->toolButtonResetHard->click();
     },
     expectMatchesHead},
    {"ExplorerCheckoutButton", "Checkout", "3 changed files (1 staged) will be replaced by the last commit:\n\n",
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.runtime->explorer()->ui->toolButtonCheckout->click();
     },
     expectMatchesHead},
    {"ExplorerResetButton", "Reset", "3 changed files (1 staged) will be replaced by the last commit:\n\n",
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.runtime->explorer()->ui->toolButtonResetHard->click();
     },
     expectMatchesHead},
    {"FileMenuCheckout", "Restore", "1 changed file will be replaced by the last commit:\n\n    unstaged.txt\n",
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         chooseFromFileMenu(entry.runtime->explorer(), prompts, QStringLiteral("unstaged.txt"),
                            QStringLiteral("Checkout"), answer);
     },
     [](const QString& root) {
         EXPECT_EQ(runGit(root, {"status", "--porcelain", "--untracked-files=no"}).out,
                   "M  staged.txt\n M tool.sh\n");
     }},
};

class DestructiveRoadsWindow : public ::testing::TestWithParam<std::tuple<Road, bool>> {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        repo = std::make_unique<RepoBuilder>(dir.filePath("work"));
        makeUserWork(*repo);
        entry = brantel::test::showEntryWindow(QSize(1400, 900));
        QString error;
        ASSERT_TRUE(entry.runtime->openProjectRoot(repo->path(), &error)) << error.toStdString();
        brantel::test::settleRefresh();
        prompts.shown.clear();
    }
    void TearDown() override
    {
        delete entry.window;
        delete entry.runtime;
    }

    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::EntryWindow entry;
};

TEST_P(DestructiveRoadsWindow, AsksThenKeepsWhatItReplacesInTheNamedSnapshot)
{
    const auto& [road, yes] = GetParam();
    const QString root = repo->path();
    const Picture before = pictureOf(root);
    const QString statusBefore = statusOf(root);
    ASSERT_TRUE(before.contains("private/.env"));

    road.run(entry, prompts, yes ? QMessageBox::Yes : QMessageBox::Cancel);

    const auto question = std::find_if(prompts.shown.cbegin(), prompts.shown.cend(),
                                       [](const auto& shown) { return shown.kind == "message"; });
    ASSERT_NE(question, prompts.shown.cend());
    EXPECT_EQ(question->title, road.title);
    EXPECT_THAT(question->text.toStdString(), StartsWith(road.loss));
    EXPECT_EQ(question->buttons, QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_EQ(std::count_if(prompts.shown.cbegin(), prompts.shown.cend(),
                            [](const auto& shown) { return shown.kind == "message"; }),
              1);
    const QString snapshots = runGit(root, {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"}).out.trimmed();

    if (!yes) {
        const Picture after = pictureOf(root);
        EXPECT_EQ(after, before) << brantel::test::pictureDifference(before, after).toStdString();
        EXPECT_EQ(statusOf(root), statusBefore);
        EXPECT_EQ(snapshots, QString());
        return;
    }
    road.expectStepRan(root);
    // The untracked and ignored files are where they were, modes and all.
    const Picture after = pictureOf(root);
    for (const char* kept : {"notes.txt", "run.sh", "private", "private/.env", "build.log"})
        EXPECT_EQ(after.value(kept), before.value(kept)) << kept;
    ASSERT_FALSE(snapshots.isEmpty());
    ASSERT_FALSE(snapshots.contains('\n')) << snapshots.toStdString();
    EXPECT_THAT(entry.window->statusBar()->currentMessage().toStdString(),
                HasSubstr("the replaced changes are kept in " + snapshots.toStdString()));

    const brantel::test::GitOutput applied = runGit(root, {"stash", "apply", "--index", snapshots});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    const Picture restored = pictureOf(root);
    EXPECT_EQ(restored, before) << brantel::test::pictureDifference(before, restored).toStdString();
    EXPECT_EQ(statusOf(root), statusBefore);
}

INSTANTIATE_TEST_SUITE_P(Roads, DestructiveRoadsWindow, ::testing::Combine(::testing::ValuesIn(roads), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Road, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Yes" : "_Cancel");
                         });

} // namespace
