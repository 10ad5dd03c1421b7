// The login relay against real git and a TLS git server with Basic authentication: where its
// folder lives and who may make names there, what git's children do with a login once the
// program has ended (killed, terminated, quit, or after them), what the user's own credential
// helpers keep, what a start removes, and the relay's threads among those the end waits for.
#include "BackgroundThreads.h"
#include "ChildProcess.h"
#include "GitLoginRelay.h"

#include "AppTestSupport.h"
#include "GitHttpsServer.h"
#include "RepoBuilder.h"
#include "TempHome.h"
#include "TestCa.h"
#include "TcpRelay.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brantel;
using brantel::test::runGit;

namespace {

constexpr char password[] = "s3cret-Relay-77";

bool waitForEnd(qint64 pid, int ms = 90000)
{
    return QTest::qWaitFor([pid] { return !test::processAlive(pid); }, ms);
}

// The processes of git's credential cache daemon, each as its command line; they are ended here,
// so that none outlives the test.
QStringList credentialDaemons()
{
    QStringList found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!numeric || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = cmdline.readAll().replace('\0', ' ');
        if (text.contains("credential-cache--daemon")) {
            found << QString::fromLocal8Bit(text);
            ::kill(pid_t(pid), SIGKILL);
        }
    }
    return found;
}

QString modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("uid %1 mode %2").arg(info.st_uid).arg(info.st_mode & 07777, 0, 8);
}

bool bindSocket(const QString& path, int& fd)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A listener of another account on a socket at path (its folder made for that account): it
// takes every connection and reports what each sent. Forked, then only system calls.
class ForeignListener {
public:
    ForeignListener(const QString& folder, uid_t uid, gid_t gid)
    {
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        ::chown(QFile::encodeName(folder).constData(), uid, gid);
        if (::pipe(control) != 0 || ::pipe(report) != 0)
            return;
        const QByteArray name = QFile::encodeName(folder + "/relay");
        pid = ::fork();
        if (pid != 0) {
            ::close(control[0]);
            ::close(report[1]);
            return;
        }
        ::close(control[1]);
        ::close(report[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 16) != 0)
            ::_exit(4);
        [[maybe_unused]] ssize_t ignored = ::write(report[1], "listening\n", 10);
        for (;;) {
            pollfd watched[2] = {{listening, POLLIN, 0}, {control[0], POLLIN, 0}};
            ::poll(watched, 2, -1);
            if (watched[0].revents & POLLIN) {
                const int client = ::accept(listening, nullptr, nullptr);
                ignored = ::write(report[1], "connection\n", 11);
                char buffer[4096];
                pollfd reading{client, POLLIN, 0};
                while (::poll(&reading, 1, 5000) > 0) {
                    const ssize_t got = ::read(client, buffer, sizeof buffer);
                    if (got <= 0)
                        break;
                    ignored = ::write(report[1], buffer, size_t(got));
                }
                ::close(client);
                continue;
            }
            if (watched[1].revents)
                ::_exit(0);
        }
    }

    bool listening()
    {
        char line[10];
        return pid > 0 && ::read(report[0], line, sizeof line) == 10;
    }

    // Once nothing can reach it any more: what it was sent.
    QByteArray finish()
    {
        if (pid <= 0)
            return "no listener";
        ::close(control[1]);
        QByteArray all;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(report[0], buffer, sizeof buffer)) > 0)
            all.append(buffer, got);
        ::waitpid(pid, nullptr, 0);
        ::close(report[0]);
        return all;
    }

private:
    int control[2] = {-1, -1};
    int report[2] = {-1, -1};
    pid_t pid = -1;
};

class GitLoginRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
        ASSERT_TRUE(server.listening());
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        test::RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        runGit(home.path(), {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
        runGit(home.path(), {"clone", "-q", served + "/r.git", work});
        runGit(work, {"remote", "set-url", "origin", server.url("r.git")});
        runGit(home.path(), {"clone", "-q", served + "/r.git", other});
        runGit(other, {"config", "user.name", "Other"});
        runGit(other, {"config", "user.email", "other@example.com"});
    }

    // A commit on the served main with a file of bytes that do not compress, so that its pack
    // takes a while at the paced rate.
    QString advanceServed(int bytes = 16384)
    {
        QByteArray bulk(bytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bulk.data()), bytes / 4);
        QFile file(other + QStringLiteral("/bulk-%1.bin").arg(++advances));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bulk);
        file.close();
        runGit(other, {"add", "."});
        runGit(other, {"commit", "-q", "-m", "bulk"});
        runGit(other, {"push", "-q", "origin", "HEAD:main"});
        return runGit(other, {"rev-parse", "HEAD"}).out.trimmed();
    }

    QString fetchedHead() const
    {
        QFile fetchHead(work + "/.git/FETCH_HEAD");
        return fetchHead.open(QIODevice::ReadOnly) ? QString::fromUtf8(fetchHead.readAll()).section('\t', 0, 0) : QString();
    }

    // Once git's request with the login reached the server: the relay's answer is through.
    // (Requests before `since` are earlier runs'.)
    bool serverHeardTheLogin(qsizetype since)
    {
        return QTest::qWaitFor(
            [this, since] {
                const QList<QByteArray> all = server.authorizations();
                for (qsizetype i = since; i < all.size(); ++i)
                    if (!all[i].isEmpty())
                        return true;
                return false;
            },
            60000);
    }

    // The driver started; relay folder and git's pid read from what it says, up to "answered".
    struct Driver {
        std::unique_ptr<QProcess> process;
        QString relayFolder;
        qint64 gitPid = 0;
        bool answered = false;
    };
    Driver startDriver(int limitMs, bool waitForAnswer = true)
    {
        Driver driver;
        driver.process = std::make_unique<QProcess>();
        driver.process->setProgram(test::programDir() + "/brantel_login_relay_driver");
        driver.process->setArguments({work, "alice", password, QString::number(limitMs)});
        driver.process->start();
        EXPECT_TRUE(driver.process->waitForStarted(10000));
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && (driver.gitPid == 0 || (waitForAnswer && !driver.answered))) {
            if (!driver.process->canReadLine() && !driver.process->waitForReadyRead(200))
                continue;
            while (driver.process->canReadLine()) {
                const QString line = QString::fromLocal8Bit(driver.process->readLine()).trimmed();
                if (line.startsWith("relay "))
                    driver.relayFolder = line.mid(6);
                else if (line.startsWith("git "))
                    driver.gitPid = line.mid(4).toLongLong();
                else if (line == "answered")
                    driver.answered = true;
            }
        }
        EXPECT_GT(driver.gitPid, 0) << driver.process->readAllStandardError().toStdString();
        return driver;
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::TestCa ca{home.folder("ca")};
    test::EnvGuard caInfo{"GIT_SSL_CAINFO", ca.caFile().toUtf8()};
    QString runtime = home.folder("runtime");
    test::EnvGuard runtimeDirectory{"XDG_RUNTIME_DIR", runtime.toUtf8()};
    QString served = home.folder("served");
    QString work = home.path() + "/work";
    QString other = home.path() + "/other";
    test::GitHttpsServer server{served, ca, "alice", password};
    int advances = 0;
};

// Whatever ends first, the git child finishes with the login it was given, and no credential
// daemon ever starts to keep that login for others of the user's processes.
TEST_F(GitLoginRelayTest, NoCredentialDaemonStartsFromAChildWhateverEndsFirst)
{
    server.pace("r.git", 256, 40);
    const struct {
        const char* name;
        int signal; // 0: told on its input
        const char* told;
    } rows[] = {
        {"killed", SIGKILL, nullptr},
        {"terminated", SIGTERM, nullptr},
        {"quit", 0, "quit\n"},
        {"the child first", 0, "wait\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString head = advanceServed();
        const qsizetype since = server.authorizations().size();
        Driver driver = startDriver(0);
        ASSERT_TRUE(driver.answered);
        ASSERT_TRUE(serverHeardTheLogin(since));
        ASSERT_TRUE(test::processAlive(driver.gitPid)) << "the fetch ended before the program";
        if (row.signal)
            ::kill(pid_t(driver.process->processId()), row.signal);
        else
            driver.process->write(row.told);
        ASSERT_TRUE(driver.process->waitForFinished(120000));
        ASSERT_TRUE(waitForEnd(driver.gitPid));
        EXPECT_EQ(fetchedHead().toStdString(), head.toStdString()) << "git did not finish what it began";
        EXPECT_EQ(credentialDaemons().join('\n').toStdString(), "");
    }
    EXPECT_FALSE(QFile::exists(home.path() + "/.git-credentials"));
}

// The relay's folder is where only its user can make names. Even when another account holds the
// name once the program has gone (as it could in a shared temporary folder), git's child tells it
// nothing: the helper answers only from a relay of its own user.
TEST_F(GitLoginRelayTest, AnotherAccountHoldingTheRelaysNameIsToldNothing)
{
    const passwd* account = ::getpwnam("brantel-ssh-test");
    if (::getuid() != 0 || !account)
        GTEST_SKIP() << "no second account can be used here";
    server.pace("r.git", 256, 40);
    const QString head = advanceServed(65536);
    const qsizetype since = server.authorizations().size();
    Driver driver = startDriver(0);
    ASSERT_TRUE(driver.answered);
    ASSERT_TRUE(serverHeardTheLogin(since));
    ASSERT_FALSE(driver.relayFolder.isEmpty());
    EXPECT_EQ(QFileInfo(driver.relayFolder).path().toStdString(), runtime.toStdString());
    EXPECT_EQ(modeOf(driver.relayFolder).toStdString(), QStringLiteral("uid %1 mode 700").arg(::getuid()).toStdString());
    EXPECT_EQ(modeOf(runtime).toStdString(), QStringLiteral("uid %1 mode 700").arg(::getuid()).toStdString());
    driver.process->write("quit\n");
    ASSERT_TRUE(driver.process->waitForFinished(60000));
    ASSERT_FALSE(QFileInfo::exists(driver.relayFolder));
    // The other account may reach names in the folders above, and makes the relay's.
    for (const QString& above : {home.path(), runtime})
        ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0711), 0);
    ForeignListener listener(driver.relayFolder, account->pw_uid, account->pw_gid);
    ASSERT_TRUE(listener.listening());
    ASSERT_TRUE(waitForEnd(driver.gitPid));
    EXPECT_EQ(fetchedHead().toStdString(), head.toStdString());
    EXPECT_EQ(listener.finish().toStdString(), "");
    EXPECT_EQ(credentialDaemons().join('\n').toStdString(), "");
}

// git hands a login the program gave to no other store the user configured; the user's own
// helpers still answer for logins the program does not hold, and hear git's verdict on them.
TEST_F(GitLoginRelayTest, TheUsersOwnStoreKeepsNoLoginTheProgramGaveAndStillServesItsOwn)
{
    runGit(home.path(), {"config", "--global", "credential.helper", "store"});
    const QString store = home.path() + "/.git-credentials";
    const QString stored = QStringLiteral("https://alice:%1@localhost:%2\n");
    const QString port = server.url("").section(':', 2).section('/', 0, 0);
    const struct {
        const char* name;
        bool programAnswers;
        QString before; // the user's store
        bool fetches;
        QString after;
    } rows[] = {
        {"the program's login", true, QString(), true, QString()},
        {"the user's own login", false, stored.arg(password, port), true, stored.arg(password, port)},
        {"the user's refused login", false, stored.arg("wrong", port), false, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(store);
        if (!row.before.isEmpty()) {
            QFile file(store);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.before.toUtf8());
        }
        GitLoginHandlers handlers;
        const bool answers = row.programAnswers;
        handlers.answer = [answers](const GitLoginQuestion&) -> std::optional<GitLogin> {
            if (!answers)
                return std::nullopt;
            return GitLogin{QStringLiteral("alice"), QString::fromLatin1(password)};
        };
        setGitLoginHandlers(handlers);
        const QString head = advanceServed();
        ChildProcessRequest request;
        request.program = QStringLiteral("git");
        request.arguments = {"-C", work, "fetch", "origin"};
        request.ownSession = true;
        request.mayAskForLogin = false;
        ChildProcessOutcome outcome;
        std::thread([&] { outcome = runChildProcess(request); }).join();
        setGitLoginHandlers({});
        EXPECT_EQ(outcome.exitCode == 0, row.fetches) << outcome.standardError.toStdString();
        if (row.fetches) {
            EXPECT_EQ(fetchedHead().toStdString(), head.toStdString());
        }
        QFile file(store);
        const QString after = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        EXPECT_EQ(after.toStdString(), row.after.toStdString());
    }
}

// A start removes this user's relay folders whose process is gone, and those of earlier versions
// in the temporary folder that nobody listens on; a live relay's and another account's stay.
TEST_F(GitLoginRelayTest, AStartRemovesTheFoldersOfRelaysWhoseProcessIsGone)
{
    const QString tmp = home.folder("tmp");
    const test::EnvGuard temporary("TMPDIR", tmp.toUtf8());
    QProcess ended;
    ended.start("true", QStringList());
    ASSERT_TRUE(ended.waitForFinished(10000));
    QFile ownStat(QStringLiteral("/proc/self/stat"));
    ASSERT_TRUE(ownStat.open(QIODevice::ReadOnly));
    const QByteArray statText = ownStat.readAll();
    const QString ownStart = QString::fromLatin1(statText.mid(statText.lastIndexOf(')') + 2).split(' ').at(19));
    const QString self = QString::number(::getpid());
    const struct {
        QString folder;
        bool socket;
        bool listening;
        bool foreign;
        bool stays;
    } rows[] = {
        {runtime + "/brantel-login-" + QString::number(ended.processId()) + "-12345-aaaaaa", true, false, false, false},
        {runtime + "/brantel-login-" + self + "-" + ownStart + "-bbbbbb", true, true, false, true},
        {runtime + "/brantel-login-" + self + "-1-cccccc", true, false, false, false},
        {tmp + "/brantel-login-dddddd", true, false, false, false},
        {tmp + "/brantel-login-eeeeee", false, false, false, false},
        {tmp + "/brantel-login-ffffff", true, true, false, true},
        {tmp + "/brantel-login-gggggg", true, false, true, true},
    };
    std::vector<int> sockets;
    for (const auto& row : rows) {
        ASSERT_TRUE(QDir().mkpath(row.folder));
        int fd = -1;
        if (row.socket) {
            ASSERT_TRUE(bindSocket(row.folder + "/relay", fd));
            if (row.listening)
                ::listen(fd, 1);
            else
                ::close(fd);
            if (row.listening)
                sockets.push_back(fd);
        }
        if (row.foreign && ::getuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(row.folder).constData(), 65534, 65534), 0);
        }
    }
    EXPECT_EQ(removeLeftGitLoginRelays(), ::getuid() == 0 ? 4 : 5);
    for (const auto& row : rows)
        if (!row.foreign || ::getuid() == 0) {
            EXPECT_EQ(QFileInfo::exists(row.folder), row.stays) << row.folder.toStdString();
        }
    for (int fd : sockets) {
        ::close(fd);
    }
}

// A relay thread that serves a git is counted among the threads the process's end waits for:
// what it reads (the handlers, the store's copy) is not destroyed under it.
TEST_F(GitLoginRelayTest, TheProcessEndWaitsForARelayThreadThatServesAGit)
{
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    GitLoginHandlers handlers;
    handlers.answer = [gate](const GitLoginQuestion&) -> std::optional<GitLogin> {
        std::unique_lock hold(gate->lock);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(hold, [&] { return gate->open; });
        return std::nullopt;
    };
    setGitLoginHandlers(handlers);
    ASSERT_TRUE(Vantorel::BackgroundThreads::waitForAll(std::chrono::seconds(30)));
    ChildProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = {QStringLiteral("credential"), QStringLiteral("fill")};
    request.standardInput = "protocol=https\nhost=example.test\n\n";
    request.ownSession = true;
    std::thread asking([&] { runChildProcess(request); });
    {
        std::unique_lock hold(gate->lock);
        ASSERT_TRUE(gate->changed.wait_for(hold, std::chrono::seconds(30), [&] { return gate->entered; }));
    }
    EXPECT_EQ(Vantorel::BackgroundThreads::running(), 1);
    {
        std::lock_guard hold(gate->lock);
        gate->open = true;
    }
    gate->changed.notify_all();
    asking.join();
    EXPECT_TRUE(Vantorel::BackgroundThreads::waitForAll(std::chrono::seconds(30)));
    setGitLoginHandlers({});
}

// A fetch from a server that accepts and never answers goes on after the program was killed; it
// ends at its own limit all the same, and the next start says which run was cut and removes the
// relay folder the kill left.
TEST_F(GitLoginRelayTest, AFetchThatOutlivesTheProgramEndsAtItsOwnLimitAndTheNextStartSaysSo)
{
    test::TcpRelay silent;
    ASSERT_TRUE(silent.start(0));
    runGit(work, {"remote", "set-url", "origin", QStringLiteral("https://localhost:%1/git/r.git").arg(silent.port())});
    Driver driver = startDriver(3000, false);
    ASSERT_FALSE(driver.relayFolder.isEmpty());
    ::kill(pid_t(driver.process->processId()), SIGKILL);
    ASSERT_TRUE(driver.process->waitForFinished(30000));
    ASSERT_TRUE(waitForEnd(driver.gitPid)) << "the fetch still runs";
    const QString appData = home.appData("Brantel");
    EXPECT_EQ(QDir(appData + "/outliving-runs").entryList({"*.run"}, QDir::Files).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(driver.relayFolder));

    QDir().mkpath(appData);
    QFile agreement(appData + "/eula_acceptance.json");
    ASSERT_TRUE(agreement.open(QIODevice::WriteOnly));
    agreement.write("{\"eula_accepted\": true}");
    agreement.close();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    // Earlier versions' folders in the temporary folder are looked at too: one of the test's own.
    environment.insert("TMPDIR", home.folder("tmp"));
    program.setProcessEnvironment(environment);
    program.start(test::binaryDir() + "/app/Brantel", {"-nosession", "-exitaftercommands"});
    ASSERT_TRUE(program.waitForFinished(60000));
    QFile log(appData + "/log-info.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("A run that went on after the program ended was stopped at its limit, 3 s "
                                             "after its start at ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(": git -C %1 fetch origin").arg(work))) << text.toStdString();
    EXPECT_TRUE(text.contains("Removed 1 login relay folder(s) that ended runs left")) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(driver.relayFolder));
    EXPECT_EQ(QDir(appData + "/outliving-runs").entryList({"*.run"}, QDir::Files), QStringList());
}

} // namespace
