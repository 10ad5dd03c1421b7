#pragma once

#include <QMap>
#include <QWidget>

#include "KanbanWaits.h"
#include "ProjectClient.h"

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace brantel::collab {

class CustomTreeWidget;
struct KanbanBoardExport;

// The kanban board window: a project selector, the selected project's columns side by side, and
// the board's actions (add a project, a column, invite a user, the project and team windows). The
// data lives on the collaboration server; the board's ProjectClient fetches the projects once and
// holds the shown project's uuid. Every request waits in a local event loop while the GUI goes
// on; through it the board is kept (KanbanWait), so that closing the board window, which frees
// it, takes effect once the waits of the board, its columns and its cards are over.
class KanbanView : public QWidget {
    Q_OBJECT
public:
    explicit KanbanView(QWidget* parent = nullptr);

    QString currentProjectName() const;
    QString currentProjectUuid() const { return projects.currentProjectUuid(); }
    // The column widgets in the columns row, left to right.
    QList<CustomTreeWidget*> columnWidgets() const;

    void exportCsv();
    void exportLatex();
    void exportPdf();

protected:
    bool event(QEvent* event) override;

private slots:
    void onColumnAdded();
    void onProjectChanged();
    void showSettingsMenu();

private:
    void setupToolbar(QHBoxLayout* toolbar);
    void loadProjects();
    void addProject();
    void inviteUser();
    CustomTreeWidget* appendColumn(const KanbanColumn& column);
    // The selected project's record and shown cards; false, after the box, when there is none.
    bool exportedBoard(KanbanBoardExport* board);
    void exportText(const char* extension, const QString& format);

    QComboBox* projectSelector = nullptr;
    QPushButton* addColumnButton = nullptr;
    QPushButton* addUserButton = nullptr;
    QPushButton* settingsButton = nullptr;
    QLineEdit* searchField = nullptr;
    ProjectClient projects;
    // Keyed by display name: the name, with " (Shared)" for a project another account shares.
    QMap<QString, KanbanProject> projectMap;
    QHBoxLayout* columnsRow = nullptr;
    int rebuilds = 0; // onProjectChanged's count, so that an older rebuild knows it was overtaken
    friend class KanbanWait;
    WaitHold waitHold;
};

} // namespace brantel::collab
