#include "ConsoleStartupRunner.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "ConsoleCommand.h"
#include "ConsoleInput.h"
#include "ConsoleResult.h"
#include "GuiEvents.h"
#include "QueuedCall.h"

namespace brantel::console {

void runConsoleStartupCommands(const std::function<bool(const Vantorel::Str&)>& execute,
                               ConsoleInfoCapture* capture, const QStringList& commands, bool exitAfterCommands,
                               std::FILE* out, const std::function<bool()>& failed) {
    bool anyFailed = false;
    for (const QString& command : commands) {
        if (command.trimmed().isEmpty())
            continue;
        const QByteArray echo = withoutUrlUserInfo(command).toUtf8();
        std::fprintf(out, ">>> %s\n", echo.constData());
        std::fflush(out);

        // The messages are collected as they reach the Info page instead of comparing the
        // page's text: the page drops its oldest blocks once full, which would make the
        // whole page look new.
        if (capture)
            capture->beginInfoCapture();
        const QByteArray bytes = command.toUtf8();
        const bool reached = execute(Vantorel::Str(bytes.constData()));
        anyFailed = anyFailed || !reached || (failed && failed());
        processGuiEvents();
        if (!capture)
            continue;
        const QByteArray added = withoutUrlUserInfo(capture->takeInfoCapture().trimmed()).toUtf8();
        if (!added.isEmpty()) {
            std::fprintf(out, "%s\n", added.constData());
            std::fflush(out);
        }
    }
    // exit, not quit: a GUI application's quit first closes every window, and closing the main
    // window ends the process at once, before the entry function can finish.
    if (exitAfterCommands)
        brantel::invokeQueued(
            QCoreApplication::instance(), [anyFailed] { QCoreApplication::exit(anyFailed ? 1 : 0); });
}

namespace {

// Whether at least one command is given and every non-blank one names a command of the table
// that `accepts` takes.
bool everyCommandIs(const QStringList& commands,
                    const std::function<bool(const ConsoleInvocation&, const ConsoleCommandSpec&)>& accepts) {
    bool any = false;
    for (const QString& command : commands) {
        const QString trimmed = command.trimmed();
        if (trimmed.isEmpty())
            continue;
        const ConsoleInvocation invocation = parseConsoleInput(trimmed);
        const ConsoleCommandSpec* spec = invocation.matched ? findConsoleCommand(invocation.commandName) : nullptr;
        if (!spec || !accepts(invocation, *spec))
            return false;
        any = true;
    }
    return any;
}

} // namespace

bool startupCommandsOpenNoWindow(const QStringList& commands) {
    static const QStringList windowlessGroups{
        QStringLiteral("Discovery"), QStringLiteral("Automation"), QStringLiteral("Repository"),
        QStringLiteral("Sync"),      QStringLiteral("Remote"),     QStringLiteral("Branch"),
        QStringLiteral("Stash"),     QStringLiteral("Fleet"),      QStringLiteral("Rescue")};
    return everyCommandIs(commands, [](const ConsoleInvocation&, const ConsoleCommandSpec& spec) {
        return spec.name == QLatin1String("lminfo") ||
               (windowlessGroups.contains(spec.group) && spec.action != QLatin1String("open") &&
                spec.action != QLatin1String("analyze"));
    });
}

bool startupCommandsReportOnNamedRepositories(const QStringList& commands) {
    static const QStringList reports{QStringLiteral("repo status"), QStringLiteral("sync status"),
                                     QStringLiteral("remote list"), QStringLiteral("branch list"),
                                     QStringLiteral("stash list")};
    return everyCommandIs(commands, [](const ConsoleInvocation& invocation, const ConsoleCommandSpec& spec) {
        return reports.contains(spec.name) &&
               !invocation.optionValue(QStringLiteral("repo"), QString()).trimmed().isEmpty();
    });
}

} // namespace brantel::console
