// The child-process core against real git and small shell programs: the commit identity given
// to every child as git's own "-c user.name=... -c user.email=..." would, and the GUI thread's
// runner that streams output, ends at its time limit or on a stop with everything the program
// started, and never waits in an event loop of its own.
#include "ChildProcess.h"
#include "ChildProcessRun.h"
#include "CommitIdentity.h"
#include "DicVar.h"
#include "SettingsStores.h"

#include "AppTestSupport.h"
#include "RepoBuilder.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

using namespace brantel;

namespace {

class ChildProcessTest : public ::testing::Test {
protected:
    ChildProcessTest() { loadSettingsStores(); }
    ~ChildProcessTest() override { setIdentity(QString(), QString()); }

    static void setIdentity(const QString& name, const QString& email) {
        Vantorel::DicVar* group = credentialsDocument.getVar("Credentials");
        group->get("name")->setString(name.toUtf8().constData());
        group->get("email")->setString(email.toUtf8().constData());
        refreshCommitIdentitySnapshot();
    }

    // What git reads for the key in the repository, through the blocking runner.
    static QString gitConfig(const QString& repo, const char* key, const std::optional<QProcessEnvironment>& environment) {
        ChildProcessRequest request;
        request.program = QStringLiteral("git");
        request.arguments = {QStringLiteral("-C"), repo, QStringLiteral("config"), QLatin1String(key)};
        request.environment = environment;
        return QString::fromUtf8(runChildProcess(request).standardOutput).trimmed();
    }

    // Running or sleeping; a zombie that no one has reaped yet has ended.
    static bool processAlive(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close > 0 && text.mid(close + 2, 1) != "Z";
    }

    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(ChildProcessTest, GitSeesTheIdentityBesideTheEntriesItWasGiven) {
    test::RepoBuilder repo(home.folder("repo"));
    repo.git({"config", "user.name", "Configured Name"});
    repo.git({"config", "user.email", "configured@example.com"});
    QProcessEnvironment counted = QProcessEnvironment::systemEnvironment();
    counted.insert("GIT_CONFIG_COUNT", "1");
    counted.insert("GIT_CONFIG_KEY_0", "core.abbrev");
    counted.insert("GIT_CONFIG_VALUE_0", "12");
    QProcessEnvironment bogus = QProcessEnvironment::systemEnvironment();
    bogus.insert("GIT_CONFIG_COUNT", "many");
    const struct {
        const char* name;
        QString typedName;
        QString typedEmail;
        std::optional<QProcessEnvironment> environment;
        QString userName;
        QString userEmail;
        QString abbrev;
    } rows[] = {
        {"typed, the program's environment", "Ada Typed", " ada@typed.example ", std::nullopt, "Ada Typed",
         "ada@typed.example", ""},
        {"typed, after an entry of the caller's", "Ada Typed", "ada@typed.example", counted, "Ada Typed",
         "ada@typed.example", "12"},
        {"typed, over a count git could not read", "Ada Typed", "ada@typed.example", bogus, "Ada Typed",
         "ada@typed.example", ""},
        {"(null) is no name: git's own identity", "(null)", "ada@typed.example", std::nullopt, "Configured Name",
         "configured@example.com", ""},
        {"nothing typed: git's own identity", "", "", counted, "Configured Name", "configured@example.com", "12"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setIdentity(row.typedName, row.typedEmail);
        EXPECT_EQ(gitConfig(repo.path(), "user.name", row.environment), row.userName);
        EXPECT_EQ(gitConfig(repo.path(), "user.email", row.environment), row.userEmail);
        EXPECT_EQ(gitConfig(repo.path(), "core.abbrev", row.environment), row.abbrev);
    }
    // The user's configuration is as it was.
    EXPECT_EQ(repo.git({"config", "--local", "user.name"}), "Configured Name");
    EXPECT_FALSE(QFile::exists(home.path() + "/.gitconfig"));
}

// Roads that would commit ask first: the typed identity, else git's own, else the refusal.
TEST_F(ChildProcessTest, RefusalOnlyWhenNeitherTheProgramNorGitHasAnIdentity) {
    test::RepoBuilder repo(home.folder("repo"));
    repo.git({"config", "user.useConfigOnly", "true"});
    setIdentity("Ada Typed", "ada@typed.example");
    EXPECT_EQ(commitIdentityRefusal("git", repo.path()), QString());
    setIdentity(QString(), QString());
    EXPECT_EQ(commitIdentityRefusal("git", repo.path()), missingCommitIdentityText());
    repo.git({"config", "user.name", "Configured Name"});
    EXPECT_EQ(commitIdentityRefusal("git", repo.path()), missingCommitIdentityText()) << "a name alone is no identity";
    repo.git({"config", "user.email", "configured@example.com"});
    EXPECT_EQ(commitIdentityRefusal("git", repo.path()), QString());
}

ChildProcessRequest shell(const QString& script) {
    ChildProcessRequest request;
    request.program = QStringLiteral("sh");
    request.arguments = {QStringLiteral("-c"), script};
    request.ownSession = true;
    return request;
}

TEST_F(ChildProcessTest, RunStreamsOutputAndReportsHowItEnded) {
    const struct {
        const char* name;
        QString script;
        QByteArray input;
        int limitMs;
        bool stopAfterOutput;
        QByteArray output;
        QByteArray errors;
        bool normalExit;
        int exitCode;
        bool timedOut;
        bool stopped;
    } rows[] = {
        {"both streams and the code", "echo out; echo err >&2; exit 3", {}, 0, false, "out\n", "err\n", true, 3, false, false},
        {"no input is the null device: a reader ends", "cat; echo read", {}, 0, false, "read\n", "", true, 0, false, false},
        {"given input, then its end", "cat", "given\n", 0, false, "given\n", "", true, 0, false, false},
        {"the time limit", "echo begun; exec sleep 100", {}, 2000, false, "begun\n", "", false, -1, true, false},
        {"a stop", "echo begun; exec sleep 100", {}, 0, true, "begun\n", "", false, -1, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChildProcessRun run;
        QByteArray output;
        QByteArray errors;
        QObject::connect(&run, &ChildProcessRun::standardOutputRead, [&](const QByteArray& chunk) {
            output += chunk;
            if (row.stopAfterOutput)
                run.stop();
        });
        QObject::connect(&run, &ChildProcessRun::standardErrorRead, [&](const QByteArray& chunk) { errors += chunk; });
        QSignalSpy finished(&run, &ChildProcessRun::finished);
        ChildProcessRequest request = shell(row.script);
        request.standardInput = row.input;
        request.finishTimeoutMs = row.limitMs;
        ASSERT_TRUE(run.start(request));
        ASSERT_TRUE(finished.wait(30000));
        ASSERT_EQ(finished.size(), 1);
        const auto outcome = finished.at(0).at(0).value<ChildProcessOutcome>();
        EXPECT_EQ(output, row.output);
        EXPECT_EQ(errors, row.errors);
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.normalExit, row.normalExit);
        EXPECT_EQ(outcome.exitCode, row.exitCode);
        EXPECT_EQ(outcome.timedOut, row.timedOut);
        EXPECT_EQ(outcome.stopped, row.stopped);
        EXPECT_FALSE(run.isRunning());
    }
}

// A blocking run without a time limit (a push lasts as long as its pack needs) waits for the end,
// and a stop asked for ends it.
TEST_F(ChildProcessTest, BlockingRunWithoutATimeLimitEndsOnlyByItselfOrByAStop) {
    const struct {
        const char* name;
        QString script;
        int stopAtAsk; // 0: never asks; otherwise the ask that says stop (-1: none says so)
        QByteArray output;
        bool normalExit;
        bool stopped;
    } rows[] = {
        {"no stop to ask", "sleep 0.2; echo end", 0, "end\n", true, false},
        {"a stop never asked for", "sleep 0.2; echo end", -1, "end\n", true, false},
        {"a stop", "exec sleep 100", 3, "", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChildProcessRequest request = shell(row.script);
        request.finishTimeoutMs = 0;
        int asks = 0;
        if (row.stopAtAsk != 0)
            request.stopRequested = [&] { return ++asks == row.stopAtAsk; };
        const ChildProcessOutcome outcome = runChildProcess(request);
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.standardOutput, row.output);
        EXPECT_EQ(outcome.normalExit, row.normalExit);
        EXPECT_EQ(outcome.exitCode, row.normalExit ? 0 : -1);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.stopped, row.stopped);
    }
}

// A low-priority program runs ten nice steps below its caller (at most 19), the others at the
// caller's own.
TEST_F(ChildProcessTest, ALowPriorityRunIsTenNiceStepsBelowItsCaller) {
    errno = 0;
    const int caller = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    for (const bool low : {false, true}) {
        SCOPED_TRACE(low ? "low priority" : "as the caller");
        ChildProcessRequest request = shell(QStringLiteral("nice"));
        request.lowPriority = low;
        const ChildProcessOutcome outcome = runChildProcess(request);
        ASSERT_TRUE(outcome.normalExit);
        EXPECT_EQ(outcome.standardOutput.trimmed().toInt(), low ? std::min(caller + 10, 19) : caller);
    }
}

TEST_F(ChildProcessTest, RunThatCannotStartSaysSoAndSendsNoEnd) {
    ChildProcessRun run;
    QSignalSpy finished(&run, &ChildProcessRun::finished);
    ChildProcessRequest request;
    request.program = home.path() + "/no-such-program";
    EXPECT_FALSE(run.start(request));
    EXPECT_FALSE(run.errorString().isEmpty());
    QTest::qWait(50);
    EXPECT_EQ(finished.size(), 0);
}

// A time limit or the end of the run's owner ends what the program started too.
TEST_F(ChildProcessTest, EndingARunEndsItsSessionsProcessGroup) {
    const QString pidFile = home.path() + "/child.pid";
    const auto startChild = [&](ChildProcessRun& run, int limitMs) {
        ChildProcessRequest request = shell("sleep 100 & echo $! > '" + pidFile + "'; wait");
        request.finishTimeoutMs = limitMs;
        EXPECT_TRUE(run.start(request));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(pidFile).size() > 0; }, 20000));
        QFile file(pidFile);
        file.open(QIODevice::ReadOnly);
        const qint64 pid = file.readAll().trimmed().toLongLong();
        file.close();
        QFile::remove(pidFile);
        return pid;
    };
    {
        ChildProcessRun run;
        QSignalSpy finished(&run, &ChildProcessRun::finished);
        const qint64 child = startChild(run, 500);
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !processAlive(child); }, 10000)) << "the limit ended the sleep";
    }
    qint64 child = 0;
    {
        auto* run = new ChildProcessRun;
        child = startChild(*run, 0);
        ASSERT_TRUE(processAlive(child));
        delete run;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processAlive(child); }, 10000)) << "the destructor ended the sleep";
}

// Released, a run leaves its program to finish and goes itself when it has.
TEST_F(ChildProcessTest, ReleasedRunLetsItsProgramFinish) {
    const QString done = home.path() + "/done";
    QObject owner;
    auto* run = new ChildProcessRun(&owner);
    QPointer<ChildProcessRun> watched(run);
    ASSERT_TRUE(run->start(shell("sleep 0.3; touch '" + done + "'")));
    run->release();
    EXPECT_EQ(run->parent(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 30000));
    EXPECT_TRUE(QFile::exists(done));
}

} // namespace
