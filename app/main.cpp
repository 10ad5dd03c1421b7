#include "ConsoleExecutor.h"
#include "ConsoleStartupRunner.h"
#include "ConsoleWindowSetup.h"
#include "Log.h"
#include "ProgramEntry.h"
#include "Prompts.h"
#include "SettingsStores.h"
#include "Themes.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>

#include <cstdio>

using namespace brantel;
using Vantorel::Log;

namespace {

// Start-up log boxes (until the event loop runs) go through the prompts layer.
void installLogMessageBoxes() {
    Log::setMessageBoxHandler([](const char* title, const char* text) {
        prompts().message(nullptr, QString::fromUtf8(title) == QLatin1String("Error") ? QMessageBox::Critical
                                                                                     : QMessageBox::Warning,
                          QString::fromUtf8(title), QString::fromUtf8(text));
    });
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    installLogMessageBoxes();

    const Str logFolder = chooseLogFolder();
    Log::enableFiles(logFolder);
    Log::createQueues();
    Log::infof("log path %s\n", logFolder.c_str());

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/icon_256x256.png")));
    applyDarkXTheme();

    const QStringList arguments = QCoreApplication::arguments();
    const FirstRunSwitches firstRun = readFirstRunSwitches(arguments);
    if (firstRun.any()) {
        loadSettingsStores();
        // The agreement window and the credentials dialog join here.
        if (!firstRun.continueAfter)
            return 0;
    }

    const StartupOptions options = readCommandLine(arguments, realCommandLineEffects());

    const QByteArray filePath = QCoreApplication::applicationFilePath().toUtf8();
    const QByteArray dirPath = QCoreApplication::applicationDirPath().toUtf8();
    const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
    const QByteArray cwd = QDir::currentPath().toUtf8();

    Log::infof("Setting up tree...\n");
    Log::infof("Setting up Globals...\n");
    loadSettingsStores();
    // The runtime context and the main window join here; the console becomes the main window's
    // child then.
    console::ConsoleExecutor executor(&app);
    console::ConsoleDialog* consoleWindow = console::setUpConsoleWindow(nullptr, executor);

    Log::infof("app file path %s\n", filePath.constData());
    Log::infof("app dir path %s\n", dirPath.constData());
    Log::infof("app version %s\n", version.constData());
    Log::infof("cwd %s\n", cwd.constData());

    // An exit request without commands quits too: there is nothing left to wait for.
    if (!options.commands.isEmpty() || options.exitAfterCommands) {
        QTimer::singleShot(0, &app, [&executor, consoleWindow, options] {
            console::runConsoleStartupCommands(
                [&executor](const Str& line) { return executor.executeConsoleCommand(line); }, consoleWindow,
                options.commands, options.exitAfterCommands);
        });
    }

    Log::disableMessageBoxes();
    app.exec();
    std::printf("thats all folks\n");
    std::fflush(stdout);
    return 0;
}
