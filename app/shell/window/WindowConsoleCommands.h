#pragma once

class GitMainWindow;

namespace brantel {

// Gives the window's console executor the repository, rescue and fleet commands, reading the
// selected repository and the tree's rows from the window's tree each time a command runs.
void installWindowConsoleCommands(GitMainWindow* window);

} // namespace brantel
