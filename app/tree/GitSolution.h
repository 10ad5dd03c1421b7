#pragma once

#include <QWidget>

#include <vector>

#include "Stash.h"

class Corvane;
class QCommandLinkButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::tree {

// The explorer's side panel: local and remote branches, stashes, tags, sub-repositories and
// submodules of the explorer's repository, each a section that opens and closes. GUI thread
// only.
class GitSolution : public QWidget {
    Q_OBJECT
public:
    explicit GitSolution(QWidget* parent = nullptr);

    void setExplorer(Corvane* explorer);
    // Empties every section; open sections stay open.
    void clear();
    // Re-reads every open section from the explorer; closed ones stay closed.
    void updateRefs();

private slots:
    void local_clicked(bool checked);
    void remote_clicked(bool checked);
    void staches_clicked(bool checked);
    void tags_clicked(bool checked);
    void sub_repositories_clicked(bool checked);
    void sub_modules_clicked(bool checked);

private:
    struct Section {
        QCommandLinkButton* button = nullptr;
        QTreeWidget* tree = nullptr;
    };
    Section addSection(const char* name, const char* text, const char* icon, const char* treeName);
    // Rows of the references whose names start with prefix (or, for none, neither prefix).
    void fillReferences(QTreeWidget* tree, const char* prefix);
    void onStashClicked(QTreeWidgetItem* item);
    void onStashMenu(const QPoint& position);

    Corvane* explorer = nullptr; // not owned
    Section local;
    Section remote;
    Section stashes;
    Section tags;
    Section subRepositories;
    Section subModules;
    std::vector<brantel::explorer::Stash> stashRecords; // the rows' records, by row data index
};

// Makes every explorer built from now on carry a GitSolution as its side panel.
void installGitSolutionSidePanel();

} // namespace brantel::tree
