// What the main window says when a remote refuses, met from its toolbar as a user meets it, against
// real peers: OpenSSH's sshd with a host key known_hosts lacks or holds another key for, git
// http-backend behind TLS that wants a login, and a Switch Branch that would overwrite changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>

#include "../../engine/LogCapture.h"
#include "AppTestSupport.h"
#include "CredentialCallback.h"
#include "Corvane.h"
#include "EntryWindow.h"
#include "ExplorerRefresh.h"
#include "FileContents.h"
#include "GUIGraph.h"
#include "GUILabel.h"
#include "GitHttpsServer.h"
#include "GitPullDialog.h"
#include "HttpLoginBinding.h"
#include "MainWindowForm.h"
#include "PushWindows.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SshServer.h"
#include "TempHome.h"
#include "TestCa.h"

namespace {

using brantel::hosting::PushProgressWindow;
using brantel::test::closePushWindows;
using brantel::test::lastPushWindow;
using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::HasSubstr;

// A served bare repository, a clone the main window opens ("work") and one that moves the served
// branch ("other").
class RemoteRefusalsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        brantel::remote::installCredentialCallbacks();
        brantel::remote::forgetRefusedLogins();
        closePushWindows();
        RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        runGit(home.path(), {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
        runGit(home.path(), {"clone", "-q", served + "/r.git", home.path() + "/work"});
        work = std::make_unique<RepoBuilder>(home.path() + "/work");
        runGit(home.path(), {"clone", "-q", served + "/r.git", home.path() + "/other"});
        other = std::make_unique<RepoBuilder>(home.path() + "/other");
    }
    void TearDown() override
    {
        closePushWindows();
        delete entry.window;
        delete entry.runtime;
        brantel::setProcessEndHook(nullptr);
    }

    void open(bool automaticRemoteAccess = false)
    {
        QString error;
        ASSERT_TRUE(brantel::test::openEntryWindowOn(entry, work->path(), error, automaticRemoteAccess))
            << error.toStdString();
        prompts.shown.clear();
    }
    brantel::MainWindowForm* form() const { return entry.window->form(); }
    // Fetch runs on a worker: clicks it and waits until its end has been shown.
    void clickFetch()
    {
        ASSERT_TRUE(brantel::test::clickedFetch(*form()->toolButtonFetch, *entry.runtime->explorer()))
            << "the fetch did not end";
    }
    QString advanceServed()
    {
        other->file("o.txt", QByteArray::number(++moves) + "\n").commitAll("from other");
        other->git({"push", "-q", "origin", "main"});
        return other->head();
    }
    // The boxes shown since the last look, as "title: text".
    QStringList boxes() { return prompts.takeMessages(); }

    brantel::test::TempHome home;
    brantel::test::ScriptedPrompts prompts;
    QString served = home.folder("served");
    std::unique_ptr<RepoBuilder> work, other;
    int moves = 0;
    brantel::test::EntryWindow entry;
};

// The SHA256 fingerprint of an OpenSSH public key line, as ssh-keygen -l shows it.
QString fingerprintOf(const QByteArray& publicKeyLine)
{
    const QByteArray blob = QByteArray::fromBase64(publicKeyLine.split(' ').value(1));
    return QStringLiteral("SHA256:") + QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                                               .toBase64(QByteArray::OmitTrailingEquals));
}

struct HostKeyRow {
    const char* name;
    bool changed;   // known_hosts holds another key for the host; else nothing for it
    const char* words;
    const char* pushCause;
};

class HostKeyRefusals : public RemoteRefusalsWindow, public ::testing::WithParamInterface<HostKeyRow> {};

// Fetch and Push refuse the host and say why in the program's words: the host, its key type and
// fingerprint, and the commands that trust it; those commands, run as given, make the next Fetch
// work.
TEST_P(HostKeyRefusals, FetchAndPushSayWhyAndTheWayOnWorks)
{
    const HostKeyRow row = GetParam();
    const QString ssh = home.path() + "/.ssh";
    ASSERT_TRUE(QDir().mkpath(ssh));
    ASSERT_TRUE(brantel::test::sshKeygen("ed25519", ssh + "/id_good"));
    brantel::test::SshServer server;
    ASSERT_TRUE(server.start(home.folder("sshd"), brantel::test::readWholeFile(ssh + "/id_good.pub")))
        << server.errors().constData();
    const QString knownHosts = ssh + "/known_hosts";
    if (row.changed) {
        ASSERT_TRUE(brantel::test::sshKeygen("ed25519", home.path() + "/impostor"));
        const QByteArray impostor = brantel::test::readWholeFile(home.path() + "/impostor.pub").split(' ').value(1);
        ASSERT_TRUE(brantel::test::writeWholeFile(
            knownHosts, QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 ").arg(server.port()).toUtf8() + impostor + "\n"));
    }
    brantel::credentialsDocument.getVar("Credentials")->get("ssh_key")->setString((ssh + "/id_good.pub").toUtf8().constData());
    work->git({"remote", "set-url", "origin",
               QStringLiteral("ssh://%1@127.0.0.1:%2%3/r.git").arg(brantel::test::currentUserName()).arg(server.port()).arg(served)});
    open();
    const QString before = work->git({"rev-parse", "origin/main"});
    const QString moved = advanceServed();

    clickFetch();
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    const QString name = QStringLiteral("[127.0.0.1]:%1").arg(server.port());
    const QString keyscan =
        QStringLiteral("ssh-keyscan -p %1 -t ed25519 127.0.0.1 >> %2").arg(server.port()).arg(knownHosts);
    for (const QString& part : {QStringLiteral("Fetch error: Fetching origin failed: ") + QString::fromLatin1(row.words),
                                name, QStringLiteral("ssh-ed25519"), fingerprintOf(server.hostPublicKey()), keyscan})
        EXPECT_THAT(shown[0].toStdString(), HasSubstr(part.toStdString()));
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), before);

    work->file("w.txt", "w\n").commitAll("from work");
    Vantorel::Testing::LogCapture log{Vantorel::Log::Info};
    form()->toolButtonPush->click();
    PushProgressWindow* window = lastPushWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->transferDetails().startsWith(QStringLiteral("Push to 'origin' failed: ") + row.pushCause))
        << window->transferDetails().toStdString();
    EXPECT_THAT(window->transferDetails().toStdString(), HasSubstr(fingerprintOf(server.hostPublicKey()).toStdString()));
    EXPECT_FALSE(log.contains("PUSH FALLBACK")) << "git would refuse the host as well";
    EXPECT_EQ(runGit(served + "/r.git", {"rev-parse", "main"}).out.trimmed(), moved);

    // The way on, as the text gives it.
    const QString text = shown[0];
    QStringList steps;
    for (const QString& line : text.split('\n'))
        if (line.startsWith(QLatin1String("  ")))
            steps << line.trimmed();
    ASSERT_EQ(steps.size(), row.changed ? 2 : 1) << text.toStdString();
    for (const QString& step : steps)
        ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), step}), 0) << step.toStdString();
    clickFetch();
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), moved);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostKeyRefusals,
    ::testing::Values(HostKeyRow{"Unknown", false, "The SSH host [127.0.0.1]:", "the SSH host is not in your known hosts"},
                      HostKeyRow{"Changed", true, "The SSH host key of [127.0.0.1]:", "the SSH host key has changed"}),
    [](const ::testing::TestParamInfo<HostKeyRow>& info) { return std::string(info.param.name); });

// A local sshd whose key known_hosts may hold under a pattern or hold another key for, and the
// work clone's origin on it.
class SshRefusals : public RemoteRefusalsWindow {
protected:
    void SetUp() override
    {
        RemoteRefusalsWindow::SetUp();
        ASSERT_TRUE(QDir().mkpath(ssh));
        ASSERT_TRUE(brantel::test::sshKeygen("ed25519", ssh + "/id_good"));
        ASSERT_TRUE(server.start(home.folder("sshd"), brantel::test::readWholeFile(ssh + "/id_good.pub")))
            << server.errors().constData();
        work->git({"remote", "set-url", "origin",
                   QStringLiteral("ssh://%1@127.0.0.1:%2%3/r.git").arg(brantel::test::currentUserName()).arg(server.port()).arg(served)});
    }
    // known_hosts holds the key for hosts (a host field), or an impostor's.
    void trust(const QByteArray& hosts, bool impostor)
    {
        QByteArray key = server.hostPublicKey().split(' ').value(1);
        if (impostor) {
            ASSERT_TRUE(brantel::test::sshKeygen("ed25519", home.path() + "/impostor"));
            key = brantel::test::readWholeFile(home.path() + "/impostor.pub").split(' ').value(1);
        }
        ASSERT_TRUE(brantel::test::writeWholeFile(knownHosts, hosts + " ssh-ed25519 " + key + "\n"));
    }
    QString name() const { return QStringLiteral("[127.0.0.1]:%1").arg(server.port()); }

    const QString ssh = home.path() + "/.ssh";
    const QString knownHosts = ssh + "/known_hosts";
    brantel::test::SshServer server;
};

// A known_hosts entry for a port with a wildcard in its host ("[127.0.0.?]:<port>") is read as
// OpenSSH reads it: its key is trusted, and another key under it is a changed key.
TEST_F(SshRefusals, AWildcardEntryWithAPortHoldsTheHost)
{
    brantel::credentialsDocument.getVar("Credentials")->get("ssh_key")->setString((ssh + "/id_good.pub").toUtf8().constData());
    const QByteArray pattern = QStringLiteral("[127.0.0.?]:%1").arg(server.port()).toUtf8();
    trust(pattern, false);
    open();
    const QString moved = advanceServed();
    clickFetch();
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), moved);

    trust(pattern, true);
    advanceServed();
    clickFetch();
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_THAT(shown[0].toStdString(), HasSubstr(("Fetching origin failed: The SSH host key of " + name() + " has changed").toStdString()));
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), moved);
}

// A changed host key met by Pull (git and OpenSSH) is said in Fetch's words: the same host, key
// type, fingerprint and the two commands, which then let the next Pull through.
TEST_F(SshRefusals, PullSaysAChangedHostKeyAsFetchDoes)
{
    trust(name().toUtf8(), true);
    // git's ssh reads the known_hosts of the account's home, not $HOME's: pointed at the test's.
    brantel::test::EnvGuard sshCommand(
        "GIT_SSH_COMMAND", QStringLiteral("ssh -i %1/id_good -o IdentitiesOnly=yes -o UserKnownHostsFile=%2")
                               .arg(ssh, knownHosts)
                               .toUtf8());
    open();
    const QString moved = advanceServed();
    clickFetch();
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    const QString text = shown[0];
    const qsizetype start = text.indexOf(QLatin1String("The SSH host key of "));
    const qsizetype keyscan = text.indexOf(QLatin1String("  ssh-keyscan "), start);
    ASSERT_TRUE(start >= 0 && keyscan > start) << text.toStdString();
    const qsizetype end = text.indexOf(QLatin1Char('\n'), keyscan);
    const QString refusal = text.mid(start, end < 0 ? -1 : end - start);
    EXPECT_THAT(refusal.toStdString(), HasSubstr(fingerprintOf(server.hostPublicKey()).toStdString()));

    QString pulled;
    const auto pull = [&] {
        prompts.onExec = [&](QDialog* dialog) {
            auto* pullDialog = qobject_cast<GitPullDialog*>(dialog);
            ASSERT_NE(pullDialog, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return pullDialog->isCompleted(); }, 60000))
                << pullDialog->outputText().toStdString();
            pulled = pullDialog->outputText();
        };
        prompts.answer(int(QDialog::Accepted));
        form()->toolButtonPull->click();
        prompts.onExec = nullptr;
        brantel::test::settleRefresh();
    };
    pull();
    EXPECT_THAT(pulled.toStdString(), HasSubstr("REMOTE HOST IDENTIFICATION HAS CHANGED")) << "OpenSSH's words stay";
    EXPECT_THAT(pulled.toStdString(), HasSubstr(refusal.toStdString()));
    EXPECT_NE(work->git({"rev-parse", "HEAD"}), moved);

    QStringList steps;
    for (const QString& line : refusal.split('\n'))
        if (line.startsWith(QLatin1String("  ")))
            steps << line.trimmed();
    ASSERT_EQ(steps.size(), 2) << refusal.toStdString();
    for (const QString& step : steps)
        ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), step}), 0) << step.toStdString();
    pull();
    EXPECT_EQ(work->git({"rev-parse", "HEAD"}), moved) << pulled.toStdString();
}

// Over https with a login: a mistyped password is said when the user is asked again, and a remote
// that wants a login nobody stored is drawn as wanting one, not as offline.
class HttpsRefusals : public RemoteRefusalsWindow {
protected:
    void SetUp() override
    {
        RemoteRefusalsWindow::SetUp();
        ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
        ASSERT_TRUE(server.listening());
        work->git({"remote", "set-url", "origin", server.url("r.git")});
    }
    brantel::test::TestCa ca{home.folder("ca")};
    brantel::test::EnvGuard caInfo{"GIT_SSL_CAINFO", ca.caFile().toUtf8()};
    brantel::test::GitHttpsServer server{served, ca, "alice", "right-Pw-1"};
};

TEST_F(HttpsRefusals, AWrongPasswordIsSaidWhenTheUserIsAskedAgain)
{
    open();
    const QString moved = advanceServed();
    for (const char* answer : {"alice", "wrong-Pw", "alice", "right-Pw-1"})
        prompts.answer(QString::fromLatin1(answer));
    clickFetch();

    QStringList asked;
    for (const auto& shown : prompts.shown)
        if (shown.kind == QLatin1String("text"))
            asked << shown.text;
    const QString server443 = server.url("r.git").section('/', 0, 2);
    EXPECT_EQ(asked, (QStringList{"User name:", "Password:",
                                  server443 + " refused the password for the user alice.\n\nUser name:", "Password:"}));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), moved);
}

TEST_F(HttpsRefusals, ARemoteThatWantsALoginNobodyStoredIsNotOffline)
{
    Vantorel::Testing::LogCapture log{Vantorel::Log::Error};
    open(true);
    ASSERT_TRUE(brantel::test::updated(*entry.runtime->explorer()));
    EXPECT_GE(server.refusals(), 1);
    EXPECT_TRUE(prompts.shown.isEmpty()) << "a refresh asks nobody";
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    ASSERT_NE(graph, nullptr);
    QStringList headers;
    for (int i = 0; i < graph->childCount(); ++i)
        if (auto* label = dynamic_cast<Vantorel::GUILabel*>(graph->child(i)))
            if (QString::fromUtf8(Vantorel::orEmpty(label->text())).startsWith(QLatin1String("Remote ")))
                headers << QString::fromUtf8(Vantorel::orEmpty(label->text()));
    EXPECT_EQ(headers, QStringList{"Remote origin (needs a login)"});
    EXPECT_FALSE(log.contains("timed out")) << "the server answered at once";
}

// A certificate authority the system does not hold (a company's) is trusted where git's own
// settings name it: the libgit2 roads follow http.sslCAInfo, http.sslCAPath and GIT_SSL_CAINFO as
// git does, and their http.<url> forms where git would match the URL to the server's; without
// them the certificate is refused, saying so.
TEST_F(RemoteRefusalsWindow, TheFetchTrustsTheAuthoritiesGitsSettingsName)
{
    brantel::test::TestCa ca(home.folder("ca"));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    brantel::test::GitHttpsServer server(served, ca, "alice", "right-Pw-1");
    ASSERT_TRUE(server.listening());
    work->git({"remote", "set-url", "origin", server.url("r.git")});
    brantel::credentialsDocument.getVar("Credentials")->get("http_user")->setString("alice");
    brantel::credentialsDocument.getVar("Credentials")->get("http_pass")->setString("right-Pw-1");
    brantel::remote::bindLoginToServer(server.url("r.git").section('/', 0, 2), "alice", "right-Pw-1");
    const QString folder = home.folder("authorities");
    ASSERT_TRUE(QFile::copy(ca.caFile(), folder + "/company.pem"));
    const QString otherCa = home.path() + "/other-ca.pem";
    // "https://localhost:<port>", where the server's repositories are under /git.
    const int port = QUrl(server.url("r.git")).port();
    const QString origin = QStringLiteral("https://localhost:%1").arg(port);
    const QString otherPort = QStringLiteral("https://localhost:%1").arg(port + 1);
    const struct {
        const char* name;
        std::vector<std::pair<QString, QString>> settings; // git configuration of the repository, or the environment
        bool trusted;
    } rows[] = {
        {"nothing names the authority", {}, false},
        {"http.sslCAInfo", {{"http.sslCAInfo", ca.caFile()}}, true},
        {"http.sslCAPath", {{"http.sslCAPath", folder}}, true},
        {"GIT_SSL_CAINFO", {{"GIT_SSL_CAINFO", ca.caFile()}}, true},
        {"an authority file of another CA", {{"http.sslCAInfo", otherCa}}, false},
        {"http.<url>.sslCAInfo for the server", {{"http." + origin + ".sslCAInfo", ca.caFile()}}, true},
        {"http.<url>.sslCAPath for its path", {{"http." + origin + "/git/.sslCAPath", folder}}, true},
        {"http.<url>.sslCAInfo for a wildcard host", {{QStringLiteral("http.https://*:%1.sslCAInfo").arg(port), ca.caFile()}}, true},
        {"http.<url>.sslCAInfo over the plain key",
         {{"http." + origin + "/git/r.git.sslCAInfo", ca.caFile()}, {"http.sslCAInfo", otherCa}}, true},
        {"http.<url>.sslCAInfo for another port", {{"http." + otherPort + ".sslCAInfo", ca.caFile()}}, false},
        {"http.<url>.sslCAInfo for another path", {{"http." + origin + "/other.sslCAInfo", ca.caFile()}}, false},
    };
    brantel::test::TestCa other(home.folder("other-ca"));
    ASSERT_TRUE(QFile::copy(other.caFile(), otherCa));
    // git's environment wins over its configuration: this machine's may name the system bundle.
    brantel::test::EnvGuard noCaInfo("GIT_SSL_CAINFO", QByteArray());
    brantel::test::EnvGuard noCaPath("GIT_SSL_CAPATH", QByteArray());
    qunsetenv("GIT_SSL_CAINFO");
    qunsetenv("GIT_SSL_CAPATH");
    open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::unique_ptr<brantel::test::EnvGuard>> environment;
        for (const auto& [key, value] : row.settings) {
            if (key.startsWith(QLatin1String("GIT_")))
                environment.push_back(std::make_unique<brantel::test::EnvGuard>(key.toUtf8().constData(), value.toUtf8()));
            else
                work->git({"config", "--add", key, value});
        }
        const QString moved = advanceServed();
        clickFetch();
        const QStringList shown = boxes();
        if (row.trusted) {
            EXPECT_EQ(shown, QStringList());
            EXPECT_EQ(work->git({"rev-parse", "origin/main"}), moved);
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_THAT(shown[0].toStdString(),
                        HasSubstr("Fetching origin failed: The TLS certificate of localhost is not trusted"));
            EXPECT_NE(work->git({"rev-parse", "origin/main"}), moved);
        }
        const QString withLogin = QStringLiteral("https://alice:right-Pw-1@localhost:%1/git/r.git").arg(port);
        EXPECT_EQ(runGit(work->path(), {"fetch", "-q", withLogin}).exitCode == 0, row.trusted) << "as git trusts it";
        for (const auto& [key, value] : row.settings)
            if (!key.startsWith(QLatin1String("GIT_")))
                runGit(work->path(), {"config", "--unset-all", key});
    }
}

// A Switch Branch that would overwrite the user's changes names the files and why, and changes
// nothing.
TEST_F(RemoteRefusalsWindow, ARefusedSwitchNamesTheFilesInTheWay)
{
    work->git({"checkout", "-q", "-b", "side"});
    work->file("a.txt", "side\n").file("n.txt", "side's own\n").commitAll("side");
    work->git({"checkout", "-q", "main"});
    open();
    work->file("a.txt", "my edit\n").file("n.txt", "mine, untracked\n");
    QComboBox* branches = form()->comboBranches_3;
    const int side = branches->findText("side");
    ASSERT_GE(side, 0);
    branches->setCurrentIndex(side);
    EXPECT_EQ(boxes(), QStringList{"Branch Switch Failed: Failed to switch to branch: side\n\n"
                                   "Your changes to these files would be overwritten by the switch:\n    a.txt\n"
                                   "These files, which git does not track, would be overwritten by the branch's:\n"
                                   "    n.txt\nCommit or stash the changes (or move the files away), then switch "
                                   "again. Nothing was changed."});
    EXPECT_EQ(work->git({"rev-parse", "--abbrev-ref", "HEAD"}), "main");
    EXPECT_EQ(brantel::test::readWholeFile(work->path() + "/a.txt"), "my edit\n");
    EXPECT_EQ(brantel::test::readWholeFile(work->path() + "/n.txt"), "mine, untracked\n");
}

} // namespace
