#pragma once

#include <QStringList>

#include <cstdio>
#include <functional>

#include "Str.h"

namespace brantel::console {

class ConsoleDialog;

// The start-up `-command` runner: runs each non-blank command in order, writing ">>> %s\n"
// before it and, after pending events have run once, the Info-page messages logged during
// the command (trimmed, only when not empty) to `out`. With exitAfterCommands the
// application's exit is queued after the last command, with the code 1 when `failed` said of
// any command that it failed, else 0, so that a script can trust it. The caller starts it from
// a zero-delay timer once the main window is shown.
void runConsoleStartupCommands(const std::function<bool(const Vantorel::Str&)>& execute,
                               ConsoleDialog* console, const QStringList& commands, bool exitAfterCommands,
                               std::FILE* out = stdout, const std::function<bool()>& failed = {});

// Whether a start that runs these commands and then ends can do without a window: at least one
// command is given and every non-blank one names a command of the table whose work is reports,
// files and git (no window of its own, no OpenGL). Free text (a prompt to the local model) and
// the commands that open windows, analyse with AI or report on the graphics or the process's
// modules need the interactive start.
bool startupCommandsOpenNoWindow(const QStringList& commands);

} // namespace brantel::console
