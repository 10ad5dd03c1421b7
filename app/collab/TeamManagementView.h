#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::collab {

class ProjectClient;

// The members of the kanban board's current project: role, invitation state and dates, with an
// invitation through the kanban InviteDialog. The cells' role, active flag and buttons change
// nothing on the server; each only writes a debug line. The client belongs to the board, which
// owns this window, so the window never outlives it.
class TeamManagementView : public QWidget {
    Q_OBJECT
public:
    TeamManagementView(ProjectClient* client, QWidget* parent = nullptr);

    // Rebuilds the table from the current project's members.
    void refreshMembers();

    QTreeWidget* memberTree() const { return tree; }

signals:
    void memberSelected(QTreeWidgetItem* item);
    // Declared for a later role editor; nothing emits it yet.
    void roleChangeRequested(QTreeWidgetItem* item);

public slots:
    void addMemberRequested();
    void changeRoleRequested(QTreeWidgetItem* item);
    void acceptInvitationRequested(QTreeWidgetItem* item);
    void declineInvitationRequested(QTreeWidgetItem* item);

private:
    ProjectClient* client = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* failureLabel = nullptr; // why the last member fetch failed
    QPushButton* refreshButton = nullptr;
    QPushButton* addButton = nullptr;
};

} // namespace brantel::collab
