/*
 * Executes an automation definition as a straight list: its nodes run one after another on the
 * calling thread, and each leaves a step in the run record. Before each node a monitor looks for a
 * cancel request and a passed time limit, and its answer decides whether that node starts; nothing
 * here interrupts a node already under way. The record's status text steers the loop, which goes
 * on only while it is "running" or "pending". settleAutomationRun comes after the engine, turning
 * a status that is still active into a final one.
 */
#include "AutomationJsonRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "AutomationCatalog.h"
#include "AutomationHostActions.h"
#include "AutomationRunStore.h"
#include "ConsoleRepoSupport.h"
#include "ConsoleResult.h"
#include "RepoStatusReports.h"

namespace brantel::automation {

using namespace brantel::console;

namespace {

const qint64 heartbeatMs = 250;

bool isActiveStatus(const QString& status) {
    return status == QLatin1String("running") || status == QLatin1String("pending");
}

// A status from this list is not overwritten by a later poll, so the first cause of a stop stands.
// A run that has timed out stays "timed-out" even if a cancel request follows.
bool isFinalStopStatus(const QString& status) {
    return status == QLatin1String("cancelled") || status == QLatin1String("timed-out") ||
           status == QLatin1String("failed");
}

// The read-only repository actions of the runner, over a status read of the step's repository.
void runRepositoryAction(const QString& actionId, const QString& repoPath, AutomationStepRecord& step) {
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
    const bool opened = collectRepositoryStatus(repoPath, snapshot, warnings, errors);
    step.warnings.append(warnings);
    // The warnings are already taken over at this point, so they are kept even when the read
    // fails; output and summary then stay untouched.
    if (!opened) {
        step.errors.append(errors);
        return;
    }
    readRepositoryAction(actionId, snapshot, step.output, step.summary, step.warnings);
}

// Passes the node through its gates in order: known action, read-only, repository present, then
// the branch for its id. The outcome is left in `step`, and a gate that stops the node returns
// before any work is done.
void evaluateNode(const AutomationNode& node, AutomationRunRecord& record, const QString& runRepoPath,
                  const AutomationRunContext& context, AutomationStepRecord& step) {
    const AutomationActionSpec* action = findAutomationAction(node.type);
    if (!action) {
        step.status = AutomationStepStatus::Error;
        step.errors.append(QStringLiteral("No built-in automation action matched `%1`.").arg(node.type));
        return;
    }
    // This comes before the repository check, so a dry run announces a changing action even
    // without a repository. Read-only actions pass in both modes: a dry run really executes them.
    if (action->safety != ReadOnly) {
        if (record.dryRun) {
            step.status = AutomationStepStatus::Skipped;
            step.summary = QStringLiteral("Would execute `%1` during a non-read-only runner phase.").arg(action->id);
        } else {
            step.status = AutomationStepStatus::Error;
            step.errors.append(QStringLiteral("Phase 4B currently executes read-only actions only. `%1` is `%2`.")
                                   .arg(action->id, automationSafetyName(action->safety)));
        }
        return;
    }
    // The node's own path wins over the run's. A missing or non-text value reads as empty and
    // falls back to the run's repository.
    QString repoPath = cleanAutomationPath(node.config.value(QStringLiteral("repo_path")).toString());
    if (repoPath.isEmpty())
        repoPath = runRepoPath;
    if (action->repoScoped && repoPath.isEmpty()) {
        step.errors.append(
            QStringLiteral("Action `%1` requires a repository context. Pass `--repo` or set `config.repo_path`.")
                .arg(action->id));
        return;
    }
    const QString& id = action->id;
    if (id == QLatin1String("console.output")) {
        // A message goes to three places: the step's output, the record's collected text and the
        // console. A missing one gives a warning, not an error.
        const QString message = node.config.value(QStringLiteral("message")).toString().trimmed();
        if (message.isEmpty()) {
            step.warnings.append(QStringLiteral("`console.output` had no `config.message`."));
            step.summary = QStringLiteral("No console message was configured.");
        } else {
            step.output.insert(QStringLiteral("message"), message);
            step.summary = message;
            record.stdout.append(message);
            printConsoleText(message);
        }
        // Handled apart from the message, so it is kept even when there is none. Only a JSON
        // object is taken; an array or a plain text is ignored.
        const QJsonValue json = node.config.value(QStringLiteral("json"));
        if (json.isObject())
            step.output.insert(QStringLiteral("json"), json);
    } else if (id == QLatin1String("scheduler.status")) {
        if (context.schedulerStatusJson) {
            step.output = context.schedulerStatusJson();
            step.summary = QStringLiteral("Captured scheduler status.");
        } else {
            step.errors.append(QStringLiteral("The scheduler is not available in this run; it needs the main window."));
        }
    } else if (id == QLatin1String("repo.status") || id == QLatin1String("sync.status") ||
               id == QLatin1String("remote.list") || id == QLatin1String("branch.list")) {
        runRepositoryAction(id, repoPath, step);
    } else {
        // Reached by a read-only action that the catalog knows but no branch above handles. A new
        // catalog entry therefore needs its own branch here.
        step.errors.append(QStringLiteral("Action `%1` is registered but not implemented in the Phase 4B runner yet.").arg(id));
    }
}

} // namespace

qint64 automationClockMs(const AutomationRunContext& context) {
    if (context.clockMs)
        return context.clockMs();
    // Started once, at the first call without a clock in the context, and shared from then on. The
    // value counts from that moment, so only differences between two readings mean anything.
    static QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return steady.elapsed();
}

// Has to read the same clock that gave runStartMs, or the elapsed time is meaningless.
qint64 AutomationRunMonitor::nowMs() const {
    return context ? automationClockMs(*context) : automationClockMs(AutomationRunContext());
}

bool AutomationRunMonitor::poll(bool forceWrite) {
    record->lastUpdatedAtUtc = automationUtcNow();
    const qint64 now = nowMs();
    // Cancel is tested before the time limit, so a run that meets both in the same poll ends as
    // "cancelled".
    if (isAutomationCancelRequested(record->runId)) {
        record->cancelRequested = true;
        if (!isFinalStopStatus(record->status)) {
            record->status = QStringLiteral("cancelled");
            record->endReason = QStringLiteral("cancel-requested");
        }
        // The flag lives outside the monitor and serves both branches, so repeated polls add a
        // single notice for the whole run.
        if (!*stopNoticeAdded) {
            record->warnings.append(QStringLiteral("Automation run `%1` was cancelled by request.").arg(record->runId));
            *stopNoticeAdded = true;
        }
    } else if (record->timeoutSec >= 1 && now - runStartMs > qint64(record->timeoutSec) * 1000) {
        if (!isFinalStopStatus(record->status)) {
            record->status = QStringLiteral("timed-out");
            record->endReason = QStringLiteral("timeout");
        }
        if (!*stopNoticeAdded) {
            record->errors.append(
                QStringLiteral("Automation run `%1` timed out after %2 seconds.").arg(record->runId).arg(record->timeoutSec));
            *stopNoticeAdded = true;
        }
    }
    if (forceWrite || now - *lastWriteMs >= heartbeatMs) {
        QString error;
        // A failed status write does not stop the run; its text becomes a warning in the outcome,
        // if there is one.
        if (!record->writeProgressBundle(&error) && !error.trimmed().isEmpty() && outcome)
            outcome->warnings.append(error);
        *lastWriteMs = nowMs();
    }
    return isActiveStatus(record->status);
}

void runJsonAutomationDefinition(AutomationRunRecord& record, const AutomationDefinition& definition,
                                 const QString& repoPath, const AutomationRunContext& context,
                                 AutomationRunOutcome& outcome) {
    // The monitor only points at these locals, so it must not outlive this function.
    bool stopNoticeAdded = false;
    AutomationRunMonitor monitor;
    monitor.record = &record;
    monitor.stopNoticeAdded = &stopNoticeAdded;
    monitor.context = &context;
    monitor.runStartMs = automationClockMs(context);
    qint64 lastWrite = monitor.runStartMs;
    monitor.lastWriteMs = &lastWrite;
    monitor.outcome = &outcome;

    if (!definition.connections.isEmpty())
        record.warnings.append(QStringLiteral(
            "Phase 4B runner currently executes nodes in definition order and does not apply explicit connection routing yet."));
    const QString backend = definition.authoringBackend.trimmed().toLower();
    if (backend != QLatin1String("json") && backend != QLatin1String("ezflow") && backend != QLatin1String("ir"))
        record.warnings.append(
            QStringLiteral("This Phase 4B slice runs imported/shared Automation IR semantics for non-Ez source backends."));

    for (int i = 0; i < definition.nodes.size(); ++i) {
        if (!monitor.poll(false))
            break;
        // Gives waiting events up to about 5 ms, so their handlers can run in the middle of the
        // run, between two nodes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const AutomationNode& node = definition.nodes[i];
        AutomationStepRecord step;
        // A blank id is replaced by the node's position counted from one: the third node becomes
        // "step_3".
        step.nodeId = node.id.trimmed().isEmpty() ? QStringLiteral("step_%1").arg(i + 1) : node.id.trimmed();
        step.nodeType = node.type;
        step.title = node.title;
        QElapsedTimer stepTimer;
        stepTimer.start();
        evaluateNode(node, record, repoPath, context, step);
        step.durationMs = stepTimer.elapsed();
        // Copied first because the step is moved in the same call; its own id could already be
        // gone when the key is read.
        const QString key = step.nodeId;
        record.addStep(key, std::move(step));
        // Forced, so that the finished step shows in the files at once. The answer is not needed:
        // the next turn polls again, and after the last node the settling reads the status.
        monitor.poll(true);
    }
}

void settleAutomationRun(AutomationRunRecord& record) {
    // Cancelled and timed-out runs are never ok, whatever their errors. This precedes the block
    // below, which derives status and reason from it.
    record.ok = record.errors.isEmpty() && record.status != QLatin1String("cancelled") &&
                record.status != QLatin1String("timed-out");
    // A stop keeps its own status and reason. A run still active becomes "failed" if it has
    // errors, even as a dry run; without errors it is "dry-run" or "succeeded".
    if (isActiveStatus(record.status)) {
        record.status = !record.ok       ? QStringLiteral("failed")
                        : record.dryRun ? QStringLiteral("dry-run")
                                        : QStringLiteral("succeeded");
        record.endReason = record.ok ? QStringLiteral("completed") : QStringLiteral("error");
    }
    record.finishedAtUtc = automationUtcNow();
    record.lastUpdatedAtUtc = record.finishedAtUtc;
}

} // namespace brantel::automation
