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
    // The folder is handed to the child only: changing the process's current folder would
    // move every other thread's relative paths with it.
    QProcess process;
    process.setProgram(QStringLiteral("x-terminal-emulator"));
    process.setArguments({});
    process.setWorkingDirectory(workingFolder);
    process.start();
    if (!process.waitForStarted()) {
        Vantorel::Log::warningf("Could not start the terminal in \"%s\"\n", workingFolder.toUtf8().constData());
        return false;
    }
    process.waitForFinished(-1);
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
