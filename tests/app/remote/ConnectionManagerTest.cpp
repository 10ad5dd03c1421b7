#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>

#include <git2.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionManager.h"
#include "FakeConnectionClock.h"
#include "AppTestSupport.h"
#include "GitDaemon.h"
#include "GitHttpsServer.h"
#include "Log.h"
#include "RemoteRefs.h"
#include "RemoteTrust.h"
#include "RepoBuilder.h"
#include "TempHome.h"
#include "TestCa.h"

namespace {

using brantel::remote::ConnectionManager;
using brantel::remote::RemoteManager;
using brantel::test::RepoBuilder;
using namespace std::chrono_literals;

std::mutex errorLock;
std::vector<std::string> errorLines;
void onError(Vantorel::Str message)
{
    std::lock_guard guard(errorLock);
    errorLines.push_back(message.c_str() ? message.c_str() : "");
}

// A bare repository served by git daemon, and clones "a" and "b" whose origin is that URL.
class ConnectionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard guard(errorLock);
            errorLines.clear();
        }
        Vantorel::Log::registerCallback(onError, Vantorel::Log::Error);
        RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        const QString served = home.folder("served");
        brantel::test::runGit(served, {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
        ASSERT_TRUE(daemon.start(served));
        for (const char* name : {"a", "b"}) {
            auto clone = std::make_unique<RepoBuilder>(home.folder(name));
            clone->remote("origin", daemon.url("r.git"));
            git_repository* raw = nullptr;
            ASSERT_EQ(git_repository_open(&raw, clone->path().toUtf8().constData()), 0);
            repos.push_back(raw);
            clones.push_back(std::move(clone));
        }
    }
    void TearDown() override
    {
        RemoteManager::instance().clear();
        for (git_repository* repo : repos)
            git_repository_free(repo);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error);
    }
    std::vector<std::string> errors() const
    {
        std::lock_guard guard(errorLock);
        return errorLines;
    }

    brantel::test::TempHome home;
    brantel::test::FakeConnectionClock clock;
    brantel::test::GitDaemon daemon;
    std::vector<std::unique_ptr<RepoBuilder>> clones;
    std::vector<git_repository*> repos;
    git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
};

TEST_F(ConnectionManagerTest, ConnectsAreSpacedAndReusedUntilTheyAreStale)
{
    RemoteManager& cache = RemoteManager::instance();
    const int connectedBefore = cache.newConnectionCount, servedBefore = cache.servedCount;
    git_remote* first = cache.getRemote(repos[0], "origin", &callbacks);
    ASSERT_NE(first, nullptr) << ::testing::PrintToString(errors());
    EXPECT_EQ(clock.spacingWaits(), 0s) << "the program's first connect does not wait";
    EXPECT_EQ(git_remote_connected(first), 1);

    // Another repository 2.5 s later connects at once: nothing waits for the spacing.
    clock.advance(2500ms);
    ASSERT_NE(cache.getRemote(repos[1], "origin", &callbacks), nullptr);
    EXPECT_EQ(clock.spacingWaits(), 0s);

    EXPECT_EQ(cache.getRemote(repos[0], "origin", &callbacks), first);
    EXPECT_EQ(cache.newConnectionCount - connectedBefore, 2);
    EXPECT_EQ(cache.servedCount - servedBefore, 3);

    ConnectionManager* manager = cache.getConnectionManager(git_repository_path(repos[0]), "origin");
    EXPECT_EQ(manager->connectionCount, 1);
    EXPECT_EQ(manager->successfulConnections, 1);
    for (int counter : {manager->retries, manager->rateLimit, manager->cacheHitCount, manager->cacheMissCount,
                        manager->failedConnectionCount, manager->disconnectCount})
        EXPECT_EQ(counter, 0);
    EXPECT_EQ(manager->reconnectionTimeText(), QStringLiteral("30 seconds"));
    EXPECT_THAT(manager->lastConnectText().toStdString(),
                ::testing::MatchesRegex("(Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day, [0-9]+ [A-Z][a-z]+ [0-9]{2} "
                                        "[0-9]{2}:[0-9]{2}:[0-9]{2}"));

    // Stale only once more than 30 whole seconds have passed since the connect started.
    const auto age = clock.now() - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       manager->lastConnectTime.time_since_epoch());
    clock.advance(30900ms - age);
    EXPECT_FALSE(manager->isStale());
    clock.advance(100ms);
    EXPECT_TRUE(manager->isStale());
    git_remote* again = cache.getRemote(repos[0], "origin", &callbacks);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(manager->connectionCount, 2);
    EXPECT_EQ(manager->disconnectCount, 1);

    manager->freeRemote();
    manager->freeRemote();
    EXPECT_EQ(manager->disconnectCount, 2) << "freeing an empty manager changes nothing";
    EXPECT_TRUE(manager->isStale());
}

TEST_F(ConnectionManagerTest, UnknownRemoteFailsAtOnceAndCountsNothing)
{
    ConnectionManager manager(6, 30);
    EXPECT_EQ(manager.connect_to_remote(repos[0], "nowhere", &callbacks), nullptr);
    EXPECT_THAT(errors(), ::testing::Contains("Failed to get URL for remote 'nowhere' of " +
                                              clones[0]->path().toStdString() + "\n"));
    EXPECT_EQ(manager.connectionCount + manager.failedConnectionCount + manager.disconnectCount, 0);
    EXPECT_FALSE(manager.lastConnectDateTime.isValid());
    EXPECT_TRUE(manager.lastConnectText().isEmpty());
    EXPECT_TRUE(manager.isStale());

    // No connect was made, so the next one does not wait either.
    ASSERT_NE(manager.connect_to_remote(repos[0], "origin", &callbacks), nullptr);
    EXPECT_EQ(clock.spacingWaits(), 0s);
}

// A refused connect stands as the remote's answer for the spacing: the calls within it return
// at once without an attempt and say so; the first call after it tries again. (The manager's
// polls of its worker move the clock by 100 ms each: the steps keep clear of the boundary.) Other remotes
// are not held back meanwhile.
TEST_F(ConnectionManagerTest, FailedConnectIsTheAnswerUntilTheSpacingHasPassed)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    clones[0]->remote("refused", QStringLiteral("git://127.0.0.1:%1/r.git").arg(port));
    ConnectionManager manager(6, 30);

    EXPECT_EQ(manager.connect_to_remote(repos[0], "refused", &callbacks), nullptr);
    EXPECT_EQ(manager.failedConnectionCount, 1);
    EXPECT_FALSE(manager.lastAnswerReused);
    const auto firstAttempt = manager.lastConnectTime;

    struct Step {
        std::chrono::milliseconds advance;
        bool reused;
        int failed; // failedConnectionCount afterwards
    };
    for (const Step& step : {Step{0ms, true, 1}, Step{2500ms, true, 1}, Step{3000ms, true, 1}, Step{1000ms, false, 2},
                             Step{1000ms, true, 2}}) {
        SCOPED_TRACE(step.advance.count());
        clock.advance(step.advance);
        EXPECT_EQ(manager.connect_to_remote(repos[0], "refused", &callbacks), nullptr);
        EXPECT_EQ(manager.lastAnswerReused, step.reused);
        EXPECT_EQ(manager.failedConnectionCount, step.failed);
        EXPECT_EQ(manager.lastConnectTime == firstAttempt, step.failed == 1);
    }
    EXPECT_EQ(clock.spacingWaits(), 0s);

    ConnectionManager other(6, 30);
    EXPECT_NE(other.connect_to_remote(repos[0], "origin", &callbacks), nullptr);
    EXPECT_FALSE(other.lastAnswerReused);
    EXPECT_EQ(clock.spacingWaits(), 0s);
}

// A listener that accepts the connection but never speaks: the connect is given up after 6 s
// with -2; the attempt right after does not wait, since the failed one started 6 s before.
TEST_F(ConnectionManagerTest, SilentServerTimesOutAfterSixSeconds)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    clones[0]->remote("silent", QStringLiteral("git://127.0.0.1:%1/r.git").arg(silent.serverPort()));
    ConnectionManager manager(6, 30);

    const auto before = clock.now();
    EXPECT_EQ(manager.connect_to_remote(repos[0], "silent", &callbacks), nullptr);
    const auto took = clock.now() - before;
    EXPECT_GE(took, 6s);
    EXPECT_LT(took, 7s);
    EXPECT_EQ(manager.failedConnectionCount, 1);
    EXPECT_EQ(manager.connectionCount, 0);
    EXPECT_THAT(errors(), ::testing::Contains("!!! Connection to remote 'silent' of " + clones[0]->path().toStdString() +
                                              " timed out after 6 seconds\n"));

    EXPECT_NE(manager.connect_to_remote(repos[0], "origin", &callbacks), nullptr);
    EXPECT_EQ(clock.spacingWaits(), 0s);

    // The given-up worker ends by itself once the server goes away.
    silent.close();
    QDeadlineTimer deadline(20000);
    while (ConnectionManager::runningConnectWorkers() > 0 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(ConnectionManager::runningConnectWorkers(), 0);
}

// A connect that a server refuses for want of a login says so with the cache's lock held again,
// under which the flag is read: while another thread holds the lock, the connect has logged its
// failure but not yet changed the flag.
TEST(ConnectionManagerLogin, TheWantOfALoginIsRecordedUnderTheCachesLock)
{
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "brantel_app_remote_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    brantel::test::TempHome home;
    RepoBuilder seed(home.folder("seed"));
    seed.file("a.txt", "a\n").commitAll("first");
    const QString served = home.folder("served");
    brantel::test::runGit(served, {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
    brantel::test::TestCa ca{home.folder("ca")};
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    brantel::test::EnvGuard caInfo{"GIT_SSL_CAINFO", ca.caFile().toUtf8()};
    auto server = std::make_unique<brantel::test::GitHttpsServer>(served, ca, "alice", "right-Pw-1");
    ASSERT_TRUE(server->listening());
    RepoBuilder work(home.folder("work"));
    work.remote("origin", server->url("r.git"));
    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open(&repo, work.path().toUtf8().constData()), 0);

    std::mutex lock;
    std::condition_variable changed;
    static std::function<void(Vantorel::Str)> heard;
    bool failureLogged = false;
    heard = [&](Vantorel::Str message) {
        if (!message.c_str() || !std::strstr(message.c_str(), "Failed to connect to remote 'origin'"))
            return;
        std::lock_guard hold(lock);
        failureLogged = true;
        changed.notify_all();
    };
    Vantorel::Log::registerCallback([](Vantorel::Str message) { heard(message); }, Vantorel::Log::Error);
    RemoteManager& cache = RemoteManager::instance();
    // The program's certificate check (the test's authority), and no way to give a login.
    git_remote_callbacks none = GIT_REMOTE_CALLBACKS_INIT;
    none.certificate_check = brantel::remote::certificateCheckCallback;
    git_remote* connected = reinterpret_cast<git_remote*>(1);
    // The workers an earlier test gave up end first: the one counted next is this connect's.
    QDeadlineTimer drained(30000);
    while (ConnectionManager::runningConnectWorkers() > 0 && !drained.hasExpired())
        QThread::msleep(5);
    ASSERT_EQ(ConnectionManager::runningConnectWorkers(), 0);
    std::thread connecting([&] { connected = cache.getRemote(repo, "origin", &none, true); });
    // The connect runs with the cache's lock let go; this thread takes it meanwhile.
    QDeadlineTimer deadline(30000);
    while (ConnectionManager::runningConnectWorkers() == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    bool neededLoginUnderTheLock = true;
    {
        std::unique_lock held(cache.mutex());
        {
            std::unique_lock hold(lock);
            EXPECT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return failureLogged; }));
        }
        neededLoginUnderTheLock = brantel::remote::lastRemoteNeedsLogin(repo, "origin");
    }
    connecting.join();
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error);
    heard = nullptr;
    EXPECT_FALSE(neededLoginUnderTheLock) << "the flag changed while another thread held the lock";
    EXPECT_EQ(connected, nullptr);
    EXPECT_TRUE(brantel::remote::lastRemoteNeedsLogin(repo, "origin"));
    EXPECT_GE(server->refusals(), 1);
    cache.clear();
    git_repository_free(repo);
    server.reset();
}

} // namespace
