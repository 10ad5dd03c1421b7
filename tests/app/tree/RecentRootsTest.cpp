/*
 * Exercises the stored list of recently opened tree roots, through whole GitTree instances,
 * through direct calls to the recording functions, and through the popup menu. Scanning a root or
 * recording it by hand ends up in recent_tree_roots.json under the test's application data folder,
 * and the tests read that file back from disk instead of asking the tree. The fixture's helpers
 * load such a file, find one root's entry, and run a check while the menu is open. Order matters
 * in the menu test, since entries are ranked by the time they were last opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include "AppTestSupport.h"
#include "Corvane.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "GitTree.h"
#include "RecentTreeRoots.h"
#include "RepoBuilder.h"
#include "TreeRows.h"
#include "TreeTestFixture.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::tree::GitTree;
using namespace brantel::tree;

class RecentRootsTest : public brantel::test::TreeTest {
protected:
    void readFile(const QString& name, Vantorel::DicDocument& document) {
        // Tests reuse one document for several reads, so what an earlier read left is dropped
        // before loading.
        document.clear();
        document.load(Vantorel::Str((appData + "/" + name).toUtf8().constData()));
    }
    // The result points into the document's own children. After another readFile on the same
    // document it has to be looked up again, as the normalising test does. A root without an entry
    // gives nullptr.
    Vantorel::DicVar* entryFor(Vantorel::DicDocument& document, const QString& rootPath) {
        for (Vantorel::DicVar& entry : document.getRoot().getChildren())
            if (fromStr(entry.get("root_path")->getValue()) == rootPath)
                return &entry;
        return nullptr;
    }
    // Opens the recent-roots menu and hands it to check while it is shown; check closes it.
    void withRecentRootsMenu(GitTree& tree, std::function<void(QMenu&)> check) {
        // An ASSERT that fails inside the lambda leaves only the lambda, not the test. The flag
        // stays false when no menu came up, so the EXPECT after the call reports that as well.
        bool seen = false;
        // The watch has to exist before the menu is requested, because the check runs while the
        // menu is on screen.
        brantel::test::PopupMenuWatch watch([&](QMenu* menu) {
            ASSERT_NE(menu, nullptr);
            seen = true;
            check(*menu);
            // A check that returned early on a failed ASSERT, or that triggered an action
            // directly, may leave the menu open.
            if (menu->isVisible())
                menu->close();
        });
        tree.showRecentRootsMenu();
        EXPECT_TRUE(seen);
    }
    // Only widget actions that hold a push button count as entries; plain actions are skipped. The
    // whole first line must match, so the root now shown, whose line reads "Current: " and then
    // the path, is not found by its path alone.
    static QPushButton* entryButton(QMenu& menu, const QString& firstLine) {
        for (QAction* action : menu.actions())
            if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
                if (auto* button = qobject_cast<QPushButton*>(widgetAction->defaultWidget()))
                    if (button->text().section('\n', 0, 0) == firstLine)
                        return button;
        return nullptr;
    }
};

TEST_F(RecentRootsTest, ASecondInstanceRestoresTheRootAndTheRepositoryTheFirstLeft) {
    RepoBuilder(root + "/a").file("a.txt", "a\n").commitAll("first");
    RepoBuilder(root + "/b").file("b.txt", "b\n").commitAll("first");
    auto firstExplorer = makeExplorer();
    GitTree first;
    first.setExplorer(firstExplorer.get());
    scan(first, root);
    // Nothing is saved explicitly after this: changing the current row must by itself store the
    // selection that the second instance restores.
    first.treeWidget()->setCurrentItem(rowOf(first, root + "/b"));
    // Another writer of the session saves its key meanwhile: the tree's keys must survive.
    brantel::sessionDocument.reload();
    brantel::sessionDocument.getVar("quick_guide_displayed")->setString("true");
    brantel::sessionDocument.save();

    auto secondExplorer = makeExplorer();
    GitTree second; // the first instance is still open
    second.setExplorer(secondExplorer.get());
    second.loadSession();
    EXPECT_EQ(second.rootPathText(), root);
    ASSERT_NE(second.treeWidget()->currentItem(), nullptr);
    EXPECT_EQ(second.treeWidget()->currentItem()->text(ColumnPath), root + "/b");
    EXPECT_EQ(fromStr(secondExplorer->repoPath()), root + "/b");

    Vantorel::DicDocument recent;
    readFile("recent_tree_roots.json", recent);
    Vantorel::DicVar* entry = entryFor(recent, root);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(fromStr(entry->get("selected_repo_path")->getValue()), root + "/b");
    EXPECT_EQ(entry->get("repo_count")->getInt(), 2);
    // The type is checked beside the value, so the count has to come back from the file as an
    // integer and not as text.
    EXPECT_EQ(entry->get("repo_count")->getType(), Vantorel::GameVar::TypeInt);
    // The scan in the first tree is one opening and loadSession in the second is another. The
    // bound is a minimum, so further openings do not break the test.
    EXPECT_GE(entry->get("times_opened")->getInt(), 2);
    Vantorel::DicDocument session;
    readFile("session.json", session);
    EXPECT_EQ(session.getString("quick_guide_displayed", ""), "true");
}

TEST_F(RecentRootsTest, RecordingNormalisesTheRootAndCountsOpenings) {
    // Surrounding blanks and the closing slash are removed before the lookup, so both calls meet
    // in one entry. Its opening count goes from 1 to 2, while the repository count 3 is replaced
    // by 4 and the empty selection by the "/x" path.
    recordRecentTreeRoot("  " + root + "/ ", QString(), 3);
    recordRecentTreeRoot(root, root + "/x", 4);
    Vantorel::DicDocument recent;
    readFile("recent_tree_roots.json", recent);
    ASSERT_EQ(recent.getRoot().getChildCount(), 1);
    Vantorel::DicVar* entry = entryFor(recent, root);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get("times_opened")->getInt(), 2);
    EXPECT_EQ(entry->get("repo_count")->getInt(), 4);
    EXPECT_EQ(fromStr(entry->get("selected_repo_path")->getValue()), root + "/x");

    // A selection remembered for a root without an entry makes one that no opening counted yet.
    const QString other = home.folder("other");
    rememberRecentRootSelection(other, other + "/r");
    readFile("recent_tree_roots.json", recent);
    entry = entryFor(recent, other);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get("times_opened")->getInt(), 0);
    EXPECT_EQ(recentRootSelection(other), other + "/r");

    // A top level that is not an array is turned into one and written back.
    QFile file(appData + "/recent_tree_roots.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Of the two members, "a" is an object with a root path and is kept, while "b" is a bare
    // number and is dropped, which leaves one child in the array.
    file.write(QStringLiteral("{\"a\": {\"root_path\": \"%1\"}, \"b\": 3}").arg(root).toUtf8());
    file.close();
    Vantorel::DicDocument converted;
    EXPECT_TRUE(loadRecentTreeRoots(converted));
    EXPECT_EQ(converted.getRoot().getKind(), Vantorel::DicVar::KindArray);
    EXPECT_EQ(converted.getRoot().getChildCount(), 1);
}

TEST_F(RecentRootsTest, MenuListsNewestFirstAndReopensAChosenRoot) {
    const QString first = home.folder("first");
    const QString second = home.folder("second");
    const QString gone = home.folder("gone");
    RepoBuilder(first + "/a").file("a.txt", "a\n").commitAll("first");
    RepoBuilder(second + "/b").file("b.txt", "b\n").commitAll("first");
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    withRecentRootsMenu(tree, [](QMenu& menu) {
        // An empty list still shows a menu, with a single disabled line as its only action.
        ASSERT_EQ(menu.actions().size(), 1);
        EXPECT_EQ(menu.actions()[0]->text(), "No recent tree roots");
        EXPECT_FALSE(menu.actions()[0]->isEnabled());
    });
    // The entry is recorded while the folder exists and the folder is removed afterwards, so the
    // list holds a root that is no longer on disk. It must stay listed, but disabled.
    recordRecentTreeRoot(gone, QString(), 0);
    QDir(gone).removeRecursively();
    // Each wait is longer than one second, so the three entries get different times and the order
    // second, first, gone is certain.
    QTest::qWait(1100); // the entries' times are to the second
    scan(tree, first);
    QTest::qWait(1100);
    scan(tree, second);

    withRecentRootsMenu(tree, [&](QMenu& menu) {
        QStringList firstLines;
        for (QAction* action : menu.actions())
            if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
                firstLines << qobject_cast<QPushButton*>(widgetAction->defaultWidget())->text().section('\n', 0, 0);
        EXPECT_EQ(firstLines, QStringList({"Current: " + second, first, gone}));
        QPushButton* missing = entryButton(menu, gone);
        ASSERT_NE(missing, nullptr);
        EXPECT_FALSE(missing->isEnabled());
        EXPECT_TRUE(missing->text().endsWith("  \u2022  missing"));
        QPushButton* firstButton = entryButton(menu, first);
        ASSERT_NE(firstButton, nullptr);
        EXPECT_TRUE(firstButton->text().contains("  \u2022  1 repos  \u2022  opened "));
        EXPECT_TRUE(firstButton->text().contains("  \u2022  last repo a"));
        // The click is made with the menu still open, and the new root may appear only later,
        // hence the wait with running events below.
        firstButton->click();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.rootPathText() == first; }, 20000));

    // Clearing the list is expected to be the last action of the menu; an action added after it
    // would break this step. The file remains, holding an empty array.
    withRecentRootsMenu(tree, [](QMenu& menu) { menu.actions().last()->trigger(); });
    Vantorel::DicDocument cleared;
    readFile("recent_tree_roots.json", cleared);
    EXPECT_EQ(cleared.getRoot().getKind(), Vantorel::DicVar::KindArray);
    EXPECT_EQ(cleared.getRoot().getChildCount(), 0);
}

} // namespace
