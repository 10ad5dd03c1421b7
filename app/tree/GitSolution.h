#pragma once

#include <QWidget>

class Corvane;

namespace brantel::tree {

// The explorer's side panel: local and remote branches, stashes, tags, sub-repositories and
// submodules of the explorer's repository. GUI thread only.
class GitSolution : public QWidget {
    Q_OBJECT
public:
    explicit GitSolution(QWidget* parent = nullptr);

    void setExplorer(Corvane* explorer);
    void clear();
    void updateRefs();

private:
    Corvane* explorer = nullptr; // not owned
};

// Makes every explorer built from now on carry a GitSolution as its side panel.
void installGitSolutionSidePanel();

} // namespace brantel::tree
