// The live push of an approved proposal on real repositories: a bare origin by file path and a
// second remote "fork". HEAD goes only to the branch's configured upstream; every refusal
// leaves the remote's refs as they were.
#include "AnalystFixture.h"

#include "AgentLiveCommit.h"
#include "AgentLivePush.h"

#include <functional>
#include <optional>

using namespace Agentic;
using namespace analyst_test;

namespace {

class AgentLivePushTest : public AnalystTest {
protected:
    // main pushed to origin and tracking it, then two local commits; "fork" is a second bare
    // remote holding the same first commit.
    RepoBuilder ahead(const QString& name) {
        RepoBuilder origin(home.folder(name + "-origin.git"), true);
        RepoBuilder fork(home.folder(name + "-fork.git"), true);
        RepoBuilder work(home.folder(name));
        work.file("a.txt", "a\n").commitAll("first");
        work.remote("origin", origin.path()).remote("fork", fork.path());
        work.git({"push", "-q", "-u", "origin", "main"});
        work.git({"push", "-q", "fork", "main"});
        work.file("b.txt", "b\n").commitAll("second").file("c.txt", "c\n").commitAll("third");
        return work;
    }

    static void appendConfig(RepoBuilder& repo, const QByteArray& text) {
        QFile config(repo.path() + "/.git/config");
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write(text);
    }

    QString bare(const QString& name) const { return home.folder(name + "-origin.git"); }

    static QString git(const QString& repo, const QStringList& arguments) {
        return runGit(repo, arguments).out.trimmed();
    }

    // Without a state given, the one the repository shows now: as a card shown just before.
    static bool push(const QString& repo, const std::optional<QString>& state, const QString& remote,
                     const QString& branch, QString& result, QString& error) {
        return applyApprovedPush(repo, state ? *state : pushRepositoryState(repo), remote, branch, result, error);
    }
};

TEST_F(AgentLivePushTest, ApprovedPushSendsHeadToTheUpstreamBranch) {
    RepoBuilder work = ahead("main");
    const QString state = pushRepositoryState(work.path());
    ASSERT_EQ(state.size(), 64);
    QString result, error;
    ASSERT_TRUE(push(work.path(), state, "origin", "main", result, error)) << error.toStdString();
    EXPECT_EQ(git(bare("main"), {"rev-parse", "main"}), work.head());
    EXPECT_EQ(result, "origin/main @ " + git(work.path(), {"rev-parse", "--short", "HEAD"}));
    EXPECT_EQ(git(home.folder("main-fork.git"), {"rev-list", "--count", "main"}), "1") << "the fork is not touched";
    // The same approval again: the tracking ref moved, so the card's state is stale.
    EXPECT_FALSE(push(work.path(), state, "origin", "main", result, error));
    EXPECT_EQ(error, staleApprovalText());
    EXPECT_TRUE(result.isEmpty());

    // A branch whose upstream name holds a '/' goes to that branch, and an empty approved remote
    // and branch take the upstream's.
    work.git({"checkout", "-q", "-b", "feature/login"});
    work.git({"push", "-q", "-u", "origin", "feature/login"});
    work.file("login.txt", "l\n").commitAll("login");
    ASSERT_TRUE(push(work.path(), pushRepositoryState(work.path()), "", "", result, error)) << error.toStdString();
    EXPECT_EQ(git(bare("main"), {"rev-parse", "refs/heads/feature/login"}), work.head());
    EXPECT_TRUE(result.startsWith("origin/feature/login @ ")) << result.toStdString();
    EXPECT_NE(git(bare("main"), {"rev-parse", "main"}), work.head());
}

TEST_F(AgentLivePushTest, RequestsThatDoNotMatchTheLiveBranchAreRefusedAndTheRemoteIsUnchanged) {
    struct Case {
        const char* name;
        std::function<void(RepoBuilder&)> setup;
        QString remote;
        QString branch;
        QString error;
    } cases[] = {
        {"detached", [](RepoBuilder& r) { r.git({"checkout", "-q", "--detach"}); }, "origin", "main",
         "Current checkout is detached or the branch could not be determined."},
        {"no-upstream", [](RepoBuilder& r) { r.git({"checkout", "-q", "-b", "feature"}); }, "origin", "feature",
         "No upstream branch is configured for `feature`."},
        {"other-upstream",
         [](RepoBuilder& r) {
             r.git({"push", "-q", "origin", "main:develop"});
             r.git({"fetch", "-q", "origin"});
             r.git({"branch", "-q", "--set-upstream-to=origin/develop"});
         },
         "origin", "main", "Approval target `main` no longer matches upstream `origin/develop`."},
        {"fork", nullptr, "fork", "main", "Approval remote `fork` is not the upstream remote `origin`."},
        {"option", nullptr, "--upload-pack=x", "main",
         "Approval remote `--upload-pack=x` is not the upstream remote `origin`."},
        // A remote named like an option that `git remote` lists (git config would take the
        // name for an option, so the file is written; its later lines win).
        {"option-remote",
         [](RepoBuilder& r) {
             appendConfig(r, "[remote \"--upload-pack=x\"]\n\turl = /nowhere.git\n"
                             "\tfetch = +refs/heads/*:refs/remotes/up/*\n"
                             "[branch \"main\"]\n\tremote = --upload-pack=x\n");
         },
         "", "", "Remote `--upload-pack=x` is not configured or is not accessible."},
        {"unlisted-remote", [](RepoBuilder& r) { r.git({"config", "branch.main.remote", "nowhere"}); }, "", "",
         "No upstream branch is configured for `main`."},
        {"level", [](RepoBuilder& r) { r.git({"push", "-q", "origin", "main"}); }, "origin", "main",
         "There are no unpublished commits to push."},
    };
    for (const Case& c : cases) {
        RepoBuilder work = ahead(c.name);
        if (c.setup)
            c.setup(work);
        const QString before = git(bare(c.name), {"for-each-ref"});
        QString result, error;
        EXPECT_FALSE(push(work.path(), std::nullopt, c.remote, c.branch, result, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(result.isEmpty()) << c.name;
        EXPECT_EQ(git(bare(c.name), {"for-each-ref"}), before) << c.name;
    }
    QString result, error;
    EXPECT_FALSE(push(" ", std::nullopt, "", "", result, error));
    EXPECT_EQ(error, "No repository is selected.");
}

TEST_F(AgentLivePushTest, TheRemoteDecidesAndItsFailuresComeBackAsGitsText) {
    // Commits only on the remote: two ahead and one behind is pushed, and the remote rejects it.
    RepoBuilder work = ahead("diverged");
    const QString other = home.folder("clones") + "/other";
    ASSERT_EQ(runGit(home.folder("clones"), {"clone", "-q", bare("diverged"), "other"}).exitCode, 0);
    QFile remoteOnly(other + "/remote.txt");
    ASSERT_TRUE(remoteOnly.open(QIODevice::WriteOnly));
    remoteOnly.write("r\n");
    remoteOnly.close();
    ASSERT_EQ(runGit(other, {"add", "remote.txt"}).exitCode, 0);
    ASSERT_EQ(runGit(other, {"commit", "-q", "-m", "remote only"}).exitCode, 0);
    ASSERT_EQ(runGit(other, {"push", "-q", "origin", "main"}).exitCode, 0);
    work.git({"fetch", "-q", "origin"});
    const QString before = git(bare("diverged"), {"for-each-ref"});
    QString result, error;
    EXPECT_FALSE(push(work.path(), pushRepositoryState(work.path()), "origin", "main", result, error));
    EXPECT_TRUE(error.contains("[rejected]") && error.contains("non-fast-forward")) << error.toStdString();
    EXPECT_EQ(git(bare("diverged"), {"for-each-ref"}), before);

    // A remote path that does not exist stops at the live remote check, before any push.
    RepoBuilder missing = ahead("missing");
    missing.git({"remote", "set-url", "origin", home.folder("missing") + "/gone.git"});
    EXPECT_FALSE(push(missing.path(), pushRepositoryState(missing.path()), "origin", "main", result, error));
    EXPECT_TRUE(error.contains("does not appear to be a git repository")) << error.toStdString();

    // A remote whose URL carries credentials: git's text is shown without them.
    RepoBuilder secret = ahead("secret");
    secret.git({"remote", "set-url", "origin", "http://alice:s3cret-token@127.0.0.1:1/repo.git"});
    EXPECT_FALSE(push(secret.path(), pushRepositoryState(secret.path()), "origin", "main", result, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains("s3cret-token")) << error.toStdString();

    // A new local commit after the proposal makes its state stale; nothing is pushed.
    RepoBuilder later = ahead("later");
    const QString state = pushRepositoryState(later.path());
    later.file("d.txt", "d\n").commitAll("after the card");
    const QString refs = git(bare("later"), {"for-each-ref"});
    EXPECT_FALSE(push(later.path(), state, "origin", "main", result, error));
    EXPECT_EQ(error, staleApprovalText());
    EXPECT_FALSE(push(later.path(), QString(), "origin", "main", result, error));
    EXPECT_EQ(error, staleApprovalText()) << "an empty state never matches";
    EXPECT_EQ(git(bare("later"), {"for-each-ref"}), refs);
}

} // namespace
