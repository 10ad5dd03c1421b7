/*
 * Checks that the explorer's file tree says about a working tree what git says. Most cases build a
 * real repository, hand its path to a Corvane, run a refresh to its end and read the rows' texts;
 * the expected values come from git's own output or from tables written by hand. The view mode has
 * to be set before the refresh, because the refresh builds the rows for it. Rows have ten columns:
 * name, size, two times, blob id, its abbreviation, status word, lines added, lines removed and
 * the artifact mark. The later cases call the row and status helpers directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <git2.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ArtifactRules.h"
#include "CommitInspectorWidget.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "DiffWorkdir.h"
#include "FileTreeItems.h"
#include "GitTestSupport.h"
#include "ParallelStatus.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::explorer::FileStatusWord;
using brantel::explorer::fileStatusWord;
using brantel::explorer::FileTreeState;
using brantel::explorer::test::itemsByPath;
using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using brantel::test::runGit;

// A row without children counts as a file, which drops the folder rows of the two tree modes. The
// item pointers still belong to the tree widget, so callers take a new map after a refresh instead
// of keeping an old one.
std::map<QString, QTreeWidgetItem*> filesOf(QTreeWidget* tree) {
    std::map<QString, QTreeWidgetItem*> files;
    for (const auto& [path, item] : itemsByPath(tree))
        if (item->childCount() == 0)
            files[path] = item;
    return files;
}

// Each file row's status word, by path.
std::map<std::string, std::string> wordsOf(QTreeWidget* tree) {
    std::map<std::string, std::string> words;
    for (const auto& [path, item] : filesOf(tree))
        words[path.toStdString()] = item->text(6).toStdString();
    return words;
}

// The tree's word for each tracked change that `git status --porcelain=v2` reports.
std::map<QString, QString> wordsFromGitStatus(const RepoBuilder& repo) {
    // Porcelain v2 separates its fields with spaces, and each kind of line has its path at a
    // different place: field 8 for an ordinary change, 9 for a rename, 10 for an unmerged path.
    // Splitting at spaces therefore needs fixture paths that hold none. Untracked files come as
    // "?" lines, match no branch and stay out of the map, as they stay out of the tree.
    std::map<QString, QString> words;
    for (const QString& line : repo.git({"status", "--porcelain=v2"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ');
        const QString kind = fields.value(0);
        const QString xy = fields.value(1);
        if (kind == "u") {
            words[fields.value(10)] = "conflicted";
        } else if (kind == "2") {
            // A rename line gives the new path, a tab, then the old path, and the row is listed
            // under the new one. Only "R.", a rename with no later edit, has a word of its own;
            // "RM" gives "undefined", the same word that fileStatusWord gives for a renamed file
            // that was then modified.
            words[fields.value(9).section('\t', 0, 0)] = xy == "R." ? "staged for rename" : "undefined";
        } else if (kind == "1") {
            const QString path = fields.value(8);
            // The first letter is the index against HEAD, the second the working tree against the
            // index. Work-tree words need an untouched index, so they compare both letters. For A
            // and M in the index the second letter is ignored: "AM" is still "staged for addition"
            // and "MM" still "staged for modification".
            if (xy == ".M")
                words[path] = "modified";
            else if (xy == ".D")
                words[path] = "deleted";
            else if (xy == ".T")
                words[path] = "type change";
            else if (xy[0] == 'A')
                words[path] = "staged for addition";
            else if (xy[0] == 'M')
                words[path] = "staged for modification";
            else if (xy == "D.")
                words[path] = "tracking removed";
            else if (xy == "T.")
                words[path] = "staged for type change";
            else
                words[path] = "undefined";
        }
    }
    return words;
}

// Plain git diff compares the working tree with the index, so a file that was staged and then
// edited counts its unstaged lines alone: both.txt with one staged and one later line gives "+1".
// A count of zero becomes an empty string because the tree leaves that cell blank, and the "-"
// that git prints for a binary file converts to 0 and ends up blank too.
std::map<QString, std::pair<QString, QString>> columnsFromGitNumstat(const RepoBuilder& repo) {
    std::map<QString, std::pair<QString, QString>> columns;
    for (const QString& line : repo.git({"diff", "--numstat"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        const int added = fields.value(0).toInt();
        const int removed = fields.value(1).toInt();
        columns[fields.value(2)] = {added > 0 ? QStringLiteral("+%1").arg(added) : QString(),
                                    removed > 0 ? QStringLiteral("-%1").arg(removed) : QString()};
    }
    return columns;
}

// One change of each kind a working tree can hold, made on committedBase's tree.
struct ChangeCase {
    // Also the name of the folder in which the case's repository is built, so two cases must not
    // share one.
    const char* name;
    // Runs on a repository that already holds committedBase's commit. It returns void because
    // gtest's ASSERT macros can only be used in functions that return nothing.
    std::function<void(RepoBuilder&)> change;
};

// Each case starts from its own copy of the base tree, so its change may rely on the base's files
// and contents but not on another case. "clean" changes nothing and covers a status without
// entries.
std::vector<ChangeCase> changeCases() {
    return {
        {"clean", [](RepoBuilder&) {}},
        {"edits",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "one\nTWO\nthree\nfour\n").remove("dir/gone.txt");
             // Gives both.txt three different contents, in HEAD, in the index and on disk, so that
             // it has a staged and an unstaged change at once.
             repo.file("both.txt", "b\nstaged\n").stage({"both.txt"}).file("both.txt", "b\nstaged\nand not\n");
             repo.git({"mv", "old.txt", "new.txt"});
             repo.file("added.txt", "added\n").stage({"added.txt"}).file("added.txt", "added\nlater\n");
             // With --cached the file leaves the index but stays on disk, so the path is at once a
             // staged deletion and an untracked file.
             repo.git({"rm", "-q", "--cached", "dir/kept.txt"});
             repo.file("untracked.txt", "u\n");
         }},
        {"moved without git",
         [](RepoBuilder& repo) {
             // The index still names old.txt, so git sees a deleted tracked file and an untracked
             // moved.txt, not a staged rename.
             ASSERT_TRUE(QFile::rename(repo.path() + "/old.txt", repo.path() + "/moved.txt"));
         }},
        {"type and mode",
         [](RepoBuilder& repo) {
             ASSERT_TRUE(QFile::remove(repo.path() + "/a.txt"));
             // Puts a symbolic link where a regular file was, which git reports as a type change.
             // The target is relative to the link's own folder, here the repository's root. The
             // next line changes only a file's mode and leaves its content alone.
             ASSERT_TRUE(QFile::link("both.txt", repo.path() + "/a.txt"));
             repo.setExecutable("dir/kept.txt");
         }},
        {"conflict",
         [](RepoBuilder& repo) {
             repo.branch("other").checkout("other").file("a.txt", "theirs\n").commitAll("theirs");
             repo.checkout("main").file("a.txt", "ours\n").commitAll("ours");
             // Both branches rewrote a.txt from the same base, so the merge has to stop. A
             // non-zero exit code is the wanted result here: it shows that the conflict was left
             // in the index for the listing to find.
             ASSERT_NE(runGit(repo.path(), {"merge", "other"}).exitCode, 0);
         }},
        {"submodule",
         [](RepoBuilder& repo) {
             RepoBuilder inner(repo.path() + "/sub");
             inner.file("s.txt", "s\n").commitAll("first");
             const QString first = inner.head();
             inner.file("s.txt", "s\nt\n").commitAll("second");
             // Writes the submodule straight into the index as a gitlink, mode 160000, which
             // points at the inner repository's first commit. The inner HEAD is already at the
             // second commit and s.txt is edited once more below, so the submodule differs from
             // its record both by commit and by content.
             repo.git({"update-index", "--add", "--cacheinfo", "160000," + first + ",sub"});
             repo.git({"commit", "-q", "-m", "submodule"});
             inner.file("s.txt", "dirty\n");
         }},
    };
}

// The cases in changeCases depend on these names and contents. No two files have the same text, so
// a moved file can be paired with one source only, and dir holds two files, so it still has a
// tracked one after gone.txt is deleted.
void committedBase(RepoBuilder& repo) {
    repo.file("a.txt", "one\ntwo\nthree\n")
        .file("dir/gone.txt", "g\n")
        .file("dir/kept.txt", "k\n")
        .file("old.txt", "rename me\nplease\n")
        .file("both.txt", "b\n")
        .commitAll("first");
}

// gtest makes a new fixture object for each test, so no test sees another's repositories.
class CorvaneIndexTest : public ::testing::Test {
protected:
    QString folder(const QString& name) const { return home.folder(name); }

    // Chooses the view mode as the user does; the box's handlers refresh the tree.
    void chooseMode(Corvane& explorer, int mode) {
        // The box's index and the mode have the same number, which the next line checks. QComboBox
        // reports a change only when the index really differs, so choosing the mode that is
        // already shown starts no refresh; tests that need one then call indexRefreshed
        // themselves.
        explorer.ui->comboBoxFileViewMode->setCurrentIndex(mode);
        ASSERT_EQ(explorer.fileTreeState.viewMode, mode);
        // The working tree's files are read again on the explorer's worker.
        ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    }

    // committedBase's tree in a folder named after the case, with its change made.
    RepoBuilder changedRepo(const ChangeCase& c) const {
        RepoBuilder repo(folder(QString::fromLatin1(c.name)));
        committedBase(repo);
        c.change(repo);
        return repo;
    }

    // A member of the fixture, so it outlives the explorers and repositories that the test bodies
    // declare as locals inside its folders.
    brantel::test::TempHome home;
};

// Takes one working tree with eight changed tracked paths and compares the default view's words
// and line counts with the output of git status and git diff, then checks single cells of chosen
// rows by value.
TEST_F(CorvaneIndexTest, StatusWordsAndLineCountsMatchGit) {
    RepoBuilder repo(folder("mixed"));
    repo.file("a.txt", "one\ntwo\nthree\n")
        .file("dir/sub/c.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n")
        .file("gone.txt", "x\ny\n")
        .file("old.txt", "rename me\nplease\n")
        .file("both.txt", "b\n")
        .file("removed.txt", "r\n")
        .file("conflict.txt", "base\n")
        .commitAll("first");
    // The conflict comes before the other changes, since git refuses to merge while the index
    // holds staged work. The merge stays unfinished, and what follows is staged and edited on top
    // of it.
    repo.branch("other").checkout("other").file("conflict.txt", "theirs\n").commitAll("theirs");
    repo.checkout("main").file("conflict.txt", "ours\n").commitAll("ours");
    ASSERT_NE(runGit(repo.path(), {"merge", "other"}).exitCode, 0);

    repo.file("a.txt", "one\ntwo\nthree\nfour\nfive\nsix\n")
        .file("dir/sub/c.txt", "1\n2\nTHREE\n4\n5\n6\n7\n8\nNINE\n10\n")
        .remove("gone.txt");
    repo.git({"mv", "old.txt", "new.txt"});
    repo.file("both.txt", "b\nstaged\n").stage({"both.txt"}).file("both.txt", "b\nstaged\nand not\n");
    repo.git({"rm", "-q", "removed.txt"});
    repo.file("added.txt", "added\n").stage({"added.txt"}).file("untracked.txt", "u\n");

    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(repo.path()));
    ASSERT_EQ(explorer.fileTreeState.viewMode, FileTreeState::DiffList);
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    // Neither the repository handle nor the index handle may be left on the explorer once a
    // refresh has ended.
    EXPECT_EQ(explorer.threadRepository, nullptr);
    EXPECT_EQ(explorer.indexHandle, nullptr);
    EXPECT_TRUE(explorer.fileTreeState.workingTreeShown);
    EXPECT_EQ(explorer.fileTreeState.shownCommit, "00000000");
    EXPECT_EQ(explorer.ui->labelCommit->text(), "0000");

    const auto files = filesOf(explorer.ui->treeWidget);
    std::map<QString, QString> shown;
    for (const auto& [path, item] : files)
        shown[path] = item->text(6);
    const std::map<QString, QString> expected = wordsFromGitStatus(repo);
    // Comparing whole maps also catches rows too many: untracked.txt is on disk but in neither
    // map.
    EXPECT_EQ(shown, expected);
    // The fixture reaches every word that git can produce here.
    EXPECT_EQ(expected.size(), 8u);
    EXPECT_EQ(expected.at("conflict.txt"), "conflicted");
    EXPECT_EQ(expected.at("new.txt"), "staged for rename");

    const auto numstat = columnsFromGitNumstat(repo);
    for (const auto& [path, item] : files) {
        SCOPED_TRACE(path.toStdString());
        const auto found = numstat.find(path);
        // Files with nothing unstaged, such as removed.txt or added.txt, have no numstat line, and
        // both of their count cells must be blank.
        const std::pair<QString, QString> want =
            found == numstat.end() ? std::pair<QString, QString>() : found->second;
        if (path == "conflict.txt")
            continue; // git prints a combined diff for an unmerged path; libgit2 diffs the index's stages
                      // away
        EXPECT_EQ(item->text(7), want.first);
        EXPECT_EQ(item->text(8), want.second);
    }

    // a.txt grew from three lines to six, which gives "+3". The removed cell is blank for zero,
    // while its tooltip still spells the zero out.
    QTreeWidgetItem* modified = files.at("a.txt");
    EXPECT_EQ(modified->text(7), "+3");
    EXPECT_EQ(modified->text(8), "");
    EXPECT_EQ(modified->foreground(7).color(), QColor(80, 220, 110));
    EXPECT_EQ(modified->toolTip(7), "3 added line(s)");
    EXPECT_EQ(modified->toolTip(8), "0 removed line(s)");
    // A leading colon makes rev-parse name the blob in the index, so the id columns show the
    // staged content and not that of the edited file. Column 5 is its first four characters and a
    // space.
    const QString blob = repo.git({"rev-parse", ":a.txt"});
    EXPECT_EQ(modified->text(4), blob);
    EXPECT_EQ(modified->text(5), blob.left(4) + ' ');
    // The size is that of the file on disk, 28 bytes here, not that of the blob shown beside it.
    EXPECT_EQ(modified->text(1), QString::number(QFile(repo.path() + "/a.txt").size()));
    EXPECT_FALSE(modified->text(3).isEmpty());
    EXPECT_EQ(files.at("dir/sub/c.txt")->foreground(8).color(), QColor(255, 95, 95));
    // A file deleted from disk has no modification time to show, so the cell stays empty.
    EXPECT_TRUE(files.at("gone.txt")->text(3).isEmpty());
}

// Every row of an item and its children, in the order shown: depth, then each column's text.
void appendRows(const QTreeWidgetItem* item, int depth, std::vector<std::string>& rows) {
    // The depth goes in front so that equal names under different parents give different strings.
    // A parent is written before its children, so comparing two such lists compares nesting and
    // order as well as texts.
    std::string row = std::to_string(depth);
    for (int column = 0; column < item->columnCount(); ++column)
        row += " | " + item->text(column).toStdString();
    rows.push_back(row);
    for (int child = 0; child < item->childCount(); ++child)
        appendRows(item->child(child), depth + 1, rows);
}

// The listings of every file read only the changed entries and take the other tracked paths as
// current: the rows, their order and their texts are those of the status that lists every file.
TEST_F(CorvaneIndexTest, ListingsOfEveryFileShowTheRowsOfTheWholeStatus) {
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.name);
        RepoBuilder repo = changedRepo(c);
        Corvane explorer(nullptr, false);
        explorer.setLocalPath(str(repo.path()));
        for (int mode : {int(FileTreeState::FileTree), int(FileTreeState::FileList)}) {
            SCOPED_TRACE(mode);
            // Set directly and not through the combo box, so the one refresh that counts is the
            // one started on the next line.
            explorer.fileTreeState.viewMode = mode;
            ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
            std::vector<std::string> shown;
            QTreeWidget* tree = explorer.ui->treeWidget;
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                appendRows(tree->topLevelItem(i), 0, shown);

            git_repository* raw = nullptr;
            ASSERT_EQ(git_repository_open(&raw, repo.path().toUtf8().constData()), 0);
            std::unique_ptr<git_repository, decltype(&git_repository_free)> repository(raw, git_repository_free);
            // The reference rows are built by a direct call with the whole repository, while the
            // shown ones came through the refresh. Nobody puts these items into a tree, so the
            // test owns them and deletes them below; deleting an item also deletes its children.
            const QList<QTreeWidgetItem*> whole = explorer.buildFileTreeItems(raw, mode, repo.path(), explorer.fileTreeState);
            std::vector<std::string> expected;
            for (const QTreeWidgetItem* item : whole)
                appendRows(item, 0, expected);
            qDeleteAll(whole);
            EXPECT_THAT(shown, ::testing::ElementsAreArray(expected));
            // Two empty listings would be equal too. The base tree has five files, so a listing of
            // fewer than four rows means that nothing useful was compared.
            EXPECT_GE(shown.size(), 4u);
        }
    }
}

TEST_F(CorvaneIndexTest, TheFourViewModes) {
    RepoBuilder repo(folder("modes"));
    repo.file("a/b/c.txt", "c\n").file("a/keep.txt", "k\n").file("top.txt", "t\n").commitAll("first");
    repo.file("a/b/c.txt", "c\nmore\n");
    QString error;
    // Marks the folder a/b, and with it what lies below, as artifacts. The rule is written before
    // the explorer gets the path, so the first refresh already finds it.
    ASSERT_TRUE(brantel::explorer::writeArtifactRules(repo.path(), {"a/b/"}, &error)) << error.toStdString();

    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(repo.path()));
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    QTreeWidget* tree = explorer.ui->treeWidget;
    const QString blob = repo.git({"rev-parse", ":a/b/c.txt"});

    struct Mode {
        int mode;
        std::vector<QString> topLevel;
        std::map<QString, QString> words; // files and their words
        // Looked at in the two tree modes only, as the flat ones have no folder rows to open.
        bool expanded;
    };
    const std::vector<Mode> modes = {
        {FileTreeState::DiffTree, {"a"}, {{"a/b/c.txt", "modified"}}, true},
        {FileTreeState::DiffList, {"a/b/c.txt"}, {{"a/b/c.txt", "modified"}}, false},
        {FileTreeState::FileTree,
         {"a", "top.txt"},
         {{"a/b/c.txt", "modified"}, {"a/keep.txt", "current"}, {"top.txt", "current"}},
         false},
        {FileTreeState::FileList,
         {"a/b/c.txt", "a/keep.txt", "top.txt"},
         {{"a/b/c.txt", "modified"}, {"a/keep.txt", "current"}, {"top.txt", "current"}},
         false},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        chooseMode(explorer, m.mode);
        std::vector<QString> topLevel;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            topLevel.push_back(tree->topLevelItem(i)->text(0));
        // The names are sorted because this case checks which rows are at the top, not their
        // order.
        std::sort(topLevel.begin(), topLevel.end());
        EXPECT_EQ(topLevel, m.topLevel);

        const auto files = filesOf(tree);
        std::map<QString, QString> words;
        for (const auto& [path, item] : files)
            words[path] = item->text(6);
        EXPECT_EQ(words, m.words);

        // Looked up again for each mode, because choosing a mode rebuilds the rows and the earlier
        // pointers are of no use after that.
        const auto items = itemsByPath(tree);
        QTreeWidgetItem* changed = items.at("a/b/c.txt");
        const bool hierarchical = m.mode == FileTreeState::DiffTree || m.mode == FileTreeState::FileTree;
        // The SHA columns belong to top-level modified files only.
        EXPECT_EQ(changed->text(4), hierarchical ? QString() : blob);
        EXPECT_EQ(changed->text(9), "artifact");
        EXPECT_EQ(changed->text(7), "+1");
        if (hierarchical) {
            // The rule "a/b/" marks the folder itself and the files in it but not its parent "a",
            // nor a/keep.txt beside it.
            EXPECT_EQ(items.at("a/b")->text(9), "artifact");
            EXPECT_EQ(items.at("a")->text(9), "");
            EXPECT_EQ(items.at("a")->isExpanded(), m.expanded);
            EXPECT_EQ(items.at("a/b")->isExpanded(), m.expanded);
        }
        if (m.words.count("a/keep.txt")) {
            EXPECT_EQ(items.at("a/keep.txt")->text(9), "");
        }
    }

    // "staged for addition" paths, each once, case-insensitively sorted, through the folders.
    repo.file("B.txt", "b\n")
        .file("a/new.txt", "n\n")
        .file("c.txt", "c\n")
        .stage({"B.txt", "a/new.txt", "c.txt"});
    // The loop ended in FileList, so this is a real change of mode and its refresh picks up the
    // files just staged. The order expected below tells the two kinds of sorting apart: by bytes
    // B.txt would come before a/new.txt. The full path is expected in the tree mode too, where the
    // row itself shows only "new.txt".
    chooseMode(explorer, FileTreeState::DiffTree);
    EXPECT_EQ(explorer.collectFilesByStatus("staged for addition"),
              (QStringList{"a/new.txt", "B.txt", "c.txt"}));
    chooseMode(explorer, FileTreeState::DiffList);
    EXPECT_EQ(explorer.collectFilesByStatus("staged for addition"),
              (QStringList{"a/new.txt", "B.txt", "c.txt"}));
}

// The flat views' status words for each kind of change, with every tracked file listed and
// with only the changed ones; the top-level rows of a tree view hold the same.
TEST_F(CorvaneIndexTest, FlatRowsShowTheWordOfEachKindOfChange) {
    RepoBuilder repo(folder("flat words"));
    repo.file("current.txt", "c\n")
        .file("modified.txt", "m\n")
        .file("dir/modified.txt", "m\n")
        .file("mode.txt", "x\n")
        .file("gone.txt", "the same content\nas a modified file gets\n")
        .file("removed.txt", "r\n")
        .file("staged-old.txt", "staged rename\nof this file\n")
        .file("moved-old.txt", "renamed in the work tree\nwithout git\n")
        .file("both.txt", "b\n")
        .file("link.txt", "l\n")
        .file("conflict.txt", "base\n")
        .commitAll("first");
    repo.branch("other").checkout("other").file("conflict.txt", "theirs\n").commitAll("theirs");
    repo.checkout("main").file("conflict.txt", "ours\n").commitAll("ours");
    ASSERT_NE(runGit(repo.path(), {"merge", "other"}).exitCode, 0);

    // Changing only the executable bit of mode.txt has to give "modified", even though its content
    // is the same.
    repo.file("modified.txt", "m\nmore\n").file("dir/modified.txt", "m\nmore\n").setExecutable("mode.txt");
    // A modified file with a deleted file's content stays modified: only added and deleted files
    // pair into renames.
    repo.remove("gone.txt").file("modified.txt", "the same content\nas a modified file gets\n");
    repo.git({"rm", "-q", "removed.txt"});
    repo.git({"mv", "staged-old.txt", "staged-new.txt"});
    ASSERT_TRUE(QFile::rename(repo.path() + "/moved-old.txt", repo.path() + "/moved-new.txt"));
    repo.file("both.txt", "b\nstaged\n").stage({"both.txt"}).file("both.txt", "b\nstaged\nand not\n");
    repo.file("added.txt", "added\n").stage({"added.txt"}).file("untracked.txt", "u\n");
    ASSERT_TRUE(QFile::remove(repo.path() + "/link.txt"));
    ASSERT_TRUE(QFile::link("current.txt", repo.path() + "/link.txt"));

    const std::map<std::string, std::string> changed = {
        {"modified.txt", "modified"},
        {"dir/modified.txt", "modified"},
        {"mode.txt", "modified"},
        {"gone.txt", "deleted"},
        {"removed.txt", "tracking removed"},
        {"staged-new.txt", "staged for rename"},
        // Untracked files are not listed, so a move without git shows as its deletion.
        {"moved-old.txt", "deleted"},
        {"both.txt", "staged for modification"},
        {"added.txt", "staged for addition"},
        {"link.txt", "type change"},
        {"conflict.txt", "conflicted"},
    };
    // The two listings differ by the one unchanged file: FileList shows it as "current", DiffList
    // leaves it out.
    std::map<std::string, std::string> everyFile = changed;
    everyFile["current.txt"] = "current";

    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(repo.path()));
    for (const auto& [mode, expected] : {std::pair{int(FileTreeState::FileList), everyFile},
                                         std::pair{int(FileTreeState::DiffList), changed}}) {
        SCOPED_TRACE(mode);
        chooseMode(explorer, mode);
        ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
        EXPECT_EQ(wordsOf(explorer.ui->treeWidget), expected);
    }
    chooseMode(explorer, FileTreeState::FileTree);
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    const auto items = itemsByPath(explorer.ui->treeWidget);
    for (const char* path : {"modified.txt", "dir/modified.txt", "current.txt"}) {
        // std::map's at() throws for a missing key, so the row's presence is asserted first and a
        // missing row fails with its path.
        ASSERT_TRUE(items.count(path)) << path;
        EXPECT_EQ(items.at(path)->text(6).toStdString(), everyFile.at(path)) << path;
    }
}

// On an index that ignores case, a path also names the files that differ from it in case only;
// git_status_file calls that ambiguous, and the row shows the word it has always shown then.
TEST_F(CorvaneIndexTest, FlatRowsOfAnIndexThatIgnoresCase) {
    RepoBuilder repo(folder("ignoring case"));
    repo.git({"config", "core.ignorecase", "true"});
    repo.file("Case.txt", "c\n").file("plain.txt", "p\n").commitAll("first");
    // Where the file system tells case apart, CASE.txt is a second, untracked file next to the
    // tracked Case.txt. Case.txt really has changed, yet its expected word is "current" because
    // the lookup by path is ambiguous. plain.txt has the same kind of edit and no such neighbour,
    // so it shows that the ordinary lookup still works on this index.
    repo.file("Case.txt", "c\nmore\n").file("plain.txt", "p\nmore\n").file("CASE.txt", "another file\n");

    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(repo.path()));
    chooseMode(explorer, FileTreeState::FileList);
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    EXPECT_EQ(wordsOf(explorer.ui->treeWidget),
              (std::map<std::string, std::string>{{"Case.txt", "current"}, {"plain.txt", "modified"}}));
}

// Every role of every column of each row, with the file times and the blob id as placeholders:
// the rows a refresh builds, in each mode, down to which cells hold no value at all.
std::vector<std::string> rowRoles(QTreeWidget* tree, const QString& blob) {
    std::vector<std::string> rows;
    for (const auto& [path, item] : itemsByPath(tree)) {
        std::string row = path.toStdString() + " columns " + std::to_string(item->columnCount());
        for (int column = 0; column < 10; ++column) {
            // The order of this list is the order of the cells in the output, so column 7 prints
            // its roles as 0, 7, 9 and 3. The expected table depends on it.
            for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole), int(Qt::ForegroundRole),
                             int(Qt::ToolTipRole), int(Qt::FontRole)}) {
                const QVariant value = item->data(column, role);
                // A cell that was never set is left out, while one set to an empty string is
                // printed as "9/0=QString:". The table can therefore tell a blank text from no
                // value at all.
                if (!value.isValid())
                    continue;
                QString text = value.toString();
                // The alignment is printed as its flag value; 130 is AlignRight (2) together with
                // AlignVCenter (128).
                if (role == Qt::TextAlignmentRole)
                    text = QString::number(value.toInt());
                else if (role == Qt::ForegroundRole)
                    text = value.value<QBrush>().color().name();
                else if (role == Qt::FontRole)
                    text = value.value<QFont>().family();
                else if (column == 2 || column == 3)
                    text = text.isEmpty() ? text : QStringLiteral("time");
                // The id depends on the content and git's hash, so names stand in for it. The
                // abbreviation is matched with its trailing space, which keeps it from matching
                // the first four characters inside a full id.
                text.replace(blob, QStringLiteral("blob")).replace(blob.left(4) + ' ', QStringLiteral("abbrev"));
                row += " " + std::to_string(column) + "/" + std::to_string(role) + "=" + value.typeName() + ":" +
                       text.toStdString();
            }
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(CorvaneIndexTest, RowsHoldTheSameRolesInEveryMode) {
    RepoBuilder repo(folder("roles"));
    repo.file("a/b/c.txt", "c\n").file("a/keep.txt", "k\n").file("gone.txt", "g\n").file("top.txt", "t\n");
    repo.commitAll("first");
    repo.file("a/b/c.txt", "c\nmore\n").remove("gone.txt").file("new.txt", "n\n").stage({"new.txt"});
    QString error;
    ASSERT_TRUE(brantel::explorer::writeArtifactRules(repo.path(), {"a/b/"}, &error)) << error.toStdString();
    const QString blob = repo.git({"rev-parse", ":a/b/c.txt"});

    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(repo.path()));
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    std::vector<std::string> shown;
    // In the order of their numbers, which prefix the rows. The explorer starts in DiffList, so
    // each choice, the first included, is a change that refreshes the tree.
    for (int mode : {int(FileTreeState::DiffTree), int(FileTreeState::DiffList), int(FileTreeState::FileTree),
                     int(FileTreeState::FileList)}) {
        chooseMode(explorer, mode);
        for (const std::string& row : rowRoles(explorer.ui->treeWidget, blob))
            shown.push_back(std::to_string(mode) + " " + row);
    }
    // Mode, path, column count, then column/role=type:value for each role that holds a value.
    const std::vector<std::string> expected = {
        "0 a columns 10 0/0=QString:a 9/0=QString:",
        "0 a/b columns 10 0/0=QString:b 9/0=QString:artifact",
        "0 a/b/c.txt columns 10 0/0=QString:c.txt 1/0=QString:7 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:modified 7/0=QString:+1 7/7=QFlags<Qt::AlignmentFlag>:130 7/9=QBrush:#50dc6e 7/3=QString:1 added line(s) 8/7=QFlags<Qt::AlignmentFlag>:130 8/3=QString:0 removed line(s) 9/0=QString:artifact",
        "0 gone.txt columns 10 0/0=QString:gone.txt 1/0=QString:0 1/7=QFlags<Qt::AlignmentFlag>:130 6/0=QString:deleted 7/7=QFlags<Qt::AlignmentFlag>:130 7/3=QString:0 added line(s) 8/0=QString:-1 8/7=QFlags<Qt::AlignmentFlag>:130 8/9=QBrush:#ff5f5f 8/3=QString:1 removed line(s) 9/0=QString:",
        "0 new.txt columns 10 0/0=QString:new.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:staged for addition 9/0=QString:",
        "1 a/b/c.txt columns 10 0/0=QString:a/b/c.txt 1/0=QString:7 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 4/0=QString:blob 4/7=QFlags<Qt::AlignmentFlag>:130 4/6=QFont:Consolas 5/0=QString:abbrev 5/6=QFont:Consolas 6/0=QString:modified 7/0=QString:+1 7/7=QFlags<Qt::AlignmentFlag>:130 7/9=QBrush:#50dc6e 7/3=QString:1 added line(s) 8/7=QFlags<Qt::AlignmentFlag>:130 8/3=QString:0 removed line(s) 9/0=QString:artifact",
        "1 gone.txt columns 10 0/0=QString:gone.txt 1/0=QString:0 1/7=QFlags<Qt::AlignmentFlag>:130 6/0=QString:deleted 7/7=QFlags<Qt::AlignmentFlag>:130 7/3=QString:0 added line(s) 8/0=QString:-1 8/7=QFlags<Qt::AlignmentFlag>:130 8/9=QBrush:#ff5f5f 8/3=QString:1 removed line(s) 9/0=QString:",
        "1 new.txt columns 10 0/0=QString:new.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:staged for addition 9/0=QString:",
        "2 a columns 10 0/0=QString:a 9/0=QString:",
        "2 a/b columns 10 0/0=QString:b 9/0=QString:artifact",
        "2 a/b/c.txt columns 10 0/0=QString:c.txt 1/0=QString:7 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:modified 7/0=QString:+1 7/7=QFlags<Qt::AlignmentFlag>:130 7/9=QBrush:#50dc6e 7/3=QString:1 added line(s) 8/7=QFlags<Qt::AlignmentFlag>:130 8/3=QString:0 removed line(s) 9/0=QString:artifact",
        "2 a/keep.txt columns 10 0/0=QString:keep.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:current 9/0=QString:",
        "2 gone.txt columns 10 0/0=QString:gone.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 6/0=QString:deleted 7/7=QFlags<Qt::AlignmentFlag>:130 7/3=QString:0 added line(s) 8/0=QString:-1 8/7=QFlags<Qt::AlignmentFlag>:130 8/9=QBrush:#ff5f5f 8/3=QString:1 removed line(s) 9/0=QString:",
        "2 new.txt columns 10 0/0=QString:new.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:staged for addition 9/0=QString:",
        "2 top.txt columns 10 0/0=QString:top.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:current 9/0=QString:",
        "3 a/b/c.txt columns 10 0/0=QString:a/b/c.txt 1/0=QString:7 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 4/0=QString:blob 4/7=QFlags<Qt::AlignmentFlag>:130 4/6=QFont:Consolas 5/0=QString:abbrev 5/6=QFont:Consolas 6/0=QString:modified 7/0=QString:+1 7/7=QFlags<Qt::AlignmentFlag>:130 7/9=QBrush:#50dc6e 7/3=QString:1 added line(s) 8/7=QFlags<Qt::AlignmentFlag>:130 8/3=QString:0 removed line(s) 9/0=QString:artifact",
        "3 a/keep.txt columns 10 0/0=QString:a/keep.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:current 9/0=QString:",
        "3 gone.txt columns 10 0/0=QString:gone.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 6/0=QString:deleted 7/7=QFlags<Qt::AlignmentFlag>:130 7/3=QString:0 added line(s) 8/0=QString:-1 8/7=QFlags<Qt::AlignmentFlag>:130 8/9=QBrush:#ff5f5f 8/3=QString:1 removed line(s) 9/0=QString:",
        "3 new.txt columns 10 0/0=QString:new.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:staged for addition 9/0=QString:",
        "3 top.txt columns 10 0/0=QString:top.txt 1/0=QString:2 1/7=QFlags<Qt::AlignmentFlag>:130 2/0=QString:time 3/0=QString:time 6/0=QString:current 9/0=QString:",
    };
    // The table fixes differences between modes that are easily lost. The deleted gone.txt has
    // size 0 in modes 0 and 1 but 2 in modes 2 and 3, the length of its committed text. The id
    // cells are filled for a/b/c.txt in the flat modes 1 and 3 only. Modified and deleted rows
    // have alignment and tooltips in both count columns even where a count is blank, while current
    // and newly staged rows hold nothing there.
    EXPECT_EQ(shown, expected);
}

TEST_F(CorvaneIndexTest, RefusesEmptyWorkingFoldersAndListsAnUnbornBranch) {
    // An unborn branch lists what its first commit takes.
    RepoBuilder unborn(folder("unborn"));
    // Without a commit there is no HEAD to compare with, so each staged file counts as an
    // addition.
    unborn.file("a.txt", "a\n").stage();
    {
        Corvane explorer(nullptr, false);
        explorer.setLocalPath(str(unborn.path()));
        ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
        ASSERT_EQ(explorer.ui->treeWidget->topLevelItemCount(), 1);
        EXPECT_EQ(explorer.ui->treeWidget->topLevelItem(0)->text(0), "a.txt");
        EXPECT_EQ(explorer.ui->treeWidget->topLevelItem(0)->text(6), "staged for addition");
    }
    RepoBuilder onlyGitree(folder("gitree"));
    onlyGitree.file(".gitree", "x\n").commitAll("first");

    for (const QString& path : {onlyGitree.path()}) {
        SCOPED_TRACE(path.toStdString());
        Corvane explorer(nullptr, false);
        // A row placed by hand before the path is set; the tree takes ownership of it. It shows
        // whether a refused refresh touches the rows that are already there.
        auto* kept = new QTreeWidgetItem(QStringList{"kept"});
        explorer.ui->treeWidget->addTopLevelItem(kept);
        explorer.setLocalPath(str(path));
        // A folder whose only file is .gitree counts as empty: updateIndex returns false, leaves
        // no repository handle open and does not clear the tree. Comparing the pointer below shows
        // that the row is the same object and not one rebuilt with the same text.
        EXPECT_FALSE(explorer.updateIndex());
        EXPECT_EQ(explorer.threadRepository, nullptr);
        ASSERT_EQ(explorer.ui->treeWidget->topLevelItemCount(), 1);
        EXPECT_EQ(explorer.ui->treeWidget->topLevelItem(0), kept);
    }
}

TEST_F(CorvaneIndexTest, HandsTheInspectorThePendingCommit) {
    RepoBuilder repo(folder("inspector"));
    repo.file("a.txt", "a\n").commitAll("first");
    repo.file("a.txt", "a\nb\n").file("new.txt", "n\n").stage({"new.txt"});

    Corvane explorer(nullptr, false);
    brantel::ai::CommitInspectorWidget inspector;
    // Set before the refresh, since the refresh is what passes the path, the staged files and the
    // diff on to the inspector.
    explorer.setCommitInspector(&inspector);
    explorer.setLocalPath(str(repo.path()));
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    EXPECT_EQ(inspector.repositoryPath, repo.path());
    // a.txt was edited but not staged, so it appears in the diff and not in this list; new.txt is
    // the other way round.
    EXPECT_EQ(inspector.stagedFiles(), QStringList{"new.txt"});
    // RepoBuilder::git returns the output without its final newline, which is put back here.
    EXPECT_EQ(inspector.diffText(), repo.git({"diff"}) + '\n');
    EXPECT_EQ(inspector.conflictCount(), 0);
}

TEST_F(CorvaneIndexTest, ShaViewTogglesTheIdColumn) {
    Corvane explorer(nullptr, false);
    QTreeWidget* tree = explorer.ui->treeWidget;
    // The full id column starts out hidden, and two calls of shaView bring it back to that state.
    // No repository is needed.
    ASSERT_TRUE(tree->isColumnHidden(4));
    explorer.shaView();
    EXPECT_FALSE(tree->isColumnHidden(4));
    explorer.shaView();
    EXPECT_TRUE(tree->isColumnHidden(4));
}

TEST(FileStatusWord, FlagCombinationsGiveTheirWords) {
    // The four paths are all different, so the path in the result shows which delta was used and
    // which side of it.
    git_diff_delta indexSide{};
    indexSide.old_file.path = "old/path.txt";
    indexSide.new_file.path = "index/path.txt";
    git_diff_delta workingSide{};
    workingSide.old_file.path = "work/old.txt";
    workingSide.new_file.path = "work/new.txt";

    struct Case {
        // Flags may be combined. A staged addition or modification wins over a later change in the
        // working tree, but a staged rename that was modified afterwards has no word and gives
        // "undefined". Deletions take the old path, since the new side no longer holds the file,
        // and a deletion in the index alone reads "tracking removed" while one on both sides reads
        // "staged for deletion".
        unsigned int flags;
        const char* word;
        const char* path;
    };
    const std::vector<Case> cases = {
        {GIT_STATUS_WT_NEW, "new", "work/new.txt"},
        {GIT_STATUS_WT_DELETED, "deleted", "work/old.txt"},
        {GIT_STATUS_WT_TYPECHANGE, "type change", "work/new.txt"},
        {GIT_STATUS_WT_RENAMED, "renamed", "work/new.txt"},
        {GIT_STATUS_WT_UNREADABLE, "unreadable", "work/new.txt"},
        {GIT_STATUS_INDEX_NEW | GIT_STATUS_WT_MODIFIED, "staged for addition", "index/path.txt"},
        {GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_WT_DELETED, "staged for modification", "index/path.txt"},
        {GIT_STATUS_INDEX_RENAMED, "staged for rename", "index/path.txt"},
        {GIT_STATUS_INDEX_TYPECHANGE, "staged for type change", "index/path.txt"},
        {GIT_STATUS_IGNORED, "ignored", "work/new.txt"},
        {GIT_STATUS_CONFLICTED, "conflicted", "index/path.txt"},
        {GIT_STATUS_CURRENT, "current", "index/path.txt"},
        {GIT_STATUS_INDEX_RENAMED | GIT_STATUS_WT_MODIFIED, "undefined", "index/path.txt"},
        {GIT_STATUS_INDEX_DELETED | GIT_STATUS_WT_DELETED, "staged for deletion", "old/path.txt"},
        {GIT_STATUS_INDEX_DELETED, "tracking removed", "old/path.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        git_status_entry entry{};
        // A combination of flags is not one of the enumerators, hence the cast.
        entry.status = static_cast<git_status_t>(c.flags);
        entry.head_to_index = &indexSide;
        entry.index_to_workdir = &workingSide;
        const FileStatusWord word = fileStatusWord(entry);
        EXPECT_EQ(word.word.toStdString(), c.word);
        EXPECT_EQ(word.path.toByteArray().toStdString(), c.path);
        // No case in the table carries a blob id. GIT_STATUS_WT_MODIFIED alone does, so it is left
        // out of the table and checked below.
        EXPECT_TRUE(word.blobId.isEmpty());
    }

    // Without an index side the working side names the path; a modified file carries its index blob.
    git_status_entry entry{};
    entry.status = GIT_STATUS_CONFLICTED;
    entry.index_to_workdir = &workingSide;
    EXPECT_EQ(fileStatusWord(entry).path, "work/new.txt");
    // In the delta from index to working tree the old file is the index's version, so its id is
    // the staged blob.
    git_oid_fromstr(&workingSide.old_file.id, "0123456789abcdef0123456789abcdef01234567");
    entry.status = GIT_STATUS_WT_MODIFIED;
    EXPECT_EQ(fileStatusWord(entry).blobId, "0123456789abcdef0123456789abcdef01234567");
}

TEST(FileTreeItems, ArtifactPathsMatchFoldersAndExactFiles) {
    // A rule with a final slash covers the folder's own name, with or without the slash, and what
    // lies below it, but not "builds/", which only begins alike. A rule without one matches that
    // exact path only, so "a/notes.txt" is no match. The empty rule must match nothing, although
    // each path begins with an empty string.
    const QSet<QString> rules = {"build/", "notes.txt", ""};
    struct Case {
        const char* path;
        bool artifact;
    };
    const std::vector<Case> cases = {
        {"build", true},       {"build/", true},    {"build/out/x.o", true}, {"./build/x.o", true},
        {"builds/x.o", false}, {"notes.txt", true}, {"a/notes.txt", false},  {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brantel::explorer::isArtifactPath(rules, c.path), c.artifact) << c.path;
}

// The one-stat reader gives the columns QFileInfo and QDateTime give, in more than one zone,
// and leaves folders and missing files alone.
TEST(FileTreeItems, FileInfoColumnsAgreeWithQFileInfo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.path() + "/sub/a.txt");
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/sub"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("twelve bytes");
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2021, 7, 4), QTime(23, 30, 5), Qt::UTC),
                                 QFileDevice::FileModificationTime));
    file.close();
    // Changing TZ affects the whole process, so the old value is kept and put back after the loop.
    // qgetenv gives a null array for an unset variable, which tells unset apart from set but
    // empty.
    const QByteArray zone = qgetenv("TZ");
    // POSIX zone strings carry their own rules and need no zone database. Their sign counts
    // westwards, so JST-9 is nine hours ahead of UTC; the middle one changes to daylight time
    // between March and November.
    for (const char* tz : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9"}) {
        SCOPED_TRACE(tz);
        qputenv("TZ", tz);
        QTreeWidgetItem item;
        brantel::explorer::applyFileInfoToItem(&item, folder.path(), "sub/a.txt");
        const QFileInfo info(file.fileName());
        EXPECT_EQ(item.text(1), "12");
        // Column 2 is the birth time where the file system records one and the time of the last
        // metadata change where it does not.
        EXPECT_EQ(item.text(2), brantel::explorer::formatFileTime(info.birthTime().isValid() ? info.birthTime()
                                                                                          : info.metadataChangeTime()));
        EXPECT_EQ(item.text(3), brantel::explorer::formatFileTime(info.lastModified()));
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    QTreeWidgetItem untouched;
    brantel::explorer::applyFileInfoToItem(&untouched, folder.path(), "sub");
    brantel::explorer::applyFileInfoToItem(&untouched, folder.path(), "missing.txt");
    // An empty root leaves the cells blank too, even for a path that exists under the real folder.
    brantel::explorer::applyFileInfoToItem(&untouched, QString(), "sub/a.txt");
    for (int column = 1; column <= 3; ++column)
        EXPECT_TRUE(untouched.text(column).isEmpty()) << column;
}

// The stats read ahead, folder by folder, give each row the columns a lookup of the whole path
// gives: files at the top and below, missing files and folders, folders, links.
TEST(FileTreeItems, StatsReadAheadAgreeWithEachFileRead) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.path();
    ASSERT_TRUE(QDir().mkpath(root + "/sub/deeper"));
    for (const char* name : {"top.txt", "sub/a.txt", "sub/deeper/b.txt"}) {
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    // Link targets are relative to the link's own folder. "linked" leads to the folder sub, so
    // files can be reached through it, while sub/dangling points at a file that is not there.
    ASSERT_TRUE(QFile::link("sub", root + "/linked"));
    ASSERT_TRUE(QFile::link("missing.txt", root + "/sub/dangling"));
    // The list is unsorted and names sub/a.txt twice, and "top.txt/under" uses a file as though it
    // were a folder. Each of these has to give the same cells as a separate lookup.
    const std::vector<std::string> paths = {"top.txt",        "sub/a.txt",         "sub/deeper/b.txt",
                                            "sub/missing.txt", "nofolder/x.txt",    "sub/deeper",
                                            "linked/a.txt",    "sub/dangling",      "top.txt/under",
                                            "sub/a.txt",       "linked/deeper/b.txt"};
    brantel::explorer::FileInfoReader ahead(root);
    // The stats have to be handed over with useStats before apply is called. The second reader
    // gets none and so looks each path up by itself, which makes it the reference.
    ahead.useStats(ahead.statAhead(paths));
    brantel::explorer::FileInfoReader each(root);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        QTreeWidgetItem fromAhead, fromEach;
        ahead.apply(&fromAhead, QString::fromStdString(path));
        each.apply(&fromEach, QString::fromStdString(path));
        for (int column = 1; column <= 3; ++column)
            EXPECT_EQ(fromAhead.text(column), fromEach.text(column)) << column;
        // Only regular files get columns, also when reached through a linked folder. Folders, the
        // dangling link and paths that do not exist stay blank.
        const bool shown = path == "top.txt" || path == "sub/a.txt" || path == "sub/deeper/b.txt" ||
                           path == "linked/a.txt" || path == "linked/deeper/b.txt";
        EXPECT_EQ(!fromAhead.text(3).isEmpty(), shown);
    }
}

// Read ahead on several threads, each over a stretch of the sorted paths, the stats are those of
// one thread, path for path: stretches that start inside a folder, files of many sizes among
// missing ones.
TEST(FileTreeItems, StatsReadOnSeveralThreadsAreThoseOfOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<std::string> paths;
    for (int d = 0; d < 30; ++d) {
        ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/d%1").arg(d)));
        for (int f = 0; f < 300; ++f) {
            const QString name = QStringLiteral("d%1/f%2.txt").arg(d).arg(f);
            paths.push_back(name.toStdString());
            // Every seventh file exists, f0 to f294, which is 43 in each folder, and its size d +
            // f varies from file to file, so a stat stored at the wrong place is likely to show.
            // d0/f0.txt is empty and must still count as shown.
            if (f % 7 == 0) {
                QFile file(folder.path() + '/' + name);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(d + f, 'x'));
            }
        }
    }
    // The stretches are cut from a sorted list, and the loop above made the paths in numeric
    // order, where f2.txt comes before f10.txt.
    std::sort(paths.begin(), paths.end());
    const brantel::explorer::FileInfoReader reader(folder.path());
    const brantel::explorer::FileInfoReader::FileStats one = reader.statAhead(paths, 1);
    const brantel::explorer::FileInfoReader::FileStats several = reader.statAhead(paths, 4);
    ASSERT_EQ(several.paths, one.paths);
    // Asserted before the loop because stats[i] is read as the answer for paths[i].
    ASSERT_EQ(several.stats.size(), paths.size());
    int shown = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(several.stats[i].shown, one.stats[i].shown);
        EXPECT_EQ(several.stats[i].size, one.stats[i].size);
        EXPECT_EQ(several.stats[i].modifiedSeconds, one.stats[i].modifiedSeconds);
        shown += one.stats[i].shown ? 1 : 0;
    }
    EXPECT_EQ(shown, 30 * 43);
}

TEST(FileTreeItems, ConflictStageNames) {
    FileTreeState state;
    // Keyed by blob id. The numbers are one lower than git's own index stages, where the base is
    // 1. Numbers outside 0 to 3 give "Unknown Stage", and an id that is not in the map gives an
    // empty name.
    state.stageConflicts = {{"aa", 0}, {"bb", 1}, {"cc", 2}, {"dd", 3}, {"ee", 7}};
    EXPECT_EQ(brantel::explorer::conflictStageName(state, "aa"), "Base");
    EXPECT_EQ(brantel::explorer::conflictStageName(state, "bb"), "Ours");
    EXPECT_EQ(brantel::explorer::conflictStageName(state, "cc"), "Theirs");
    EXPECT_EQ(brantel::explorer::conflictStageName(state, "dd"), "Unresolved");
    EXPECT_EQ(brantel::explorer::conflictStageName(state, "ee"), "Unknown Stage");
    EXPECT_EQ(brantel::explorer::conflictStageName(state, "ff"), "");
}

// Builds a repository of `count` files in folders of 50, modifies every fourth one and times
// one refresh of the given mode.
qint64 refreshMilliseconds(const QString& path, int count, int mode) {
    RepoBuilder repo(path);
    // File 1234, for example, becomes d2/e24/f1234.txt. The loop below has to build its paths in
    // the same way, or it would add untracked files instead of changing tracked ones.
    for (int i = 0; i < count; ++i)
        repo.file(QStringLiteral("d%1/e%2/f%3.txt").arg(i / 500).arg(i / 50).arg(i),
                  QByteArray::number(i) + "\n");
    repo.commitAll("many");
    for (int i = 0; i < count; i += 4)
        repo.file(QStringLiteral("d%1/e%2/f%3.txt").arg(i / 500).arg(i / 50).arg(i), "changed\n");

    Corvane explorer(nullptr, false);
    // Has to come before the refresh, which would otherwise be timed in the default DiffList mode.
    explorer.fileTreeState.viewMode = mode;
    explorer.setLocalPath(str(path));
    QElapsedTimer clock;
    // Started only now, so that building the repository and the explorer is not part of the
    // measured time.
    clock.start();
    EXPECT_TRUE(brantel::test::indexRefreshed(explorer));
    const qint64 elapsed = clock.elapsed();
    const bool listsAll = mode == FileTreeState::FileTree || mode == FileTreeState::FileList;
    // Makes sure that the time belongs to a full listing: all files, or the changed quarter
    // rounded up, 250 of 1000. It is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(static_cast<int>(filesOf(explorer.ui->treeWidget).size()), listsAll ? count : (count + 3) / 4);
    return elapsed;
}

TEST_F(CorvaneIndexTest, RefreshGrowsLinearlyWithTheNumberOfFiles) {
    for (int mode : {int(FileTreeState::FileTree), int(FileTreeState::DiffList)}) {
        SCOPED_TRACE(mode);
        // The mode is part of the folder's name, so each of the four runs builds its repository in
        // a new place.
        const qint64 small = refreshMilliseconds(folder(QStringLiteral("small%1").arg(mode)), 1000, mode);
        const qint64 large = refreshMilliseconds(folder(QStringLiteral("large%1").arg(mode)), 4000, mode);
        std::printf("refresh of mode %d: 1000 files %lld ms, 4000 files %lld ms\n", mode,
                    static_cast<long long>(small), static_cast<long long>(large));
        // Four times the files: linear work takes about four times as long, quadratic sixteen.
        EXPECT_LT(large, 9 * std::max<qint64>(small, 20));
    }
}

// The rows of a listing of every file are made on several threads, each over a stretch of the
// entries: every row still sits in its place, under its folder, with its own file's texts.
TEST_F(CorvaneIndexTest, RowsMadeOnSeveralThreadsKeepTheirPlaceAndTheirTexts) {
    const QString path = folder(QStringLiteral("many"));
    RepoBuilder repo(path);
    const int count = 9000;
    // Gives 300 files to a folder, 30 folders in all; number 4500 is d15/f4500.txt.
    const auto name = [](int i) { return QStringLiteral("d%1/f%2.txt").arg(i / 300).arg(i); };
    // Unchanged files are 1 to 7 bytes long and the changed ones below 8, so the size cell alone
    // shows whether a row got a neighbour's texts.
    for (int i = 0; i < count; ++i)
        repo.file(name(i), QByteArray(i % 7 + 1, 'x'));
    repo.commitAll("many");
    for (int i = 0; i < count; i += 1000)
        repo.file(name(i), "changed\n");
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << name(i);
    // The slash sorts before the digits, so all of d1/ comes before d10/ and each folder's files
    // stay together. The walk through the tree below relies on that.
    std::sort(paths.begin(), paths.end()); // byte order, as git sorts
    const auto expectRow = [&](const QTreeWidgetItem* row, const QString& filePath) {
        // Gets the file's number back from its path: the text after the last "f", up to the dot,
        // so "d15/f4500.txt" gives 4500. Size and word then follow from the number.
        const int i = filePath.section('f', -1).section('.', 0, 0).toInt();
        const bool changed = i % 1000 == 0;
        EXPECT_EQ(row->text(1), QString::number(changed ? 8 : i % 7 + 1)) << filePath.toStdString();
        EXPECT_EQ(row->text(6), changed ? QStringLiteral("modified") : QStringLiteral("current"))
            << filePath.toStdString();
        EXPECT_FALSE(row->text(3).isEmpty()) << filePath.toStdString();
    };

    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(path));
    explorer.fileTreeState.viewMode = FileTreeState::FileList;
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    QTreeWidget* tree = explorer.ui->treeWidget;
    ASSERT_EQ(tree->topLevelItemCount(), count);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(tree->topLevelItem(i)->text(0), paths[i]) << i;
        expectRow(tree->topLevelItem(i), paths[i]);
    }

    explorer.fileTreeState.viewMode = FileTreeState::FileTree;
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    // Runs on through the sorted paths across the folders, so a row in the wrong folder or place
    // breaks the comparison from there on. It has to end at the file count, or rows are missing.
    int next = 0;
    for (int f = 0; f < tree->topLevelItemCount(); ++f) {
        const QTreeWidgetItem* folderRow = tree->topLevelItem(f);
        for (int c = 0; c < folderRow->childCount(); ++c, ++next) {
            // Guards the access to paths[next] in case the tree holds more rows than there are
            // files.
            ASSERT_LT(next, count);
            EXPECT_EQ(folderRow->text(0) + '/' + folderRow->child(c)->text(0), paths[next]);
            expectRow(folderRow->child(c), paths[next]);
        }
    }
    EXPECT_EQ(next, count);
    EXPECT_EQ(tree->topLevelItemCount(), 30);
}

// Folders whose names share a beginning, at several depths and out of step with their files:
// each folder has one row, every file sits under the folders of its own path.
TEST_F(CorvaneIndexTest, FolderRowsNestAsThePathsDo) {
    const QString path = folder(QStringLiteral("nested"));
    RepoBuilder repo(path);
    // Names such as a/b, a/b.txt, a/bc and a/b-c share a beginning without sharing a folder. In
    // byte order "-" and "." come before "/", so a/b-c/h.txt and a/b.txt sort before the files of
    // a/b and a/bc/g.txt after them. b/b/b.txt repeats one name at each level.
    const QStringList paths{"a/b/c/d.txt", "a/b/c/e.txt", "a/b/c2/i.txt", "a/b/f.txt",   "a/b.txt",
                            "a/bc/g.txt",  "a/b-c/h.txt", "a/x/y/z/w.txt", "a/x/y/v.txt", "a/x.txt",
                            "b/b/b.txt",   "b.txt",       "top.txt",       "c/a/b/c/d/e.txt"};
    for (const QString& file : paths)
        repo.file(file, "one\n");
    repo.commitAll("nested");
    // All files are changed, so the tree of changes and the tree of all files hold the same rows
    // and one expectation serves both modes.
    for (const QString& file : paths)
        repo.file(file, "two\n");
    std::set<QString> folders;
    // Collects each part of a path that ends before a slash: "a/b/c/d.txt" gives "a", "a/b" and
    // "a/b/c". A path without a slash gives none, since indexOf returns -1.
    for (const QString& file : paths)
        for (qsizetype slash = file.indexOf('/'); slash > 0; slash = file.indexOf('/', slash + 1))
            folders.insert(file.left(slash));
    const std::set<QString> files(paths.begin(), paths.end());

    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(path));
    for (int mode : {int(FileTreeState::FileTree), int(FileTreeState::DiffTree)}) {
        SCOPED_TRACE(mode);
        explorer.fileTreeState.viewMode = mode;
        ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
        QTreeWidget* tree = explorer.ui->treeWidget;
        std::set<QString> shownFiles, shownFolders;
        for (const auto& [shown, item] : itemsByPath(tree))
            (item->childCount() > 0 ? shownFolders : shownFiles).insert(shown);
        EXPECT_EQ(shownFiles, files);
        EXPECT_EQ(shownFolders, folders);
        // itemsByPath holds one item for a path, so a folder shown twice would not be seen in the
        // sets above. Counting the rows themselves finds it: 14 files and 16 folders have to make
        // 30 rows.
        int rows = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++rows;
        EXPECT_EQ(rows, int(files.size() + folders.size())) << "a folder shown twice";
    }
}

} // namespace
