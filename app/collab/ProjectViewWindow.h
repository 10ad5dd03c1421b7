#pragma once

#include <QWidget>

class QPushButton;
class QTableWidget;

namespace brantel::collab {

// The collaboration server's project list (Project Name, Description, Ownership Status) with
// add and delete. Shown by the caller.
class ProjectViewWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProjectViewWindow(QWidget* parent = nullptr);

    QTableWidget* projectTable() const { return table; }

private:
    QTableWidget* table = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* deleteButton = nullptr;
};

} // namespace brantel::collab
