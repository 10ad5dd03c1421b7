// The approval actions' git runner against real git and against shims on PATH that sleep, fail
// silently, print bytes that are no UTF-8 or report what they were started with.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include "AgentGitCommand.h"
#include "AppTestSupport.h"
#include "RepoBuilder.h"
#include "TempHome.h"

using namespace Agentic;
using brantel::test::EnvGuard;
using brantel::test::RepoBuilder;
using brantel::test::writeExecutable;

namespace {

class AgentGitCommandTest : public ::testing::Test {
protected:
    // A PATH whose "git" is the shim, with the system's tools behind it.
    std::unique_ptr<EnvGuard> shim(const QByteArray& body) {
        writeExecutable(shims.path() + "/git", body);
        return std::make_unique<EnvGuard>("PATH", QFile::encodeName(shims.path()) + ":/usr/bin:/bin");
    }

    QByteArray readIndex(const QString& repo) const {
        QFile file(repo + "/.git/index");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString stagedNames(const RepoBuilder& repo) const {
        return repo.git({"diff", "--cached", "--name-only"});
    }

    brantel::test::TempHome home;
    QTemporaryDir shims;
};

TEST_F(AgentGitCommandTest, RealGitAnswersAndFails) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    const GitCommandResult inside = runGitCommand(" " + repo.path() + "//", {"rev-parse", "--is-inside-work-tree"}, 15000);
    EXPECT_TRUE(inside.ok);
    EXPECT_EQ(inside.exitCode, 0);
    EXPECT_EQ(inside.output.toStdString(), "true");
    EXPECT_EQ(inside.error.toStdString(), "");

    const GitCommandResult missing = runGitCommand(repo.path(), {"rev-parse", "--verify", "no-such-branch"}, 15000);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.exitCode, 128);
    EXPECT_EQ(missing.error.toStdString(), "fatal: Needed a single revision");

    const GitCommandResult status = runGitCommand(repo.path(), {"status", "--porcelain=v1"}, 20000, GitOutputTrim::EndOnly);
    EXPECT_TRUE(status.ok);
    repo.file("a.txt", "changed\n");
    EXPECT_EQ(runGitCommand(repo.path(), {"status", "--porcelain=v1"}, 20000, GitOutputTrim::EndOnly).output.toStdString(),
              " M a.txt") << "the leading blank of the status code stays";
    EXPECT_EQ(runGitCommand(repo.path(), {"status", "--porcelain=v1"}, 20000).output.toStdString(), "M a.txt");
}

TEST_F(AgentGitCommandTest, PathsFromOutsideNameOnlyThemselves) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("tracked.txt", "t\n").commitAll("first");
    repo.file("a.txt", "a\n").file("secret.env", "KEY=1\n");
    for (const char* pathspec : {"*", ":/", ":(glob)*", "*.env"}) {
        const GitCommandResult add = runGitCommand(repo.path(), {"add", "--", pathspec}, 120000);
        EXPECT_FALSE(add.ok) << pathspec;
        EXPECT_EQ(stagedNames(repo).toStdString(), "") << pathspec;
    }
    const GitCommandResult add = runGitCommand(repo.path(), {"add", "--", "a.txt"}, 120000);
    EXPECT_TRUE(add.ok) << add.error.toStdString();
    EXPECT_EQ(stagedNames(repo).toStdString(), "a.txt");
}

TEST_F(AgentGitCommandTest, OnlyTheRepositoryPathSelectsTheRepository) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    RepoBuilder other(home.folder("other"));
    other.file("b.txt", "b\n").commitAll("other");
    EnvGuard dir("GIT_DIR", QFile::encodeName(other.path() + "/.git"));
    EnvGuard index("GIT_INDEX_FILE", QFile::encodeName(other.path() + "/.git/index"));
    EnvGuard tree("GIT_WORK_TREE", QFile::encodeName(other.path()));
    EXPECT_EQ(runGitCommand(repo.path(), {"rev-parse", "--show-toplevel"}, 15000).output, QDir(repo.path()).canonicalPath());
    EXPECT_EQ(runGitCommand(repo.path(), {"ls-files"}, 30000).output.toStdString(), "a.txt");
}

TEST_F(AgentGitCommandTest, AStatusLeavesTheIndexAsItWas) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    // Same content, new times: a status that may refresh the index would rewrite it.
    const QString file = repo.path() + "/a.txt";
    const QDateTime later = QFileInfo(file).lastModified().addSecs(120);
    QFile handle(file);
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    ASSERT_TRUE(handle.setFileTime(later, QFileDevice::FileModificationTime));
    handle.close();
    const QByteArray before = readIndex(repo.path());
    const GitCommandResult status = runGitCommand(repo.path(), {"status", "--porcelain=v1"}, 20000);
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(status.output.toStdString(), "");
    EXPECT_EQ(readIndex(repo.path()), before);
    repo.git({"status", "--porcelain=v1"});
    EXPECT_NE(readIndex(repo.path()), before) << "without the setting, git status refreshes the index";
}

TEST_F(AgentGitCommandTest, ShimsSeeNoInputAndASessionOfTheirOwn) {
    const auto path = shim("if read line; then echo input; else echo eof; fi\n"
                           "cut -d' ' -f6 /proc/$$/stat\n"
                           "printf '%s|' \"$@\"\n"
                           "echo \"$GIT_TERMINAL_PROMPT $GIT_LITERAL_PATHSPECS $GIT_OPTIONAL_LOCKS ${GIT_DIR-unset}\" >&2\n");
    EnvGuard dir("GIT_DIR", "/elsewhere/.git");
    const GitCommandResult result = runGitCommand("/some/repo/./x", {"status", "a b"}, 20000);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QStringList lines = result.output.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), "eof");
    EXPECT_NE(lines[1].toLongLong(), qint64(::getsid(0)));
    EXPECT_GT(lines[1].toLongLong(), 0);
    EXPECT_EQ(lines[2].toStdString(), "-C|/some/repo/x|status|a b|");
    EXPECT_EQ(result.error.toStdString(), "0 1 0 unset");
}

TEST_F(AgentGitCommandTest, ShimFailuresBecomeTheirResults) {
    {
        const auto path = shim("exec sleep 30\n");
        QElapsedTimer timer;
        timer.start();
        const GitCommandResult result = runGitCommand("/repo", {"status"}, 300);
        EXPECT_LT(timer.elapsed(), 300 + 3000);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.error.toStdString(), "Git command timed out.");
        EXPECT_EQ(result.output.toStdString(), "");
    }
    {
        const auto path = shim("echo partial\nexit 1\n");
        const GitCommandResult result = runGitCommand("/repo", {"status"}, 15000);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.error.toStdString(), "");
        EXPECT_EQ(result.output.toStdString(), "partial");
    }
    {
        const auto path = shim("printf 'ok \\377\\376 end\\n'\nprintf '\\303' >&2\n");
        const GitCommandResult result = runGitCommand("/repo", {"status"}, 15000);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.output, QString::fromUtf8("ok \xef\xbf\xbd\xef\xbf\xbd end"));
        EXPECT_EQ(result.error, QString(QChar(0xfffd)));
    }
    {
        const auto path = shim("kill -SEGV $$\n");
        const GitCommandResult result = runGitCommand("/repo", {"status"}, 15000);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.exitCode, -1);
    }
}

TEST_F(AgentGitCommandTest, NoGitOrNoRepositoryStartsNothing) {
    {
        QTemporaryDir empty;
        EnvGuard path("PATH", QFile::encodeName(empty.path()));
        const GitCommandResult result = runGitCommand("/repo", {"status"}, 15000);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.output.toStdString(), "");
        EXPECT_EQ(result.error.toStdString(), "Could not start git.");
    }
    const QString marker = shims.path() + "/started";
    const auto path = shim("touch '" + QFile::encodeName(marker) + "'\n");
    for (const char* repository : {"", "   "}) {
        const GitCommandResult result = runGitCommand(repository, {"status"}, 15000);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.error.toStdString(), "No repository is selected.");
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
    runGitCommand("/repo", {"status"}, 15000);
    EXPECT_TRUE(QFileInfo::exists(marker)) << "the shim itself works";
}

} // namespace
