#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

#include "GitCommands.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"

namespace brantel::explorer {
namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using test::Argv;
using test::fileExists;
using test::readFile;
using test::str;
using ::testing::HasSubstr;
using ::testing::Not;

// The credentials settings' identity for one test.
class CredentialsIdentity {
public:
    CredentialsIdentity(const char* name, const char* email)
    {
        set(name, email);
    }
    ~CredentialsIdentity() { set("", ""); }

private:
    static void set(const char* name, const char* email)
    {
        Vantorel::DicVar* credentials = brantel::credentialsDocument.getVar("Credentials");
        credentials->get("name")->setValue(name);
        credentials->get("email")->setValue(email);
    }
};

class MergeCommand : public ::testing::Test {
protected:
    MergeCommand() : repo(dir.path() + "/repo")
    {
        repo.file("a.txt", "a1\n").file("shared.txt", "s1\n").file("other.txt", "o1\n").commitAll("one");
        repo.branch("feature");
        // A merge commit needs an identity; git's configured one unless a test says otherwise.
        repo.git({"config", "user.name", "Merger"});
        repo.git({"config", "user.email", "merger@example.com"});
    }

    // feature: shared.txt changed, new.txt added; main: a.txt changed (with diverge).
    void buildFeature(bool diverge)
    {
        repo.checkout("feature").file("shared.txt", "s2\n").file("new.txt", "n\n").commitAll("feature");
        repo.checkout("main");
        if (diverge)
            repo.file("a.txt", "a2\n").commitAll("main");
    }

    struct Outcome {
        int result;
        std::string out, err;
    };
    Outcome merge(std::vector<std::string> heads, const QString& path = {})
    {
        Argv argv{"Corvane"};
        for (const std::string& head : heads)
            argv << head;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Outcome outcome;
        outcome.result = runMergeCommand(nullptr, str(path.isEmpty() ? repo.path() : path), argv.count(),
                                         argv.values());
        outcome.out = testing::internal::GetCapturedStdout();
        outcome.err = testing::internal::GetCapturedStderr();
        return outcome;
    }

    std::string rev(const QString& name) const { return repo.git({"rev-parse", name}).toStdString(); }
    std::string content(const QString& file) const { return readFile(repo.path() + "/" + file); }
    std::string porcelain() const { return repo.git({"status", "--porcelain"}).toStdString(); }
    bool merging() const { return fileExists(repo.path() + "/.git/MERGE_HEAD"); }

    QTemporaryDir dir;
    RepoBuilder repo;
};

TEST_F(MergeCommand, UpToDateChangesNothing)
{
    buildFeature(true);
    const std::string head = rev("HEAD");
    const Outcome outcome = merge({"HEAD~1"});
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.out, "Already up-to-date\n");
    EXPECT_EQ(rev("HEAD"), head);
}

TEST_F(MergeCommand, FastForwardMovesBranchAndWorkingTree)
{
    buildFeature(false);
    repo.file("other.txt", "dirty but not touched by the merge\n");
    // The pull passes the 40-digit id of the fetched branch.
    const Outcome outcome = merge({rev("feature")});
    EXPECT_EQ(outcome.result, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Fast-forward\n");
    EXPECT_EQ(rev("main"), rev("feature"));
    EXPECT_EQ(content("shared.txt"), "s2\n");
    EXPECT_EQ(content("new.txt"), "n\n");
    EXPECT_EQ(content("other.txt"), "dirty but not touched by the merge\n");
    EXPECT_EQ(porcelain(), "M other.txt");
}

TEST_F(MergeCommand, FastForwardOntoAnUnbornBranchChecksTheFilesOut)
{
    RepoBuilder empty(dir.path() + "/empty");
    empty.git({"fetch", "-q", repo.path(), "main"});
    const std::string fetched = empty.git({"rev-parse", "FETCH_HEAD"}).toStdString();
    const Outcome outcome = merge({fetched}, empty.path());
    EXPECT_EQ(outcome.result, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Unborn\n");
    EXPECT_EQ(empty.git({"rev-parse", "main"}).toStdString(), fetched);
    EXPECT_EQ(readFile(empty.path() + "/a.txt"), "a1\n");
    EXPECT_EQ(empty.git({"status", "--porcelain"}).toStdString(), "");
}

TEST_F(MergeCommand, RefusedCheckoutLeavesAnUnbornBranchUnborn)
{
    RepoBuilder empty(dir.path() + "/empty");
    empty.git({"fetch", "-q", repo.path(), "main"});
    empty.file("a.txt", "mine\n");
    const Outcome outcome = merge({empty.git({"rev-parse", "FETCH_HEAD"}).toStdString()}, empty.path());
    EXPECT_EQ(outcome.result, -1);
    EXPECT_THAT(outcome.err, HasSubstr("untracked working tree files would be overwritten by merge:\n\ta.txt\n"));
    EXPECT_NE(runGit(empty.path(), {"rev-parse", "-q", "--verify", "main"}).exitCode, 0);
    EXPECT_EQ(readFile(empty.path() + "/a.txt"), "mine\n");
}

TEST_F(MergeCommand, MergeCommitNamesTheBranchAndCarriesTheConfiguredIdentity)
{
    buildFeature(true);
    repo.git({"config", "user.name", "Merger"});
    repo.git({"config", "user.email", "merger@example.com"});
    const std::string main = rev("main");
    const Outcome outcome = merge({"feature"});
    EXPECT_EQ(outcome.result, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("Merge made\n"));
    EXPECT_EQ(rev("HEAD^1"), main);
    EXPECT_EQ(rev("HEAD^2"), rev("feature"));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s|%an <%ae>|%cn"}).toStdString(),
              "Merge branch 'feature'|Merger <merger@example.com>|Merger");
    EXPECT_EQ(content("shared.txt"), "s2\n");
    EXPECT_EQ(porcelain(), "");
    EXPECT_FALSE(merging());
}

// The credentials identity over git's, but below the repository's own configuration, as git
// ranks them.
TEST_F(MergeCommand, MergeByIdNamesTheCommitAndRanksTheIdentityAsGitDoes)
{
    buildFeature(true);
    const CredentialsIdentity identity("Grace Hopper", "grace@example.com");
    const std::string feature = rev("feature");
    const Outcome outcome = merge({feature});
    EXPECT_EQ(outcome.result, 0) << outcome.err;
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s|%an <%ae>|%cn <%ce>"}).toStdString(),
              "Merge commit '" + feature + "'|Merger <merger@example.com>|Merger <merger@example.com>");
    EXPECT_EQ(porcelain(), "");

    repo.git({"reset", "-q", "--hard", "HEAD^"});
    repo.git({"config", "--unset", "user.name"});
    repo.git({"config", "--unset", "user.email"});
    EXPECT_EQ(merge({feature}).result, 0);
    EXPECT_EQ(repo.git({"log", "-1", "--format=%an <%ae>|%cn <%ce>"}).toStdString(),
              "Grace Hopper <grace@example.com>|Grace Hopper <grace@example.com>");
}

TEST_F(MergeCommand, WithoutAnyIdentityTheMergeFailsAndCommitsNothing)
{
    buildFeature(true);
    // "(null)" is what an unset credentials entry reads as; it is no identity.
    const CredentialsIdentity identity("(null)", "");
    repo.git({"config", "--unset", "user.name"});
    repo.git({"config", "--unset", "user.email"});
    const std::string head = rev("HEAD");
    const Outcome outcome = merge({"feature"});
    EXPECT_EQ(outcome.result, -1);
    EXPECT_THAT(outcome.err, HasSubstr("ERROR: failed to create signature ["));
    // libgit2's own text follows the code.
    EXPECT_THAT(outcome.err, HasSubstr("] - "));
    EXPECT_THAT(outcome.err + outcome.out, Not(HasSubstr("example.com")));
    EXPECT_EQ(rev("HEAD"), head);
}

TEST_F(MergeCommand, NoCommitLeavesTheMergeStaged)
{
    buildFeature(true);
    const std::string head = rev("HEAD");
    const Outcome outcome = merge({"--no-commit", "feature"});
    EXPECT_EQ(outcome.result, 0) << outcome.err;
    EXPECT_EQ(rev("HEAD"), head);
    EXPECT_TRUE(merging());
    EXPECT_EQ(porcelain(), "A  new.txt\nM  shared.txt");
}

TEST_F(MergeCommand, ConflictIsReportedAndLeftUncommitted)
{
    repo.checkout("feature").file("shared.txt", "theirs\n").commitAll("feature");
    repo.checkout("main").file("shared.txt", "ours\n").commitAll("main");
    const std::string head = rev("HEAD");
    const Outcome outcome = merge({"feature"});
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.err, "conflict: a:shared.txt o:shared.txt t:shared.txt\n");
    EXPECT_THAT(outcome.out, Not(HasSubstr("Merge made")));
    EXPECT_EQ(rev("HEAD"), head);
    EXPECT_TRUE(merging());
    EXPECT_EQ(porcelain(), "UU shared.txt");
    const std::string merged = content("shared.txt");
    EXPECT_THAT(merged, HasSubstr("<<<<<<< "));
    EXPECT_THAT(merged, HasSubstr("||||||| "));
    EXPECT_THAT(merged, HasSubstr(">>>>>>> "));

    // A second merge in the middle of this one is refused.
    const Outcome again = merge({"feature"});
    EXPECT_EQ(again.result, -1);
    EXPECT_THAT(again.err, HasSubstr("repository is in unexpected state"));
}

TEST_F(MergeCommand, ModifyDeleteConflictHasAMissingSide)
{
    repo.checkout("feature").remove("shared.txt").commitAll("feature deletes");
    repo.checkout("main").file("shared.txt", "ours\n").commitAll("main modifies");
    const Outcome outcome = merge({"feature"});
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.err, "conflict: a:shared.txt o:shared.txt t:NULL\n");
}

struct RefusalCase {
    const char* name;
    bool diverge;
    std::function<void(RepoBuilder&)> dirty;
    const char* file;
    const char* localContent;
    const char* message;
};

class MergeRefusal : public MergeCommand, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MergeRefusal, LocalChangesTheMergeTouchesAreNeverOverwritten)
{
    const RefusalCase& c = GetParam();
    buildFeature(c.diverge);
    c.dirty(repo);
    const std::string head = rev("HEAD");
    const std::string status = porcelain();
    const Outcome outcome = merge({"feature"});
    EXPECT_EQ(outcome.result, -1);
    EXPECT_THAT(outcome.err, HasSubstr(c.message));
    EXPECT_EQ(content(c.file), c.localContent);
    EXPECT_EQ(rev("HEAD"), head);
    EXPECT_EQ(porcelain(), status);
    EXPECT_FALSE(merging());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeRefusal,
    ::testing::Values(
        RefusalCase{"modified_file", true, [](RepoBuilder& r) { r.file("shared.txt", "local\n"); }, "shared.txt",
                    "local\n",
                    "error: Your local changes to the following files would be overwritten by merge:\n"
                    "\tshared.txt\nPlease commit your changes or stash them before you merge.\nAborting\n"},
        RefusalCase{"untracked_file", true, [](RepoBuilder& r) { r.file("new.txt", "mine\n"); }, "new.txt", "mine\n",
                    "error: The following untracked working tree files would be overwritten by merge:\n\tnew.txt\n"},
        RefusalCase{"staged_change", true,
                    [](RepoBuilder& r) { r.file("shared.txt", "staged\n").stage({"shared.txt"}); }, "shared.txt",
                    "staged\n",
                    "error: Your local changes to the following files would be overwritten by merge:\n"
                    "\tshared.txt\n"},
        RefusalCase{"fast_forward_over_modified_file", false, [](RepoBuilder& r) { r.file("shared.txt", "local\n"); },
                    "shared.txt", "local\n",
                    "error: Your local changes to the following files would be overwritten by merge:\n"
                    "\tshared.txt\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeCommand, DirtyFileTheMergeDoesNotTouchIsKept)
{
    buildFeature(true);
    repo.file("other.txt", "local\n");
    const Outcome outcome = merge({"feature"});
    EXPECT_EQ(outcome.result, 0) << outcome.err;
    EXPECT_EQ(rev("HEAD^2"), rev("feature"));
    EXPECT_EQ(content("other.txt"), "local\n");
    EXPECT_EQ(porcelain(), "M other.txt");
}

TEST_F(MergeCommand, FastForwardOnlyPreferenceRefusesARealMerge)
{
    buildFeature(true);
    repo.git({"config", "merge.ff", "only"});
    const std::string head = rev("HEAD");
    const Outcome outcome = merge({"feature"});
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.out, "Fast-forward is preferred, but only a merge is possible\n");
    EXPECT_EQ(rev("HEAD"), head);
}

TEST_F(MergeCommand, UsageAndResolutionErrorsReturnMinusOneAndNeverEndTheProcess)
{
    buildFeature(true);
    const std::string usage = "usage: merge [--no-commit] <commit...>\n";
    EXPECT_EQ(merge({}).result, -1);
    EXPECT_EQ(merge({}).out, usage);
    EXPECT_EQ(merge({"--bogus", "feature"}).out, usage);
    EXPECT_EQ(merge({"--no-commit"}).out, usage);
    EXPECT_EQ(merge({"--git-dir"}).result, -1);

    const Outcome unknown = merge({"feature", "no-such-branch"});
    EXPECT_EQ(unknown.result, -1);
    EXPECT_THAT(unknown.out, HasSubstr("failed to resolve refish no-such-branch ("));
    EXPECT_THAT(unknown.out, HasSubstr("unable to parse some refish\n"));

    EXPECT_EQ(merge({"feature"}, dir.path() + "/not-a-repository").result, -1);
    // --git-dir names the repository in place of the path argument.
    EXPECT_EQ(merge({"--git-dir", repo.path().toStdString(), "feature"}, dir.path() + "/elsewhere").result, 0);
    EXPECT_EQ(rev("HEAD^2"), rev("feature"));
}

} // namespace
} // namespace brantel::explorer
