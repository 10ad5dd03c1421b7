#include "TerminalLauncher.h"

#include <QProcess>

#include "Log.h"

namespace brantel::explorer {

namespace {

TerminalLauncher& current()
{
    static TerminalLauncher launcher = launchDesktopTerminal;
    return launcher;
}

} // namespace

bool launchDesktopTerminal(const QString& workingFolder)
{
    // Detached: the terminal lives as long as the user wants it, and the GUI thread that asked
    // for it goes on at once. The folder is handed to the child only: changing the process's
    // current folder would move every other thread's relative paths with it.
    if (!QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {}, workingFolder)) {
        Vantorel::Log::warningf("Could not start the terminal in \"%s\"\n", workingFolder.toUtf8().constData());
        return false;
    }
    return true;
}

const TerminalLauncher& terminalLauncher()
{
    return current();
}

void setTerminalLauncher(TerminalLauncher launcher)
{
    current() = launcher ? std::move(launcher) : TerminalLauncher(launchDesktopTerminal);
}

} // namespace brantel::explorer
