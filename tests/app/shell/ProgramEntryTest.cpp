/*
 * Checks the steps between the program's launch and its window: reading the command line, choosing
 * the log folder and turning logged errors into message boxes. The command-line reader returns its
 * options as a value and reaches the outside through functions passed in, so most cases run
 * without an application object and merely record the calls. Tests that show boxes create an
 * application and scripted prompts first. Boxes appear when the GUI thread processes its events,
 * so those tests turn the event loop by hand.
 */
#include "ProgramEntry.h"
#include "AppTestSupport.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <thread>

#include "Log.h"

using namespace brantel;

namespace {

// Puts the program's name first, as in a real argument list, so the items given here start at
// index 1.
QStringList argv(std::initializer_list<const char*> items) {
    QStringList list{QStringLiteral("Brantel")};
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

struct Recorded {
    QStringList setPaths;
    int debugBoxes = 0;
};

// The functions keep a reference to the record, so it must outlive the effects built from it.
CommandLineEffects recording(Recorded& record) {
    return {[&record](const QString& folder) { record.setPaths << folder; }, [&record] { ++record.debugBoxes; }, {}};
}

struct OptionsCase {
    const char* name;
    QStringList arguments;
    bool restoreSession;
    QString projectRoot;
    QStringList commands;
    bool exitAfterCommands;
    QStringList setPaths;
    int debugBoxes;
};

} // namespace

TEST(ProgramEntry, ReadsCommandLineOptions) {
    // -command takes the next argument whatever it is: "-command -debug" yields the command
    // "-debug" and no box. -setpath hands its argument on but leaves it to be examined again, so
    // "-setpath -debug" gives the folder "-debug" and one box. A switch that lacks its value at
    // the end changes nothing. Blank commands stay in the list as empty strings. Case is ignored
    // for --project-root and --nosession, but not for -nosession and -command.
    const std::vector<OptionsCase> cases = {
        {"nothing", argv({}), true, {}, {}, false, {}, 0},
        {"project root trimmed", argv({"--project-root", "  /srv/repo "}), false, "/srv/repo", {}, false, {}, 0},
        {"project root in capitals", argv({"--PROJECT-ROOT", "/r"}), false, "/r", {}, false, {}, 0},
        {"project root last keeps session", argv({"--project-root"}), true, {}, {}, false, {}, 0},
        {"nosession spellings", argv({"-nosession"}), false, {}, {}, false, {}, 0},
        {"long nosession any case", argv({"--NoSession"}), false, {}, {}, false, {}, 0},
        {"short nosession is exact", argv({"-NOSESSION"}), true, {}, {}, false, {}, 0},
        {"commands in order, trimmed", argv({"-command", " a ", "-command", "", "-command", "b", "-exitaftercommands"}),
         true, {}, {"a", "", "b"}, true, {}, 0},
        {"command in capitals ignored", argv({"-COMMAND", "x"}), true, {}, {}, false, {}, 0},
        {"command last ignored", argv({"-command"}), true, {}, {}, false, {}, 0},
        {"command consumes -debug", argv({"-command", "-debug"}), true, {}, {"-debug"}, false, {}, 0},
        {"setpath argument is examined too", argv({"-setpath", "-debug"}), true, {}, {}, false, {"-debug"}, 1},
        {"setpath folder", argv({"-setpath", "/tmp"}), true, {}, {}, false, {"/tmp"}, 0},
        {"first-run switches ignored here", argv({"--show-license-dialog", "-debug"}), true, {}, {}, false, {}, 1},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, so that folders and box counts do not add up across the
        // table.
        Recorded record;
        const StartupOptions options = readCommandLine(c.arguments, recording(record));
        EXPECT_EQ(options.restoreSession, c.restoreSession);
        EXPECT_EQ(options.projectRoot, c.projectRoot);
        EXPECT_EQ(options.commands, c.commands);
        EXPECT_EQ(options.exitAfterCommands, c.exitAfterCommands);
        EXPECT_EQ(record.setPaths, c.setPaths);
        EXPECT_EQ(record.debugBoxes, c.debugBoxes);
    }
}

TEST(ProgramEntry, ReadsFirstRunSwitchesAnywhereIgnoringCase) {
    struct Case {
        QStringList arguments;
        bool license, credentials, continueAfter;
    };
    // One or two leading dashes are accepted, three are not. The first two spellings turn on both
    // dialogs.
    const std::vector<Case> cases = {
        {argv({"--show-first-run-dialogs"}), true, true, false},
        {argv({"-SHOW-ONBOARDING-DIALOGS"}), true, true, false},
        {argv({"x", "-show-license-dialog"}), true, false, false},
        {argv({"--show-credentials-dialog", "-continue-after-first-run-dialogs"}), false, true, true},
        {argv({"--continue-after-first-run-dialogs"}), false, false, true},
        {argv({"---show-license-dialog"}), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const FirstRunSwitches switches = readFirstRunSwitches(c.arguments);
        EXPECT_EQ(switches.showLicense, c.license);
        EXPECT_EQ(switches.showCredentials, c.credentials);
        EXPECT_EQ(switches.continueAfter, c.continueAfter);
    }
    // Continuing afterwards asks for no dialog, so this switch alone does not count as any.
    EXPECT_FALSE(readFirstRunSwitches(argv({"--continue-after-first-run-dialogs"})).any());
}

TEST(ProgramEntry, DebugBoxGoesThroughPrompts) {
    // QApplication keeps references to argc and the argument array, so both are locals that
    // outlive it.
    int argc = 1;
    char name[] = "test";
    char* args[] = {name};
    QApplication app(argc, args);
    test::ScriptedPrompts scripted;
    readCommandLine(argv({"-debug"}), realCommandLineEffects());
    ASSERT_EQ(scripted.shown.size(), 1);
    EXPECT_EQ(scripted.shown[0].title, "Debug");
    EXPECT_EQ(scripted.shown[0].text, "Brantel debug activated");
    EXPECT_EQ(scripted.shown[0].icon, QMessageBox::Information);
}

TEST(ProgramEntry, LogFolderIsTheApplicationDataFolder) {
    test::TempHome home;
    const QString folder = QString::fromUtf8(chooseLogFolder().c_str());
    EXPECT_TRUE(folder.startsWith(home.path())) << folder.toStdString();
    // The slash at the end belongs to the result, so a file name can be appended directly.
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_TRUE(QDir(folder).exists());
}

TEST(ProgramEntry, LogFolderFallsBackToTheTemporaryFolder) {
    test::TempHome home;
    // A file where the data folder should be makes the folder impossible to create.
    QFile blocker(home.path() + "/.local/share");
    // The QFile above only holds the name. The folder has to go before open can create a plain
    // file in its place.
    QDir(home.path() + "/.local/share").removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = QString::fromUtf8(chooseLogFolder().c_str());
    EXPECT_TRUE(folder.endsWith("/Brantel/")) << folder.toStdString();
}

TEST(ProgramEntry, StartupBoxesAreBuiltOnTheGuiThreadOnly) {
    test::OffscreenApp app;
    test::ScriptedPrompts scripted;
    // Installed after the application and the prompts exist, since the boxes need both.
    installStartupMessageBoxes();

    // What one turn of the GUI thread logs shares one box, each line once.
    Vantorel::Log::error("on the GUI thread\n");
    Vantorel::Log::warning("what follows from it\n");
    Vantorel::Log::error("on the GUI thread\n");
    // Logging only queues the text, even on the GUI thread; the box comes with the next turn of
    // events.
    EXPECT_TRUE(scripted.shown.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(scripted.shown.size(), 1);
    // The shared box takes the graver level: two errors and a warning give Critical, and the
    // repeated error line appears once.
    EXPECT_EQ(scripted.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(scripted.shown[0].text, "on the GUI thread\nwhat follows from it\n");

    std::thread worker([] { Vantorel::Log::warning("from a worker\n"); });
    // After the join the warning has certainly been logged, so the unchanged count below is not a
    // matter of timing.
    worker.join();
    // Nothing was shown from the worker; the box waits for the GUI thread's events.
    ASSERT_EQ(scripted.shown.size(), 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(scripted.shown.size(), 2);
    EXPECT_EQ(scripted.shown[1].title, "Warning");
    EXPECT_EQ(scripted.shown[1].icon, QMessageBox::Warning);
    EXPECT_EQ(scripted.shown[1].text, "from a worker\n");

    // Queued boxes that arrive after the boxes were switched off stay in the log only.
    std::thread late([] { Vantorel::Log::warning("too late\n"); });
    late.join();
    // Switched off after the worker has logged but before the GUI thread turns its events, which
    // is the gap this case is about. The count stays at 2.
    Vantorel::Log::disableMessageBoxes();
    QCoreApplication::processEvents();
    EXPECT_EQ(scripted.shown.size(), 2);
    // Takes the handler out of the log again before the application and the prompts are destroyed.
    Vantorel::Log::setMessageBoxHandler(nullptr);
}
