#include "ConsoleFleetCommands.h"

#include <QJsonValue>

#include "ConsoleResult.h"
#include "RepoStatusReports.h"

namespace brantel::console {

namespace {

const int fleetFetchTimeoutSec = 60;

const QStringList& filterOrder() {
    static const QStringList keys{QStringLiteral("dirty"),   QStringLiteral("clean"),
                                  QStringLiteral("ahead"),   QStringLiteral("behind"),
                                  QStringLiteral("offline"), QStringLiteral("conflicts")};
    return keys;
}

bool holds(const QString& key, const RepoStatusSnapshot& snapshot) {
    if (key == QLatin1String("dirty"))
        return workingTreeKnown(snapshot) && !workingTreeChanges(snapshot).isEmpty();
    if (key == QLatin1String("clean"))
        return workingTreeClean(snapshot);
    if (key == QLatin1String("ahead"))
        return snapshot.ahead > 0;
    if (key == QLatin1String("behind"))
        return snapshot.behind > 0;
    if (key == QLatin1String("offline"))
        return snapshot.remote_configured && !snapshot.live_remote_accessible;
    if (key == QLatin1String("conflicts"))
        return snapshot.conflicts > 0;
    return false;
}

// What the three commands share: the repositories, the filters, the root and one collected
// entry per repository. Emits the failure itself and returns false when nothing can be listed.
struct FleetSelection {
    QStringList warnings;
    QStringList paths;
    QStringList filters;
    QString rootPath;
    QList<FleetRepoEntry> shown;
};

bool selectFleet(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context, bool find,
                 FleetSelection& selection) {
    QStringList errors;
    selection.paths = resolveConsoleRepositories(call.invocation, context.sources, errors);
    selection.filters = fleetFilterKeys(call.invocation);
    selection.rootPath = fleetRootPath(context);
    if (find && selection.filters.isEmpty())
        selection.warnings.append(
            QStringLiteral("No fleet filter was supplied, so the full fleet is shown."));
    if (!errors.isEmpty()) {
        QJsonObject data;
        data.insert(QStringLiteral("root_path"), jsonStringOrNull(selection.rootPath));
        data.insert(QStringLiteral("filters"), QJsonArray::fromStringList(selection.filters));
        emitCommandResult(call, QString(), data, QString(), selection.warnings, errors, false);
        return false;
    }
    for (const QString& path : selection.paths) {
        FleetRepoEntry entry;
        entry.ok = collectRepositoryStatus(path, entry.snapshot, entry.warnings, entry.errors);
        if (entry.ok && !workingTreeStatusWarning(entry.snapshot).isEmpty())
            entry.warnings.append(workingTreeStatusWarning(entry.snapshot));
        if (!entry.ok || matchesFleetFilters(entry.snapshot, call.invocation))
            selection.shown.append(entry);
    }
    return true;
}

bool runFleetReport(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context, bool find) {
    FleetSelection selection;
    if (!selectFleet(call, context, find, selection))
        return true;
    QJsonObject data;
    data.insert(QStringLiteral("root_path"), jsonStringOrNull(selection.rootPath));
    data.insert(QStringLiteral("filters"), QJsonArray::fromStringList(selection.filters));
    data.insert(QStringLiteral("total_repos"), static_cast<int>(selection.paths.size()));
    data.insert(QStringLiteral("shown_repos"), static_cast<int>(selection.shown.size()));
    data.insert(QStringLiteral("summary"), fleetSummaryJson(selection.shown));
    data.insert(QStringLiteral("repos"), fleetEntriesToJson(selection.shown));
    const QString text = fleetStatusText(find ? QStringLiteral("Fleet Find") : QStringLiteral("Fleet Status"),
                                         selection.rootPath, selection.shown, selection.filters,
                                         static_cast<int>(selection.paths.size()),
                                         call.invocation.hasFlag(QStringLiteral("verbose")));
    emitCommandResult(call, QString(), data, text, selection.warnings, {}, true);
    return true;
}

bool runFleetFetch(const ConsoleCommandCall& call, const ConsoleRepositoryContext& context) {
    FleetSelection selection;
    if (!selectFleet(call, context, false, selection))
        return true;
    const int timeout = resolveTimeoutOption(call.invocation, fleetFetchTimeoutSec, selection.warnings);
    const bool verbose = call.invocation.hasFlag(QStringLiteral("verbose"));
    const bool preview = call.invocation.hasFlag(QStringLiteral("dry-run"));

    QStringList lines{
        QStringLiteral("Fleet Fetch"),
        QStringLiteral("==========="),
        QStringLiteral("Root    : %1").arg(textOrDash(selection.rootPath)),
        QStringLiteral("Repos   : %1 selected / %2 total")
            .arg(selection.shown.size())
            .arg(selection.paths.size()),
        QStringLiteral("Filters : %1")
            .arg(selection.filters.isEmpty() ? QStringLiteral("none")
                                             : selection.filters.join(QStringLiteral(", "))),
    };
    int fetched = 0;
    int dryRuns = 0;
    int failed = 0;
    QJsonArray results;
    for (const FleetRepoEntry& entry : selection.shown) {
        QJsonObject item;
        item.insert(QStringLiteral("repo_path"), jsonStringOrNull(entry.snapshot.repo_path));
        item.insert(QStringLiteral("repo_name"), jsonStringOrNull(entry.snapshot.repo_name));
        QStringList entryErrors = entry.errors;
        if (!entry.ok) {
            item.insert(QStringLiteral("ok"), false);
            item.insert(QStringLiteral("status"), QStringLiteral("error"));
            ++failed;
            lines.append(QStringLiteral("error     %1  %2")
                             .arg(textOrDash(entry.snapshot.repo_name),
                                  entryErrors.isEmpty() ? QStringLiteral("Could not inspect repository")
                                                        : entryErrors.join(QStringLiteral(" | "))));
        } else {
            const QString remote = entry.snapshot.remote_name;
            const QString dashError = dashNameError(QStringLiteral("remote name"), remote);
            QStringList gitArguments{QStringLiteral("fetch")};
            if (verbose)
                gitArguments.append(QStringLiteral("--verbose"));
            if (preview)
                gitArguments.append(QStringLiteral("--dry-run"));
            const QString target = remote.isEmpty() ? QStringLiteral("all") : remote;
            if (remote.isEmpty()) {
                gitArguments.append(QStringLiteral("--all"));
                item.insert(QStringLiteral("selection_warning"),
                            QStringLiteral("No upstream remote was configured, so `--all` was used."));
            } else {
                gitArguments << QStringLiteral("--end-of-options") << remote;
            }
            item.insert(QStringLiteral("target"), target);
            QString status;
            if (!dashError.isEmpty()) {
                // A remote configured under a name git would read as an option is not fetched.
                entryErrors.append(dashError);
                item.insert(QStringLiteral("ok"), false);
                status = QStringLiteral("failed");
                ++failed;
            } else {
                const GitProcessResult result =
                    runGitProcess(entry.snapshot.repo_path, gitArguments, timeout, remote);
                item.insert(QStringLiteral("git"), gitProcessResultToJson(result));
                item.insert(QStringLiteral("ok"), result.ok);
                if (result.ok && !preview) {
                    context.refresh(entry.snapshot.repo_path);
                    status = QStringLiteral("fetched");
                    ++fetched;
                } else if (result.ok) {
                    status = QStringLiteral("dry-run");
                    ++dryRuns;
                } else {
                    status = QStringLiteral("failed");
                    ++failed;
                }
            }
            item.insert(QStringLiteral("status"), status);
            lines.append(QStringLiteral("%1  %2  %3")
                             .arg(status.leftJustified(9, QLatin1Char(' ')),
                                  textOrDash(entry.snapshot.repo_name), textOrDash(target)));
        }
        item.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(entry.warnings));
        item.insert(QStringLiteral("errors"), QJsonArray::fromStringList(entryErrors));
        results.append(item);
    }
    lines.append(
        QStringLiteral("Summary : %1 fetched, %2 dry-run, %3 failed").arg(fetched).arg(dryRuns).arg(failed));

    QJsonObject summary;
    summary.insert(QStringLiteral("fetched"), fetched);
    summary.insert(QStringLiteral("dry_run"), dryRuns);
    summary.insert(QStringLiteral("failed"), failed);
    QJsonObject data;
    data.insert(QStringLiteral("root_path"), jsonStringOrNull(selection.rootPath));
    data.insert(QStringLiteral("filters"), QJsonArray::fromStringList(selection.filters));
    data.insert(QStringLiteral("total_repos"), static_cast<int>(selection.paths.size()));
    data.insert(QStringLiteral("selected_repos"), static_cast<int>(selection.shown.size()));
    data.insert(QStringLiteral("results"), results);
    data.insert(QStringLiteral("summary"), summary);
    emitCommandResult(call, QString(), data, lines.join(QLatin1Char('\n')), selection.warnings, {},
                      failed == 0);
    return true;
}

} // namespace

QStringList fleetFilterKeys(const ConsoleInvocation& invocation) {
    QStringList keys;
    for (const QString& key : filterOrder()) {
        if (invocation.hasFlag(key))
            keys.append(key);
    }
    return keys;
}

bool matchesFleetFilters(const RepoStatusSnapshot& snapshot, const ConsoleInvocation& invocation) {
    for (const QString& key : fleetFilterKeys(invocation)) {
        if (!holds(key, snapshot))
            return false;
    }
    return true;
}

QJsonObject fleetSummaryJson(const QList<FleetRepoEntry>& entries) {
    int dirty = 0;
    int ahead = 0;
    int behind = 0;
    int offline = 0;
    int conflicts = 0;
    int errors = 0;
    for (const FleetRepoEntry& entry : entries) {
        if (!entry.ok) {
            ++errors;
            continue;
        }
        dirty += holds(QStringLiteral("dirty"), entry.snapshot) ? 1 : 0;
        ahead += holds(QStringLiteral("ahead"), entry.snapshot) ? 1 : 0;
        behind += holds(QStringLiteral("behind"), entry.snapshot) ? 1 : 0;
        offline += holds(QStringLiteral("offline"), entry.snapshot) ? 1 : 0;
        conflicts += holds(QStringLiteral("conflicts"), entry.snapshot) ? 1 : 0;
    }
    QJsonObject summary;
    summary.insert(QStringLiteral("dirty"), dirty);
    summary.insert(QStringLiteral("ahead"), ahead);
    summary.insert(QStringLiteral("behind"), behind);
    summary.insert(QStringLiteral("offline"), offline);
    summary.insert(QStringLiteral("conflicts"), conflicts);
    summary.insert(QStringLiteral("errors"), errors);
    return summary;
}

QJsonArray fleetEntriesToJson(const QList<FleetRepoEntry>& entries) {
    QJsonArray array;
    for (const FleetRepoEntry& entry : entries) {
        QJsonObject json;
        json.insert(QStringLiteral("ok"), entry.ok);
        json.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(entry.warnings));
        json.insert(QStringLiteral("errors"), QJsonArray::fromStringList(entry.errors));
        json.insert(QStringLiteral("repo_path"), jsonStringOrNull(entry.snapshot.repo_path));
        json.insert(QStringLiteral("repo_name"), jsonStringOrNull(entry.snapshot.repo_name));
        if (entry.ok)
            json.insert(QStringLiteral("context"), repoStatusToJson(entry.snapshot));
        array.append(json);
    }
    return array;
}

void installConsoleFleetCommands(ConsoleExecutor& executor, const ConsoleRepositoryContext& context) {
    executor.setHandler(QStringLiteral("fleet status"), [context](const ConsoleCommandCall& call) {
        return runFleetReport(call, context, false);
    });
    executor.setHandler(QStringLiteral("fleet find"), [context](const ConsoleCommandCall& call) {
        return runFleetReport(call, context, true);
    });
    // The filter words of fleetFilterKeys, "clean" among them, which the usage lines leave out.
    for (const char* name : {"fleet status", "fleet find"})
        executor.acceptOptions(QLatin1String(name), filterOrder());
    executor.setHandler(QStringLiteral("fleet fetch"),
                        [context](const ConsoleCommandCall& call) { return runFleetFetch(call, context); });
}

} // namespace brantel::console
