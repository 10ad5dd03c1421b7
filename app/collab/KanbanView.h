#pragma once

#include <QWidget>

class QListWidget;

namespace brantel::collab {

// The kanban board window: one column per task state.
class KanbanView : public QWidget {
    Q_OBJECT
public:
    explicit KanbanView(QWidget* parent = nullptr);

    int columnCount() const;
    QListWidget* column(int index) const;

private:
    QListWidget* columns[3] = {nullptr, nullptr, nullptr};
};

} // namespace brantel::collab
