#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include <git2.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "ConnectionManager.h"
#include "FakeConnectionClock.h"
#include "UpdateWorker.h"
#include "Corvane.h"
#include "GitTree.h"
#include "Log.h"
#include "RepoBuilder.h"
#include "StatusRules.h"
#include "TreeRows.h"
#include "TreeTestFixture.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using brantel::tree::GitTree;
using namespace brantel::tree;

class StatusRefreshTest : public brantel::test::TreeTest {
protected:
    void git(const QString& folder, const QStringList& arguments) {
        const brantel::test::GitOutput out = runGit(folder, arguments);
        ASSERT_EQ(out.exitCode, 0) << arguments.join(' ').toStdString() << ": " << out.err.toStdString();
    }
    void commitFile(const QString& folder, const QString& name, const QByteArray& content) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        git(folder, {"add", "-A"});
        git(folder, {"commit", "-q", "-m", name});
    }
    QString clone(const QString& name) {
        const QString path = root + "/" + name;
        git(root, {"clone", "-q", origin, path});
        return path;
    }
    QString head(const QString& folder) { return runGit(folder, {"rev-parse", "HEAD"}).out.trimmed(); }

    // A bare origin outside the root with two commits, and clones of it in each state.
    void buildFixtures() {
        const QString originFolder = home.folder("origin");
        origin = originFolder + "/shared.git";
        RepoBuilder(origin, true);
        const QString seed = home.folder("seed") + "/seed";
        git(home.path(), {"clone", "-q", origin, seed});
        commitFile(seed, "a.txt", "a\n");
        commitFile(seed, "b.txt", "b\n");
        git(seed, {"push", "-q", "origin", "HEAD:main"});

        // Cloned before origin moves on: these two end up behind it.
        diverged = clone("diverged");
        conflicted = clone("conflicted");
        commitFile(conflicted, "a.txt", "local\n");
        commitFile(seed, "a.txt", "remote\n");
        commitFile(seed, "e.txt", "e\n");
        commitFile(seed, "f.txt", "f\n");
        git(seed, {"push", "-q", "origin", "HEAD:main"});
        commitFile(diverged, "g.txt", "g\n");
        git(diverged, {"fetch", "-q", "origin"});
        git(conflicted, {"fetch", "-q", "origin"});
        runGit(conflicted, {"merge", "origin/main"}); // stops with a conflict in a.txt

        equal = clone("equal");
        QFile::remove(equal + "/a.txt");
        for (const char* name : {"a.txt", "b.txt"}) {
            QFile file(equal + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("changed\n");
        }
        {
            QFile file(equal + "/new.txt");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("n\n");
        }
        git(equal, {"add", "new.txt"});

        ahead = clone("ahead");
        commitFile(ahead, "c.txt", "c\n");
        commitFile(ahead, "d.txt", "d\n");

        renames = clone("renames");
        git(renames, {"mv", "a.txt", "moved.txt"});

        bare = root + "/plain.git";
        RepoBuilder(bare, true);
        broken = root + "/broken";
        QDir().mkpath(broken + "/.git");
    }

    // Runs the background refresh while a GUI-thread timer keeps firing, and gives the longest
    // gap between two of its ticks; `total` gets the whole refresh's time.
    qint64 refreshMeasuringTheGuiThread(GitTree& tree, qint64* total = nullptr) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        tree.update();
        EXPECT_TRUE(tree.isUpdateRunning());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tree.isUpdateRunning(); }, 60000));
        ticker.stop();
        if (total)
            *total = clock.elapsed();
        return longest;
    }

    QString origin, equal, ahead, diverged, renames, conflicted, bare, broken;
};

struct Expected {
    QString* path;
    QString status; // "%L" and "%H" stand for the six-digit local and remote heads
    QString action;
    QColor colour; // of columns 0 and 1
};

TEST_F(StatusRefreshTest, BackgroundRefreshGivesEachFixtureItsStatusActionAndColours) {
    buildFixtures();
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    scan(tree, root);
    refreshMeasuringTheGuiThread(tree);

    const QString originHead = head(origin).left(6);
    const QColor commit(255, 140, 70), sync(252, 255, 0), upToDate(55, 255, 55), merge(252, 55, 55);
    const Expected table[] = {
        {&equal, "HEAD %L += origin, Uncommitted (2 modified 1 added files)", "Commit", commit},
        {&ahead, "HEAD %L >= origin %H, ahead 2", "Ready to push", sync},
        {&diverged, "HEAD %L != origin %H, ahead 1, behind 3", "*Ready to pull", sync},
        {&renames, "HEAD %L == origin", "Already up-to-date", upToDate},
        {&conflicted, "", "Merge", merge},
        {&bare, "", "*Ready to pull", sync},
        {&broken, "Could not open repository", "", QColor()},
    };
    for (const Expected& row : table) {
        SCOPED_TRACE(row.path->toStdString());
        QTreeWidgetItem* item = rowOf(tree, *row.path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(ColumnAction).toStdString(), row.action.toStdString());
        if (row.path != &conflicted) {
            QString status = row.status;
            status.replace("%L", head(*row.path).left(6)).replace("%H", originHead);
            EXPECT_EQ(item->text(ColumnStatus).toStdString(), status.toStdString());
        } else {
            EXPECT_TRUE(item->text(ColumnStatus).endsWith(", 1 file conflict")) << item->text(ColumnStatus).toStdString();
        }
        if (row.colour.isValid()) {
            EXPECT_EQ(item->foreground(ColumnName).color(), row.colour);
            EXPECT_EQ(item->foreground(ColumnAction).color(), row.colour);
        }
        EXPECT_NE(item->text(ColumnAction), "Ready to pull");
        EXPECT_EQ(item->text(10).toInt(), 2); // one refresh after the scan, one here
    }
    // The bare repository has no remote: no URL for the preferred remote nor for origin.
    EXPECT_EQ(rowOf(tree, bare)->foreground(ColumnStatus).color(), QColor(245, 70, 171));
    EXPECT_EQ(rowOf(tree, equal)->text(ColumnRemoteUrl), origin);

    // A preferred remote that does not exist: the URL and the name come from origin, and the
    // status turns pink.
    prompts.answer(QStringLiteral("upstream"));
    tree.setPrimaryRemote();
    refreshMeasuringTheGuiThread(tree);
    EXPECT_EQ(rowOf(tree, ahead)->text(ColumnRemote), "origin");
    EXPECT_EQ(rowOf(tree, ahead)->foreground(ColumnStatus).color(), QColor(245, 70, 171));
}

// A refresh on the GUI thread would make its longest gap as long as the whole refresh; on the
// worker the thread keeps answering, so the longest gap stays under half of it (a ratio, which a
// loaded machine slows on both sides alike).
TEST_F(StatusRefreshTest, TheGuiThreadKeepsAnsweringThroughTheRefresh) {
    for (int i = 0; i < 80; ++i)
        RepoBuilder(root + QStringLiteral("/r%1").arg(i)).file("a.txt", "a\n").commitAll("first");
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    scan(tree, root);
    qint64 total = 0;
    const qint64 longestGap = refreshMeasuringTheGuiThread(tree, &total);
    std::printf("refresh of 80 repositories: %lld ms, longest GUI-thread gap %lld ms\n", static_cast<long long>(total),
                static_cast<long long>(longestGap));
    EXPECT_LT(2 * longestGap, total) << "the GUI thread was blocked for " << longestGap << " of " << total << " ms";
}

TEST_F(StatusRefreshTest, ASecondUpdateIsRefusedAndTheRunningRefreshRefusesAnotherRoot) {
    for (int i = 0; i < 12; ++i)
        RepoBuilder(root + QStringLiteral("/r%1").arg(i)).file("a.txt", "a\n").commitAll("first");
    const QString other = home.folder("other");
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    scan(tree, root);

    static QStringList warnings;
    warnings.clear();
    Vantorel::Log::registerCallback([](Vantorel::Str line) { warnings << QString::fromUtf8(line.c_str()); },
                                    Vantorel::Log::Warning);
    tree.update();
    ASSERT_TRUE(tree.isUpdateRunning());
    tree.update();
    EXPECT_TRUE(warnings.contains("Update already in progress\n")) << warnings.join('|').toStdString();
    QString error;
    EXPECT_FALSE(tree.switchRoot(other, &error));
    EXPECT_EQ(error, "Repository status refresh is still running. Please retry the repository switch when it "
                     "completes.");
    EXPECT_EQ(tree.rootPathText(), root);
    // The same root is rescanned even while the refresh runs.
    EXPECT_TRUE(tree.switchRoot(root, &error)) << error.toStdString();
    // The rescan reads the repository it selects on the explorer's workers, which another root
    // waits for as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.isUpdateRunning(); }, 60000));
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    EXPECT_TRUE(tree.switchRoot(other, &error)) << error.toStdString();
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Warning);
}

// A refresh whose thread ended before its finish was delivered lets the next one start; that
// late finish must not end the new run. The new run is held at the connection registry's lock
// (each record reads its connection statistics there) until the late finish has been delivered.
TEST_F(StatusRefreshTest, AnEarlierRunsLateFinishLeavesTheNewRunAlone) {
    for (int i = 0; i < 3; ++i)
        RepoBuilder(root + QStringLiteral("/r%1").arg(i)).file("a.txt", "a\n").commitAll("first");
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    scan(tree, root);
    tree.update();
    QThread* first = tree.currentUpdateThread();
    ASSERT_NE(first, nullptr);
    // The thread is ended from here, without running this thread's events: its finish then
    // waits in the event queue.
    QDeadlineTimer deadline(60000);
    while (!first->wait(50) && !deadline.hasExpired())
        first->quit();
    ASSERT_TRUE(first->isFinished());
    QThread* second = nullptr;
    {
        std::unique_lock registry(brantel::remote::RemoteManager::instance().mutex());
        tree.update();
        second = tree.currentUpdateThread();
        ASSERT_NE(second, first) << "a thread that has ended does not refuse the next refresh";
        QCoreApplication::sendPostedEvents(&tree, QEvent::MetaCall); // the first run's finish
        EXPECT_EQ(tree.currentUpdateThread(), second);
        EXPECT_TRUE(tree.isUpdateRunning());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.isUpdateRunning(); }, 60000));
}

// Columns 11 to 20 come from the connection registry's record of the remote in use: empty
// until the program has connected that remote, then its counters and times. Looking creates
// no record.
TEST_F(StatusRefreshTest, ConnectionColumnsComeFromTheConnectionRegistry) {
    brantel::test::FakeConnectionClock clock;
    const QString originFolder = home.folder("origin");
    const QString bare = originFolder + "/stats.git";
    RepoBuilder(bare, true);
    RepoBuilder work(root + "/stats");
    work.file("a.txt", "a\n").commitAll("first").remote("origin", bare);
    const std::string gitFolder = (root + "/stats/.git/").toStdString();
    auto& registry = brantel::remote::RemoteManager::instance();

    UpdateInfo info;
    info.path = root + "/stats";
    info.kind = "Repo";
    UpdateWorker::computeStatus(info, "origin", false);
    EXPECT_EQ(info.connectionCount, 0);
    EXPECT_TRUE(info.connectionDateTime.isEmpty());
    EXPECT_TRUE(info.lastUpdatedHumanReadable.isEmpty());
    EXPECT_EQ(registry.findConnectionManager(gitFolder, "origin"), nullptr);

    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open(&repo, (root + "/stats").toUtf8().constData()), 0);
    git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
    {
        brantel::remote::RemoteManager::Hold held(registry.mutex());
        EXPECT_NE(registry.getRemote(held, repo, "origin", &callbacks), nullptr);
        EXPECT_NE(registry.getRemote(held, repo, "origin", &callbacks), nullptr) << "served from the cache";
    }
    git_repository_free(repo);
    const brantel::remote::ConnectionManager* record = registry.findConnectionManager(gitFolder, "origin");
    ASSERT_NE(record, nullptr);

    UpdateWorker::computeStatus(info, "origin", false);
    EXPECT_EQ(info.connectionCount, record->connectionCount);
    EXPECT_GE(info.connectionCount, 1);
    EXPECT_EQ(info.successfullyConnected, record->successfulConnections);
    EXPECT_EQ(info.cacheHitCount, record->cacheHitCount);
    EXPECT_EQ(info.cacheMissCount, record->cacheMissCount);
    EXPECT_EQ(info.connectionDateTime, record->lastConnectText());
    EXPECT_FALSE(info.connectionDateTime.isEmpty());
    EXPECT_EQ(info.reconnectionTime, "30 seconds");
    EXPECT_TRUE(info.lastUpdatedHumanReadable.endsWith("sec. ago")) << info.lastUpdatedHumanReadable.toStdString();
}

TEST_F(StatusRefreshTest, DestroyingTheTreeMidRefreshStopsTheThread) {
    for (int i = 0; i < 40; ++i)
        RepoBuilder(root + QStringLiteral("/r%1").arg(i)).file("a.txt", "a\n").commitAll("first");
    auto explorer = makeExplorer();
    auto tree = std::make_unique<GitTree>();
    tree->setExplorer(explorer.get());
    scan(*tree, root);
    brantel::test::InfoLogCapture log;
    tree->update();
    ASSERT_TRUE(tree->isUpdateRunning());
    // Mid refresh: a first repository's status has reached the tree.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !log.lines().filter(QStringLiteral("Completed Update Thread for")).isEmpty(); }, 60000));
    tree.reset(); // waits for the record being computed, then returns
    // The thread has ended: what it queued is delivered now and has no tree to reach.
    QCoreApplication::sendPostedEvents();
}

TEST(TimeAgoText, CountsSecondsMinutesHoursAndDays) {
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {5, "5 sec. ago"},          {59, "59 sec. ago"},           {60, "1 min. ago"},
        {3599, "59 min. ago"},      {3600, "1 hour 0 min. ago"},   {7260, "2 hours 1 min. ago"},
        {86400, "1 day 0 hour ago"}, {2 * 86400 + 3 * 3600, "2 days 3 hours ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeAgoText(now.addSecs(-c.seconds)), QString::fromLatin1(c.text)) << c.seconds;
}

} // namespace

namespace {

class TreeFileValuesTest : public brantel::test::TreeTest {};

// A status such as " <= " and a line break survive a write and a read of the tree file, and
// a file written before values were escaped reads as it did.
TEST_F(TreeFileValuesTest, StatusTextsWithAngleBracketsSurviveTheTreeFile) {
    RepoBuilder(root + "/a").file("a.txt", "a\n").commitAll("first");
    auto explorer = makeExplorer();
    const QString status = "HEAD 123456 <= origin 654321, behind 1 & more\nsecond line";
    {
        GitTree tree;
        tree.setExplorer(explorer.get());
        scan(tree, root);
        QTreeWidgetItem* row = rowOf(tree, root + "/a");
        ASSERT_NE(row, nullptr);
        row->setText(ColumnStatus, status);
        tree.saveTreeFile();
    }
    QFile file(root + "/.gitree");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.contains("&lt;= origin 654321, behind 1 &amp; more&#10;second line")) << text.toStdString();
    GitTree reread;
    reread.setExplorer(explorer.get());
    QString error;
    ASSERT_TRUE(reread.switchRoot(root, &error)) << error.toStdString();
    ASSERT_FALSE(reread.isDeepScanRunning());
    ASSERT_NE(rowOf(reread, root + "/a"), nullptr);
    EXPECT_EQ(rowOf(reread, root + "/a")->text(ColumnStatus), status);

    // An older file: raw '&' and no references.
    QByteArray old = text;
    old.replace("&lt;= origin 654321, behind 1 &amp; more&#10;second line", "R&D status");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(old);
    file.close();
    GitTree older;
    older.setExplorer(explorer.get());
    // The repository the last tree opened is read on the explorer's workers first.
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    ASSERT_TRUE(older.switchRoot(root, &error)) << error.toStdString();
    ASSERT_NE(rowOf(older, root + "/a"), nullptr);
    EXPECT_EQ(rowOf(older, root + "/a")->text(ColumnStatus), "HEAD 123456 R&D status");
}

} // namespace
