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
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstring>
#include <functional>

#include "../../engine/LogCapture.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "AppTestSupport.h"
#include "CorvaneForm.h"
#include "EntryWindow.h"
#include "MainWindowForm.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "Stash.h"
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


// Right-clicks the row and chooses the entry of its menu, then answers the question with answer.
void rightClickRow(QTreeWidget* tree, QTreeWidgetItem* row, brantel::test::ScriptedPrompts& prompts,
                   const QString& entry, QMessageBox::StandardButton answer)
{
    tree->scrollToItem(row);
    const QPoint at = tree->visualItemRect(row).center();
    prompts.answer(entry);
    prompts.answer(answer);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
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
    rightClickRow(tree, row, prompts, entry, answer);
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
    {"FileMenuCheckout", "Checkout", "1 changed file will be replaced by the last commit:\n\n    unstaged.txt\n",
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

// A window narrower than the status bar's message (the snapshot and the command that brings the
// work back): the message wraps, and the bar grows to show all of it.
TEST_F(WindowWithUserWork, TheStatusBarShowsTheWholeBringBackCommand)
{
    prompts.answer(QMessageBox::Yes);
    entry.window->form()->toolButtonResetHard->click();
    brantel::test::settleRefresh();
    QStatusBar* bar = entry.window->statusBar();
    const QString message = bar->currentMessage();
    ASSERT_THAT(message.toStdString(), HasSubstr("brings them back)"));
    const int oneLine = bar->fontMetrics().horizontalAdvance(message);
    // Whatever the font: a window two thirds as wide as the message.
    entry.window->resize(std::max(entry.window->minimumWidth(), oneLine * 2 / 3), 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() < oneLine; }, 10000))
        << "the message fits on one line: nothing to wrap (" << oneLine << " pixels, the bar " << bar->width() << ")";
    const int lines = (oneLine + bar->width() - 1) / bar->width();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->height() >= lines * bar->fontMetrics().lineSpacing(); }, 10000))
        << bar->height() << " pixels for " << lines << " lines of " << bar->fontMetrics().lineSpacing();
}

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

// The whole state a command must give back: bytes and modes, the index with its stages, the refs.
struct RepositoryState {
    Picture files;
    QString index;
    QString refs;
    bool operator==(const RepositoryState&) const = default;
};

RepositoryState stateOf(const QString& root)
{
    return {pictureOf(root), runGit(root, {"ls-files", "-s"}).out,
            runGit(root, {"for-each-ref", "--format=%(objectname) %(refname)"}).out + runGit(root, {"rev-parse", "HEAD"}).out};
}

// A conflicted stash in the shapes where restoring every path the stash wrote from HEAD fails or
// takes more: its edit of a file a later commit deleted (left in conflict, in a folder HEAD no
// longer has), a file the stash and a later commit both deleted, names with "*" and "?" beside
// files they would match as patterns, which hold the user's edits. The command the box gives,
// run as it stands, gives back the state before the Unstash.
struct UndoShape {
    const char* name;
    std::function<void(RepoBuilder&)> make; // stashes, commits; then the user's edits
    const char* conflict;                   // its status line after the apply
};

void PrintTo(const UndoShape& shape, std::ostream* out)
{
    *out << shape.name;
}

const UndoShape undoShapes[] = {
    {"StashEditOfAFileHeadDeleted",
     [](RepoBuilder& repo) {
         repo.file("docs/guide.txt", "stashed edit\n").file("unstaged.txt", "stashed too\n");
         repo.git({"stash", "push", "-q"});
         repo.git({"rm", "-q", "docs/guide.txt"});
         repo.commit("guide gone");
         repo.file("tool.sh", "echo mine\n");
     },
     "DU docs/guide.txt\n"},
    {"FileTheStashAndHeadDeleted",
     [](RepoBuilder& repo) {
         repo.remove("unstaged.txt").file("staged.txt", "stashed\n");
         repo.git({"stash", "push", "-q"});
         repo.remove("unstaged.txt").file("staged.txt", "committed\n").commitAll("unstaged gone");
     },
     "UU staged.txt\n"},
    {"NamesThatArePatterns",
     [](RepoBuilder& repo) {
         repo.file("a*.txt", "1\n").file("ab.txt", "1\n").file("b?.txt", "1\n").file("bc.txt", "1\n").commitAll("names");
         repo.file("a*.txt", "stashed\n").remove("b?.txt");
         repo.git({"stash", "push", "-q"});
         repo.file("a*.txt", "committed\n").remove("b?.txt").commitAll("star");
         // A name no file has any longer is a pattern to git: "b?.txt" would match bc.txt.
         repo.file("ab.txt", "mine\n").file("bc.txt", "mine too\n");
     },
     "UU a*.txt\n"},
    {"UntrackedFilesInNewFolders",
     [](RepoBuilder& repo) {
         repo.file("staged.txt", "stashed\n").file("new/deep/u.txt", "untracked\n").file("docs/more/v.txt", "v\n");
         repo.git({"stash", "push", "-q", "--include-untracked"});
         repo.file("staged.txt", "committed\n").commitAll("staged");
     },
     "UU staged.txt\n"},
};

class ConflictedStashUndoWindow : public WindowAfterWork, public ::testing::WithParamInterface<UndoShape> {};

TEST_P(ConflictedStashUndoWindow, TheBoxsCommandGivesBackTheStateBefore)
{
    const UndoShape& shape = GetParam();
    shape.make(*repo);
    refresh();
    const RepositoryState before = stateOf(root());
    const QString statusBefore = statusOf(root());

    applyingRoads[0].run(entry);

    ASSERT_EQ(prompts.shown.size(), 1);
    const QString text = prompts.shown[0].text;
    ASSERT_THAT(text.toStdString(), StartsWith("The stash was applied with conflicts"));
    EXPECT_THAT(statusOf(root()).toStdString(), HasSubstr(shape.conflict));
    ASSERT_TRUE(brantel::test::everyRefreshEnded());
    const QString command = commandIn(text);
    const auto [exitCode, output] = runShell(root(), command);
    ASSERT_EQ(exitCode, 0) << command.toStdString() << "\n" << output.toStdString();
    const RepositoryState back = stateOf(root());
    EXPECT_EQ(back.files, before.files) << command.toStdString() << "\n"
                                        << brantel::test::pictureDifference(before.files, back.files).toStdString();
    EXPECT_EQ(back.index, before.index) << command.toStdString();
    EXPECT_EQ(back.refs, before.refs);
    EXPECT_EQ(statusOf(root()), statusBefore);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ConflictedStashUndoWindow, ::testing::ValuesIn(undoShapes),
                         [](const ::testing::TestParamInfo<UndoShape>& info) { return std::string(info.param.name); });

// A stash pushed elsewhere while a step applies or keeps the chosen one (a long apply): the step
// drops the chosen stash by its id, and the new one stays in the list.
const StashRoad droppingRoads[] = {
    applyingRoads[0], applyingRoads[1],
    {"SidePanelDelete", "Delete Stash",
     [](brantel::test::EntryWindow& entry) { chooseForStash(entry, 0, "Delete Stash"); }},
};

class StashPushedMeanwhileWindow : public WindowAfterWork, public ::testing::WithParamInterface<StashRoad> {};

TEST_P(StashPushedMeanwhileWindow, OnlyTheChosenStashIsDropped)
{
    const StashRoad& road = GetParam();
    repo->file("staged.txt", "chosen\n");
    repo->git({"stash", "push", "-q", "-m", "chosen"});
    refresh();
    const QString chosen = repo->git({"rev-parse", "refs/stash"});
    QString pushed;
    brantel::explorer::setStashStepHook([&](brantel::explorer::StashStepPoint) {
        repo->file("unstaged.txt", "made elsewhere\n");
        repo->git({"stash", "push", "-q", "-m", "elsewhere", "--", "unstaged.txt"});
        pushed = repo->git({"rev-parse", "refs/stash"});
    });
    road.run(entry);
    brantel::explorer::setStashStepHook({});

    ASSERT_FALSE(pushed.isEmpty()) << "the step did not reach its drop";
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.value(0).text.toStdString();
    EXPECT_EQ(stashIds(), pushed + "\n");
    const QString ref = runGit(root(), {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"}).out.trimmed();
    ASSERT_FALSE(ref.isEmpty());
    EXPECT_EQ(runGit(root(), {"rev-parse", ref}).out.trimmed(), chosen);
    EXPECT_EQ(runGit(root(), {"stash", "list", "--format=%gs"}).out, "On main: elsewhere\n");
}

INSTANTIATE_TEST_SUITE_P(Roads, StashPushedMeanwhileWindow, ::testing::ValuesIn(droppingRoads), stashRoadName);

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

// The repository's own marks and staged versions, as git lists them.
QString marksOf(const QString& root)
{
    return runGit(root, {"ls-files", "-v", "--stage"}).out;
}

// Right-clicks the row at the tree path (a folder's rows in the "Diff Tree" view) and chooses
// the entry; the answer goes to the question that follows.
void chooseFromFileMenuAt(Corvane* explorer, brantel::test::ScriptedPrompts& prompts, const QString& treePath,
                          const QString& entry, QMessageBox::StandardButton answer)
{
    QTreeWidget* tree = explorer->ui->treeWidget;
    const auto pathOf = [](QTreeWidgetItem* item) {
        QString path = item->text(0);
        for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
            path.prepend(parent->text(0) + QLatin1Char('/'));
        return path;
    };
    // The changed files' tree, else (a folder with no change) the whole tree.
    QTreeWidgetItem* row = nullptr;
    QStringList paths;
    for (const char* view : {"Diff Tree", "File Tree"}) {
        QComboBox* views = explorer->ui->comboBoxFileViewMode;
        views->setCurrentIndex(views->findText(QString::fromLatin1(view)));
        brantel::test::settleRefresh();
        for (QTreeWidgetItemIterator it(tree); *it && !row; ++it) {
            paths << pathOf(*it);
            if (pathOf(*it) == treePath)
                row = *it;
        }
        if (row)
            break;
    }
    ASSERT_NE(row, nullptr) << "no row for " << treePath.toStdString() << " in " << paths.join(',').toStdString();
    for (QTreeWidgetItem* parent = row->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    rightClickRow(tree, row, prompts, entry, answer);
}

using Answer = QMessageBox::StandardButton;
using Take = std::function<void(brantel::test::EntryWindow&, brantel::test::ScriptedPrompts&, Answer)>;

Take toolbarReset()
{
    return [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, Answer answer) {
        prompts.answer(answer);
        entry.window->form()->toolButtonResetHard->click();
    };
}

Take toolbarCheckout()
{
    return [](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts, Answer answer) {
        prompts.answer(answer);
        entry.window->form()->toolButtonCheckout->click();
    };
}

Take fileMenu(const char* treePath, const char* entryText)
{
    return [treePath, entryText](brantel::test::EntryWindow& entry, brantel::test::ScriptedPrompts& prompts,
                                 Answer answer) {
        chooseFromFileMenuAt(entry.runtime->explorer(), prompts, QString::fromUtf8(treePath),
                             QString::fromUtf8(entryText), answer);
    };
}

// The main window opened on a repository that a test makes first.
class WindowOnRepository : public ::testing::Test {
protected:
    void SetUp() override { brantel::test::prepareEntryWindow(); }
    void TearDown() override
    {
        delete entry.window;
        delete entry.runtime;
    }
    void open(const std::function<void(RepoBuilder&)>& make)
    {
        repo = std::make_unique<RepoBuilder>(dir.filePath("work"));
        for (const char* key : {"user.name", "user.email"})
            repo->git({"config", key, "someone@example.com"});
        make(*repo);
        entry = brantel::test::showEntryWindow(QSize(1400, 900));
        QString error;
        ASSERT_TRUE(entry.runtime->openProjectRoot(repo->path(), &error)) << error.toStdString();
        brantel::test::settleRefresh();
        prompts.shown.clear();
    }
    // A table's next case: the window closed, a new repository made and opened.
    void reopen(const std::function<void(RepoBuilder&)>& make)
    {
        TearDown();
        entry = {};
        repo.reset();
        ASSERT_TRUE(dir.remove() && QDir().mkpath(dir.path()));
        open(make);
    }
    // The question the road asked (the first box), or an empty entry.
    brantel::test::ScriptedPrompts::Shown question() const
    {
        for (const auto& shown : prompts.shown)
            if (shown.kind == "message")
                return shown;
        return {};
    }
    QString snapshotRefs() const
    {
        return runGit(repo->path(), {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"}).out.trimmed();
    }

    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::EntryWindow entry;
};

// A road over work the status alone does not show, or that the old bring-back lost, taken
// through the main window and answered both ways: the answer that stops it leaves every byte,
// mode, mark and staged version; Yes runs it, the status bar names the snapshot and a command,
// and that very command, run in a shell at the top of the work tree, gives back all the user had.
struct KeptRoad {
    const char* name;
    std::function<void(RepoBuilder&)> make;
    Take take;
    Answer no;
    // What the question holds, and the button Enter presses.
    std::vector<const char*> questionHolds;
    Answer defaultButton;
    // The status bar's text up to the snapshot's name, and what the command it names holds.
    const char* kept;
    std::vector<const char*> commandHolds;
    // Files the step takes that the snapshot does not keep, by design.
    QStringList notKept;
    // git's own command for the step: run on a copy of the repository made before it, it leaves
    // the work tree the step leaves.
    const char* gitDoes = nullptr;
};

// A clean/smudge driver: git keeps "two" for the work tree's "PRE:two" and writes "PRE:" before
// what it checks out, which libgit2's checkout leaves to git.
void filterDriverPair(RepoBuilder& repo)
{
    repo.git({"config", "filter.pre.clean", "sed -e s/^PRE://"});
    repo.git({"config", "filter.pre.smudge", "sed -e s/^/PRE:/"});
    repo.file(".gitattributes", "*.f filter=pre\n").file("one.f", "PRE:one\n").file("plain.txt", "1\n");
    repo.commitAll("base");
    repo.file("one.f", "PRE:two\n").file("plain.txt", "2\n");
}

void PrintTo(const KeptRoad& road, std::ostream* out)
{
    *out << road.name;
}

// A tracked file replaced by a folder of new files (one of them a 0600 key, one ignored) and a
// tracked folder replaced by a new file, none of it staged.
void foldersAndFilesTradePlaces(RepoBuilder& repo)
{
    repo.file(".gitignore", "*.o\n").file("config", "v1\n").file("lib/a.c", "x\n").file("README", "r\n");
    repo.commitAll("base");
    repo.remove("config").file("config/notes.txt", "precious\n").file("config/key.pem", "KEY\n");
    repo.file("config/cache.o", "built\n");
    QFile::setPermissions(repo.path() + "/config/key.pem", QFile::ReadOwner | QFile::WriteOwner);
    QDir(repo.path() + "/lib").removeRecursively();
    repo.file("lib", "precious\n");
}

// Edits to a file marked skip-worktree and one marked assume-unchanged, beside a marked file
// left alone.
void markedEdits(RepoBuilder& repo)
{
    repo.file("skip.txt", "1\n").file("assume.txt", "1\n").file("untouched.txt", "1\n").commitAll("base");
    repo.git({"update-index", "--skip-worktree", "skip.txt", "untouched.txt"});
    repo.git({"update-index", "--assume-unchanged", "assume.txt"});
    repo.file("skip.txt", "my local settings\n").file("assume.txt", "edited\n");
}

// A staged new file edited since (AM), a staged file edited since (MM), and another staged file.
void stagedThenEdited(RepoBuilder& repo)
{
    repo.file("mod.txt", "1\n").file("other.txt", "1\n").file("docs/same.txt", "same\n");
    repo.file("docs/edited.txt", "1\n").commitAll("base");
    repo.file("new.txt", "staged new\n").stage({"new.txt"}).file("new.txt", "edited since\n");
    repo.file("mod.txt", "staged\n").stage({"mod.txt"}).file("mod.txt", "staged, then edited\n");
    repo.file("other.txt", "staged beside\n").stage({"other.txt"});
    repo.file("docs/edited.txt", "edited\n");
}

const char* const replacedAreKept = "the replaced changes are kept in ";

const KeptRoad keptRoads[] = {
    {"ResetWhereFoldersAndFilesTradePlaces", foldersAndFilesTradePlaces, toolbarReset(), QMessageBox::Cancel,
     {"2 changed files will be replaced by the last commit, 3 untracked files in the way will be removed, 1 ignored "
      "file in the way will be removed:\n\n",
      "    config/key.pem (in the way)\n", "    lib (in the way)\n"},
     QMessageBox::Cancel, replacedAreKept, {"git stash apply --index ", " && chmod 600 config/key.pem"}, {}},
    {"CheckoutWhereFoldersAndFilesTradePlaces", foldersAndFilesTradePlaces, toolbarCheckout(), QMessageBox::Cancel,
     {"    config/notes.txt (in the way)\n", "    config/cache.o (ignored, in the way)\n"}, QMessageBox::Cancel,
     replacedAreKept, {"git stash apply --index ", " && chmod 600 config/key.pem"}, {}},
    {"FileMenuCheckoutOfAFileAFolderReplaced", foldersAndFilesTradePlaces, fileMenu("config", "Checkout"),
     QMessageBox::Cancel, {"    config/key.pem (in the way)\n"}, QMessageBox::Cancel, replacedAreKept,
     {"git restore --source=", " --worktree -- config && git restore --overlay --source="}, {}},
    {"FileMenuCheckoutOfAFolderAFileReplaced", foldersAndFilesTradePlaces, fileMenu("lib", "Checkout"),
     QMessageBox::Cancel, {"    lib (in the way)\n"}, QMessageBox::Cancel, replacedAreKept,
     {"git restore --source=", " --worktree -- lib"}, {}},
    {"ResetOverMarkedEdits", markedEdits, toolbarReset(), QMessageBox::Cancel,
     {"    skip.txt (marked skip-worktree or assume-unchanged)\n"}, QMessageBox::Cancel, replacedAreKept,
     {" && git update-index --skip-worktree -- skip.txt untouched.txt && git update-index --assume-unchanged -- "
      "assume.txt"},
     {}},
    {"CheckoutOverMarkedEdits", markedEdits, toolbarCheckout(), QMessageBox::Cancel,
     {"    assume.txt (marked skip-worktree or assume-unchanged)\n"}, QMessageBox::Cancel, replacedAreKept, {}, {}},
    {"ResetOfASparseCheckout",
     [](RepoBuilder& repo) {
         repo.file("near/n.txt", "n\n").file("far/f.txt", "f\n").file("far/g.txt", "g\n").commitAll("base");
         repo.git({"sparse-checkout", "set", "near"});
         repo.file("near/n.txt", "edited\n");
     },
     toolbarReset(), QMessageBox::Cancel,
     {"1 changed file will be replaced by the last commit, the sparse checkout will be undone (2 files it leaves "
      "out will be written)"},
     QMessageBox::Cancel, replacedAreKept, {" && git sparse-checkout reapply"}, {}},
    {"ResetOfAFileWithAFilterDriver", filterDriverPair,
     toolbarReset(), QMessageBox::Cancel, {"    one.f\n"}, QMessageBox::Cancel, replacedAreKept,
     {"git stash apply --index ", " && git cat-file blob refs/brantel/safety/", ":one.f > one.f"}, {},
     "git reset -q --hard"},
    {"CheckoutOfAFileWithAFilterDriver", filterDriverPair, toolbarCheckout(), QMessageBox::Cancel, {"    one.f\n"},
     QMessageBox::Cancel, replacedAreKept,
     {"git stash apply --index ", " && git cat-file blob refs/brantel/safety/", ":one.f > one.f"}, {},
     "git checkout -q -f"},
    {"FileMenuCheckoutOfAFileWithAFilterDriver", filterDriverPair, fileMenu("one.f", "Checkout"),
     QMessageBox::Cancel, {"    one.f\n"}, QMessageBox::Cancel, replacedAreKept, {"git restore --source="}, {},
     "git checkout -q -- one.f"},
    {"DeleteAFolderWithAnIgnoredEnv",
     [](RepoBuilder& repo) {
         repo.file(".gitignore", ".env\n*.bin\n").file("app/main.c", "int main;\n").commitAll("base");
         repo.file("app/.env", "TOKEN=secret\n").file("app/model.bin", QByteArray((1 << 20) + 1, 'm'));
         QFile::setPermissions(repo.path() + "/app/.env", QFile::ReadOwner | QFile::WriteOwner);
     },
     fileMenu("app", "Delete"), QMessageBox::No,
     {"Delete this folder from disk and stage the removal?\n\napp\n\nIt holds work no commit has, 2 ignored files:\n\n"
      "    app/.env (ignored)\n",
      "Ignored files over 1 MiB each or 16 MiB in all are not kept, and are deleted all the same:\n"
      "    app/model.bin (1,048,577 bytes)"},
     QMessageBox::No, "the deleted files are kept in ", {" && chmod 600 app/.env"}, {"app/model.bin"}},
    {"FileMenuCheckoutOfAnAMFile", stagedThenEdited, fileMenu("new.txt", "Checkout"), QMessageBox::Cancel,
     {"1 changed file will be replaced by its staged version:\n\n    new.txt\n"}, QMessageBox::Cancel,
     replacedAreKept, {"git restore --source="}, {}},
    {"FileMenuCheckoutOfAnMMFile", stagedThenEdited, fileMenu("mod.txt", "Checkout"), QMessageBox::Cancel,
     {"1 changed file will be replaced by its staged version:\n\n    mod.txt\n"}, QMessageBox::Cancel,
     replacedAreKept, {"git restore --source="}, {}},
    {"FileMenuDeleteOfAStagedFileBesideOthers", stagedThenEdited, fileMenu("mod.txt", "Delete"), QMessageBox::No,
     {"It holds work no commit has, 1 changed file:\n\n    mod.txt\n"}, QMessageBox::No, "the deleted files are kept in ",
     {"^2 --staged -- mod.txt && git restore --source="}, {}},
    {"FileMenuDeleteOfAFolderWithUnchangedFiles", stagedThenEdited, fileMenu("docs", "Delete"), QMessageBox::No,
     {"It holds work no commit has, 1 changed file:\n\n    docs/edited.txt\n"}, QMessageBox::No,
     "the deleted files are kept in ", {" --worktree -- docs"}, {}},
};

class KeptRoadWindow : public WindowOnRepository, public ::testing::WithParamInterface<std::tuple<KeptRoad, bool>> {};

TEST_P(KeptRoadWindow, TheNamedCommandBringsBackEveryByteModeAndMark)
{
    const auto& [road, yes] = GetParam();
    open(road.make);
    const QString root = repo->path();
    const Picture before = pictureOf(root);
    const QString statusBefore = statusOf(root);
    const QString marksBefore = marksOf(root);
    QTemporaryDir byGit;
    if (road.gitDoes && yes) {
        ASSERT_TRUE(byGit.isValid());
        const auto [copied, copyOutput] = runShell(root, QStringLiteral("cp -a . '%1'").arg(byGit.path()));
        ASSERT_EQ(copied, 0) << copyOutput.toStdString();
        const auto [ran, gitOutput] = runShell(byGit.path(), QString::fromUtf8(road.gitDoes));
        ASSERT_EQ(ran, 0) << gitOutput.toStdString();
    }

    road.take(entry, prompts, yes ? QMessageBox::Yes : road.no);

    const auto asked = question();
    ASSERT_FALSE(asked.text.isEmpty()) << "no question";
    for (const char* holds : road.questionHolds)
        EXPECT_THAT(asked.text.toStdString(), HasSubstr(holds));
    EXPECT_EQ(asked.defaultButton, road.defaultButton);
    const QString refs = snapshotRefs();
    if (!yes) {
        const Picture after = pictureOf(root);
        EXPECT_EQ(after, before) << brantel::test::pictureDifference(before, after).toStdString();
        EXPECT_EQ(statusOf(root), statusBefore);
        EXPECT_EQ(marksOf(root), marksBefore);
        EXPECT_EQ(refs, QString());
        return;
    }
    ASSERT_FALSE(refs.isEmpty());
    ASSERT_FALSE(refs.contains('\n')) << refs.toStdString();
    ASSERT_NE(pictureOf(root), before) << "the step destroyed nothing";
    if (road.gitDoes) {
        const Picture leftByGit = pictureOf(byGit.path());
        const Picture left = pictureOf(root);
        EXPECT_EQ(left, leftByGit) << road.gitDoes << "\n"
                                   << brantel::test::pictureDifference(leftByGit, left).toStdString();
    }
    const QString said = entry.window->statusBar()->currentMessage();
    const QString lead = QString::fromUtf8(road.kept) + refs + QStringLiteral(" (");
    const qsizetype from = said.indexOf(lead);
    ASSERT_GE(from, 0) << said.toStdString();
    ASSERT_TRUE(said.endsWith(QStringLiteral(" brings them back)"))) << said.toStdString();
    const QString command = said.mid(from + lead.size()).chopped(qsizetype(strlen(" brings them back)")));
    for (const char* holds : road.commandHolds)
        EXPECT_THAT(command.toStdString(), HasSubstr(holds));

    // The window's refresh after the step may write a racily clean index back under index.lock,
    // where git's own commands would stop at it: the command runs once the refresh has ended.
    ASSERT_TRUE(brantel::test::everyRefreshEnded());
    // The window lists a file a filter driver wrote as git reads it: libgit2 compares a file
    // stamped in the index's own clock tick by its bytes, which it cannot clean.
    if (road.gitDoes) {
        QStringList listed;
        for (QTreeWidgetItemIterator it(entry.runtime->explorer()->ui->treeWidget); *it; ++it)
            if ((*it)->text(6) == QLatin1String("modified"))
                listed << (*it)->text(0);
        EXPECT_EQ(listed, runGit(root, {"diff", "--name-only"}).out.split('\n', Qt::SkipEmptyParts));
    }
    const auto [exitCode, output] = runShell(root, command);
    ASSERT_EQ(exitCode, 0) << command.toStdString() << "\n" << output.toStdString();
    Picture expected = before;
    QStringList expectedStatus = statusBefore.split('\n');
    for (const QString& gone : road.notKept) {
        expected.remove(gone);
        expectedStatus.removeAll("!! " + gone);
    }
    const Picture restored = pictureOf(root);
    EXPECT_EQ(restored, expected) << command.toStdString() << "\n"
                                  << brantel::test::pictureDifference(expected, restored).toStdString();
    EXPECT_EQ(statusOf(root), expectedStatus.join('\n')) << command.toStdString();
    EXPECT_EQ(marksOf(root), marksBefore) << command.toStdString();
}

std::string keptRoadName(const ::testing::TestParamInfo<std::tuple<KeptRoad, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Yes" : "_No");
}

INSTANTIATE_TEST_SUITE_P(Roads, KeptRoadWindow, ::testing::Combine(::testing::ValuesIn(keptRoads), ::testing::Bool()),
                         keptRoadName);

// A repository of its own where a step writes a tracked file or below a folder to delete: no
// snapshot keeps one, so the step does not run and says why, naming it.
using RepositoryInTheWayWindow = WindowOnRepository;

TEST_F(RepositoryInTheWayWindow, TheStepIsRefusedNamingIt)
{
    struct Row {
        const char* name;
        std::function<void(RepoBuilder&)> make;
        Take take;
        const char* title;
        const char* refusal;
    };
    const Row rows[] = {
        {"Delete",
         [](RepoBuilder& repo) {
             repo.file("app/main.c", "int main;\n").commitAll("base");
             RepoBuilder inner(repo.path() + "/app/vendor");
             inner.file("own.txt", "its own\n").commitAll("inner");
         },
         fileMenu("app", "Delete"), "Delete",
         "Delete did not run: a repository of its own stands in app. Delete would remove it with its commits and "
         "files, and no safety snapshot keeps a repository:\n\n    app/vendor\n\nMove it out of the way first."},
        {"Reset",
         [](RepoBuilder& repo) {
             repo.file("config", "v1\n").commitAll("base");
             repo.remove("config");
             RepoBuilder inner(repo.path() + "/config");
             inner.file("own.txt", "its own\n").commitAll("inner");
         },
         toolbarReset(), "Reset",
         "Reset did not run: a repository of its own stands where Reset writes a tracked file. Reset would remove "
         "it with its commits and files, and no safety snapshot keeps a repository:\n\n    config\n\nMove it out of "
         "the way first."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reopen(row.make);
        const Picture before = pictureOf(repo->path());
        const QString statusBefore = statusOf(repo->path());
        row.take(entry, prompts, QMessageBox::Yes);
        const auto refused = question();
        EXPECT_EQ(refused.title, row.title);
        EXPECT_EQ(refused.text, row.refusal);
        EXPECT_EQ(refused.icon, QMessageBox::Warning);
        EXPECT_EQ(pictureOf(repo->path()), before);
        EXPECT_EQ(statusOf(repo->path()), statusBefore);
        EXPECT_EQ(snapshotRefs(), QString());
    }
}

// The questions say what the step does: a staged new file is removed; a submodule whose own
// work tree is dirty is no part of what Reset replaces (alone, it asks nothing); mid-merge, Reset
// abandons the merge and Checkout keeps it under way without its conflicts.
using StepQuestionWindow = WindowOnRepository;

TEST_F(StepQuestionWindow, TheQuestionSaysWhatTheStepDoes)
{
    const auto withDirtySubmodule = [](RepoBuilder& repo) {
        RepoBuilder library(repo.path() + "-library");
        library.file("lib.txt", "1\n").commitAll("one");
        repo.file("a.txt", "a\n").commitAll("base");
        repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.path(), "lib"});
        repo.commit("with the library");
        RepoBuilder(repo.path() + "/lib").file("lib.txt", "dirty\n");
    };
    const auto midMerge = [](RepoBuilder& repo) {
        repo.file("c.txt", "base\n").commitAll("base");
        repo.branch("other").checkout("other").file("c.txt", "theirs\n").commitAll("theirs").checkout("main");
        repo.file("c.txt", "ours\n").commitAll("ours");
        runGit(repo.path(), {"merge", "-q", "other"});
    };
    struct Row {
        const char* name;
        std::function<void(RepoBuilder&)> make;
        Take take;
        const char* text; // the whole question; null: none is asked
    };
    const Row rows[] = {
        {"a staged new file",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").commitAll("base");
             repo.file("new.txt", "new\n").stage({"new.txt"});
         },
         toolbarReset(),
         "1 staged new file will be removed:\n\n    new.txt (staged new: removed)\n\nA safety snapshot keeps them "
         "first; the status bar and the log then name it and the command that brings them back. Reset now?"},
        {"a dirty submodule beside an edit",
         [&](RepoBuilder& repo) {
             withDirtySubmodule(repo);
             repo.file("a.txt", "edited\n");
         },
         toolbarReset(),
         "1 changed file will be replaced by the last commit:\n\n    a.txt\n\nA safety snapshot keeps them first; the "
         "status bar and the log then name it and the command that brings them back. Reset now?"},
        {"Reset mid-merge", midMerge, toolbarReset(),
         "1 changed file (1 conflicted) will be replaced by the last commit:\n\n    c.txt\n\nThe merge under way is "
         "abandoned: its MERGE_HEAD and its conflicts are not kept in the snapshot.\n\nA safety snapshot keeps them "
         "first; the status bar and the log then name it and the command that brings them back. Reset now?"},
        {"Checkout mid-merge", midMerge, toolbarCheckout(),
         "1 changed file (1 conflicted) will be replaced by the last commit:\n\n    c.txt\n\nThe merge under way "
         "stays under way (MERGE_HEAD stays), but its conflicts are not kept in the snapshot, and a commit now would "
         "record it with the last commit's files.\n\nA safety snapshot keeps them first; the status bar and the log "
         "then name it and the command that brings them back. Checkout now?"},
        // Last: the answer no question takes stays queued.
        {"only a dirty submodule", withDirtySubmodule, toolbarReset(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reopen(row.make);
        const QString statusBefore = statusOf(repo->path());
        row.take(entry, prompts, QMessageBox::Cancel);
        if (row.text) {
            EXPECT_EQ(question().text, row.text);
        } else {
            EXPECT_TRUE(prompts.shown.isEmpty());
        }
        EXPECT_EQ(snapshotRefs(), QString());
        if (row.text) {
            EXPECT_EQ(statusOf(repo->path()), statusBefore);
        }
    }
}

} // namespace
