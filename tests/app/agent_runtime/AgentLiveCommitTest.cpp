// The live commit of an approved proposal on real repositories: the one commit it makes, the
// states it stops at, and the approvals it refuses because the repository changed since the
// proposal read it.
#include "AnalystFixture.h"

#include "AgentLiveCommit.h"
#include "AgentPathRules.h"

#include <functional>

using namespace Agentic;
using namespace analyst_test;

namespace {

class AgentLiveCommitTest : public AnalystTest {
protected:
    // A modified, a deleted and an untracked file on one commit.
    RepoBuilder changed(const QString& name) {
        RepoBuilder repo(home.folder(name));
        repo.file("a.txt", "a\n").file("gone.txt", "g\n").commitAll("first");
        // The commit takes the repository's own identity, as a user's would.
        repo.git({"config", "user.name", "Approver"});
        repo.git({"config", "user.email", "approver@example.com"});
        repo.file("a.txt", "a\nmore\n").remove("gone.txt").file("new.txt", "n\n");
        return repo;
    }

    static QString git(const QString& repo, const QStringList& arguments) {
        return runGit(repo, arguments).out.trimmed();
    }

    // Everything a refused approval must leave as it was.
    static QString refsIndexAndStatus(const QString& repo) {
        return git(repo, {"for-each-ref"}) + '\n' + QString::fromLatin1(readBytes(repo + "/.git/index").toHex()) + '\n' +
               git(repo, {"status", "--porcelain=v2"});
    }

    static bool approve(const QString& repo, const QString& state, const QString& message, bool include,
                        QString* error = nullptr, QString* sha = nullptr) {
        QString commitSha, reason;
        const bool ok = applyApprovedCommit(repo, state, message, include, commitSha, reason);
        if (error)
            *error = reason;
        if (sha)
            *sha = commitSha;
        EXPECT_EQ(ok, !commitSha.isEmpty());
        return ok;
    }
};

TEST_F(AgentLiveCommitTest, ApprovedTrackedChangesMakeOneCommitAndLeaveNewFilesOut) {
    RepoBuilder repo = changed("work");
    const QString oldHead = git(repo.path(), {"rev-parse", "HEAD"});
    const QString state = commitRepositoryState(repo.path(), false);
    ASSERT_EQ(state.size(), 64);
    EXPECT_EQ(commitRepositoryState(repo.path() + "/", false), state) << "the path is cleaned first";
    QString sha;
    ASSERT_TRUE(approve(repo.path(), state, "- feat: update a\n\n- drop gone", false, nullptr, &sha));
    EXPECT_EQ(sha, git(repo.path(), {"rev-parse", "HEAD"}));
    EXPECT_EQ(git(repo.path(), {"log", "-1", "--format=%B"}), cleanCommitMessage("- feat: update a\n\n- drop gone"));
    EXPECT_EQ(git(repo.path(), {"rev-parse", "HEAD~1"}), oldHead);
    EXPECT_EQ(git(repo.path(), {"status", "--porcelain=v1"}), "?? new.txt");
    EXPECT_EQ(runGit(repo.path(), {"fsck", "--strict"}).exitCode, 0);
    // The same approval again finds another HEAD.
    QString error;
    EXPECT_FALSE(approve(repo.path(), state, "again", false, &error));
    EXPECT_EQ(error, staleApprovalText());

    RepoBuilder all = changed("all");
    ASSERT_TRUE(approve(all.path(), commitRepositoryState(all.path(), true), "feat: everything", true));
    EXPECT_EQ(git(all.path(), {"status", "--porcelain=v1"}), "");
    EXPECT_EQ(git(all.path(), {"show", "--name-status", "--format="}), "M\ta.txt\nD\tgone.txt\nA\tnew.txt");
}

TEST_F(AgentLiveCommitTest, ChangesSinceTheProposalRefuseTheApproval) {
    struct Case {
        const char* name;
        bool include;
        std::function<void(RepoBuilder&)> change;
    } cases[] = {
        {"tracked file edited", false, [](RepoBuilder& r) { r.file("a.txt", "edited later\n"); }},
        {"new file when included", true, [](RepoBuilder& r) { r.file("later.txt", "l\n"); }},
        {"HEAD moved", false, [](RepoBuilder& r) { r.file("other.txt", "o\n").stage({"other.txt"}).commit("cli"); }},
        {"branch switched", false, [](RepoBuilder& r) { r.git({"checkout", "-q", "-b", "elsewhere"}); }},
    };
    for (const Case& c : cases) {
        RepoBuilder repo = changed(QString::fromLatin1(c.name).replace(' ', '-'));
        const QString state = commitRepositoryState(repo.path(), c.include);
        c.change(repo);
        const QString before = refsIndexAndStatus(repo.path());
        QString error;
        EXPECT_FALSE(approve(repo.path(), state, "feat: x", c.include, &error)) << c.name;
        EXPECT_EQ(error, staleApprovalText()) << c.name;
        EXPECT_EQ(refsIndexAndStatus(repo.path()), before) << c.name;
    }

    // A submodule whose checked-out commit moved since the proposal (`add -u` would commit the new
    // pointer), and an untracked nested repository whose HEAD moved (`add -A` would add it).
    RepoBuilder library(home.folder("library"));
    library.file("l.txt", "1\n").commitAll("one").file("l.txt", "2\n").commitAll("two").file("l.txt", "3\n").commitAll("three");
    const struct {
        const char* name;
        bool include;
        const char* folder;
    } nested[] = {{"submodule moved", false, "sub"}, {"nested repository moved", true, "nested"}};
    for (const auto& c : nested) {
        RepoBuilder repo = changed(QString::fromLatin1(c.name).replace(' ', '-'));
        const QString folder = repo.path() + "/" + c.folder;
        if (QByteArray(c.folder) == "sub") {
            repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.path(), "sub"});
            repo.git({"commit", "-q", "-m", "add sub"});
        } else {
            ASSERT_EQ(runGit(repo.path(), {"clone", "-q", library.path(), "nested"}).exitCode, 0);
        }
        git(folder, {"checkout", "-q", "HEAD~1"});
        const QString state = commitRepositoryState(repo.path(), c.include);
        git(folder, {"checkout", "-q", "HEAD~1"});
        const QString before = refsIndexAndStatus(repo.path());
        QString error;
        EXPECT_FALSE(approve(repo.path(), state, "feat: x", c.include, &error)) << c.name;
        EXPECT_EQ(error, staleApprovalText()) << c.name;
        EXPECT_EQ(refsIndexAndStatus(repo.path()), before) << c.name;
    }

    RepoBuilder mine = changed("mine");
    RepoBuilder other = changed("other");
    QString error;
    EXPECT_FALSE(approve(mine.path(), commitRepositoryState(other.path(), false), "feat: x", false, &error));
    EXPECT_EQ(error, staleApprovalText()) << "a state of another repository";
    EXPECT_FALSE(approve(mine.path(), QString(), "feat: x", false, &error));
    EXPECT_EQ(error, staleApprovalText()) << "a request without a state";

    // A new untracked file is no part of a tracked-only commit: it neither refuses nor goes in.
    const QString state = commitRepositoryState(mine.path(), false);
    mine.file("later.txt", "l\n");
    ASSERT_TRUE(approve(mine.path(), state, "feat: tracked", false));
    EXPECT_EQ(git(mine.path(), {"status", "--porcelain=v1"}), "?? later.txt\n?? new.txt");
}

TEST_F(AgentLiveCommitTest, StatesTheCommitStopsAt) {
    RepoBuilder clean(home.folder("clean"));
    clean.file("a.txt", "a\n").commitAll("first");

    RepoBuilder merging(home.folder("merging"));
    merging.file("c.txt", "base\n").commitAll("first");
    merging.branch("side").checkout("side").file("c.txt", "side\n").commitAll("side");
    merging.checkout("main").file("c.txt", "main\n").commitAll("main");
    EXPECT_NE(runGit(merging.path(), {"merge", "side"}).exitCode, 0);

    RepoBuilder stagedNew(home.folder("staged-new"));
    stagedNew.file("a.txt", "a\n").commitAll("first");
    stagedNew.file("n1.txt", "1\n").file("n2.txt", "2\n").stage({"n1.txt", "n2.txt"});

    RepoBuilder onlyNew(home.folder("only-new"));
    onlyNew.file("a.txt", "a\n").commitAll("first").file("n.txt", "n\n");
    // It gets as far as the staging, which waits for an identity.
    onlyNew.git({"config", "user.name", "Approver"});
    onlyNew.git({"config", "user.email", "approver@example.com"});

    struct Case {
        QString repo;
        bool include;
        QString error;
    } cases[] = {
        {clean.path(), false, "There are no working tree changes to commit."},
        {merging.path(), false, "Unresolved merge conflicts are present. Resolve conflicts before committing."},
        {stagedNew.path(), false,
         "2 staged new file(s) would be committed. New files are excluded unless explicitly requested; unstage them or "
         "ask to include new files."},
        {onlyNew.path(), false,
         "No tracked changes remained after staging. New/untracked files were intentionally not added."},
        {home.folder("no-repository"), false, "Selected path is not a Git work tree."},
    };
    for (const Case& c : cases) {
        const QString state = commitRepositoryState(c.repo, c.include);
        const QString before = refsIndexAndStatus(c.repo);
        QString error;
        EXPECT_FALSE(approve(c.repo, state.isEmpty() ? "none" : state, "feat: x", c.include, &error));
        EXPECT_TRUE(error == c.error || (state.isEmpty() && error.contains("not a git repository")))
            << error.toStdString();
        if (c.repo != onlyNew.path()) {
            EXPECT_EQ(refsIndexAndStatus(c.repo), before) << c.error.toStdString();
        }
    }
    QString sha, error;
    EXPECT_FALSE(applyApprovedCommit(" ", "x", "m", false, sha, error));
    EXPECT_EQ(error, "No repository is selected.");
}

TEST_F(AgentLiveCommitTest, AFailingHookMendedThenApprovedAgainMakesOneCommit) {
    RepoBuilder repo = changed("hooked");
    const QString hook = writeExecutable(repo.path() + "/.git/hooks/pre-commit", "echo 'hook says no' >&2\nexit 1\n");
    const QString state = commitRepositoryState(repo.path(), false);
    QString error;
    EXPECT_FALSE(approve(repo.path(), state, "feat: hooked", false, &error));
    EXPECT_EQ(error, "hook says no");
    EXPECT_EQ(commitRepositoryState(repo.path(), false), state) << "what the attempt staged changes no state";
    writeExecutable(hook, "exit 0\n");
    ASSERT_TRUE(approve(repo.path(), state, "feat: hooked", false));
    EXPECT_EQ(git(repo.path(), {"rev-list", "--count", "HEAD"}), "2");
}

} // namespace
