/*
 * Carries out six repository actions for an automation run: four that report, and two that fetch
 * or pull with git. Each begins by reading the repository's status into a HostFrame; when that
 * read fails, the failure result is filled and the action goes no further. Warnings and errors
 * gather in the frame and reach the result through finish(), whose return value tells whether the
 * action succeeded, so nothing may be added to the frame after it. A git run that changed the
 * repository is followed by a second status read, which lets the output show the state before and
 * after.
 */
#include "AutomationHostActions.h"

#include <QFileInfo>

#include "AutomationCatalog.h"
#include "AutomationRunContext.h"
#include "ConsoleRepoSupport.h"
#include "ConsoleResult.h"
#include "GitExecutable.h"
#include "RepoStatusReports.h"

namespace brantel::automation {

using namespace brantel::console;

namespace {

// Both limits are in seconds and cover one whole git process, so the pull's time includes its
// fetch as well as its merge.
const int fetchTimeoutSec = 60;
const int pullTimeoutSec = 90;

// The frame every action shares: the status read, and the lists it collected.
struct HostFrame {
    // Holds the state from before any git command. The second read goes into a separate snapshot,
    // so the name and paths used in texts stay those of the first one.
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    bool opened = false;

    QString displayName() const { return textOrDash(snapshot.repo_name); }

    // Hands the collected texts to the result; true when none of them is an error.
    bool finish(AutomationHostResult& result) const {
        // The lists are appended, so texts already in the result survive, but a second call for
        // the same frame would repeat every text. Only the frame's own errors decide the return
        // value.
        result.warnings.append(warnings);
        result.errors.append(errors);
        return errors.isEmpty();
    }
};

// Reads the status; when the repository does not open, fills the failure result.
bool openFrame(const AutomationHostRequest& request, AutomationHostResult& result, HostFrame& frame,
               const char* failureSummary) {
    frame.opened = collectRepositoryStatus(request.repoPath, frame.snapshot, frame.warnings, frame.errors);
    if (frame.opened)
        return true;
    // After a failed read the output names just the requested path, not fields of the snapshot.
    // The summary takes the last part of that path, "demo" for "/work/demo"; a path ending in a
    // slash has no last part, which is why it goes through textOrDash.
    result.output = QJsonObject{{QStringLiteral("repo_path"), request.repoPath}};
    result.summary = QString::fromLatin1(failureSummary).arg(textOrDash(QFileInfo(request.repoPath).fileName()));
    frame.finish(result);
    return false;
}

// Runs after a git command that succeeded, to let the window show the change and to add
// "post_state" to the action's output.
void refreshAndReread(const void* hostContext, HostFrame& frame, QJsonObject& output) {
    // The pointer arrives without its type, so this cast holds only if the caller passed an
    // AutomationRunContext. Null is accepted and, like an empty callback, just skips the refresh.
    const auto* context = static_cast<const AutomationRunContext*>(hostContext);
    if (context && context->refreshRepositoryInPlace)
        context->refreshRepositoryInPlace(frame.snapshot.repo_path);
    RepoStatusSnapshot after;
    QStringList warnings;
    QStringList errors;
    // Without a successful second read there is no "post_state" key. Errors of that read still
    // join the frame below, so the action then reports failure even though git itself succeeded.
    if (collectRepositoryStatus(frame.snapshot.repo_path, after, warnings, errors))
        output.insert(QStringLiteral("post_state"), repoStatusToJson(after));
    frame.warnings.append(warnings);
    frame.errors.append(errors);
}

bool readAction(const AutomationHostRequest& request, AutomationHostResult& result, const char* actionId,
                const char* failureSummary) {
    HostFrame frame;
    if (!openFrame(request, result, frame, failureSummary))
        return result.errors.isEmpty();
    // The listing may add to the frame's warnings, so it has to come before finish() hands them
    // over.
    readRepositoryAction(QLatin1String(actionId), frame.snapshot, result.output, result.summary, frame.warnings);
    return frame.finish(result);
}

} // namespace

// Replaces `output` and `summary` as a whole but only appends to `warnings`, so a caller may pass
// a list that already holds texts.
void readRepositoryAction(const QString& actionId, const RepoStatusSnapshot& snapshot, QJsonObject& output,
                          QString& summary, QStringList& warnings) {
    const QString name = textOrDash(snapshot.repo_name);
    if (actionId == QLatin1String("remote.list")) {
        const QList<ConsoleRemoteEntry> remotes = collectRemoteEntries(snapshot);
        output = QJsonObject{
            {QStringLiteral("repo_path"), snapshot.repo_path},
            {QStringLiteral("repo_name"), snapshot.repo_name},
            {QStringLiteral("default_remote"), jsonStringOrNull(snapshot.remote_name)},
            {QStringLiteral("remotes"), remotesToJson(remotes)},
        };
        // The count is filled in before the name because a number can't contain a placeholder. In
        // the other order a name holding "%1" would itself be substituted. Three remotes of "demo"
        // give "3 remote(s) for demo".
        summary = QStringLiteral("%1 remote(s) for %2").arg(remotes.size()).arg(name);
    } else if (actionId == QLatin1String("branch.list")) {
        const QList<ConsoleBranchEntry> branches = listBranchesWithGit(snapshot.repo_path, snapshot.branch, warnings);
        output = QJsonObject{
            {QStringLiteral("repo_path"), snapshot.repo_path},
            {QStringLiteral("repo_name"), snapshot.repo_name},
            {QStringLiteral("current_branch"), jsonStringOrNull(snapshot.branch)},
            {QStringLiteral("branches"), branchesToJson(branches)},
        };
        summary = QStringLiteral("%1 branch(es) for %2").arg(branches.size()).arg(name);
    } else {
        // Both status ids end here, and so would an id that matches none of the branches above: it
        // yields the plain status, not an error.
        output = repoStatusToJson(snapshot);
        summary = QStringLiteral("%1: %2").arg(name, textOrDash(snapshot.sync_state));
    }
}

bool hostRepoStatus(const AutomationHostRequest& request, AutomationHostResult& result, const void*) {
    return readAction(request, result, "repo.status", "Repo status failed for %1");
}

bool hostSyncStatus(const AutomationHostRequest& request, AutomationHostResult& result, const void*) {
    return readAction(request, result, "sync.status", "Sync status failed for %1");
}

bool hostBranchList(const AutomationHostRequest& request, AutomationHostResult& result, const void*) {
    return readAction(request, result, "branch.list", "Branch listing failed for %1");
}

bool hostRemoteList(const AutomationHostRequest& request, AutomationHostResult& result, const void*) {
    return readAction(request, result, "remote.list", "Remote listing failed for %1");
}

bool hostSyncFetch(const AutomationHostRequest& request, AutomationHostResult& result, const void* hostContext) {
    HostFrame frame;
    if (!openFrame(request, result, frame, "Fetch failed for %1"))
        return false;
    const QString remote = frame.snapshot.remote_name.trimmed();
    // The remote name comes from the repository; git would take a leading "-" for an option.
    if (const QString refused = dashNameError(QStringLiteral("remote"), remote); !refused.isEmpty()) {
        frame.errors.append(refused);
        result.output = QJsonObject{{QStringLiteral("repo_path"), frame.snapshot.repo_path}};
        result.summary = QStringLiteral("Fetch failed for %1").arg(frame.displayName());
        return frame.finish(result);
    }
    // With the remote "origin" a dry run becomes `fetch --dry-run origin`; without a remote a real
    // run becomes `fetch --all`. Unlike the pull, a dry run here does start git.
    QStringList arguments{QStringLiteral("fetch")};
    if (request.dryRun)
        arguments << QStringLiteral("--dry-run");
    QString target = remote;
    if (remote.isEmpty()) {
        arguments << QStringLiteral("--all");
        // This word is for the report only. `remote` stays empty and is passed on that way.
        target = QStringLiteral("all");
        frame.warnings.append(QStringLiteral("No upstream remote was configured, so the fetch target was `--all`."));
    } else {
        arguments << remote;
    }
    const GitProcessResult git =
        runGitProcess(frame.snapshot.repo_path, arguments, fetchTimeoutSec, remote, request.stopRequested);
    // Built whether or not git succeeded, so a failed fetch still reports git's result next to the
    // state it started from.
    result.output = QJsonObject{
        {QStringLiteral("repo_path"), frame.snapshot.repo_path},
        {QStringLiteral("repo_name"), frame.snapshot.repo_name},
        {QStringLiteral("target"), target},
        {QStringLiteral("dry_run"), request.dryRun},
        {QStringLiteral("pre_state"), repoStatusToJson(frame.snapshot)},
        {QStringLiteral("git"), gitProcessResultToJson(git)},
    };
    if (git.ok) {
        // A dry-run fetch leaves the repository as it was, so there is nothing to refresh and no
        // "post_state" is added.
        if (!request.dryRun)
            refreshAndReread(hostContext, frame, result.output);
        result.summary = QStringLiteral("%1: %2 from %3")
                             .arg(frame.displayName(),
                                  request.dryRun ? QStringLiteral("dry-run fetch complete") : QStringLiteral("fetched"),
                                  textOrDash(target));
    } else {
        // The general sentence comes first and git's own text second, if it has any, so a failure
        // has at least one error even when git said nothing.
        frame.errors.append(QStringLiteral("Fetch failed."));
        if (!git.error.trimmed().isEmpty())
            frame.errors.append(git.error.trimmed());
        result.summary = QStringLiteral("Fetch failed for %1").arg(frame.displayName());
    }
    return frame.finish(result);
}

bool hostSyncPullFfOnly(const AutomationHostRequest& request, AutomationHostResult& result, const void* hostContext) {
    HostFrame frame;
    if (!openFrame(request, result, frame, "Fast-forward pull failed for %1"))
        return false;
    const QString remote = frame.snapshot.remote_name;
    const QString branch = frame.snapshot.branch;
    QStringList arguments{QStringLiteral("pull"), QStringLiteral("--ff-only")};
    // The branch is added only behind a remote, because `git pull` takes its first plain argument
    // as the repository: a lone "main" would be read as a remote.
    if (!remote.trimmed().isEmpty()) {
        arguments << remote.trimmed();
        if (!branch.trimmed().isEmpty())
            arguments << branch.trimmed();
    }
    // This longer list serves the displayed command line only, such as `git -C /work/demo pull
    // --ff-only origin main`. The process call further down gets the path separately and the
    // arguments without `-C`.
    QStringList commandArguments{QStringLiteral("-C"), frame.snapshot.repo_path};
    commandArguments << arguments;
    // Filled before the checks so that a refused pull and a dry run also show the command line and
    // the current state.
    result.output = QJsonObject{
        {QStringLiteral("repo_path"), frame.snapshot.repo_path},
        {QStringLiteral("repo_name"), frame.snapshot.repo_name},
        {QStringLiteral("remote"), jsonStringOrNull(remote)},
        {QStringLiteral("branch"), jsonStringOrNull(branch)},
        {QStringLiteral("dry_run"), request.dryRun},
        {QStringLiteral("confirmed"), request.confirmed},
        {QStringLiteral("pre_state"), repoStatusToJson(frame.snapshot)},
        {QStringLiteral("command_line"), gitCommandLineText(resolveGitExecutable(), commandArguments)},
    };
    // The checks collect their errors instead of returning at the first, so one attempt reports
    // every obstacle. A dry run is excused from the confirmation alone; a missing remote or branch
    // fails it too.
    if (remote.trimmed().isEmpty())
        frame.errors.append(QStringLiteral("No upstream remote is configured for this repository."));
    if (branch.trimmed().isEmpty())
        frame.errors.append(QStringLiteral("No current branch is available for this repository."));
    if (!request.dryRun && !request.confirmed)
        frame.errors.append(QStringLiteral(
            "`sync.pull_ff_only` is a guarded action and requires `--yes` unless you are using `--dry-run`."));
    // Both names come from the repository; git would take a leading "-" for an option.
    for (const auto& [what, name] : {std::pair{QStringLiteral("remote"), remote.trimmed()},
                                     std::pair{QStringLiteral("branch"), branch.trimmed()}})
        if (const QString refused = dashNameError(what, name); !refused.isEmpty())
            frame.errors.append(refused);
    // Past this point the remote and the branch are both non-blank, so the argument list is
    // complete: pull, --ff-only, remote, branch.
    if (!frame.errors.isEmpty()) {
        result.summary = QStringLiteral("Fast-forward pull could not start for %1").arg(frame.displayName());
        return frame.finish(result);
    }
    if (request.dryRun) {
        result.summary = QStringLiteral("Would run fast-forward pull for %1.").arg(frame.displayName());
        return frame.finish(result);
    }
    const GitProcessResult git =
        runGitProcess(frame.snapshot.repo_path, arguments, pullTimeoutSec, remote, request.stopRequested);
    // Inserted into the existing object to keep the command line and "pre_state". A refused pull
    // or a dry run has no "git" key.
    result.output.insert(QStringLiteral("git"), gitProcessResultToJson(git));
    if (git.ok) {
        refreshAndReread(hostContext, frame, result.output);
        result.summary = QStringLiteral("%1: fast-forward pull completed").arg(frame.displayName());
    } else {
        frame.errors.append(QStringLiteral("Fast-forward pull failed."));
        if (!git.error.trimmed().isEmpty())
            frame.errors.append(git.error.trimmed());
        result.summary = QStringLiteral("Fast-forward pull failed for %1").arg(frame.displayName());
    }
    return frame.finish(result);
}

// The tree root is not set here; a caller that has one adds it to the returned bindings.
AutomationHostBindings automationHostBindings(const QString& repoPath, bool dryRun, bool confirmed,
                                              const void* hostContext) {
    AutomationHostBindings bindings;
    bindings.repoStatus = &hostRepoStatus;
    bindings.syncStatus = &hostSyncStatus;
    bindings.syncFetch = &hostSyncFetch;
    bindings.syncPullFfOnly = &hostSyncPullFfOnly;
    bindings.remoteList = &hostRemoteList;
    bindings.branchList = &hostBranchList;
    bindings.repoPath = repoPath;
    bindings.dryRun = dryRun;
    bindings.confirmed = confirmed;
    // Kept as a bare pointer, so the context has to outlive every call made through these
    // bindings.
    bindings.hostContext = hostContext;
    return bindings;
}

} // namespace brantel::automation
