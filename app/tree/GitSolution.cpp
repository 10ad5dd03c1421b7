#include "GitSolution.h"

#include "SidePanel.h"

namespace brantel::tree {

GitSolution::GitSolution(QWidget* parent) : QWidget(parent) {}

void GitSolution::setExplorer(Corvane* explorer)
{
    this->explorer = explorer;
}

void GitSolution::clear()
{
    // The six section trees are not built yet; there is nothing to empty.
}

void GitSolution::updateRefs()
{
    // Listing references, stashes and tags into the sections is not built yet.
}

void installGitSolutionSidePanel()
{
    explorer::setSidePanelFactory([] {
        auto* panel = new GitSolution();
        explorer::SidePanel side;
        side.widget = panel;
        side.setExplorer = [panel](Corvane* owner) { panel->setExplorer(owner); };
        side.clear = [panel] { panel->clear(); };
        side.updateRefs = [panel] { panel->updateRefs(); };
        return side;
    });
}

} // namespace brantel::tree
