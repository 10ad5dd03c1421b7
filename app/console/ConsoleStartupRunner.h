#pragma once

#include <QStringList>

#include <cstdio>
#include <functional>

#include "Str.h"

namespace brantel::console {

// What one command printed to the Info channel, for the start-up runner: the console window's
// Info page, or the log itself where no console window is built (LogInfoCapture).
class ConsoleInfoCapture {
public:
    virtual void beginInfoCapture() = 0;
    virtual QString takeInfoCapture() = 0;

protected:
    ~ConsoleInfoCapture() = default;
};

// The start-up `-command` runner: runs each non-blank command in order, writing ">>> %s\n"
// before it and, after pending events have run once, the Info messages logged during
// the command (trimmed, only when not empty) to `out`. With exitAfterCommands the
// application's exit is queued after the last command, with the code 1 when `failed` said of
// any command that it failed, else 0, so that a script can trust it. The caller starts it from
// a zero-delay timer once the main window is shown.
void runConsoleStartupCommands(const std::function<bool(const Vantorel::Str&)>& execute,
                               ConsoleInfoCapture* capture, const QStringList& commands, bool exitAfterCommands,
                               std::FILE* out = stdout, const std::function<bool()>& failed = {});

// Whether a start that runs these commands and then ends can do without a window: at least one
// command is given and every non-blank one names a command of the table whose work is reports,
// files and git (no window of its own, no OpenGL). Free text (a prompt to the local model) and
// the commands that open windows, analyse with AI or report on the graphics or the process's
// modules need the interactive start.
bool startupCommandsOpenNoWindow(const QStringList& commands);

// Whether every non-blank command (at least one) is a report on the one repository it names
// with `--repo` (`repo status`, `sync status`, `remote list`, `branch list`, `stash list`): such
// commands read nothing of the window, its tree or its explorer, so a start that runs them and
// ends builds none of them.
bool startupCommandsReportOnNamedRepositories(const QStringList& commands);

} // namespace brantel::console
