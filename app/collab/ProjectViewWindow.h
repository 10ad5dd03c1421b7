#pragma once

#include <QMainWindow>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::collab {

// The account's projects on the collaboration server (name, description, "Owner" or "Shared"),
// loaded once when the window is built, with add and delete. Every action goes through a
// ProjectClient made for it, which reports its own failures.
class ProjectViewWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ProjectViewWindow(QWidget* parent = nullptr);

    QTreeWidget* projectTree() const { return tree; }

private slots:
    void onAddProjectClicked();
    void onDeleteProjectClicked();
    void onProjectSelected(QTreeWidgetItem* item, int column);

private:
    QTreeWidget* tree = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* deleteButton = nullptr;
};

} // namespace brantel::collab
