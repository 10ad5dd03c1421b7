#pragma once

#include <QJsonArray>
#include <QString>
#include <QWidget>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel {

// The list of project records in "recent_projects.json" of the process's current folder. It
// only marks, pins, removes and clears records; it never adds one and never opens a repository.
class RecentProjectsWindow : public QWidget {
    Q_OBJECT
public:
    explicit RecentProjectsWindow(QWidget* parent = nullptr);

private slots:
    void onOpenClicked();
    void onRemoveClicked();
    void onClearAllClicked();
    void onPinClicked();
    void onItemChanged(QTreeWidgetItem* row, int column);
    // Present but inert: how records would be ordered by stars is not settled.
    void onSortByStars();

private:
    void buildUi();
    void loadProjects();
    void refreshList();
    void saveProjects();
    void touchProject(QString repoPath);
    // The first record whose "repoPath" is exactly path, else -1.
    int indexOf(const QString& repoPath) const;
    // The current row's path; empty when there is no current row.
    bool currentPath(QString& path) const;

    QTreeWidget* projectTree = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* clearAllButton = nullptr;
    QPushButton* pinButton = nullptr;
    QPushButton* sortByStarsButton = nullptr;
    QJsonArray projects;
};

} // namespace brantel
