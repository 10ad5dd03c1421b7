#pragma once

class QWidget;

namespace brantel::console {

class ConsoleDialog;
class ConsoleExecutor;

// The program entry's share of the console: logs "Setting up console...\n", creates the one
// console window with the main window as parent, shows only the command shell, binds it to
// the executor's slots, sizes it (DPI-scaled, then 800 x 450 under its own minimum) and
// places it at the left, 100 pixels above the bottom of the primary screen. Left hidden.
ConsoleDialog* setUpConsoleWindow(QWidget* mainWindow, ConsoleExecutor& executor);

} // namespace brantel::console
