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

#include "../../engine/LogCapture.h"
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
    {"ToolbarCheckout", "Checkout", "5 changed files (2 staged) will be replaced by the last commit:\n\n", yesCancel,
     QMessageBox::Cancel,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.window->form()->toolButtonCheckout->click();
     },
     expectMatchesHead, replacedKept, stashApply, nullptr},
    {"ToolbarReset", "Reset", "5 changed files (2 staged) will be replaced by the last commit:\n\n", yesCancel,
     QMessageBox::Cancel,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.window->form()->toolButtonResetHard->click();
     },
     expectMatchesHead, replacedKept, stashApply, nullptr},
    {"ExplorerCheckoutButton", "Checkout", "5 changed files (2 staged) will be replaced by the last commit:\n\n",
     yesCancel, QMessageBox::Cancel,
     [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, QMessageBox::StandardButton answer) {
         prompts.answer(answer);
         entry.runtime->explorer()->ui->toolButtonCheckout->click();
     },
     expectMatchesHead, replacedKept, stashApply, nullptr},
    {"ExplorerResetButton", "Reset", "5 changed files (2 staged) will be replaced by the last commit:\n\n", yesCancel,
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
     replacedKept, stashApply, nullptr},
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
     "the deleted changes and untracked files are kept in ", "git reset -q -- unstaged.txt && git stash apply --index %1",
     nullptr},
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
     "the deleted changes and untracked files are kept in ", "git reset -q -- docs && git stash apply --index %1",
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

// The same window with that work put away (committed files reset, untracked files removed; the
// ignored ones stay): the stash roads start clean, and each row makes the work it stashes.
class WindowAfterWork : public WindowWithUserWork {
protected:
    void SetUp() override
    {
        WindowWithUserWork::SetUp();
        if (HasFatalFailure())
            return;
        repo->git({"reset", "-q", "--hard"});
        repo->git({"clean", "-q", "-f", "-d"});
        refresh();
    }
    void refresh()
    {
        entry.runtime->explorer()->update();
        brantel::test::settleRefresh();
        prompts.shown.clear();
    }
    QString stashIds() const { return runGit(repo->path(), {"stash", "list", "--format=%H"}).out; }
    QString root() const { return repo->path(); }
};

// The side panel's stash list, opened; its rows as the last read left them.
QTreeWidget* shownStashes(brantel::test::EntryWindow& entry)
{
    auto* stashes = entry.window->findChild<QTreeWidget*>(QStringLiteral("treeWidget_stashes"));
    auto* section = entry.window->findChild<QCommandLinkButton*>(QStringLiteral("commandLinkButton_stashes"));
    if (stashes && section && stashes->isHidden())
        section->click();
    return stashes;
}

// Right-clicks the row of the side panel's stash list and chooses the action from its menu.
void chooseForStash(brantel::test::EntryWindow& entry, int row, const QString& action)
{
    QTreeWidget* stashes = shownStashes(entry);
    ASSERT_NE(stashes, nullptr);
    ASSERT_GT(stashes->topLevelItemCount(), row);
    QTreeWidgetItem* item = stashes->topLevelItem(row);
    stashes->scrollToItem(item);
    bool chosen = false;
    brantel::test::PopupMenuWatch watch([&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        for (QAction* entryAction : menu->actions())
            if (entryAction->text() == action) {
                chosen = true;
                entryAction->trigger();
            }
        menu->close();
    });
    emit stashes->customContextMenuRequested(stashes->visualItemRect(item).center());
    ASSERT_TRUE(chosen) << "no " << action.toStdString() << " in the menu";
    brantel::test::settleRefresh();
}

struct StashRoad {
    const char* name;
    const char* title; // the box's title, the status bar's step
    std::function<void(brantel::test::EntryWindow&)> run; // on the newest stash
};

const StashRoad applyingRoads[] = {
    {"ToolbarUnstash", "Unstash",
     [](brantel::test::EntryWindow& entry) {
         entry.window->form()->toolButtonPop->click();
         brantel::test::settleRefresh();
     }},
    {"SidePanelPop", "Pop Stash", [](brantel::test::EntryWindow& entry) { chooseForStash(entry, 0, "Pop Stash"); }},
    {"SidePanelApply", "Apply Stash",
     [](brantel::test::EntryWindow& entry) { chooseForStash(entry, 0, "Apply Stash"); }},
};

void PrintTo(const StashRoad& road, std::ostream* out)
{
    *out << road.name;
}

std::string stashRoadName(const ::testing::TestParamInfo<StashRoad>& info)
{
    return info.param.name;
}

// The command a text gives after its last ":\n  ", or after "(" up to the words that follow it.
QString commandIn(const QString& text, const QString& endsBefore = QString())
{
    if (endsBefore.isEmpty())
        return text.mid(text.lastIndexOf(QStringLiteral(":\n  ")) + 4);
    const qsizetype start = text.indexOf(QLatin1Char('(')) + 1;
    return text.mid(start, text.indexOf(endsBefore, start) - start);
}

class StashThatConflictsWindow : public WindowAfterWork, public ::testing::WithParamInterface<StashRoad> {};

// `echo a > s; git stash -u; echo b > s; git commit -am b`, then the stash applied: libgit2
// writes the conflict and reports success. As git stash pop does, the stash stays, and the box and the
// log name the conflicted files; the command the box gives goes back to before the apply.
TEST_P(StashThatConflictsWindow, KeepsTheStashAndNamesTheConflicts)
{
    const StashRoad& road = GetParam();
    repo->file("staged.txt", "a\n").file("unstaged.txt", "stashed too\n").file("new notes.txt", "untracked\n");
    repo->git({"stash", "push", "-q", "--include-untracked"});
    repo->file("staged.txt", "b\n").commitAll("b");
    refresh();
    const Picture before = pictureOf(root());
    const QString statusBefore = statusOf(root());
    const QString stashesBefore = stashIds();
    ASSERT_EQ(stashesBefore.count('\n'), 1);

    Vantorel::Testing::LogCapture log{Vantorel::Log::Warning};
    road.run(entry);

    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, road.title);
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Warning);
    const QString text = prompts.shown[0].text;
    EXPECT_EQ(text, "The stash was applied with conflicts in 1 file:\n    staged.txt\n\nThe stash is kept in the list "
                    "(stash@{0}). Resolve the conflicts and stage the files, then delete the stash once it is no "
                    "longer needed; or go back to before it was applied:\n  git restore --source=HEAD --staged "
                    "--worktree -- 'staged.txt' 'unstaged.txt' && rm -f -- 'new notes.txt'");
    EXPECT_TRUE(log.contains(std::string(road.title) + ": " + text.toStdString())) << "not in the log";
    EXPECT_EQ(stashIds(), stashesBefore) << "the stash was dropped";
    EXPECT_THAT(statusOf(root()).toStdString(), HasSubstr("UU staged.txt\n"));
    EXPECT_THAT(entry.window->statusBar()->currentMessage().toStdString(), ::testing::Not(HasSubstr("kept in")));

    const auto [exitCode, output] = runShell(root(), commandIn(text));
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    const Picture back = pictureOf(root());
    EXPECT_EQ(back, before) << brantel::test::pictureDifference(before, back).toStdString();
    EXPECT_EQ(statusOf(root()), statusBefore);
    EXPECT_EQ(stashIds(), stashesBefore);
}

INSTANTIATE_TEST_SUITE_P(Roads, StashThatConflictsWindow, ::testing::ValuesIn(applyingRoads), stashRoadName);

class PopOfAStagedVersionWindow : public WindowAfterWork, public ::testing::WithParamInterface<StashRoad> {};

// A pop applies the stash without its index and drops it: a version the stash had staged and
// its work tree no longer has would be in no ref. The stash is kept under a snapshot ref first,
// the status bar names it, and its command stages again what was staged: every byte, mode and
// staged version as the user had them before stashing.
TEST_P(PopOfAStagedVersionWindow, KeepsTheStashAndStagesItsIndexAgain)
{
    const StashRoad& road = GetParam();
    repo->file("unstaged.txt", "staged version\n").stage({"unstaged.txt"}).file("unstaged.txt", "work-tree version\n");
    repo->file("staged.txt", "staged edit\n").stage({"staged.txt"});
    repo->file("new file.txt", "new\n").stage({"new file.txt"});
    repo->file("tool.sh", "echo edited\n");
    const Picture before = pictureOf(root());
    const QString statusBefore = statusOf(root());
    ASSERT_THAT(statusBefore.toStdString(), HasSubstr("MM unstaged.txt\n"));
    repo->git({"stash", "push", "-q"});
    refresh();

    road.run(entry);

    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.value(0).text.toStdString();
    EXPECT_EQ(stashIds(), QString());
    const QString ref = runGit(root(), {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"}).out.trimmed();
    ASSERT_FALSE(ref.isEmpty());
    ASSERT_FALSE(ref.contains('\n')) << ref.toStdString();
    const QString said = entry.window->statusBar()->currentMessage();
    EXPECT_EQ(said, QString("%1: the stash was applied without its staged state and is kept in %2 (git restore --staged "
                            "--source=%2^2 -- 'new file.txt' 'staged.txt' 'unstaged.txt' stages again what it had staged)")
                        .arg(road.title, ref));

    const auto [exitCode, output] = runShell(root(), commandIn(said, QStringLiteral(" stages again")));
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    const Picture back = pictureOf(root());
    EXPECT_EQ(back, before) << brantel::test::pictureDifference(before, back).toStdString();
    EXPECT_EQ(statusOf(root()), statusBefore);
}

const StashRoad poppingRoads[] = {applyingRoads[0], applyingRoads[1]};
INSTANTIATE_TEST_SUITE_P(Roads, PopOfAStagedVersionWindow, ::testing::ValuesIn(poppingRoads), stashRoadName);

// The side panel's Apply and Pop that cannot apply say why in a box and the log, in the words of
// the toolbar's Unstash, and keep the stash.
using SidePanelStashFailureWindow = WindowAfterWork;

TEST_F(SidePanelStashFailureWindow, SaysWhyAsTheToolbarDoes)
{
    repo->file("staged.txt", "stashed\n");
    repo->git({"stash", "push", "-q"});
    repo->file("staged.txt", "a local edit in the way\n");
    refresh();
    const Picture before = pictureOf(root());
    const QString stashes = stashIds();
    QStringList texts;
    for (const StashRoad& road : applyingRoads) {
        SCOPED_TRACE(road.name);
        prompts.shown.clear();
        Vantorel::Testing::LogCapture log{Vantorel::Log::Warning};
        road.run(entry);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, road.title);
        EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Warning);
        EXPECT_THAT(prompts.shown[0].text.toStdString(), StartsWith("Failed to apply stash: "));
        EXPECT_TRUE(log.contains(std::string(road.title) + " failed: " + prompts.shown[0].text.toStdString()));
        texts << prompts.shown[0].text;
        EXPECT_EQ(stashIds(), stashes);
        EXPECT_EQ(pictureOf(root()), before);
    }
    EXPECT_THAT(texts[0].toStdString(), ::testing::EndsWith("\nThe stash is kept."));
    EXPECT_EQ(texts.count(texts[0]), texts.size()) << texts.join("\n--\n").toStdString();
}

// The side panel acts on the stash a row shows, not on whatever is at its place now: after a
// `git stash` elsewhere each of its steps on the old row refuses, says so, and shows the list
// again; on the row read again it acts on that stash.
using StaleStashListWindow = WindowAfterWork;

TEST_F(StaleStashListWindow, RefusesAStashThatMovedAndActsOnTheOneShown)
{
    repo->file("staged.txt", "shown stash\n");
    repo->git({"stash", "push", "-q", "-m", "shown"});
    refresh();
    const QString shownId = repo->git({"rev-parse", "refs/stash"});
    int made = 0;
    for (const char* action : {"Apply Stash", "Pop Stash", "Delete Stash"}) {
        SCOPED_TRACE(action);
        QTreeWidget* stashes = shownStashes(entry);
        ASSERT_NE(stashes, nullptr);
        const int rows = stashes->topLevelItemCount();
        // Stashed in a terminal: the panel's list is not read again.
        repo->file("unstaged.txt", "made elsewhere " + QByteArray::number(++made) + "\n");
        repo->git({"stash", "push", "-q", "-m", "elsewhere"});
        ASSERT_EQ(stashes->topLevelItemCount(), rows);
        const Picture before = pictureOf(root());
        const QString ids = stashIds();
        prompts.shown.clear();
        chooseForStash(entry, 0, action);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, action);
        EXPECT_EQ(prompts.shown[0].text, "The stash list changed since it was shown: the stash at position 0 is no "
                                         "longer the one shown. Nothing was done; the list is shown again.");
        EXPECT_EQ(stashIds(), ids);
        EXPECT_EQ(pictureOf(root()), before);
        EXPECT_EQ(stashes->topLevelItemCount(), rows + 1);
    }

    // The shown stash is now the last row.
    QTreeWidget* stashes = shownStashes(entry);
    const int last = stashes->topLevelItemCount() - 1;
    ASSERT_EQ(stashes->topLevelItem(last)->text(0), "On main: shown");
    const QString others = stashIds().remove(shownId + "\n");
    prompts.shown.clear();
    chooseForStash(entry, last, "Delete Stash");
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(stashIds(), others);
    const QString ref = runGit(root(), {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"}).out.trimmed();
    EXPECT_EQ(runGit(root(), {"rev-parse", ref}).out.trimmed(), shownId);
}

// Checkout and Reset over a lock a stopped git left on the index: libgit2 would write the work
// tree and then fail on the index, with the status bar saying the changes were kept. The lock is
// named before anything is asked or replaced, and again when it came while the question was
// open; declined, nothing changes; removed, the step runs and its bring-back works.
struct LockRow {
    const char* name;
    Road road;
    bool whileAsked; // the lock comes while the step's question is open
};

const LockRow lockRows[] = {
    {"Checkout", roads[0], false},
    {"Reset", roads[1], false},
    {"CheckoutLockWhileAsked", roads[0], true},
    {"ResetLockWhileAsked", roads[1], true},
};

void PrintTo(const LockRow& row, std::ostream* out)
{
    *out << row.name;
}

class IndexLockWindow : public WindowWithUserWork, public ::testing::WithParamInterface<std::tuple<LockRow, bool>> {};

TEST_P(IndexLockWindow, NamesTheLockBeforeAnythingIsReplaced)
{
    const auto& [row, removeIt] = GetParam();
    const QString root = repo->path();
    const QString lock = root + "/.git/index.lock";
    const Picture before = pictureOf(root);
    const QString statusBefore = statusOf(root);
    QStringList titles;
    if (row.whileAsked) {
        prompts.onMessage = [&](const brantel::test::ScriptedPrompts::Shown& shown) {
            if (shown.title == row.road.title) {
                ASSERT_TRUE(brantel::test::writeWholeFile(lock, ""));
            }
        };
        prompts.answer(QMessageBox::Yes);
        titles << row.road.title << "Git lock files left behind";
    } else {
        ASSERT_TRUE(brantel::test::writeWholeFile(lock, ""));
        titles << "Git lock files left behind";
        if (removeIt)
            titles << row.road.title;
    }
    prompts.answer(removeIt ? QMessageBox::Yes : QMessageBox::Cancel);
    if (!row.whileAsked)
        prompts.answer(QMessageBox::Yes);
    // The road answers the step's question itself; its answer comes after the scripted ones.
    row.road.run(entry, prompts, QMessageBox::Yes);
    brantel::test::settleRefresh();

    QStringList shown;
    for (const auto& box : prompts.shown)
        shown << box.title;
    EXPECT_EQ(shown, titles);
    const auto question = std::find_if(prompts.shown.cbegin(), prompts.shown.cend(),
                                       [](const auto& box) { return box.title == "Git lock files left behind"; });
    ASSERT_NE(question, prompts.shown.cend());
    EXPECT_THAT(question->text.toStdString(), HasSubstr(std::string(row.road.title) +
                                                        " cannot start: a stopped Git program left these lock files:\n" +
                                                        lock.toStdString() + "\n"));
    if (!removeIt) {
        EXPECT_TRUE(QFile::exists(lock));
        const Picture after = pictureOf(root);
        EXPECT_EQ(after, before) << brantel::test::pictureDifference(before, after).toStdString();
        EXPECT_EQ(statusOf(root), statusBefore);
        EXPECT_THAT(entry.window->statusBar()->currentMessage().toStdString(), ::testing::Not(HasSubstr("kept in")));
        return;
    }
    EXPECT_FALSE(QFile::exists(lock));
    row.road.expectStepRan(root);
    const QString said = entry.window->statusBar()->currentMessage();
    const QString snapshot = said.mid(said.indexOf(" kept in ") + 9).section(' ', 0, 0);
    ASSERT_TRUE(snapshot.startsWith("refs/brantel/safety/")) << said.toStdString();
    const QString bringBack = QString::fromLatin1(row.road.bringBack).arg(snapshot);
    EXPECT_THAT(said.toStdString(), HasSubstr(" (" + bringBack.toStdString() + " brings them back)"));
    const auto [exitCode, output] = runShell(root, bringBack);
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    const Picture restored = pictureOf(root);
    EXPECT_EQ(restored, before) << brantel::test::pictureDifference(before, restored).toStdString();
    EXPECT_EQ(statusOf(root), statusBefore);
}

std::string lockRowName(const ::testing::TestParamInfo<std::tuple<LockRow, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Removed" : "_Kept");
}

INSTANTIATE_TEST_SUITE_P(Roads, IndexLockWindow, ::testing::Combine(::testing::ValuesIn(lockRows), ::testing::Bool()),
                         lockRowName);

} // namespace
