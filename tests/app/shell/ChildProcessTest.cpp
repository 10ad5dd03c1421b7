// The child-process core against real git and small shell programs: the commit identity given
// to every child as git's own "-c user.name=... -c user.email=..." would, and the GUI thread's
// runner that streams output, ends at its time limit or on a stop with everything the program
// started, and never waits in an event loop of its own.
#include "ChildProcess.h"
#include "ChildProcessRun.h"
#include "CommitIdentity.h"
#include "DicVar.h"
#include "GitLoginRelay.h"
#include "SettingsStores.h"

#include "AppTestSupport.h"
#include "RepoBuilder.h"
#include "TempHome.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace brantel;
using brantel::test::runGit;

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

    test::TempHome home;
    test::OffscreenApp app;
};

// As git ranks its levels: the repository's own configuration (local and worktree, with what they
// include) over the typed identity, which is over the user's and the system's; each key alone.
TEST_F(ChildProcessTest, GitSeesTheIdentityBelowTheRepositorysOwnBesideTheEntriesItWasGiven) {
    test::RepoBuilder plain(home.folder("plain"));
    test::RepoBuilder own(home.folder("own"));
    own.git({"config", "user.name", "Configured Name"});
    own.git({"config", "user.email", "configured@example.com"});
    QDir().mkpath(own.path() + "/sub");
    test::RepoBuilder emailOnly(home.folder("email-only"));
    emailOnly.git({"config", "user.email", "configured@example.com"});
    test::RepoBuilder worktree(home.folder("worktree"));
    worktree.git({"config", "extensions.worktreeConfig", "true"});
    worktree.git({"config", "user.name", "Local Name"});
    worktree.git({"config", "--worktree", "user.name", "Worktree Name"});
    worktree.git({"config", "--worktree", "user.email", "worktree@example.com"});
    test::RepoBuilder included(home.folder("included"));
    QFile include(included.path() + "/.git/identity.inc");
    ASSERT_TRUE(include.open(QIODevice::WriteOnly));
    include.write("[user]\n\tname = Included Name\n\temail = included@example.com\n");
    include.close();
    included.git({"config", "include.path", "identity.inc"});

    QProcessEnvironment counted = QProcessEnvironment::systemEnvironment();
    counted.insert("GIT_CONFIG_COUNT", "1");
    counted.insert("GIT_CONFIG_KEY_0", "core.abbrev");
    counted.insert("GIT_CONFIG_VALUE_0", "12");
    QProcessEnvironment bogus = QProcessEnvironment::systemEnvironment();
    bogus.insert("GIT_CONFIG_COUNT", "many");
    // The user's own configuration with an identity of its own.
    const QString userFile = home.folder("user") + "/gitconfig";
    QFile user(userFile);
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("[user]\n\tname = User Name\n\temail = user@example.com\n");
    user.close();
    QProcessEnvironment withUser = QProcessEnvironment::systemEnvironment();
    withUser.insert("GIT_CONFIG_GLOBAL", userFile);
    const QString typedName = "Ada Typed";
    const QString typedEmail = "ada@typed.example";
    const struct {
        const char* name;
        QString typedName;
        QString typedEmail;
        QString folder;
        bool asWorkingDirectory; // the folder as the child's working folder, not -C
        std::optional<QProcessEnvironment> environment;
        QString userName;
        QString userEmail;
        QString abbrev;
    } rows[] = {
        {"typed, the program's environment", typedName, " ada@typed.example ", plain.path(), false, std::nullopt,
         typedName, typedEmail, ""},
        {"typed, after an entry of the caller's", typedName, typedEmail, plain.path(), false, counted, typedName,
         typedEmail, "12"},
        {"typed, over a count git could not read", typedName, typedEmail, plain.path(), false, bogus, typedName,
         typedEmail, ""},
        {"typed, over the user's configuration", typedName, typedEmail, plain.path(), false, withUser, typedName,
         typedEmail, ""},
        {"the repository's own, over typed", typedName, typedEmail, own.path(), false, std::nullopt, "Configured Name",
         "configured@example.com", ""},
        {"the repository's own, from a subfolder", typedName, typedEmail, own.path() + "/sub", false, counted,
         "Configured Name", "configured@example.com", "12"},
        {"the repository's own, its working folder", typedName, typedEmail, own.path(), true, std::nullopt,
         "Configured Name", "configured@example.com", ""},
        {"the repository's email, the typed name", typedName, typedEmail, emailOnly.path(), false, std::nullopt,
         typedName, "configured@example.com", ""},
        {"the worktree's over the repository's", typedName, typedEmail, worktree.path(), false, std::nullopt,
         "Worktree Name", "worktree@example.com", ""},
        {"included by the repository's configuration", typedName, typedEmail, included.path(), false, std::nullopt,
         "Included Name", "included@example.com", ""},
        {"(null) is no name: git's own identity", "(null)", typedEmail, own.path(), false, std::nullopt,
         "Configured Name", "configured@example.com", ""},
        {"nothing typed: git's own identity", "", "", own.path(), false, counted, "Configured Name",
         "configured@example.com", "12"},
        {"nothing typed: the user's identity", "", "", plain.path(), false, withUser, "User Name", "user@example.com",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setIdentity(row.typedName, row.typedEmail);
        const auto read = [&](const char* key) {
            ChildProcessRequest request;
            request.program = QStringLiteral("git");
            request.arguments = {QStringLiteral("config"), QLatin1String(key)};
            if (row.asWorkingDirectory)
                request.workingDirectory = row.folder;
            else
                request.arguments = QStringList{QStringLiteral("-C"), row.folder} + request.arguments;
            request.environment = row.environment;
            return QString::fromUtf8(runChildProcess(request).standardOutput).trimmed();
        };
        EXPECT_EQ(read("user.name").toStdString(), row.userName.toStdString());
        EXPECT_EQ(read("user.email").toStdString(), row.userEmail.toStdString());
        EXPECT_EQ(read("core.abbrev").toStdString(), row.abbrev.toStdString());
    }
    // The user's configuration is as it was.
    EXPECT_EQ(own.git({"config", "--local", "user.name"}), "Configured Name");
    EXPECT_NE(runGit(plain.path(), {"config", "--local", "user.name"}).exitCode, 0);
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

// The login relay's socket lives in a folder of its own, where only the user can make names, for
// the process's lifetime: a process that ends as the window's Quit ends it, without its static
// teardown, takes them away too, and leaves nothing in the temporary folder either.
TEST_F(ChildProcessTest, TheProcessEndLeavesNoLoginRelayBehind) {
    const QString tmp = home.path() + "/tmp";
    const QString runtime = home.path() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(tmp));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    driver.setProcessEnvironment(environment);
    driver.start(brantel::test::programDir() + "/brantel_process_end_driver", QStringList());
    ASSERT_TRUE(driver.waitForFinished(60000));
    EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
    for (const QString& folder : {tmp, runtime})
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A git child that needs a login asks the program through the relay, after git's own helpers:
// the user may be asked unless the run says no or blocks the GUI thread; what git then reports
// of the login comes back as the verdict.
TEST_F(ChildProcessTest, GitAsksTheProgramForALoginAsItsRunAllows) {
    struct Heard {
        std::mutex lock;
        QList<GitLoginQuestion> questions;
        QList<GitLoginVerdict> verdicts;
    };
    auto heard = std::make_shared<Heard>();
    GitLoginHandlers handlers;
    handlers.answer = [heard](const GitLoginQuestion& question) -> std::optional<GitLogin> {
        std::lock_guard guard(heard->lock);
        heard->questions << question;
        return GitLogin{QStringLiteral("alice"), QStringLiteral("s3cret pw")};
    };
    handlers.verdict = [heard](const GitLoginQuestion&, const GitLogin& used, GitLoginVerdict verdict) {
        std::lock_guard guard(heard->lock);
        if (used.password == QLatin1String("s3cret pw"))
            heard->verdicts << verdict;
    };
    setGitLoginHandlers(handlers);
    const auto credential = [](const char* action, bool mayAsk) {
        ChildProcessRequest request;
        request.program = QStringLiteral("git");
        request.arguments = {QStringLiteral("credential"), QLatin1String(action)};
        request.standardInput = action == QByteArray("fill")
                                    ? QByteArray("protocol=https\nhost=example.test:8443\n\n")
                                    : QByteArray("protocol=https\nhost=example.test:8443\nusername=alice\npassword=s3cret pw\n\n");
        request.ownSession = true;
        request.mayAskForLogin = mayAsk;
        return request;
    };
    const auto onWorker = [](const ChildProcessRequest& request) {
        ChildProcessOutcome outcome;
        std::thread([&] { outcome = runChildProcess(request); }).join();
        return outcome;
    };
    const auto onRun = [](const ChildProcessRequest& request) {
        ChildProcessRun run;
        QByteArray output;
        QObject::connect(&run, &ChildProcessRun::standardOutputRead, [&](const QByteArray& chunk) { output += chunk; });
        QSignalSpy finished(&run, &ChildProcessRun::finished);
        EXPECT_TRUE(run.start(request));
        EXPECT_TRUE(finished.wait(30000));
        ChildProcessOutcome outcome;
        outcome.standardOutput = output;
        return outcome;
    };
    const struct {
        const char* name;
        std::function<ChildProcessOutcome(const ChildProcessRequest&)> run;
        bool mayAskForLogin;
        bool asks;
        bool guiThreadWaits;
    } rows[] = {
        {"a blocking run on a worker", onWorker, true, true, false},
        {"a run that says no", onWorker, false, false, false},
        {"a blocking run on the GUI thread", [](const ChildProcessRequest& r) { return runChildProcess(r); }, true,
         false, true},
        {"the GUI thread's runner", onRun, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard guard(heard->lock);
            heard->questions.clear();
        }
        const ChildProcessOutcome outcome = row.run(credential("fill", row.mayAskForLogin));
        EXPECT_EQ(outcome.standardOutput,
                  QByteArray("protocol=https\nhost=example.test:8443\nusername=alice\npassword=s3cret pw\n"));
        std::lock_guard guard(heard->lock);
        ASSERT_EQ(heard->questions.size(), 1);
        EXPECT_EQ(heard->questions[0].url(), QStringLiteral("https://example.test:8443"));
        EXPECT_EQ(heard->questions[0].mayAsk, row.asks);
        EXPECT_EQ(heard->questions[0].guiThreadWaits, row.guiThreadWaits);
    }
    onWorker(credential("approve", true));
    onWorker(credential("reject", true));
    setGitLoginHandlers({});
    std::lock_guard guard(heard->lock);
    EXPECT_EQ(heard->verdicts, (QList<GitLoginVerdict>{GitLoginVerdict::Accepted, GitLoginVerdict::Refused}));
}

ChildProcessRequest shell(const QString& script) {
    ChildProcessRequest request;
    request.program = QStringLiteral("sh");
    request.arguments = {QStringLiteral("-c"), script};
    request.ownSession = true;
    return request;
}

// A program that goes on when the program ends first carries its own network bounds: git's low
// speed limit, and OpenSSH's connect and keep-alive limits where git's ssh command is OpenSSH's.
// One that ends with its caller gets none.
TEST_F(ChildProcessTest, ARunThatOutlivesItsCallerCarriesItsOwnNetworkBounds) {
    const struct {
        const char* name;
        bool outlives;
        QString ssh;
        QByteArray seen;
    } rows[] = {
        {"outliving, OpenSSH", true, "ssh -i 'key'",
         "1000|60|ssh -i 'key' -o ConnectTimeout=30 -o ServerAliveInterval=15 -o ServerAliveCountMax=4"},
        {"outliving, another ssh program", true, "plink -batch", "1000|60|plink -batch"},
        {"ending with its caller", false, "ssh -i 'key'", "||ssh -i 'key'"},
    };
    const QByteArray show = "printf '%s|%s|%s' \"$GIT_HTTP_LOW_SPEED_LIMIT\" \"$GIT_HTTP_LOW_SPEED_TIME\" "
                            "\"$GIT_SSH_COMMAND\"";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChildProcessRequest request = shell(QString::fromUtf8(show));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GIT_SSH_COMMAND", row.ssh);
        request.environment = environment;
        request.outlivesCaller = row.outlives;
        EXPECT_EQ(runChildProcess(request).standardOutput.toStdString(), row.seen.toStdString());
    }
    // A git without a command in its environment: the one git would take from its configuration
    // (core.sshCommand, else ssh) gets the options.
    test::RepoBuilder repo(home.folder("repo"));
    const QByteArray options = " -o ConnectTimeout=30 -o ServerAliveInterval=15 -o ServerAliveCountMax=4";
    for (const QByteArray& configured : {QByteArray(), QByteArray("ssh -F /dev/null")}) {
        SCOPED_TRACE(configured.toStdString());
        if (!configured.isEmpty())
            repo.git({"config", "core.sshCommand", QString::fromUtf8(configured)});
        ChildProcessRequest request;
        request.program = QStringLiteral("git");
        request.arguments = {"-C", repo.path(), "-c", "alias.bounds=!" + QString::fromUtf8(show), "bounds"};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("GIT_SSH_COMMAND");
        environment.remove("GIT_SSH");
        request.environment = environment;
        request.outlivesCaller = true;
        EXPECT_EQ(runChildProcess(request).standardOutput.toStdString(),
                  ("1000|60|" + (configured.isEmpty() ? QByteArray("ssh") : configured) + options).toStdString());
    }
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

// A program in a session of its own is, where the kernel groups the processes of each session
// for its scheduler (autogroup), in a group of its own, which shares the cores with the caller's
// as an equal whatever the program's own nice value: a low-priority one lowers its group too.
TEST_F(ChildProcessTest, ALowPriorityRunInASessionOfItsOwnLowersItsSchedulingGroup) {
    QFile own(QStringLiteral("/proc/self/autogroup"));
    if (!own.open(QIODevice::ReadOnly) || !QFile::exists(QStringLiteral("/proc/sys/kernel/sched_autogroup_enabled")))
        GTEST_SKIP() << "the kernel makes no scheduling group per session";
    const QByteArray callerGroup = own.readAll().trimmed();
    for (const bool low : {false, true}) {
        SCOPED_TRACE(low ? "low priority" : "as the caller");
        ChildProcessRequest request = shell(QStringLiteral("cat /proc/self/autogroup"));
        request.lowPriority = low;
        request.ownSession = true;
        const ChildProcessOutcome outcome = runChildProcess(request);
        ASSERT_TRUE(outcome.normalExit);
        const QByteArray group = outcome.standardOutput.trimmed();
        EXPECT_NE(group.split(' ').value(0), callerGroup.split(' ').value(0)) << "a session of its own";
        EXPECT_TRUE(group.endsWith(low ? " nice 10" : " nice 0")) << group.constData();
    }
    // The caller's own group keeps its priority.
    own.close();
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll().trimmed(), callerGroup);
}

// The run then starts again: the only end it sends is that of the second program, whose end
// comes after anything the failed start could have left in the event queue.
TEST_F(ChildProcessTest, RunThatCannotStartSaysSoAndSendsNoEnd) {
    ChildProcessRun run;
    QSignalSpy finished(&run, &ChildProcessRun::finished);
    ChildProcessRequest request;
    request.program = home.path() + "/no-such-program";
    EXPECT_FALSE(run.start(request));
    EXPECT_FALSE(run.errorString().isEmpty());
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(finished.size(), 0);
    ASSERT_TRUE(run.start(shell("echo second")));
    ASSERT_TRUE(finished.wait(20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.size(), 1);
    const auto outcome = finished.first().first().value<ChildProcessOutcome>();
    EXPECT_TRUE(outcome.normalExit);
    EXPECT_EQ(outcome.exitCode, 0);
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processAlive(child); }, 10000)) << "the limit ended the sleep";
    }
    qint64 child = 0;
    {
        auto* run = new ChildProcessRun;
        child = startChild(*run, 0);
        ASSERT_TRUE(test::processAlive(child));
        delete run;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processAlive(child); }, 10000)) << "the destructor ended the sleep";
}

// With git's repository-locating variables inherited (Brantel started from a hook or from an
// editor git runs), git still works on the repository each run names, through both runners; a
// variable the caller sets for its own git stays.
TEST_F(ChildProcessTest, GitWorksOnTheRepositoryNamedWhateverTheInheritedVariablesSay) {
    test::RepoBuilder named(home.path() + "/named");
    named.file("a", "a\n").commitAll("named");
    test::RepoBuilder other(home.path() + "/other");
    other.file("o", "o\n").commitAll("other");
    other.file("a", "changed\n");
    const QByteArray otherGit = QFile::encodeName(other.path() + "/.git");
    std::vector<std::unique_ptr<test::EnvGuard>> inherited;
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, QByteArray>>{{"GIT_DIR", otherGit},
                                                          {"GIT_WORK_TREE", QFile::encodeName(other.path())},
                                                          {"GIT_INDEX_FILE", otherGit + "/index"},
                                                          {"GIT_OBJECT_DIRECTORY", otherGit + "/objects"},
                                                          {"GIT_ALTERNATE_OBJECT_DIRECTORIES", otherGit + "/objects"},
                                                          {"GIT_COMMON_DIR", otherGit},
                                                          {"GIT_NAMESPACE", "other"},
                                                          {"GIT_PREFIX", "d/"}})
        inherited.push_back(std::make_unique<test::EnvGuard>(name, value));
    ChildProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = {"-C", named.path(), "status", "--porcelain", "--branch"};
    const ChildProcessOutcome blocking = runChildProcess(request);
    EXPECT_EQ(blocking.standardOutput, "## main\n") << blocking.standardError.toStdString();

    request.arguments = {"-C", named.path(), "log", "-1", "--format=%s"};
    ChildProcessRun run;
    QByteArray streamed;
    QObject::connect(&run, &ChildProcessRun::standardOutputRead, [&](const QByteArray& chunk) { streamed += chunk; });
    QSignalSpy finished(&run, &ChildProcessRun::finished);
    ASSERT_TRUE(run.start(request));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(streamed, "named\n");

    // A temporary index of the caller's own: git reads that one, not the repository's.
    QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    own.insert("GIT_INDEX_FILE", home.path() + "/scratch-index");
    request.arguments = {"-C", named.path(), "ls-files", "--stage"};
    request.environment = own;
    const ChildProcessOutcome scratch = runChildProcess(request);
    EXPECT_TRUE(scratch.normalExit && scratch.exitCode == 0) << scratch.standardError.toStdString();
    EXPECT_EQ(scratch.standardOutput, QByteArray());
    request.environment.reset();
    EXPECT_TRUE(runChildProcess(request).standardOutput.contains("\ta\n"));
}

// The program reads git's words: under a German locale (git ships its translations) git still
// says them in English, while a program other than git keeps the caller's locale.
TEST_F(ChildProcessTest, GitSpeaksEnglishWhateverTheLocale) {
    QProcessEnvironment german = QProcessEnvironment::systemEnvironment();
    german.insert("LC_ALL", "de_DE.UTF-8");
    german.insert("LANG", "de_DE.UTF-8");
    german.insert("LANGUAGE", "de");
    ChildProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = {"-C", home.path(), "status"};
    request.environment = german;
    const ChildProcessOutcome git = runChildProcess(request);
    EXPECT_TRUE(git.standardError.startsWith("fatal: not a git repository")) << git.standardError.toStdString();

    request.program = QStringLiteral("sh");
    request.arguments = {"-c", "echo \"$LC_ALL $LANGUAGE\""};
    EXPECT_EQ(runChildProcess(request).standardOutput, "de_DE.UTF-8 de\n");
}

// A program that outlives its caller writes to files, not pipes: both runners still hand over
// all it wrote, in order, the blocking one its errors as they come; nothing of the files is left.
TEST_F(ChildProcessTest, ProgramThatOutlivesItsCallerStillReportsAllItWrote) {
    const QString script = "for i in 1 2 3; do echo out$i; echo err$i >&2; sleep 0.05; done; exit 3";
    // A temporary folder of the test's own: tests beside it make and remove such folders too.
    const QString temporary = home.folder("tmp");
    const test::EnvGuard ownTemporary("TMPDIR", temporary.toUtf8());
    ASSERT_EQ(QDir::tempPath(), temporary);
    const auto leftFolders = [] {
        return QDir(QDir::tempPath()).entryList({"brantel-output-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    const QStringList before = leftFolders();
    ChildProcessRequest request = shell(script);
    request.outlivesCaller = true;
    QList<QByteArray> errorChunks;
    request.standardErrorRead = [&](const QByteArray& chunk) { errorChunks << chunk; };
    const ChildProcessOutcome blocking = runChildProcess(request);
    EXPECT_EQ(blocking.standardOutput, "out1\nout2\nout3\n");
    EXPECT_EQ(blocking.standardError, "err1\nerr2\nerr3\n");
    EXPECT_EQ(errorChunks.join(), blocking.standardError);
    EXPECT_GT(errorChunks.size(), 1) << "the errors came at the end only";
    EXPECT_EQ(blocking.exitCode, 3);

    request.standardErrorRead = nullptr;
    ChildProcessRun run;
    QByteArray out;
    QByteArray err;
    QObject::connect(&run, &ChildProcessRun::standardOutputRead, [&](const QByteArray& chunk) { out += chunk; });
    QObject::connect(&run, &ChildProcessRun::standardErrorRead, [&](const QByteArray& chunk) { err += chunk; });
    QSignalSpy finished(&run, &ChildProcessRun::finished);
    ASSERT_TRUE(run.start(request));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(out, "out1\nout2\nout3\n");
    EXPECT_EQ(err, "err1\nerr2\nerr3\n");
    EXPECT_EQ(finished.first().first().value<ChildProcessOutcome>().exitCode, 3);
    EXPECT_EQ(leftFolders(), before);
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
