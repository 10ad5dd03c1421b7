/*
 * Shows commits, stashes and an index listing in the explorer and compares its tree, its labels
 * and the attached inspector with what git reports for the same repository. The fixture makes two
 * commits, points the explorer at them and hands it the inspector; a test then picks a view mode,
 * asks for a commit and reads the widgets back. Most expected values are computed by running git
 * on the spot, so they follow the fixture's files when these change. The view mode is state the
 * explorer keeps between calls, and several tests depend on that.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <map>
#include <vector>

#include "CommitInspectorWidget.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "FileTreeState.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "Stash.h"
#include "TempHome.h"

namespace {

using brantel::ai::CommitInspectorWidget;
using brantel::explorer::FileTreeState;
using brantel::explorer::test::LogCapture;
using brantel::explorer::test::itemsByPath;
using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using ::testing::Contains;
using ::testing::HasSubstr;

// Cuts the "SHA: " prefix so that the rest can be compared with the first eight digits of an id.
// The label is found by object name, so renaming it in the form breaks this helper.
QString headerOf(CommitInspectorWidget& inspector) {
    return inspector.findChild<QLabel*>("labelCommitHeader")->text().remove(QStringLiteral("SHA: "));
}

// The second commit edits, deletes, adds and moves a file, so a single diff holds each of these
// changes. top.txt stays the same in both commits and must turn up in whole-tree listings but not
// in diffs.
class CommitViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // c.txt lies two folders deep, so the hierarchic view has to make rows for a and a/b.
        repo.file("a/b/c.txt", "one\ntwo\nthree\n")
            .file("gone.txt", "bye\n")
            .file("old.txt", "moving\n")
            .file("top.txt", "t\n")
            .commitAll("first");
        root = repo.head();
        // One line replaced and one appended: git counts two lines added and one removed for
        // c.txt.
        repo.file("a/b/c.txt", "one\nTWO\nthree\nfour\n").remove("gone.txt").file("new.txt", "n1\nn2\n");
        repo.git({"mv", "old.txt", "moved.txt"});
        repo.commitAll("second");
        second = repo.head();
        explorer.setLocalPath(str(repo.path()));
        explorer.setCommitInspector(&inspector);
    }

    // Goes through the combo box, as a user would, so the box's signal has to carry the mode into
    // fileTreeState. A failed ASSERT here leaves only this helper; the calling test runs on.
    void chooseMode(int mode) {
        explorer.ui->comboBoxFileViewMode->setCurrentIndex(mode);
        ASSERT_EQ(explorer.fileTreeState.viewMode, mode);
        // The working tree's files are read again on the explorer's worker.
        ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    }
    // The temporary Latin-1 array lives until the call returns, so the pointer stays valid for its
    // length. The result is false for a refused id, but also for a root commit.
    bool show(const QString& id) { return explorer.displayChangedFilesForCommit(id.toLatin1().constData()); }

    // Order matters: the repository lies inside home, and the explorer is given a pointer to the
    // inspector. Members are destroyed in reverse, so the explorer goes before the inspector, and
    // the repository before its home.
    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    QString root, second;
    CommitInspectorWidget inspector;
    Corvane explorer{nullptr, false};
};

TEST_F(CommitViewTest, ChangedFilesCarryTheCountsOfGitShowNumstat) {
    chooseMode(FileTreeState::DiffTree);
    ASSERT_TRUE(show(second));
    EXPECT_EQ(explorer.ui->labelCommit->text(), second.left(8));
    EXPECT_EQ(explorer.ui->labelCommit->toolTip(), second);
    EXPECT_EQ(explorer.fileTreeState.shownCommit, second.toLatin1());
    EXPECT_FALSE(explorer.fileTreeState.workingTreeShown);

    const auto items = itemsByPath(explorer.ui->treeWidget);
    // Checked first because at() throws on a missing key.
    ASSERT_TRUE(items.count("a/b/c.txt"));
    // Column 4 holds a word for a folder, but the blob id for a file, as checked further down.
    EXPECT_EQ(items.at("a")->text(4), "Folder");
    EXPECT_EQ(items.at("a")->parent(), nullptr);
    EXPECT_EQ(items.at("a/b")->parent(), items.at("a"));
    EXPECT_EQ(items.at("a/b/c.txt")->text(6), "modified");

    // No rename detection: the move is a deletion and an addition, as with --no-renames.
    std::map<QString, std::pair<QString, QString>> expected;
    for (const QString& line :
         repo.git({"show", "--numstat", "--no-renames", "--format=", second}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        const int added = fields[0].toInt(), removed = fields[1].toInt();
        // The line for c.txt, "2", "1" and its path, becomes {"+2", "-1"}. A zero count gives an
        // empty text: gone.txt, with nothing added, becomes {"", "-1"}.
        expected[fields[2]] = {added ? QStringLiteral("+%1").arg(added) : QString(),
                               removed ? QStringLiteral("-%1").arg(removed) : QString()};
    }
    std::map<QString, std::pair<QString, QString>> shown;
    for (const auto& [path, item] : items)
        if (item->childCount() == 0)
            shown[path] = {item->text(7), item->text(8)};
    // Comparing whole maps also catches rows too many or too few, not just wrong counts.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(items.at("old.txt")->text(6), "deleted");
    EXPECT_EQ(items.at("moved.txt")->text(6), "new");

    const QString blob = repo.git({"rev-parse", second + ":a/b/c.txt"});
    EXPECT_EQ(items.at("a/b/c.txt")->text(4), blob);
    EXPECT_EQ(items.at("a/b/c.txt")->text(5), blob.left(4));
    // The size is that of the committed blob in bytes: 4 + 4 + 6 + 5 = 19 for the four lines of
    // c.txt.
    EXPECT_EQ(items.at("a/b/c.txt")->text(1), repo.git({"cat-file", "-s", blob}));
    // A deleted file has no blob in the new commit, so its id is forty zeros and its size 0.
    EXPECT_EQ(items.at("gone.txt")->text(4), QString(40, '0'));
    EXPECT_EQ(items.at("gone.txt")->text(1), "0");
    EXPECT_FALSE(items.at("a/b/c.txt")->text(3).isEmpty());

    // The inspector gets the commit and its patch.
    EXPECT_EQ(headerOf(inspector), second.left(8));
    EXPECT_THAT(inspector.diffText().toStdString(), HasSubstr("+four"));

    // Changing the view mode shows the same commit again, now flat.
    chooseMode(FileTreeState::DiffList);
    // The rows are collected anew because the mode change filled the tree again; pointers from the
    // earlier map must not be used after it.
    const auto flat = itemsByPath(explorer.ui->treeWidget);
    ASSERT_TRUE(flat.count("a/b/c.txt"));
    EXPECT_EQ(flat.at("a/b/c.txt")->parent(), nullptr);
    EXPECT_EQ(flat.at("a/b/c.txt")->text(7), "+2");
    // Five rows, one for each changed path, with no folder rows left.
    EXPECT_EQ(explorer.ui->treeWidget->topLevelItemCount(), static_cast<int>(expected.size()));
}

TEST_F(CommitViewTest, FileModesListTheWholeTreeOfTheCommit) {
    chooseMode(FileTreeState::FileTree);
    ASSERT_TRUE(show(second));
    std::map<QString, QString> shown;
    for (const auto& [path, item] : itemsByPath(explorer.ui->treeWidget))
        shown[path] = item->text(6) + ' ' + item->text(1);
    std::map<QString, QString> expected;
    for (const QString& line : repo.git({"ls-tree", "-r", "-t", "-l", second}).split('\n')) {
        // With -l git pads the size with blanks, hence the skipping of empty parts. The fields are
        // mode, type, id and size; the path follows the tab.
        const QStringList fields = line.section('\t', 0, 0).split(' ', Qt::SkipEmptyParts);
        const QString path = line.section('\t', 1);
        // The size is added in the file branch only. Folder a gives "Folder " with its trailing
        // blank, matching an empty size column, and a/b/c.txt gives "File 19".
        expected[path] = fields[1] == "tree" ? QStringLiteral("Folder ") : QStringLiteral("File ") + fields[3];
    }
    EXPECT_EQ(shown, expected);
}

// With no parent there is nothing to compare with, so the call returns false although the label
// and inspector have moved on. The tree and shownCommit must stay together on the earlier commit.
TEST_F(CommitViewTest, ARootCommitUpdatesLabelAndInspectorButLeavesTheTree) {
    ASSERT_TRUE(show(second));
    const int shownItems = explorer.ui->treeWidget->topLevelItemCount();
    LogCapture log;
    EXPECT_FALSE(show(root));
    EXPECT_EQ(explorer.ui->labelCommit->text(), root.left(8));
    EXPECT_EQ(headerOf(inspector), root.left(8));
    EXPECT_EQ(explorer.ui->treeWidget->topLevelItemCount(), shownItems);
    EXPECT_EQ(explorer.fileTreeState.shownCommit, second.toLatin1());
    EXPECT_THAT(log.info(), Contains(("No parent commit found for: " + root + "\n").toStdString()));
}

TEST_F(CommitViewTest, UnknownOrMalformedIdsAreRefused) {
    LogCapture log;
    EXPECT_FALSE(show("nothex"));
    EXPECT_THAT(log.info(), Contains("Invalid commit hash: nothex\n"));
    // Git itself would accept twelve digits as an abbreviation; the explorer wants the full id.
    EXPECT_FALSE(show(second.left(12)));
    // Well formed, but no such object exists, so this gets past the format check and fails at the
    // lookup.
    EXPECT_FALSE(show(QString(40, '1')));
    EXPECT_THAT(log.info(), Contains("Commit not found: " + std::string(40, '1') + "\n"));
    EXPECT_EQ(explorer.repoDepth, 0);
}

// Amend is offered only for a HEAD commit that the upstream does not hold.
TEST_F(CommitViewTest, AmendIsOfferedOnlyForAnUnpushedHead) {
    using Editor = CommitInspectorWidget::Editor;
    repo.remote("origin", home.folder("origin"));
    // These two settings name the upstream of main. The cases then move refs/remotes/origin/main
    // by hand, so no push is needed for any state.
    repo.git({"config", "branch.main.remote", "origin"});
    repo.git({"config", "branch.main.merge", "refs/heads/main"});
    repo.file("third.txt", "3\n").commitAll("third");
    const QString third = repo.head();

    struct Case {
        const char* name;
        QString upstream; // empty: no upstream ref
        QString shown;
        Editor editor;
    };
    const std::vector<Case> cases = {
        {"no upstream", QString(), third, Editor::Amend},
        {"upstream behind", second, third, Editor::Amend},
        {"upstream at HEAD", third, third, Editor::ReadOnly},
        {"not the HEAD commit", QString(), second, Editor::ReadOnly},
    };
    // The last case removes the upstream ref again, so its read-only result comes from second not
    // being HEAD and not from its having been pushed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.upstream.isEmpty())
            brantel::test::runGit(repo.path(), {"update-ref", "-d", "refs/remotes/origin/main"});
        else
            repo.git({"update-ref", "refs/remotes/origin/main", c.upstream});
        ASSERT_TRUE(show(c.shown));
        EXPECT_EQ(inspector.editor(), c.editor);
    }

    // The upstream moved past HEAD (HEAD was pushed, then more was pushed from elsewhere): HEAD is
    // part of the published history and must not be amended.
    repo.branch("later").checkout("later").file("later.txt", "l\n").commitAll("later");
    const QString later = repo.head();
    repo.checkout("main");
    // The upstream now differs from HEAD but has it as an ancestor. A plain test for equal ids
    // would wrongly offer to amend here.
    repo.git({"update-ref", "refs/remotes/origin/main", later});
    ASSERT_TRUE(show(third));
    EXPECT_EQ(inspector.editor(), Editor::ReadOnly);
}

TEST_F(CommitViewTest, AStashIsShownAgainstItsParentInDiffList) {
    // A stash is made of commits, and these need an identity; here it is kept in the repository's
    // own configuration.
    repo.git({"config", "user.name", "Stash Tester"});
    repo.git({"config", "user.email", "stash@example.com"});
    repo.file("top.txt", "t\nstashed\n");
    repo.git({"stash", "push", "-q", "-m", "work"});
    const auto stashes = brantel::explorer::readStashList(str(repo.path()));
    ASSERT_EQ(stashes.size(), 1u);
    // Starts from the other mode, so that the switch to DiffList below can only come from
    // displayStash.
    chooseMode(FileTreeState::DiffTree);

    ASSERT_TRUE(explorer.displayStash(&stashes[0]));
    EXPECT_EQ(explorer.ui->labelCommit->text(), "Stash 0");
    EXPECT_EQ(explorer.ui->labelCommit->toolTip(), repo.git({"rev-parse", "stash@{0}"}));
    EXPECT_EQ(explorer.fileTreeState.viewMode, FileTreeState::DiffList);
    EXPECT_EQ(inspector.editor(), CommitInspectorWidget::Editor::Stash);
    EXPECT_EQ(inspector.shownStashIndex(), 0);
    const auto items = itemsByPath(explorer.ui->treeWidget);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.at("top.txt")->text(7), "+1");

    // The panel's "Update Stash Message" reaches the explorer, which rewrites the stash.
    QObject::connect(&inspector, &CommitInspectorWidget::stashMessageReady, &explorer,
                     &Corvane::updateStashMessage);
    EXPECT_EQ(inspector.findChild<QPushButton*>("pushButtonAmmend")->text(), "Update Stash Message");
    inspector.findChild<QTextEdit*>("textEditMessage")->setPlainText("renamed work");
    // The stash list is read right after the click with no wait, so the rewrite must be finished
    // when click() returns.
    inspector.findChild<QPushButton*>("pushButtonAmmend")->click();
    EXPECT_THAT(repo.git({"stash", "list"}).toStdString(), HasSubstr("renamed work"));

    // The mode stays for the next commit view.
    ASSERT_TRUE(show(second));
    // No mode was chosen since the stash was shown; a row without a parent proves that the flat
    // list is still in force.
    EXPECT_EQ(itemsByPath(explorer.ui->treeWidget).at("a/b/c.txt")->parent(), nullptr);
}

TEST_F(CommitViewTest, TheIndexListingFollowsTheCommitsTree) {
    ASSERT_TRUE(explorer.displayIndexForCommit(second.toLatin1().constData()));
    QStringList shown;
    for (int i = 0; i < explorer.ui->treeWidget->topLevelItemCount(); ++i)
        shown << explorer.ui->treeWidget->topLevelItem(i)->text(0);
    // The lists are compared in order, so the rows must follow git's path order. Without -t git
    // names files only, so folders must not appear.
    EXPECT_EQ(shown, repo.git({"ls-tree", "-r", "--name-only", second}).split('\n'));
    EXPECT_FALSE(explorer.displayIndexForCommit("nothex"));
}

} // namespace
