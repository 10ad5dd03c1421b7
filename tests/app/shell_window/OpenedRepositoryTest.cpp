#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <mutex>
#include <string>
#include <vector>

#include "ConnectionManager.h"
#include "EntryWindow.h"
#include "GitMainWindow.h"
#include "GitPullDialog.h"
#include "MainWindowForm.h"
#include "PushProgressWindow.h"
#include "GitRuntimeContext.h"
#include "GitTree.h"
#include "GraphLabels.h"
#include "Log.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "RepoHandles.h"
#include "ScriptedPrompts.h"
#include "StatusRules.h"
#include "TreeRows.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;

QString porcelainStatus(const QString& repo)
{
    return runGit(repo, {"status", "--porcelain", "--untracked-files=all"}).out;
}

int linesNaming(const QString& file, const QString& line)
{
    QFile exclude(file);
    if (!exclude.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(exclude.readAll()).split('\n').count(line);
}

// The warning and error lines logged while alive.
class LoggedProblems {
public:
    LoggedProblems()
    {
        Vantorel::Log::registerCallback(receive, Vantorel::Log::Warning);
        Vantorel::Log::registerCallback(receive, Vantorel::Log::Error);
    }
    ~LoggedProblems()
    {
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Warning);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error);
        std::lock_guard guard(lock);
        lines().clear();
    }
    std::string joined() const
    {
        std::lock_guard guard(lock);
        std::string text;
        for (const std::string& line : lines())
            text += line;
        return text;
    }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> all;
        return all;
    }
    static void receive(Vantorel::Str message)
    {
        std::lock_guard guard(lock);
        lines().push_back(Vantorel::orEmpty(message));
    }
    static inline std::mutex lock;
};

// Opens root in a window built as the program entry builds it, lets it settle and closes it.
void openInAWindow(const QString& root, bool automaticRemoteAccess = false)
{
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    const brantel::test::EntryWindow entry =
        brantel::test::showEntryWindow(QSize(1200, 800), true, automaticRemoteAccess);
    QString error;
    EXPECT_TRUE(entry.runtime->openProjectRoot(root, &error)) << error.toStdString();
    brantel::test::settleRefresh();
    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

// The tree keeps its cache file in the root; a repository opened there stays as git had it.
TEST(OpenedRepository, OpeningLeavesTheWorkTreeClean)
{
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("clean"));
    RepoBuilder(repo).file("a.txt", "1\n").file("sub/b.txt", "2\n").commitAll("First commit");
    ASSERT_EQ(porcelainStatus(repo), QString());

    openInAWindow(repo);
    ASSERT_TRUE(QFile::exists(repo + "/.gitree"));
    EXPECT_EQ(porcelainStatus(repo), QString());
    openInAWindow(repo);
    EXPECT_EQ(porcelainStatus(repo), QString());
    EXPECT_EQ(linesNaming(repo + "/.git/info/exclude", "/.gitree"), 1);
    EXPECT_FALSE(QFile::exists(repo + "/.gitignore"));
}

// Opening asks only for a remote the repository has: none at all gives no error line, a
// reachable one none either, and only a chosen remote that cannot be reached is reported.
TEST(OpenedRepository, OpeningAsksOnlyForARemoteTheRepositoryHas)
{
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("local"));
    RepoBuilder builder(repo);
    builder.file("a.txt", "1\n").commitAll("First commit");
    {
        LoggedProblems problems;
        openInAWindow(repo, true);
        EXPECT_EQ(problems.joined().find("Remote '"), std::string::npos) << problems.joined();
        EXPECT_EQ(problems.joined().find("Failed to get URL"), std::string::npos) << problems.joined();
    }
    RepoBuilder(dir.filePath("origin.git"), true);
    builder.remote("upstream", dir.filePath("origin.git"));
    builder.git({"push", "-q", "upstream", "main"});
    {
        LoggedProblems problems;
        openInAWindow(repo, true);
        EXPECT_EQ(problems.joined().find("references are unavailable"), std::string::npos) << problems.joined();
        EXPECT_EQ(problems.joined().find("Failed to get URL"), std::string::npos) << problems.joined();
    }
    // Another name: the connection to "upstream" is still in the cache.
    builder.git({"remote", "remove", "upstream"});
    builder.remote("elsewhere", dir.filePath("missing.git"));
    {
        LoggedProblems problems;
        openInAWindow(repo, true);
        EXPECT_NE(problems.joined().find("Remote 'elsewhere' references are unavailable"), std::string::npos)
            << problems.joined();
    }
}

int stashBadges()
{
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    int count = 0;
    for (int i = 0; graph && i < graph->childCount(); ++i) {
        auto* child = dynamic_cast<brantel::graph::GUIRevNode*>(graph->child(i));
        count += child && child->nodeKind == brantel::graph::GUIRevNode::StashBadge;
    }
    return count;
}

std::string shownBranch()
{
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    return graph ? graph->layout.branchName : std::string();
}

// The roads a user takes after a commit, each from the window: a pull of a commit pushed by
// someone else, a branch switch, a stash and its pop. Each time, one refresh later, the graph's
// labels are git's references, its branch is HEAD's and it shows as many stashes as git has.
TEST(OpenedRepository, GraphLabelsFollowPullBranchSwitchAndStash)
{
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("labels"));
    RepoBuilder(dir.filePath("origin.git"), true);
    RepoBuilder builder(repo);
    builder.file("a.txt", "1\n").commitAll("First commit").branch("feature");
    // libgit2 takes the stasher from the repository's configuration.
    builder.git({"config", "user.name", "Stash Tester"});
    builder.git({"config", "user.email", "stash@example.com"});
    builder.remote("origin", dir.filePath("origin.git"));
    builder.git({"push", "-q", "-u", "origin", "main"});
    ASSERT_EQ(runGit(dir.path(), {"clone", "-q", dir.filePath("origin.git"), dir.filePath("other")}).exitCode, 0);
    RepoBuilder other(dir.filePath("other"));

    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1400, 900), true);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();
    const auto expectTheGraphAsGitHasIt = [&] {
        const QString head = builder.head();
        EXPECT_EQ(brantel::test::labelsOf(head), brantel::test::gitRefsAt(repo, head));
        EXPECT_EQ(shownBranch(), builder.git({"branch", "--show-current"}).toStdString());
        const QString stashes = builder.git({"stash", "list"});
        EXPECT_EQ(stashBadges(), stashes.isEmpty() ? 0 : int(stashes.split('\n').size()));
    };
    expectTheGraphAsGitHasIt();

    {
        SCOPED_TRACE("pull");
        other.file("b.txt", "from other\n").commitAll("Other's commit");
        other.git({"push", "-q", "origin", "main"});
        prompts.onExec = [](QDialog* dialog) {
            auto* pull = qobject_cast<GitPullDialog*>(dialog);
            ASSERT_NE(pull, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return pull->pullSucceeded(); }, 20000));
        };
        prompts.answer(int(QDialog::Accepted));
        entry.window->form()->toolButtonPull->click();
        brantel::test::settleRefresh();
        prompts.onExec = nullptr;
        EXPECT_EQ(builder.head(), other.head());
        expectTheGraphAsGitHasIt();
    }
    {
        SCOPED_TRACE("branch switch");
        QComboBox* box = entry.window->form()->comboBranches_3;
        box->blockSignals(true);
        box->clear();
        box->addItem(QStringLiteral("feature"));
        box->blockSignals(false);
        entry.window->branchChanged(0);
        brantel::test::settleRefresh();
        EXPECT_EQ(builder.git({"branch", "--show-current"}), QStringLiteral("feature"));
        expectTheGraphAsGitHasIt();
    }
    {
        SCOPED_TRACE("stash and pop");
        builder.file("a.txt", "changed\n");
        entry.window->form()->toolButtonStash->click();
        brantel::test::settleRefresh();
        ASSERT_FALSE(builder.git({"stash", "list"}).isEmpty());
        expectTheGraphAsGitHasIt();
        entry.window->form()->toolButtonPop->click();
        brantel::test::settleRefresh();
        EXPECT_TRUE(builder.git({"stash", "list"}).isEmpty());
        expectTheGraphAsGitHasIt();
    }

    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

// A repository in a Cyrillic folder is pushed from the window's Push button to a bare origin
// beside it, and the push window says it is complete.
TEST(OpenedRepository, PushFromTheWindowInACyrillicFolder)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("проект"));
    RepoBuilder origin(root + "/origin.git", true);
    RepoBuilder builder(root + "/репо");
    builder.file("a.txt", "1\n").commitAll("Первый коммит");
    builder.remote("origin", origin.path());
    builder.git({"push", "-q", "-u", "origin", "main"});
    builder.file("a.txt", "2\n").commitAll("Второй коммит");

    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1400, 900), true);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(builder.path(), &error)) << error.toStdString();
    brantel::test::settleRefresh();
    QComboBox* remotes = entry.window->form()->comboRemotes_3;
    remotes->blockSignals(true);
    remotes->clear();
    remotes->addItem(QStringLiteral("origin/main"));
    remotes->blockSignals(false);
    entry.window->form()->toolButtonPush->click();
    brantel::test::settleRefresh();

    EXPECT_EQ(origin.git({"rev-parse", "main"}), builder.head());
    brantel::hosting::PushProgressWindow* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
            shown = window;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->statusText(), QStringLiteral("Status: Push Complete")) << shown->logText().toStdString();
    delete shown;

    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

// The tree's row of a repository, searched by its path.
QTreeWidgetItem* treeRowOf(brantel::tree::GitTree* tree, const QString& path)
{
    QTreeWidget* widget = tree->treeWidget();
    for (int i = 0; i < widget->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = tree->rowForPath(path, widget->topLevelItem(i)))
            return row;
    return nullptr;
}

// Opens root, waits until the tree's refresh has given each of the rows its first status.
void openAndRefresh(const brantel::test::EntryWindow& entry, const QString& root, const QStringList& rows)
{
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(root, &error)) << error.toStdString();
    brantel::tree::GitTree* tree = entry.runtime->tree();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (tree->isDeepScanRunning() || tree->isUpdateRunning())
                return false;
            for (const QString& path : rows) {
                QTreeWidgetItem* row = treeRowOf(tree, path);
                if (!row || row->text(10).toInt() < 1)
                    return false;
            }
            return true;
        },
        60000));
    brantel::test::settleRefresh();
}

// The connection registry's record of a repository's remote, by the git folder libgit2 names.
bool remoteContacted(const QString& repository, const char* remote)
{
    const std::string key = QDir(repository).filePath(".git/").toStdString();
    auto& registry = brantel::remote::RemoteManager::instance();
    std::lock_guard guard(registry.mutex());
    return registry.findConnectionManager(key, remote) != nullptr;
}

// Nested repositories the tree finds under the opened one: one without a remote and one with a
// remote of another name have no origin to contact and are not contacted, and the line of a
// failed connection names the repository whose origin it is.
TEST(OpenedRepository, NestedRepositoriesWithoutTheRemoteAreNotContactedAndAFailureNamesItsRepository)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + "/project";
    RepoBuilder(root).file("a.txt", "1\n").commitAll("First commit");
    const QString plain = root + "/vendor/plain";
    RepoBuilder(plain).file("p.txt", "p\n").commitAll("plain");
    const QString other = root + "/vendor/other";
    RepoBuilder(dir.filePath("upstream.git"), true);
    RepoBuilder(other).file("o.txt", "o\n").commitAll("other").remote("upstream", dir.filePath("upstream.git"));
    const QString lost = root + "/vendor/lost";
    RepoBuilder(lost).file("l.txt", "l\n").commitAll("lost").remote("origin", dir.filePath("gone.git"));

    LoggedProblems problems;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1200, 800), true, true);
    openAndRefresh(entry, root, {plain, other, lost});

    EXPECT_FALSE(remoteContacted(plain, "origin"));
    EXPECT_FALSE(remoteContacted(other, "origin"));
    EXPECT_TRUE(remoteContacted(lost, "origin"));
    EXPECT_EQ(problems.joined().find("Failed to get URL for remote 'origin'"), std::string::npos) << problems.joined();
    const std::string failed = "Failed to connect to remote 'origin' of " + lost.toStdString() + " with error code";
    EXPECT_NE(problems.joined().find(failed), std::string::npos) << problems.joined();
    EXPECT_EQ(problems.joined().find("Failed to connect to remote 'origin' with"), std::string::npos)
        << problems.joined();
    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

// Two nested repositories whose origin cannot be reached: each is named in a failure line of its
// own, with the cause on that line.
TEST(OpenedRepository, EveryFailingNestedRepositoryIsNamedWithTheCause)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + "/project";
    RepoBuilder(root).file("a.txt", "1\n").commitAll("First commit");
    const QStringList lost{root + "/vendor/lost", root + "/vendor/lost-too"};
    for (const QString& path : lost)
        RepoBuilder(path).file("l.txt", "l\n").commitAll("lost").remote("origin", dir.filePath("gone.git"));

    LoggedProblems problems;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1200, 800), true, true);
    openAndRefresh(entry, root, lost);

    const std::string said = problems.joined();
    for (const QString& path : lost) {
        SCOPED_TRACE(path.toStdString());
        const std::string line = "Failed to connect to remote 'origin' of " + path.toStdString() + " with error code ";
        const std::size_t at = said.find(line);
        ASSERT_NE(at, std::string::npos) << said;
        // "-1: unsupported URL protocol": the code, then libgit2's reason.
        const std::string rest = said.substr(at + line.size(), said.find('\n', at) - at - line.size());
        const std::size_t colon = rest.find(": ");
        ASSERT_NE(colon, std::string::npos) << "no cause: " << rest;
        EXPECT_GT(rest.size(), colon + 2) << rest;
        EXPECT_EQ(rest.find("no reason given"), std::string::npos) << rest;
    }
    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

// A repository whose status cannot be read (its index does not load) reads "Status unknown",
// with libgit2's reason in its status cell's tool tip, both from the background refresh and from
// the refresh of its row: not up to date, and not free of conflicts.
TEST(OpenedRepository, ARepositoryWhoseStatusCannotBeReadIsShownUnknownWithTheReason)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + "/project";
    RepoBuilder(root).file("a.txt", "1\n").commitAll("First commit");
    RepoBuilder(dir.filePath("origin.git"), true);
    const QString damaged = root + "/damaged";
    RepoBuilder repo(damaged);
    repo.file("d.txt", "d\n").commitAll("damaged").remote("origin", dir.filePath("origin.git"));
    repo.git({"push", "-q", "-u", "origin", "main"});
    {
        QFile index(damaged + "/.git/index");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write("not an index, what a full disk can leave\n");
    }
    EXPECT_EQ(brantel::explorer::indexHasConflicts(Vantorel::Str(damaged.toUtf8().constData())), -1);

    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1200, 800), true, true);
    openAndRefresh(entry, root, {damaged});
    brantel::tree::GitTree* tree = entry.runtime->tree();
    const auto expectUnknown = [&](const char* road) {
        SCOPED_TRACE(road);
        QTreeWidgetItem* row = treeRowOf(tree, damaged);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->text(brantel::tree::ColumnStatus).endsWith("Status unknown"))
            << row->text(brantel::tree::ColumnStatus).toStdString();
        EXPECT_EQ(row->text(brantel::tree::ColumnAction), QString());
        EXPECT_EQ(row->foreground(brantel::tree::ColumnName).color(), brantel::tree::unknownColour);
        EXPECT_TRUE(row->toolTip(brantel::tree::ColumnStatus).startsWith("The status could not be read: "))
            << row->toolTip(brantel::tree::ColumnStatus).toStdString();
    };
    expectUnknown("background refresh");
    tree->refreshRepoStatusByPath(damaged);
    expectUnknown("the row's refresh");
    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

} // namespace
