/*
 * Turns the command line into start-up settings, picks the log folder and shows early log messages
 * as boxes. Options are either collected in a result or carried out at once through callbacks,
 * which a caller may leave empty. Logged lines pass from the log's handler to the GUI thread,
 * gather in one pending record and appear together when its events run. A windowless flag decides
 * whether work handed to whenShown runs at once or waits for the widget's first show event.
 */
#include "ProgramEntry.h"

#include "AppData.h"
#include "Log.h"
#include "Prompts.h"
#include "QueuedCall.h"

#include <QCoreApplication>
#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QWidget>
#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace brantel {

using Vantorel::Log;

namespace {

bool windowless = false;

// One or two dashes both match, so "-Show-License-Dialog" and "--show-license-dialog" are the same
// switch. The whole argument has to match; a form with "=value" does not.
bool isSwitch(const QString& argument, const char* name) {
    const QString longForm = QStringLiteral("--") + QLatin1String(name);
    const QString shortForm = QStringLiteral("-") + QLatin1String(name);
    return argument.compare(longForm, Qt::CaseInsensitive) == 0 ||
           argument.compare(shortForm, Qt::CaseInsensitive) == 0;
}

QString temporaryLogFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/Brantel");
}


void showStartupMessageBox(const QString& title, const QString& text) {
    prompts().message(nullptr, title == QLatin1String("Error") ? QMessageBox::Critical : QMessageBox::Warning, title,
                      text);
}

// The lines logged since the last box, shown together: one failure (no sound card, say) logs an
// error and the warning that follows from it, and the user gets one box for both. Each line
// once; the box is an error box when any line is an error. GUI thread only.
struct PendingBoxes {
    QStringList lines;
    bool error = false;
    // True while a call to showPendingBoxes is queued, so that later lines join that box instead
    // of queuing another.
    bool scheduled = false;
};

PendingBoxes& pendingBoxes() {
    static PendingBoxes pending;
    return pending;
}

void showPendingBoxes() {
    PendingBoxes& pending = pendingBoxes();
    const QStringList lines = pending.lines;
    const bool error = pending.error;
    // Reset before the box opens: the modal box runs an event loop, and a line logged meanwhile
    // must start a fresh record with its own queued call.
    pending = PendingBoxes();
    if (!lines.isEmpty())
        showStartupMessageBox(error ? QStringLiteral("Error") : QStringLiteral("Warning"), lines.join(QString()));
}

void queueStartupMessageBox(const QString& title, const QString& text) {
    PendingBoxes& pending = pendingBoxes();
    // Lines are compared as whole texts. They are later joined without a separator, so each has to
    // bring its own line break.
    if (!pending.lines.contains(text))
        pending.lines.append(text);
    pending.error = pending.error || title == QLatin1String("Error");
    if (pending.scheduled)
        return;
    pending.scheduled = true;
    invokeQueued(QCoreApplication::instance(), [] { showPendingBoxes(); });
}

} // namespace

void installStartupMessageBoxes() {
    Log::setMessageBoxHandler([](const char* title, const char* text) {
        // Copied into QStrings here because the queued call below may run after the caller's
        // character buffers are gone.
        const QString boxTitle = QString::fromUtf8(title);
        const QString boxText = QString::fromUtf8(text);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread()) {
            queueStartupMessageBox(boxTitle, boxText);
            return;
        }
        // Widgets belong to the GUI thread; the line is in the log files already.
        brantel::invokeQueued(
            app,
            [boxTitle, boxText] {
                if (Log::messageBoxesEnabled())
                    queueStartupMessageBox(boxTitle, boxText);
            });
    });
}

// Looks at every argument, the first included, and only ever switches flags on, so order and
// repetition do not matter.
FirstRunSwitches readFirstRunSwitches(const QStringList& arguments) {
    FirstRunSwitches switches;
    for (const QString& argument : arguments) {
        if (isSwitch(argument, "show-first-run-dialogs") || isSwitch(argument, "show-onboarding-dialogs")) {
            switches.showLicense = true;
            switches.showCredentials = true;
        } else if (isSwitch(argument, "show-license-dialog")) {
            switches.showLicense = true;
        } else if (isSwitch(argument, "show-credentials-dialog")) {
            switches.showCredentials = true;
        } else if (isSwitch(argument, "continue-after-first-run-dialogs")) {
            switches.continueAfter = true;
        }
    }
    return switches;
}

CommandLineEffects realCommandLineEffects() {
    CommandLineEffects effects;
    effects.setPath = [](const QString& folder) {
        QDir::setCurrent(folder);
        std::printf("setpath to %s\n", folder.toUtf8().constData());
    };
    effects.showDebug = [] {
        prompts().information(nullptr, QStringLiteral("Debug"), QStringLiteral("Brantel debug activated"));
    };
    // The message goes in as data for "%s", so a percent sign in it is not taken as a format.
    effects.reportError = [](const char* message) { Log::errorf("%s", message); };
    return effects;
}

StartupOptions readCommandLine(const QStringList& arguments, const CommandLineEffects& effects) {
    StartupOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (argument.compare(QStringLiteral("--project-root"), Qt::CaseInsensitive) == 0) {
            if (hasNext) {
                // The increment consumes the value, so a path that starts with a dash is not read
                // as an option. With {"app", "--project-root", " /r ", "-debug"} the root becomes
                // "/r", the session is not restored, and the loop goes on at "-debug".
                options.projectRoot = arguments[++i].trimmed();
                options.restoreSession = false;
            } else if (effects.reportError) {
                effects.reportError("--project-root requires an absolute repository path.\n");
            }
            continue;
        }
        // These tests run on every argument in this order; "-setpath" leaves its folder to be
        // examined as an option itself, "-command" consumes its text.
        if (argument == QLatin1String("-setpath") && hasNext && effects.setPath)
            effects.setPath(arguments[i + 1]);
        if (argument == QLatin1String("-nosession") ||
            argument.compare(QStringLiteral("--nosession"), Qt::CaseInsensitive) == 0)
            options.restoreSession = false;
        // As the last argument, "-command" has no text to take and falls through without effect.
        if (argument == QLatin1String("-command") && hasNext) {
            options.commands.append(arguments[++i].trimmed());
            continue;
        }
        if (argument == QLatin1String("-exitaftercommands"))
            options.exitAfterCommands = true;
        if (argument == QLatin1String("-debug") && effects.showDebug)
            effects.showDebug();
    }
    return options;
}

Str chooseLogFolder() {
    QString folder = QString::fromUtf8(appDataFolder().c_str());
    if (folder.isEmpty())
        folder = temporaryLogFolder();
    // mkpath also succeeds when the folder already exists, so the temporary folder is used only if
    // the application-data path is empty or cannot be made.
    if (!QDir().mkpath(folder)) {
        folder = temporaryLogFolder();
        QDir().mkpath(folder);
    }
    // Callers get a path to which a file name can be appended directly.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return Str(QDir::toNativeSeparators(folder).toUtf8().constData());
}

void setWindowlessStart(bool on) {
    windowless = on;
}

bool windowlessStart() {
    return windowless;
}

namespace {

class FirstShow : public QObject {
public:
    // Becomes a child of the widget, so a widget that is never shown still destroys the filter
    // along with itself.
    FirstShow(QWidget* widget, std::function<void()> work) : QObject(widget), work(std::move(work)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            // Moved to a local so that the function stays alive while it runs, even if the work
            // destroys the widget and this filter with it. No member may be used after the call.
            const std::function<void()> run = std::move(work);
            // Deferred, because the object is still inside its own event handler.
            deleteLater();
            run();
        }
        // The event is only observed; false lets the widget handle its show event as usual.
        return false;
    }

private:
    std::function<void()> work;
};

} // namespace

void whenShown(QWidget* widget, std::function<void()> work) {
    // The flag is read at the time of the call, so it has to be set before the widgets are built.
    // A null widget has no show event to wait for, so its work runs now.
    if (!windowless || !widget) {
        work();
        return;
    }
    new FirstShow(widget, std::move(work));
}

void setIconWhenShown(QAbstractButton* button, const QString& file) {
    // Captures the file name by value, since the work may run long after the caller's string is
    // gone.
    whenShown(button, [button, file] { button->setIcon(QIcon(file)); });
}

} // namespace brantel
