/*
 * Drives the two side panels, GitSolution and GitPanel, as a user would: widgets are found by
 * object name, clicked or sent a signal, and the outcome is then read back with git itself. Each
 * test builds throwaway repositories with RepoBuilder, points an explorer at one of them and hands
 * that explorer to the panel. Fetches end on a worker, so tests that pull wait in an event loop
 * before checking. The typed identity lives in the program-wide credentialsDocument, which
 * outlasts a test, so tests that set it clear it at their end. Prompts are recorded and compared
 * as well, because several cases expect an operation to be refused.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QCommandLinkButton>
#include <QMenu>
#include <QListWidget>
#include <QSplitter>
#include <QTextBlock>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <git2.h>

#include "AppTestSupport.h"
#include "CommitIdentity.h"
#include "Corvane.h"
#include "GitPanel.h"
#include "GitSolution.h"
#include "GitHome.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TreeTestFixture.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using brantel::tree::GitPanel;
using brantel::tree::GitSolution;

class SidePanelsTest : public brantel::test::TreeTest {
protected:
    // A repository with two branches, a remote-tracking branch, a tag and three stashes.
    QString buildRepository() {
        // The origin sits under `home`, not under `root` where the working repository goes. It has
        // to exist before the push below.
        const QString origin = home.folder("origin") + "/o.git";
        RepoBuilder(origin, true);
        RepoBuilder repo(root + "/repo");
        repo.file("a.txt", "a\n").commitAll("first").branch("feature").tag("v1");
        repo.remote("origin", origin);
        repo.git({"push", "-q", "origin", "main"});
        repo.git({"fetch", "-q", "origin"});
        // Each round rewrites a.txt and stashes it, which puts the file back to "a\n", so the next
        // round has a change to stash again. Git lists the newest stash first: three, two, one.
        for (const char* message : {"one", "two", "three"}) {
            repo.file("a.txt", QByteArray(message) + "\n");
            repo.git({"stash", "push", "-q", "-m", message});
        }
        return repo.path();
    }
    // The identity typed in the program.
    static void typeIdentity(const char* name, const char* email) {
        // This writes to shared state, not to a panel: the values stay until the document is
        // cleared or set again. Empty strings stand for nothing typed.
        brantel::credentialsDocument.getVar("Credentials")->get("name")->setString(name);
        brantel::credentialsDocument.getVar("Credentials")->get("email")->setString(email);
    }
    // Column 0 of the top-level rows in display order; child rows are not visited.
    static QStringList rows(QTreeWidget* tree) {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0);
        return texts;
    }
};

TEST_F(SidePanelsTest, SolutionPanelListsReferencesAndStashesAndDeletesTheChosenStash) {
    const QString path = buildRepository();
    auto explorer = makeExplorer();
    explorer->setLocalPath(Vantorel::Str(path.toUtf8().constData()));
    GitSolution panel;
    panel.setExplorer(explorer.get());
    auto* local = panel.findChild<QTreeWidget*>("treeWidget_local");
    auto* remote = panel.findChild<QTreeWidget*>("treeWidget_remote");
    auto* tags = panel.findChild<QTreeWidget*>("treeWidget_tags");
    auto* stashes = panel.findChild<QTreeWidget*>("treeWidget_stashes");
    auto* subModules = panel.findChild<QTreeWidget*>("treeWidget_sub_modules");
    // findChild gives null when an object name no longer matches, so this stops the test before
    // any of the pointers is used.
    ASSERT_TRUE(local && remote && tags && stashes && subModules);
    // isHidden rather than isVisible: the panel itself has not been shown yet, so isVisible would
    // be false for an open section too.
    EXPECT_TRUE(local->isHidden() && stashes->isHidden());

    // The sections start closed and a click opens one. The lists are compared only after all five
    // have been opened.
    for (const char* button : {"commandLinkButton_local", "commandLinkButton_remote", "commandLinkButton_tags",
                               "commandLinkButton_stashes", "commandLinkButton_sub_modules"})
        panel.findChild<QCommandLinkButton*>(button)->click();
    // Sorted so that the order of the references does not matter. refs/stash is expected among the
    // local ones, next to the two branches.
    QStringList localRows = rows(local);
    localRows.sort();
    EXPECT_EQ(localRows, QStringList({"refs/heads/feature", "refs/heads/main", "refs/stash"}));
    EXPECT_EQ(rows(remote), QStringList({"refs/remotes/origin/main"}));
    EXPECT_EQ(rows(tags), QStringList({"refs/tags/v1"}));
    // Not sorted, because here the order counts: a row's position is the stash's index, so row 1
    // is "On main: two", git's stash@{1}.
    EXPECT_EQ(rows(stashes), QStringList({"On main: three", "On main: two", "On main: one"}));

    // Clearing empties the lists; the sections stay open, and a refresh keeps SUB MODULES open.
    panel.clear();
    EXPECT_EQ(local->topLevelItemCount(), 0);
    EXPECT_FALSE(local->isHidden());
    panel.updateRefs();
    EXPECT_FALSE(subModules->isHidden());
    EXPECT_EQ(stashes->topLevelItemCount(), 3);

    // The empty part of the list shows no menu; the second row's menu deletes that stash.
    bool menuShown = false;
    bool looked = false;
    // The timer is started before the signal because an open menu may hold up the emit until it is
    // closed. If a menu does appear, the callback deletes through it and closes it, so a failure
    // shows up in menuShown instead of hanging the test.
    QTimer::singleShot(50, [&] {
        looked = true;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuShown = true;
            for (QAction* action : menu->actions())
                if (action->text() == "Delete Stash")
                    action->trigger();
            menu->close();
        }
    });
    // 200 pixels below the viewport's lower edge, where no row can lie.
    emit stashes->customContextMenuRequested(QPoint(5, stashes->viewport()->height() + 200));
    // With no menu the emit returns at once and the timer has not fired yet. Without this wait
    // menuShown would be false merely because nobody had looked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }, 20000));
    EXPECT_FALSE(menuShown);
    panel.show();
    {
        // The watch must exist before the signal is emitted, since its callback works the menu
        // while it is open.
        brantel::test::PopupMenuWatch watch([&](QMenu* menu) {
            // An ASSERT inside a lambda leaves only the lambda; the test goes on, and the check of
            // menuShown after the block still runs.
            ASSERT_NE(menu, nullptr);
            menuShown = true;
            QStringList texts;
            for (QAction* action : menu->actions())
                texts << action->text();
            EXPECT_EQ(texts, QStringList({"Apply Stash", "Pop Stash", "Delete Stash"}));
            menu->actions().last()->trigger();
            menu->close();
        });
        emit stashes->customContextMenuRequested(stashes->visualItemRect(stashes->topLevelItem(1)).center());
    }
    EXPECT_TRUE(menuShown);
    // Asks git rather than the panel, so a row that vanished from the list while its stash stayed
    // would be noticed. %s prints just the subject, without the stash@{n} prefix that changes
    // after a drop.
    const QString list = runGit(path, {"stash", "list", "--format=%s"}).out.trimmed();
    EXPECT_EQ(list.split('\n'), QStringList({"On main: three", "On main: one"}));
    panel.updateRefs();
    EXPECT_EQ(rows(stashes), QStringList({"On main: three", "On main: one"}));
}

// A reflog lock a killed git left (logs/refs/stash.lock) stops every stash drop: Delete Stash
// names it before it keeps or drops anything, drops nothing while it stays, and drops the stash
// once it is removed.
TEST_F(SidePanelsTest, DeleteStashNamesAReflogLockFirst) {
    const QString path = buildRepository();
    const QString lock = path + "/.git/logs/refs/stash.lock";
    // Opening for writing creates the empty lock file, and the temporary QFile closes it again at
    // the end of the statement. The folder is there already because the stashes have written their
    // reflog.
    QFile(lock).open(QIODevice::WriteOnly);
    auto explorer = makeExplorer();
    explorer->setLocalPath(Vantorel::Str(path.toUtf8().constData()));
    GitSolution panel;
    panel.setExplorer(explorer.get());
    auto* stashes = panel.findChild<QTreeWidget*>("treeWidget_stashes");
    panel.findChild<QCommandLinkButton*>("commandLinkButton_stashes")->click();
    ASSERT_EQ(stashes->topLevelItemCount(), 3);
    panel.show();
    brantel::test::ScriptedPrompts prompts;
    // Picks the last entry of the second row's menu, which is Delete Stash. It runs twice, and as
    // the first run drops nothing, row 1 is "two" both times.
    const auto deleteSecond = [&] {
        brantel::test::PopupMenuWatch watch([&](QMenu* menu) {
            ASSERT_NE(menu, nullptr);
            menu->actions().last()->trigger();
            menu->close();
        });
        emit stashes->customContextMenuRequested(stashes->visualItemRect(stashes->topLevelItem(1)).center());
    };
    // Lists the references kept under the safety prefix, one per line; an empty string means there
    // are none.
    const auto snapshots = [&] { return runGit(path, {"for-each-ref", "refs/brantel/safety/"}).out.trimmed(); };

    // The answer is queued before the click, because the prompt comes up while the menu action is
    // still running.
    prompts.answer(QMessageBox::Cancel);
    deleteSecond();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Git lock files left behind");
    EXPECT_TRUE(prompts.shown[0].text.contains("Delete Stash cannot start") && prompts.shown[0].text.contains(lock))
        << prompts.shown[0].text.toStdString();
    // The output is not trimmed here, so each stash ends in a newline and three stashes count as
    // 3.
    EXPECT_EQ(runGit(path, {"stash", "list"}).out.count('\n'), 3);
    EXPECT_EQ(snapshots(), QString());

    prompts.shown.clear();
    // Yes removes the lock and lets the same deletion carry on, without a second click.
    prompts.answer(QMessageBox::Yes);
    deleteSecond();
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_EQ(runGit(path, {"stash", "list", "--format=%s"}).out.trimmed().split('\n'),
              QStringList({"On main: three", "On main: one"}));
    // The text is trimmed, so one reference has no newline left and counts 0, while two would
    // count 1. No reference at all also counts 0, which is why the next line rules out the empty
    // string.
    EXPECT_EQ(snapshots().count('\n'), 0) << "one snapshot: " << snapshots().toStdString();
    EXPECT_NE(snapshots(), QString());
}

TEST_F(SidePanelsTest, ToolPanelTogglesItsDiffAndCommitsWithTheDefaultMessage) {
    RepoBuilder repo(root + "/repo");
    repo.file("a.txt", "a\n").commitAll("first");
    // An uncommitted change, so that a click on Commit would have something to commit.
    repo.file("a.txt", "changed\n");
    GitPanel panel;
    auto* diff = panel.findChild<QSplitter*>("splitter_diff");
    ASSERT_NE(diff, nullptr);
    EXPECT_TRUE(diff->isHidden());
    // Without an explorer the buttons are ignored.
    panel.findChild<QPushButton*>("pushButton_commit")->click();
    // Still the one commit made above, although a.txt was changed when the button was clicked.
    EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "1");

    auto* toggle = panel.findChild<QToolButton*>("toolButton_togglediff");
    toggle->click();
    EXPECT_FALSE(diff->isHidden());
    toggle->click();
    EXPECT_TRUE(diff->isHidden());
    // Both texts are there before any explorer is set, so they are the panel's own defaults and
    // not read from a repository.
    EXPECT_EQ(panel.findChild<QToolButton*>("toolButton_remote")->text(), "origin");
    EXPECT_EQ(panel.findChild<QToolButton*>("toolButton_branch")->text(), "master");

    brantel::credentialsDocument.getVar("Credentials")->get("name")->setString("Panel User");
    brantel::credentialsDocument.getVar("Credentials")->get("email")->setString("panel@example.com");
    auto explorer = makeExplorer();
    explorer->setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
    panel.setCorvane(explorer.get());
    panel.findChild<QPushButton*>("pushButton_commit")->click();
    // Nothing was typed into the message box, so its initial text becomes the message.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "Summary\nDescription");
    EXPECT_EQ(repo.git({"log", "-1", "--format=%an <%ae>"}), "Panel User <panel@example.com>");
    // The test never ran git add on the change, so an empty status shows that the button staged
    // a.txt itself.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    brantel::credentialsDocument.clear();
}

// Pull takes origin/master, push goes to origin, whatever the repository's own remotes say;
// the diff list's files scroll the diff view to their headers.
TEST_F(SidePanelsTest, ToolPanelPullsPushesAndShowsTheClickedFile) {
    const QString origin = home.folder("origin") + "/o.git";
    RepoBuilder(origin, true);
    RepoBuilder repo(root + "/repo");
    // The panel works with master, so the repository moves to a branch of that name before its
    // first commit.
    repo.git({"checkout", "-q", "-b", "master"});
    repo.file("a.txt", "a\n").commitAll("first");
    repo.remote("origin", origin);
    repo.git({"push", "-q", "-u", "origin", "master"});
    // A second working copy that plays another contributor. It fetches by path and has no remote
    // of its own, so it starts its master from FETCH_HEAD.
    RepoBuilder other(root + "/other");
    other.git({"fetch", "-q", origin, "master"});
    other.git({"checkout", "-q", "-b", "master", "FETCH_HEAD"});
    other.file("b.txt", "from elsewhere\n").commitAll("second");
    // Origin is now one commit ahead and `repo` has none of its own, so the pull can fast-forward
    // and both heads end up equal.
    other.git({"push", "-q", origin, "master"});

    auto explorer = makeExplorer();
    explorer->setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
    GitPanel panel;
    panel.setCorvane(explorer.get());
    panel.findChild<QToolButton*>("toolButton_pull")->click();
    // The pull's fetch runs on a worker; its merge follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer->isFetchRunning(); }, 60000));
    EXPECT_EQ(repo.head(), other.head());

    repo.file("c.txt", "mine\n").commitAll("third");
    panel.findChild<QToolButton*>("toolButton_push")->click();
    // Read from the origin itself and without a wait: the push has to be complete when click
    // returns.
    EXPECT_EQ(runGit(origin, {"rev-parse", "master"}).out.trimmed(), repo.head());

    // b.txt exists here only because the pull brought it. c.txt is committed and unchanged, so the
    // list should hold exactly two files.
    repo.file("a.txt", "a changed\n").file("b.txt", "b changed\n");
    panel.findChild<QToolButton*>("toolButton_fetch")->click();
    auto* list = panel.findChild<QListWidget*>("listWidget");
    auto* view = panel.findChild<QTextEdit*>("textEdit_diff");
    ASSERT_TRUE(list && view);
    ASSERT_EQ(list->count(), 2);
    panel.findChild<QToolButton*>("toolButton_togglediff")->click();
    // A view tall enough for the whole diff could not scroll b.txt's header to the top, so the
    // window is kept low. It must be exposed before positions in it mean anything.
    panel.resize(600, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.diffFuncPtr(list->item(1));
    // The text at the upper left corner of the view is the first visible line, which must belong
    // to the header of the clicked file.
    const QTextCursor top = view->cursorForPosition(QPoint(2, 2));
    EXPECT_TRUE(top.block().text().contains("b.txt")) << top.block().text().toStdString();
}

// A pull that has to merge commits as the typed identity; with no identity at all it is refused
// after the fetch and before the merge touches the repository. (Without one a fast-forward
// still pulls: the test above has none.)
TEST_F(SidePanelsTest, ToolPanelPullThatMergesCommitsAsTheTypedIdentityOrIsRefusedWithoutOne) {
    const struct {
        const char* name;
        const char* typedName;
        const char* typedEmail;
        bool merges;
    } rows[] = {
        {"typed identity", "Pull Typist", "pull@typed.example", true},
        {"no identity at all", "", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = home.folder(row.name);
        const QString origin = folder + "/o.git";
        RepoBuilder(origin, true);
        RepoBuilder repo(folder + "/repo");
        repo.git({"checkout", "-q", "-b", "master"});
        repo.file("a.txt", "a\n").commitAll("first");
        repo.remote("origin", origin);
        repo.git({"push", "-q", "-u", "origin", "master"});
        RepoBuilder other(folder + "/other");
        other.git({"fetch", "-q", origin, "master"});
        other.git({"checkout", "-q", "-b", "master", "FETCH_HEAD"});
        other.file("b.txt", "from elsewhere\n").commitAll("second");
        other.git({"push", "-q", origin, "master"});
        // A local commit beside the origin's "second" makes the two branches diverge, so a
        // fast-forward is impossible and the pull needs a merge commit.
        repo.file("c.txt", "mine\n").commitAll("local");
        const QString before = repo.head();
        typeIdentity(row.typedName, row.typedEmail);
        // The recorded prompts are shared by all rows; one left from an earlier row would upset
        // the counts below.
        prompts.shown.clear();

        auto explorer = makeExplorer();
        explorer->setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
        GitPanel panel;
        panel.setCorvane(explorer.get());
        panel.findChild<QToolButton*>("toolButton_pull")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer->isFetchRunning(); }, 60000));

        if (row.merges) {
            // rev-parse prints one parent per line: first the old local head, then the fetched
            // one. A head with a single parent would fail here.
            EXPECT_EQ(repo.git({"rev-parse", "HEAD^1", "HEAD^2"}), before + "\n" + other.head());
            EXPECT_EQ(repo.git({"log", "-1", "--format=%an|%ae|%cn|%ce"}),
                      "Pull Typist|pull@typed.example|Pull Typist|pull@typed.example");
            EXPECT_TRUE(prompts.shown.isEmpty());
        } else {
            EXPECT_EQ(repo.head(), before);
            // MERGE_HEAD would remain if a merge had been started and then given up. Its absence,
            // with the head unmoved, shows that the refusal came earlier.
            EXPECT_FALSE(QFileInfo::exists(repo.path() + "/.git/MERGE_HEAD"));
            // An ASSERT, because first() on an empty list is not allowed.
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown.first().title, "Pull");
            EXPECT_EQ(prompts.shown.first().text, brantel::missingCommitIdentityText());
        }
        EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    }
    brantel::credentialsDocument.clear();
}

// The tool panel's commit is by whom git would make it: the repository's own identity, the typed
// one, then the user's git configuration; with none it stages nothing and says where to set one.
TEST_F(SidePanelsTest, ToolPanelCommitIsByTheIdentityGitWouldUseOrIsRefusedWithoutOne) {
    const struct {
        const char* name;
        const char* typedName;
        const char* typedEmail;
        const char* repositoryEmail; // the repository's own user.email, with the name "Repo Owner"
        const char* userEmail;       // ~/.gitconfig's user.email, with the name "User Self"
        const char* commitsAs;       // "name|email", or null when refused
    } rows[] = {
        {"typed", "Panel Typist", "panel@typed.example", nullptr, "user@self.example",
         "Panel Typist|panel@typed.example"},
        {"the repository's own over typed", "Panel Typist", "panel@typed.example", "owner@repo.example", nullptr,
         "Repo Owner|owner@repo.example"},
        {"the repository's own, nothing typed", "", "", "owner@repo.example", nullptr, "Repo Owner|owner@repo.example"},
        {"the user's configuration, nothing typed", "", "", nullptr, "user@self.example", "User Self|user@self.example"},
        {"none at all", "", "", nullptr, nullptr, nullptr},
    };
    // libgit2 looks for the user's configuration where git does: in this test's home.
    const brantel::test::GlobalGitConfigFolder userConfigHere(home.path());
    const QString userConfig = home.path() + "/.gitconfig";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without a user configuration. Otherwise the file written for the fourth
        // row would still supply an identity to "none at all".
        QFile::remove(userConfig);
        if (row.userEmail) {
            // The inner scope closes the file, so its content is on disk before git or libgit2
            // reads it.
            QFile config(userConfig);
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write(QByteArray("[user]\n\tname = User Self\n\temail = ") + row.userEmail + "\n");
        }
        RepoBuilder repo(home.folder(row.name));
        repo.file("a.txt", "a\n").commitAll("first");
        // Keeps git from making up an identity out of the login and host names, so the last row
        // really has none. It is set after the first commit, which is only preparation.
        repo.git({"config", "user.useConfigOnly", "true"});
        if (row.repositoryEmail) {
            repo.git({"config", "user.name", "Repo Owner"});
            repo.git({"config", "user.email", row.repositoryEmail});
        }
        repo.file("a.txt", "changed\n");
        typeIdentity(row.typedName, row.typedEmail);
        prompts.shown.clear();
        const QString before = repo.head();
        auto explorer = makeExplorer();
        explorer->setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
        GitPanel panel;
        panel.setCorvane(explorer.get());
        panel.findChild<QTextEdit*>("textEdit_message")->setPlainText("from the side panel");
        panel.findChild<QPushButton*>("pushButton_commit")->click();

        if (row.commitsAs) {
            // Without a new commit the log lines below would describe "first", so the test stops
            // here if the head has not moved.
            ASSERT_NE(repo.head(), before);
            EXPECT_EQ(repo.git({"log", "-1", "--format=%an|%ae"}), row.commitsAs);
            EXPECT_EQ(repo.git({"log", "-1", "--format=%cn|%ce"}), row.commitsAs);
            EXPECT_TRUE(prompts.shown.isEmpty());
        } else {
            EXPECT_EQ(repo.head(), before);
            // Lists what is in the index but not in HEAD. The change to a.txt must still be in the
            // working tree only.
            EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "") << "nothing is staged";
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown.first().title, "Commit");
            EXPECT_EQ(prompts.shown.first().text, brantel::missingCommitIdentityText());
        }
    }
    // The configuration and the typed identity are both removed, so the last row's state does not
    // reach a later test.
    QFile::remove(userConfig);
    brantel::credentialsDocument.clear();
}

} // namespace
