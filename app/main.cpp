#include "AgentJobRunner.h"
#include "AgreementRecord.h"
#include "BackgroundThreads.h"
#include "ConnectionManager.h"
#include "ConsoleDialog.h"
#include "ConsoleExecutor.h"
#include "ConsoleRepoCommands.h"
#include "ConsoleStartupRunner.h"
#include "ConsoleWindowSetup.h"
#include "CredentialCallback.h"
#include "DiscussionChatWidget.h"
#include "GitCredentials.h"
#include "GitLoginRelay.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "GitWorkInProgress.h"
#include "GuiEvents.h"
#include "LargeBlock.h"
#include "Libgit2Support.h"
#include "LicenseAgreementWindow.h"
#include "Log.h"
#include "LogInfoCapture.h"
#include "OutlivingRunBound.h"
#include "ProcessEnd.h"
#include "ProgramEntry.h"
#include "Prompts.h"
#include "SettingsStores.h"
#include "Themes.h"
#include "UnfinishedWrites.h"
#include "WindowConsoleCommands.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <chrono>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>
#include <thread>

using namespace brantel;
using Vantorel::Log;

namespace {

// How long quitting waits for the agent's jobs (a git step of an approved action may be slower).
constexpr int agentQuitWaitMs = 5000;

const char agreementNotAcceptedText[] =
    "Brantel: the end-user agreement has not been accepted yet. Start Brantel once without "
    "-exitaftercommands, read the agreement and accept it; then -exitaftercommands runs.\n";

void showFirstRunWindows(const FirstRunSwitches& firstRun)
{
    loadSettingsStores();
    if (firstRun.showLicense) {
        Log::infof("Showing first-run EULA dialog from command line preview mode.\n");
        LicenseAgreementWindow window(nullptr, false, true);
        prompts().exec(&window);
    }
    if (firstRun.showCredentials) {
        Log::infof("Showing first-run credentials dialog from command line.\n");
        remote::GitCredentials dialog(true);
        if (prompts().exec(&dialog) == QDialog::Accepted) {
            dialog.save();
            credentialsDocument = dialog.document();
            Log::infof("First-run credentials dialog accepted and saved.\n");
        } else {
            Log::infof("First-run credentials dialog closed without saving.\n");
        }
    }
}

// The program goes on only once the agreement is accepted; a decline ends the process inside
// the window, and any other way out of it ends the start here.
bool ensureAgreementAccepted()
{
    if (agreementAccepted())
        return true;
    LicenseAgreementWindow window(nullptr, false, false);
    prompts().exec(&window);
    if (!window.accepted)
        return false;
    recordAgreementAccepted();
    return true;
}

// What the command line asks of the start. Read before the application object exists, as Qt will
// read the arguments.
struct StartShape {
    // It ends by itself after commands that open no window, so it shows none.
    bool windowless = false;
    // Nor does it build one: its commands report on the repositories they name.
    bool buildsNoWindow = false;
};

StartShape readStartShape(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (readFirstRunSwitches(arguments).any())
        return {};
    bool debugBox = false;
    CommandLineEffects quiet;
    quiet.showDebug = [&debugBox] { debugBox = true; };
    const StartupOptions options = readCommandLine(arguments, quiet);
    StartShape shape;
    shape.windowless = options.exitAfterCommands && !debugBox && console::startupCommandsOpenNoWindow(options.commands);
    // A project root is opened in the window's tree, which a command may then read.
    shape.buildsNoWindow = shape.windowless && options.projectRoot.isEmpty() &&
                           console::startupCommandsReportOnNamedRepositories(options.commands);
    return shape;
}

// A start without a window: the main heap grows by one large step, backed by 2 MiB pages where
// the system allows them (transparent huge pages in madvise mode). A page fault costs as much
// as a few thousand instructions here, and the start's and libgit2's many small allocations
// fault on every 4 KiB page they first touch. The step is not given back; such a process ends
// after its commands, and the interactive start keeps glibc's own heap rules.
void growHeapInLargePages()
{
    constexpr std::size_t step = std::size_t(64) << 20;
    mallopt(M_TRIM_THRESHOLD, int(step * 2));
    mallopt(M_TOP_PAD, int(step));
    // Larger than the heap's free top and below the mapping threshold: the heap grows now. The
    // pointer is volatile so that the allocation and its free are kept.
    mallopt(M_MMAP_THRESHOLD, int(step / 4));
    void* volatile first = std::malloc(std::size_t(1) << 20);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(first);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TOP_PAD, 0);
    if (end > step)
        Vantorel::adviseHugePages(reinterpret_cast<void*>(end - step), step);
}

// Qt's own -platform option.
bool namesPlatform(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "-platform")
            return true;
    return false;
}

// A start whose commands report on the repositories they name: an executor with the
// repository commands and a capture of what they log, and no window, tree, explorer or console,
// which would cost more to build than most such commands take.
class CommandsWithoutWindow {
public:
    explicit CommandsWithoutWindow(const QStringList& commands)
    {
        executor.setHeadless(true);
        console::installConsoleRepositoryCommands(executor, console::ConsoleRepositoryContext());
        QTimer::singleShot(0, &executor, [this, commands] {
            console::runConsoleStartupCommands(
                [this](const Str& line) { return executor.executeConsoleCommand(line); }, &capture, commands, true,
                stdout, [this] { return executor.lastCommandFailed(); });
        });
    }

private:
    console::ConsoleExecutor executor;
    console::LogInfoCapture capture;
};

// The window, its tree and console; the commands of the command line run once it is set up.
std::pair<GitRuntimeContext*, GitMainWindow*> startWithWindow(QApplication& app, const StartupOptions& options,
                                                              bool windowless)
{
    Log::infof("Setting up reusable Git runtime...\n");
    auto* runtime = new GitRuntimeContext(programEntryRuntimeOptions(options.restoreSession), &app);
    tree::GitTree* tree = runtime->tree();

    Log::infof("Setting up main window...\n");
    // Closing the window ends the process; it is deleted only after the event loop has ended.
    auto* window = new GitMainWindow();
    if (settingsDocument.has("screen"))
        window->moveToScreen(settingsDocument.getString("screen", Str("")).toInt());
    window->setUnattended(options.exitAfterCommands);
    runtime->setMainWindow(window);
    window->attachTree(tree);
    window->hideGitUrls();
    installWindowConsoleCommands(window);
    window->consoleExecutor().setHeadless(options.exitAfterCommands);

    console::ConsoleDialog* consoleWindow = console::setUpConsoleWindow(window, window->consoleExecutor());
    runtime->setConsole(consoleWindow);

    resizeForDpi(window, 140);
    if (!windowless)
        window->showMaximized();

    if (!options.projectRoot.isEmpty()) {
        const auto openRoot = [runtime = QPointer<GitRuntimeContext>(runtime), window, root = options.projectRoot] {
            QString error;
            if (runtime && runtime->openProjectRoot(root, &error))
                return;
            if (!runtime)
                error = QStringLiteral("Git runtime is not initialized.");
            Log::errorf("Unable to open --project-root: %s\n", error.toUtf8().constData());
            prompts().message(window, QMessageBox::Critical, QObject::tr("Unable to open repository"), error);
        };
        // Once the window has shown itself, so that its first frame and clicks do not wait for
        // the opening's first steps; before any start-up commands, which may work on it.
        if (options.commands.isEmpty() && !options.exitAfterCommands)
            afterFirstFrame(window, openRoot);
        else
            QTimer::singleShot(0, window, openRoot);
    }
    // An exit request without commands quits too: there is nothing left to wait for.
    if (!options.commands.isEmpty() || options.exitAfterCommands) {
        QTimer::singleShot(0, window, [window, consoleWindow, options] {
            console::runConsoleStartupCommands(
                [window](const Str& line) { return window->executeConsoleCommand(line); }, consoleWindow,
                options.commands, options.exitAfterCommands, stdout,
                [window] { return window->consoleExecutor().lastCommandFailed(); });
        });
    }

    return {runtime, window};
}

} // namespace

int main(int argc, char** argv)
{
    // libgit2's start reads the system's certificate bundle; on another core it is done by the
    // time the explorer, its first user, is built. Its first user waits for it otherwise.
    const std::jthread libgit2Start([] { git::ensureLibgit2Initialized(); });
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The shared contexts attribute makes Qt create an OpenGL context with the application
    // object; a start without a window does without both.
    const StartShape shape = readStartShape(argc, argv);
    const bool windowless = shape.windowless;
    setWindowlessStart(windowless);
    if (windowless) {
        // Nor does it show any text: fontconfig gets a configuration of no fonts instead of
        // reading the system's (its files, caches and matching rules are most of what the font
        // database costs), and the window's widgets lay their text out in Qt's box glyphs.
        FcConfigSetCurrent(FcConfigCreate());
        growHeapInLargePages();
    }
    // Nor does it need a display: it runs as well from a script on a machine without one, and
    // one named in the environment (xcb, say) would only cost its connection. A platform given
    // on this command line stays.
    const bool offscreen = windowless && !namesPlatform(argc, argv);
    const bool hadPlatform = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray platformBefore = qgetenv("QT_QPA_PLATFORM");
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The OpenGL widgets ask for their samples themselves (openGLWidgetFormat): the shared
    // context and the main window's surface, made from the default format, stay single-sampled.
    if (!windowless)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    // The programs it starts get the environment it was given.
    if (offscreen && hadPlatform)
        qputenv("QT_QPA_PLATFORM", platformBefore);
    else if (offscreen)
        qunsetenv("QT_QPA_PLATFORM");
    installStartupMessageBoxes();
    registerGitWorkspaceWidgetType();
    remote::installCredentialCallbacks();

    const Str logFolder = chooseLogFolder();
    Log::enableFiles(logFolder);
    Log::createQueues();
    Log::infof("log path %s\n", logFolder.c_str());
    // What earlier runs that were killed or crashed left: their login relays' folders, and the
    // git runs that went on after them until their own limit ended them.
    if (const int removed = removeLeftGitLoginRelays(); removed > 0)
        Log::infof("Removed %d login relay folder(s) that ended runs left\n", removed);
    for (const QString& run : takeEndedOutlivingRuns())
        Log::infof("A run that went on after the program ended was stopped at its limit, %s\n",
                   run.toUtf8().constData());

    // Reading the icon's image is a window's need.
    if (!windowless)
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/icon_256x256.png")));
    if (!shape.buildsNoWindow)
        applyDarkXTheme();

    const QStringList arguments = QCoreApplication::arguments();
    const FirstRunSwitches firstRun = readFirstRunSwitches(arguments);
    if (firstRun.any()) {
        showFirstRunWindows(firstRun);
        if (!firstRun.continueAfter)
            return 0;
    }

    // A start that is to end by itself (a script, a machine without a display) cannot wait on a
    // window nobody may see: it says how to accept and fails.
    if (!agreementAccepted() && readCommandLine(arguments, CommandLineEffects()).exitAfterCommands) {
        Log::info(agreementNotAcceptedText);
        std::fputs(agreementNotAcceptedText, stderr);
        return 1;
    }
    if (!ensureAgreementAccepted())
        return 0;

    const StartupOptions options = readCommandLine(arguments, realCommandLineEffects());
    // A start that ends by itself shows no error boxes at all: one raised while the window is
    // built (no sound card for the engine, say) would wait for ever on a click nobody gives.
    if (options.exitAfterCommands)
        Log::disableMessageBoxes();

    const QByteArray filePath = QCoreApplication::applicationFilePath().toUtf8();
    const QByteArray dirPath = QCoreApplication::applicationDirPath().toUtf8();
    const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
    const QByteArray cwd = QDir::currentPath().toUtf8();

    Log::infof("Setting up tree...\n");
    Log::infof("Setting up Globals...\n");
    loadSettingsStores();
    // The status the first command reports is read while the program sets itself up.
    if (windowless)
        console::beginStartupRepositoryReads(options.commands);

    Log::infof("app file path %s\n", filePath.constData());
    Log::infof("app dir path %s\n", dirPath.constData());
    Log::infof("app version %s\n", version.constData());
    Log::infof("cwd %s\n", cwd.constData());

    GitRuntimeContext* runtime = nullptr;
    GitMainWindow* window = nullptr;
    std::unique_ptr<CommandsWithoutWindow> commandsWithoutWindow;
    if (shape.buildsNoWindow)
        commandsWithoutWindow = std::make_unique<CommandsWithoutWindow>(options.commands);
    else
        std::tie(runtime, window) = startWithWindow(app, options, windowless);

    // The title-bar colour is a window-manager feature of another platform; nothing to do here.
    Log::disableMessageBoxes();
    const int exitCode = app.exec();
    // A status read begun for a command that did not take it ends before anything else goes.
    console::dropStartupStatusRead();
    // Widgets cannot outlive the application object: the window (whose destructor stops and
    // joins its threads) and the context go while it still exists.
    delete window;
    delete runtime;
    commandsWithoutWindow.reset();
    // The threads nobody joined (a remote listing, a worker given up) end before the objects they
    // use: asked to give up, waited for within a bound; one stuck past it (a read of a FIFO)
    // leaves the process without its teardown.
    const bool threadsEnded = Vantorel::BackgroundThreads::endAll(Vantorel::BackgroundThreads::exitBound);
    if (threadsEnded)
        remote::RemoteManager::instance().clear();
    else
        Log::warningf("%d background thread(s) still running at quit; leaving without waiting for them.\n",
                      Vantorel::BackgroundThreads::running());
    // The tray's Quit ends the event loop without the window's wait for unfinished writes: what
    // is still unfinished now (an index.lock held, a half-copied import) is undone.
    for (const std::string& name : git::UnfinishedWrites::running())
        Log::warningf("The %s was unfinished at quit and is undone.\n", name.c_str());
    // A write-back in its last two renames is waited for a moment.
    git::UnfinishedWrites::undoAll(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    // An agent question still under way is asked to stop and waited for; one that outlives the
    // wait would read what the exit frees, so the process ends without it. An approved action's
    // git work is waited for to its end (it records its decision itself), and the wait is said.
    if (Agentic::agentGitWorkRunning()) {
        const QByteArray names = GitWorkInProgress::running().join(QStringLiteral(", ")).toUtf8();
        Log::infof("Brantel quits when the %s has finished.\n", names.constData());
        std::printf("Brantel quits when the %s has finished.\n", names.constData());
        std::fflush(stdout);
    }
    const bool agentJobsEnded = Agentic::finishAgentJobs(agentQuitWaitMs);
    // A local-model turn of a closed chat runs to its end in the library and reads the model, so
    // the process leaves without the teardown while one runs.
    const bool chatTurnsEnded = !brantel::collab::DiscussionChatWidget::localAnswersRunning();
    if (!chatTurnsEnded)
        Log::warningf("A local model answer was still running at quit; leaving without waiting for it.\n");
    if (!agentJobsEnded || !chatTurnsEnded || !threadsEnded) {
        if (!agentJobsEnded)
            Log::warningf("An agent job was still running at quit; leaving without waiting for it.\n");
        std::printf("thats all folks\n");
        brantel::endProcess(exitCode);
        return exitCode;
    }
    std::printf("thats all folks\n");
    std::fflush(stdout);
    return exitCode;
}
