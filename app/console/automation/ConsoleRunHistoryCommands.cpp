#include <QFileInfo>
#include <QJsonArray>

#include "AutomationRunHistory.h"
#include "AutomationRunReports.h"
#include "AutomationRunStore.h"
#include "ConsoleAutomationSupport.h"

namespace brantel::console {

using namespace automation;

namespace {

QJsonArray summariesJson(const QList<AutomationRunSummary>& runs) {
    QJsonArray array;
    for (const AutomationRunSummary& run : runs)
        array.append(run.toJson());
    return array;
}

bool runListing(const ConsoleCommandCall& call, const ConsoleAutomationContext& context, bool activeOnly) {
    AutomationCommandState state = automationCommandState(call, context, false);
    const int limit = resolveLimitOption(call.invocation, state.warnings, 10);
    const QList<AutomationRunSummary> runs = activeOnly ? listActiveAutomationRuns(limit) : listAutomationRuns(limit);
    QJsonObject data;
    data.insert(QStringLiteral("limit"), limit);
    data.insert(QStringLiteral("runs"), summariesJson(runs));
    data.insert(QStringLiteral("run_artifacts"), automationRunLayout(QString()));
    // Runs that all ended are not "no runs recorded".
    const QString emptyText = activeOnly && runs.isEmpty() && !listAutomationRuns(1).isEmpty()
                                  ? QStringLiteral("No automation run is active.")
                                  : QString();
    emitCommandResult(call, state.repoPath, data, automationRunsText(runs, emptyText), state.warnings, state.errors,
                      true);
    return true;
}

bool runRuns(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    return runListing(call, context, false);
}

bool runActive(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    return runListing(call, context, true);
}

// The shared start of trace and cancel: the target, its warnings and the first inspection.
QString runTarget(const ConsoleCommandCall& call, AutomationCommandState& state, const char* fallback,
                  const char* fallbackWarning) {
    QString target = firstArgument(call);
    if (target.isEmpty()) {
        target = QLatin1String(fallback);
        state.warnings.append(QLatin1String(fallbackWarning));
    } else if (call.invocation.arguments.size() > 1) {
        state.warnings.append(QStringLiteral("Only the first positional argument is used as the automation run target."));
    }
    return target;
}

void addRun(QJsonObject& data, const AutomationRunInspection& inspection) {
    data.insert(QStringLiteral("run"), inspection.toJson());
    data.insert(QStringLiteral("run_artifacts"), automationRunLayout(inspection.summary.runId));
}

bool runTrace(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    AutomationCommandState state = automationCommandState(call, context, false);
    const QString target = runTarget(call, state, "latest", "No run id was provided, so the latest automation run was selected.");
    AutomationRunInspection inspection;
    QString error;
    if (!inspectAutomationRun(target, inspection, &error))
        state.errors.append(error);
    QJsonObject data;
    data.insert(QStringLiteral("requested_target"), jsonStringOrNull(target));
    QString text;
    if (!state.errors.isEmpty()) {
        data.insert(QStringLiteral("run_artifacts"), automationRunLayout(QString()));
    } else {
        addRun(data, inspection);
        text = automationTraceText(inspection, verboseFlag(call));
    }
    emitCommandResult(call, state.repoPath, data, text, state.warnings, state.errors, state.errors.isEmpty());
    return true;
}

// A cancel marker goes only into the runs-root folder of the run that was read: a bundle copied
// elsewhere, or a manifest naming another place or no run id of the store's form, gets none.
QString cancelPlacementError(const AutomationRunInspection& inspection) {
    const QString runId = inspection.summary.runId;
    const QString stored = QFileInfo(automationRunDirectory(runId)).canonicalFilePath();
    const QString read = QFileInfo(inspection.directory).canonicalFilePath();
    if (!isAutomationRunId(runId) || stored.isEmpty() || stored != read)
        return QStringLiteral("Automation run `%1` is not stored in `%2`; no cancel request was written.")
            .arg(runId, automationRunsRootPath());
    return QString();
}

bool runCancel(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    AutomationCommandState state = automationCommandState(call, context, false);
    const QString target =
        runTarget(call, state, "active", "No run id was provided, so the most recent active automation run was selected.");
    AutomationRunInspection inspection;
    QString error;
    if (!inspectAutomationRun(target, inspection, &error))
        state.errors.append(error);
    if (state.errors.isEmpty()) {
        const AutomationRunSummary& run = inspection.summary;
        static const QStringList active{QStringLiteral("running"), QStringLiteral("pending"), QStringLiteral("cancelling")};
        if (!active.contains(run.status)) {
            state.errors.append(
                QStringLiteral("Automation run `%1` is not active; current status is `%2`.").arg(run.runId, run.status));
        } else if (run.cancelRequested) {
            state.warnings.append(QStringLiteral("Automation run `%1` already has a cancel request.").arg(run.runId));
        } else if (const QString placement = cancelPlacementError(inspection); !placement.isEmpty()) {
            state.errors.append(placement);
        } else if (QString cancelError; requestAutomationCancel(run.runId, &cancelError)) {
            state.warnings.append(QStringLiteral("Cancel requested for automation run `%1`.").arg(run.runId));
        } else {
            state.errors.append(cancelError);
        }
    }
    if (state.errors.isEmpty()) {
        AutomationRunInspection again;
        QString againError;
        if (inspectAutomationRun(inspection.directory, again, &againError))
            inspection = again;
        else if (!againError.trimmed().isEmpty())
            state.warnings.append(againError);
    }
    QJsonObject data;
    data.insert(QStringLiteral("requested_target"), jsonStringOrNull(target));
    if (inspection.summary.runId.isEmpty())
        data.insert(QStringLiteral("run_artifacts"), automationRunLayout(QString()));
    else
        addRun(data, inspection);
    const QString text = state.errors.isEmpty() ? automationTraceText(inspection, verboseFlag(call)) : QString();
    emitCommandResult(call, state.repoPath, data, text, state.warnings, state.errors, state.errors.isEmpty());
    return true;
}

} // namespace

void installRunHistoryCommands(ConsoleExecutor& executor, const ConsoleAutomationContext& context) {
    const std::pair<const char*, AutomationHandler> commands[] = {{"automation runs", runRuns},
                                                                  {"automation active", runActive},
                                                                  {"automation trace", runTrace},
                                                                  {"automation cancel", runCancel}};
    for (const auto& [name, handler] : commands) {
        bindAutomationHandler(executor, context, name, handler);
        // Each reads `--repo` (automationCommandState).
        executor.acceptOptions(QLatin1String(name), {QStringLiteral("repo")});
    }
}

} // namespace brantel::console
