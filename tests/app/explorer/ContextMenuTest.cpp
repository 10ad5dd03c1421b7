/*
 * Tests the menus of the explorer's file tree and the commands behind them, from the entries
 * offered to their effect on disk, in the index and in .gitignore. Menu tests build a tree row by
 * hand, create its menu, trigger an action by its text and then look at the repository, the
 * recorded prompts or the windows that opened. Edge cases of deleting and ignoring call the
 * command functions directly, without menu or prompt. Which commands are offered depends on the
 * explorer's workingTreeShown and isRemoteMode flags, which the tests set themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>

#include <map>
#include <memory>

#include "ArtifactRules.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "DrivingPrompts.h"
#include "FileTreeCommands.h"
#include "GitTestSupport.h"
#include "NewFileDialog.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::explorer::appendIgnoreEntry;
using brantel::explorer::deletePathAndStageRemoval;
using brantel::explorer::ignorePath;
using brantel::explorer::test::DrivingPrompts;
using brantel::explorer::test::outputLines;
using brantel::explorer::test::readFile;
using brantel::test::RepoBuilder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Entry texts of a menu, submenus as "Title>" followed by their own entries; a disabled entry
// ends with " (off)".
QStringList entries(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        // A submenu is listed by its title alone; whether it is enabled is not recorded. Each
        // level of nesting puts one more ">" before an entry.
        if (QMenu* sub = action->menu()) {
            texts << action->text() + ">";
            for (const QString& text : entries(sub))
                texts << ">" + text;
            continue;
        }
        texts << action->text() + (action->isEnabled() ? "" : " (off)");
    }
    return texts;
}

// Looks at the menu's direct actions only, so for an entry of a submenu that submenu must be
// passed in. The text has to match in full, dots included.
QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

// Rows are made by hand rather than loaded, so a test can ask for the menu of a path that is not
// in the repository, such as lib/Main.hs.
class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two files below src let the folder commands show that they reach everything in it.
        repo.file("keep.txt", "k\n").file("src/a.txt", "a\n").file("src/b.txt", "b\n").commitAll("first");
        explorer.ui->lineEditPath->setText(repo.path());
        // Working-tree commands such as Ignore and Checkout depend on this flag; tests that show a
        // commit instead turn it off.
        explorer.fileTreeState.workingTreeShown = true;
    }

    // A tree item for a repository path in a tree of its own, folder items made along the way
    // (hierarchic view). A fresh tree each time: the commands refresh (and so empty) it.
    QTreeWidgetItem* item(const QString& path, const QString& status = QString()) {
        QTreeWidget* tree = explorer.ui->treeWidget;
        tree->clear();
        // Clearing the tree deletes its rows, so the map must be emptied with it or it would keep
        // dangling pointers.
        items.clear();
        QTreeWidgetItem* parent = nullptr;
        QString sofar;
        const QStringList parts = path.split('/');
        for (int i = 0; i < parts.size(); ++i) {
            sofar += (sofar.isEmpty() ? "" : "/") + parts[i];
            // A reference to the map's slot, which is null when the path is new; assigning through
            // it records the row. For src/a.txt the keys are "src" and then "src/a.txt".
            QTreeWidgetItem*& at = items[sofar];
            if (!at) {
                // The constructor attaches the row to its parent or to the tree, which then owns
                // it. Nothing here has to delete it.
                at = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
                at->setText(0, parts[i]);
            }
            parent = at;
        }
        // Only the last row gets the status, in the same column 6 that the menu tests rely on for
        // "staged for addition".
        parent->setText(6, status);
        return parent;
    }

    // The caller owns the menu. Used as menuFor(...).get() within one statement, it lives until
    // that statement ends, so a triggered action has run before the menu is destroyed. Each call
    // also replaces the rows made by the previous one.
    std::unique_ptr<QMenu> menuFor(const QString& path, const QString& status = QString()) {
        return std::unique_ptr<QMenu>(explorer.createItemContextMenu(item(path, status)));
    }

    // What the index holds, which is how the tests tell an untracked file from one still tracked.
    QStringList lsFiles() const { return outputLines(repo.git({"ls-files"})); }

    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    // Declared before the explorer, so the scripted prompts are in place while it is built and
    // until it has been destroyed.
    DrivingPrompts prompts;
    Corvane explorer{nullptr, false};
    std::map<QString, QTreeWidgetItem*> items;
};

TEST_F(ContextMenuTest, EntriesFollowTheItemAndTheView) {
    const QStringList ai = {">Executive Summary",        ">Summarize File",
                            ">Generate Comments",        ">Refactor Code",
                            ">Generate Documentation",   ">Explain Code in Plain English",
                            ">Security Audit",           ">Code Style & Formatting Fix",
                            ">Code Complexity Analysis", ">Who Edited This Last? (Git Blame AI)"};
    // Each of these menus starts with the same eleven texts: the AI Tools title and its ten
    // entries.
    auto expected = [&ai](const QStringList& rest) { return QStringList{"AI Tools>"} + ai + rest; };

    EXPECT_EQ(
        entries(menuFor("new.txt", "staged for addition").get()),
        expected({"Copy File Path", "Open With Code", "Unstage", "Delete", "View", "History", "Quick Edit...",
                  "Blame", "Checkout", "Mark as Build Artifact", "Ignore (rm --cached)"}));
    // A folder has no content to view, edit or blame, and without a staged status there is nothing
    // to unstage. These entries are switched off, not left out.
    EXPECT_EQ(entries(menuFor("src").get()),
              expected({"Copy File Path", "Open With Code", "Unstage (off)", "Delete", "View (off)",
                        "History", "Quick Edit... (off)", "Blame (off)", "Checkout", "Mark as Build Artifact",
                        "Ignore (rm --cached)"}));
    // Index 11 is the first text after the eleven of AI Tools, which is where the translation
    // submenu appears for a .hs file.
    EXPECT_EQ(entries(menuFor("lib/Main.hs").get()).mid(11, 3),
              (QStringList{"AI Code Translation>", ">Convert to Python", ">Convert to C++"}));
    // The suffix is compared with case: for .HS the submenu is missing and the next entry moves up
    // to index 11.
    EXPECT_EQ(entries(menuFor("lib/Main.HS").get()).at(11), "Copy File Path");

    // A commit's files: no working-tree commands.
    explorer.fileTreeState.workingTreeShown = false;
    // The row still says "staged for addition", yet Unstage is off: the shown commit outweighs the
    // status. The artifact and ignore entries are gone altogether, while Delete stays enabled and
    // refuses when triggered.
    EXPECT_EQ(entries(menuFor("keep.txt", "staged for addition").get()),
              expected({"Copy File Path", "Open With Code", "Unstage (off)", "Delete", "View", "History",
                        "Quick Edit... (off)", "Blame", "Checkout (off)"}));

    // workingTreeShown is still false here, so this is remote mode on top of a shown commit.
    explorer.isRemoteMode = true;
    EXPECT_EQ(entries(menuFor("keep.txt").get()),
              expected({"Copy File Path", "Open With Code (off)", "Unstage (off)", "Delete", "View (off)",
                        "History (off)", "Quick Edit... (off)", "Blame (off)", "Checkout (off)"}));
    explorer.isRemoteMode = false;
}

TEST_F(ContextMenuTest, DeleteAsksThenRemovesFromDiskAndIndex) {
    // Declined: nothing happens.
    prompts.scripted.answer(QMessageBox::No);
    entry(menuFor("keep.txt").get(), "Delete")->trigger();
    ASSERT_EQ(prompts.scripted.shown.size(), 1);
    EXPECT_EQ(prompts.scripted.shown[0].title, "Delete");
    EXPECT_EQ(prompts.scripted.shown[0].text,
              "Delete this file from disk and stage the removal?\n\nkeep.txt");
    EXPECT_TRUE(QFile::exists(repo.path() + "/keep.txt"));

    prompts.scripted.answer(QMessageBox::Yes);
    // The row made for src has no children and no status, yet the prompt must call it a folder, so
    // the kind cannot be taken from the row's children.
    entry(menuFor("src").get(), "Delete")->trigger();
    EXPECT_EQ(prompts.scripted.shown.last().text,
              "Delete this folder from disk and stage the removal?\n\nsrc");
    EXPECT_FALSE(QDir(repo.path() + "/src").exists());
    // Git tracks files, not folders, so deleting src is staged as one removal for each file in it.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-status"}), "D\tsrc/a.txt\nD\tsrc/b.txt");

    explorer.fileTreeState.workingTreeShown = false;
    // keep.txt survived the declined prompt above, so it is still there for this refusal to leave
    // alone.
    entry(menuFor("keep.txt").get(), "Delete")->trigger();
    EXPECT_EQ(prompts.scripted.shown.last().title, "Delete unavailable");
    EXPECT_EQ(prompts.scripted.shown.last().text, "Delete is only available for local working tree items.");
    EXPECT_TRUE(QFile::exists(repo.path() + "/keep.txt"));
}

TEST_F(ContextMenuTest, DeleteStagesRemovalWhateverIsLeftOnDisk) {
    // The folder flag is what the caller believes, which need not match the disk; the staged text
    // is the complete list expected in the index.
    struct Case {
        const char* path;
        bool folder;
        bool goneBefore; // removed from disk by someone else first
        const char* staged;
    };
    const Case cases[] = {{"keep.txt", false, true, "D\tkeep.txt"},
                          {"src", true, true, "D\tsrc/a.txt\nD\tsrc/b.txt"},
                          // Taken for a folder, but a file on disk: still deleted and unstaged.
                          {"keep.txt", true, false, "D\tkeep.txt"},
                          {"src/a.txt", false, false, "D\tsrc/a.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Brings back the files and the index, so that each case starts from the first commit
        // whatever the one before it removed.
        repo.git({"reset", "-q", "--hard"});
        const QString target = repo.path() + "/" + c.path;
        if (c.goneBefore) {
            ASSERT_TRUE(c.folder ? QDir(target).removeRecursively() : QFile::remove(target));
        }
        QString error;
        EXPECT_TRUE(deletePathAndStageRemoval(repo.path(), c.path, c.folder, error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        // The exact comparison also shows that nothing else was staged: deleting src/a.txt must
        // not touch src/b.txt.
        EXPECT_EQ(repo.git({"diff", "--cached", "--name-status"}), c.staged);
    }
}

// A repository of its own below the folder (its own ".git" folder, or a submodule's ".git"
// file) would go with its commits: the folder is left whole and the index untouched.
TEST_F(ContextMenuTest, DeleteLeavesAFolderHoldingARepositoryWhole) {
    RepoBuilder inner(repo.path() + "/src/deep/inner");
    inner.file("own.txt", "its own\n").commitAll("inner");
    // Nothing is created at the place this file points to, so finding a .git entry has to be
    // enough; the repository behind it cannot be opened.
    repo.file("src/linked/.git", "gitdir: ../../.git/modules/linked\n");
    // The three folders stand for a repository further down, the repository's own folder, and one
    // marked by a .git file.
    for (const char* folder : {"src", "src/deep/inner", "src/linked"}) {
        SCOPED_TRACE(folder);
        QString error;
        EXPECT_FALSE(deletePathAndStageRemoval(repo.path(), folder, true, error));
        EXPECT_THAT(error.toStdString(), HasSubstr("Refusing to delete a repository of its own: src/"));
        // Nothing may be missing after a refusal, so the search for inner repositories has to
        // finish before the first file is removed.
        EXPECT_TRUE(QFile::exists(repo.path() + "/src/a.txt"));
        EXPECT_TRUE(QFile::exists(inner.path() + "/own.txt"));
        EXPECT_EQ(repo.git({"diff", "--cached", "--name-status"}), QString());
    }
}

TEST_F(ContextMenuTest, DeleteAndIgnoreRefusePathsOutsideTheRepository) {
    const QString outside = home.folder("outside");
    QFile victim(outside + "/victim.txt");
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("precious\n");
    victim.close();
    // This link gives a path that looks inside the repository by its text but leads out of it on
    // disk.
    ASSERT_TRUE(QFile::link(outside, repo.path() + "/linked"));

    // An empty path would name the repository itself and is refused as well. In src/../../outside
    // the first ".." only returns to the repository and the second leaves it, so the path must be
    // resolved before it is judged.
    for (const QString& path : {QString(), QString("../outside/victim.txt"), outside + "/victim.txt",
                                QString("linked/victim.txt"), QString("src/../../outside")}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        EXPECT_FALSE(deletePathAndStageRemoval(repo.path(), path, false, error));
        EXPECT_THAT(error.toStdString(), HasSubstr("outside the repository"));
        EXPECT_FALSE(deletePathAndStageRemoval(repo.path(), path, true, error));
        EXPECT_FALSE(ignorePath(repo.path(), path, false, error));
    }
    EXPECT_EQ(readFile(outside + "/victim.txt"), "precious\n");
    // The refusal has to come before any write: not even an empty .gitignore may be left behind.
    EXPECT_FALSE(QFile::exists(repo.path() + "/.gitignore"));

    // The link itself is inside: deleting it removes the link, never what it points at.
    QString error;
    // The link is passed as a folder, the risky case: a recursive removal that followed it would
    // empty the outside folder.
    EXPECT_TRUE(deletePathAndStageRemoval(repo.path(), "linked", true, error)) << error.toStdString();
    // Asks about the link itself, since exists() would follow it to its target.
    EXPECT_FALSE(QFileInfo(repo.path() + "/linked").isSymLink());
    EXPECT_EQ(readFile(outside + "/victim.txt"), "precious\n");
}

TEST_F(ContextMenuTest, IgnoreListsThePathOnceAndUntracksIt) {
    // From the menu, twice: one line, the file untracked but kept, ".gitignore" staged.
    for (int round = 0; round < 2; ++round)
        entry(menuFor("keep.txt").get(), "Ignore (rm --cached)")->trigger();
    // Both rounds ran, but the second found its line already there and added nothing.
    EXPECT_EQ(readFile(repo.path() + "/.gitignore"), "keep.txt\n");
    EXPECT_TRUE(QFile::exists(repo.path() + "/keep.txt"));
    // keep.txt has left the index while the file stays on disk, and .gitignore has been staged.
    EXPECT_THAT(lsFiles(), ElementsAre(".gitignore", "src/a.txt", "src/b.txt"));
    EXPECT_THAT(prompts.scripted.shown, IsEmpty());

    QString error;
    EXPECT_TRUE(ignorePath(repo.path(), "src", true, error)) << error.toStdString();
    // A folder is written with a trailing slash, which makes git match folders only.
    EXPECT_EQ(readFile(repo.path() + "/.gitignore"), "keep.txt\nsrc/\n");
    EXPECT_THAT(lsFiles(), ElementsAre(".gitignore"));
    // The blank second column of .gitignore means its staged content equals the file, so the
    // second write was staged too. The files kept on disk do not show up as untracked because they
    // are now ignored.
    EXPECT_THAT(outputLines(repo.git({"status", "--porcelain"})),
                ElementsAre("A  .gitignore", "D  keep.txt", "D  src/a.txt", "D  src/b.txt"));
}

// Git must match exactly the ignored path: not a comment, not a negation, not a glob that
// takes its neighbours, not a name cut at its last blank.
TEST_F(ContextMenuTest, IgnoredNamesAreMatchedExactlyByGit) {
    struct Case {
        const char* path;
        bool folder;
        const char* line;      // as written into .gitignore
        const char* neighbour; // a file the unescaped pattern would also match; null: none
    };
    // The C++ strings double each backslash, so the first line written is \#hash.txt. "#" and "!"
    // are special to git only at the start of a line, which is why sub/#deep* has just its star
    // escaped. Trailing blanks would be dropped by git unless escaped, leaving "trail", which is
    // that case's neighbour.
    const Case cases[] = {
        {"#hash.txt", false, "\\#hash.txt", nullptr},
        {"!bang.txt", false, "\\!bang.txt", nullptr},
        {"trail  ", false, "trail\\ \\ ", "trail"},
        {"star*.txt", false, "star\\*.txt", "starX.txt"},
        {"q?.txt", false, "q\\?.txt", "qa.txt"},
        {"[ab].txt", false, "\\[ab].txt", "a.txt"},
        {"back\\slash.txt", false, "back\\\\slash.txt", nullptr},
        {"br[a]nch", true, "br\\[a]nch/", "branch/f.txt"},
        {"sub/#deep*", false, "sub/#deep\\*", "sub/#deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        // Git cannot track an empty folder, so the folder case needs a file inside it.
        repo.file(c.folder ? path + "/inner.txt" : path, "x\n");
        // Committed first, so that ignorePath has a tracked path to take out of the index.
        repo.stage({"-A"}).commit(QStringLiteral("add %1").arg(path));
        // Created after the commit, so the neighbour is an untracked file when git is asked about
        // it.
        if (c.neighbour)
            repo.file(QString::fromUtf8(c.neighbour), "n\n");

        QString error;
        ASSERT_TRUE(ignorePath(repo.path(), path, c.folder, error)) << error.toStdString();
        const std::string before = readFile(repo.path() + "/.gitignore");
        EXPECT_THAT(outputLines(QString::fromStdString(before)), ::testing::Contains(QString::fromUtf8(c.line)));
        // A second time adds nothing.
        ASSERT_TRUE(ignorePath(repo.path(), path, c.folder, error)) << error.toStdString();
        // The search for an existing line must compare the escaped form; looking for the raw name
        // would miss it and add the line again.
        EXPECT_EQ(readFile(repo.path() + "/.gitignore"), before);

        const QString checked = c.folder ? path + "/inner.txt" : path;
        // check-ignore normally passes over tracked files; --no-index makes it judge by the
        // patterns alone. It exits with 0 when a path is ignored and with 1 when it is not.
        const brantel::test::GitOutput ignored =
            brantel::test::runGit(repo.path(), {"check-ignore", "--no-index", "-v", checked});
        EXPECT_EQ(ignored.exitCode, 0) << ignored.out.toStdString() << ignored.err.toStdString();
        if (c.neighbour) {
            const brantel::test::GitOutput other =
                brantel::test::runGit(repo.path(), {"check-ignore", "--no-index", "-v", c.neighbour});
            // An unescaped star*.txt would take starX.txt too and give 0 here. The .gitignore
            // grows from case to case, so the neighbour is held against the earlier lines as well.
            EXPECT_EQ(other.exitCode, 1) << other.out.toStdString();
            // Left in place, the neighbour would be committed by the next round's "-A".
            QFile::remove(repo.path() + "/" + c.neighbour);
        }
    }
}

TEST_F(ContextMenuTest, IgnoreEntryIsAppendedOnItsOwnLine) {
    struct Case {
        const char* before; // null: no file
        const char* entry;
        const char* after;
    };
    // A last line without a newline gets one first, so "build/" does not become "build/a.log".
    // Blanks around an existing entry do not count when looking for a duplicate, but case does:
    // A.LOG is a different entry from a.log.
    const Case cases[] = {{nullptr, "a.log", "a.log\n"},
                          {"", "a.log", "a.log\n"},
                          {"build/", "a.log", "build/\na.log\n"},
                          {"build/\n", "a.log", "build/\na.log\n"},
                          {"x\n  a.log \t\ny\n", "a.log", "x\n  a.log \t\ny\n"},
                          {"A.LOG\n", "a.log", "A.LOG\na.log\n"}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(number);
        // Each case has a folder of its own, so no .gitignore carries over to the next.
        const QString file = home.folder(QString("ignore%1").arg(number++)) + "/.gitignore";
        if (c.before) {
            // The file is closed, and so flushed, at the end of this block, before
            // appendIgnoreEntry reads it.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.before);
        }
        QString error;
        EXPECT_TRUE(appendIgnoreEntry(file, c.entry, error)) << error.toStdString();
        EXPECT_EQ(readFile(file), c.after);
    }
}

TEST_F(ContextMenuTest, ArtifactMarkFlipsBetweenMenus) {
    std::unique_ptr<QMenu> first = menuFor("src");
    entry(first.get(), "Mark as Build Artifact")->trigger();
    EXPECT_TRUE(brantel::explorer::readArtifactRules(repo.path()).contains("src/"));
    // A new menu is needed, as the wording is looked for in a menu made after the mark was set.
    // The rule itself is stored as "src/", with the slash of a folder.
    std::unique_ptr<QMenu> second = menuFor("src");
    entry(second.get(), "Unmark Build Artifact")->trigger();
    EXPECT_TRUE(brantel::explorer::readArtifactRules(repo.path()).isEmpty());
    EXPECT_THAT(prompts.scripted.shown, IsEmpty());
}

TEST_F(ContextMenuTest, FileWindowsShowTheFileOrSayWhyNot) {
    // Adds a second line in a second commit, so that blame has two ranges by two commits to show.
    repo.file("keep.txt", "k\nsecond\n").commitAll("second");
    repo.file("untracked.txt", "u\n");
    const QString first = repo.git({"rev-parse", "--short=8", "HEAD~1"});
    const QString second = repo.git({"rev-parse", "--short=8", "HEAD"});
    // For a warning, title and text are those of the prompt; otherwise they are those of the
    // window. Every text part must be found, but their order is not checked.
    struct Case {
        const char* entry;
        const char* path;
        QString title; // of the window, or of the warning when warned is set
        QStringList text;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"Blame",
         "keep.txt",
         "Blame: keep.txt",
         {first + "  Test Author <author@example.com>  lines 1-1  first\n",
          second + "  Test Author <author@example.com>  lines 2-2  second\n"},
         false},
        {"Blame", "untracked.txt", "Blame failed", {"Failed to read blame for 'untracked.txt': "}, true},
        {"View", "untracked.txt", "View: untracked.txt", {"u"}, false},
        {"View", "missing.txt", "View failed", {"Failed to open " + repo.path() + "/missing.txt"}, true},
        {"History", "keep.txt", "History: keep.txt", {"second", "first"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.path);
        // The prompts of earlier cases stay in the list, so a new warning shows only as growth
        // over this count.
        const int warningsBefore = prompts.scripted.shown.size();
        entry(menuFor(c.path).get(), c.entry)->trigger();
        // Blame runs on a worker: its window or warning comes once it is done.
        const auto shownWindow = [&]() -> QWidget* {
            // Windows closed in earlier cases may still be children of the explorer, so title and
            // visibility together pick the one of this case.
            for (QWidget* widget : explorer.findChildren<QWidget*>("fileTextWindow"))
                if (widget->windowTitle() == c.title && widget->isVisible())
                    return widget;
            return nullptr;
        };
        // Waiting this way keeps the event loop running, so a result from the worker can be
        // delivered; a plain sleep would block it. The limit is 20 seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return c.warned ? prompts.scripted.shown.size() > warningsBefore : shownWindow() != nullptr; },
            20000));
        QString text;
        if (c.warned) {
            ASSERT_EQ(prompts.scripted.shown.size(), warningsBefore + 1);
            EXPECT_EQ(prompts.scripted.shown.last().title, c.title);
            text = prompts.scripted.shown.last().text;
        } else {
            EXPECT_EQ(prompts.scripted.shown.size(), warningsBefore);
            QWidget* window = shownWindow();
            ASSERT_NE(window, nullptr);
            // The window is a child of the explorer, which is how it is found, yet it must stand
            // on its own and not be drawn inside it.
            EXPECT_TRUE(window->isWindow());
            // At a size to read in (a widget never shown is 100 x 30), within the screen.
            const QSize screen = window->screen()->availableGeometry().size();
            // On a screen 1920 wide the lower bound is 800; on one 800 wide it is 720, nine
            // tenths, so the check also holds on small screens.
            EXPECT_GE(window->width(), std::min(800, screen.width() * 9 / 10)) << window->width();
            EXPECT_GE(window->height(), std::min(600, screen.height() * 9 / 10)) << window->height();
            EXPECT_LE(window->width(), screen.width());
            EXPECT_LE(window->height(), screen.height());
            text = window->property("plainText").toString();
            // Closing hides it, so a later case cannot take it for its own window.
            window->close();
        }
        for (const QString& part : c.text)
            EXPECT_THAT(text.toStdString(), HasSubstr(part.toStdString()));
    }
}

// Blame runs off the menu's click: the window is not there when the click returns, and opens
// once the worker is done. With a commit shown in place of the working tree, the blame is that
// commit's, and the title says which.
TEST_F(ContextMenuTest, BlameOpensAfterTheClickAndBlamesTheShownCommit) {
    const QString first = repo.head();
    repo.file("keep.txt", "k\nsecond\n").commitAll("second");
    const QString firstShort = first.left(8);
    struct Case {
        QString shown; // empty: the working tree
        QString title;
        bool secondLine;
    };
    // Showing the HEAD commit gives the same title as the working tree; only an older commit adds
    // "at" and its eight digits.
    const std::vector<Case> cases = {{QString(), "Blame: keep.txt", true},
                                     {repo.head(), "Blame: keep.txt", true},
                                     {first, "Blame: keep.txt at " + firstShort, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The flag and the shown commit are set as a pair, since together they decide which
        // version is blamed.
        explorer.fileTreeState.workingTreeShown = c.shown.isEmpty();
        explorer.fileTreeState.setShownCommit(c.shown.isEmpty() ? QByteArray("00000000") : c.shown.toLatin1());
        // Deleted at once rather than closed, because the search below goes by name alone and
        // would find a hidden window of the previous round.
        for (QWidget* old : explorer.findChildren<QWidget*>("fileTextWindow"))
            delete old;
        entry(menuFor("keep.txt").get(), "Blame")->trigger();
        // Checked before the event loop runs again, so a window found here must have been opened
        // by the click itself.
        EXPECT_TRUE(explorer.findChildren<QWidget*>("fileTextWindow").isEmpty()) << "opened inside the click";
        QWidget* window = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QList<QWidget*> shown = explorer.findChildren<QWidget*>("fileTextWindow");
                window = shown.isEmpty() ? nullptr : shown.first();
                return window != nullptr;
            },
            20000));
        EXPECT_EQ(window->windowTitle(), c.title);
        const QString text = window->property("plainText").toString();
        EXPECT_THAT(text.toStdString(), HasSubstr((firstShort + "  Test Author <author@example.com>  lines 1-1  first").toStdString()));
        // The second line arrived with the later commit, so a blame of the first commit must not
        // contain it.
        EXPECT_EQ(text.contains("lines 2-2  second"), c.secondLine) << text.toStdString();
    }
    EXPECT_THAT(prompts.scripted.shown, IsEmpty());
}

TEST_F(ContextMenuTest, HeaderMenuShowsTheViewState) {
    // Set before the menu is made, because the check marks must show the state at that moment.
    explorer.showSha = true;
    std::unique_ptr<QMenu> menu(explorer.createHeaderContextMenu());
    QStringList states;
    // Entries that cannot be checked get no mark. Separators are not skipped here, so adding one
    // to this menu would add an empty text to the list.
    for (QAction* action : menu->actions())
        states << action->text() + (action->isCheckable() ? (action->isChecked() ? " [x]" : " [ ]") : "");
    EXPECT_EQ(states, (QStringList{"Flat view [ ]", "Hierarchic View [x]", "Expand all", "Collapse all",
                                   "Size [x]", "Created on [x]", "Modified on [x]", "SHA [x]", "Author [ ]",
                                   "Key words [ ]", "Title [ ]"}));
    // Triggering a checkable entry flips it: SHA was on, so the flag must now be off.
    entry(menu.get(), "SHA")->trigger();
    EXPECT_FALSE(explorer.showSha);
}

TEST_F(ContextMenuTest, NewFileEntryOpensTheDialogAndCreatesTheFile) {
    // Runs in place of a user when the dialog is shown; what it returns is the dialog's result.
    prompts.drive = [](QDialog* dialog) {
        auto* newFile = qobject_cast<brantel::views::NewFileDialog*>(dialog);
        EXPECT_NE(newFile, nullptr);
        // The cast gives both returns the same type, int, which the lambda needs for its return
        // type to be deduced.
        if (!newFile)
            return int(QDialog::Rejected);
        EXPECT_EQ(newFile->windowTitle(), "New File");
        newFile->nameField()->setText("notes.md");
        EXPECT_TRUE(newFile->trackingBox()->isChecked());
        // Leaves quick edit out, so the test covers just the creation and the staging of the file.
        newFile->quickEditBox()->setChecked(false);
        // Called directly instead of clicking the button, so the result can be read on the next
        // line.
        newFile->onOKButtonClicked();
        return newFile->result();
    };
    std::unique_ptr<QMenu> menu(explorer.createBackgroundContextMenu());
    EXPECT_EQ(entries(menu.get()),
              (QStringList{"New File>", ">Text File (.txt)", ">Markdown File (.md)", ">JSON File (.json)",
                           ">Config File (.conf)", "Stach Workspace"}));
    // The entry sits in the submenu of the first action, so that submenu is what gets searched.
    entry(menu->actions().first()->menu(), "Markdown File (.md)")->trigger();
    EXPECT_THAT(prompts.dialogs, ElementsAre("NewFileDialog"));
    EXPECT_TRUE(QFile::exists(repo.path() + "/notes.md"));
    // The tracking box was left checked, so the new file must be in the index and not only on
    // disk.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "notes.md");
}

} // namespace
