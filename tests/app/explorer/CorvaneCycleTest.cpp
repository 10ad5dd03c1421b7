#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QThread>
#include <QAbstractEventDispatcher>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <git2.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "BackgroundThreads.h"
#include "CommitRecord.h"
#include "Corvane.h"
#include "ConnectionManager.h"
#include "CorvaneForm.h"
#include "DroppingPort.h"
#include "ExplorerRefresh.h"
#include "GitTestSupport.h"
#include "GLWidget.h"
#include "GUIGraph.h"
#include "LoadingScreen.h"
#include "RemoteRefs.h"
#include "RepoBuilder.h"
#include "RepoHandles.h"
#include "RevisionGraph.h"
#include "ScreenSwitcher.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TerminalLauncher.h"

namespace {

using brantel::explorer::test::LogCapture;
using brantel::explorer::test::str;
using brantel::explorer::test::text;
using brantel::test::RepoBuilder;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The graph the last status step built for the shown loading screen, or null.
brantel::graph::GUIGraph* builtGraph()
{
    brantel::graph::ScreenSwitcher* switcher = brantel::graph::screenSwitcher();
    if (switcher)
        return switcher->nextScreen;
    GLWidget* widget = brantel::graph::revisionGraphWidget();
    return widget ? dynamic_cast<brantel::graph::GUIGraph*>(widget->getGUI()) : nullptr;
}

// The status step with a loading screen up, as a refresh runs it, so that a graph is built.
void statusIntoGraph(Corvane& explorer)
{
    explorer.showRevisionGUI();
    ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    explorer.startLaoading();
    ASSERT_TRUE(brantel::test::statusShown(explorer));
}

// The pending row's text: the working-tree summary, unless the repository is in a merge.
std::string pendingRow()
{
    brantel::graph::GUIGraph* graph = builtGraph();
    if (!graph)
        return "<no graph>";
    return graph->commits.empty() ? std::string("<no rows>") : graph->commits.back().message;
}

bool anyContains(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// The summary the status refresh hands the graph, worked out from real git's porcelain view:
// entries modified or deleted in the work tree or the index (each file once), index-added and
// index-renamed entries, conflicts apart.
std::string summaryFromGit(const RepoBuilder& repo)
{
    // Untrimmed: the first line may start with a blank index column.
    const brantel::test::GitOutput status =
        brantel::test::runGit(repo.path(), {"status", "--porcelain=v1", "--untracked-files=all"});
    // A status git refuses is unknown, for git's reason.
    if (status.exitCode != 0) {
        QStringList fatal;
        for (const QString& line : status.err.split('\n', Qt::SkipEmptyParts))
            if (line.startsWith("fatal: "))
                fatal << line.mid(7).trimmed();
        return std::string(brantel::graph::unknownStatusText) + ": " + fatal.join("; ").toStdString();
    }
    const QString porcelain = status.out;
    static const QSet<QString> unmerged = {"DD", "AU", "UD", "UA", "DU", "AA", "UU"};
    int modified = 0, deleted = 0, added = 0, renamed = 0, untracked = 0;
    QSet<QString> conflicted;
    for (const QString& line : porcelain.split('\n', Qt::SkipEmptyParts)) {
        const QString xy = line.left(2);
        untracked += xy == "??";
        if (unmerged.contains(xy)) {
            conflicted.insert(line.mid(3));
            continue;
        }
        if (xy[0] == 'M' || xy[1] == 'M')
            ++modified;
        if (xy[0] == 'D' || xy[1] == 'D')
            ++deleted;
        if (xy[0] == 'A')
            ++added;
        if (xy[0] == 'R')
            ++renamed;
    }
    std::string summary;
    if (!conflicted.isEmpty())
        summary = "Unmerged path, " + std::to_string(conflicted.size()) + " confict(s)";
    if (modified || deleted || added) {
        if (!conflicted.isEmpty())
            summary += ", ";
        summary += "Uncommitted (";
        if (modified)
            summary += std::to_string(modified) + " modified ";
        if (deleted)
            summary += std::to_string(deleted) + " deleted ";
        if (added)
            summary += std::to_string(added) + " added ";
        if (renamed)
            summary += std::to_string(renamed) + " renamed ";
        summary += modified + deleted + added + renamed == 1 ? "file)" : "files)";
    }
    if (summary.empty() && untracked)
        summary = "nothing added to commit but untracked files present";
    return summary;
}

class CorvaneCycleTest : public ::testing::Test {
protected:
    void SetUp() override { brantel::remote::setRemoteOfflineMode(false); }
    void TearDown() override { brantel::explorer::setTerminalLauncher(nullptr); }

    QString folder(const QString& name) const { return home.folder(name); }

    void usePath(Corvane& explorer, const QString& path) { explorer.setLocalPath(str(path)); }

    brantel::test::TempHome home;
};

TEST_F(CorvaneCycleTest, NestedOpensShareOneHandle)
{
    RepoBuilder repo(folder("nested"));
    repo.file("a.txt", "a\n").commitAll("first");
    Corvane explorer(nullptr, false);
    usePath(explorer, repo.path());

    ASSERT_TRUE(explorer.openRepo());
    git_repository* handle = explorer.repository;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(explorer.repoDepth, 1);
    ASSERT_TRUE(explorer.openRepo());
    EXPECT_EQ(explorer.repoDepth, 2);
    EXPECT_EQ(explorer.repository, handle);
    EXPECT_TRUE(explorer.closeRepo());
    EXPECT_EQ(explorer.repoDepth, 1);
    EXPECT_EQ(explorer.repository, handle);
    EXPECT_TRUE(explorer.closeRepo());
    EXPECT_EQ(explorer.repoDepth, 0);
    EXPECT_EQ(explorer.repository, nullptr);

    // A stale close is refused and repaired, also when a handle was left behind.
    {
        LogCapture log;
        EXPECT_FALSE(explorer.closeRepo());
        EXPECT_THAT(log.warning(), Contains(HasSubstr("repository stack was already closed")));
        EXPECT_THAT(log.warning(), Not(Contains(HasSubstr("freed stale repository handle"))));
    }
    {
        explorer.repository = brantel::explorer::openRepository(str(repo.path()));
        LogCapture log;
        EXPECT_FALSE(explorer.closeRepo());
        EXPECT_EQ(explorer.repository, nullptr);
        EXPECT_EQ(explorer.repoDepth, 0);
        EXPECT_THAT(log.warning(), Contains(HasSubstr("freed stale repository handle while recovering stack state")));
    }
    {
        // Depth without a handle: reset with the depth named, then opened afresh at depth 1.
        explorer.repoDepth = 2;
        LogCapture log;
        ASSERT_TRUE(explorer.openRepo());
        EXPECT_EQ(explorer.repoDepth, 1);
        EXPECT_NE(explorer.repository, nullptr);
        EXPECT_THAT(log.warning(), Contains("openRepo: repository stack had depth 2 without an open repository; "
                                          "resetting before open.\n"));
        EXPECT_TRUE(explorer.closeRepo());
    }
    {
        // A handle left over at depth 0 is reused; closing at depth 1 with a null handle warns.
        git_repository* leftover = brantel::explorer::openRepository(str(repo.path()));
        explorer.repository = leftover;
        ASSERT_TRUE(explorer.openRepo());
        EXPECT_EQ(explorer.repository, leftover);
        EXPECT_EQ(explorer.repoDepth, 1);
        EXPECT_TRUE(explorer.closeRepo());
        explorer.repoDepth = 1;
        LogCapture log;
        EXPECT_TRUE(explorer.closeRepo());
        EXPECT_EQ(explorer.repoDepth, 0);
        EXPECT_THAT(log.warning(), Contains(HasSubstr("expected an open repository, but the handle was null")));
    }
}

TEST_F(CorvaneCycleTest, OpenFindsTheEnclosingRepositoryAndReportsFailures)
{
    RepoBuilder repo(folder("enclosing"));
    repo.file("sub/deep/a.txt", "a\n").commitAll("first");
    Corvane explorer(nullptr, false);

    usePath(explorer, repo.path() + "/sub/deep");
    ASSERT_TRUE(explorer.openRepo());
    EXPECT_EQ(QDir(QString::fromUtf8(git_repository_workdir(explorer.repository))).canonicalPath(),
              QDir(repo.path()).canonicalPath());
    EXPECT_TRUE(explorer.closeRepo());

    {
        usePath(explorer, "");
        LogCapture log;
        EXPECT_FALSE(explorer.openRepo());
        EXPECT_FALSE(explorer.openThreadRepo());
        EXPECT_THAT(log.warning(), Contains("Repository path is empty\n"));
        EXPECT_EQ(explorer.repoDepth, 0);
    }
    {
        const QString plain = folder("not-a-repo");
        usePath(explorer, plain);
        LogCapture log;
        EXPECT_FALSE(explorer.openRepo());
        EXPECT_EQ(explorer.repository, nullptr);
        EXPECT_EQ(explorer.repoDepth, 0);
        EXPECT_THAT(log.error(), Contains(HasSubstr("Fail to open repo \"" + plain.toStdString() + "\"")));
        EXPECT_EQ(brantel::explorer::indexHasConflicts(str(plain)), -1);
    }
    usePath(explorer, repo.path());
    EXPECT_TRUE(explorer.openThreadRepo());
    git_repository* thread = explorer.threadRepository;
    EXPECT_TRUE(explorer.openThreadRepo());
    EXPECT_EQ(explorer.threadRepository, thread);
    EXPECT_EQ(explorer.repoDepth, 0);
    EXPECT_TRUE(explorer.closeThreadRepo());
    EXPECT_EQ(explorer.threadRepository, nullptr);
}

// Working trees as real git builds them, and the summary the refresh gives the graph.
struct SummaryCase {
    const char* name;
    void (*build)(RepoBuilder& repo, const QString& home);
    const char* expected; // also checked against git's own view
};

void commitBase(RepoBuilder& repo)
{
    repo.file("keep.txt", "keep\n").file("edit.txt", "one\n").file("gone.txt", "gone\n");
    repo.file("move.txt", "a longer text so that git sees the rename\nline two\nline three\n");
    repo.commitAll("base");
}

void conflict(RepoBuilder& repo)
{
    repo.file("c1.txt", "base\n").file("c2.txt", "base\n").file("plain.txt", "p\n").commitAll("base");
    repo.branch("other");
    repo.file("c1.txt", "ours\n").file("c2.txt", "ours\n").commitAll("ours");
    repo.checkout("other");
    repo.file("c1.txt", "theirs\n").file("c2.txt", "theirs\n").commitAll("theirs");
    repo.checkout("main");
    EXPECT_NE(brantel::test::runGit(repo.path(), {"merge", "other"}).exitCode, 0);
    repo.file("plain.txt", "changed\n");
}

const std::vector<SummaryCase> summaryCases = {
    {"Mixed",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.file("edit.txt", "two\n").remove("gone.txt").file("new.txt", "n\n");
         repo.stage({"new.txt"});
         repo.git({"mv", "move.txt", "moved.txt"});
         repo.file("untracked.txt", "u\n");
     },
     "Uncommitted (1 modified 1 deleted 1 added 1 renamed files)"},
    // What a commit killed after staging leaves: staged edits and deletions, one staged file
    // edited again, one staged deletion of a file put back untracked.
    {"StagedAfterKilledCommit",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.file("keep.txt", "k2\n").file("edit.txt", "two\n").file("new.txt", "n\n");
         repo.git({"add", "-A"});
         repo.git({"rm", "-q", "gone.txt"});
         repo.git({"rm", "-q", "--cached", "move.txt"});
         repo.file("edit.txt", "three\n");
     },
     "Uncommitted (2 modified 2 deleted 1 added files)"},
    {"ConflictsAndOneModified", [](RepoBuilder& repo, const QString&) { conflict(repo); },
     "Unmerged path, 2 confict(s), Uncommitted (1 modified file)"},
    {"OnlyRenamed",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.git({"mv", "move.txt", "moved.txt"});
     },
     ""},
    {"OnlyUntracked",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.file("u.txt", "u\n");
     },
     "nothing added to commit but untracked files present"},
    // libgit2 stops at a folder nested past 100 levels; git reads it.
    {"NestedTooDeep",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.file(QString("d/").repeated(110) + "f.txt", "f\n");
     },
     "nothing added to commit but untracked files present"},
    {"Bare",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.git({"config", "--bool", "core.bare", "true"});
     },
     "Status unknown: this operation must be run in a work tree"},
    // libgit2 finds single references in a sorted packed-refs without reading the damaged line.
    {"PackedRefsGarbage",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.git({"pack-refs", "--all"});
         QFile packed(repo.path() + "/.git/packed-refs");
         ASSERT_TRUE(packed.open(QIODevice::Append));
         packed.write("garbage line here\n");
     },
     "Status unknown: unexpected line in .git/packed-refs: garbage line here"},
    {"TruncatedPack",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.git({"repack", "-adq"});
         for (const QFileInfo& pack : QDir(repo.path() + "/.git/objects/pack").entryInfoList({"*.pack"})) {
             QFile file(pack.filePath());
             file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
             ASSERT_TRUE(file.resize(100));
         }
     },
     "Status unknown: bad object HEAD"},
    // The status is clean; only the history cannot be walked (the window says so in a box).
    {"MissingParent",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.file("keep.txt", "k2\n").commitAll("second");
         const QString parent = repo.git({"rev-parse", "HEAD~1"});
         ASSERT_TRUE(QFile::remove(repo.path() + "/.git/objects/" + parent.left(2) + "/" + parent.mid(2)));
     },
     ""},
    {"DetachedHeadWithEdit",
     [](RepoBuilder& repo, const QString&) {
         commitBase(repo);
         repo.file("keep.txt", "k2\n").commitAll("second");
         repo.git({"checkout", "--detach", "HEAD~1"});
         repo.file("edit.txt", "changed\n");
     },
     "Uncommitted (1 modified file)"},
    {"Unborn",
     [](RepoBuilder& repo, const QString&) {
         repo.file("first.txt", "f\n").stage({"first.txt"});
     },
     "Uncommitted (1 added file)"},
    {"WithOrigin",
     [](RepoBuilder& repo, const QString& home) {
         commitBase(repo);
         RepoBuilder origin(home + "/origin.git", true);
         repo.remote("origin", origin.path());
         repo.git({"push", "origin", "main", "main:remote-only"});
         repo.remove("keep.txt");
     },
     "Uncommitted (1 deleted file)"},
};

class StatusSummaryTest : public CorvaneCycleTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(StatusSummaryTest, SummaryMatchesGit)
{
    const SummaryCase& c = GetParam();
    RepoBuilder repo(folder(QString::fromLatin1(c.name)));
    c.build(repo, home.path());
    EXPECT_EQ(summaryFromGit(repo), c.expected) << "git's view of the fixture";

    Corvane explorer(nullptr, false);
    usePath(explorer, repo.path());
    explorer.automaticRemoteAccess = false;
    statusIntoGraph(explorer);

    // Without commits (an unborn branch, a history that cannot be walked) the pending row stands
    // alone; in a merge the row says so instead.
    const bool merging = QFileInfo::exists(repo.path() + "/.git/MERGE_HEAD");
    const std::string shown = merging ? "The repository is in a merge state."
                              : *c.expected == 0 ? std::string("Nothing to commit") : std::string(c.expected);
    EXPECT_EQ(pendingRow(), shown);
    EXPECT_EQ(explorer.repoDepth, 0);
    EXPECT_EQ(explorer.repository, nullptr);
    EXPECT_EQ(brantel::graph::currentExplorer(), &explorer);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StatusSummaryTest, ::testing::ValuesIn(summaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorvaneCycleTest, RefreshListsRemoteOnlyBranchOrMarksRemoteUnavailable)
{
    RepoBuilder repo(folder("work"));
    commitBase(repo);
    RepoBuilder origin(folder("origin.git"), true);
    repo.remote("origin", origin.path());
    repo.git({"push", "origin", "main", "main:remote-only"});
    Corvane explorer(nullptr, false);
    usePath(explorer, repo.path());

    {
        LogCapture log;
        ASSERT_TRUE(brantel::test::statusShown(explorer));
        EXPECT_FALSE(explorer.remoteUnavailable);
        EXPECT_FALSE(anyContains(log.warning(), "references are unavailable"));
        bool remoteOnly = false;
        for (const Vantorel::StrPair& ref : explorer.remoteReferences)
            remoteOnly = remoteOnly || text(ref.second) == "refs/heads/remote-only";
        EXPECT_TRUE(remoteOnly);
        bool localMain = false;
        for (const Vantorel::StrPair& ref : explorer.localReferences)
            localMain = localMain || text(ref.second) == "refs/heads/main";
        EXPECT_TRUE(localMain);
        statusIntoGraph(explorer);
        ASSERT_NE(builtGraph(), nullptr);
        EXPECT_FALSE(builtGraph()->remoteUnavailable);
    }
    {
        explorer.automaticRemoteAccess = false;
        LogCapture log;
        ASSERT_TRUE(brantel::test::statusShown(explorer));
        EXPECT_TRUE(explorer.remoteUnavailable);
        statusIntoGraph(explorer);
        ASSERT_NE(builtGraph(), nullptr);
        EXPECT_TRUE(builtGraph()->remoteUnavailable);
        EXPECT_THAT(log.warning(), Contains("Remote 'origin' references are unavailable for '" + repo.path().toStdString() +
                                          "'; rendering local graph only.\n"));
    }
    {
        // A remote given as a URL reaches the log without its user-info.
        explorer.targetRemote = "https://someone:s3cret@127.0.0.1:9/x.git";
        LogCapture log;
        ASSERT_TRUE(brantel::test::statusShown(explorer));
        EXPECT_TRUE(anyContains(log.warning(), "Remote 'https://127.0.0.1:9/x.git' references are unavailable"));
        EXPECT_FALSE(anyContains(log.warning(), "s3cret"));
    }
}

TEST_F(CorvaneCycleTest, StatusWindowEndsWithTheMergeState)
{
    RepoBuilder repo(folder("merging"));
    conflict(repo);
    Corvane explorer(nullptr, false);
    usePath(explorer, repo.path());
    explorer.automaticRemoteAccess = false;
    ASSERT_TRUE(brantel::test::statusShown(explorer, false));

    QPlainTextEdit* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget); edit && edit->windowTitle() == "Git Status")
            window = edit;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->toPlainText().endsWith("GIT_REPOSITORY_STATE_MERGE"));
    EXPECT_EQ(window->lineWrapMode(), QPlainTextEdit::NoWrap);
    delete window;
}

// Two refreshes never run at once: those asked for while one runs (here from a timer, as a
// click or the refresh after a commit would) make one more that follows it, and what it shows
// includes the change made meanwhile.
TEST_F(CorvaneCycleTest, UpdatesAskedForWhileARefreshRunsMakeOneThatFollowsIt)
{
    RepoBuilder repo(folder("busy"));
    commitBase(repo);
    Corvane explorer(nullptr, false);
    usePath(explorer, repo.path());
    explorer.automaticRemoteAccess = false;
    brantel::test::ScriptedPrompts prompts;

    int askedCalls = 0;
    bool askedResults = true;
    bool busyWhenAsked = true;
    QTimer::singleShot(0, &explorer, [&] {
        repo.file("edit.txt", "one\ntwo\n");
        for (int i = 0; i < 2; ++i) {
            ++askedCalls;
            busyWhenAsked = busyWhenAsked && explorer.isUpdateInProgress();
            askedResults = askedResults && explorer.update();
        }
    });
    LogCapture log;
    EXPECT_TRUE(brantel::test::updated(explorer));

    EXPECT_EQ(askedCalls, 2);
    EXPECT_TRUE(busyWhenAsked);
    EXPECT_TRUE(askedResults);
    EXPECT_TRUE(prompts.shown.isEmpty());
    int refreshes = 0;
    for (const std::string& line : log.info())
        refreshes += line.rfind("Total update() took ", 0) == 0;
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(explorer.isUpdateInProgress());
    EXPECT_EQ(explorer.repoDepth, 0);
    const auto rows = brantel::explorer::test::itemsByPath(explorer.ui->treeWidget);
    ASSERT_TRUE(rows.count("edit.txt"));
    EXPECT_EQ(rows.at("edit.txt")->text(6), "modified");
    EXPECT_EQ(rows.at("edit.txt")->text(7), "+1");

    // Once it is over the next update runs; a "(null)" path is refused without a prompt.
    EXPECT_TRUE(brantel::test::updated(explorer));
    usePath(explorer, "(null)");
    EXPECT_FALSE(explorer.update());
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_FALSE(explorer.isUpdateInProgress());
}

TEST_F(CorvaneCycleTest, UpdateReportsOnTheGraphLoadingScreen)
{
    RepoBuilder repo(folder("graphed"));
    commitBase(repo);
    repo.file("edit.txt", "changed\n");
    Corvane explorer(nullptr, false);
    usePath(explorer, repo.path());
    explorer.automaticRemoteAccess = false;
    explorer.showRevisionGUI();
    ASSERT_NE(brantel::graph::revisionGraphWidget(), nullptr);

    // The loading screen stays readable while the refresh reports on it. It is read whenever
    // the refresh serves events: a timer alone could miss a step that the next one replaces.
    std::string reported;
    const auto readScreen = [&] {
        if (brantel::graph::LoadingScreen* screen = brantel::graph::loadingScreen())
            if (text(screen->stepText(2)).rfind("Process count:", 0) == 0)
                reported = text(screen->stepText(2));
    };
    const QMetaObject::Connection probe =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, readScreen);
    EXPECT_TRUE(brantel::test::updated(explorer));
    QObject::disconnect(probe);
    // The progress timer may have marked the step done since: " [OK]" then follows.
    EXPECT_EQ(reported.substr(0, 31), "Process count: 0 / 1 (0.000000)");
    // Done: the built graph replaced the switcher, its pending row holds the summary.
    EXPECT_EQ(brantel::graph::screenSwitcher(), nullptr);
    ASSERT_NE(brantel::graph::shownGraph(), nullptr);
    EXPECT_EQ(pendingRow(), "Uncommitted (1 modified file)");
}

TEST_F(CorvaneCycleTest, ConsoleOpensInTheWorkTreeFromLibgit2)
{
    // ".git" inside the path: cutting every ".git/" out of the git folder's text would break it.
    RepoBuilder repo(folder("a.git") + "/w");
    commitBase(repo);
    Corvane explorer(nullptr, false);
    usePath(explorer, repo.path() + "/");

    QStringList opened;
    brantel::explorer::setTerminalLauncher([&](const QString& workingFolder) {
        opened << workingFolder;
        return true;
    });
    const QString before = QDir::currentPath();
    explorer.selectConfig();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QDir(opened[0]).canonicalPath(), QDir(repo.path()).canonicalPath());
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(explorer.repoDepth, 0);
}

TEST_F(CorvaneCycleTest, DesktopTerminalIsStartedDetachedInTheFolder)
{
    // A stand-in terminal that notes its folder and process, then stays open until released
    // (or gives up after half a minute, so that a launcher which waits for it ends too).
    const QString bin = folder("bin");
    const QString notes = folder("notes");
    const QString work = folder("work");
    QFile script(bin + "/x-terminal-emulator");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\n"
                  "echo $$ > '" + notes + "/pid.tmp'; pwd -P > '" + notes + "/cwd'; mv '" + notes + "/pid.tmp' '" +
                  notes + "/pid'\n"
                  "i=0; while [ ! -e '" + notes + "/release' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                  "touch '" + notes + "/ended'\n")
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const brantel::test::EnvGuard path("PATH", (bin + ":" + qgetenv("PATH")).toUtf8());

    ASSERT_TRUE(brantel::explorer::launchDesktopTerminal(work));
    QFile pidFile(notes + "/pid");
    for (int i = 0; i < 600 && !pidFile.exists(); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
    // The launcher came back while the terminal is still open.
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_EQ(brantel::explorer::test::readFile(notes + "/cwd"), QDir(work).canonicalPath().toStdString() + "\n");
    QFile release(notes + "/release");
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    // The terminal shares the test's output; ctest waits for it, so it has to end before the
    // fixture takes its folders away.
    for (int i = 0; i < 600 && !QFile::exists(notes + "/ended"); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(notes + "/ended"));
}

// $TERMINAL comes first, with its own arguments; when no terminal starts, a box that waits for
// nothing names every one tried.
TEST_F(CorvaneCycleTest, TheTerminalsTriedStartWithTheUsersOwnAndAreNamedWhenNoneStarts)
{
    const QString bin = folder("bin");
    const QString notes = folder("notes");
    const QString work = folder("work");
    QFile script(bin + "/my-term");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\necho \"$*\" > '" + notes + "/args.tmp'; /bin/mv '" + notes + "/args.tmp' '" + notes +
                  "/args'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    brantel::test::ScriptedPrompts prompts;
    const brantel::test::EnvGuard path("PATH", bin.toUtf8());
    {
        const brantel::test::EnvGuard terminal("TERMINAL", "my-term --title work");
        ASSERT_TRUE(brantel::explorer::launchDesktopTerminal(work));
        for (int i = 0; i < 600 && !QFile::exists(notes + "/args"); ++i)
            QThread::msleep(50);
        EXPECT_EQ(brantel::explorer::test::readFile(notes + "/args"), "--title work\n");
    }
    const brantel::test::EnvGuard terminal("TERMINAL", "");
    EXPECT_FALSE(brantel::explorer::launchDesktopTerminal(work));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Terminal");
    EXPECT_EQ(prompts.shown[0].text, "No terminal could be started in \"" + work +
                                         "\". Tried: x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal, "
                                         "xterm. Install one of them, or set TERMINAL to the terminal you use.");
}

TEST_F(CorvaneCycleTest, SelectPathClearsThenLoadsTheChosenFolder)
{
    RepoBuilder repo(folder("chosen"));
    commitBase(repo);
    repo.remove("gone.txt");
    Corvane explorer(nullptr, false);
    QLineEdit secondPath, url;
    explorer.lineEditPaths.append(&secondPath);
    explorer.lineEditUrls.append(&url);
    url.setText("https://host/x.git");
    explorer.automaticRemoteAccess = false;
    brantel::test::ScriptedPrompts prompts;

    prompts.answer(repo.path());
    explorer.selectPath();
    EXPECT_EQ(explorer.ui->lineEditPath->text(), repo.path());
    EXPECT_EQ(secondPath.text(), repo.path());
    EXPECT_TRUE(url.text().isEmpty());
    EXPECT_EQ(explorer.targetRemote, "");
    statusIntoGraph(explorer);
    EXPECT_EQ(pendingRow(), "Uncommitted (1 deleted file)");

    // A cancelled dialog changes nothing.
    explorer.selectPath();
    EXPECT_EQ(explorer.ui->lineEditPath->text(), repo.path());
}

TEST_F(CorvaneCycleTest, KeysDerivesThePrivateKeyPath)
{
    Corvane explorer(nullptr, false);
    brantel::test::ScriptedPrompts prompts;
    const Vantorel::Str savedPublic = brantel::sshPublicKeyPath;
    const Vantorel::Str savedPrivate = brantel::sshPrivateKeyPath;
    prompts.answer(QStringLiteral("/keys/id_rsa.pub"));
    explorer.keys();
    EXPECT_EQ(text(brantel::sshPublicKeyPath), "/keys/id_rsa.pub");
    EXPECT_EQ(text(brantel::sshPrivateKeyPath), "/keys/id_rsa");
    brantel::sshPublicKeyPath = savedPublic;
    brantel::sshPrivateKeyPath = savedPrivate;
}

} // namespace

namespace {

// An origin that takes the connection and never answers: the listing waits inside its connect
// until the socket is closed, which resets the connection it holds.
int silentOrigin = -1;

int listenSilently()
{
    int port = 0;
    silentOrigin = brantel::test::loopbackListener(8, port);
    return silentOrigin < 0 ? 0 : port;
}

// Registered before anything of the listing exists, so it runs after the exit handlers have
// destroyed what was made later: the connect fails then, and the listing goes on with its end.
void answerTheListingAfterTheTeardown()
{
    ::close(silentOrigin);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Vantorel::BackgroundThreads::running() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

// What the program's end does while a status refresh lists the origin: the explorer and the
// application object go, and the process exits as main's return does.
[[noreturn]] void exitWhileTheListingConnects(const QString& path)
{
    std::atexit(answerTheListingAfterTheTeardown);
    auto* explorer = new Corvane(nullptr, false);
    explorer->setLocalPath(str(path));
    explorer->status(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (brantel::remote::ConnectionManager::runningConnectWorkers() == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    delete explorer;
    brantel::test::QApplicationEnvironment::destroyApplication();
    std::exit(0);
}

} // namespace

// The status refresh lists the origin on a thread nobody joins, and the process may end while
// that thread is inside its connect (a silent origin holds it there for seconds): nothing the
// thread uses may be destroyed under it by the exit handlers. The process is the child's, ended
// as main's return ends one; its origin answers only once the teardown is over.
TEST_F(CorvaneCycleTest, TheProgramsEndDuringAStatusListingFreesNothingTheListingUses)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RepoBuilder repo(folder("work"));
    commitBase(repo);
    const int port = listenSilently();
    ASSERT_GT(port, 0);
    repo.remote("origin", QStringLiteral("git://127.0.0.1:%1/r.git").arg(port));
    EXPECT_EXIT(exitWhileTheListingConnects(repo.path()), ::testing::ExitedWithCode(0), "");
}
