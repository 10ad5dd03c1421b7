#pragma once

#include <QPointer>
#include <QTreeWidget>

#include "KanbanRecords.h"

class QAction;
class QMenu;
class QPushButton;

namespace brantel::collab {

class TaskCardWidget;

// A task row of a column; the task itself lives in the row's card.
class CustomTreeWidgetItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
};

// One column of the kanban board: its name in the single header section with an add-task and a
// menu button at the header's right end, and one task card per row, loaded from the collaboration
// server by the column's uuid. It creates tasks, renames and deletes itself, and keeps at most one
// of its cards in edit mode. Every request waits in a local event loop, so each handler returns at
// once when the column went away meanwhile.
class CustomTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit CustomTreeWidget(QWidget* parent = nullptr);

    void setColumn(const KanbanColumn& column) { record = column; }
    const KanbanColumn& column() const { return record; }
    // Queries the column's tasks and appends one card per task, in reply order.
    void loadTasks();
    TaskCardWidget* cardAt(int row) const;
    // The card that has just entered edit mode; the one before it leaves edit mode.
    void setActiveCard(TaskCardWidget* card);
    TaskCardWidget* activeCard() const { return active; }
    // Starts moving the current row's card (the card's drag handle).
    void startMoveDrag();
    void renameColumn();
    void deleteColumn();

public slots:
    void onTaskClicked(QTreeWidgetItem* item, int column);
    void onTaskCardHeightChanged(QTreeWidgetItem* item);
    void onAddTaskClicked();
    void onMenuButtonClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupHeaderButtons();
    void placeHeaderButtons();
    void appendTask(const KanbanTask& task);
    void createTask(const QString& title, const QString& description, const QString& priority, const QString& status,
                    const QDate& startDate, const QDate& dueDate);

    QPushButton* addTaskButton = nullptr;
    QPushButton* menuButton = nullptr;
    QMenu* columnMenu = nullptr;
    QAction* renameAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* limitAction = nullptr;
    QPointer<TaskCardWidget> active;
    KanbanColumn record;
};

} // namespace brantel::collab
