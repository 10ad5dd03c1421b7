#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <regex>

#include "GitCommands.h"
#include "GitTestSupport.h"
#include "Libgit2Support.h"
#include "RepoBuilder.h"

namespace brantel::explorer {

using namespace brantel::git;
namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using test::Argv;
using test::text;
using ::testing::HasSubstr;
using ::testing::Not;

class DiffCommand : public ::testing::Test {
protected:
    DiffCommand() : repo(dir.path() + "/repo") {}

    // Opens the handle once the fixture's history exists.
    git_repository* handle()
    {
        if (!opened) {
            git_repository* raw = nullptr;
            EXPECT_EQ(git_repository_open(&raw, repo.path().toUtf8().constData()), 0) << lastGitErrorMessage();
            opened.reset(raw);
        }
        return opened.get();
    }

    std::string diff(Argv argv)
    {
        EXPECT_EQ(runDiffCommand(handle(), argv.count(), argv.values()), 0);
        return text(diffOutputText);
    }

    std::string git(const QStringList& arguments) { return runGit(repo.path(), arguments).out.toStdString(); }

    QTemporaryDir dir;
    RepoBuilder repo;
    RepositoryHandle opened;
};

TEST_F(DiffCommand, PatchTextIsWhatGitDiffPrints)
{
    repo.file("a.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n").file("b.txt", "b\n").commitAll("one");
    repo.file("a.txt", "1\nTWO\n3\n4\n5\n6\n7\n8\nNINE\n").file("b.txt", "b\nmore\n");
    EXPECT_EQ(diff({"git_diff\n", "--ignore-space-change"}), git({"diff"}));

    repo.stage({"b.txt"});
    EXPECT_EQ(diff({"git_diff\n", "--cached"}), git({"diff", "--cached"}));

    repo.commitAll("two");
    EXPECT_EQ(diff({"git_diff\n", "HEAD~1", "HEAD"}), git({"diff", "HEAD~1", "HEAD"}));
    // Nothing changed since: the text of the previous call is gone.
    EXPECT_EQ(diff({"git_diff\n"}), "");
}

TEST_F(DiffCommand, WhiteSpaceOptionsAndNameOnly)
{
    repo.file("a.txt", "x = 1\n").file("b.txt", "b\n").commitAll("one");
    repo.file("a.txt", "x  =  1\n").file("u.txt", "untracked\n");
    const std::string spaceOnly = diff({"git_diff\n", "--ignore-space-change"});
    EXPECT_THAT(spaceOnly, Not(HasSubstr("+x")));
    EXPECT_THAT(diff({"git_diff\n"}), HasSubstr("-x = 1\n+x  =  1\n"));
    // Untracked files belong to the default diff.
    EXPECT_EQ(diff({"git_diff\n", "--name-only"}), "a.txt\nu.txt\n");
    EXPECT_EQ(diff({"git_diff\n", "--name-status"}), "M\ta.txt\n?\tu.txt\n");
}

TEST_F(DiffCommand, StatisticsReplaceThePatchUnlessAskedFor)
{
    repo.file("a.txt", "1\n2\n").commitAll("one").file("a.txt", "1\nzwei\n");
    const std::string stat = diff({"git_diff\n", "--stat"});
    EXPECT_EQ(stat, git({"diff", "--stat"}));
    EXPECT_THAT(stat, Not(HasSubstr("@@")));
    const std::string both = diff({"git_diff\n", "--stat", "-p"});
    EXPECT_THAT(both, HasSubstr("1 file changed"));
    EXPECT_THAT(both, HasSubstr("@@ -1,2 +1,2 @@"));
}

TEST_F(DiffCommand, ColourGoesToStandardOutputOnly)
{
    repo.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n");
    testing::internal::CaptureStdout();
    const std::string coloured = diff({"git_diff\n", "--color"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(coloured, git({"diff"}));
    EXPECT_THAT(out, HasSubstr("\033[31m-1\n"));
    EXPECT_THAT(out, HasSubstr("\033[32m+2\n"));
}

struct TruncationCase {
    const char* name;
    int lines;
    int lineLength;
    bool lineLimit; // true: the 150-line limit cuts, false: the byte limit
};

class DiffTruncation : public DiffCommand, public ::testing::WithParamInterface<TruncationCase> {};

// Counted lines (context, additions, deletions) of a stretch of patch text.
int countedLines(const std::string& patch)
{
    int count = 0;
    size_t start = 0;
    while (start < patch.size()) {
        size_t end = patch.find('\n', start);
        if (end == std::string::npos)
            end = patch.size();
        const std::string line = patch.substr(start, end - start);
        if (!line.empty() && (line[0] == '+' || line[0] == '-' || line[0] == ' ') && line.rfind("+++ ", 0) &&
            line.rfind("--- ", 0))
            ++count;
        start = end + 1;
    }
    return count;
}

TEST_P(DiffTruncation, CutsEachFileStretchOnceAndStartsAgainAtTheNextFile)
{
    const TruncationCase& c = GetParam();
    std::string before, after;
    for (int i = 0; i < c.lines; ++i) {
        const std::string body = std::to_string(i) + std::string(static_cast<size_t>(c.lineLength), 'x');
        before += "old " + body + "\n";
        after += "new " + body + "\n";
    }
    repo.file("big.txt", QByteArray::fromStdString(before)).file("z.txt", "z first\nz second\n").commitAll("one");
    repo.file("big.txt", QByteArray::fromStdString(after)).file("z.txt", "z changed\nz second\n");

    const std::string patch = diff({"git_diff\n", "--ignore-space-change"});
    const std::regex notice(
        R"(\n\[Diff truncated: only 150 lines shown\. Total diff size: (\d+) bytes, Limit: 10240 bytes for file big\.txt\]\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(patch, match, notice)) << patch.substr(0, 400);
    EXPECT_EQ(patch.find("[Diff truncated", static_cast<size_t>(match.position(0)) + 2), std::string::npos)
        << "one notice only";
    const std::string kept = patch.substr(0, static_cast<size_t>(match.position(0)));
    const unsigned long bytes = std::stoul(match[1]);
    if (c.lineLimit) {
        EXPECT_EQ(countedLines(kept), 150);
        EXPECT_LE(bytes, 10240u);
    } else {
        EXPECT_LT(countedLines(kept), 150);
        EXPECT_GT(bytes, 10240u);
        EXPECT_LT(bytes, 10240u + 2 * static_cast<unsigned long>(c.lineLength));
    }
    // The second file's first line starts a new stretch.
    EXPECT_THAT(patch.substr(static_cast<size_t>(match.position(0))), HasSubstr("-z first\n+z changed\n z second\n"));
}

INSTANTIATE_TEST_SUITE_P(Limits, DiffTruncation,
                         ::testing::Values(TruncationCase{"lines", 400, 4, true},
                                           TruncationCase{"bytes", 120, 200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiffCommand, BadArgumentsAreReportedAndIgnored)
{
    repo.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n");
    testing::internal::CaptureStderr();
    const std::string patch = diff({"git_diff\n", "--bogus", "HEAD", "HEAD", "HEAD"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("Unknown command line argument: --bogus\nusage: diff [<tree-oid> [<tree-oid>]]\n"));
    EXPECT_THAT(err, HasSubstr("Only one or two tree identifiers can be provided\n"));
    EXPECT_EQ(patch, "");

    // An option that takes a value, last in the vector: nothing is read past the count.
    EXPECT_EQ(diff({"git_diff\n", "--src-prefix"}), git({"diff"}));

    Argv argv{"git_diff\n"};
    EXPECT_EQ(runDiffCommand(nullptr, argv.count(), argv.values()), -1);
    EXPECT_EQ(text(diffOutputText), "");
}

// A tree-ish that does not resolve is an error, never the diff of another tree.
TEST_F(DiffCommand, UnresolvedTreeIsAnError)
{
    repo.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n");
    repo.stage({"a.txt"});
    const std::vector<std::vector<std::string>> cases = {
        {"--cached", "no-such-tree"}, {"--nocache", "no-such-tree"}, {"no-such-tree"}, {"HEAD", "no-such-tree"}};
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        Argv argv{"git_diff\n"};
        for (const std::string& argument : arguments)
            argv << argument;
        testing::internal::CaptureStderr();
        EXPECT_EQ(runDiffCommand(handle(), argv.count(), argv.values()), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("ERROR: looking up object 'no-such-tree'"));
        EXPECT_EQ(text(diffOutputText), "");
    }
}

} // namespace
} // namespace brantel::explorer
