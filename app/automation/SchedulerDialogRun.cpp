#include "SchedulerDialog.h"

#include <QLocale>
#include <QTextEdit>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "ChildProcess.h"
#include "EzFlowRun.h"
#include "GameScript.h"
#include "GitExecutable.h"
#include "GitPullDialog.h"
#include "Log.h"
#include "QueuedCall.h"
#include "SchedulerReports.h"
#include "SchedulerTaskLog.h"
#include "StrText.h"

namespace brantel::automation {

using Vantorel::Log;

namespace {

QPointer<QTextEdit> executionLog;

// A background Pull that has not completed after this long is stopped and recorded as failed.
constexpr int defaultPullTimeLimitMs = 30 * 60 * 1000;
int pullTimeLimitMs = defaultPullTimeLimitMs;

void destroyExecutionLog() {
    delete executionLog.data();
}

// Runs git with the arguments and a deadline; true when it ended normally with code 0. Safe off
// the GUI thread (the git program comes from the settings' copy there).
bool gitSucceeds(const QStringList& arguments, QString* output = nullptr) {
    ChildProcessRequest request;
    request.program = resolveGitExecutable();
    request.arguments = arguments;
    request.startTimeoutMs = 10000;
    request.killWaitMs = 2000;
    const ChildProcessOutcome outcome = runChildProcess(request);
    if (output)
        *output = QString::fromUtf8(outcome.standardOutput).trimmed();
    return outcome.normalExit && outcome.exitCode == 0;
}

bool validRefName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('-')) &&
           gitSucceeds({QStringLiteral("check-ref-format"), QStringLiteral("--allow-onelevel"), name});
}

// Why a Pull must not start (its path, remote and branch reach git as positionals: a remote
// "--upload-pack=..." would run a command); empty when it may. Runs git up to three times.
QString pullRefusal(const QString& repoPath, const QString& remote, const QString& branch) {
    QString inside;
    if (repoPath.isEmpty() ||
        !gitSucceeds({QStringLiteral("-C"), repoPath, QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")},
                     &inside) ||
        inside != QLatin1String("true"))
        return QStringLiteral("Error: Path `%1` is not a git work tree; the scheduled pull was not started.").arg(repoPath);
    if (!validRefName(remote))
        return QStringLiteral("Error: Remote `%1` is empty or not a valid remote name; the scheduled pull was not started.")
            .arg(remote);
    if (!validRefName(branch))
        return QStringLiteral("Error: Branch `%1` is empty or not a valid branch name; the scheduled pull was not started.")
            .arg(branch);
    return QString();
}

// The refusal, worked out on a thread of its own while the GUI thread goes on serving events.
QString pullRefusalOffTheGuiThread(const SchedulerTask& task) {
    refreshGitSettingsSnapshot();
    QString refusal;
    QEventLoop loop;
    QThread* worker = QThread::create(
        [&refusal, path = task.repoPath, remote = task.remote, branch = task.branch] {
            refusal = pullRefusal(path, remote, branch);
        });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    return refusal;
}

QString taskName(const SchedulerTask& task) {
    return task.repository.isEmpty() ? task.repoPath : task.repository;
}

} // namespace

// One Pull in flight: the pull dialog and the task as it was when the pull started.
struct SchedulerDialog::PendingPull {
    SchedulerTask task;
    QString identity;
    QPointer<GitPullDialog> dialog;
    bool finished = false;
    // Stopped at the time limit.
    bool overTime = false;
    QPointer<QTimer> limit;
};

void SchedulerDialog::setPullTimeLimitForTesting(int milliseconds) {
    pullTimeLimitMs = milliseconds > 0 ? milliseconds : defaultPullTimeLimitMs;
}

void SchedulerDialog::recordInterruptedRuns() {
    const QDateTime now = schedulerNow();
    for (PendingPull* pending : std::as_const(pendingPulls)) {
        if (pending->finished)
            continue;
        // Its completion, should the process go on after all, records nothing more.
        pending->finished = true;
        appendHistory(pending->task, false, QString(), true);
        appendTaskLogOutput(ensureTaskLog(), QStringLiteral("Error: Pull of %1 was interrupted by the end of the "
                                                            "program; recorded as interrupted.")
                                                 .arg(taskName(pending->task)));
    }
    for (auto it = executing.cbegin(); it != executing.cend(); ++it) {
        if (pendingPulls.contains(it.key()) || interruptedRuns.contains(it.key()))
            continue;
        interruptedRuns.insert(it.key());
        recordRun(it.value(), taskList.size(), now);
        appendHistory(it.value(), false, QString(), true);
    }
    Log::infof("Scheduler: recorded the tasks still running as interrupted.\n");
}

QTextEdit* SchedulerDialog::taskLog() {
    return executionLog.data();
}

QTextEdit* SchedulerDialog::ensureTaskLog() {
    if (!executionLog) {
        executionLog = new QTextEdit;
        executionLog->setReadOnly(true);
        executionLog->setWindowTitle(QStringLiteral("Task Execution Log"));
        executionLog->resize(1024, 450);
        executionLog->show();
        // The log has no parent and lives as long as the application object.
        qAddPostRoutine(destroyExecutionLog);
    }
    return executionLog.data();
}

SchedulerDialog::~SchedulerDialog() {
    if (checkTimer)
        checkTimer->stop();
    for (PendingPull* pending : std::as_const(pendingPulls))
        delete pending;
}

void SchedulerDialog::checkAndExecuteTasks() {
    const QDateTime now = schedulerNow();
    if (!schedulerSwitchedOn())
        return;
    for (qsizetype i = 0; i < taskList.size(); ++i) {
        const SchedulerTask task = taskList.at(i); // a copy: nested passes may rebuild the list
        if (!task.enabled || now < task.startDateTime || !isSchedulerTaskDue(task, now))
            continue;
        const QString identity = task.identityKey();
        if (const auto found = running.constFind(identity); found != running.cend()) {
            if (!stillRunningLogged.value(identity)) {
                stillRunningLogged.insert(identity, true);
                const QString line = QStringLiteral("Task %1 (%2 %3) is still running since %4; it is not started again.")
                                         .arg(QString::number(task.id), task.action, taskName(task),
                                              formatSchedulerDateTime(found.value()));
                appendTaskLogOutput(ensureTaskLog(), line);
                Log::infof("Scheduler: %s\n", line.toUtf8().constData());
            }
            continue;
        }
        running.insert(identity, now);
        executing.insert(identity, task);
        QString runId;
        historyTakenOver = false;
        const bool success = executeTask(task, now, runId);
        const bool ownHistory = historyTakenOver;
        historyTakenOver = false;
        executing.remove(identity);
        if (!pendingPulls.contains(identity)) {
            running.remove(identity);
            stillRunningLogged.remove(identity);
        }
        // Recorded already, when the program's end came while it ran.
        if (interruptedRuns.remove(identity))
            continue;
        recordRun(task, i, now);
        if (!ownHistory)
            appendHistory(task, success, runId);
    }
}

void SchedulerDialog::recordRun(const SchedulerTask& task, qsizetype position, const QDateTime& now) {
    // The list may have been rebuilt while the task ran (a nested pass, Save or a status
    // report): the task is found again by its identity key, never by position alone.
    const QString identity = task.identityKey();
    qsizetype at = position < taskList.size() && taskList.at(position).identityKey() == identity ? position : -1;
    for (qsizetype i = 0; at < 0 && i < taskList.size(); ++i)
        if (taskList.at(i).identityKey() == identity)
            at = i;
    qint32 count = task.repeatCount + 1;
    if (at >= 0) {
        SchedulerTask& current = taskList[at];
        current.lastRun = now;
        current.repeatCount += 1;
        count = current.repeatCount;
        if (at < table->topLevelItemCount())
            table->topLevelItem(int(at))->setText(runCountColumn, QString::number(count));
    }
    writeRunCounts(identity, count);
}

bool SchedulerDialog::executeTask(const SchedulerTask& task, const QDateTime& now, QString& runId) {
    QTextEdit* log = ensureTaskLog();
    appendTaskLogHeader(log, task.id, taskList.size(), task.repoPath, task.remote, task.branch, task.action);
    const QString line = QStringLiteral("Executing Task (count %1), %2 > %3 %4 %5 %6 \n")
                             .arg(QString::number(task.repeatCount + 1),
                                  QLocale(QLocale::English, QLocale::UnitedStates).toString(now, QStringLiteral("ddd MMM d HH:mm:ss yyyy")),
                                  task.action, task.repoPath, task.remote, task.branch);
    Log::printf("%s", line.toUtf8().constData());
    if (task.action == QLatin1String("Pull"))
        return executePull(task, now);
    if (task.action == QLatin1String("Automation Run"))
        return executeAutomationRun(task, runId);
    appendTaskLogOutput(log, QStringLiteral("The scheduler performed no repository operation for `%1`.").arg(task.action));
    return true;
}

bool SchedulerDialog::refusePull(const SchedulerTask& task) {
    const QString refusal = pullRefusalOffTheGuiThread(task);
    if (refusal.isEmpty())
        return false;
    appendTaskLogOutput(ensureTaskLog(), refusal);
    Log::infof("Scheduler: %s\n", refusal.toUtf8().constData());
    return true;
}

bool SchedulerDialog::executePull(const SchedulerTask& task, const QDateTime& now) {
    Q_UNUSED(now);
    // "path", "remote" and "branch" reach git as positionals: a remote "--upload-pack=..." would
    // run a command.
    if (refusePull(task))
        return false;
    auto* script = new Vantorel::GameScript;
    script->addString("path", task.repoPath.toUtf8().constData());
    script->addString("remote", task.remote.toUtf8().constData());
    script->addString("branch", task.branch.toUtf8().constData());
    if (!task.key.isEmpty())
        script->addString("key", task.key.toUtf8().constData());
    auto* pending = new PendingPull;
    pending->task = task;
    pending->identity = task.identityKey();
    pendingPulls.insert(pending->identity, pending);
    // The construction starts the pull and processes events: a nested pass sees this task running.
    auto* pull = new GitPullDialog(script, this, GitPullDialog::Background);
    pending->dialog = pull;
    const QString error = pull->executionError();
    if (!error.isEmpty()) {
        pendingPulls.remove(pending->identity);
        delete pending;
        appendTaskLogOutput(ensureTaskLog(), error);
        pull->deleteLater();
        delete script;
        return false;
    }
    connect(pull, &GitPullDialog::updateTextSignal, this, [](QString text, bool) {
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        appendTaskLogOutput(ensureTaskLog(), text);
    }, Qt::QueuedConnection);
    // Queued like the output, so that the closing line follows the pull's last output.
    connect(pull, &GitPullDialog::completed, this, [this, pending] { finishPull(pending); }, Qt::QueuedConnection);
    // A pull that hangs (a remote that never answers) would keep its task running for the rest
    // of the session: past the limit it is stopped and recorded as failed.
    auto* limit = new QTimer(pull);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [pending] {
        if (pending->finished || !pending->dialog)
            return;
        pending->overTime = true;
        pending->dialog->cancelPull();
    });
    limit->start(pullTimeLimitMs);
    pending->limit = limit;
    historyTakenOver = true;
    if (pull->isCompleted())
        finishPull(pending);
    delete script;
    return true;
}

void SchedulerDialog::finishPull(PendingPull* pending) {
    if (pending->finished)
        return;
    pending->finished = true;
    if (pending->limit)
        pending->limit->stop();
    GitPullDialog* pull = pending->dialog.data();
    const bool success = pull && pull->pullSucceeded() && !pending->overTime;
    const SchedulerTask& task = pending->task;
    const QString line =
        pending->overTime
            ? QStringLiteral("Error: Pull of %1 did not finish within %2 minutes; it was stopped and recorded as failed.")
                  .arg(taskName(task))
                  .arg(pullTimeLimitMs / 60000)
        : success ? QStringLiteral("Pull of %1 finished; recorded as successful.").arg(taskName(task))
                  : QStringLiteral("Error: Pull of %1 failed; recorded as failed.").arg(taskName(task));
    appendTaskLogOutput(ensureTaskLog(), line);
    if (pending->overTime)
        Log::infof("Scheduler: %s\n", line.toUtf8().constData());
    appendHistory(task, success, QString());
    if (!task.repoPath.isEmpty())
        emit repositoryStatusRefreshRequested(task.repoPath, task.remote);
    running.remove(pending->identity);
    stillRunningLogged.remove(pending->identity);
    pendingPulls.remove(pending->identity);
    if (pull)
        pull->deleteLater();
    // Deleted after this call returns: the queued completion may still name it.
    brantel::invokeQueued(this, [pending] { delete pending; });
}

bool SchedulerDialog::executeAutomationRun(const SchedulerTask& task, QString& runId) {
    QTextEdit* log = ensureTaskLog();
    if (task.key.trimmed().isEmpty()) {
        appendTaskLogOutput(log, QStringLiteral("Automation run requires a definition id or definition file path in the "
                                                "Key / Definition column."));
        return false;
    }
    if (!automationRunServiceInstalled()) {
        appendTaskLogOutput(log, QStringLiteral("Could not locate the main window, so the automation task could not be executed."));
        return false;
    }
    AutomationRunRequest request;
    request.target = task.key.trimmed();
    request.repoPath = task.repoPath.trimmed();
    request.engine = QStringLiteral("auto");
    request.trigger = QStringLiteral("scheduler");
    appendTaskLogOutput(log, QStringLiteral("Scheduler automation request: %1").arg(request.target));
    const AutomationRunOutcome outcome = runAutomationCommand(request);
    log = ensureTaskLog();
    for (const QString& warning : outcome.warnings)
        appendTaskLogOutput(log, QStringLiteral("Warning: %1").arg(warning));
    for (const QString& error : outcome.errors)
        appendTaskLogOutput(log, QStringLiteral("Error: %1").arg(error));
    if (!outcome.accepted) {
        appendTaskLogOutput(log, QStringLiteral("Automation request was not accepted."));
        return false;
    }
    runId = outcome.runId;
    const QString summary = outcome.definitionName.trimmed().isEmpty() ? outcome.definitionId : outcome.definitionName;
    appendTaskLogOutput(log, QStringLiteral("Automation run %1 finished with status `%2` (%3).")
                                 .arg(outcome.runId.trimmed().isEmpty() ? QStringLiteral("<no-run-id>") : outcome.runId,
                                      outcome.status.trimmed().isEmpty() ? QStringLiteral("unknown") : outcome.status,
                                      summary));
    if (!outcome.repoPath.trimmed().isEmpty())
        emit repositoryStatusRefreshRequested(outcome.repoPath.trimmed(), QString());
    return outcome.ok;
}

} // namespace brantel::automation
