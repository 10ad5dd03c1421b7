#include "TempHome.h"
#include "RepoBuilder.h"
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

// A home in which the agreement was accepted earlier, so the start does not wait at it.
void acceptAgreement(const brantel::test::TempHome& home) {
    QDir().mkpath(home.appData("Brantel"));
    QFile record(home.appData("Brantel") + "/eula_acceptance.json");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("{\"eula_accepted\": true}");
}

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
    EXPECT_EQ(run.exitCode, 0);
    const QStringList lines = run.out.split('\n');
    EXPECT_TRUE(lines.contains(">>> x")) << run.out.toStdString();
    // The root was open by the time the commands ran: without --repo the status command reads
    // the explorer's repository.
    EXPECT_TRUE(run.out.contains("\"repo_path\": \"" + QFileInfo(repo).canonicalFilePath() + "\""))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\"working_tree_clean\": false")) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith("thats all folks\n")) << run.out.toStdString();
}
