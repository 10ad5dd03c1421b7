#include "TempHome.h"
#include "RepoBuilder.h"
#include "TestPaths.h"
#include "HttpFake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 pid = 0;
};

// A home in which the agreement was accepted earlier, so the start does not wait at it.
void acceptAgreement(const brantel::test::TempHome& home) {
    QDir().mkpath(home.appData("Brantel"));
    QFile record(home.appData("Brantel") + "/eula_acceptance.json");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("{\"eula_accepted\": true}");
}

// The program's environment: offscreen and, like a headless machine, without a display; or on
// the test's X display, where the engine starts too.
QProcessEnvironment programEnvironment(bool onDisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (onDisplay) {
        env.insert("QT_QPA_PLATFORM", "xcb");
    } else {
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
    }
    env.remove("WAYLAND_DISPLAY");
    // Loopback only: no proxy may stand between the program and a fake.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        env.remove(proxy);
    return env;
}

QString infoLog(const brantel::test::TempHome& home) {
    QFile info(home.appData("Brantel") + "/log-info.txt");
    return info.open(QIODevice::ReadOnly) ? QString::fromUtf8(info.readAll()) : QString();
}

ProgramRun startProgram(const QStringList& arguments, bool onDisplay = false,
                        const QProcessEnvironment& environment = QProcessEnvironment()) {
    QProcess program;
    QProcessEnvironment env = programEnvironment(onDisplay);
    env.insert(environment);
    program.setProcessEnvironment(env);
    program.start(brantel::test::binaryDir() + "/app/Brantel", arguments);
    ProgramRun run;
    run.pid = program.processId();
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(5000);
        ADD_FAILURE() << "Brantel did not finish";
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

} // namespace

TEST(ProgramStart, ExitsAfterCommandsLeavingTheFiveLogFiles) {
    brantel::test::TempHome home;
    acceptAgreement(home);
    const ProgramRun run = startProgram({"-nosession", "--no-such-switch", "-exitaftercommands"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.endsWith("thats all folks\n")) << run.out.toStdString();
    const QString logs = home.appData("Brantel");
    for (const char* name : {"log-info.txt", "log-warning.txt", "log-error.txt", "log-debug.txt", "log-print.txt"})
        EXPECT_TRUE(QFileInfo::exists(logs + "/" + name)) << name;
    QFile info(logs + "/log-info.txt");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().startsWith(("log path " + logs + "/\n").toUtf8()));
}

// On a display the window builds the revision graph's engine, which opens the sound output; a
// machine without a sound card reports that as an error, and a start that ends by itself must not
// wait on a box showing it.
TEST(ProgramStart, OnADisplayAStartThatEndsByItselfShowsNoBoxes) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    brantel::test::TempHome home;
    acceptAgreement(home);
    const ProgramRun run = startProgram({"-nosession", "-exitaftercommands"}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith("thats all folks\n")) << run.out.toStdString();
}

TEST(ProgramStart, RunsEachCommandThroughTheConsoleBeforeQuitting) {
    brantel::test::TempHome home;
    acceptAgreement(home);
    const ProgramRun run = startProgram({"-command", "help --format json", "-command", " ", "-command",
                                         "search privacy --json", "-exitaftercommands"});
    EXPECT_EQ(run.exitCode, 0);
    // Other start-up lines (the theme's notices) may stand between; the echoes keep their order
    // and the blank command is skipped.
    QStringList echoes;
    for (const QString& line : run.out.split('\n'))
        if (line.startsWith(">>> "))
            echoes << line;
    EXPECT_EQ(echoes, QStringList({">>> help --format json", ">>> search privacy --json"})) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\"command\": \"help\"")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\"match_count\": 3")) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith("}\nthats all folks\n")) << run.out.toStdString();
}

TEST(ProgramStart, OpensTheProjectRootBeforeTheFirstCommand) {
    brantel::test::TempHome home;
    acceptAgreement(home);
    const QString repo = home.folder("fixture");
    ASSERT_EQ(brantel::test::runGit(repo, {"init", "-q", "-b", "main"}).exitCode, 0);
    QFile file(repo + "/untracked.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const ProgramRun run = startProgram(
        {"--project-root", repo, "-command", "x", "-command", "repo status --json", "-exitaftercommands"});
    // "x" names no command: a start that ends by itself fails it, and says so in its exit code;
    // the next command still runs.
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.out.split('\n');
    EXPECT_TRUE(lines.contains(">>> x")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("- No registered command matched `x`.")) << run.out.toStdString();
    // The root was open by the time the commands ran: without --repo the status command reads
    // the explorer's repository.
    EXPECT_TRUE(run.out.contains("\"repo_path\": \"" + QFileInfo(repo).canonicalFilePath() + "\""))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\"working_tree_clean\": false")) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith("thats all folks\n")) << run.out.toStdString();
}

TEST(ProgramStart, HeadlessStartWithoutTheAgreementSaysHowToAcceptItAndFails) {
    brantel::test::TempHome home;
    const QStringList arguments{"-nosession", "-command", "help", "-exitaftercommands"};
    const ProgramRun refused = startProgram(arguments);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("the end-user agreement has not been accepted yet")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Start Brantel once without -exitaftercommands")) << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains(">>> help")) << refused.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.appData("Brantel") + "/eula_acceptance.json"));

    acceptAgreement(home);
    const ProgramRun accepted = startProgram(arguments);
    EXPECT_EQ(accepted.exitCode, 0);
    EXPECT_TRUE(accepted.out.contains(">>> help")) << accepted.out.toStdString();
    EXPECT_TRUE(accepted.out.endsWith("thats all folks\n")) << accepted.out.toStdString();
    EXPECT_FALSE(accepted.err.contains("agreement has not been accepted")) << accepted.err.toStdString();
}

TEST(ProgramStart, WithoutACollaborationServerNothingIsSentAndTheStartSaysSoOnce) {
    brantel::test::TempHome home;
    acceptAgreement(home);
    const ProgramRun run = startProgram({"-nosession", "-command", "help", "-exitaftercommands"});
    EXPECT_EQ(run.exitCode, 0);
    const QString log = infoLog(home);
    EXPECT_EQ(log.count("Client registration: no collaboration server is configured"), 1) << log.toStdString();
    EXPECT_FALSE((run.out + run.err).contains("registering client", Qt::CaseInsensitive))
        << (run.out + run.err).toStdString();
}

TEST(ProgramStart, ConfiguredLoopbackServerReceivesTheRegistration) {
    int argc = 1;
    char name[] = "test";
    char* args[] = {name};
    QCoreApplication app(argc, args);
    brantel::test::HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/api/client/register",
               brantel::test::HttpResponse{200, "application/json",
                                           R"({"status": "success", "client_instance_uuid": "u-9"})"});
    brantel::test::TempHome home;
    acceptAgreement(home);
    QFile settings(home.appData("Brantel") + "/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(("{\"collaboration_server_url\": \"" + fake.baseUrl() + "/\"}").toUtf8());
    settings.close();

    // Left running until the registration arrived: a start that quits at once may end before
    // its request is written.
    QProcess program;
    program.setProcessEnvironment(programEnvironment(false));
    program.start(brantel::test::binaryDir() + "/app/Brantel", {"-nosession"});
    ASSERT_TRUE(program.waitForStarted());
    const bool received = QTest::qWaitFor([&] { return !fake.requests().isEmpty(); }, 60000);
    program.kill();
    program.waitForFinished(10000);
    ASSERT_TRUE(received);
    EXPECT_EQ(fake.requests().front().path, "/api/client/register");
    EXPECT_FALSE(infoLog(home).contains("no collaboration server is configured"));
}

// What only a shown window needs stays out of a start without one: Qt Pdf, the PDF viewer's module
// and the database client's library are not loaded, and fontconfig reads no configuration (it
// would write its cache of the configured font folder). A start that shows its window reads it.
TEST(ProgramStart, AStartWithoutAWindowLoadsNeitherPdfNorDatabaseLibraryAndReadsNoFontConfiguration) {
    brantel::test::TempHome home;
    acceptAgreement(home);
    const QString repo = home.folder("repo");
    ASSERT_EQ(brantel::test::runGit(repo, {"init", "-q", "-b", "main"}).exitCode, 0);
    const QString fonts = home.folder("fonts");
    const QString cache = home.folder("font-cache");
    QFile configuration(home.folder("fontconfig") + "/fonts.conf");
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write(("<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts + "</dir><cachedir>" + cache +
                         "</cachedir></fontconfig>\n")
                            .toUtf8());
    configuration.close();
    const QString loaderLog = home.folder("loader") + "/ld";
    QProcessEnvironment environment;
    environment.insert("FONTCONFIG_FILE", configuration.fileName());
    environment.insert("LD_DEBUG", "files");
    environment.insert("LD_DEBUG_OUTPUT", loaderLog);

    const ProgramRun windowless = startProgram(
        {"-nosession", "-command", "repo status --repo " + repo + " --json", "-exitaftercommands"}, false,
        environment);
    ASSERT_EQ(windowless.exitCode, 0) << windowless.err.toStdString();
    ASSERT_TRUE(windowless.out.contains("\"command\": \"repo status\"")) << windowless.out.toStdString();
    QFile loads(loaderLog + "." + QString::number(windowless.pid));
    ASSERT_TRUE(loads.open(QIODevice::ReadOnly)) << loads.fileName().toStdString();
    const QString loaded = QString::fromUtf8(loads.readAll());
    ASSERT_TRUE(loaded.contains("libQt6Widgets.so")) << "not the loader's record of the program";
    for (const char* library : {"libQt6Pdf.so", "libQt6PdfWidgets.so", "libbrantel_pdf_viewer.so", "libmariadb.so"})
        EXPECT_FALSE(loaded.contains(library)) << library;
    EXPECT_TRUE(QDir(cache).isEmpty()) << QDir(cache).entryList(QDir::Files).join(' ').toStdString();

    environment.remove("LD_DEBUG");
    const ProgramRun windowed = startProgram({"-nosession", "-exitaftercommands"}, false, environment);
    ASSERT_EQ(windowed.exitCode, 0) << windowed.err.toStdString();
    EXPECT_FALSE(QDir(cache).isEmpty());
}
