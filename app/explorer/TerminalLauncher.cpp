#include "TerminalLauncher.h"

#include <QProcess>

#include "Log.h"
#include "Prompts.h"
#include "StrText.h"

namespace brantel::explorer {

namespace {

TerminalLauncher& current()
{
    static TerminalLauncher launcher = launchDesktopTerminal;
    return launcher;
}

} // namespace

QStringList terminalCandidates()
{
    QStringList candidates;
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    if (!chosen.isEmpty())
        candidates << chosen;
    for (const char* name : {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"})
        if (!candidates.contains(QLatin1String(name)))
            candidates << QLatin1String(name);
    return candidates;
}

bool launchDesktopTerminal(const QString& workingFolder)
{
    // Detached: the terminal lives as long as the user wants it, and the GUI thread that asked
    // for it goes on at once. The folder is handed to the child only: changing the process's
    // current folder would move every other thread's relative paths with it.
    const QStringList candidates = terminalCandidates();
    for (const QString& candidate : candidates) {
        // $TERMINAL may carry its own arguments ("xterm -fa Mono"); never a shell line.
        QStringList words = QProcess::splitCommand(candidate);
        if (words.isEmpty())
            continue;
        const QString program = words.takeFirst();
        if (QProcess::startDetached(program, words, workingFolder))
            return true;
    }
    const QString text = QStringLiteral("No terminal could be started in \"%1\". Tried: %2. Install one of them, "
                                        "or set TERMINAL to the terminal you use.")
                             .arg(workingFolder, candidates.join(QStringLiteral(", ")));
    Vantorel::Log::info(brantel::toStr(text + QLatin1Char('\n')));
    // Not modal: the menu's click that asked returns at once.
    brantel::prompts().notice(nullptr, QMessageBox::Warning, QStringLiteral("Terminal"), text);
    return false;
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
