// The analyst's six read-only tools, their dispatcher and their git runner against real git 2.39:
// a work tree in a merge with every kind of change, a bare origin by path with a remote-only
// branch and a diverged branch, a detached head, a repository without commits, remotes that the
// branch configuration names wrongly, an unreachable remote, and shim git programs that sleep,
// fail silently or cannot start.
#include "AnalystFixture.h"

#include <QFileInfo>

#include "AgentTools.h"

using namespace Agentic;
using namespace analyst_test;
using brantel::test::writeExecutable;

namespace {

class AgentToolsTest : public AnalystTest {};

TEST_F(AgentToolsTest, TheDispatcherChecksNameAndPathFirst) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    RepoBuilder bare(home.folder("bare.git"), true);
    const QString file = repo.path() + "/a.txt";
    struct Case {
        QString name;
        QString path;
        const char* error;
        bool checked; // the work-tree check ran
    };
    const Case cases[] = {
        {"repository.get_everything", repo.path(), "Unsupported agent tool `repository.get_everything`.", false},
        {"Repository.Get_Summary", repo.path(), "Unsupported agent tool `Repository.Get_Summary`.", false},
        {"repository.get_summary", "", "Repository path is missing or not a directory.", false},
        {"repository.get_summary", file, "Repository path is missing or not a directory.", false},
        {"repository.get_summary", home.folder("outside"), "Path is not a Git work tree.", true},
        {"repository.get_summary", bare.path(), "Path is not a Git work tree.", true},
        {"workflow.execute_repository_integrity_review", repo.path() + "/.git", "Path is not a Git work tree.", true},
    };
    for (const Case& c : cases) {
        const AgentToolExecution execution = executeAgentTool(c.name, c.path, {});
        EXPECT_FALSE(execution.ok) << c.name.toStdString();
        EXPECT_EQ(execution.error, c.error) << c.path.toStdString();
        EXPECT_EQ(execution.arguments, (QJsonObject{{"repo_path", QDir::cleanPath(c.path)}}));
        if (!c.checked) {
            EXPECT_TRUE(execution.result.isEmpty());
            EXPECT_EQ(execution.summary, "");
            continue;
        }
        const QJsonObject check = execution.result["git_command"].toObject();
        EXPECT_EQ(textsOf(check["git_args"]), (QStringList{"-C", QDir::cleanPath(c.path), "rev-parse", "--is-inside-work-tree"}));
        EXPECT_EQ(execution.summary, QString::fromUtf8(QJsonDocument(execution.result).toJson(QJsonDocument::Compact)));
    }

    // Blanks and doubled separators reach git cleaned; a subfolder of a work tree passes.
    repo.file("sub/b.txt", "b\n");
    const AgentToolExecution sub = executeAgentTool("repository.get_status_snapshot", "  " + repo.path() + "//sub/  ", {});
    EXPECT_TRUE(sub.ok) << sub.error.toStdString();
    EXPECT_EQ(sub.arguments["repo_path"].toString(), repo.path() + "/sub");
    EXPECT_EQ(textsOf(sub.result["git_command"]["git_args"]).mid(0, 2), (QStringList{"-C", repo.path() + "/sub"}));
    EXPECT_EQ(textsOf(sub.result["untracked"]), QStringList{"sub/"});
}

TEST_F(AgentToolsTest, TheFullFixtureAsGitSeesIt) {
    const QString repo = fullFixture();
    const QByteArray indexBefore = readBytes(repo + "/.git/index");

    const QJsonObject status = executeAgentTool("repository.get_status_snapshot", repo, {}).result;
    const ZStatus z = readZStatus(repo);
    EXPECT_EQ(textsOf(status["untracked"]), z.untracked);
    EXPECT_EQ(textsOf(status["conflicts"]), z.conflicts);
    EXPECT_EQ(textsOf(status["staged"]), z.staged);
    EXPECT_EQ(textsOf(status["added"]), z.added);
    EXPECT_EQ(textsOf(status["modified"]), z.modified);
    EXPECT_EQ(textsOf(status["deleted"]), z.deleted);
    EXPECT_TRUE(textsOf(status["staged"]).contains("new.txt"));
    EXPECT_FALSE(textsOf(status["staged"]).contains("old.txt")) << "a rename stands under its new name";
    EXPECT_TRUE(textsOf(status["untracked"]).contains(QString::fromUtf8("é.txt")));
    EXPECT_TRUE(textsOf(status["untracked"]).contains("a \"q\" b.txt"));
    EXPECT_EQ(textsOf(status["untracked"]).filter("untracked").size(), 1) << "the folder is listed once";
    EXPECT_EQ(textsOf(status["conflicts"]), QStringList{"conflict.txt"});
    EXPECT_EQ(textsOf(status["modified"]), (QStringList{"added.txt", "keep.txt"}));

    const QJsonObject summary = executeAgentTool("repository.get_summary", repo, {}).result;
    const QStringList counts = runGit(repo, {"rev-list", "--left-right", "--count", "HEAD...@{upstream}"}).out.split('\t');
    EXPECT_EQ(summary["ahead"].toInt(), counts.value(0).toInt());
    EXPECT_EQ(summary["behind"].toInt(), counts.value(1).trimmed().toInt());
    EXPECT_EQ(summary["ahead"].toInt(), 2);
    EXPECT_EQ(summary["sync_label"].toString(), "Diverged (2 ahead / 1 behind)");
    EXPECT_EQ(summary["branch"].toString(), "main");
    EXPECT_EQ(summary["upstream"].toString(), "origin/main");
    EXPECT_EQ(summary["remote"].toString(), "origin");
    EXPECT_TRUE(summary["remote_url_present"].toBool());
    EXPECT_EQ(summary["head"].toString(), runGit(repo, {"rev-parse", "HEAD"}).out.trimmed());
    EXPECT_EQ(summary["head_short"].toString().size(), 8);
    EXPECT_EQ(summary["name"].toString(), "work");
    EXPECT_FALSE(QString::fromUtf8(QJsonDocument(summary).toJson()).contains("origin.git")) << "no URL in the result";

    const QJsonObject heads = executeAgentTool("repository.get_remote_heads", repo, {}).result;
    QJsonObject expectedHeads;
    for (const QString& line : runGit(repo, {"ls-remote", "--heads", "origin"}).out.split('\n', Qt::SkipEmptyParts))
        expectedHeads.insert(line.section('\t', 1).remove("refs/heads/"), line.section('\t', 0, 0));
    EXPECT_EQ(heads["canonical_heads"].toObject(), expectedHeads);
    EXPECT_TRUE(heads["canonical_heads"].toObject().contains("feature/remote-only"));
    EXPECT_EQ(heads["canonical_head_count"].toInt(), 2);
    EXPECT_EQ(heads["current_branch_head"].toString(), expectedHeads["main"].toString());
    EXPECT_EQ(heads["remote_error"].toString(), "");
    EXPECT_EQ(textsOf(heads["git_command"]["git_args"]).mid(2), (QStringList{"ls-remote", "--heads", "--", "origin"}));

    const QJsonObject log = executeAgentTool("repository.list_recent_commits", repo, {}).result;
    QStringList expectedCommits;
    for (const QString& line : runGit(repo, {"log", "-n", "10", "--format=%H %s"}).out.split('\n', Qt::SkipEmptyParts))
        expectedCommits << line;
    QStringList commits;
    for (const QJsonValue& commit : log["commits"].toArray())
        commits << commit["sha"].toString() + " " + commit["message_subject"].toString();
    EXPECT_EQ(commits, expectedCommits);
    EXPECT_EQ(log["count"].toInt(), 3);

    const QJsonObject diff = executeAgentTool("repository.get_live_diff", repo, {}).result;
    EXPECT_EQ(diff["source"].toString(), "working_tree_and_staged");
    EXPECT_TRUE(diff["diff_excerpt"].toString().startsWith("Unstaged diff:\ndiff --"));
    EXPECT_TRUE(diff["stat"].toString().contains("keep.txt"));
    for (const char* run : {"git_command", "staged_git_command", "unstaged_stat_git_command", "staged_stat_git_command"})
        EXPECT_TRUE(diff[run]["ok"].toBool()) << run;

    EXPECT_EQ(readBytes(repo + "/.git/index"), indexBefore) << "the tools only read";
}

TEST_F(AgentToolsTest, DetachedUnbornAndRemoteless) {
    RepoBuilder detached(home.folder("detached"));
    detached.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n").commitAll("two");
    detached.git({"checkout", "-q", "--detach", "HEAD~1"});
    const QJsonObject summary = getRepositorySummary(detached.path());
    EXPECT_EQ(summary["branch"].toString(), "HEAD");
    EXPECT_EQ(summary["remote"].toString(), "origin");
    EXPECT_FALSE(summary["remote_url_present"].toBool());
    EXPECT_EQ(summary["upstream"].toString(), "");
    EXPECT_EQ(summary["sync_label"].toString(), "Current");
    const QJsonObject heads = getRemoteHeads(detached.path());
    EXPECT_EQ(heads["current_branch"].toString(), "HEAD");
    EXPECT_EQ(heads["remote_error"].toString(), "No Git remote is configured.");
    EXPECT_EQ(heads["canonical_heads"].toObject(), QJsonObject());
    EXPECT_FALSE(heads.contains("git_command"));
    EXPECT_FALSE(heads.contains("canonical_head_count"));

    RepoBuilder unborn(home.folder("unborn"));
    unborn.file("first.txt", "x\n");
    const QJsonObject empty = getRepositorySummary(unborn.path());
    EXPECT_EQ(empty["branch"].toString(), "unknown");
    EXPECT_EQ(empty["head"].toString(), "");
    EXPECT_EQ(empty["head_short"].toString(), "");
    const QJsonObject log = listRecentCommits(unborn.path());
    EXPECT_EQ(log["count"].toInt(), 0);
    EXPECT_FALSE(log["git_command"]["ok"].toBool());
    const QJsonObject status = getStatusSnapshot(unborn.path());
    EXPECT_EQ(textsOf(status["untracked"]), QStringList{"first.txt"}) << "the branch header is no path";
    EXPECT_EQ(status["changed_path_count"].toInt(), 1);
    const QJsonObject diff = getLiveDiff(unborn.path());
    EXPECT_EQ(diff["source"].toString(), "none");
    EXPECT_FALSE(diff["has_diff"].toBool());

    unborn.git({"add", "-N", "first.txt"});
    EXPECT_TRUE(getStatusSnapshot(unborn.path())["clean_worktree"].toBool()) << "intent to add is in no list";
}

TEST_F(AgentToolsTest, OnlyAListedRemoteIsTakenFromTheBranchConfiguration) {
    RepoBuilder origin(home.folder("origin.git"), true);
    RepoBuilder backup(home.folder("backup.git"), true);
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    repo.remote("origin", origin.path()).remote("backup", backup.path());
    repo.git({"remote", "add", "--", "-dash", backup.path()});
    repo.git({"push", "-q", "origin", "main"});
    repo.git({"push", "-q", "backup", "main:only-on-backup"});
    struct Case {
        const char* configured;
        const char* queried;
    };
    const Case cases[] = {
        {"backup", "backup"},             // another configured remote than origin is queried
        {"nowhere", "origin"},            // not listed: origin, though "backup" and "-dash" come first
        {"-dash", "origin"},              // listed, but would read as an option
        {"--upload-pack=touch /tmp/owned", "origin"},
    };
    for (const Case& c : cases) {
        repo.git({"config", "--", "branch.main.remote", c.configured});
        const QJsonObject heads = getRemoteHeads(repo.path());
        EXPECT_EQ(heads["canonical_remote"].toString(), c.queried) << c.configured;
        EXPECT_EQ(heads["remote_error"].toString(), "") << c.configured;
        EXPECT_EQ(heads["canonical_heads"].toObject().contains("only-on-backup"), QString(c.queried) == "backup");
        EXPECT_EQ(getRepositorySummary(repo.path())["remote"].toString(), c.queried) << c.configured;
    }
    EXPECT_EQ(textsOf(getRemoteHeads(repo.path())["remotes"]), (QStringList{"-dash", "backup", "origin"}));
    EXPECT_FALSE(QFileInfo::exists("/tmp/owned"));

    repo.git({"config", "--unset", "branch.main.remote"});
    repo.git({"remote", "remove", "origin"});
    EXPECT_EQ(getRemoteHeads(repo.path())["canonical_remote"].toString(), "-dash") << "without origin the first listed";
}

TEST_F(AgentToolsTest, AnUnreachableRemoteLeavesItsErrorWithoutCredentials) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    repo.remote("origin", "http://agent:s3cret-token@127.0.0.1:1/x.git");
    const QJsonObject heads = getRemoteHeads(repo.path());
    EXPECT_EQ(heads["canonical_remote"].toString(), "origin");
    EXPECT_EQ(heads["canonical_heads"].toObject(), QJsonObject());
    EXPECT_EQ(heads["canonical_head_count"].toInt(), 0);
    EXPECT_FALSE(heads["remote_error"].toString().isEmpty());
    EXPECT_FALSE(heads["git_command"]["ok"].toBool());
    const QString everything = QString::fromUtf8(QJsonDocument(heads).toJson());
    EXPECT_FALSE(everything.contains("s3cret-token")) << everything.toStdString();
    EXPECT_TRUE(getRepositorySummary(repo.path())["remote_url_present"].toBool());
}

TEST_F(AgentToolsTest, TheRunnerUnderShimGits) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    setAgentWaitLimitsForTesting({1500, 0});
    // Real git for everything but status, which prints a line, then hangs.
    useGit(writeExecutable(home.folder("shims") + "/sleepy-git",
                           "for a in \"$@\"; do [ \"$a\" = status ] && { echo ' M printed-first.txt'; exec sleep 30; }; done\n"
                           "exec git \"$@\"\n"));
    const AgentToolExecution status = executeAgentTool("repository.get_status_snapshot", repo.path(), {});
    EXPECT_TRUE(status.ok) << "a tool's git failure is in its result";
    const QJsonObject run = status.result["git_command"].toObject();
    EXPECT_TRUE(run["timed_out"].toBool());
    EXPECT_EQ(run["exit_code"].toInt(), -1);
    EXPECT_EQ(run["error"].toString(), "Git command timed out.");
    EXPECT_EQ(textsOf(status.result["modified"]), QStringList{"printed-first.txt"}) << "partial output is read";
    EXPECT_FALSE(status.result["clean_worktree"].toBool());

    useGit(writeExecutable(home.folder("shims") + "/quiet-git", "exit 1\n"));
    const GitToolResult quiet = runToolGitCommand(repo.path(), {"status"}, 5000);
    EXPECT_FALSE(quiet.ok);
    EXPECT_EQ(quiet.exit_code, 1);
    EXPECT_EQ(quiet.error, "Git exited with code 1.");
    EXPECT_EQ(runToolGitText(repo.path(), {"status"}, 5000), "");

    // An executable whose interpreter does not exist: the start itself fails.
    const QString broken = writeExecutable(home.folder("shims") + "/broken-git");
    QFile script(broken);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/no/such/interpreter\n");
    script.close();
    useGit(broken);
    const GitToolResult unstarted = runToolGitCommand(repo.path(), {"status"}, 5000);
    EXPECT_FALSE(unstarted.ok);
    EXPECT_FALSE(unstarted.timed_out);
    EXPECT_EQ(unstarted.exit_code, -1);
    EXPECT_FALSE(unstarted.error.isEmpty());
    const AgentToolExecution check = executeAgentTool("repository.get_summary", repo.path(), {});
    EXPECT_EQ(check.error, "Path is not a Git work tree.");
    EXPECT_EQ(check.result["git_command"]["error"].toString(), unstarted.error) << "the reason stands in the check's result";
}

TEST_F(AgentToolsTest, TheRunnersEnvironmentAndRecord) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    brantel::test::EnvGuard dir("GIT_DIR", QFile::encodeName(home.folder("elsewhere")));
    const GitToolResult top = runToolGitCommand(" " + repo.path() + "/./", {"rev-parse", "--show-toplevel"}, 10000);
    EXPECT_TRUE(top.ok) << top.error.toStdString();
    EXPECT_EQ(top.stdout_text.trimmed(), QDir(repo.path()).canonicalPath()) << "only -C selects the repository";
    EXPECT_EQ(top.git_args, (QStringList{"-C", repo.path(), "rev-parse", "--show-toplevel"}));
    EXPECT_GE(top.duration_ms, 0);

    useGit(writeExecutable(home.folder("shims") + "/env-git",
                           "echo \"$GIT_TERMINAL_PROMPT $GIT_LITERAL_PATHSPECS $GIT_OPTIONAL_LOCKS ${GIT_DIR-unset} "
                           "${GIT_SSH_COMMAND-none}\"\nif read line; then echo input; else echo eof; fi\n"
                           "echo 'fatal: unable to access https://u:pw@example.com/r.git/' >&2; exit 128\n"));
    const GitToolResult env = runToolGitCommand(repo.path(), {"x"}, 5000);
    EXPECT_EQ(env.stdout_text, "0 1 0 unset none\neof\n");
    EXPECT_EQ(env.stderr_text.trimmed(), "fatal: unable to access https://example.com/r.git/");
    EXPECT_EQ(env.error, "fatal: unable to access https://example.com/r.git/");
    EXPECT_EQ(env.exit_code, 128);
}

} // namespace
