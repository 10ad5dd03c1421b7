// Lock files that a killed git left: the explorer names them before commit, stash, pull and push,
// says how to clear them, removes them only when the user says so, and starts nothing before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <git2.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <functional>
#include <memory>
#include <optional>

#include "AppTestSupport.h"
#include "ExplorerRefresh.h"
#include "Corvane.h"
#include "GitTestSupport.h"
#include "ParallelStatus.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

namespace {

using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::HasSubstr;

class LeftLockFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::loadSettingsStores();
        RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        runGit(home.path(), {"clone", "-q", "--bare", seed.path(), origin});
        runGit(home.path(), {"clone", "-q", origin, home.path() + "/repo"});
        repo = std::make_unique<RepoBuilder>(home.path() + "/repo");
        // The stash signs with the repository's own identity.
        repo->git({"config", "user.name", "A U Thor"});
        repo->git({"config", "user.email", "author@example.com"});
        explorer.setLocalPath(str(repo->path()));
        explorer.automaticRemoteAccess = false;
    }

    void lock(const QString& relative) const
    {
        QFile file(repo->path() + "/.git/" + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString originHead() const { return runGit(origin, {"rev-parse", "main"}).out.trimmed(); }

    brantel::test::TempHome home;
    QString origin = home.path() + "/origin.git";
    std::unique_ptr<RepoBuilder> repo;
    Corvane explorer{nullptr, false};
    brantel::test::ScriptedPrompts prompts;
};

struct LockCase {
    const char* name;
    const char* lock; // under .git
    const char* operation;
    std::function<void(RepoBuilder&)> prepare;
    std::function<void(Corvane&)> run;
    // Whether the operation did its work.
    std::function<bool(LeftLockFilesTest&)> done;
};

class LockCaseTest : public LeftLockFilesTest, public ::testing::WithParamInterface<LockCase> {
public:
    RepoBuilder& repository() { return *repo; }
    QString originHeadNow() const { return originHead(); }
    brantel::test::ScriptedPrompts& shown() { return prompts; }
};

TEST_P(LockCaseTest, LockIsNamedAndTheOperationWaitsForTheUser)
{
    const LockCase& c = GetParam();
    c.prepare(*repo);
    lock(c.lock);
    const QString lockPath = repo->path() + "/.git/" + c.lock;

    prompts.answer(QMessageBox::Cancel);
    c.run(explorer);
    ASSERT_FALSE(prompts.shown.isEmpty());
    const auto& asked = prompts.shown.first();
    EXPECT_EQ(asked.title, "Git lock files left behind");
    EXPECT_THAT(asked.text.toStdString(), HasSubstr(std::string(c.operation) + " cannot start: a stopped Git program left"));
    EXPECT_THAT(asked.text.toStdString(), HasSubstr("rm " + lockPath.toStdString()));
    EXPECT_TRUE(QFile::exists(lockPath)) << "kept until the user says so";
    EXPECT_FALSE(c.done(static_cast<LeftLockFilesTest&>(*this)));

    prompts.shown.clear();
    prompts.answer(QMessageBox::Yes);
    c.run(explorer);
    EXPECT_FALSE(QFile::exists(lockPath));
    EXPECT_TRUE(c.done(static_cast<LeftLockFilesTest&>(*this)));
    EXPECT_EQ(explorer.repoDepth, 0);
}

QString git(LeftLockFilesTest& test, const QStringList& arguments)
{
    return static_cast<LockCaseTest&>(test).repository().git(arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LockCaseTest,
    ::testing::Values(
        LockCase{"BranchLockBeforeCommit", "refs/heads/main.lock", "Commit",
                 [](RepoBuilder& r) { r.file("a.txt", "changed\n"); },
                 [](Corvane& e) { e.commitMessage("after the kill", "A U Thor", "author@example.com"); },
                 [](LeftLockFilesTest& t) {
                     return git(t, {"log", "-1", "--format=%s"}) == "after the kill" &&
                            git(t, {"diff", "--cached", "--name-only"}).isEmpty();
                 }},
        // A rebase that stops writes REBASE_HEAD through its lock: a kill there leaves it.
        LockCase{"RebaseHeadLockBeforeCommit", "REBASE_HEAD.lock", "Commit",
                 [](RepoBuilder& r) { r.file("a.txt", "changed\n"); },
                 [](Corvane& e) { e.commitMessage("after the kill", "A U Thor", "author@example.com"); },
                 [](LeftLockFilesTest& t) { return git(t, {"log", "-1", "--format=%s"}) == "after the kill"; }},
        LockCase{"IndexLockBeforeStash", "index.lock", "Stash", [](RepoBuilder& r) { r.file("a.txt", "stashed\n"); },
                 [](Corvane& e) { e.stash(); },
                 [](LeftLockFilesTest& t) { return !git(t, {"stash", "list"}).isEmpty(); }},
        LockCase{"StashLockBeforeStash", "refs/stash.lock", "Stash", [](RepoBuilder& r) { r.file("a.txt", "stashed\n"); },
                 [](Corvane& e) { e.stash(); },
                 [](LeftLockFilesTest& t) { return !git(t, {"stash", "list"}).isEmpty(); }},
        LockCase{"HeadLockBeforePull", "HEAD.lock", "Pull", [](RepoBuilder&) {},
                 [](Corvane& e) {
                     e.setTargetRemote(Vantorel::Str("origin"));
                     e.pull();
                 },
                 [](LeftLockFilesTest& t) {
                     // Past the locks the pull goes its way: its dialog, or the word that no remote is chosen.
                     for (const auto& asked : static_cast<LockCaseTest&>(t).shown().shown)
                         if (asked.kind == "exec" || asked.title == "Pull error")
                             return true;
                     return false;
                 }},
        LockCase{"PackedRefsLockBeforePush", "packed-refs.lock", "Push",
                 [](RepoBuilder& r) { r.file("b.txt", "b\n").commitAll("to push"); },
                 [](Corvane& e) { e.push(Vantorel::Str("origin")); },
                 [](LeftLockFilesTest& t) {
                     return static_cast<LockCaseTest&>(t).originHeadNow() == git(t, {"rev-parse", "HEAD"});
                 }},
        LockCase{"RemoteBranchLockBeforePush", "refs/remotes/origin/main.lock", "Push",
                 [](RepoBuilder& r) {
                     QDir().mkpath(r.path() + "/.git/refs/remotes/origin");
                     r.file("b.txt", "b\n").commitAll("to push");
                 },
                 [](Corvane& e) { e.push(Vantorel::Str("origin")); },
                 [](LeftLockFilesTest& t) {
                     return static_cast<LockCaseTest&>(t).originHeadNow() == git(t, {"rev-parse", "HEAD"});
                 }}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// A git program at work in the repository holds its own lock: the explorer names the process and
// touches nothing.
TEST_F(LeftLockFilesTest, LockOfARunningGitIsNotOfferedForRemoval)
{
    repo->file("a.txt", "changed\n");
    lock("index.lock");
    QProcess git;
    git.setWorkingDirectory(repo->path());
    git.start("git", {"cat-file", "--batch"});
    ASSERT_TRUE(git.waitForStarted(10000));

    explorer.commitMessage("while git works", "A U Thor", "author@example.com");

    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.first().title, "Git is working in this repository");
    EXPECT_THAT(prompts.shown.first().text.toStdString(),
                HasSubstr("Commit cannot start while a Git program (process " + std::to_string(git.processId())));
    EXPECT_TRUE(QFile::exists(repo->path() + "/.git/index.lock"));
    EXPECT_EQ(repo->git({"log", "-1", "--format=%s"}), "first");
    git.closeWriteChannel();
    git.waitForFinished(10000);
}

// The index.lock of the program's own write-back of a racily clean index is there for two
// renames: a stash that starts meanwhile waits for them instead of asking about the lock.
TEST_F(LeftLockFilesTest, TheProgramsOwnIndexWriteBackIsWaitedForAndNotAskedAbout)
{
    repo->file("a.txt", "changed\n");
    // An index older than its entries is racily clean: the next refresh writes it back.
    const QByteArray indexPath = QFile::encodeName(repo->path() + "/.git/index");
    struct stat index {};
    ASSERT_EQ(::stat(indexPath.constData(), &index), 0);
    const utimbuf older{index.st_mtime - 3600, index.st_mtime - 3600};
    ASSERT_EQ(::utime(indexPath.constData(), &older), 0);

    // The write-back keeps index.lock until the stash's turn waits for it (or a deadline that
    // only a stash that does not wait meets).
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool waited = false;
    brantel::git::setIndexWriteBackHook([&](brantel::git::IndexWriteBackStep step) {
        std::unique_lock hold(lock);
        if (step == brantel::git::IndexWriteBackStep::WriteWaits) {
            waited = true;
        } else if (step == brantel::git::IndexWriteBackStep::LockHeld) {
            held = true;
            changed.notify_all();
            changed.wait_for(hold, std::chrono::seconds(20), [&] { return waited; });
            return;
        }
        changed.notify_all();
    });
    bool written = false;
    std::thread writeBack([&] {
        git_repository* opened = nullptr;
        ASSERT_EQ(git_repository_open(&opened, repo->path().toUtf8().constData()), 0);
        written = brantel::git::refreshRacilyCleanIndex(opened);
        git_repository_free(opened);
    });
    {
        std::unique_lock hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return held; }));
    }
    EXPECT_TRUE(QFile::exists(repo->path() + "/.git/index.lock"));

    explorer.stash();

    writeBack.join();
    brantel::git::setIndexWriteBackHook({});
    EXPECT_TRUE(waited) << "the stash waited for the write-back";
    EXPECT_TRUE(written);
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.first().title.toStdString();
    EXPECT_NE(repo->git({"stash", "list"}), "");
    EXPECT_EQ(repo->git({"status", "--porcelain"}), "");
}

// A lock that a running program other than git holds open is that program's: the explorer names
// it and removes nothing, also when the program starts holding it while the question is open
// (the look is repeated after the user's Yes).
TEST_F(LeftLockFilesTest, LockThatARunningProgramHoldsIsNotRemoved)
{
    repo->file("a.txt", "changed\n");
    lock("index.lock");
    const QString lockPath = repo->path() + "/.git/index.lock";
    for (const bool duringTheQuestion : {false, true}) {
        SCOPED_TRACE(duringTheQuestion ? "starts while the question is open" : "holds it before");
        prompts.shown.clear();
        std::optional<brantel::test::OpenFileHolder> holder;
        if (duringTheQuestion) {
            prompts.onMessage = [&](const brantel::test::ScriptedPrompts::Shown& shown) {
                if (shown.title == "Git lock files left behind")
                    holder.emplace(lockPath);
            };
            prompts.answer(QMessageBox::Yes);
        } else {
            holder.emplace(lockPath);
        }

        explorer.commitMessage("while it holds the lock", "A U Thor", "author@example.com");

        QStringList titles;
        for (const auto& asked : prompts.shown)
            titles << asked.title;
        QStringList expected;
        if (duringTheQuestion)
            expected << "Git lock files left behind";
        expected << "Git is working in this repository";
        EXPECT_EQ(titles, expected);
        ASSERT_TRUE(holder.has_value());
        EXPECT_EQ(prompts.shown.last().text.toStdString(),
                  "Commit cannot start while a program (sleep, process " + std::to_string(holder->pid()) +
                      ") holds index.lock open. Try again when it has finished.");
        EXPECT_TRUE(QFile::exists(lockPath));
        EXPECT_EQ(repo->git({"log", "-1", "--format=%s"}), "first");
        prompts.onMessage = nullptr;
    }
}

// Opening the repository names every lock a killed git left at the top of its git folder, not
// only those of a list, and offers to remove them; the copies of the index that a killed refresh
// left go without a word, while one of a process that still runs stays.
TEST_F(LeftLockFilesTest, OpeningNamesEveryLockAtTheTopAndRemovesTheCopiesOfAGoneRefresh)
{
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    for (const char* name : {"REBASE_HEAD.lock", "MERGE_HEAD.lock", "AUTO_MERGE.lock"})
        lock(name);
    const QString goneCopy = QStringLiteral("index.refresh-%1-1").arg(gone);
    const QString liveCopy = QStringLiteral("index.refresh-%1-1").arg(::getpid());
    lock(goneCopy);
    lock(goneCopy + ".lock");
    lock(liveCopy);

    prompts.answer(QMessageBox::Yes);
    ASSERT_TRUE(brantel::test::updated(explorer));
    ASSERT_FALSE(prompts.shown.isEmpty());
    const auto& asked = prompts.shown.first();
    EXPECT_EQ(asked.title, "Git lock files left behind");
    EXPECT_THAT(asked.text.toStdString(), HasSubstr("A stopped Git program left these lock files in this repository:"));
    const QString git = repo->path() + "/.git/";
    for (const char* name : {"REBASE_HEAD.lock", "MERGE_HEAD.lock", "AUTO_MERGE.lock"}) {
        EXPECT_THAT(asked.text.toStdString(), HasSubstr((git + name).toStdString()));
        EXPECT_FALSE(QFile::exists(git + name)) << name;
    }
    EXPECT_THAT(asked.text.toStdString(), ::testing::Not(HasSubstr("index.refresh-")));
    EXPECT_EQ(QDir(git).entryList({"index.refresh-*"}, QDir::Files), QStringList{liveCopy});
    QFile::remove(git + liveCopy);
}

} // namespace
