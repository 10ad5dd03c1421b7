#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <git2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "GitExecutable.h"
#include "GitTestSupport.h"
#include "HistoryWalk.h"
#include "Log.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "TempHome.h"

namespace {

using brantel::explorer::CommitRecord;
using brantel::explorer::walkCommits;
using brantel::explorer::test::LogCapture;
using brantel::test::RepoBuilder;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class HistoryWalkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A linear main of `count` commits written by git fast-import in one run; commit n changes
    // f.txt and says "commit n".
    std::unique_ptr<RepoBuilder> longHistory(int count)
    {
        auto repo = std::make_unique<RepoBuilder>(dir.path() + "/long");
        QByteArray stream;
        for (int n = 1; n <= count; ++n) {
            const QByteArray message = "commit " + QByteArray::number(n) + "\n";
            const QByteArray content = "version " + QByteArray::number(n) + "\n";
            const QByteArray when = QByteArray::number(1700000000 + 3600 * n) + " +0000";
            stream += "commit refs/heads/main\nmark :" + QByteArray::number(n) + "\n";
            stream += "author Walk Author <walk@example.com> " + when + "\n";
            stream += "committer Walk Committer <commit@example.com> " + when + "\n";
            stream += "data " + QByteArray::number(message.size()) + "\n" + message;
            if (n > 1)
                stream += "from :" + QByteArray::number(n - 1) + "\n";
            stream += "M 644 inline f.txt\ndata " + QByteArray::number(content.size()) + "\n" + content + "\n";
        }
        QProcess git;
        git.setWorkingDirectory(repo->path());
        git.start(QStringLiteral("git"), {QStringLiteral("fast-import"), QStringLiteral("--quiet")});
        EXPECT_TRUE(git.waitForStarted(10000));
        git.write(stream);
        git.closeWriteChannel();
        EXPECT_TRUE(git.waitForFinished(60000));
        EXPECT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();
        repo->git({"reset", "-q", "--hard", "main"});
        return repo;
    }

    git_repository* open(const QString& path)
    {
        git_repository* repo = nullptr;
        EXPECT_EQ(git_repository_open(&repo, path.toUtf8().constData()), 0);
        handles.push_back(repo);
        return repo;
    }
    void TearDown() override
    {
        for (git_repository* repo : handles)
            git_repository_free(repo);
    }

    brantel::test::TempHome home;
    QTemporaryDir dir;
    std::vector<git_repository*> handles;
};

TEST_F(HistoryWalkTest, TwoHundredNewestCommitsAreRecordedAsGitLogsThem)
{
    std::unique_ptr<RepoBuilder> repo = longHistory(205);
    const QStringList expected = repo->git({"log", "-200", "--date=format-local:%Y-%m-%d %H:%M:%S",
                                            "--format=%H|%P|%an|%ae|%cd"})
                                     .split('\n');
    ASSERT_EQ(expected.size(), 200);

    git_repository* handle = open(repo->path());
    const std::vector<CommitRecord> newestFirst = walkCommits(handle, 200, false);
    ASSERT_EQ(newestFirst.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        const CommitRecord& record = newestFirst[i];
        const QStringList fields = expected[i].split('|');
        EXPECT_EQ(record.hash, fields[0].toStdString());
        const QStringList parents = fields[1].split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(record.parents.size(), static_cast<size_t>(parents.size()));
        if (!parents.isEmpty()) {
            EXPECT_EQ(record.parents[0], parents[0].toStdString());
        }
        EXPECT_EQ(record.authorName, fields[2].toStdString());
        EXPECT_EQ(record.authorEmail, fields[3].toStdString());
        EXPECT_EQ(record.date, fields[4].toStdString());
        EXPECT_EQ(record.message, "commit " + std::to_string(205 - i) + "\n");
        EXPECT_EQ(record.index, i);
        EXPECT_EQ(std::make_tuple(record.row, record.level, record.x, record.y, record.lane, record.segment),
                  std::make_tuple(-1, -1, 0.0f, 0.0f, -1, nullptr));
    }

    const std::vector<CommitRecord> oldestFirst = walkCommits(handle, 200, true);
    ASSERT_EQ(oldestFirst.size(), 200u);
    EXPECT_EQ(oldestFirst.front().hash, newestFirst.back().hash);
    EXPECT_EQ(oldestFirst.front().index, 199);
    EXPECT_EQ(oldestFirst.back().index, 0);
    EXPECT_EQ(oldestFirst.front().message, "commit 6\n");

    EXPECT_EQ(brantel::explorer::countCommitsWithGit(repo->path()), 205);
    EXPECT_EQ(brantel::explorer::countCommitsWithGit(dir.path() + "/missing"), -1);
}

// The loading screen counts the history while it shows: the count's wait on git must go on
// handling timers and paints, or the screen stands still for as long as git runs.
TEST_F(HistoryWalkTest, CountingTheHistoryKeepsHandlingGuiEvents)
{
    RepoBuilder repo(dir.path() + "/three");
    repo.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n").commitAll("two").file("a.txt", "3\n").commitAll(
        "three");
    // A git that, once started, answers only after a timer of this thread saw it start (it gives
    // up after 10 s).
    const QString started = dir.path() + "/started";
    const QString release = dir.path() + "/release";
    const QString script = dir.path() + "/held-git";
    QFile out(script);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("#!/bin/sh\n: > '" + started.toUtf8() + "'\nn=0\nwhile [ ! -e '" + release.toUtf8() +
              "' ]; do [ $n -ge 100 ] && exit 1; sleep 0.1; n=$((n+1)); done\nexec git \"$@\"\n");
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const Vantorel::Str select = brantel::settingsDocument.getString("git_select", "");
    const Vantorel::Str custom = brantel::settingsDocument.getString("custom_git_path", "");
    brantel::settingsDocument.setString("git_select", "Custom");
    brantel::settingsDocument.setString("custom_git_path", Vantorel::Str(script.toUtf8().constData()));
    brantel::refreshGitSettingsSnapshot();

    bool released = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!released && QFile::exists(started))
            released = QFile(release).open(QIODevice::WriteOnly);
    });
    watch.start();
    EXPECT_EQ(brantel::explorer::countCommitsWithGit(repo.path()), 3);
    EXPECT_TRUE(released);

    brantel::settingsDocument.setString("git_select", select);
    brantel::settingsDocument.setString("custom_git_path", custom);
    brantel::refreshGitSettingsSnapshot();
}

TEST_F(HistoryWalkTest, CountsAndOrderOfShortWalks)
{
    RepoBuilder unborn(dir.path() + "/unborn");
    EXPECT_TRUE(walkCommits(open(unborn.path()), 200, true).empty());

    RepoBuilder repo(dir.path() + "/three");
    repo.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n").commitAll("two").file("a.txt", "3\n").commitAll(
        "three");
    git_repository* handle = open(repo.path());
    struct Case {
        int count;
        bool reverse;
        std::vector<int> indexes;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {200, true, {2, 1, 0}, {"one\n", "two\n", "three\n"}},
        {200, false, {0, 1, 2}, {"three\n", "two\n", "one\n"}},
        {2, false, {0, 1}, {"three\n", "two\n"}},
        {0, false, {0}, {"three\n"}},
        {-5, true, {0}, {"three\n"}},
    };
    for (const Case& c : cases) {
        const std::vector<CommitRecord> records = walkCommits(handle, c.count, c.reverse);
        std::vector<int> indexes;
        std::vector<std::string> messages;
        for (const CommitRecord& record : records) {
            indexes.push_back(record.index);
            messages.push_back(record.message);
        }
        EXPECT_EQ(indexes, c.indexes) << c.count << " " << c.reverse;
        EXPECT_EQ(messages, c.messages) << c.count << " " << c.reverse;
    }
}

TEST_F(HistoryWalkTest, CommitsAreDiffedAgainstTheirFirstParent)
{
    RepoBuilder repo(dir.path() + "/merge");
    repo.file("a.txt", "a\n").file("b.txt", "b\n").commitAll("root");
    const QString root = repo.head();
    repo.branch("side").checkout("side").file("side1.txt", "s\n").file("side2.txt", "s\n").commitAll("side");
    repo.checkout("main").file("a.txt", "main\n").commitAll("main change");
    const QString firstParent = repo.head();
    repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    const QString merge = repo.head();
    repo.commit("empty");
    const QString empty = repo.head();

    git_repository* handle = open(repo.path());
    const std::vector<CommitRecord> records = walkCommits(handle, 10, false);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1].hash, merge.toStdString());
    ASSERT_EQ(records[1].parents.size(), 2u);
    EXPECT_EQ(records[1].parents[0], firstParent.toStdString());
    EXPECT_EQ(records[1].parents[1], repo.git({"rev-parse", "side"}).toStdString());

    std::vector<std::pair<int, int>> calls;
    const auto record = [&calls](int file, int count) { calls.emplace_back(file, count); };
    // Against the first parent the merge brings the side branch's two files.
    EXPECT_TRUE(brantel::explorer::diffCommitWithParent(handle, merge, record));
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
    EXPECT_EQ(repo.git({"diff", "--name-only", merge + "^1", merge}).split('\n').size(), 2);

    calls.clear();
    {
        LogCapture log;
        EXPECT_TRUE(brantel::explorer::diffCommitWithParent(handle, root, record));
        EXPECT_THAT(log.info(), Contains("Commit has no parents (initial commit): " + root.toStdString() + "\n"));
    }
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
    EXPECT_TRUE(brantel::explorer::diffCommitWithParent(handle, root, {}));

    struct Failure {
        git_repository* repo;
        QString id;
        std::string line;
    };
    const std::vector<Failure> failures = {
        {handle, empty, "No differences found\n"},
        {handle, "xyz", "Invalid commit SHA: xyz\n"},
        {handle, empty.left(39), "Invalid commit SHA: " + empty.left(39).toStdString() + "\n"},
        {handle, QString(40, QLatin1Char('a')), "Commit not found: " + std::string(40, 'a') + "\n"},
        {nullptr, merge, "Repo is null\n"},
    };
    for (const Failure& failure : failures) {
        LogCapture log;
        calls.clear();
        EXPECT_FALSE(brantel::explorer::diffCommitWithParent(failure.repo, failure.id, record)) << failure.line;
        std::vector<std::string> lines = log.info();
        const std::vector<std::string> errors = log.error();
        lines.insert(lines.end(), errors.begin(), errors.end());
        EXPECT_THAT(lines, Contains(failure.line));
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(HistoryWalkTest, ExplorerStateGoesToTheDebugLogWithoutUrlUserInfo)
{
    static std::vector<std::string>* lines = nullptr;
    std::vector<std::string> received;
    lines = &received;
    Vantorel::Log::registerCallback([](Vantorel::Str message) { lines->push_back(message.c_str()); },
                                    Vantorel::Log::Debug);
    {
        Corvane explorer(nullptr, false);
        explorer.ui->lineEditUrl->setText(QStringLiteral("https://bob:hunter2@example.com/r.git"));
        explorer.currentRemoteUrl = "https://bob:hunter2@example.com/r.git";
        explorer.ui->lineEditPath->setText(QStringLiteral("/some/path"));
        explorer.setTargetBranch("topic");
        explorer.isRemoteMode = true;
        received.clear();
        explorer.printInfo();
    }
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Debug);
    lines = nullptr;
    const std::string separator = std::string(45, '-') + "\n";
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), separator);
    EXPECT_EQ(received.back(), separator);
    EXPECT_THAT(received, Contains("targetRemote: origin\n"));
    EXPECT_THAT(received, Contains("ui->lineEditUrl: https://example.com/r.git\n"));
    EXPECT_THAT(received, Contains("currentRemoteUrl: https://example.com/r.git\n"));
    EXPECT_THAT(received, Contains("ui->lineEditPath: /some/path\n"));
    EXPECT_THAT(received, Contains("targetTreeBranch: topic\n"));
    EXPECT_THAT(received, Contains("isRemoteMode: 1\n"));
    EXPECT_THAT(received, Contains("currentRepo.statusMessage: \n"));
    for (const std::string& line : received)
        EXPECT_THAT(line, Not(HasSubstr("hunter2")));
}

} // namespace
