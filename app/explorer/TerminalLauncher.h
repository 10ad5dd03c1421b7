#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace brantel::explorer {

// Opens a console in a working folder; true when it could be started. The console command of
// the explorer goes through it so that tests (and other desktops) can replace the program.
using TerminalLauncher = std::function<bool(const QString& workingFolder)>;

// The terminals tried, in order: $TERMINAL when set, Debian's alternative
// ("x-terminal-emulator"), then the usual desktops' own.
QStringList terminalCandidates();

// The first of those that starts, with an argument vector (never a shell line) in the folder
// and detached: the call never waits for it. When none starts, a box names those tried.
bool launchDesktopTerminal(const QString& workingFolder);

const TerminalLauncher& terminalLauncher();
// Null restores the desktop terminal.
void setTerminalLauncher(TerminalLauncher launcher);

} // namespace brantel::explorer
