#pragma once

class GitMainWindow;

namespace brantel {

// Gives the window's console executor the repository, rescue and fleet commands, reading the
// selected repository and the tree's rows from the window's tree each time a command runs.
void installWindowConsoleCommands(GitMainWindow* window);
// The diagnostic and legacy commands, those that reach the window's explorer and review
// dialog among them.
void installWindowDiagnosticCommands(GitMainWindow* window);

} // namespace brantel
