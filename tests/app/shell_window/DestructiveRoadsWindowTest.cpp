// Every road of the main window that replaces or removes uncommitted work, driven as a user
// drives it, on a repository holding a staged edit, an unstaged edit, a staged new file edited
// since, untracked files and ignored files: the question comes first; Cancel (or No) leaves every
// byte and mode in place; Yes runs the step and keeps what it replaced in the snapshot the status
// bar names, and the command the status bar gives brings it back whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

#include "Corvane.h"
#include "AppTestSupport.h"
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

// The user's work: a staged edit, an unstaged edit, an executable edited, a staged new file
// edited since, a folder with an edit and an untracked file, untracked files of modes 0600 and
// 0755, ignored files in a folder of mode 0700.
void makeUserWork(RepoBuilder& repo)
{
    repo.file(".gitignore", "private/\n*.log\n")
        .file("staged.txt", "one\n")
        .file("unstaged.txt", "one\n")
        .file("tool.sh", "echo one\n")
        .setExecutable("tool.sh")
        .file("docs/guide.txt", "one\n")
        .commitAll("base");
    for (const char* key : {"user.name", "user.email"})
        repo.git({"config", key, "someone@example.com"});
    repo.file("staged.txt", "staged edit\n").stage({"staged.txt"});
    repo.file("unstaged.txt", "unstaged edit\n");
    repo.file("tool.sh", "echo two\n");
    repo.file("added.txt", "staged new\n").stage({"added.txt"}).file("added.txt", "edited since\n");
    repo.file("docs/guide.txt", "edited guide\n").file("docs/draft.txt", "a draft\n");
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
    QStringList names;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        names << (*it)->text(0);
    ASSERT_NE(row, nullptr) << "no row for " << file.toStdString() << " in " << names.join(',').toStdString();
    tree->scrollToItem(row);
    const QPoint at = tree->visualItemRect(row).center();
    prompts.answer(entry);
    prompts.answer(answer);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
}

struct Road {
    const char* name;
    // The box's title, the line it starts with and its buttons; the answer that stops the step.
    const char* title;
    const char* loss;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton no;
    // Takes the road, answering the question with the button.
    std::function<void(brantel::test::EntryWindow&, brantel::test::ScriptedPrompts&, QMessageBox::StandardButton)> run;
    // What the step left, checked after Yes: the Part's effect.
    std::function<void(const QString& root)> expectStepRan;
    // What the status bar says before the snapshot's name, and the command it gives to bring
    // the work back ("%1" the snapshot).
    const char* kept;
    const char* bringBack;
    // What the step changes on purpose, left out of the comparison once the work is back.
    const char* changedOnPurpose;
};

const auto yesNo = QMessageBox::Yes | QMessageBox::No;
const auto yesCancel = QMessageBox::Yes | QMessageBox::Cancel;
const char* const replacedKept = "the replaced changes are kept in ";
const char* const stashApply = "git stash apply --index %1";

void PrintTo(const Road& road, std::ostream* out)
{
    *out << road.name;
}

void expectMatchesHead(const QString& root)
{
    EXPECT_EQ(runGit(root, {"status", "--porcelain", "--untracked-files=no"}).out, QString());
}

const Road roads[] = {
    {"ToolbarCheckout", "Checkout", "4 changed files (1 staged) will be replaced by the last commit, 1 staged new file will be removed:\n\n", yesCancel,
     QMessageBox::Cancel,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.window->form()->toolButtonCheckout->click();
     },
     expectMatchesHead, replacedKept, stashApply, nullptr},
    {"ToolbarReset", "Reset", "4 changed files (1 staged) will be replaced by the last commit, 1 staged new file will be removed:\n\n", yesCancel,
     QMessageBox::Cancel,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.window->form()->toolButtonResetHard->click();
     },
     expectMatchesHead, replacedKept, stashApply, nullptr},
    {"ExplorerCheckoutButton", "Checkout", "4 changed files (1 staged) will be replaced by the last commit, 1 staged new file will be removed:\n\n",
     yesCancel, QMessageBox::Cancel,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.runtime->explorer()->ui->toolButtonCheckout->click();
     },
     expectMatchesHead, replacedKept, stashApply, nullptr},
    {"ExplorerResetButton", "Reset", "4 changed files (1 staged) will be replaced by the last commit, 1 staged new file will be removed:\n\n", yesCancel,
     QMessageBox::Cancel,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.runtime->explorer()->ui->toolButtonResetHard->click();
     },
     expectMatchesHead, replacedKept, stashApply, nullptr},
    {"FileMenuCheckout", "Restore", "1 changed file will be replaced by the last commit:\n\n    unstaged.txt\n",
     yesCancel, QMessageBox::Cancel,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         chooseFromFileMenu(entry.runtime->explorer(), prompts, QStringLiteral("unstaged.txt"),
                            QStringLiteral("Checkout"), answer);
     },
     [](const QString& root) {
         EXPECT_EQ(runGit(root, {"status", "--porcelain", "--untracked-files=no"}).out,
                   "AM added.txt\n M docs/guide.txt\nM  staged.txt\n M tool.sh\n");
     },
     replacedKept, "git restore --source=%1 --worktree -- unstaged.txt", nullptr},
    {"FileMenuDeleteFile", "Delete", "Delete this file from disk and stage the removal?\n\nunstaged.txt", yesNo,
     QMessageBox::No,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         chooseFromFileMenu(entry.runtime->explorer(), prompts, QStringLiteral("unstaged.txt"),
                            QStringLiteral("Delete"), answer);
     },
     [](const QString& root) {
         EXPECT_FALSE(QFile::exists(root + "/unstaged.txt"));
         EXPECT_THAT(runGit(root, {"status", "--porcelain"}).out.toStdString(), HasSubstr("D  unstaged.txt\n"));
     },
     "the deleted files are kept in ",
     "git restore --source=%1^2 --staged -- unstaged.txt && git restore --source=%1 --worktree -- unstaged.txt", nullptr},
    {"FileMenuDeleteFolder", "Delete", "Delete this folder from disk and stage the removal?\n\ndocs", yesNo,
     QMessageBox::No,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         // The folder is a row of the tree views: the view box's "Diff Tree".
         QComboBox* views = entry.runtime->explorer()->ui->comboBoxFileViewMode;
         views->setCurrentIndex(views->findText(QStringLiteral("Diff Tree")));
         brantel::test::settleRefresh();
         chooseFromFileMenu(entry.runtime->explorer(), prompts, QStringLiteral("docs"), QStringLiteral("Delete"),
                            answer);
     },
     [](const QString& root) {
         EXPECT_FALSE(QFile::exists(root + "/docs"));
         EXPECT_THAT(runGit(root, {"status", "--porcelain"}).out.toStdString(), HasSubstr("D  docs/guide.txt\n"));
     },
     "the deleted files are kept in ",
     "git restore --source=%1^2 --staged -- docs && git restore --source=%1 --worktree -- docs && git restore --overlay "
     "--source=%1^3 --worktree -- docs",
     nullptr},
    {"FileMenuUnstage", "Unstage File",
     "Remove this newly added file from staging?\n\nadded.txt\n\nThe file will remain on disk.", yesNo,
     QMessageBox::No,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         chooseFromFileMenu(entry.runtime->explorer(), prompts, QStringLiteral("added.txt"),
                            QStringLiteral("Unstage"), answer);
     },
     [](const QString& root) {
         EXPECT_THAT(runGit(root, {"status", "--porcelain"}).out.toStdString(), HasSubstr("?? added.txt\n"));
     },
     "the staged versions only the index held are kept in ",
     "git restore --staged --source=%1^2 -- added.txt", nullptr},
};

// Roads without a question of their own: Ignore only takes the path out of the index.
const Road silentRoads[] = {
    {"FileMenuIgnore", nullptr, nullptr, {}, QMessageBox::NoButton,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton) {
         chooseFromFileMenu(entry.runtime->explorer(), prompts, QStringLiteral("added.txt"),
                            QStringLiteral("Ignore (rm --cached)"), QMessageBox::NoButton);
     },
     [](const QString& root) {
         EXPECT_THAT(runGit(root, {"status", "--porcelain", "--ignored"}).out.toStdString(), HasSubstr("!! added.txt\n"));
     },
     "the staged versions only the index held are kept in ",
     "git restore --staged --source=%1^2 -- added.txt", ".gitignore"},
};

// The main window open on a repository holding the user's work.
class WindowWithUserWork : public ::testing::Test {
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

class DestructiveRoadsWindow : public WindowWithUserWork,
                               public ::testing::WithParamInterface<std::tuple<Road, bool>> {};

// Runs the shell command in the folder; its exit code and what it wrote.
std::pair<int, QString> runShell(const QString& folder, const QString& command)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (!shell.waitForFinished(60000)) {
        shell.kill();
        shell.waitForFinished(5000);
        return {-1, QStringLiteral("timed out")};
    }
    return {shell.exitCode(), QString::fromUtf8(shell.readAll())};
}

// Status lines, without those of the path the step changes on purpose.
QString statusWithout(const QString& root, const char* path)
{
    QStringList lines = statusOf(root).split('\n');
    if (path)
        lines.removeIf([path](const QString& line) { return line.mid(3) == QLatin1String(path); });
    return lines.join('\n');
}

TEST_P(DestructiveRoadsWindow, AsksThenKeepsWhatItReplacesInTheNamedSnapshot)
{
    const auto& [road, yes] = GetParam();
    const QString root = repo->path();
    const Picture before = pictureOf(root);
    const QString statusBefore = statusOf(root);
    ASSERT_TRUE(before.contains("private/.env"));

    road.run(entry, prompts, yes ? QMessageBox::Yes : road.no);

    const qsizetype messages = std::count_if(prompts.shown.cbegin(), prompts.shown.cend(),
                                             [](const auto& shown) { return shown.kind == "message"; });
    if (road.title) {
        const auto question = std::find_if(prompts.shown.cbegin(), prompts.shown.cend(),
                                           [](const auto& shown) { return shown.kind == "message"; });
        ASSERT_NE(question, prompts.shown.cend());
        EXPECT_EQ(question->title, road.title);
        EXPECT_THAT(question->text.toStdString(), StartsWith(road.loss));
        EXPECT_EQ(question->buttons, road.buttons);
        EXPECT_EQ(messages, 1);
    } else {
        EXPECT_EQ(messages, 0);
    }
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
    const QString bringBack = QString::fromLatin1(road.bringBack).arg(snapshots);
    EXPECT_THAT(entry.window->statusBar()->currentMessage().toStdString(),
                HasSubstr(road.kept + snapshots.toStdString() + " (" + bringBack.toStdString() + " "));

    const auto [exitCode, output] = runShell(root, bringBack);
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    Picture restored = pictureOf(root);
    Picture expected = before;
    if (road.changedOnPurpose) {
        restored.remove(road.changedOnPurpose);
        expected.remove(road.changedOnPurpose);
    }
    EXPECT_EQ(restored, expected) << brantel::test::pictureDifference(expected, restored).toStdString();
    QStringList beforeLines = statusBefore.split('\n');
    if (road.changedOnPurpose)
        beforeLines.removeIf([&road](const QString& line) { return line.mid(3) == QLatin1String(road.changedOnPurpose); });
    EXPECT_EQ(statusWithout(root, road.changedOnPurpose), beforeLines.join('\n'));
}

std::string roadName(const ::testing::TestParamInfo<std::tuple<Road, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Yes" : "_No");
}

INSTANTIATE_TEST_SUITE_P(Roads, DestructiveRoadsWindow, ::testing::Combine(::testing::ValuesIn(roads), ::testing::Bool()),
                         roadName);
INSTANTIATE_TEST_SUITE_P(SilentRoads, DestructiveRoadsWindow,
                         ::testing::Combine(::testing::ValuesIn(silentRoads), ::testing::Values(true)), roadName);

// The toolbar's Stash asks nothing and resets the work tree: every change it takes is in the
// stash, the untracked and ignored files stay where they were, and `git stash apply --index`
// gives back every byte, mode and staged version.
using ToolbarStashWindow = WindowWithUserWork;

TEST_F(ToolbarStashWindow, EveryChangeItTakesIsInTheStash)
{
    const QString root = repo->path();
    const Picture before = pictureOf(root);
    const QString statusBefore = statusOf(root);
    entry.window->form()->toolButtonStash->click();
    brantel::test::settleRefresh();

    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(runGit(root, {"status", "--porcelain", "--untracked-files=no"}).out, QString());
    ASSERT_EQ(runGit(root, {"stash", "list"}).out.count('\n'), 1);
    const Picture left = pictureOf(root);
    for (const char* untouched : {"notes.txt", "run.sh", "docs/draft.txt", "private", "private/.env", "build.log"})
        EXPECT_EQ(left.value(untouched), before.value(untouched)) << untouched;

    const brantel::test::GitOutput applied = runGit(root, {"stash", "apply", "--index"});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    const Picture restored = pictureOf(root);
    EXPECT_EQ(restored, before) << brantel::test::pictureDifference(before, restored).toStdString();
    EXPECT_EQ(statusOf(root), statusBefore);
}

// The side panel's Delete Stash asks nothing: the stash is kept under a snapshot ref before it
// is dropped, the status bar names it, and `git stash apply --index` of it gives the work back.
using DeleteStashWindow = WindowWithUserWork;

TEST_F(DeleteStashWindow, TheDroppedStashIsKeptInTheNamedSnapshot)
{
    const QString root = repo->path();
    const Picture before = pictureOf(root);
    const QString statusBefore = statusOf(root);
    repo->git({"stash", "push", "-q", "-m", "kept work"});
    entry.runtime->explorer()->update();
    brantel::test::settleRefresh();
    auto* stashes = entry.window->findChild<QTreeWidget*>(QStringLiteral("treeWidget_stashes"));
    auto* section = entry.window->findChild<QCommandLinkButton*>(QStringLiteral("commandLinkButton_stashes"));
    ASSERT_TRUE(stashes && section);
    if (stashes->isHidden())
        section->click();
    ASSERT_EQ(stashes->topLevelItemCount(), 1);
    stashes->scrollToItem(stashes->topLevelItem(0));
    {
        bool chosen = false;
        brantel::test::PopupMenuWatch watch([&chosen](QMenu* menu) {
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (action->text() == QLatin1String("Delete Stash")) {
                    chosen = true;
                    action->trigger();
                }
            menu->close();
        });
        emit stashes->customContextMenuRequested(stashes->visualItemRect(stashes->topLevelItem(0)).center());
        ASSERT_TRUE(chosen);
    }
    EXPECT_EQ(runGit(root, {"stash", "list"}).out, QString());
    EXPECT_TRUE(prompts.shown.isEmpty());
    const QString ref = runGit(root, {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"}).out.trimmed();
    ASSERT_FALSE(ref.isEmpty());
    EXPECT_EQ(entry.window->statusBar()->currentMessage(),
              "Delete Stash: the stash is kept in " + ref + " (git stash apply --index " + ref + " brings it back)");

    const brantel::test::GitOutput applied = runGit(root, {"stash", "apply", "--index", ref});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    const Picture restored = pictureOf(root);
    EXPECT_EQ(restored, before) << brantel::test::pictureDifference(before, restored).toStdString();
    EXPECT_EQ(statusOf(root), statusBefore);
}

} // namespace
