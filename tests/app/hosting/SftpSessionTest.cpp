#include "SftpSession.h"
#include "SshLibrary.h"

#include "AppTestSupport.h"
#include "DroppingPort.h"
#include "LocaleScope.h"
#include "ScriptedPrompts.h"
#include "SshServer.h"
#include "TcpRelay.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace brantel;
using hosting::SftpEntry;
using hosting::SftpSession;

namespace {

// sshd with its default algorithms, trusted through known_hosts, and an ed25519 user key.
class SftpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ssh = home.path() + "/.ssh";
        ASSERT_TRUE(QDir().mkpath(ssh));
        ASSERT_TRUE(test::sshKeygen(QStringLiteral("ed25519"), ssh + "/id_ed25519"));
        ASSERT_TRUE(server.start(home.folder(QStringLiteral("sshd")), test::readWholeFile(ssh + "/id_ed25519.pub")))
            << server.errors().constData();
        ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", server.knownHostsLine() + '\n'));
        remote = home.folder(QStringLiteral("remote"));
        local = home.folder(QStringLiteral("local"));
    }

    hosting::SshLogin keyLogin() const
    {
        hosting::SshLogin login;
        login.user = test::currentUserName().toStdString();
        login.publicKeyPath = (ssh + "/id_ed25519.pub").toStdString();
        login.privateKeyPath = (ssh + "/id_ed25519").toStdString();
        return login;
    }
    bool open(int port = 0)
    {
        session.setMessageCallback([this](const std::string& text) { messages.push_back(text); });
        return session.open("127.0.0.1", port ? port : server.port(), keyLogin(), true);
    }
    // known_hosts names the server by its port: a relay in front of it is listed too.
    void trustPort(int port)
    {
        const QList<QByteArray> key = server.hostPublicKey().split(' ');
        ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", server.knownHostsLine() + '\n' +
                                                                   QStringLiteral("[127.0.0.1]:%1 ").arg(port).toUtf8() +
                                                                   key[0] + ' ' + key[1] + '\n'));
    }
    bool said(const std::string& text) const
    {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    test::SshServer server;
    SftpSession session;
    std::vector<std::string> messages;
    QString ssh;
    QString remote;
    QString local;
};

// One file's copy, resumed as the clone's staged files are or as a plain download is, from the
// local state given.
struct DownloadCase {
    const char* name;
    SftpSession::Resume resume;
    QByteArray remoteBytes;
    QByteArray localBefore; // null: no local file
    bool ok;
    QByteArray localAfter;
    const char* message; // + the local path
};

class SftpDownload : public SftpSessionTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(SftpDownload, ResumesFromTheLocalSize)
{
    const DownloadCase& c = GetParam();
    ASSERT_TRUE(test::writeWholeFile(remote + "/file", c.remoteBytes));
    const QString target = local + "/file";
    if (!c.localBefore.isNull()) {
        ASSERT_TRUE(test::writeWholeFile(target, c.localBefore));
    }
    ASSERT_TRUE(open()) << session.error();
    std::vector<std::uint64_t> calls;
    EXPECT_EQ(session.download((remote + "/file").toStdString(), target.toStdString(), std::uint64_t(c.remoteBytes.size()),
                               c.resume, nullptr, [&](std::uint64_t done) { calls.push_back(done); }),
              c.ok)
        << session.error();
    EXPECT_EQ(test::readWholeFile(target), c.localAfter);
    EXPECT_TRUE(said(c.message + target.toStdString())) << (messages.empty() ? "" : messages.back());
    if (!c.localBefore.isNull() && c.localBefore.size() < c.remoteBytes.size() && c.localBefore.size() > 0) {
        ASSERT_FALSE(calls.empty());
        EXPECT_GT(calls.front(), std::uint64_t(c.localBefore.size())) << "the first block is counted after the resume";
        EXPECT_EQ(calls.back(), std::uint64_t(c.remoteBytes.size()));
    }
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char("ab\nc\r\n\0"[i % 7]);
    return bytes;
}

constexpr auto staged = SftpSession::Resume::ContinueOrRestart;
constexpr auto plain = SftpSession::Resume::Continue;

const DownloadCase downloads[] = {
    {"EmptyFileIsCreated", staged, QByteArray(""), QByteArray(), true, QByteArray(""), "File download complete: "},
    // Nothing is read: the differing local bytes of the same length stay.
    {"EqualSizeIsCompleteWithoutARead", staged, QByteArray("remote"), QByteArray("locals"), true, QByteArray("locals"),
     "File already exists and is complete: "},
    {"ResumesAfterTheLocalBytes", staged, pattern(5000), pattern(1000), true, pattern(5000), "File download complete: "},
    {"PlainResumesAfterTheLocalBytes", plain, pattern(5000), pattern(1000), true, pattern(5000),
     "File download complete: "},
    {"LineFeedsAndNulsArriveUnchanged", staged, pattern(70000), QByteArray(), true, pattern(70000),
     "File download complete: "},
    // A longer staged file cannot be a prefix: the copy starts over.
    {"LongerStagedFileStartsOver", staged, pattern(100), pattern(110), true, pattern(100), "File download complete: "},
    // A plain download refuses it and leaves it as it is.
    {"LongerLocalFileIsRefused", plain, pattern(100), pattern(110), false, pattern(110),
     "Local file is larger than remote file: "},
};

INSTANTIATE_TEST_SUITE_P(Sshd, SftpDownload, ::testing::ValuesIn(downloads),
                         [](const ::testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

TEST_F(SftpSessionTest, LinkPlantedAtTheLocalNameIsRefusedAndItsTargetUntouched)
{
    ASSERT_TRUE(test::writeWholeFile(remote + "/object", "server bytes"));
    const QString victim = home.path() + "/victim";
    ASSERT_TRUE(test::writeWholeFile(victim, "keep"));
    ASSERT_TRUE(QFile::link(victim, local + "/object"));
    ASSERT_TRUE(open()) << session.error();
    for (const auto resume : {SftpSession::Resume::ContinueOrRestart, SftpSession::Resume::Continue,
                              SftpSession::Resume::No}) {
        EXPECT_FALSE(session.download((remote + "/object").toStdString(), (local + "/object").toStdString(), 12, resume,
                                      nullptr));
    }
    EXPECT_EQ(test::readWholeFile(victim), QByteArray("keep"));
    EXPECT_EQ(session.error(), "Failed to open local file: " + (local + "/object").toStdString());
}

TEST_F(SftpSessionTest, ListingCutByTheServerFails)
{
    // Enough long names for several listing replies.
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE(test::writeWholeFile(remote + QStringLiteral("/entry-with-a-rather-long-name-%1").arg(i, 5, 10, QLatin1Char('0')), ""));
    test::TcpRelay relay;
    ASSERT_TRUE(relay.start(server.port()));
    trustPort(relay.port());
    ASSERT_TRUE(open(relay.port())) << session.error();
    std::vector<SftpEntry> entries;
    ASSERT_TRUE(session.list(remote.toStdString(), entries));
    EXPECT_EQ(entries.size(), 1502u);
    relay.faultAfter(relay.bytesToClient() + 6000, test::TcpRelay::Fault::Close);
    EXPECT_FALSE(session.list(remote.toStdString(), entries)) << entries.size() << " entries";
    EXPECT_EQ(session.error(), "Error reading remote directory: " + remote.toStdString());
}

TEST_F(SftpSessionTest, StalledCopyFailsAfterTheLimitAndResumes)
{
    const QByteArray bytes = pattern(3 * 1024 * 1024);
    ASSERT_TRUE(test::writeWholeFile(remote + "/pack", bytes));
    test::TcpRelay relay;
    ASSERT_TRUE(relay.start(server.port()));
    trustPort(relay.port());
    ASSERT_TRUE(open(relay.port())) << session.error();
    // Long enough for a loaded machine's sshd to send the bytes before the stall.
    hosting::setSshStallLimit(std::chrono::seconds(2));
    relay.faultAfter(relay.bytesToClient() + 1024 * 1024, test::TcpRelay::Fault::Stall);
    const std::string target = (local + "/pack").toStdString();
    EXPECT_FALSE(session.download((remote + "/pack").toStdString(), target, std::uint64_t(bytes.size()),
                                   SftpSession::Resume::ContinueOrRestart, nullptr));
    hosting::setSshStallLimit(std::chrono::seconds(30));
    const qint64 partial = QFileInfo(local + "/pack").size();
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, bytes.size());
    EXPECT_EQ(test::readWholeFile(local + "/pack"), bytes.left(int(partial)));

    SftpSession again;
    ASSERT_TRUE(again.open("127.0.0.1", server.port(), keyLogin(), true)) << again.error();
    ASSERT_TRUE(again.download((remote + "/pack").toStdString(), target, std::uint64_t(bytes.size()),
                                   SftpSession::Resume::ContinueOrRestart, nullptr));
    EXPECT_EQ(test::readWholeFile(local + "/pack"), bytes);
}

// A host that drops the packets: the session's connection attempt ends at the stall limit.
TEST_F(SftpSessionTest, HostThatDropsTheConnectionFailsAfterTheStallLimit)
{
    test::DroppingPort dropping;
    ASSERT_TRUE(dropping.start());
    hosting::setSshStallLimit(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(open(dropping.port()));
    const auto took = std::chrono::steady_clock::now() - start;
    hosting::setSshStallLimit(std::chrono::seconds(30));
    EXPECT_FALSE(session.error().empty());
    // A hang check, not a speed check: the kernel's own time-out is minutes away.
    EXPECT_LT(took, test::droppedConnectHangBound)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST_F(SftpSessionTest, PasswordLoginOfTheTestAccount)
{
    const QString user = test::passwordTestUser();
    if (user.isEmpty() || geteuid() != 0)
        GTEST_SKIP() << "no password test account (scripts/setup makes it when run as root)";
    test::SshServer passwords;
    test::SshServerOptions options;
    options.passwords = true;
    ASSERT_TRUE(passwords.start(home.folder(QStringLiteral("sshd-passwords")), QByteArray(), options));
    ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", passwords.knownHostsLine() + '\n'));
    hosting::SshLogin login;
    login.user = user.toStdString();
    login.usePassword = true;
    login.password = "wrong";
    EXPECT_FALSE(session.open("127.0.0.1", passwords.port(), login, true));
    EXPECT_EQ(session.error(), "Authentication by password failed.");
    login.password = test::passwordTestPassword().toStdString();
    EXPECT_TRUE(session.open("127.0.0.1", passwords.port(), login, true)) << session.error();
}

// A password login takes the password method where the server offers it, else keyboard-
// interactive (through PAM), which is answered with the password.
TEST_F(SftpSessionTest, PasswordIsChosenOverKeyboardInteractive)
{
    const QString user = test::passwordTestUser();
    if (user.isEmpty() || geteuid() != 0)
        GTEST_SKIP() << "no password test account (scripts/setup makes it when run as root)";
    struct Row {
        bool passwords;
        const char* method;
    };
    for (const Row& row : {Row{true, "password"}, Row{false, "keyboard-interactive"}}) {
        SCOPED_TRACE(row.method);
        test::SshServer interactive;
        test::SshServerOptions options;
        options.passwords = row.passwords;
        options.keyboardInteractive = true;
        ASSERT_TRUE(interactive.start(home.folder(QStringLiteral("sshd-") + row.method), QByteArray(), options))
            << interactive.errors().constData();
        ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", interactive.knownHostsLine() + '\n'));
        hosting::SshLogin login;
        login.user = user.toStdString();
        login.usePassword = true;
        login.password = "wrong";
        EXPECT_FALSE(session.open("127.0.0.1", interactive.port(), login, true));
        EXPECT_EQ(session.error(), std::string("Authentication by ") + row.method + " failed.");
        EXPECT_NE(session.offeredMethods().find("keyboard-interactive"), std::string::npos)
            << session.offeredMethods();
        login.password = test::passwordTestPassword().toStdString();
        EXPECT_TRUE(session.open("127.0.0.1", interactive.port(), login, true))
            << session.error() << "\n" << interactive.errors().constData();
        EXPECT_EQ(session.loginMethod(), row.method);
    }
}

TEST(SftpSizeText, UnitsUpToTerabytes)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.00 B"},         {1023, "1023.00 B"},           {1024, "1.00 KB"},
        {1536, "1.50 KB"},     {1048576, "1.00 MB"},          {1073741824, "1.00 GB"},
        {1ULL << 40, "1.00 TB"}, {(1ULL << 40) * 2048, "2048.00 TB"},
    };
    // Also where Qt has set a decimal-comma locale from the environment.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const test::LocaleScope scope(locale);
        ASSERT_TRUE(scope.isSet()) << "run scripts/setup for de_DE.UTF-8";
        for (const auto& [bytes, text] : cases) {
            EXPECT_EQ(SftpSession::formatSize(bytes), text) << bytes << " in " << locale;
        }
    }
}

} // namespace
