#include "TempHome.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

ProgramRun startProgram(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(brantel::test::binaryDir() + "/app/Brantel", arguments);
    ProgramRun run;
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(5000);
        ADD_FAILURE() << "Brantel did not finish";
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    return run;
}

} // namespace

TEST(ProgramStart, ExitsAfterCommandsLeavingTheFiveLogFiles) {
    brantel::test::TempHome home;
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

TEST(ProgramStart, RunsEachCommandThroughTheConsoleBeforeQuitting) {
    brantel::test::TempHome home;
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
