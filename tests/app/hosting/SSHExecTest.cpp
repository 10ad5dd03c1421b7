/*
 * Runs SSHExec against an sshd on loopback and checks its return code, its log, whether the
 * command ran and whether the user was asked about the host. The fixture fills a temporary home
 * with key pairs and starts the server; a test then arranges known_hosts and the keys before it
 * makes the call. The codes expected here are 0 when the command ran, 3 when the host is not
 * accepted, 4 when the login fails and -1 when no session comes about. The stall tests also change
 * a process-wide time limit and have to set it back.
 */
#include "SSHExec.h"
#include "SettingsStores.h"
#include "SshLibrary.h"
#include "SshLoginKeys.h"

#include "AppTestSupport.h"
#include "DroppingPort.h"
#include "ScriptedPrompts.h"
#include "SshServer.h"
#include "TcpRelay.h"
#include "TempHome.h"
#include "ConsoleDialog.h"

#include <gtest/gtest.h>

#include <libssh2.h>

#include <QDir>
#include <QFile>


#include <memory>

using namespace brantel;
using hosting::SSHExec;

namespace {

using test::SshServer;

QByteArray readFile(const QString& path) { return test::readWholeFile(path); }
bool writeFile(const QString& path, const QByteArray& content) { return test::writeWholeFile(path, content); }
bool keygen(const QString& type, const QString& path) { return test::sshKeygen(type, path); }
int freeLoopbackPort() { return test::freeLoopbackPort(); }
QString currentUser() { return test::currentUserName(); }

Vantorel::Str str(const QString& text) {
    return Vantorel::Str(text.toUtf8().constData());
}

// State of known_hosts before the call: no file, the server's own key, or another key under the
// server's name.
enum class KnownHosts { Missing, Matching, Changed };
// The pair that lies in ~/.ssh at the call. The server accepts both public keys in each case, so
// the choice affects only what the client can offer.
enum class UserKey { Ed25519, Rsa, None };

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// consist of letters, digits and underscores.
struct Case {
    const char* name;
    KnownHosts knownHosts;
    int answer;          // scripted answer to the unknown-host question, 0 for none
    UserKey userKey;     // the user's key pair in ~/.ssh
    const char* command; // {marker} is replaced by a file the command creates
    int expectedResult;
    // Judged by the marker file, so it is independent of the return code.
    bool expectRan;
    bool expectQuestion;
    QStringList expectedLog; // consecutive info lines expected, in order
};

// sshd with its default algorithms; the user logs in with ~/.ssh/id_ed25519, or with an RSA
// key that it accepts too (which this SSH library can only sign with SHA-1).
class SshFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/.ssh"));
        ASSERT_TRUE(keygen(QStringLiteral("ed25519"), home.path() + "/.ssh/id_ed25519"));
        // The RSA pair is made outside ~/.ssh, so that it is not picked up there until a test
        // moves it or names its path.
        ASSERT_TRUE(QDir().mkpath(home.path() + "/rsa"));
        ASSERT_TRUE(keygen(QStringLiteral("rsa"), home.path() + "/rsa/id_rsa"));
        // Each .pub file ends with a newline, so joining the two gives one accepted key per line.
        ASSERT_TRUE(server.start(home.folder("server"), readFile(home.path() + "/.ssh/id_ed25519.pub") +
                                                           readFile(home.path() + "/rsa/id_rsa.pub")))
            << server.errors().constData();
    }

    QString knownHostsPath() const { return home.path() + "/.ssh/known_hosts"; }
    QByteArray hostName() const { return QStringLiteral("[127.0.0.1]:%1").arg(server.port()).toUtf8(); }

    test::OffscreenApp app;
    test::TempHome home;
    // Declared after home and so destroyed before it: the server's folder lies inside the home.
    SshServer server;
};

class SSHExecTest : public SshFixture, public ::testing::WithParamInterface<Case> {};

// Lines from the first occurrence of expected.front() on must follow one another.
bool containsRun(const QStringList& lines, const QStringList& expected) {
    // Every start position is tried, so a partial match does not end the search: for lines a, a, b
    // and expected a, b, start 0 fails on its second line and start 1 matches. If expected is
    // longer than lines, the loop does not run and the result is false.
    for (int start = 0; start + expected.size() <= lines.size(); ++start) {
        bool all = true;
        for (int i = 0; i < expected.size() && all; ++i)
            all = lines[start + i] == expected[i];
        if (all)
            return true;
    }
    return false;
}

TEST_P(SSHExecTest, RunsTheCommandOnlyAgainstATrustedHost) {
    const Case& c = GetParam();
    // SetUp writes no known_hosts, so Missing needs no work here.
    if (c.knownHosts != KnownHosts::Missing) {
        QByteArray key = server.hostPublicKey();
        if (c.knownHosts == KnownHosts::Changed) {
            ASSERT_TRUE(keygen(QStringLiteral("ed25519"), home.path() + "/other"));
            // trimmed drops the newline of the .pub file, since the line written below adds its
            // own.
            key = readFile(home.path() + "/other.pub").trimmed();
        }
        ASSERT_TRUE(writeFile(knownHostsPath(), hostName() + ' ' + key + '\n'));
    }
    // The ed25519 pair has to go for both other cases, or the login would succeed with it.
    if (c.userKey != UserKey::Ed25519) {
        QFile::remove(home.path() + "/.ssh/id_ed25519");
        QFile::remove(home.path() + "/.ssh/id_ed25519.pub");
    }
    if (c.userKey == UserKey::Rsa) {
        ASSERT_TRUE(QFile::rename(home.path() + "/rsa/id_rsa", home.path() + "/.ssh/id_rsa"));
        ASSERT_TRUE(QFile::rename(home.path() + "/rsa/id_rsa.pub", home.path() + "/.ssh/id_rsa.pub"));
    }
    // sshd runs the command on this same machine, so the test can look for the file directly. It
    // lies in the temporary home, where no earlier run can have left one.
    const QString marker = home.path() + "/ran";
    const QString command = QString::fromUtf8(c.command).replace(QStringLiteral("{marker}"), marker);

    test::ScriptedPrompts prompts;
    // With 0 nothing is scripted and the question stays unanswered, which must end like a No.
    if (c.answer)
        prompts.answer(c.answer);
    test::InfoLogCapture log;
    const int result = SSHExec(Vantorel::Str("127.0.0.1"), server.port(), str(currentUser()), str(command));

    EXPECT_EQ(result, c.expectedResult) << log.lines().join("").toStdString() << server.errors().constData();
    EXPECT_EQ(QFile::exists(marker), c.expectRan);
    // The count is exact, so asking twice fails as well. For a changed key a Yes is scripted and
    // must stay unused.
    EXPECT_EQ(prompts.shown.size(), c.expectQuestion ? 1 : 0);
    if (c.expectQuestion) {
        EXPECT_EQ(prompts.shown.first().title, QStringLiteral("Unknown SSH Host"));
        EXPECT_TRUE(prompts.shown.first().text.contains(QString::fromUtf8(hostName())));
    }
    if (!c.expectedLog.isEmpty()) {
        EXPECT_TRUE(containsRun(log.lines(), c.expectedLog)) << log.lines().join("|").toStdString();
    }
    // Checked in both directions: the hint must appear when the RSA key was refused and be absent
    // otherwise, also for the missing key pair, which ends with the same code 4.
    const bool hinted = log.lines().join("").contains(QString::fromUtf8(remote::rsaSha1Limit));
    EXPECT_EQ(hinted, c.userKey == UserKey::Rsa) << log.lines().join("|").toStdString();
}

// In the first row printf writes a, b and c with a newline each, 6 bytes in all, hence "bytecount:
// 6"; the doubled backslashes leave \n for the remote printf to interpret. In the row with "exit
// 2" the result is still 0, because the return code tells that the command was run, while its own
// status goes to the log. An empty expectedLog skips the log comparison.
const Case cases[] = {
    {"UnknownHostAcceptedRunsAndStreamsLines",
     KnownHosts::Missing,
     QMessageBox::Yes,
     UserKey::Ed25519,
     // cat sends the three lines in one write, so they arrive as one block.
     "touch {marker}; printf 'a\\nb\\nc\\n' > {marker}.out; cat {marker}.out",
     0,
     true,
     true,
     {"We read:\n", "a\n", "b\n", "c\n", "\n", "libssh2_channel_read returned 0\n",
      "\nEXIT: 0 bytecount: 6\n", "all done\n"}},
    {"UnknownHostDeclinedRunsNothing",
     KnownHosts::Missing,
     QMessageBox::No,
     UserKey::Ed25519,
     "touch {marker}",
     3,
     false,
     true,
     {}},
    {"UnknownHostUnansweredRunsNothing", KnownHosts::Missing, 0, UserKey::Ed25519, "touch {marker}", 3, false, true, {}},
    {"ChangedHostKeyIsRefusedWithoutAsking",
     KnownHosts::Changed,
     QMessageBox::Yes,
     UserKey::Ed25519,
     "touch {marker}",
     3,
     false,
     false,
     {}},
    {"KnownHostRunsWithoutAsking",
     KnownHosts::Matching,
     0,
     UserKey::Ed25519,
     "touch {marker}; printf 'x'",
     0,
     true,
     false,
     {"We read:\n", "x", "\n"}},
    {"FailingCommandStillSucceedsAndLogsItsStatus",
     KnownHosts::Matching,
     0,
     UserKey::Ed25519,
     "touch {marker}; exit 2",
     0,
     true,
     false,
     {"\nEXIT: 2 bytecount: 0\n"}},
    {"MissingKeyPairFailsAuthentication",
     KnownHosts::Matching,
     0,
     UserKey::None,
     "touch {marker}",
     4,
     false,
     false,
     {}},
    // The server would take the key, but refuses its SHA-1 signature.
    {"RsaKeyIsRefusedWithTheLibrarysLimit",
     KnownHosts::Matching,
     0,
     UserKey::Rsa,
     "touch {marker}",
     4,
     false,
     false,
     {}},
};

// Names each test after its row instead of its index, so that a failure or a filter shows the
// case.
INSTANTIATE_TEST_SUITE_P(Server, SSHExecTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SshFixture, AcceptedHostIsRememberedInKnownHosts) {
    {
        // The inner scope ends the first prompts object before the second is made, so the second
        // run counts its own questions only.
        test::ScriptedPrompts prompts;
        prompts.answer(QMessageBox::Yes);
        ASSERT_EQ(SSHExec(Vantorel::Str("127.0.0.1"), server.port(), str(currentUser()), Vantorel::Str("true")),
                  0);
    }
    const QByteArray stored = readFile(knownHostsPath());
    // A public key line is type, key and perhaps a comment. The stored line must hold the first
    // two alone, after the host name.
    const QList<QByteArray> hostKey = server.hostPublicKey().split(' ');
    ASSERT_GE(hostKey.size(), 2);
    EXPECT_EQ(stored, hostName() + ' ' + hostKey[0] + ' ' + hostKey[1] + '\n');
    EXPECT_EQ(QFile::permissions(knownHostsPath()) & (QFile::ReadGroup | QFile::ReadOther), 0);

    test::ScriptedPrompts second;
    // No reply is scripted for this run, so success shows that the line written by the first run
    // was read back and matched.
    EXPECT_EQ(SSHExec(Vantorel::Str("127.0.0.1"), server.port(), str(currentUser()), Vantorel::Str("true")), 0);
    EXPECT_TRUE(second.shown.isEmpty());
}

// A server with an ECDSA host key beside its ed25519 one presents the ECDSA key to libssh2.
class SshTwoHostKeys : public SshFixture {
protected:
    // Replaces the base SetUp instead of extending it, since the extra host key is an option of
    // the server's start. No RSA pair is made here.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/.ssh"));
        ASSERT_TRUE(keygen(QStringLiteral("ed25519"), home.path() + "/.ssh/id_ed25519"));
        test::SshServerOptions options;
        options.ecdsaHostKey = true;
        ASSERT_TRUE(server.start(home.folder("server"), readFile(home.path() + "/.ssh/id_ed25519.pub"), options))
            << server.errors().constData();
    }
};

TEST_F(SshTwoHostKeys, HostListedWithItsOtherKeyTypeIsAskedAboutAndBothTypesRunWithoutAsking) {
    // Lists a key that really belongs to the host, but of another type than the one it presents.
    // With no line for the presented type the host counts as unknown, not as changed.
    ASSERT_TRUE(writeFile(knownHostsPath(), server.knownHostsLine("ed25519") + '\n'));
    {
        test::ScriptedPrompts prompts;
        prompts.answer(QMessageBox::No);
        EXPECT_EQ(SSHExec(Vantorel::Str("127.0.0.1"), server.port(), str(currentUser()), Vantorel::Str("true")), 3);
        ASSERT_EQ(prompts.shown.size(), 1) << "not refused as a changed key";
        EXPECT_EQ(prompts.shown.first().title, QStringLiteral("Unknown SSH Host"));
    }
    // Now the ECDSA line matches, and the ed25519 line before it must not be taken for a mismatch.
    ASSERT_TRUE(writeFile(knownHostsPath(),
                          server.knownHostsLine("ed25519") + '\n' + server.knownHostsLine("ecdsa") + '\n'));
    test::ScriptedPrompts prompts;
    EXPECT_EQ(SSHExec(Vantorel::Str("127.0.0.1"), server.port(), str(currentUser()), Vantorel::Str("true")), 0);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(SshFixture, StatusBarEchoIsBackAfterTheOutput) {
    ASSERT_TRUE(writeFile(knownHostsPath(), server.knownHostsLine() + '\n'));
    // Set before the run, because the test asks that whatever SSHExec does to this process-wide
    // flag while it logs is undone when it returns.
    console::setConsoleStatusMirror(true);
    EXPECT_EQ(SSHExec(Vantorel::Str("127.0.0.1"), server.port(), str(currentUser()), Vantorel::Str("echo hi")), 0);
    EXPECT_TRUE(console::consoleStatusMirror());
}

TEST_F(SshFixture, CredentialsKeyIsTheOneOffered) {
    ASSERT_TRUE(writeFile(knownHostsPath(), server.knownHostsLine() + '\n'));
    // The ed25519 pair in ~/.ssh would log in: the chosen RSA key is what is offered.
    brantel::credentialsDocument.getVar("Credentials")->get("ssh_key")->setString(
        (home.path() + "/rsa/id_rsa.pub").toUtf8().constData());
    test::InfoLogCapture log;
    // Code 4 shows that the RSA key was the one tried, as the ed25519 pair would have given 0.
    EXPECT_EQ(SSHExec(Vantorel::Str("127.0.0.1"), server.port(), str(currentUser()), Vantorel::Str("true")), 4);
    // The credentials document is shared by the whole process, so the path is removed before the
    // home that holds the key goes away. The check above is an EXPECT, so this line runs even if
    // it fails.
    brantel::credentialsDocument.getVar("Credentials")->get("ssh_key")->setString("");
    EXPECT_TRUE(log.lines().join("").contains(QString::fromUtf8(remote::rsaSha1Limit)));
}

TEST(SSHExecStalls, ServerThatAcceptsAndNeverSpeaksFailsAfterTheStallLimit) {
    test::TempHome home;
    test::ScriptedPrompts prompts;
    test::TcpRelay silent;
    // With no server port behind it, the relay accepts the connection and stays silent, so the
    // handshake is what waits.
    ASSERT_TRUE(silent.start(0));
    hosting::setSshStallLimit(std::chrono::milliseconds(300));
    test::InfoLogCapture log;
    const int result = SSHExec(Vantorel::Str("127.0.0.1"), silent.port(), Vantorel::Str("nobody"), Vantorel::Str("true"));
    // Set back before the checks, so that a failing one cannot leave the short limit to later
    // tests.
    hosting::setSshStallLimit(std::chrono::seconds(30));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(log.count(QStringLiteral("Failure establishing SSH session: %1\n").arg(LIBSSH2_ERROR_TIMEOUT)), 1)
        << log.lines().join("|").toStdString();
}

// A host that drops the packets: the connection attempt ends at the stall limit, not after the
// kernel's minutes of retries.
TEST(SSHExecStalls, HostThatDropsTheConnectionFailsAfterTheStallLimit) {
    test::TempHome home;
    test::ScriptedPrompts prompts;
    test::DroppingPort dropping;
    ASSERT_TRUE(dropping.start());
    hosting::setSshStallLimit(std::chrono::milliseconds(300));
    test::InfoLogCapture log;
    const auto start = std::chrono::steady_clock::now();
    const int result = SSHExec(Vantorel::Str("127.0.0.1"), dropping.port(), Vantorel::Str("nobody"), Vantorel::Str("true"));
    const auto took = std::chrono::steady_clock::now() - start;
    hosting::setSshStallLimit(std::chrono::seconds(30));
    EXPECT_EQ(result, -1);
    // This is the message of the connect step; the silent server above gets past that step and
    // fails while the session is set up.
    EXPECT_EQ(log.count(QStringLiteral("failed to connect!\n")), 1) << log.lines().join("|").toStdString();
    // A hang check, not a speed check: the kernel's own time-out is minutes away.
    EXPECT_LT(took, test::droppedConnectHangBound)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST(SSHExecFailures, UnreachableServerAndUnknownNameFailToConnect) {
    test::TempHome home;
    test::ScriptedPrompts prompts;
    // Nothing listens on a port that was just found free, so the connection is refused at once.
    const int closedPort = freeLoopbackPort();
    EXPECT_EQ(SSHExec(Vantorel::Str("127.0.0.1"), closedPort, Vantorel::Str("nobody"), Vantorel::Str("true")),
              -1);
    // The .invalid domain is reserved and never resolves, so this call fails at the name lookup.
    EXPECT_EQ(
        SSHExec(Vantorel::Str("no-such-host.invalid"), 22, Vantorel::Str("nobody"), Vantorel::Str("true")),
        -1);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(SSHExecVersion, NamesTheRunTimeLibrary) {
    // libssh2_version asks the library loaded at run time, whose version can differ from that of
    // the headers used to build.
    EXPECT_STREQ(hosting::libssh2VersionText().c_str(),
                 (std::string("libssh2 version: ") + libssh2_version(0)).c_str());
}

} // namespace
