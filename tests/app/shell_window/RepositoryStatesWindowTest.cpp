// A repository the window cannot read as it reads a clean one is said as git says it: the graph's
// pending row says why the status is unknown where git refuses it (never "Nothing to commit"), a
// history git cannot walk is named in a box, untracked files alone are what git calls them, an
// unborn branch shows its staged files and the commit panel, and a repository that does not open
// is named for why, with no history drawn in its place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <set>

#include "CommitInspectorWidget.h"
#include "CommitRecord.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "EntryWindow.h"
#include "MainWindowForm.h"
#include "GLWidget.h"
#include "GUIGraph.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

// Named, not anonymous: the test sources of one program compile in shared batches.
namespace repository_states_window_test {

using brantel::test::RepoBuilder;

// A shell script run in the folder; its exit code.
int shell(const QString& folder, const QString& script)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// What git prints, both streams, for `git <arguments>` in the folder.
QString gitSays(const QString& folder, const QStringList& arguments)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), arguments);
    git.waitForFinished(60000);
    return QString::fromUtf8(git.readAllStandardOutput() + git.readAllStandardError());
}

class RepositoryStatesWindow : public ::testing::Test {
protected:
    void SetUp() override { brantel::test::prepareEntryWindow(); }
    void TearDown() override { closeWindow(); brantel::setProcessEndHook(nullptr); }
    void closeWindow()
    {
        delete entry.window;
        delete entry.runtime;
        entry = {};
    }
    bool open(const QString& path, QString& error)
    {
        entry = brantel::test::showEntryWindow(QSize(1400, 900), true);
        const bool opened = entry.runtime->openProjectRoot(path, &error);
        brantel::test::settleRefresh();
        return opened;
    }
    static std::string pendingRow()
    {
        const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
        if (graph)
            for (const brantel::graph::CommitRecord& record : graph->commits)
                if (record.hash == "00000000")
                    return record.message;
        return "<no pending row>";
    }
    QStringList fileRows() const
    {
        QStringList rows;
        for (QTreeWidgetItemIterator it(entry.runtime->explorer()->ui->treeWidget); *it; ++it)
            rows << (*it)->text(0) + QLatin1Char('|') + (*it)->text(6);
        return rows;
    }
    QStringList boxes() const { return prompts.messages(); }

    brantel::test::TempHome home;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::EntryWindow entry;
};

// Each row: a repository git refuses to report or to walk, or reports in words of its own, what
// git says there, and what the window says: the pending row, the file rows, a box.
TEST_F(RepositoryStatesWindow, EachStateIsSaidAsGitSaysIt)
{
    struct Row {
        const char* name;
        const char* setup;    // after three commits ("" for a bare clone of them, "unborn" for none)
        QStringList git;      // the git command whose output says it
        QString gitWords;     // what git says there (%1: the commit HEAD names)
        QString pending;      // the graph's pending row (%1 as above)
        QStringList rows;     // the file tree, "path|status"
        QString box;          // a box that says it, "" for none (%1 as above)
    };
    const QString unknown = QString::fromLatin1(brantel::graph::unknownStatusText) + QStringLiteral(": ");
    const std::vector<Row> rows = {
        {"bare", "", {"status"}, "this operation must be run in a work tree",
         unknown + "this operation must be run in a work tree", {}, ""},
        {"packed-refs-garbage", "git pack-refs --all && echo 'garbage line here' >> .git/packed-refs", {"status"},
         "unexpected line in .git/packed-refs: garbage line here",
         unknown + "unexpected line in .git/packed-refs: garbage line here", {}, ""},
        {"truncated-pack", "git repack -adq && for p in .git/objects/pack/*.pack; do chmod u+w $p; truncate -s 100 $p; done",
         {"status"}, "bad object HEAD", unknown + "bad object HEAD", {}, ""},
        {"missing-parent", "h=$(git rev-parse HEAD~1); rm .git/objects/$(echo $h | cut -c1-2)/$(echo $h | cut -c3-)",
         {"log", "--oneline"}, "Failed to traverse parents of commit %1", "Nothing to commit", {},
         "Unable to read the history: git cannot walk the history of %2: Failed to traverse parents of commit %1"},
        {"untracked-only", "echo u > u.txt", {"status"}, "nothing added to commit but untracked files present",
         "nothing added to commit but untracked files present", {}, ""},
        // libgit2 stops at a folder nested past 100 levels; git lists it as one untracked folder.
        {"nested-too-deep", "p=d; for i in $(seq 1 110); do p=$p/d; done; mkdir -p $p && echo x > $p/f",
         {"status", "--porcelain"}, "?? d/", "nothing added to commit but untracked files present", {}, ""},
        {"nested-too-deep-beside-a-change",
         "p=d; for i in $(seq 1 110); do p=$p/d; done; mkdir -p $p && echo x > $p/f && echo m >> a.txt",
         {"status", "--porcelain"}, " M a.txt\n?? d/", "Uncommitted (1 modified file)", {"a.txt|modified"}, ""},
        {"unborn", "unborn", {"status", "--short"}, "A  s.txt", "Uncommitted (1 added file)", {"s.txt|staged for addition"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = home.folder(row.name);
        if (QLatin1String(row.setup).isEmpty()) {
            RepoBuilder source(path + "-source");
            source.file("a.txt", "a\n").commitAll("one");
            ASSERT_EQ(shell(home.path(), "git clone -q --bare " + path + "-source " + path), 0);
        } else {
            RepoBuilder repo(path);
            if (QLatin1String(row.setup) == QLatin1String("unborn")) {
                ASSERT_EQ(shell(path, "echo s > s.txt && git add s.txt && echo w > w.txt"), 0);
            } else {
                repo.file("a.txt", "a\n").commitAll("one").file("b.txt", "b\n").commitAll("two");
                repo.file("c.txt", "c\n").commitAll("three");
                ASSERT_EQ(shell(path, row.setup), 0);
            }
        }
        const QString head = gitSays(path, {"rev-parse", "-q", "--verify", "refs/heads/main"}).trimmed();
        const auto filled = [&](const QString& text) {
            return text.contains(QLatin1String("%2")) ? text.arg(head, path)
                   : text.contains(QLatin1String("%1")) ? text.arg(head)
                                                        : text;
        };
        EXPECT_TRUE(gitSays(path, row.git).contains(filled(row.gitWords))) << gitSays(path, row.git).toStdString();

        prompts.shown.clear();
        QString error;
        ASSERT_TRUE(open(path, error)) << error.toStdString();
        EXPECT_EQ(QString::fromStdString(pendingRow()), filled(row.pending));
        EXPECT_EQ(fileRows(), row.rows);
        EXPECT_EQ(boxes(), row.box.isEmpty() ? QStringList() : QStringList{filled(row.box)});
        if (QLatin1String(row.setup) == QLatin1String("unborn")) {
            // The commit panel stands ready for the first commit.
            auto* panel = entry.window->findChild<brantel::ai::CommitInspectorWidget*>();
            ASSERT_NE(panel, nullptr);
            auto* commit = panel->findChild<QWidget*>(QStringLiteral("toolButtonCommit"));
            ASSERT_NE(commit, nullptr);
            EXPECT_TRUE(commit->isVisible());
        }
        closeWindow();
    }
}

// A repository libgit2 does not open: the opening says why as the console does, and the graph
// pane draws nothing in its place (no picture of a history that is not there).
TEST_F(RepositoryStatesWindow, ARepositoryThatDoesNotOpenIsNamedAndNoHistoryIsDrawn)
{
    struct Row {
        const char* name;
        const char* setup;
        const char* gitWords; // what git says of the repository
        QString error;        // after "Could not open repository `<path>`. " (%1: the path)
    };
    const std::vector<Row> rows = {
        {"worktree-config", "git config core.repositoryformatversion 1 && git config extensions.worktreeConfig true",
         "", "The repository uses a format extension this build cannot read: extensions.worktreeConfig."},
        // Another account's: only root can hand the folder over here.
        {"another-owner", "chown -R nobody .", "detected dubious ownership",
         "The repository is owned by another user. If you trust it, run: git config --global --add safe.directory %1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = home.folder(row.name);
        RepoBuilder repo(path);
        repo.file("a.txt", "a\n").commitAll("one");
        if (shell(path, row.setup) != 0) {
            EXPECT_EQ(QLatin1String(row.name), QLatin1String("another-owner"));
            continue;
        }
        if (*row.gitWords) {
            EXPECT_TRUE(gitSays(path, {"status"}).contains(row.gitWords));
        } else {
            EXPECT_TRUE(gitSays(path, {"status"}).contains("nothing to commit")); // git reads it
        }
        QString error;
        EXPECT_FALSE(open(path, error));
        EXPECT_EQ(error, QStringLiteral("Could not open repository `%1`. ").arg(path) +
                             (row.error.contains("%1") ? row.error.arg(path) : row.error));
        const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
        EXPECT_TRUE(!graph || graph->commits.empty());
        GLWidget* pane = brantel::graph::revisionGraphWidget();
        ASSERT_NE(pane, nullptr);
        // The first window of a process draws a sample of each kind of graph off the screen; it is
        // no picture of this repository.
        brantel::graph::drawEachKindOnce();
        const QImage picture = pane->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                colours.insert(picture.pixel(x, y));
        EXPECT_EQ(colours.size(), 1u) << "the pane draws something";
        closeWindow();
    }
}

// The open repository's folder deleted while the window shows it: Refresh and Push say so, and
// Push starts no transfer window for a remote nobody has.
TEST_F(RepositoryStatesWindow, AFolderDeletedWhileOpenIsSaidToBeGone)
{
    const QString path = home.folder("gone");
    RepoBuilder repo(path);
    repo.file("a.txt", "a\n").commitAll("one").file("a.txt", "changed\n");
    QString error;
    ASSERT_TRUE(open(path, error)) << error.toStdString();
    ASSERT_EQ(fileRows(), QStringList{"a.txt|modified"});
    ASSERT_EQ(shell(home.path(), "rm -rf gone"), 0);
    const QString gone = QStringLiteral("The repository folder %1 is gone: it was deleted or moved away while it "
                                        "was open. Open it where it is now, or clone it again.")
                             .arg(path);

    entry.runtime->explorer()->ui->toolButtonUpdate->click();
    brantel::test::settleRefresh();
    EXPECT_EQ(boxes(), QStringList{"Refresh: " + gone});
    EXPECT_EQ(fileRows(), QStringList());

    prompts.shown.clear();
    entry.window->form()->toolButtonPush->click();
    brantel::test::settleRefresh();
    EXPECT_EQ(boxes(), QStringList{"Push: " + gone});
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible() && widget->inherits("brantel::hosting::PushProgressWindow"));
}

} // namespace repository_states_window_test
