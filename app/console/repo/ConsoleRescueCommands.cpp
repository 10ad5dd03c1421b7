/*
 * Turns four console commands into handlers that report a repository's unfinished git operation or
 * get it out of one. Each handler starts with detectCommandState, which fills the RescueState that
 * everything after it reads. For an action, planFor turns that state into a git command, refusals
 * are gathered, and a dry run is answered. Only then does keepBeforeRescue store the changed
 * files, and runGitProcess must come after it because git may overwrite those files. One JSON
 * object grows along the way, so a refusal still carries what was known by then.
 */
#include "ConsoleRescueCommands.h"

#include <QJsonValue>

#include "CommitIdentity.h"
#include "ConsoleResult.h"
#include "GitExecutable.h"
#include "Libgit2Support.h"
#include "RepoStatusReports.h"
#include "RescueReport.h"
#include "RescueState.h"
#include "SafetySnapshot.h"

namespace brantel::console {

namespace {

const int rescueTimeoutSec = 30;

enum class RescueAction { AbortRebase, AbortCherryPick, UndoLastMerge };

// One action bound to one detected state. The command is filled in even when guardError is set,
// because a refusal's JSON still shows the command line.
struct RescuePlan {
    QString guardError; // empty when the state allows the action
    // Without `-C` and the repository, which runGitProcess puts in front itself.
    QStringList gitArguments;
    QString title;
    QString successWord;
};

// A refusal is not a failure here: it comes back as a plan with guardError filled, and
// runRescueAction decides what to do with it.
RescuePlan planFor(RescueAction action, const RescueState& state) {
    switch (action) {
    case RescueAction::AbortRebase:
        // The rebase flag is tested first, so the hint about `git am` appears only when the abort
        // is refused.
        return {state.rebase_in_progress ? QString()
                : state.am_in_progress
                    ? QStringLiteral("No rebase is currently in progress: a `git am` session is stopped, and "
                                     "git offers %1.")
                          .arg(amCommandsGitOffers(state).join(QStringLiteral(", ")))
                    : QStringLiteral("No rebase is currently in progress."),
                {QStringLiteral("rebase"), QStringLiteral("--abort")},
                QStringLiteral("Abort Rebase"),
                QStringLiteral("rebase aborted")};
    case RescueAction::AbortCherryPick:
        return {state.cherry_pick_in_progress ? QString()
                                              : QStringLiteral("No cherry-pick is currently in progress."),
                {QStringLiteral("cherry-pick"), QStringLiteral("--abort")},
                QStringLiteral("Abort Cherry-pick"),
                QStringLiteral("cherry-pick aborted")};
    case RescueAction::UndoLastMerge:
        // Leaves the switch instead of returning, since the command for this action also depends
        // on whether the merge is still open.
        break;
    }
    // Both commands below share this guard, so an unfinished merge without ORIG_HEAD is refused as
    // well.
    const QString guard =
        state.orig_head_available
            ? QString()
            : QStringLiteral("ORIG_HEAD is not available, so the last merge cannot be undone safely.");
    // An unfinished merge has made no commit yet, so aborting it is enough; a finished one needs
    // the branch moved back.
    if (state.merge_in_progress)
        return {guard,
                {QStringLiteral("merge"), QStringLiteral("--abort")},
                QStringLiteral("Undo Last Merge"),
                QStringLiteral("merge aborted")};
    // With `--merge`, git gives up rather than overwrite a file that has unstaged changes and also
    // differs between ORIG_HEAD and the index.
    return {guard,
            {QStringLiteral("reset"), QStringLiteral("--merge"), QStringLiteral("ORIG_HEAD")},
            QStringLiteral("Undo Last Merge"),
            QStringLiteral("reset to ORIG_HEAD")};
}

// git resets the index and the work tree: what differs from HEAD goes into a safety snapshot
// first. The snapshot (not ok when nothing differs, with no error then); an error when none
// could be kept.
git::SafetySnapshot keepBeforeRescue(const QString& repoPath, const QString& title, QStringList& errors)
{
    // libgit2 has to be initialised before any other call into it, including the open below.
    git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    const QByteArray path = repoPath.toUtf8();
    // GIT_REPOSITORY_OPEN_NO_SEARCH stops libgit2 from walking up the directories, so a path
    // without a repository is an error here and not a snapshot of an enclosing one.
    if (git_repository_open_ext(&raw, path.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
        errors.append(QStringLiteral("%1 did not run: the repository cannot be opened (%2).")
                          .arg(title, QString::fromUtf8(git::lastGitErrorMessage())));
        return {};
    }
    const git::RepositoryHandle repo(raw);
    const git::UncommittedWork work = git::uncommittedWork(repo.get());
    // An unreadable status must not pass for "nothing differs", or git would run without a
    // snapshot of files nobody could list.
    if (!work.ok) {
        errors.append(QStringLiteral("%1 did not run: the repository's status cannot be read (%2).")
                          .arg(title, QString::fromStdString(work.error)));
        return {};
    }
    // The result is not ok here either, although git may go on. That is why the caller decides by
    // the errors list and not by ok.
    if (work.empty())
        return {};
    const git::SafetySnapshot taken = git::takeSafetySnapshot(repo.get(), safetySnapshotRequest(title.toStdString()));
    if (!taken.ok)
        errors.append(QStringLiteral("%1 did not run: no safety snapshot of the changed files could be kept (%2).")
                          .arg(title, QString::fromStdString(taken.error)));
    return taken;
}

// Resolve and detect; emits the failure itself and returns false when the command cannot go on.
bool detectCommandState(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context,
                        RescueState& state, QStringList& warnings, QStringList& errors) {
    const QString repoPath = resolveConsoleRepository(call.invocation, context.sources, errors);
    // The order matters: collectRescueState runs only once a path was resolved, and errors is
    // tested again because an error appended by it stops the command even when it returned true.
    if (errors.isEmpty() && collectRescueState(repoPath, state, warnings, errors) && errors.isEmpty())
        return true;
    QJsonObject data;
    data.insert(QStringLiteral("repo_path"), jsonStringOrNull(repoPath));
    emitCommandResult(call, repoPath, data, QString(), warnings, errors, false);
    return false;
}

// Returns true after a failed detection too: that result has already been emitted, and a second
// one must not follow.
bool runRescueStatus(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    RescueState state;
    QStringList warnings;
    QStringList errors;
    if (!detectCommandState(call, context, state, warnings, errors))
        return true;
    emitCommandResult(call, state.repo_path, rescueStateToJson(state), rescueStatusText(state), warnings, {},
                      true);
    return true;
}

// Each stage that ends the command emits its own result and returns at once, so one call gives
// exactly one result. A new early return has to keep to this.
bool runRescueAction(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context,
                     RescueAction action) {
    RescueState state;
    QStringList warnings;
    QStringList errors;
    if (!detectCommandState(call, context, state, warnings, errors))
        return true;

    const bool preview = call.invocation.hasFlag(QStringLiteral("dry-run"));
    const RescuePlan plan = planFor(action, state);
    // Refusals are collected, not returned one by one: undoing a merge with neither ORIG_HEAD nor
    // `--yes` reports both, in this order.
    if (!plan.guardError.isEmpty())
        errors.append(plan.guardError);
    // A dry run is excused from `--yes` but not from the guard above.
    if (action == RescueAction::UndoLastMerge && !preview && !call.invocation.hasFlag(QStringLiteral("yes")))
        errors.append(
            QStringLiteral("`rescue undo-last-merge` requires `--yes` unless you are using `--dry-run`."));
    // Resolved before the refusal and the preview leave, so that warnings about the option show up
    // in those results too.
    const int timeout = resolveTimeoutOption(call.invocation, rescueTimeoutSec, warnings);
    const QString commandLine = gitCommandLineText(
        resolveGitExecutable(), QStringList{QStringLiteral("-C"), state.repo_path} + plan.gitArguments);

    QJsonObject data;
    data.insert(QStringLiteral("repo_path"), state.repo_path);
    data.insert(QStringLiteral("repo_name"), state.repo_name);
    data.insert(QStringLiteral("dry_run"), preview);
    data.insert(QStringLiteral("command_line"), commandLine);
    data.insert(QStringLiteral("rescue_state"), rescueStateToJson(state));

    if (!errors.isEmpty()) {
        emitCommandResult(call, state.repo_path, data, QString(), warnings, errors, false);
        return true;
    }
    // The underline is as long as the title: "Abort Rebase" gets twelve equals signs.
    const QString header =
        QStringLiteral("%1\n%2\nRepo   : %3\n")
            .arg(plan.title, QString(plan.title.size(), QLatin1Char('=')), textOrDash(state.repo_name));
    // Leaves ahead of the snapshot, so a preview neither stores one nor runs the planned command.
    if (preview) {
        data.insert(QStringLiteral("preview"), QStringLiteral("Would run `%1`.").arg(commandLine));
        emitCommandResult(call, state.repo_path, data,
                          header + QStringLiteral("Result : dry-run\nCommand: %1").arg(commandLine), warnings,
                          {}, true);
        return true;
    }

    const git::SafetySnapshot taken = keepBeforeRescue(state.repo_path, plan.title, errors);
    // Empty when nothing differed and also when the snapshot failed; only errors tells the two
    // apart.
    const QString kept = taken.ok ? QString::fromStdString(taken.refName) : QString();
    data.insert(QStringLiteral("safety_snapshot"), jsonStringOrNull(kept));
    if (!errors.isEmpty()) {
        emitCommandResult(call, state.repo_path, data, QString(), warnings, errors, false);
        return true;
    }
    // The empty remote name makes sshKeyForRepository return the default key without searching the
    // per-repository entries.
    const GitProcessResult result = runGitProcess(state.repo_path, plan.gitArguments, timeout, QString());
    data.insert(QStringLiteral("git"), gitProcessResultToJson(result));
    // A failed run neither calls refresh nor reads the state again, so its JSON has no post_state.
    if (result.ok) {
        context.refresh(state.repo_path);
        RescueState fresh;
        QStringList freshWarnings;
        QStringList freshErrors;
        if (collectRescueState(state.repo_path, fresh, freshWarnings, freshErrors))
            data.insert(QStringLiteral("post_state"), rescueStateToJson(fresh));
        warnings.append(freshWarnings);
        // Trouble in reading the new state is reported, but the success flag emitted below still
        // follows git's own result.
        errors.append(freshErrors);
    } else {
        errors.append(QStringLiteral("%1 failed.").arg(plan.title));
        if (!result.error.trimmed().isEmpty())
            errors.append(result.error.trimmed());
    }
    QString page = header + QStringLiteral("Result : %1\nCommand: %2")
                                .arg(result.ok ? plan.successWord : QStringLiteral("failed"),
                                     gitCommandLineText(result.gitExecutable, result.arguments));
    // Shown after a failed run as well, since the snapshot exists by then whatever git did.
    if (!kept.isEmpty())
        page += QStringLiteral("\nKept   : the changed files, in %1 (%2 brings them back)")
                    .arg(kept, QString::fromStdString(git::bringBackCommand(taken, git::BringBack::WholeTreeByGit)));
    emitCommandResult(call, state.repo_path, data,
                      withGitOutputBlock(page, result, call.invocation.hasFlag(QStringLiteral("verbose"))),
                      warnings, errors, result.ok);
    return true;
}

} // namespace

// Each handler holds its own copy of context, so the caller's object may go away; whatever the
// functions inside it refer to must outlive the handlers.
void installConsoleRescueCommands(ConsoleExecutor& executor, const ConsoleRepositoryContext& context) {
    executor.setHandler(QStringLiteral("rescue status"),
                        [context](const ConsoleCommandCall& call) { return runRescueStatus(call, context); });
    const std::pair<const char*, RescueAction> actions[] = {
        {"rescue abort-rebase", RescueAction::AbortRebase},
        {"rescue abort-cherry-pick", RescueAction::AbortCherryPick},
        {"rescue undo-last-merge", RescueAction::UndoLastMerge},
    };
    for (const auto& [name, action] : actions) {
        // The copy `action = action` is needed because C++17 does not let a lambda capture a
        // structured binding by name. It also frees the handler from the local array.
        executor.setHandler(QString::fromLatin1(name),
                            [context, action = action](const ConsoleCommandCall& call) {
                                return runRescueAction(call, context, action);
                            });
    }
}

} // namespace brantel::console
