#pragma once

#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <optional>

#include "KanbanRecords.h"
#include "KanbanWaits.h"

class QAction;
class QElapsedTimer;
class QDrag;
class QMenu;
class QPushButton;

namespace brantel::collab {

class TaskCardWidget;

// Runs a started card drag to its end and returns the action its drop took (IgnoreAction when
// nothing took it); it lets the drag object go as QDrag::exec does. The columns use QDrag::exec;
// the platform's drag loop cannot be driven by tests, so they set a runner that delivers scripted
// drag events to the target columns. An empty runner restores QDrag::exec.
using KanbanDragRunner = std::function<Qt::DropAction(QDrag* drag, Qt::DropActions supported)>;
void setKanbanDragRunner(KanbanDragRunner runner);

// A task row of a column; the task itself lives in the row's card, or, until the row is first
// near the view, here.
class CustomTreeWidgetItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    std::optional<KanbanTask> unbuilt;
};

// One column of the kanban board: its name in the single header section with an add-task and a
// menu button at the header's right end, and one task card per row, loaded from the collaboration
// server by the column's uuid. It creates tasks, renames and deletes itself, and keeps at most one
// of its cards in edit mode. Every request waits in a local event loop, through which the column
// is kept (KanbanWait): a release asked for meanwhile comes once the wait is over. A card is made when its row first comes near the
// view (or is asked for): a column of hundreds of tasks shows at once.
//
// Cards move by drag and drop: the dragged card's row leaves its column while the drag runs, the
// column under the pointer shows an empty placeholder row where the card would land, and a drop
// asks the server to move the task there. A refused move, or a drop that no column of a board
// took, puts the card back where it was.
class CustomTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit CustomTreeWidget(QWidget* parent = nullptr);
    ~CustomTreeWidget() override;

    void setColumn(const KanbanColumn& column) { record = column; }
    const KanbanColumn& column() const { return record; }
    // Queries the column's tasks and appends one row per task, in reply order.
    void loadTasks();
    // The row's card, made now (whole, with its buttons) when it was not yet; null for a row
    // without a task.
    TaskCardWidget* cardAt(int row) const;
    // The row's task, without making its card.
    std::optional<KanbanTask> taskAt(int row) const;
    // How many rows have their card made.
    int builtCards() const;
    // True while cards of rows in view are still to be made (in slices, between events).
    bool cardsPending() const;
    // Makes cards of rows in view until the slice's time is up; true when none is left.
    bool buildCardSlice(const QElapsedTimer& slice);
    // The card that has just entered edit mode; the one before it leaves edit mode.
    void setActiveCard(TaskCardWidget* card);
    TaskCardWidget* activeCard() const { return active; }
    // Starts moving the current row's card with the move action only (the card's drag handle).
    void startMoveDrag();
    // Takes the drop placeholder out of the column when it is in it.
    void removePlaceholder();
    QTreeWidgetItem* dropPlaceholder() const { return placeholder; }
    void renameColumn();
    void deleteColumn();

public slots:
    void onTaskClicked(QTreeWidgetItem* item, int column);
    void onTaskCardHeightChanged(QTreeWidgetItem* item);
    void onAddTaskClicked();
    void onMenuButtonClicked();
    void updatePlaceholderPosition(QTreeWidgetItem* itemUnderMouse, int height, bool above);
    void insertDroppedItem(QWidget* sourceWidget, QTreeWidgetItem* itemUnderMouse, bool above);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setupHeaderButtons();
    void placeHeaderButtons();
    void appendTask(const KanbanTask& task);
    // Gives row a new card for task, as the row's item widget.
    void attachCard(QTreeWidgetItem* row, const KanbanTask& task);
    // Makes the card of a row that has none yet.
    TaskCardWidget* ensureCard(QTreeWidgetItem* row);
    // Makes the cards of the rows in view, a slice at a time, each after the current event.
    void buildVisibleCards();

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
    QTreeWidgetItem* placeholder = nullptr; // owned while it is out of the tree
    QTreeWidgetItem* draggedRow = nullptr;  // owned while its drag runs
    QPointer<QWidget> placeholderWidget;
    int rowHeightGuess = 0; // of a row whose card is not made yet: the first card's height
    bool rowHeightSettled = false; // the guess is the height of a card laid out
    friend class KanbanWait;
    WaitHold waitHold;
};

} // namespace brantel::collab
