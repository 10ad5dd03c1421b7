/*
 * Holds one program-wide factory pointer; createSidePanel calls the one set last.
 */
#include "SidePanel.h"

namespace brantel::explorer {

namespace {
SidePanelFactory installedFactory = nullptr;
}

void setSidePanelFactory(SidePanelFactory factory)
{
    installedFactory = factory;
}

SidePanel createSidePanel()
{
    return installedFactory ? installedFactory() : SidePanel{};
}

} // namespace brantel::explorer
