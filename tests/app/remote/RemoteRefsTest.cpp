#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <git2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ConnectionManager.h"
#include "Log.h"
#include "RemoteRefs.h"
#include "RepoBuilder.h"
#include "FakeConnectionClock.h"
#include "GitHome.h"
#include "TempHome.h"

namespace {

using brantel::remote::RefList;
using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new brantel::test::GitHomeEnvironment);

// The info, warning and error lines while alive.
class LogLines {
public:
    LogLines()
    {
        std::lock_guard<std::mutex> guard(lock);
        active = this;
        Vantorel::Log::registerCallback(onInfo, Vantorel::Log::Info);
        Vantorel::Log::registerCallback(onWarning, Vantorel::Log::Warning);
        Vantorel::Log::registerCallback(onWarning, Vantorel::Log::Error);
    }
    ~LogLines()
    {
        std::lock_guard<std::mutex> guard(lock);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Warning);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error);
        active = nullptr;
    }
    std::vector<std::string> all() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }

private:
    static void add(Vantorel::Str message)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (active)
            active->lines.push_back(message.c_str() ? message.c_str() : "");
    }
    static void onInfo(Vantorel::Str message) { add(message); }
    static void onWarning(Vantorel::Str message) { add(message); }
    static std::mutex lock;
    static LogLines* active;
    std::vector<std::string> lines;
};
std::mutex LogLines::lock;
LogLines* LogLines::active = nullptr;

std::map<std::string, std::string> byName(const RefList& refs)
{
    std::map<std::string, std::string> map;
    for (const Vantorel::StrPair& entry : refs)
        map[entry.second.c_str()] = entry.first.c_str();
    return map;
}

std::map<std::string, std::string> parseRefLines(const QString& text)
{
    std::map<std::string, std::string> map;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")));
        map[parts.value(1).toStdString()] = parts.value(0).toStdString();
    }
    return map;
}

// A bare origin by file path with main and feature/x; a seed that pushes to it and a clone
// ("work") of it.
class RemoteRefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        origin = std::make_unique<RepoBuilder>(dir.path() + "/origin.git", true);
        seed = std::make_unique<RepoBuilder>(dir.path() + "/seed");
        seed->file("a.txt", "one\n").commitAll("first").remote("origin", origin->path());
        seed->git({"push", "-q", "origin", "main"});
        seed->branch("feature/x").checkout("feature/x").file("x.txt", "x\n").commitAll("feature");
        seed->git({"push", "-q", "origin", "feature/x"});
        seed->checkout("main");
        ASSERT_EQ(runGit(dir.path(), {"clone", "-q", origin->path(), dir.path() + "/work"}).exitCode, 0);
        work = std::make_unique<RepoBuilder>(dir.path() + "/work");
    }

    QByteArray workPath() const { return work->path().toUtf8(); }
    // Pushes one more commit to origin's main; the clone does not know it until it fetches.
    QString advanceOrigin()
    {
        seed->file("a.txt", "two\n").commitAll("second");
        seed->git({"push", "-q", "origin", "main"});
        return seed->head();
    }
    git_repository* openWork()
    {
        git_repository* repo = nullptr;
        EXPECT_EQ(git_repository_open(&repo, workPath().constData()), 0);
        return repo;
    }

    brantel::test::TempHome home;
    brantel::test::FakeConnectionClock clock;
    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> origin, seed, work;
};

TEST_F(RemoteRefsTest, LiveAndLocalListingsMatchGit)
{
    advanceOrigin();
    git_repository* repo = openWork();
    RefList refs;
    refs.append({Vantorel::Str("stale"), Vantorel::Str("entry")});
    ASSERT_EQ(brantel::remote::fetch_remote_refs(repo, "origin", refs), 0);
    EXPECT_EQ(byName(refs), parseRefLines(work->git({"ls-remote", "origin"})));

    ASSERT_EQ(brantel::remote::fetch_local_refs(repo, workPath().constData(), refs), 0);
    std::map<std::string, std::string> local = byName(refs);
    std::map<std::string, std::string> expected =
        parseRefLines(work->git({"for-each-ref", "--format=%(objectname) %(refname)"}));
    // git dereferences symbolic references; the listing names their target.
    EXPECT_EQ(local["refs/remotes/origin/HEAD"], "Symbolic:refs/remotes/origin/main");
    local.erase("refs/remotes/origin/HEAD");
    expected.erase("refs/remotes/origin/HEAD");
    local.erase("HEAD");
    EXPECT_EQ(local, expected);
    git_repository_free(repo);
}

TEST_F(RemoteRefsTest, RemoteListingRefusesWithoutRemoteNameOrConnection)
{
    RepoBuilder lonely(dir.path() + "/lonely");
    lonely.file("a.txt", "a\n").commitAll("only");
    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open(&repo, lonely.path().toUtf8().constData()), 0);
    RefList refs;
    {
        LogLines log;
        EXPECT_EQ(brantel::remote::fetch_remote_refs(repo, "origin", refs), -1);
        EXPECT_THAT(log.all(), Contains("Repository is local only, no remotes defined.\n"));
    }
    lonely.remote("origin", "http://alice:s3cret-token@127.0.0.1:1/repo.git");
    {
        LogLines log;
        EXPECT_EQ(brantel::remote::fetch_remote_refs(repo, nullptr, refs), -1);
        EXPECT_THAT(log.all(), Contains("Repository remote name is null.\n"));
    }
    {
        LogLines log;
        EXPECT_EQ(brantel::remote::fetch_remote_refs(repo, "origin", refs), -1);
        EXPECT_TRUE(refs.isEmpty());
        const std::vector<std::string> lines = log.all();
        EXPECT_THAT(lines, Contains(HasSubstr("http://127.0.0.1:1/repo.git")));
        for (const std::string& line : lines) {
            EXPECT_THAT(line, Not(HasSubstr("s3cret")));
            EXPECT_THAT(line, Not(HasSubstr("alice")));
        }
    }
    {
        // A remote given as a URL is logged without its password, in every line.
        LogLines log;
        EXPECT_EQ(brantel::remote::fetch_remote_refs(repo, "https://carol:hunter2@127.0.0.1:1/r.git", refs), -1);
        EXPECT_STREQ(brantel::remote::ls_remote_head(lonely.path().toUtf8().constData(),
                                                     "https://carol:hunter2@127.0.0.1:1/r.git", "main")
                         .c_str(),
                     "");
        const std::vector<std::string> lines = log.all();
        EXPECT_THAT(lines, Contains("Failed to get URL for remote 'https://127.0.0.1:1/r.git' of " +
                                    lonely.path().toStdString() + "\n"));
        EXPECT_THAT(lines, Contains("Unable to use remote references (https://127.0.0.1:1/r.git), falling back to "
                                    "local\n"));
        for (const std::string& line : lines)
            EXPECT_THAT(line, Not(HasSubstr("hunter2")));
    }
    git_repository_free(repo);
}

TEST_F(RemoteRefsTest, RemoteHeadIsLiveAndFallsBackToTheTrackingReference)
{
    const QString tracked = work->git({"rev-parse", "refs/remotes/origin/main"});
    const QString live = advanceOrigin();
    ASSERT_NE(tracked, live);
    EXPECT_EQ(brantel::remote::ls_remote_head(workPath().constData(), "origin", "main").c_str(), live.toStdString());

    {
        LogLines log;
        brantel::remote::setRemoteOfflineMode(true);
        const Vantorel::Str offline = brantel::remote::ls_remote_head(workPath().constData(), "origin", "main");
        brantel::remote::setRemoteOfflineMode(false);
        EXPECT_EQ(offline.c_str(), tracked.toStdString());
        EXPECT_THAT(log.all(), Contains("Unable to use remote references (origin), falling back to local\n"));
    }
    {
        // Known to the clone only as a tracking reference once origin dropped it (seen once
        // the cached connection has aged out).
        seed->git({"push", "-q", "origin", "--delete", "feature/x"});
        clock.advance(std::chrono::seconds(31));
        LogLines log;
        const Vantorel::Str id = brantel::remote::ls_remote_head(workPath().constData(), "origin", "feature/x");
        EXPECT_EQ(id.c_str(), work->git({"rev-parse", "refs/remotes/origin/feature/x"}).toStdString());
        EXPECT_THAT(log.all(), Contains("Remote branch 'origin/feature/x' was not found in live refs, falling back "
                                        "to local tracking refs\n"));
    }
    EXPECT_STREQ(brantel::remote::ls_remote_head(workPath().constData(), "origin", "nowhere").c_str(), "");
    EXPECT_STREQ(brantel::remote::ls_remote_head((dir.path() + "/missing").toUtf8().constData(), "origin", "main")
                     .c_str(),
                 "");
}

// origin stored as an absolute path, as git remote add stores "../origin.git", and as a file://
// URL; the program's working folder inside the work tree and outside it. The live listing reaches
// origin exactly when `git ls-remote` does.
TEST_F(RemoteRefsTest, RelativeLocalRemoteIsListedFromAnyWorkingFolder)
{
    const QString live = advanceOrigin();
    const QString elsewhere = dir.path() + "/elsewhere/deeper";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString before = QDir::currentPath();
    for (const QString& url : {origin->path(), QStringLiteral("../origin.git"), "file://" + origin->path()}) {
        work->git({"remote", "set-url", "origin", url});
        const bool gitReaches = runGit(work->path(), {"ls-remote", "origin", "main"}).exitCode == 0;
        ASSERT_TRUE(gitReaches) << url.toStdString();
        for (const QString& cwd : {work->path(), elsewhere}) {
            ASSERT_TRUE(QDir::setCurrent(cwd));
            brantel::remote::RemoteManager::instance().clear();
            bool listed = false;
            const Vantorel::Str id = brantel::remote::ls_remote_head(workPath().constData(), "origin", "main", &listed);
            EXPECT_EQ(listed, gitReaches) << url.toStdString() << " from " << cwd.toStdString();
            EXPECT_EQ(id.c_str(), live.toStdString()) << url.toStdString() << " from " << cwd.toStdString();
        }
    }
    QDir::setCurrent(before);
}

TEST_F(RemoteRefsTest, AheadBehindCountsAsGitDoes)
{
    const QString base = work->head();
    const QString upstream = advanceOrigin();
    work->git({"fetch", "-q", "origin"});
    work->file("b.txt", "local\n").commitAll("local one").file("b.txt", "local 2\n").commitAll("local two");
    const QString local = work->head();

    struct Case {
        QString localId, upstreamId, text;
        int ahead, behind;
    };
    const std::vector<Case> cases = {
        {local, upstream, "ahead 2, behind 1", 2, 1},
        {local, base, "ahead 2", 2, 0},
        {base, upstream, "behind 1", 0, 1},
        {base, base, "", 0, 0},
        {local, QString(40, QLatin1Char('e')), "(fetch for more info)", -1, -1},
        {local, "not-an-id", "(fetch for more info)", -1, -1},
    };
    for (const Case& c : cases) {
        int ahead = 7, behind = 7;
        const Vantorel::Str text = brantel::remote::getAheadBehind(
            workPath().constData(), c.localId.toUtf8().constData(), c.upstreamId.toUtf8().constData(), ahead, behind);
        EXPECT_EQ(text.c_str(), c.text.toStdString()) << c.localId.toStdString() << " " << c.upstreamId.toStdString();
        EXPECT_EQ(ahead, c.ahead) << c.text.toStdString();
        EXPECT_EQ(behind, c.behind) << c.text.toStdString();
    }
    // git's own count for the first case.
    EXPECT_EQ(work->git({"rev-list", "--left-right", "--count", local + "..." + upstream}), "2\t1");

    int ahead = 7, behind = 9;
    EXPECT_STREQ(brantel::remote::getAheadBehind((dir.path() + "/missing").toUtf8().constData(),
                                                 local.toUtf8().constData(), upstream.toUtf8().constData(), ahead,
                                                 behind)
                     .c_str(),
                 "");
    EXPECT_EQ(ahead, 7);
    EXPECT_EQ(behind, 9);
}

} // namespace
