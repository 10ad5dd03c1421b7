#pragma once

#include <functional>

class Corvane;
class QWidget;

namespace brantel::explorer {

// The explorer's side panel (branches, stashes, tags) as the explorer sees it. The panel is
// built on the explorer and lives in a library above it, so the explorer holds the widget and
// the three operations it calls, made by a factory that the program installs before it creates
// an explorer. The operations run on the GUI thread while the widget lives.
struct SidePanel {
    QWidget* widget = nullptr;
    std::function<void(Corvane*)> setExplorer;
    // Empties every section.
    std::function<void()> clear;
    // Refreshes the sections whose toggles are on.
    std::function<void()> updateRefs;
};

// Builds a side panel whose widget has no parent.
using SidePanelFactory = SidePanel (*)();
void setSidePanelFactory(SidePanelFactory factory);
// A panel without widget when no factory is installed; the explorer then has no side panel.
SidePanel createSidePanel();

} // namespace brantel::explorer
