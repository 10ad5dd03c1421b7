/*
 * Creates the console dialog, connects it to the executor and sizes it before placing it, because
 * the position depends on the final height.
 */
#include "ConsoleWindowSetup.h"

#include <QGuiApplication>
#include <QScreen>

#include "ConsoleDialog.h"
#include "ConsoleExecutor.h"
#include "Log.h"
#include "Themes.h"

namespace brantel::console {

ConsoleDialog* setUpConsoleWindow(QWidget* mainWindow, ConsoleExecutor& executor) {
    Vantorel::Log::info(Vantorel::Str("Setting up console...\n"));
    auto* console = new ConsoleDialog(mainWindow);
    console->setCommandLineVisible(true, true);
    executor.connectConsole(console);
    resizeForDpi(console, 102.0f);
    console->resize(800, 450);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    // The height is read back because a minimum size can exceed 450. On a 1080-pixel screen, 450
    // gives y = 530.
    console->move(0, screenHeight - console->height() - 100);
    return console;
}

} // namespace brantel::console
