/*
 * Runs the console commands that work on one repository and registers them, with the rescue and
 * fleet commands, in the executor. Each runner starts with collectCommandRepository, which
 * resolves the path and fills a status snapshot, then gathers warnings and errors while it builds
 * a JSON object and a text page for emitCommandResult. The runners return true on failure too,
 * because a failure travels in the emitted result. Branch switch and fetch also run git through
 * runGitProcess, and after a change they refresh the window before they collect the new state.
 * Before any handler runs, a start-up call may begin the status read that the first command will
 * want.
 */
#include "ConsoleRepoCommands.h"

#include <QJsonValue>

#include <git2.h>

#include <sched.h>

#include <exception>
#include <vector>

#include "ConsoleFleetCommands.h"
#include "ConsoleRescueCommands.h"
#include "ConsoleResult.h"
#include "GitExecutable.h"
#include "Libgit2Support.h"
#include "RemoteTrust.h"
#include "RepoStatusReports.h"
#include "Stash.h"

namespace brantel::console {

namespace {

// Fallback handed to resolveTimeoutOption together with the invocation, in seconds.
const int branchSwitchTimeoutSec = 20;
// Longer than for a switch, since a fetch waits on the network.
const int fetchTimeoutSec = 60;

bool verbose(const ConsoleCommandCall& call) {
    return call.invocation.hasFlag(QStringLiteral("verbose"));
}

bool dryRun(const ConsoleCommandCall& call) {
    return call.invocation.hasFlag(QStringLiteral("dry-run"));
}

// The shared start of the one-repository commands: resolve, then collect the status. Emits
// the failure itself and returns false when the command cannot go on. A working tree that could
// not be read is a warning here; `repo status`, whose answer it is, fails on it itself.
bool collectCommandRepository(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context,
                              RepoStatusSnapshot& snapshot, QStringList& warnings, QStringList& errors,
                              bool workingTreeNote = true) {
    const QString repoPath = resolveConsoleRepository(call.invocation, context.sources, errors);
    // The order matters: the first test keeps the status collection from running without a
    // resolved path, and the last one stops the command when the collection returned true but
    // still added errors.
    if (errors.isEmpty() && collectRepositoryStatus(repoPath, snapshot, warnings, errors) && errors.isEmpty()) {
        if (workingTreeNote && !workingTreeStatusWarning(snapshot).isEmpty())
            warnings.append(workingTreeStatusWarning(snapshot));
        return true;
    }
    // The snapshot may not be filled on this path, so the result names the resolved path instead
    // of snapshot.repo_path.
    QJsonObject data;
    data.insert(QStringLiteral("repo_path"), jsonStringOrNull(repoPath));
    emitCommandResult(call, repoPath, data, QString(), warnings, errors, false);
    return false;
}

// The common head of the data for the list commands, the switch and the fetch. The two status
// commands send the whole snapshot through repoStatusToJson instead.
QJsonObject repositoryData(const RepoStatusSnapshot& snapshot) {
    QJsonObject data;
    data.insert(QStringLiteral("repo_path"), snapshot.repo_path);
    data.insert(QStringLiteral("repo_name"), snapshot.repo_name);
    return data;
}

// A fresh status after git changed the repository, as "post_state"; its notes join the result.
void addPostState(const QString& repoPath, QJsonObject& data, QStringList& warnings, QStringList& errors,
                  QString* syncState = nullptr) {
    // Collected into lists of its own and appended below whether or not the read worked, so a
    // failing read still tells its reason. In that case "post_state" is left out and syncState
    // keeps the value the caller gave it.
    RepoStatusSnapshot fresh;
    QStringList freshWarnings;
    QStringList freshErrors;
    if (collectRepositoryStatus(repoPath, fresh, freshWarnings, freshErrors)) {
        data.insert(QStringLiteral("post_state"), repoStatusToJson(fresh));
        if (syncState)
            *syncState = fresh.sync_state;
    }
    warnings.append(freshWarnings);
    errors.append(freshErrors);
}

bool runRepoStatus(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    // The false turns off the working tree warning. Otherwise one unreadable tree would be told
    // twice, as a warning here and as an error below.
    if (!collectCommandRepository(call, context, snapshot, warnings, errors, false))
        return true;
    // A status that could not be read is this command's failure: never an answer of "clean".
    if (!workingTreeKnown(snapshot))
        errors.append(workingTreeStatusError(snapshot));
    // The snapshot's JSON and text go out even with errors in the list; only the success flag
    // changes.
    emitCommandResult(call, snapshot.repo_path, repoStatusToJson(snapshot),
                      repoStatusText(snapshot, verbose(call)), warnings, errors, errors.isEmpty());
    return true;
}

bool runSyncStatus(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    // An unreadable working tree stays a warning here, since the answer rests on the comparison
    // with the upstream. A failed comparison is added below as an error and makes the result a
    // failure.
    if (!collectCommandRepository(call, context, snapshot, warnings, errors))
        return true;
    // Counts git cannot make are this command's failure, never a state that reads as an answer.
    if (!snapshot.count_error.isEmpty())
        errors.append(QStringLiteral("Could not compare `%1` with its upstream: %2")
                          .arg(snapshot.repo_path, snapshot.count_error));
    emitCommandResult(call, snapshot.repo_path, repoStatusToJson(snapshot), syncStatusText(snapshot),
                      warnings, errors, errors.isEmpty());
    return true;
}

bool runRemoteList(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    if (!collectCommandRepository(call, context, snapshot, warnings, errors))
        return true;
    const QList<ConsoleRemoteEntry> remotes = collectRemoteEntries(snapshot);
    QJsonObject data = repositoryData(snapshot);
    data.insert(QStringLiteral("default_remote"), jsonStringOrNull(snapshot.remote_name));
    data.insert(QStringLiteral("remotes"), remotesToJson(remotes));
    // Once the status is collected this command reports success: collectRemoteEntries hands back
    // no errors, and a remote whose URL it could not read is still listed, with an empty one.
    emitCommandResult(call, snapshot.repo_path, data, remoteListText(snapshot, remotes), warnings, {}, true);
    return true;
}

bool runBranchList(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    if (!collectCommandRepository(call, context, snapshot, warnings, errors))
        return true;
    // Passing &errors makes a listing that failed both ways a failure of the command; without it
    // the reason would land among the warnings. When only the formatted listing fails, the
    // fallback's branches are shown with a warning and the command succeeds.
    const QList<ConsoleBranchEntry> branches =
        listBranchesWithGit(snapshot.repo_path, snapshot.branch, warnings, &errors);
    QJsonObject data = repositoryData(snapshot);
    data.insert(QStringLiteral("current_branch"), jsonStringOrNull(snapshot.branch));
    data.insert(QStringLiteral("branches"), branchesToJson(branches));
    emitCommandResult(call, snapshot.repo_path, data, branchListText(snapshot, branches), warnings, errors,
                      errors.isEmpty());
    return true;
}

// The explorer's stash reader swallows its failures and logs every entry on the info channel
// (which is console output); the listing itself reports a failure by exception.
std::vector<explorer::Stash> readStashes(const QString& repoPath, QStringList& errors) {
    // libgit2 must be initialized before its first call, the open below included.
    git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    // With flags 0 libgit2 also searches the parent folders, so a path inside the working tree
    // finds its repository.
    if (git_repository_open_ext(&raw, repoPath.toUtf8().constData(), 0, nullptr) != 0) {
        // The message is taken at once, because a later libgit2 call on this thread may replace
        // it.
        errors.append(QStringLiteral("Failed to list stashes: %1")
                          .arg(QString::fromUtf8(git::lastGitErrorMessage()).trimmed()));
        return {};
    }
    // Takes over the raw pointer, so the repository is freed on every way out from here, also when
    // the listing throws.
    git::RepositoryHandle repo(raw);
    try {
        return explorer::listStashes(repo.get());
    } catch (const std::exception& error) {
        errors.append(QStringLiteral("Failed to list stashes: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        // Catches what does not derive from std::exception, so that nothing thrown by the listing
        // leaves the command handler.
        errors.append(QStringLiteral("Failed to list stashes due to an unknown error."));
    }
    // An empty list alone does not tell a failure from a repository without stashes; the caller
    // has to look at errors.
    return {};
}

bool runStashList(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    if (!collectCommandRepository(call, context, snapshot, warnings, errors))
        return true;
    // After a failed read the result still carries an empty "stashes" array; the error added by
    // readStashes is what marks it as failed.
    const std::vector<explorer::Stash> stashes = readStashes(snapshot.repo_path, errors);
    QJsonObject data = repositoryData(snapshot);
    data.insert(QStringLiteral("stashes"), stashesToJson(stashes));
    emitCommandResult(call, snapshot.repo_path, data, stashListText(snapshot, stashes), warnings, errors,
                      errors.isEmpty());
    return true;
}

bool runBranchSwitch(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    if (!collectCommandRepository(call, context, snapshot, warnings, errors))
        return true;

    const QStringList& arguments = call.invocation.arguments;
    // The checks collect their messages instead of stopping at the first. No argument gives this
    // error and the empty-name error below; a blank argument gives only the latter; "main extra"
    // gives the target "main" with a warning.
    if (arguments.isEmpty())
        errors.append(QStringLiteral("`branch switch` requires a target branch name."));
    else if (arguments.size() > 1)
        warnings.append(QStringLiteral("Only the first positional argument is used as the target branch."));
    const QString target = arguments.isEmpty() ? QString() : arguments.first().trimmed();
    // Resolved before errors are emitted, so a note about the time-out option also reaches a
    // refused command's result.
    const int timeout = resolveTimeoutOption(call.invocation, branchSwitchTimeoutSec, warnings);
    if (target.isEmpty())
        errors.append(QStringLiteral("The target branch name cannot be empty."));
    const QString dashError = dashNameError(QStringLiteral("target branch name"), target);
    if (!dashError.isEmpty())
        errors.append(dashError);

    // The "--" after the target makes git read it as a branch, never as a file to restore
    // (a file's local changes would be lost). git 2.39's checkout does not know
    // --end-of-options; the leading "-" is refused above instead.
    const QStringList gitArguments{QStringLiteral("checkout"), target, QStringLiteral("--")};
    // Text for the result and the preview only. The run below gets the repository path and
    // gitArguments separately. For the target "feature/x" the arguments shown after git are -C,
    // the repository path, checkout, feature/x and --.
    const QString commandLine = gitCommandLineText(
        resolveGitExecutable(), QStringList{QStringLiteral("-C"), snapshot.repo_path} + gitArguments);
    const bool preview = dryRun(call);
    // Only a note: git still runs and decides the outcome. A dry run leaves it out.
    if (errors.isEmpty() && !preview && snapshot.branch.compare(target, Qt::CaseInsensitive) == 0)
        warnings.append(QStringLiteral("The repository is already on `%1`.").arg(target));

    // Filled before the error check, so a refused switch also reports its target and the command
    // line.
    QJsonObject data = repositoryData(snapshot);
    data.insert(QStringLiteral("from_branch"), jsonStringOrNull(snapshot.branch));
    data.insert(QStringLiteral("to_branch"), jsonStringOrNull(target));
    data.insert(QStringLiteral("dry_run"), preview);
    data.insert(QStringLiteral("command_line"), commandLine);

    if (!errors.isEmpty()) {
        emitCommandResult(call, snapshot.repo_path, data, QString(), warnings, errors, false);
        return true;
    }
    const QString header =
        QStringLiteral("Branch Switch\n=============\nRepo   : %1\nFrom   : %2\nTo     : %3\n")
            .arg(textOrDash(snapshot.repo_name), textOrDash(snapshot.branch), textOrDash(target));
    // git's checkout has no dry run of its own, so the preview ends here as text and no checkout
    // is started.
    if (preview) {
        data.insert(QStringLiteral("preview"), QStringLiteral("Would run `%1`.").arg(commandLine));
        emitCommandResult(call, snapshot.repo_path, data,
                          header + QStringLiteral("Result : dry-run\nCommand: %1").arg(commandLine), warnings,
                          {}, true);
        return true;
    }

    // The last argument names the remote whose SSH key is used; a checkout contacts no remote, so
    // it is empty.
    const GitProcessResult result = runGitProcess(snapshot.repo_path, gitArguments, timeout, QString());
    data.insert(QStringLiteral("git"), gitProcessResultToJson(result));
    if (result.ok) {
        // Only after a successful switch is the window refreshed and the state read again. A
        // failed one has no "post_state" in its data.
        context.refresh(snapshot.repo_path);
        addPostState(snapshot.repo_path, data, warnings, errors);
    } else {
        errors.append(QStringLiteral("Branch switch failed."));
        if (!result.error.trimmed().isEmpty())
            errors.append(result.error.trimmed());
    }
    // The command shown here comes from the result, so it is the one that was run, not the text
    // built for the preview.
    const QString page = header + QStringLiteral("Result : %1\nCommand: %2")
                                      .arg(result.ok ? QStringLiteral("switched") : QStringLiteral("failed"),
                                           gitCommandLineText(result.gitExecutable, result.arguments));
    // The success flag is git's own. A problem while reading the new state adds errors but does
    // not report a completed switch as failed.
    emitCommandResult(call, snapshot.repo_path, data, withGitOutputBlock(page, result, verbose(call)),
                      warnings, errors, result.ok);
    return true;
}

bool runSyncFetch(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    if (!collectCommandRepository(call, context, snapshot, warnings, errors))
        return true;

    const QStringList& arguments = call.invocation.arguments;
    if (arguments.size() > 1)
        warnings.append(QStringLiteral("Only the first positional argument is used as the fetch target."));
    // The target is the argument, else the snapshot's remote, else every remote through --all. A
    // blank argument counts as none.
    QString remote = arguments.isEmpty() ? QString() : arguments.first().trimmed();
    if (remote.isEmpty())
        remote = snapshot.remote_name;
    const int timeout = resolveTimeoutOption(call.invocation, fetchTimeoutSec, warnings);
    const bool preview = dryRun(call);

    // Options have to come before the target, since --end-of-options closes them. "sync fetch
    // origin" with both switches becomes: fetch --verbose --dry-run --end-of-options origin.
    QStringList gitArguments{QStringLiteral("fetch")};
    if (verbose(call))
        gitArguments.append(QStringLiteral("--verbose"));
    if (preview)
        gitArguments.append(QStringLiteral("--dry-run"));
    QString target;
    if (remote.isEmpty()) {
        gitArguments.append(QStringLiteral("--all"));
        target = QStringLiteral("all");
        warnings.append(
            QStringLiteral("No upstream remote was configured, so the fetch target was `--all`."));
    } else {
        // Makes git read what follows as the remote, not as an option, whatever it begins with.
        gitArguments << QStringLiteral("--end-of-options") << remote;
        target = remote;
    }

    QJsonObject data = repositoryData(snapshot);
    data.insert(QStringLiteral("target"), target);
    data.insert(QStringLiteral("dry_run"), preview);

    // Covers a remote taken from the snapshot as well as a typed one, and has to stay ahead of the
    // run.
    const QString dashError = dashNameError(QStringLiteral("fetch target"), remote);
    if (!dashError.isEmpty()) {
        errors.append(dashError);
        emitCommandResult(call, snapshot.repo_path, data, QString(), warnings, errors, false);
        return true;
    }

    // The remote name selects its SSH key; "--all" runs with the default key.
    const GitProcessResult result = runGitProcess(snapshot.repo_path, gitArguments, timeout, remote);
    data.insert(QStringLiteral("git"), gitProcessResultToJson(result));
    QString freshState;
    // A preview did run git, with --dry-run, but fetched nothing to show, so refresh and
    // "post_state" are skipped. Errors are added only when git failed, in a preview too.
    if (result.ok && !preview) {
        context.refresh(snapshot.repo_path);
        addPostState(snapshot.repo_path, data, warnings, errors, &freshState);
    } else if (!result.ok) {
        errors.append(QStringLiteral("Fetch failed."));
        if (!result.error.trimmed().isEmpty())
            errors.append(result.error.trimmed());
        // A changed host key, in the words the window's Fetch, Push and Pull give.
        const QString hostKeyRefusal = remote::openSshHostKeyRefusalText(result.stderrText);
        if (!hostKeyRefusal.isEmpty())
            errors.append(hostKeyRefusal);
    }

    // Failure is tested first, so a dry run that git rejected reads "failed" and not "dry-run
    // complete".
    const QString word = !result.ok ? QStringLiteral("failed")
                         : preview  ? QStringLiteral("dry-run complete")
                                    : QStringLiteral("fetched");
    QString page =
        QStringLiteral("Sync Fetch\n==========\nRepo   : %1\nTarget : %2\nResult : %3\nCommand: %4")
            .arg(textOrDash(snapshot.repo_name), textOrDash(target), word,
                 gitCommandLineText(result.gitExecutable, result.arguments));
    // freshState is still empty when the status could not be read after the fetch; the page then
    // has no State line.
    if (result.ok && !preview && !freshState.isEmpty())
        page += QStringLiteral("\nState  : %1").arg(freshState);
    emitCommandResult(call, snapshot.repo_path, data, withGitOutputBlock(page, result, verbose(call)),
                      warnings, errors, result.ok);
    return true;
}

} // namespace

void beginStartupRepositoryReads(const QStringList& commands) {
    // On one core a read ahead gains nothing (git and the start share it), and the origin's
    // live listing that follows would then wait for the network alone instead of beside git.
    cpu_set_t cores;
    // Counts the cores this process may use, not those of the machine: on eight cores but pinned
    // to one, the count is 1 and no read begins. A failing call is treated the same way.
    if (sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) < 2)
        return;
    // Blank entries are passed over and the first other command decides alone. With "", "repo
    // status --repo /a" and "sync status --repo /b", only /a is read ahead.
    for (const QString& command : commands) {
        if (command.trimmed().isEmpty())
            continue;
        // Only the first command's: nothing the start runs has touched its repository before it.
        const ConsoleInvocation invocation = parseConsoleInput(command.trimmed());
        const bool report = invocation.matched && (invocation.commandName == QLatin1String("repo status") ||
                                                   invocation.commandName == QLatin1String("sync status"));
        // The same option and cleaning that resolveConsoleRepository uses, so both arrive at the
        // same path. Without --repo nothing is begun, as the selection in the window is not
        // consulted here.
        const QString repo = cleanConsolePath(invocation.optionValue(QStringLiteral("repo"), QString()));
        // A chosen git that is missing is said while the command runs, in its output.
        if (report && !repo.isEmpty() && !bundledGitChosenButMissing())
            beginStartupStatusRead(repo);
        // Leaves the loop whether or not a read was begun, which is what keeps later commands out.
        return;
    }
}

void installConsoleRepositoryCommands(ConsoleExecutor& executor, const ConsoleRepositoryContext& context) {
    using Runner = bool (*)(const ConsoleCommandCall&, const ConsoleRepositoryContext&);
    // A new one-repository command needs a runner with this signature and an entry here.
    const std::pair<const char*, Runner> commands[] = {
        {"repo status", runRepoStatus}, {"sync status", runSyncStatus}, {"remote list", runRemoteList},
        {"branch list", runBranchList}, {"stash list", runStashList},   {"branch switch", runBranchSwitch},
        {"sync fetch", runSyncFetch},
    };
    for (const auto& [name, runner] : commands) {
        // The handler keeps its own copy of the context, as the reference may be gone when a
        // command runs. The copy holds the callbacks but not what they refer to, so that must live
        // as long as the handlers can be called.
        executor.setHandler(QString::fromLatin1(name), [context, runner](const ConsoleCommandCall& call) {
            return runner(call, context);
        });
    }
    installConsoleRescueCommands(executor, context);
    installConsoleFleetCommands(executor, context);
}

} // namespace brantel::console
