#include "AutomationRunsFixture.h"

#include "AutomationHostActions.h"
#include "AutomationRunContext.h"

using namespace brantel::automation;
using brantel::test::AutomationRunsTest;
using brantel::test::RepoBuilder;

namespace {

class HostActionsTest : public AutomationRunsTest {
protected:
    HostActionsTest() {
        runContext.refreshRepositoryInPlace = [this](const QString& repoPath) { refreshed.append(repoPath); };
    }

    AutomationHostResult call(HostActionFunction function, const QString& repoPath, bool dryRun = false,
                              bool confirmed = false, bool* ok = nullptr) {
        AutomationHostRequest request{repoPath, dryRun, confirmed, {}};
        AutomationHostResult result;
        const bool succeeded = function(request, result, &runContext);
        if (ok)
            *ok = succeeded;
        return result;
    }
};

TEST_F(HostActionsTest, FetchRefreshesAndRereadsUnlessItIsADryRun) {
    RepoBuilder repo = trackedRepository("r");
    advanceOrigin("r");
    bool ok = false;
    const AutomationHostResult dry = call(&hostSyncFetch, repo.path(), true, false, &ok);
    EXPECT_TRUE(ok) << dry.errors.join('\n').toStdString();
    EXPECT_EQ(dry.summary, "r: dry-run fetch complete from origin");
    EXPECT_FALSE(dry.output.contains("post_state"));
    EXPECT_TRUE(dry.output.value("git").toObject().value("command_line").toString().endsWith("fetch --dry-run origin"));
    EXPECT_TRUE(refreshed.isEmpty());

    const AutomationHostResult real = call(&hostSyncFetch, repo.path(), false, false, &ok);
    EXPECT_TRUE(ok) << real.errors.join('\n').toStdString();
    EXPECT_EQ(real.summary, "r: fetched from origin");
    EXPECT_EQ(real.output.value("target").toString(), "origin");
    EXPECT_EQ(real.output.value("post_state").toObject().value("behind").toInt(), 1);
    EXPECT_EQ(refreshed, QStringList({repo.path()}));
}

TEST_F(HostActionsTest, FetchWithoutARemoteFetchesAll) {
    RepoBuilder repo = repository("lonely");
    bool ok = false;
    const AutomationHostResult result = call(&hostSyncFetch, repo.path(), false, false, &ok);
    EXPECT_TRUE(ok) << result.errors.join('\n').toStdString();
    EXPECT_EQ(result.output.value("target").toString(), "all");
    EXPECT_EQ(result.summary, "lonely: fetched from all");
    EXPECT_TRUE(result.warnings.contains("No upstream remote was configured, so the fetch target was `--all`."));
}

TEST_F(HostActionsTest, PullIsGuardedAndFastForwardsWhenConfirmed) {
    RepoBuilder repo = trackedRepository("r");
    advanceOrigin("r");
    repo.git({"fetch", "-q", "origin"});
    bool ok = true;
    const AutomationHostResult refused = call(&hostSyncPullFfOnly, repo.path(), false, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(refused.summary, "Fast-forward pull could not start for r");
    EXPECT_EQ(refused.errors, QStringList({"`sync.pull_ff_only` is a guarded action and requires `--yes` unless you are "
                                           "using `--dry-run`."}));
    EXPECT_FALSE(refused.output.contains("git"));
    EXPECT_TRUE(refused.output.value("command_line").toString().endsWith("pull --ff-only origin main"));

    const AutomationHostResult dry = call(&hostSyncPullFfOnly, repo.path(), true, false, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dry.summary, "Would run fast-forward pull for r.");
    EXPECT_FALSE(dry.output.contains("git"));

    const QString before = repo.head();
    const AutomationHostResult pulled = call(&hostSyncPullFfOnly, repo.path(), false, true, &ok);
    EXPECT_TRUE(ok) << pulled.errors.join('\n').toStdString();
    EXPECT_EQ(pulled.summary, "r: fast-forward pull completed");
    EXPECT_NE(repo.head(), before);
    EXPECT_EQ(pulled.output.value("post_state").toObject().value("behind").toInt(), 0);
    EXPECT_EQ(refreshed, QStringList({repo.path()}));

    RepoBuilder lonely = repository("lonely");
    const AutomationHostResult noRemote = call(&hostSyncPullFfOnly, lonely.path(), true, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(noRemote.errors, QStringList({"No upstream remote is configured for this repository."}));
}

TEST_F(HostActionsTest, NamesThatGitWouldTakeForOptionsAreRefusedBeforeGitRuns) {
    RepoBuilder repo = repository("dash");
    RepoBuilder origin(path("dash-origin.git"), true);
    repo.git({"config", "remote.-x.url", origin.path()});
    bool ok = true;
    const AutomationHostResult fetch = call(&hostSyncFetch, repo.path(), false, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fetch.summary, "Fetch failed for dash");
    EXPECT_FALSE(fetch.output.contains("git"));
    EXPECT_TRUE(fetch.errors.last().contains("`-x`")) << fetch.errors.join('\n').toStdString();

    RepoBuilder branched = trackedRepository("b");
    branched.git({"update-ref", "refs/heads/-x", "HEAD"});
    branched.git({"symbolic-ref", "HEAD", "refs/heads/-x"});
    branched.git({"config", "branch.-x.remote", "origin"});
    branched.git({"config", "branch.-x.merge", "refs/heads/main"});
    const AutomationHostResult pull = call(&hostSyncPullFfOnly, branched.path(), false, true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(pull.summary, "Fast-forward pull could not start for b");
    EXPECT_FALSE(pull.output.contains("git"));
    EXPECT_TRUE(pull.errors.last().contains("`-x`")) << pull.errors.join('\n').toStdString();
}

TEST_F(HostActionsTest, ReadOnlyActionsAndAnUnreadableRepository) {
    RepoBuilder repo = trackedRepository("r");
    bool ok = false;
    EXPECT_EQ(call(&hostRepoStatus, repo.path(), false, false, &ok).summary.left(3), "r: ");
    EXPECT_TRUE(ok);
    EXPECT_EQ(call(&hostBranchList, repo.path()).summary, "1 branch(es) for r");
    EXPECT_EQ(call(&hostRemoteList, repo.path()).output.value("default_remote").toString(), "origin");

    const QString missing = path("nowhere/gone");
    struct Row {
        HostActionFunction function;
        const char* summary;
        bool ok;
    };
    const Row rows[] = {
        {&hostRepoStatus, "Repo status failed for gone", false}, {&hostSyncStatus, "Sync status failed for gone", false},
        {&hostBranchList, "Branch listing failed for gone", false}, {&hostRemoteList, "Remote listing failed for gone", false},
        {&hostSyncFetch, "Fetch failed for gone", false}, {&hostSyncPullFfOnly, "Fast-forward pull failed for gone", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.summary);
        const AutomationHostResult result = call(row.function, missing, false, true, &ok);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(result.summary, row.summary);
        EXPECT_EQ(result.output, QJsonObject({{"repo_path", missing}}));
        ASSERT_FALSE(result.errors.isEmpty());
        EXPECT_TRUE(result.errors.first().startsWith("Could not open repository"));
    }
    const AutomationHostBindings bindings = automationHostBindings("/r", true, false, &runContext);
    EXPECT_EQ(bindings.syncPullFfOnly, &hostSyncPullFfOnly);
    EXPECT_EQ(bindings.branchList, &hostBranchList);
    EXPECT_TRUE(bindings.dryRun);
}

} // namespace
