#pragma once

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include "SchedulerTask.h"

class QCheckBox;
class QLabel;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::tree {
class GitTree;
}

namespace brantel::automation {

// The task scheduler: the window where tasks are edited, and the one-second check that runs the
// due ones (Pulls in the background, Automation Runs through the run service) whether the window
// is shown or not. Construction reads "scheduler.json" into the rows and
// "scheduler_history.json" into the history; the first check comes about 31 seconds later.
// GUI thread only.
class SchedulerDialog : public QDialog {
    Q_OBJECT
public:
    SchedulerDialog(QWidget* parent, brantel::tree::GitTree* tree);
    ~SchedulerDialog() override;

    void addTaskRow(bool enabled, const QString& repository, const QString& repoPath, const QString& remote,
                    const QString& branch, const QString& key, const QString& repeatability, int interval,
                    const QString& action, const QDateTime& start, const QString& runCount);
    void addImportedRepositories(QTreeWidget* list, const QString& repeatability, const QString& action, int interval,
                                 bool autoIncrement, int offsetSeconds);

    // The files (both in the application-data folder in the product).
    void loadTasks(const QString& path);
    bool saveTasks(const QString& path);
    void loadHistory(const QString& path);
    bool saveHistory(const QString& path);
    void appendHistory(const SchedulerTask& task, bool success, const QString& runId, bool interrupted = false);
    // For the end of the program: every task still executing (a Pull in the background, an
    // Automation Run serving events) gets its history entry now, marked interrupted, and counts
    // as run, so that after a restart it is not due again too soon. The window's close and quit
    // paths call it right before the process ends.
    void recordInterruptedRuns();

    // Rebuilds the task list from the rows, carrying over last runs and counts by identity key.
    void collectTasks();
    // Runs one task; the success the history records. A Pull that started returns true and
    // records its own history entry, with the pull's real result, when it completes.
    bool executeTask(const SchedulerTask& task, const QDateTime& now, QString& runId);

    // Both rebuild the task list first.
    QJsonObject schedulerStatusJson();
    QString schedulerStatusText();

    const QList<SchedulerTask>& tasks() const { return taskList; }
    const QList<SchedulerHistoryEntry>& history() const { return historyList; }
    QTreeWidget* taskTable() const { return table; }
    // Says why Save refused the rows; hidden while there is nothing to say.
    QLabel* refusalLabel() const { return refusal; }
    QCheckBox* enableBox() const { return enableCheck; }
    QTimer* dueTaskTimer() const { return checkTimer; }
    QTimer* startDelayTimer() const { return startTimer; }
    // The process's one Task Execution Log; null before the first execution.
    static QTextEdit* taskLog();
    // Identity keys of the tasks executing now, with their start times.
    const QHash<QString, QDateTime>& runningTasks() const { return running; }

    // The table's "Run Count" column.
    static constexpr int runCountColumn = 11;

    // Test-only: shortens the start delay and the check interval of dialogs built afterwards.
    static void setIntervalsForTesting(int startDelayMs, int checkIntervalMs);
    // Test-only: the time a background Pull may take before it is stopped (30 minutes); 0 restores it.
    static void setPullTimeLimitForTesting(int milliseconds);

signals:
    void repositoryStatusRefreshRequested(const QString& repoPath, const QString& remoteName);

public slots:
    void importRepositories();
    void addTask();
    void deleteSelectedTasks();
    void onSaveButtonClicked();
    void checkAndExecuteTasks();

private:
    struct PendingPull;

    void setAllEnabled(bool enabled);
    void reloadRows();
    // False, with the first bad field marked and the reason shown, when a row's interval is not a
    // whole number of at least 1.
    bool intervalsAccepted();
    QJsonArray rowsAsArray() const;
    void recordRun(const SchedulerTask& task, qsizetype position, const QDateTime& now);
    void writeRunCounts(const QString& identity, qint32 count);
    bool executePull(const SchedulerTask& task, const QDateTime& now);
    bool executeAutomationRun(const SchedulerTask& task, QString& runId);
    bool refusePull(const SchedulerTask& task);
    void finishPull(PendingPull* pending);
    static QTextEdit* ensureTaskLog();
    static QString tasksFilePath();
    static QString historyFilePath();

    QTreeWidget* table = nullptr;
    QLabel* refusal = nullptr;
    QCheckBox* enableCheck = nullptr;
    QTimer* checkTimer = nullptr;
    QTimer* startTimer = nullptr;
    QList<SchedulerTask> taskList;
    QList<SchedulerHistoryEntry> historyList;
    QPointer<brantel::tree::GitTree> repositoryTree;
    QString buttonStyle;

    // The rows as last read from or written to "scheduler.json": a run rewrites the file from
    // these with its new count, never from unsaved edits.
    QJsonArray savedRows;
    // Tasks executing (an Automation Run inside the dispatcher, a Pull until it completes), by
    // identity key: a nested pass never starts one again.
    QHash<QString, QDateTime> running;
    QHash<QString, bool> stillRunningLogged;
    QHash<QString, PendingPull*> pendingPulls;
    // The tasks executing now, by identity key, for recordInterruptedRuns; and those it recorded,
    // whose bookkeeping a pass that resumes after it must not repeat.
    QHash<QString, SchedulerTask> executing;
    QSet<QString> interruptedRuns;
    // Set by a Pull that started: it writes its own history entry when it completes.
    bool historyTakenOver = false;
};

} // namespace brantel::automation
