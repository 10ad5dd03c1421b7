#pragma once

#include <QTreeWidget>

#include "KanbanRecords.h"

namespace brantel::collab {

// One column of the kanban board: its name in the single header section and one row per task,
// loaded from the collaboration server by the column's uuid. The rows show the task titles; the
// task cards, the header's buttons and drag and drop are not built yet.
class CustomTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit CustomTreeWidget(QWidget* parent = nullptr);

    void setColumn(const KanbanColumn& column) { record = column; }
    const KanbanColumn& column() const { return record; }
    // Queries the column's tasks and appends one row per task, in reply order.
    void loadTasks();

private:
    KanbanColumn record;
};

} // namespace brantel::collab
