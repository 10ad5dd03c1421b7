#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QWidget;

#include "Str.h"

namespace brantel {

using Vantorel::Str;

// The first-run switches, looked up anywhere on the command line, letter case ignored.
struct FirstRunSwitches {
    bool showLicense = false;
    bool showCredentials = false;
    bool continueAfter = false;

    bool any() const { return showLicense || showCredentials; }
};

FirstRunSwitches readFirstRunSwitches(const QStringList& arguments);

// What the command line asks of the start-up.
struct StartupOptions {
    bool restoreSession = true;
    QString projectRoot;
    QStringList commands;
    bool exitAfterCommands = false;
};

// The options that act while they are read; replaced in tests.
struct CommandLineEffects {
    std::function<void(const QString& folder)> setPath;
    std::function<void()> showDebug;
    // Errors of the command line; without it they are not reported (a second, quiet reading).
    std::function<void(const char* message)> reportError;
};

CommandLineEffects realCommandLineEffects();

// Reads the options from the second argument on. Arguments that match nothing are ignored.
StartupOptions readCommandLine(const QStringList& arguments, const CommandLineEffects& effects);

// Installs the start-up message boxes of the log, shown through the prompts layer. They are
// built on the GUI thread only, once its events run: the warnings and errors logged until then
// share one box. A line logged on another thread is queued to it and shown there unless the
// boxes have been switched off by then.
void installStartupMessageBoxes();

// The folder the five log files go to, ending in '/'.
Str chooseLogFolder();

// A start that ends by itself after commands that open no window: the main window is built but
// not shown, and nothing makes an OpenGL context (no revision graph, no progress window of its
// own). Set by the entry function before the application object exists.
void setWindowlessStart(bool on);
bool windowlessStart();

// What only a window that is seen needs (its icons, icon fonts, tray icon, threads): done now,
// or in a start without a window when the widget is first shown, which such a start never does.
void whenShown(QWidget* widget, std::function<void()> work);
// The button's icon from the file, set by whenShown.
void setIconWhenShown(QAbstractButton* button, const QString& file);

} // namespace brantel
