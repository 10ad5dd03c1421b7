#include "ConsoleCommandFixture.h"

#include <QByteArray>

#include "RemoteTrust.h"
#include "SshServer.h"

#include <functional>
#include <vector>

namespace {

using brantel::test::ConsoleCommandFixture;
using brantel::test::RepoBuilder;

class ConsoleRepoCommandsTest : public ConsoleCommandFixture {};

TEST_F(ConsoleRepoCommandsTest, RepoStatusCountsChangesOfTheWorkingTree) {
    RepoBuilder repo = repository(QStringLiteral("work"));
    repo.file(QStringLiteral("a.txt"), "two\n").file(QStringLiteral("new.txt"), "new\n");

    const QJsonObject result = envelope(QStringLiteral("repo status --repo ") + repo.path());
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(result.value("command").toString(), "repo status");
    EXPECT_EQ(result.value("repo").toString(), repo.path());
    const QJsonObject data = result.value("data").toObject();
    const QJsonObject counts = data.value("status_counts").toObject();
    EXPECT_EQ(counts.value("modified").toInt(), 1);
    EXPECT_EQ(counts.value("untracked").toInt(), 1);
    EXPECT_EQ(counts.value("conflicts").toInt(), 0);
    EXPECT_FALSE(data.value("working_tree_clean").toBool());
    EXPECT_EQ(data.value("working_tree_summary").toString(), "1 modified, 1 untracked");
    EXPECT_EQ(data.value("branch").toString(), "main");
    EXPECT_EQ(data.value("sync_state").toString(), "No upstream remote");
    const QStringList warnings = texts(result.value("warnings"));
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith("Tracked 2 changes:")) << warnings.first().toStdString();
    EXPECT_TRUE(result.value("errors").toArray().isEmpty());
}

// Uncommitted work that is only staged is not a clean working tree, and the summary says what
// is staged; the counts keep their own meaning.
TEST_F(ConsoleRepoCommandsTest, StagedOnlyChangesAreNotClean) {
    struct Case {
        const char* name;
        std::function<void(RepoBuilder&)> change;
        const char* summary;
        int tracked;
    };
    const std::vector<Case> cases = {
        {"git add of a change",
         [](RepoBuilder& repo) { repo.file(QStringLiteral("a.txt"), "two\n").stage({QStringLiteral("a.txt")}); },
         "1 staged modified", 1},
        {"git rm of a file", [](RepoBuilder& repo) { repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("a.txt")}); },
         "1 staged deleted", 1},
        {"nothing", [](RepoBuilder&) {}, "clean", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepoBuilder repo = repository(QString::fromLatin1(c.name).replace(' ', '-'));
        c.change(repo);

        const QJsonObject result = envelope(QStringLiteral("repo status --repo ") + repo.path());
        const QJsonObject data = result.value("data").toObject();
        const bool clean = QLatin1String(c.summary) == QLatin1String("clean");
        EXPECT_EQ(data.value("working_tree_clean").toBool(), clean);
        EXPECT_EQ(data.value("working_tree_summary").toString(), QString::fromLatin1(c.summary));
        const QJsonObject counts = data.value("status_counts").toObject();
        EXPECT_EQ(counts.value("tracked").toInt(), c.tracked);
        for (const char* key : {"modified", "added", "deleted", "renamed", "untracked", "conflicts"})
            EXPECT_EQ(counts.value(key).toInt(), 0) << key;

        const QString text = output(QStringLiteral("repo status --repo ") + repo.path());
        EXPECT_TRUE(text.contains(clean ? "Working   : clean" : "Working   : dirty")) << text.toStdString();
        const QStringList warnings = texts(result.value("warnings"));
        ASSERT_FALSE(warnings.isEmpty());
        EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Tracked %1 changes:").arg(c.tracked)))
            << warnings.first().toStdString();
    }
}

TEST_F(ConsoleRepoCommandsTest, SyncStatusIsAheadOfTheBareRemoteByTheLocalCommit) {
    RepoBuilder repo = trackedRepository(QStringLiteral("work"));
    repo.file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("local"));

    const QJsonObject data =
        envelope(QStringLiteral("sync status --repo ") + repo.path()).value("data").toObject();
    EXPECT_EQ(data.value("sync_state").toString(), "Ahead by 1");
    EXPECT_EQ(data.value("ahead").toInt(), 1);
    EXPECT_EQ(data.value("behind").toInt(), 0);
    EXPECT_EQ(data.value("remote_name").toString(), "origin");
    EXPECT_TRUE(data.value("live_remote_accessible").toBool());
    EXPECT_TRUE(data.value("working_tree_clean").toBool());
}

TEST_F(ConsoleRepoCommandsTest, WithoutRepoOptionTheSelectedRepositoryIsUsed) {
    RepoBuilder repo = repository(QStringLiteral("selected"));
    context.sources.explorerRepoPath = [&] { return repo.path() + QStringLiteral("/"); };

    const QJsonObject result = envelope(QStringLiteral("repo status"));
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(result.value("repo").toString(), repo.path());
}

TEST_F(ConsoleRepoCommandsTest, CommandsStopWhenNoRepositoryCanBeOpened) {
    const QString missing = path(QStringLiteral("missing"));
    struct Case {
        QString line;
        QJsonValue repoPath;
        QString errorStart;
    };
    const Case cases[] = {
        {"repo status", QJsonValue::Null,
         "No repository is selected. Select a repository or pass `--repo <path>`."},
        {"branch switch main", QJsonValue::Null, "No repository is selected."},
        {"stash list --repo " + missing, missing, "Could not open repository `" + missing + "`."},
        {"sync fetch origin --repo " + missing, missing, "Could not open repository `" + missing + "`."},
    };
    for (const Case& c : cases) {
        const QJsonObject result = envelope(c.line);
        EXPECT_FALSE(result.value("ok").toBool()) << c.line.toStdString();
        EXPECT_EQ(result.value("data").toObject(), QJsonObject({{"repo_path", c.repoPath}}))
            << c.line.toStdString();
        const QStringList errors = texts(result.value("errors"));
        ASSERT_EQ(errors.size(), 1) << c.line.toStdString();
        EXPECT_TRUE(errors.first().startsWith(c.errorStart)) << errors.first().toStdString();
    }
}

TEST_F(ConsoleRepoCommandsTest, BranchListMarksTheCurrentBranchAndItsUpstream) {
    RepoBuilder repo = trackedRepository(QStringLiteral("work"));
    repo.branch(QStringLiteral("topic"));

    const QJsonObject data =
        envelope(QStringLiteral("branch list --repo ") + repo.path()).value("data").toObject();
    EXPECT_EQ(data.value("current_branch").toString(), "main");
    const QJsonArray branches = data.value("branches").toArray();
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(branches.at(0).toObject(),
              QJsonObject({{"name", "main"}, {"current", true}, {"upstream", "origin/main"}}));
    EXPECT_EQ(branches.at(1).toObject(),
              QJsonObject({{"name", "topic"}, {"current", false}, {"upstream", QJsonValue::Null}}));

    EXPECT_TRUE(output(QStringLiteral("branch list --repo ") + repo.path())
                    .startsWith("Branches\n========\nRepo: work\n* main -> origin/main\n  topic"));
}

TEST_F(ConsoleRepoCommandsTest, RemoteListDefaultsToTheFirstRemoteAndHidesUserInfo) {
    RepoBuilder origin(path(QStringLiteral("a-origin.git")), true);
    RepoBuilder repo = repository(QStringLiteral("work"));
    repo.remote(QStringLiteral("a-local"), origin.path());
    repo.remote(QStringLiteral("z-web"), QStringLiteral("https://user:secret@127.0.0.1:1/x.git"));

    const QJsonObject data =
        envelope(QStringLiteral("remote list --repo ") + repo.path()).value("data").toObject();
    EXPECT_EQ(data.value("default_remote").toString(), "a-local");
    const QJsonArray remotes = data.value("remotes").toArray();
    ASSERT_EQ(remotes.size(), 2);
    EXPECT_EQ(remotes.at(0).toObject(),
              QJsonObject({{"name", "a-local"}, {"url", origin.path()}, {"default", true}}));
    EXPECT_EQ(remotes.at(1).toObject().value("default").toBool(), false);

    const QString text = output(QStringLiteral("remote list --repo ") + repo.path());
    EXPECT_TRUE(text.contains("  z-web  https://127.0.0.1:1/x.git")) << text.toStdString();
    EXPECT_FALSE(text.contains("secret"));
}

TEST_F(ConsoleRepoCommandsTest, StashListGivesTheEntriesNewestFirst) {
    RepoBuilder repo = repository(QStringLiteral("work"));
    const QJsonObject empty = envelope(QStringLiteral("stash list --repo ") + repo.path());
    EXPECT_TRUE(empty.value("ok").toBool());
    EXPECT_EQ(empty.value("data").toObject().value("stashes").toArray(), QJsonArray());

    repo.file(QStringLiteral("a.txt"), "first change\n");
    repo.git(
        {QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-m"), QStringLiteral("older")});
    repo.file(QStringLiteral("a.txt"), "second change\n");
    repo.git(
        {QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-m"), QStringLiteral("newer")});

    const QJsonObject result = envelope(QStringLiteral("stash list --repo ") + repo.path());
    EXPECT_TRUE(result.value("ok").toBool());
    const QJsonArray stashes = result.value("data").toObject().value("stashes").toArray();
    ASSERT_EQ(stashes.size(), 2);
    EXPECT_EQ(stashes.at(0).toObject().value("index").toInt(), 0);
    EXPECT_TRUE(stashes.at(0).toObject().value("message").toString().contains("newer"));
    EXPECT_EQ(stashes.at(1).toObject().value("head_commit_id").toString(), repo.head());
}

class BranchSwitchTest : public ConsoleCommandFixture {
protected:
    void SetUp() override {
        repo = std::make_unique<RepoBuilder>(repository(QStringLiteral("work")));
        repo->branch(QStringLiteral("topic"));
    }
    QString currentBranch() const {
        return repo->git(
            {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")});
    }
    std::unique_ptr<RepoBuilder> repo;
};

TEST_F(BranchSwitchTest, SwitchesAndReportsTheNewState) {
    const QJsonObject result = envelope(QStringLiteral("branch switch topic --repo ") + repo->path());
    EXPECT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
    EXPECT_EQ(currentBranch(), "topic");
    const QJsonObject data = result.value("data").toObject();
    EXPECT_EQ(data.value("from_branch").toString(), "main");
    EXPECT_EQ(data.value("to_branch").toString(), "topic");
    EXPECT_EQ(data.value("post_state").toObject().value("branch").toString(), "topic");
    EXPECT_TRUE(data.value("git").toObject().value("ok").toBool());
    EXPECT_EQ(refreshed, QStringList{repo->path()});
}

TEST_F(BranchSwitchTest, DryRunOnlyPreviews) {
    const QString text = output(QStringLiteral("branch switch topic --dry-run --repo ") + repo->path());
    EXPECT_EQ(currentBranch(), "main");
    EXPECT_TRUE(text.startsWith("Branch Switch\n=============\nRepo   : work\nFrom   : main\nTo     : topic\n"
                                "Result : dry-run\nCommand: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains(" -C " + repo->path() + " checkout topic --\n\nWarnings:"))
        << text.toStdString();

    const QJsonObject data = envelope(QStringLiteral("branch switch topic --dry-run --repo ") + repo->path())
                                 .value("data")
                                 .toObject();
    EXPECT_EQ(data.value("preview").toString(), "Would run `" + data.value("command_line").toString() + "`.");
    EXPECT_FALSE(data.contains("git"));
    EXPECT_TRUE(refreshed.isEmpty());
}

TEST_F(BranchSwitchTest, RefusedTargetsLeaveTheWorkingTreeAlone) {
    repo->file(QStringLiteral("a.txt"), "local change\n");
    struct Case {
        QString arguments;
        QStringList errors;
        bool gitRan;
    };
    const Case cases[] = {
        {"",
         {"`branch switch` requires a target branch name.", "The target branch name cannot be empty."},
         false},
        // git reads "-f" as --force and would throw the local change away.
        {"-f", {"The target branch name `-f` begins with `-` and is refused."}, false},
        // Without the "--" git would restore the file from the index, losing the change.
        {"a.txt", {"Branch switch failed.", "git exited with code 128"}, true},
    };
    for (const Case& c : cases) {
        const QJsonObject result =
            envelope(QStringLiteral("branch switch %1 --repo %2").arg(c.arguments, repo->path()));
        EXPECT_FALSE(result.value("ok").toBool()) << c.arguments.toStdString();
        const QStringList errors = texts(result.value("errors"));
        ASSERT_EQ(errors.size(), c.errors.size()) << c.arguments.toStdString();
        for (qsizetype i = 0; i < errors.size(); ++i)
            EXPECT_TRUE(errors.at(i).startsWith(c.errors.at(i))) << errors.at(i).toStdString();
        EXPECT_EQ(result.value("data").toObject().contains("git"), c.gitRan) << c.arguments.toStdString();
        EXPECT_EQ(fileText(repo->path() + QStringLiteral("/a.txt")), "local change\n")
            << c.arguments.toStdString();
        EXPECT_EQ(currentBranch(), "main");
    }
    EXPECT_TRUE(refreshed.isEmpty());
}

TEST_F(BranchSwitchTest, CheckoutRefusedByGitShowsItsMessage) {
    repo->checkout(QStringLiteral("topic"));
    repo->file(QStringLiteral("a.txt"), "topic\n").commitAll(QStringLiteral("topic change"));
    repo->checkout(QStringLiteral("main"));
    repo->file(QStringLiteral("a.txt"), "local change\n");

    const QString text = output(QStringLiteral("branch switch topic extra --repo ") + repo->path());
    EXPECT_TRUE(text.contains("Result : failed\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n\nSTDERR:\nerror: Your local changes")) << text.toStdString();
    EXPECT_TRUE(text.contains("- Only the first positional argument is used as the target branch."));
    EXPECT_TRUE(text.contains("Errors:\n- Branch switch failed.\n- git exited with code 1"));
    EXPECT_EQ(currentBranch(), "main");
}

TEST_F(BranchSwitchTest, TheCurrentBranchInAnotherCaseIsNotedAndStillRun) {
    const QJsonObject result = envelope(QStringLiteral("branch switch MAIN --repo ") + repo->path());
    EXPECT_TRUE(texts(result.value("warnings")).contains("The repository is already on `MAIN`."));
    EXPECT_TRUE(result.value("data").toObject().contains("git"));
}

class SyncFetchTest : public ConsoleCommandFixture {
protected:
    // work tracks origin; origin then gets one commit more from another clone.
    void SetUp() override {
        repo = std::make_unique<RepoBuilder>(trackedRepository(QStringLiteral("work")));
        RepoBuilder other(path(QStringLiteral("other")));
        other.remote(QStringLiteral("origin"), path(QStringLiteral("work-origin.git")));
        other.git(
            {QStringLiteral("pull"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")});
        other.file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("remote change"));
        other.git(
            {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")});
        remoteHead = other.head();
    }
    QString trackingHead() const {
        return repo->git({QStringLiteral("rev-parse"), QStringLiteral("refs/remotes/origin/main")});
    }
    std::unique_ptr<RepoBuilder> repo;
    QString remoteHead;
};

TEST_F(SyncFetchTest, DryRunFetchesNothing) {
    const QString before = trackingHead();
    const QJsonObject result = envelope(QStringLiteral("sync fetch --dry-run origin --repo ") + repo->path());
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(trackingHead(), before);
    const QJsonObject data = result.value("data").toObject();
    EXPECT_EQ(data.value("target").toString(), "origin");
    EXPECT_TRUE(data.value("dry_run").toBool());
    EXPECT_FALSE(data.contains("post_state"));
    EXPECT_TRUE(data.value("git")
                    .toObject()
                    .value("command_line")
                    .toString()
                    .endsWith("fetch --dry-run --end-of-options origin"));
    EXPECT_TRUE(refreshed.isEmpty());
    EXPECT_TRUE(output(QStringLiteral("sync fetch --dry-run --repo ") + repo->path())
                    .contains("Result : dry-run complete\n"));
}

TEST_F(SyncFetchTest, FetchUpdatesTheTrackingRefAndReportsTheNewState) {
    const QString text = output(QStringLiteral("sync fetch origin --verbose --repo ") + repo->path());
    EXPECT_EQ(trackingHead(), remoteHead);
    EXPECT_TRUE(text.contains("Target : origin\nResult : fetched\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nState  : Behind by 1\n\nSTDERR:\n")) << text.toStdString();
    EXPECT_EQ(refreshed, QStringList{repo->path()});
}

TEST_F(SyncFetchTest, RemoteNamesThatReadAsOptionsAreRefused) {
    struct Case {
        QString line;
        QString error;
    };
    // "-x" from the user; "-upload-pack" as the repository's only remote.
    RepoBuilder odd = repository(QStringLiteral("odd"));
    odd.git({QStringLiteral("config"), QStringLiteral("remote.-upload-pack.url"), repo->path()});
    const Case cases[] = {
        {"sync fetch -x --repo " + repo->path(), "The fetch target `-x` begins with `-` and is refused."},
        {"sync fetch --repo " + odd.path(),
         "The fetch target `-upload-pack` begins with `-` and is refused."},
    };
    for (const Case& c : cases) {
        const QJsonObject result = envelope(c.line);
        EXPECT_FALSE(result.value("ok").toBool());
        EXPECT_EQ(texts(result.value("errors")), QStringList{c.error});
        EXPECT_FALSE(result.value("data").toObject().contains("git"));
    }
}

// Over ssh, a host key other than the one known_hosts holds is refused by OpenSSH, and said as
// the window says it: the host, the key's fingerprint and the two commands.
TEST_F(SyncFetchTest, AChangedHostKeyIsSaidAsTheWindowSaysIt) {
    const QString ssh = path(QStringLiteral("ssh"));
    ASSERT_TRUE(QDir().mkpath(ssh));
    ASSERT_TRUE(brantel::test::sshKeygen(QStringLiteral("ed25519"), ssh + QStringLiteral("/id_good")));
    ASSERT_TRUE(brantel::test::sshKeygen(QStringLiteral("ed25519"), ssh + QStringLiteral("/impostor")));
    brantel::test::SshServer server;
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sshd"))));
    ASSERT_TRUE(server.start(path(QStringLiteral("sshd")), fileText(ssh + QStringLiteral("/id_good.pub")).toUtf8()))
        << server.errors().constData();
    const QString knownHosts = ssh + QStringLiteral("/known_hosts");
    const QString name = QStringLiteral("[127.0.0.1]:%1").arg(server.port());
    QFile file(knownHosts);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(name.toUtf8() + " ssh-ed25519 " +
               fileText(ssh + QStringLiteral("/impostor.pub")).toUtf8().split(' ').value(1) + "\n");
    file.close();
    brantel::test::EnvGuard sshCommand(
        "GIT_SSH_COMMAND", QStringLiteral("ssh -i %1/id_good -o IdentitiesOnly=yes -o UserKnownHostsFile=%2")
                               .arg(ssh, knownHosts)
                               .toUtf8());
    repo->git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
               QStringLiteral("ssh://%1@127.0.0.1:%2%3")
                   .arg(brantel::test::currentUserName())
                   .arg(server.port())
                   .arg(path(QStringLiteral("work-origin.git")))});
    const QString before = trackingHead();

    const QJsonObject result = envelope(QStringLiteral("sync fetch origin --repo ") + repo->path());
    EXPECT_FALSE(result.value("ok").toBool());
    const QByteArray key = QByteArray::fromBase64(server.hostPublicKey().split(' ').value(1));
    EXPECT_TRUE(texts(result.value("errors"))
                    .contains(brantel::remote::hostKeyRefusalText(brantel::remote::KnownHost::Changed,
                                                                  QStringLiteral("127.0.0.1"), server.port(),
                                                                  "ssh-ed25519", key, knownHosts)))
        << QJsonDocument(result).toJson().toStdString();
    EXPECT_EQ(trackingHead(), before);
}

TEST_F(ConsoleRepoCommandsTest, FetchWithoutRemotesFetchesAll) {
    RepoBuilder repo = repository(QStringLiteral("alone"));
    const QJsonObject result = envelope(QStringLiteral("sync fetch --repo ") + repo.path());
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(result.value("data").toObject().value("target").toString(), "all");
    EXPECT_TRUE(texts(result.value("warnings"))
                    .contains("No upstream remote was configured, so the fetch target was `--all`."));
}

} // namespace

namespace {

using brantel::test::ConsoleCommandFixture;
using brantel::test::RepoBuilder;
using brantel::test::runGit;

class ConsoleUpstreamTest : public ConsoleCommandFixture {
protected:
    // Someone else commits and pushes main to origin.
    void pushFromAnotherClone(const QString& origin) {
        RepoBuilder other(path("other"));
        other.remote("origin", origin);
        other.git({"fetch", "-q", "origin"});
        other.git({"reset", "-q", "--hard", "origin/main"});
        other.file("b.txt", "b\n").commitAll("pushed by someone");
        other.git({"push", "-q", "origin", "HEAD:main"});
    }
};

// Each row: the setup of `work` (a clone-like repository with one commit of a.txt, its bare
// "origin" holding main), git's own answer about the upstream, and what `sync status` says.
TEST_F(ConsoleUpstreamTest, SyncStatusUsesTheUpstreamGitResolves) {
    struct Row {
        const char* name;
        std::function<void(RepoBuilder& work, const QString& origin)> setup;
        QStringList gitAsks;  // run in work
        QString gitAnswers;   // git's trimmed output
        const char* remote;   // "remote_name"
        const char* state;    // "sync_state"
        QJsonValue ahead;
        QJsonValue behind;
    };
    const std::vector<Row> rows = {
        {"remote-with-slash",
         [](RepoBuilder& work, const QString& origin) {
             work.remote("team/x", origin);
             work.git({"push", "-q", "-u", "team/x", "main"});
         },
         {"rev-parse", "--abbrev-ref", "main@{upstream}"}, "team/x/main", "team/x", "Already up-to-date", 0, 0},
        {"local-upstream",
         [](RepoBuilder& work, const QString&) {
             work.git({"checkout", "-q", "-b", "feat"});
             work.git({"branch", "-q", "--set-upstream-to=main"});
             work.file("f.txt", "f\n").commitAll("feat");
         },
         {"rev-list", "--left-right", "--count", "HEAD...@{upstream}"}, "1\t0", ".", "Ahead by 1", 1, 0},
        {"other-branch-name",
         [](RepoBuilder& work, const QString&) {
             work.git({"push", "-q", "origin", "main:other"});
             work.git({"checkout", "-q", "-b", "feat"});
             work.git({"fetch", "-q", "origin"});
             work.git({"branch", "-q", "--set-upstream-to=origin/other"});
             work.file("f.txt", "f\n").commitAll("feat");
         },
         {"rev-list", "--left-right", "--count", "HEAD...@{upstream}"}, "1\t0", "origin", "Ahead by 1", 1, 0},
        {"someone-pushed",
         [this](RepoBuilder&, const QString& origin) { pushFromAnotherClone(origin); },
         {"rev-list", "--left-right", "--count", "HEAD...@{upstream}"}, "0\t0", "origin",
         "Remote has commits not fetched yet", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RepoBuilder work = trackedRepository(row.name);
        const QString origin = path(QString::fromLatin1(row.name) + "-origin.git");
        row.setup(work, origin);
        EXPECT_EQ(work.git(row.gitAsks), row.gitAnswers);

        const QJsonObject result = envelope("sync status --repo " + work.path());
        const QJsonObject data = result.value("data").toObject();
        EXPECT_EQ(data.value("remote_name").toString(), row.remote);
        EXPECT_EQ(data.value("sync_state").toString(), row.state) << data.value("sync_detail").toString().toStdString();
        EXPECT_EQ(data.value("ahead"), row.ahead);
        EXPECT_EQ(data.value("behind"), row.behind);
        EXPECT_TRUE(data.value("live_remote_accessible").toBool());
        for (const QString& warning : texts(result.value("warnings")))
            EXPECT_FALSE(warning.startsWith("Live remote lookup is unavailable")) << warning.toStdString();
    }
}

// The live head of a push made elsewhere is not in the repository: the state says to fetch,
// and once fetched the same repository is plainly behind.
TEST_F(ConsoleUpstreamTest, RemoteTipNotFetchedYetIsNotADivergence) {
    RepoBuilder work = trackedRepository("work");
    const QString origin = path("work-origin.git");
    pushFromAnotherClone(origin);
    // git: the live tip is not an object here.
    const QString tip = work.git({"ls-remote", "origin", "refs/heads/main"}).section('\t', 0, 0);
    EXPECT_NE(runGit(work.path(), {"cat-file", "-e", tip}).exitCode, 0);

    QJsonObject data = envelope("sync status --repo " + work.path()).value("data").toObject();
    EXPECT_EQ(data.value("remote_head").toString(), tip);
    EXPECT_EQ(data.value("sync_state").toString(), "Remote has commits not fetched yet");
    EXPECT_EQ(data.value("sync_detail").toString(),
              "Fetch to compare with origin: the counts are those of the local tracking ref.");
    EXPECT_TRUE(output("sync status --repo " + work.path()).contains("State      : Remote has commits not fetched yet"));

    // Without a tracking ref there is nothing to count against.
    work.git({"update-ref", "-d", "refs/remotes/origin/main"});
    data = envelope("sync status --repo " + work.path()).value("data").toObject();
    EXPECT_EQ(data.value("ahead"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(data.value("behind"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(data.value("sync_detail").toString(), "Fetch to compare with origin: its head is not in this repository yet.");

    work.git({"fetch", "-q", "origin"});
    data = envelope("sync status --repo " + work.path()).value("data").toObject();
    EXPECT_EQ(data.value("sync_state").toString(), "Behind by 1");
}

} // namespace
