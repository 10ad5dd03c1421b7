#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>

class QTimer;

namespace brantel::tree {
class GitTree;
}

namespace brantel::automation {

// The task scheduler. Construction loads "scheduler.json" (tasks) and "scheduler_history.json"
// (run history) from the application-data folder and arms the one-second due-task check, which
// starts 30 seconds later. Stays hidden until shown.
class SchedulerDialog : public QDialog {
    Q_OBJECT
public:
    SchedulerDialog(QWidget* parent, brantel::tree::GitTree* tree);

    const QJsonArray& tasks() const { return taskList; }

    // {"state", "total_tasks", "active_tasks", "now_display", "tasks"} over the loaded tasks.
    QJsonObject schedulerStatusJson() const;
    // The "Scheduler Status" report of the same.
    QString schedulerStatusText() const;
    const QJsonArray& history() const { return runHistory; }
    QTimer* dueTaskTimer() const { return checkTimer; }
    QTimer* startDelayTimer() const { return startTimer; }

    // Test-only: shortens the start delay and the check interval of dialogs built afterwards.
    static void setIntervalsForTesting(int startDelayMs, int checkIntervalMs);

public slots:
    void checkAndExecuteTasks();

private:
    static QJsonArray readArray(const QString& path);

    brantel::tree::GitTree* repositoryTree = nullptr;
    QJsonArray taskList;
    QJsonArray runHistory;
    QTimer* checkTimer = nullptr;
    QTimer* startTimer = nullptr;
};

} // namespace brantel::automation
