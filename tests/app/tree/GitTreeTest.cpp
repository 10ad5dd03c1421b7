#include <gtest/gtest.h>

#include "AppTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include <unistd.h>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "DicDocument.h"
#include "GitHome.h"
#include "GitTree.h"
#include "Log.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TreeTestFixture.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::tree::GitTree;

const auto* const gitHome = ::testing::AddGlobalTestEnvironment(new brantel::test::GitHomeEnvironment);
const auto* const application = ::testing::AddGlobalTestEnvironment(new brantel::test::QApplicationEnvironment("brantel_app_tree_tests", true));

constexpr int pathColumn = 5;
constexpr int typeColumn = 7;

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Every row as "kind path", pre-order, children indented by two spaces per depth.
QStringList rowOutline(QTreeWidget* tree, const QString& root) {
    QStringList lines;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* row, int depth) {
        QString path = row->text(pathColumn);
        if (path.startsWith(root))
            path = QStringLiteral("~") + path.mid(root.size());
        lines << QString(depth * 2, QLatin1Char(' ')) + row->text(typeColumn) + QLatin1Char(' ') + path;
        for (int i = 0; i < row->childCount(); ++i)
            walk(row->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

// Lines of a log channel (the error channel unless told) while alive (the callback is
// process-wide: one capture at a time).
class ErrorLogCapture {
public:
    explicit ErrorLogCapture(int channel = Vantorel::Log::Error) : channel(channel) {
        lines = &received;
        Vantorel::Log::registerCallback(&ErrorLogCapture::receive, channel);
    }
    ~ErrorLogCapture() {
        Vantorel::Log::registerCallback(nullptr, channel);
        lines = nullptr;
    }
    const QStringList& all() const { return received; }
    bool contains(const QString& text) const {
        for (const QString& line : received)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static void receive(Vantorel::Str message) {
        if (lines)
            lines->append(QString::fromUtf8(message.c_str()));
    }
    static inline QStringList* lines = nullptr;
    int channel;
    QStringList received;
};

class GitTreeTest : public brantel::test::TreeTest {};

TEST_F(GitTreeTest, RootScanFindsRepositoriesAndWritesATreeFileThatReadsBackTheSame) {
    RepoBuilder(root + "/alpha").file("a.txt", "a\n").commitAll("first");
    RepoBuilder(root + "/alpha/nested").file("n.txt", "n\n").commitAll("first");
    RepoBuilder(root + "/group/beta").file("b.txt", "b\n").commitAll("first");
    RepoBuilder(root + "/store.git", true);
    writeText(root + "/linked/.git", "gitdir: ../alpha/.git\n");
    writeText(root + "/plain/notes.txt", "no repository here\n");
    writeText(root + "/plain/deeper/more.txt", "none here either\n");

    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    scan(tree, root);

    const QStringList expected = {
        "Root ",
        "  Repo ~/alpha",
        "    Repo ~/alpha/nested",
        "  Dir ~/group",
        "    Repo ~/group/beta",
        "  Submodule ~/linked",
        "  Bare ~/store.git",
    };
    EXPECT_EQ(rowOutline(tree.treeWidget(), root), expected);
    EXPECT_EQ(tree.treeWidget()->topLevelItem(0)->text(0), root);
    EXPECT_EQ(tree.repositoryPaths(),
              QStringList({root + "/alpha", root + "/alpha/nested", root + "/group/beta", root + "/linked",
                           root + "/store.git"}));

    const QStringList lines = readText(root + "/.gitree").split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.first(), "<Root>");
    EXPECT_EQ(lines[1], "\t<Name>" + root + "</Name>");
    EXPECT_TRUE(lines.contains("\t<Repo>"));
    EXPECT_TRUE(lines.contains("\t\t<Path>" + root + "/alpha</Path>"));
    EXPECT_TRUE(lines.contains("\t\t<Repo>"));
    EXPECT_TRUE(lines.contains("\t\t\t<Type>Repo</Type>"));
    EXPECT_TRUE(lines.contains("\t<Bare>"));
    EXPECT_TRUE(lines.contains("\t\t<Type>Bare</Type>"));
    EXPECT_TRUE(lines.contains("\t\t<Expanded>1</Expanded>"));
    EXPECT_EQ(lines.count(QString()), 1) << "only the final line feed";
    EXPECT_EQ(lines[lines.size() - 2], "</Root>");
    EXPECT_EQ(lines.last(), "");

    // A second tree on the same root reads the file instead of scanning.
    auto otherExplorer = makeExplorer();
    GitTree reread;
    reread.setExplorer(otherExplorer.get());
    QString error;
    ASSERT_TRUE(reread.switchRoot(root, &error));
    EXPECT_FALSE(reread.isDeepScanRunning());
    EXPECT_EQ(rowOutline(reread.treeWidget(), root), expected);
    EXPECT_EQ(reread.repositoryPaths(), tree.repositoryPaths());
    EXPECT_GT(reread.cacheDocument().getTagCount(), 0);

    // Opening the same root again while its scan still runs starts over instead of filling
    // rows that the rescan removed.
    ASSERT_TRUE(QFile::remove(root + "/.gitree"));
    auto thirdExplorer = makeExplorer();
    GitTree again;
    again.setExplorer(thirdExplorer.get());
    ASSERT_TRUE(again.switchRoot(root, &error));
    ASSERT_TRUE(again.isDeepScanRunning());
    scan(again, root);
    EXPECT_EQ(rowOutline(again.treeWidget(), root), expected);
}

TEST_F(GitTreeTest, TreeFileReaderAcceptsWhatTheWriterAndOlderFilesHold) {
    struct Case {
        const char* name;
        QByteArray file;
        QStringList outline; // "kind name expanded watch"
        bool errorLogged;
    };
    const QByteArray repoFields = "<Name>app</Name><Path>/w/app</Path><Type>Repo</Type>";
    const std::vector<Case> cases = {
        {"written form",
         "<Root>\n\t<Name>/w</Name>\n\t<Path>/w</Path>\n\t<Type>Root</Type>\n\t<Expanded>1</Expanded>\n"
         "\t<Repo>\n\t\t<Name>app</Name>\n\t\t<Path>/w/app</Path>\n\t\t<Type>Repo</Type>\n"
         "\t\t<Expanded>0</Expanded>\n\t\t<Watch>\u2605</Watch>\n\t</Repo>\n</Root>\n",
         {"Root /w 1 ", "  Repo app 0 \u2605"},
         false},
        {"expanded True, yes; watch padded, mixed, empty",
         "<Root>\n<Name>/w</Name><Expanded>True</Expanded>\n"
         "<Repo>\n" +
             repoFields +
             "<Expanded>yes</Expanded><Watch>  \u2605 </Watch>\n</Repo>\n"
             "<Repo>\n<Name>b</Name><Type>Repo</Type><Watch>x\u2605</Watch>\n</Repo>\n"
             "<Repo>\n<Name>c</Name><Type>Repo</Type><Watch></Watch>\n</Repo>\n</Root>\n",
         {"Root /w 1 ", "  Repo app 0 \u2605", "  Repo b 0 \u2605", "  Repo c 0 \u2606"},
         false},
        {"no root block",
         "<Repo>\n" + repoFields + "<Expanded>1</Expanded>\n</Repo>\n",
         {"Repo app 1 \u2606"},
         false},
        {"unknown tag is skipped",
         "<Root>\n  <name>x</name>\n  <Name>/w</Name>\n</Root>\n",
         {"Root /w 1 "},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = home.folder(QString("reader-%1").arg(&c - cases.data()));
        writeText(folder + "/.gitree", QString::fromUtf8(c.file).toUtf8());
        auto explorer = makeExplorer();
        GitTree tree;
        tree.setExplorer(explorer.get());
        ErrorLogCapture log;
        QString error;
        ASSERT_TRUE(tree.switchRoot(folder, &error));
        EXPECT_FALSE(tree.isDeepScanRunning());
        QStringList outline;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* row, int depth) {
            outline << QString(depth * 2, ' ') + row->text(typeColumn) + ' ' + row->text(0) + ' ' +
                           (row->isExpanded() ? "1" : "0") + ' ' + row->text(22);
            for (int i = 0; i < row->childCount(); ++i)
                walk(row->child(i), depth + 1);
        };
        for (int i = 0; i < tree.treeWidget()->topLevelItemCount(); ++i)
            walk(tree.treeWidget()->topLevelItem(i), 0);
        EXPECT_EQ(outline, c.outline);
        EXPECT_EQ(log.contains("cash file XML Tag not recognized <name>"), c.errorLogged);
    }

    // A tree file without a single tag is no tree: the root is scanned.
    const QString empty = home.folder("reader-empty");
    writeText(empty + "/.gitree", "no tags here\n");
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    QString error;
    ASSERT_TRUE(tree.switchRoot(empty, &error));
    EXPECT_TRUE(tree.isDeepScanRunning());
    scan(tree, empty);
}

TEST_F(GitTreeTest, AddedRepositoryGetsItsFolderRowsAndBecomesCurrent) {
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    scan(tree, root);
    RepoBuilder(root + "/a/b/new");
    tree.addRepository(root + "/a/b/new");
    EXPECT_EQ(rowOutline(tree.treeWidget(), root),
              QStringList({"Root ", "  Dir ~/a", "    Dir ~/a/b", "      Repo ~/a/b/new"}));

    const QString outside = QDir(home.folder("elsewhere")).canonicalPath();
    RepoBuilder(outside + "/solo");
    tree.addRepository(outside + "/solo");
    ASSERT_EQ(tree.treeWidget()->topLevelItemCount(), 2);
    QTreeWidgetItem* current = tree.treeWidget()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(pathColumn), outside + "/solo");
    EXPECT_EQ(current->parent()->text(typeColumn), "Root");
    EXPECT_EQ(current->parent()->text(0), outside);
    EXPECT_TRUE(readText(root + "/.gitree").contains("\t\t\t\t<Path>" + root + "/a/b/new</Path>"));
}

TEST_F(GitTreeTest, RepositoryPathsAreCleanedDepthFirstAndListedOnce) {
    GitTree tree;
    EXPECT_TRUE(tree.repositoryPaths().isEmpty());

    struct Row {
        int depth;
        const char* kind;
        const char* path;
    };
    const std::vector<Row> rows = {
        {0, "Root", "/w"},
        {1, "Repo", "/w/App"},
        {2, "Submodule", "/w/App/lib/"},
        {2, "Dir", "/w/App/docs"},
        {3, "Bare", " /w/App/docs/../store.git "},
        {1, " Repo ", "/w//App"},      // the same repository again, written another way
        {1, "Repo", "/w/app"},         // another folder: names are case-sensitive
        {1, "Repo", "   "},            // no path
        {1, "repo", "/w/lower-kind"},  // not a repository kind
        {1, "Repo", "/w/back\\slash"}, // a backslash is part of the name
        {0, "Bare", "/x/top.git"},
    };
    std::vector<QTreeWidgetItem*> parents;
    for (const Row& row : rows) {
        auto* item = row.depth == 0 ? new QTreeWidgetItem(tree.treeWidget())
                                    : new QTreeWidgetItem(parents[row.depth - 1]);
        item->setText(typeColumn, row.kind);
        item->setText(pathColumn, row.path);
        parents.resize(row.depth);
        parents.push_back(item);
    }
    EXPECT_EQ(tree.repositoryPaths(), QStringList({"/w/App", "/w/App/lib", "/w/App/store.git", "/w/app",
                                                   "/w/back\\slash", "/x/top.git"}));
}

TEST_F(GitTreeTest, SwitchRootRefusesWithItsReasonAndChangesNothing) {
    const QString pending = "A pending action is in progress in the currently opened repository.\n"
                            "Please wait until it completes before proceeding.";
    struct Case {
        const char* name;
        bool withExplorer;
        bool busy;
        QString path;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"no explorer", false, false, root, "Corvane is not initialized."},
        {"explorer busy", true, true, root, pending},
        {"blank path", true, false, "  \t", "Repository path is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto explorer = makeExplorer();
        GitTree tree;
        if (c.withExplorer)
            tree.setExplorer(explorer.get());
        explorer->updateInProgress = c.busy;
        QString error = "stale";
        EXPECT_FALSE(tree.switchRoot(c.path, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_FALSE(tree.switchRoot(c.path, nullptr));
        EXPECT_TRUE(tree.rootPathText().isEmpty());
        EXPECT_EQ(tree.treeWidget()->topLevelItemCount(), 0);

        prompts.shown.clear();
        tree.openRootPath(c.path);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, "Pending Action");
        EXPECT_EQ(prompts.shown[0].text, c.reason);
        explorer->updateInProgress = false;
    }

    // Cancelling the folder dialog hands the guard an empty path.
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    prompts.shown.clear();
    tree.selectPath();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].kind, "folder");
    EXPECT_EQ(prompts.shown[0].title, "Open Directory");
    EXPECT_EQ(prompts.shown[1].title, "Pending Action");
    EXPECT_EQ(prompts.shown[1].text, "Repository path is empty.");
}

TEST_F(GitTreeTest, SessionRestoresTheRootAndTheRepositoryTheUserSelected) {
    RepoBuilder(root + "/a").file("a.txt", "a\n").commitAll("first");
    RepoBuilder(root + "/b").file("b.txt", "b\n").commitAll("first");
    {
        auto explorer = makeExplorer();
        GitTree tree;
        tree.setExplorer(explorer.get());
        scan(tree, root);
        QTreeWidgetItem* b = rowOf(tree, root + "/b");
        ASSERT_NE(b, nullptr);
        tree.treeWidget()->setCurrentItem(b);
    }
    Vantorel::DicDocument session;
    ASSERT_TRUE(session.load(Vantorel::Str((appData + "/session.json").toUtf8().constData())));
    EXPECT_EQ(QString::fromUtf8(session.getString("root", "").c_str()), root);
    EXPECT_EQ(QString::fromUtf8(session.getString("repoPath", "").c_str()), root + "/b");

    auto explorer = makeExplorer();
    GitTree restored;
    restored.setExplorer(explorer.get());
    restored.loadSession();
    EXPECT_EQ(restored.rootPathText(), root);
    ASSERT_NE(restored.treeWidget()->currentItem(), nullptr);
    EXPECT_EQ(restored.treeWidget()->currentItem()->text(pathColumn), root + "/b");
    EXPECT_EQ(QString::fromUtf8(explorer->repoPath().c_str()), root + "/b");

    // Without its switch the session is neither read nor written.
    GitTree disabled;
    disabled.setExplorer(explorer.get());
    disabled.setSessionEnabled(false);
    disabled.loadSession();
    EXPECT_TRUE(disabled.rootPathText().isEmpty());

    // Saving one repository path three times leaves one recent-paths entry counted three times.
    const QString recentFile = appData + "/recent_paths.json";
    brantel::recentPathsDocument.load(Vantorel::Str(recentFile.toUtf8().constData()));
    const Vantorel::Str rootText(root.toUtf8().constData());
    const Vantorel::Str repoText((root + "/c").toUtf8().constData());
    restored.saveSession(rootText, repoText);
    // Another instance saves its own entry in between: it stays.
    {
        Vantorel::DicDocument other;
        ASSERT_TRUE(other.load(Vantorel::Str(recentFile.toUtf8().constData())));
        Vantorel::DicVar entry;
        entry.get("repo_path")->setString("/other/instance");
        other.getRoot().append(entry);
        ASSERT_TRUE(other.save());
    }
    for (int i = 0; i < 2; ++i)
        restored.saveSession(rootText, repoText);
    Vantorel::DicDocument recent;
    ASSERT_TRUE(recent.load(Vantorel::Str(recentFile.toUtf8().constData())));
    int others = 0;
    for (Vantorel::DicVar& entry : recent.getRoot().getChildren())
        others += entry.get("repo_path")->getValue() == Vantorel::Str("/other/instance") ? 1 : 0;
    EXPECT_EQ(others, 1) << "the other instance's entry is kept";
    int matches = 0;
    for (Vantorel::DicVar& entry : recent.getRoot().getChildren()) {
        if (entry.get("repo_path")->getValue() == repoText) {
            ++matches;
            EXPECT_EQ(entry.get("times_opened")->getInt(), 3);
            EXPECT_EQ(entry.get("root")->getValue(), rootText);
        }
    }
    EXPECT_EQ(matches, 1);
}

// A remote URL with user-info is kept without it in the tree file and the session.
TEST_F(GitTreeTest, TreeFileAndSessionKeepRemoteUrlsWithoutUserInfo) {
    RepoBuilder(root + "/a")
        .file("a.txt", "a\n")
        .commitAll("first")
        .remote("origin", "https://alice:s3cret@127.0.0.1:9/r.git");
    {
        auto explorer = makeExplorer();
        GitTree tree;
        tree.setExplorer(explorer.get());
        QString error;
        ASSERT_TRUE(tree.switchRoot(root, &error)) << error.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.isDeepScanRunning() && !tree.isUpdateRunning(); }, 30000));
        QTreeWidgetItem* a = rowOf(tree, root + "/a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(brantel::tree::ColumnRemoteUrl), "https://127.0.0.1:9/r.git");
        tree.treeWidget()->setCurrentItem(nullptr);
        tree.treeWidget()->setCurrentItem(a);
    }
    QFile treeFile(root + "/.gitree");
    ASSERT_TRUE(treeFile.open(QIODevice::ReadOnly));
    QFile sessionFile(appData + "/session.json");
    ASSERT_TRUE(sessionFile.open(QIODevice::ReadOnly));
    const QByteArray texts[] = {treeFile.readAll(), sessionFile.readAll()};
    for (const QByteArray& text : texts) {
        EXPECT_FALSE(text.contains("s3cret")) << text.constData();
        EXPECT_FALSE(text.contains("alice")) << text.constData();
        EXPECT_TRUE(text.contains("https://127.0.0.1:9/r.git")) << text.constData();
    }
}

TEST_F(GitTreeTest, ScanEndingWhileTheExplorerIsBusyLeavesTheExplorerAlone) {
    RepoBuilder(root + "/a").file("a.txt", "a\n").commitAll("first");
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    QString error;
    ASSERT_TRUE(tree.switchRoot(root, &error));
    ASSERT_TRUE(tree.isDeepScanRunning());
    explorer->setLocalPath("/elsewhere");
    explorer->updateInProgress = true;
    // The scan hands over to the status refresh, whose end selects the row and writes the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.isDeepScanRunning() && !tree.isUpdateRunning(); }, 20000));
    explorer->updateInProgress = false;

    EXPECT_EQ(QString::fromUtf8(explorer->repoPath().c_str()), "/elsewhere");
    for (const auto& shown : prompts.shown)
        ADD_FAILURE() << "shown: " << shown.title.toStdString() << ": " << shown.text.toStdString();
    ASSERT_NE(tree.treeWidget()->currentItem(), nullptr);
    EXPECT_EQ(tree.treeWidget()->currentItem()->text(pathColumn), root + "/a");
    EXPECT_TRUE(QFile::exists(root + "/.gitree"));
}

TEST_F(GitTreeTest, RefreshByPathShowsTheBranchAndStateOfTheRepository) {
    const QString origin = home.folder("origin.git");
    RepoBuilder(origin, true);
    // The explorer opens the first repository of the tree; "work" is refreshed by path only.
    RepoBuilder(root + "/a-first").file("a.txt", "a\n").commitAll("first");
    RepoBuilder work(root + "/work");
    work.file("w.txt", "w\n").commitAll("first").remote("origin", origin);
    work.git({"push", "-q", "-u", "origin", "main"});

    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    scan(tree, root);
    const QString path = root + "/work";

    struct Case {
        const char* name;
        std::function<void()> change;
        QString branch;
        QString action;
        QString statusStart;
    };
    const std::vector<Case> cases = {
        {"in step with origin", [] {}, "main", "Already up-to-date", "HEAD "},
        {"two commits ahead",
         [&] { work.file("w.txt", "w2\n").commitAll("second").file("w.txt", "w3\n").commitAll("third"); },
         "main", "Ready to push", "HEAD "},
        {"uncommitted change", [&] { work.file("w.txt", "changed\n"); }, "main", "Commit", "HEAD "},
        {"another branch",
         [&] {
             work.git({"checkout", "-q", "-b", "feature"});
         },
         "feature", "Commit", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        tree.refreshRepoStatusByPath(path);
        QTreeWidgetItem* row = rowOf(tree, path);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(3), c.branch);
        EXPECT_EQ(row->text(8), c.branch);
        EXPECT_EQ(row->text(1), c.action);
        EXPECT_EQ(row->text(21), "origin");
        EXPECT_EQ(row->text(4), origin);
        EXPECT_TRUE(row->text(2).startsWith(c.statusStart)) << row->text(2).toStdString();
    }
    QTreeWidgetItem* row = rowOf(tree, path);
    EXPECT_TRUE(row->text(2).contains("Uncommitted (1 modified file)")) << row->text(2).toStdString();

    // Paths are compared exactly: another spelling finds no row and changes nothing.
    row->setText(1, "untouched");
    tree.refreshRepoStatusByPath(path + "/");
    tree.refreshRepoStatusByPath(path.toUpper());
    EXPECT_EQ(row->text(1), "untouched");
}

// A root whose ".gitree" is not the program's to write: a link (tracked, to a file beside the
// clone, or the user's own), a tracked file, a tracked folder. The tree writes nothing over or
// through it, keeps its cache in the application-data folder, says so in the log and reads it
// back from there; git sees no change, and the explorer's file list still shows a change the
// user makes to a tracked ".gitree".
TEST_F(GitTreeTest, ATreeFileThatIsNotTheProgramsIsNeitherWrittenNorRead) {
    struct Case {
        const char* name;
        bool repository;  // the root is a repository that tracks what stands at .gitree
        const char* link; // what a link at .gitree holds; null: a file or a folder
        bool folder;
        const char* reason;
    };
    const Case cases[] = {
        {"TrackedLinkToAFileBesideTheClone", true, "../victim.txt", false, "git tracks it"},
        {"TrackedFile", true, nullptr, false, "git tracks it"},
        {"TrackedFolder", true, nullptr, true, "git tracks it"},
        {"TheUsersOwnLink", false, "../victim.txt", false, "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = home.folder(QString::fromLatin1(c.name));
        writeText(base + "/victim.txt", "precious\n");
        const QString top = base + "/root";
        const QString cache = top + "/.gitree";
        if (c.link) {
            ASSERT_TRUE(QDir().mkpath(top));
            ASSERT_EQ(::symlink(c.link, QFile::encodeName(cache).constData()), 0);
        } else {
            writeText(c.folder ? cache + "/inside.txt" : cache, "<Root>\n\t<Name>the repository's own</Name>\n</Root>\n");
        }
        RepoBuilder(top + "/alpha").file("a.txt", "a\n").commitAll("alpha");
        if (c.repository) {
            RepoBuilder repo(top);
            repo.file("README", "r\n").stage().commit("tracks .gitree");
            ASSERT_EQ(repo.git({"ls-files", ".gitree"}).isEmpty(), false);
        }
        const QByteArray victimBefore = readText(base + "/victim.txt").toUtf8();
        const QString cacheBefore = c.link ? QFile::symLinkTarget(cache) : readText(c.folder ? cache + "/inside.txt" : cache);

        auto explorer = makeExplorer();
        GitTree tree;
        tree.setExplorer(explorer.get());
        QStringList infoLines;
        {
            const ErrorLogCapture info(Vantorel::Log::Info);
            scan(tree, top);
            infoLines = info.all();
        }

        EXPECT_EQ(readText(base + "/victim.txt").toUtf8(), victimBefore);
        EXPECT_EQ(c.link ? QFile::symLinkTarget(cache) : readText(c.folder ? cache + "/inside.txt" : cache), cacheBefore);
        EXPECT_EQ(QFileInfo(cache).isSymLink(), c.link != nullptr);
        if (c.repository) {
            EXPECT_EQ(brantel::test::runGit(top, {"status", "--porcelain"}).out, QString());
        }
        const QString elsewhere = tree.cacheFilePath();
        EXPECT_NE(elsewhere, cache);
        EXPECT_TRUE(elsewhere.startsWith(QDir(appData).canonicalPath()) || elsewhere.startsWith(appData)) << elsewhere.toStdString();
        EXPECT_TRUE(readText(elsewhere).contains("<Path>" + top + "/alpha</Path>")) << readText(elsewhere).toStdString();
        const QString said = "The tree leaves " + cache + " as it is (" + c.reason + ") and keeps its cache in " + elsewhere;
        EXPECT_TRUE(infoLines.contains(said + "\n")) << infoLines.join("").toStdString();

        // The cache kept elsewhere is the one read back.
        auto otherExplorer = makeExplorer();
        GitTree reread;
        reread.setExplorer(otherExplorer.get());
        QString error;
        ASSERT_TRUE(reread.switchRoot(top, &error)) << error.toStdString();
        EXPECT_FALSE(reread.isDeepScanRunning());
        EXPECT_EQ(reread.repositoryPaths(), tree.repositoryPaths());

        // The user's edit of a tracked .gitree is a change like any other.
        if (c.repository && !c.link && !c.folder) {
            writeText(cache, "edited by the user\n");
            explorer->setLocalPath(Vantorel::Str(top.toUtf8().constData()));
            ASSERT_TRUE(brantel::test::indexRefreshed(*explorer));
            QStringList rows;
            for (int i = 0; i < explorer->ui->treeWidget->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = explorer->ui->treeWidget->topLevelItem(i);
                rows << row->text(0) + " " + row->text(6);
            }
            EXPECT_TRUE(rows.contains(".gitree modified")) << rows.join(", ").toStdString();
        }
    }
}

} // namespace
