#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <string>
#include <vector>

#include "EntryWindow.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "GraphLabels.h"
#include "Log.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"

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

} // namespace
