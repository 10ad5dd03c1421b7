/*
 * Runs one named inspection of a repository and hands back its outcome as JSON with timing and a
 * summary text. executeAgentTool is the entry: it cleans the path, checks the name, the folder and
 * the work tree in that order, and then runTool picks the function. The repository functions start
 * git processes and give the output to reader functions that turn text into JSON, while the
 * integrity review works on the evidence passed in. No state is kept here between calls, so a
 * snapshot is as fresh as the git runs behind it.
 */
#include "AgentTools.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include "AgentGitReaders.h"
#include "AgentIntegrityReview.h"
#include "AgentPathRules.h"
#include "AgentToolCatalog.h"
#include "AgentToolGit.h"

namespace Agentic {

namespace {

// A failed or timed-out run gives the same empty list as a repository without remotes, so callers
// treat both as "nothing configured" and go on to their fallback.
QStringList remotesOf(const QString& repoPath, int timeoutMs) {
    const GitToolResult remotes = runToolGitCommand(repoPath, {QStringLiteral("remote")}, timeoutMs);
    return remotes.ok ? readRemoteNames(remotes.stdout_text) : QStringList();
}

// For branch "main" the command is git config --get branch.main.remote. git exits with an error
// when the key is unset, which callers turn into an empty name.
QStringList branchRemoteKey(const QString& branch) {
    return {QStringLiteral("config"), QStringLiteral("--get"), QStringLiteral("branch.%1.remote").arg(branch)};
}

bool isCatalogTool(const QString& name) {
    for (const AgentToolDescriptor& tool : agentToolCatalog())
        if (tool.name == name)
            return true;
    return false;
}

// The last return is the fall-through, not an error path: a name that matches no comparison runs
// the integrity review. executeAgentTool therefore checks the name against the catalog first, and
// a tool added to the catalog needs its own branch here as well.
QJsonObject runTool(const QString& name, const QString& repoPath, const QJsonObject& evidence) {
    if (name == QLatin1String("repository.get_summary"))
        return getRepositorySummary(repoPath);
    if (name == QLatin1String("repository.get_status_snapshot"))
        return getStatusSnapshot(repoPath);
    if (name == QLatin1String("repository.get_live_diff"))
        return getLiveDiff(repoPath);
    if (name == QLatin1String("repository.list_recent_commits"))
        return listRecentCommits(repoPath);
    if (name == QLatin1String("repository.get_remote_heads"))
        return getRemoteHeads(repoPath);
    return executeRepositoryIntegrityReview(evidence);
}

} // namespace

// Membership in the list matters because git also accepts "." (a branch that tracks a local one)
// or a bare URL as branch.<name>.remote; neither is listed by git remote, so both come back as
// empty. The test for "-" keeps the name from being taken for an option in a later command.
QString listedConfiguredRemote(const QString& configured, const QStringList& remotes) {
    if (configured.isEmpty() || configured.startsWith(QLatin1Char('-')) || !remotes.contains(configured))
        return QString();
    return configured;
}

// In the returned record, ok means that the checks passed and the tool ran. git commands inside
// the tool may still have failed; that shows in the tool's own fields, for example remote_error or
// git_command.
AgentToolExecution executeAgentTool(const QString& name, const QString& repoPath, const QJsonObject& evidence) {
    QElapsedTimer timer;
    timer.start();
    AgentToolExecution execution;
    execution.name = name;
    const QString repo = cleanPathText(repoPath);
    execution.arguments = QJsonObject{{"repo_path", repo}};
    // The name comes first, so an unknown tool costs neither a file system access nor a git
    // process.
    if (!isCatalogTool(name)) {
        execution.error = QStringLiteral("Unsupported agent tool `%1`.").arg(name);
    } else if (repo.isEmpty() || !QFileInfo(repo).isDir()) {
        execution.error = QStringLiteral("Repository path is missing or not a directory.");
    } else {
        // Both the exit state and the text are needed: inside a .git directory git succeeds but
        // prints "false", and outside a repository it fails.
        const GitToolResult check =
            runToolGitCommand(repo, {QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")}, 5000);
        if (!check.ok || check.stdout_text.trimmed() != QLatin1String("true")) {
            execution.error = QStringLiteral("Path is not a Git work tree.");
            // The failed check travels in the result, so the reader of the execution can see what
            // git answered.
            execution.result = QJsonObject{{"git_command", check.toJson()}};
            execution.summary = toolSummaryText(execution.result);
        } else {
            execution.result = runTool(name, repo, evidence);
            // The clock is read before the summary is built, so the duration covers the checks and
            // the tool.
            execution.duration_ms = timer.elapsed();
            execution.ok = true;
            execution.summary = toolSummaryText(execution.result);
            return execution;
        }
    }
    execution.duration_ms = timer.elapsed();
    return execution;
}

QJsonObject getRepositorySummary(const QString& repoPath) {
    const QString repo = cleanPathText(repoPath);
    // A failed query yields empty text, so each field below has to make sense when its query came
    // back empty. The 10 s limit applies per command, not to the whole summary.
    const auto query = [&](const QStringList& arguments) { return runToolGitText(repo, arguments, 10000); };
    // With a detached HEAD git prints the word "HEAD" here instead of a branch name. Before the
    // first commit the command fails, and the branch is reported as "unknown" with an empty head.
    const QString branch = query({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")});
    const QString head = query({QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    QString remote = listedConfiguredRemote(query(branchRemoteKey(branch)), remotesOf(repo, 10000));
    // "origin" is assumed here without checking that it exists; remote_url_present, queried below,
    // tells whether git knows a URL for the chosen name.
    if (remote.isEmpty())
        remote = QStringLiteral("origin");
    const QString upstream = query({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                                    QStringLiteral("--symbolic-full-name"), QStringLiteral("@{upstream}")});
    const bool urlPresent =
        !query({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("--"), remote}).isEmpty();
    // Without an upstream the counts keep their initial values, because the range
    // HEAD...@{upstream} cannot be resolved then.
    AheadBehind counts;
    // git prints two numbers: first the commits found only on HEAD, then those found only on the
    // upstream. "2 3" thus means 2 ahead and 3 behind.
    if (!upstream.isEmpty())
        counts = readAheadBehind(query({QStringLiteral("rev-list"), QStringLiteral("--left-right"),
                                        QStringLiteral("--count"), QStringLiteral("HEAD...@{upstream}")}));
    // The name is the text after the last slash: "/work/demo" gives "demo". Without a slash
    // lastIndexOf returns -1, so mid starts at 0 and keeps the whole path.
    return QJsonObject{{"repo_path", repo},
                       {"name", repo.mid(repo.lastIndexOf(QLatin1Char('/')) + 1)},
                       {"branch", branch.isEmpty() ? QStringLiteral("unknown") : branch},
                       {"head", head},
                       {"head_short", head.left(8)},
                       {"remote", remote},
                       {"remote_url_present", urlPresent},
                       {"upstream", upstream},
                       {"ahead", counts.ahead},
                       {"behind", counts.behind},
                       {"sync_label", syncLabelText(counts.ahead, counts.behind)},
                       {"local_evidence", true}};
}

QJsonObject getStatusSnapshot(const QString& repoPath) {
    const GitToolResult status = runToolGitCommand(
        repoPath, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-b")}, 10000);
    // The success flag goes along with the text because a clean work tree and a failed run can
    // both come with no changed files.
    QJsonObject snapshot = readStatusSnapshot(status.stdout_text, status.ok);
    snapshot.insert(QStringLiteral("git_command"), status.toJson());
    return snapshot;
}

QJsonObject getLiveDiff(const QString& repoPath) {
    const auto diff = [&](QStringList arguments) {
        // Added to all four runs: --no-ext-diff keeps a diff program from the user's configuration
        // from being started, and --no-color keeps escape sequences out of the text to be parsed.
        arguments << QStringLiteral("--no-ext-diff") << QStringLiteral("--no-color");
        return runToolGitCommand(repoPath, arguments, 15000);
    };
    const GitToolResult unstaged = diff({QStringLiteral("diff")});
    const GitToolResult staged = diff({QStringLiteral("diff"), QStringLiteral("--cached")});
    const GitToolResult unstagedStat = diff({QStringLiteral("diff"), QStringLiteral("--stat")});
    const GitToolResult stagedStat = diff({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--stat")});
    QJsonObject result =
        readLiveDiff(unstaged.stdout_text, staged.stdout_text, unstagedStat.stdout_text, stagedStat.stdout_text);
    // The unstaged run is stored under two keys, the general git_command and the specific
    // unstaged_git_command, so both must stay in step.
    const QJsonObject unstagedJson = unstaged.toJson();
    result.insert(QStringLiteral("git_command"), unstagedJson);
    result.insert(QStringLiteral("unstaged_git_command"), unstagedJson);
    result.insert(QStringLiteral("staged_git_command"), staged.toJson());
    result.insert(QStringLiteral("unstaged_stat_git_command"), unstagedStat.toJson());
    result.insert(QStringLiteral("staged_stat_git_command"), stagedStat.toJson());
    return result;
}

QJsonObject listRecentCommits(const QString& repoPath) {
    // Control characters frame the output: 0x1f separates hash, author, date and subject, and 0x1e
    // ends a commit. Spaces, tabs or punctuation in a subject therefore cannot shift the fields.
    const GitToolResult log = runToolGitCommand(
        repoPath,
        {QStringLiteral("log"), QStringLiteral("-n"), QStringLiteral("10"), QStringLiteral("--date=iso-strict"),
         QStringLiteral("--pretty=format:%H%x1f%an%x1f%ad%x1f%s%x1e")},
        10000);
    const QJsonArray commits = readRecentCommits(log.stdout_text);
    return QJsonObject{{"commits", commits}, {"count", commits.size()}, {"git_command", log.toJson()}};
}

QJsonObject getRemoteHeads(const QString& repoPath) {
    const QStringList remotes = remotesOf(repoPath, 8000);
    const GitToolResult branchRun =
        runToolGitCommand(repoPath, {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")},
                          10000);
    const QString branch = branchRun.ok ? branchRun.stdout_text.trimmed() : QString();
    const GitToolResult configRun = runToolGitCommand(repoPath, branchRemoteKey(branch), 10000);
    QString canonical = listedConfiguredRemote(configRun.ok ? configRun.stdout_text.trimmed() : QString(), remotes);
    // The order of choice is the branch's configured remote, then "origin", then the first one
    // listed. With remotes "backup" and "mirror" and nothing configured, the result is "backup".
    if (canonical.isEmpty() && remotes.contains(QLatin1String("origin")))
        canonical = QStringLiteral("origin");
    if (canonical.isEmpty() && !remotes.isEmpty())
        canonical = remotes.first();
    QJsonObject result{{"current_branch", branch},
                       {"canonical_remote", canonical},
                       {"remotes", QJsonArray::fromStringList(remotes)}};
    // This early result lacks canonical_head_count, current_branch_head and git_command, so a
    // reader of the JSON must not rely on those keys.
    if (canonical.isEmpty()) {
        result.insert(QStringLiteral("canonical_heads"), QJsonObject());
        result.insert(QStringLiteral("remote_error"), QStringLiteral("No Git remote is configured."));
        return result;
    }
    // "--" first: a remote name is never read as an option.
    const GitToolResult query = runToolGitCommand(
        repoPath, {QStringLiteral("ls-remote"), QStringLiteral("--heads"), QStringLiteral("--"), canonical}, 12000);
    // ls-remote contacts the remote, unlike the local queries above. If it fails, the heads are an
    // empty object, the count is 0 and remote_error carries the reason.
    const QJsonObject heads = query.ok ? readRemoteHeads(query.stdout_text) : QJsonObject();
    result.insert(QStringLiteral("canonical_heads"), heads);
    result.insert(QStringLiteral("canonical_head_count"), heads.size());
    // A branch that the remote does not have gives an empty string, since value() of a missing key
    // converts to one.
    result.insert(QStringLiteral("current_branch_head"), heads.value(branch).toString());
    result.insert(QStringLiteral("remote_error"), query.ok ? QString() : query.error);
    result.insert(QStringLiteral("git_command"), query.toJson());
    return result;
}

} // namespace Agentic
