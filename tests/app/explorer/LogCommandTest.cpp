/*
 * Runs runLogCommand and runFileLogCommand on a small history with one merge and compares the
 * result with what git log prints for the same repository. The fixture builds that history anew
 * for each test. ids() takes the commit ids out of the command's text and gitIds() asks git for
 * its own, so the expected ids are computed, not written down. Both return lists, so the order of
 * the commits counts as well as the choice.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <regex>

#include "GitCommands.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"

namespace brantel::explorer {
namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using test::Argv;
using test::str;
using test::text;
using ::testing::HasSubstr;

// main:    one - two - three ------- merge - after
//                   \               /
// feature:           side1 - side2
class LogCommand : public ::testing::Test {
protected:
    LogCommand() : repo(dir.path() + "/repo")
    {
        repo.file("a.txt", "1\n").commitAll("one");
        repo.file("b.txt", "b\n").commitAll("two\n\nwith a body\nof two lines");
        repo.branch("feature");
        repo.file("a.txt", "3\n").commitAll("three");
        repo.checkout("feature").file("side.txt", "s\n").commitAll("side1");
        // A log limited to either of these paths selects side2 alone, provided the name after --
        // is not read as an option or a revision.
        repo.file("-n", "named like an option\n").file("main", "named like a branch\n").commitAll("side2");
        repo.checkout("main");
        // --no-commit leaves the merge pending, so the commit that follows gets two parents: three
        // first, then side2.
        repo.git({"merge", "-q", "--no-ff", "--no-commit", "feature"});
        repo.commit("merge feature"); // through the builder, so that every commit has its own time
        repo.file("a.txt", "after\n").commitAll("after");
    }

    static std::vector<std::string> ids(const std::string& log)
    {
        std::vector<std::string> result;
        // Git indents message lines, so a body line cannot match at the line start. The pattern
        // ends right after the id: a header with anything behind it would not be counted.
        const std::regex commit("^commit ([0-9a-f]{40})$", std::regex::multiline);
        for (auto it = std::sregex_iterator(log.begin(), log.end(), commit); it != std::sregex_iterator(); ++it)
            result.push_back((*it)[1]);
        return result;
    }

    std::vector<std::string> gitIds(QStringList arguments)
    {
        const auto output = runGit(repo.path(), QStringList{"log", "--format=%H"} + arguments);
        EXPECT_EQ(output.exitCode, 0) << output.err.toStdString();
        std::vector<std::string> result;
        // Without SkipEmptyParts the final newline, or an empty log, would add an empty id.
        for (const QString& line : output.out.split('\n', Qt::SkipEmptyParts))
            result.push_back(line.toStdString());
        return result;
    }

    Argv base() const { return Argv{"Corvane", "--git-dir", repo.path().toStdString()}; }

    QTemporaryDir dir;
    // Must stay declared after dir: its path is built from dir, and it is destroyed before the
    // folder is removed.
    RepoBuilder repo;
};

TEST_F(LogCommand, TextIsGitsDefaultLog)
{
    Argv argv = base();
    argv << "-n" << "3";
    // The three newest commits are after, merge feature and side2, so the compared text includes a
    // merge entry.
    const auto git = runGit(repo.path(), {"log", "-n", "3", "--date-order"});
    // git separates entries by a blank line; the command ends each with one.
    EXPECT_EQ(text(runLogCommand(argv.count(), argv.values())), git.out.toStdString() + "\n");
    EXPECT_THAT(text(runLogCommand(argv.count(), argv.values())),
                HasSubstr("Merge: " + repo.git({"rev-parse", "--short=7", "HEAD~1^1"}).toStdString() + " " +
                          repo.git({"rev-parse", "--short=7", "HEAD~1^2"}).toStdString() + "\n"));
}

struct SelectionCase {
    const char* name;
    std::vector<std::string> ours;
    QStringList gits;
};

TEST_F(LogCommand, SelectionsNameTheCommitsGitNames)
{
    // The hidden case gives git a closing -- because main is also a file in the work tree, and git
    // refuses a name that could be either. The command gets no -- there and has to take main as
    // the branch.
    const std::vector<SelectionCase> cases = {
        {"all", {}, {"--date-order"}},
        {"-n 2", {"-n", "2"}, {"-2"}},
        {"--max-count=2", {"--max-count=2"}, {"-2"}},
        {"bare number", {"-3"}, {"-3", "--date-order"}},
        {"skip", {"--skip", "1", "-n", "1"}, {"--skip=1", "-1"}},
        {"range", {"main~1..main"}, {"main~1..main", "--date-order"}},
        {"hidden", {"main", "^feature"}, {"main", "^feature", "--date-order", "--"}},
        {"branch", {"feature"}, {"feature", "--"}},
        {"merges", {"--merges"}, {"--merges"}},
        {"no merges", {"--no-merges"}, {"--no-merges", "--date-order"}},
        {"min parents", {"--min-parents=2"}, {"--min-parents=2"}},
        {"reverse", {"--reverse"}, {"--reverse", "--date-order"}},
        {"topo", {"--topo-order"}, {"--topo-order"}},
        {"file", {"--", "a.txt"}, {"--", "a.txt"}},
        {"file named like an option", {"--", "-n"}, {"--", "-n"}},
        {"file named like a branch", {"--", "main"}, {"--", "main"}},
        {"file without --", {"side.txt"}, {"--", "side.txt"}},
    };
    for (const SelectionCase& c : cases) {
        Argv argv = base();
        for (const std::string& element : c.ours)
            argv << element;
        EXPECT_EQ(ids(text(runLogCommand(argv.count(), argv.values()))), gitIds(c.gits)) << c.name;
    }
}

TEST_F(LogCommand, FileHistoryKeepsOnlyTheCommitsThatTouchTheFile)
{
    // missing.txt was never committed: git lists nothing for it and succeeds, so the command must
    // return an empty log too.
    for (const char* file : {"a.txt", "b.txt", "-n", "main", "missing.txt"}) {
        const std::vector<std::string> want = gitIds({"--", file});
        EXPECT_EQ(ids(text(runFileLogCommand(str(repo.path()), Str(file)))), want) << file;
    }
    // The root commit added a.txt and belongs to its history only.
    EXPECT_EQ(gitIds({"--", "a.txt"}).back(), gitIds({}).back());
    // The history of b.txt ends at two, the second commit.
    EXPECT_NE(gitIds({"--", "b.txt"}).back(), gitIds({}).back());
}

TEST_F(LogCommand, UsageErrorsReturnAnErrorAndNeverEndTheProcess)
{
    Argv argv = base();
    argv << "--frobnicate";
    Str error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(text(runLogCommand(argv.count(), argv.values(), &error)), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported argument: --frobnicate\nusage: log [<options>]\n");
    EXPECT_EQ(text(error), "Unsupported argument: --frobnicate");

    // A value-taking option at the end of the vector, and a missing repository.
    Argv dangling = base();
    dangling << "-n";
    // With no value after it, -n sets no limit: all seven commits come back.
    EXPECT_EQ(ids(text(runLogCommand(dangling.count(), dangling.values()))).size(), gitIds({}).size());
    Argv missing{"Corvane", "--git-dir", (dir.path() + "/nothing").toStdString()};
    // error still holds the message of the first call, so the empty text expected next also shows
    // that a call clears it.
    EXPECT_EQ(text(runLogCommand(missing.count(), missing.values(), &error)), "");
    EXPECT_EQ(text(error), "");

    RepoBuilder unborn(dir.path() + "/unborn");
    Argv empty{"Corvane", "--git-dir", unborn.path().toStdString()};
    EXPECT_EQ(text(runLogCommand(empty.count(), empty.values())), "");
}

} // namespace
} // namespace brantel::explorer
