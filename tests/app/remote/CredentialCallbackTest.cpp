#include "CredentialCallback.h"
#include "ConnectionManager.h"
#include "FetchCallbacks.h"
#include "GitOperands.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "GitHttpBackend.h"
#include "HttpFake.h"
#include "HttpLoginBinding.h"
#include "PushOperation.h"
#include "PushReporter.h"
#include "RemoteAttempt.h"
#include "RemoteFetch.h"
#include "RemoteRefs.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SshKeySelectDialog.h"
#include "SshServer.h"
#include "TempHome.h"
#include "TestCa.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <git2.h>
#include <git2/sys/credential.h>

#include <utility>

#include <atomic>
#include <chrono>
#include <thread>

using namespace brantel;
using brantel::test::RepoBuilder;

namespace {

QString storedText(const char* key)
{
    return credentialText(key);
}

void store(const char* key, const QString& value)
{
    credentialsDocument.getVar("Credentials")->get(key)->setString(value.toUtf8().constData());
}

// The credential libgit2 would receive, freed with the object.
struct Credential {
    ~Credential()
    {
        if (value)
            git_credential_free(value);
    }
    git_credential* value = nullptr;
};

class CredentialCallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        git_libgit2_init();
        loadSettingsStores();
        remote::installCredentialCallbacks();
    }
    void TearDown() override { git_libgit2_shutdown(); }

    int acquire(Credential& credential, const char* url, const char* user, unsigned int types)
    {
        return remote::cred_acquire(&credential.value, url, user, types, nullptr);
    }

    QString writeKey(const QString& name)
    {
        QDir().mkpath(home.path() + "/.ssh");
        const QString path = home.path() + "/.ssh/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ssh-ed25519 AAAA test\n");
        return path;
    }

    // Runs the call on a worker, as the status refresh does, while this (GUI) thread keeps
    // serving events.
    template <typename Call>
    void onWorker(Call call)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            call();
            done.store(true);
        });
        QDeadlineTimer deadline(60000);
        while (!done.load() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        worker.join();
        ASSERT_TRUE(done.load());
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
};

TEST_F(CredentialCallbackTest, HttpsAsksOnlyForWhatTheStoreLacksAndKeepsNoPromptedSecret)
{
    store("http_user", QStringLiteral("alice"));
    prompts.answer(QStringLiteral("typed-secret"));
    Credential first;
    EXPECT_EQ(acquire(first, "https://host/r.git", nullptr, GIT_CREDENTIAL_USERPASS_PLAINTEXT), 0);
    ASSERT_NE(first.value, nullptr);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Password:"));
    EXPECT_EQ(storedText("http_pass"), QString());

    // The next request asks again; cancelling gives up without a credential, saying so.
    Credential second;
    EXPECT_EQ(acquire(second, "https://host/r.git", nullptr, GIT_CREDENTIAL_USERPASS_PLAINTEXT), GIT_EAUTH);
    EXPECT_EQ(second.value, nullptr);
    EXPECT_EQ(prompts.shown.size(), 2);
    ASSERT_NE(git_error_last(), nullptr);
    EXPECT_STREQ(git_error_last()->message, "No user name and password were given for https://host.");
}

TEST_F(CredentialCallbackTest, StoredPairGoesOnlyToHttps)
{
    store("http_user", QStringLiteral("alice"));
    store("http_pass", QStringLiteral("stored-secret"));
    remote::bindLoginToServer(QStringLiteral("https://host"), QStringLiteral("alice"), QStringLiteral("stored-secret"));
    Credential https;
    EXPECT_EQ(acquire(https, "  HTTPS://Host/r.git ", nullptr, GIT_CREDENTIAL_USERPASS_PLAINTEXT), 0);
    EXPECT_NE(https.value, nullptr);
    EXPECT_TRUE(prompts.shown.isEmpty());

    // Plain http and other schemes are asked, never handed the stored secret; an http login
    // nobody gives fails saying so, another scheme leaves the failure to libgit2.
    for (const auto& [url, gaveUp] : {std::pair{"http://host/r.git", GIT_EAUTH}, {"git://host/r.git", GIT_PASSTHROUGH}}) {
        prompts.shown.clear();
        Credential refused;
        EXPECT_EQ(acquire(refused, url, nullptr, GIT_CREDENTIAL_USERPASS_PLAINTEXT), gaveUp) << url;
        EXPECT_EQ(refused.value, nullptr) << url;
        ASSERT_EQ(prompts.shown.size(), 1) << url;
        EXPECT_EQ(prompts.shown[0].text, QStringLiteral("User name:")) << url;
    }
}

// The stored login goes, unasked, only to a server it is bound to: the same scheme, host and
// port, any path below a binding without one, only its own path below one with a path (git's
// credential.useHttpPath). Anywhere else a run that may not ask gets nothing, saying why.
TEST_F(CredentialCallbackTest, TheStoredLoginGoesUnaskedOnlyWhereItIsBound)
{
    store("http_user", QStringLiteral("alice"));
    store("http_pass", QStringLiteral("stored-secret"));
    const struct {
        const char* bound;
        const char* url;
        bool sent;
    } rows[] = {
        {"https://host", "https://host/r.git", true},
        {"https://host", "https://HOST:443/r.git", true},
        {"https://host", "https://host:8443/r.git", false},
        {"https://host", "https://host.example/r.git", false},
        {"https://host", "https://other/r.git", false},
        {"https://host:8443", "https://host:8443/git/r.git", true},
        {"https://host/git/r.git", "https://host/git/r.git", false}, // bound by its path, asked without
        {nullptr, "https://host/r.git", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.bound ? row.bound : "(nothing)") + " / " + row.url);
        credentialsDocument.remove(Vantorel::Str("http_login_servers"));
        if (row.bound)
            remote::bindLoginToServer(QString::fromLatin1(row.bound), QStringLiteral("alice"),
                                      QStringLiteral("stored-secret"));
        prompts.shown.clear();
        Credential credential;
        const int result =
            remote::cred_acquire_store_only(&credential.value, row.url, nullptr, GIT_CREDENTIAL_USERPASS_PLAINTEXT, nullptr);
        EXPECT_EQ(result == 0 && credential.value, row.sent);
        EXPECT_TRUE(prompts.shown.isEmpty());
        if (!row.sent) {
            ASSERT_NE(git_error_last(), nullptr);
            EXPECT_THAT(git_error_last()->message, ::testing::HasSubstr("no login is stored for that server"));
        }
    }
    // Where git keeps logins by their path (credential.<url>.useHttpPath of the repository), a
    // binding with a path covers that path only.
    credentialsDocument.remove(Vantorel::Str("http_login_servers"));
    remote::bindLoginToServer(QStringLiteral("https://host/git/r.git"), QStringLiteral("alice"),
                              QStringLiteral("stored-secret"));
    RepoBuilder repo(home.folder(QStringLiteral("paths")));
    repo.git({QStringLiteral("config"), QStringLiteral("credential.https://host.useHttpPath"), QStringLiteral("true")});
    git_repository* handle = nullptr;
    ASSERT_EQ(git_repository_open(&handle, repo.path().toUtf8().constData()), 0);
    for (const auto& [url, sent] : {std::pair{"https://host/git/r.git", true}, {"https://host/git/other.git", false}}) {
        const remote::RemoteAttempt attempt(handle, QString::fromLatin1(url));
        EXPECT_TRUE(attempt.useHttpPath);
        Credential credential;
        remote::cred_acquire_store_only(&credential.value, url, nullptr, GIT_CREDENTIAL_USERPASS_PLAINTEXT, nullptr);
        EXPECT_EQ(credential.value != nullptr, sent) << url;
    }
    git_repository_free(handle);
    EXPECT_TRUE(remote::loginServerCovers("https://host/git/r.git", remote::loginServerOf("https://host/git/r.git/", true)));
    EXPECT_FALSE(remote::loginServerCovers("https://host/git/r.git", remote::loginServerOf("https://host/git/x.git", true)));
    EXPECT_TRUE(remote::loginServerCovers("https://host", remote::loginServerOf("https://host/git/x.git", true)));
}

TEST_F(CredentialCallbackTest, SshKeysFromTheStoreOrTheKeyDialog)
{
    const QString key = writeKey(QStringLiteral("id_ed25519.pub"));
    store("ssh_key", key);
    Credential stored;
    EXPECT_EQ(acquire(stored, "ssh://git@host/r.git", "git", GIT_CREDENTIAL_SSH_KEY), 0);
    EXPECT_NE(stored.value, nullptr);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(QString::fromUtf8(sshPrivateKeyPath.c_str()), home.path() + "/.ssh/id_ed25519");

    // A stored path to a missing file opens the dialog; its choice is stored and saved.
    store("ssh_key", home.path() + "/.ssh/gone.pub");
    prompts.answer(int(QDialog::Accepted));
    Credential chosen;
    EXPECT_EQ(acquire(chosen, "git@host:r.git", "git", GIT_CREDENTIAL_SSH_KEY), 0);
    EXPECT_NE(chosen.value, nullptr);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("exec"));
    EXPECT_EQ(storedText("ssh_key"), key);
    QFile saved(QString::fromUtf8(appDataFolder().c_str()) + "credentials.json");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains(key.toUtf8()));

    // OK on an empty list stores the empty choice and gives up.
    QFile::remove(key);
    store("ssh_key", QString());
    prompts.answer(int(QDialog::Accepted));
    Credential none;
    EXPECT_EQ(acquire(none, "git@host:r.git", "git", GIT_CREDENTIAL_SSH_KEY), GIT_PASSTHROUGH);
    EXPECT_EQ(none.value, nullptr);
    EXPECT_EQ(storedText("ssh_key"), QString());
}

TEST_F(CredentialCallbackTest, UserNameAndDefaultTypesAndStoreOnlyNeverPrompts)
{
    Credential name;
    EXPECT_EQ(acquire(name, "ssh://git@host/r.git", "git", GIT_CREDENTIAL_USERNAME), 0);
    ASSERT_NE(name.value, nullptr);
    EXPECT_EQ(name.value->credtype, GIT_CREDENTIAL_USERNAME);
    Credential fallback;
    EXPECT_EQ(acquire(fallback, "x://host", nullptr, GIT_CREDENTIAL_DEFAULT), 0);
    EXPECT_NE(fallback.value, nullptr);

    Credential quiet;
    EXPECT_EQ(remote::cred_acquire_store_only(&quiet.value, "https://host/r.git", nullptr,
                                              GIT_CREDENTIAL_USERPASS_PLAINTEXT, nullptr),
              GIT_EAUTH);
    EXPECT_EQ(quiet.value, nullptr);
    ASSERT_NE(git_error_last(), nullptr);
    EXPECT_THAT(git_error_last()->message, ::testing::HasSubstr("https://host needs a user name and password, and none is stored"));
    Credential quietKey;
    EXPECT_EQ(remote::cred_acquire_store_only(&quietKey.value, "git@host:r.git", "git", GIT_CREDENTIAL_SSH_KEY,
                                              nullptr),
              GIT_PASSTHROUGH);
    EXPECT_EQ(quietKey.value, nullptr);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(CredentialCallbackTest, KeyDialogListsThePublicKeysOfSsh)
{
    const QString a = writeKey(QStringLiteral("a.pub"));
    writeKey(QStringLiteral("a"));
    const QString b = writeKey(QStringLiteral("b.pub"));
    remote::SshKeySelectDialog dialog;
    QStringList listed;
    for (int i = 0; i < dialog.keyBox()->count(); ++i)
        listed << dialog.keyBox()->itemText(i);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{a, b}));
}

// Real peers: git http-backend behind Basic authentication, listed live from a worker thread
// the way the status refresh does; prompts are answered on this thread.
class CredentialPeerTest : public CredentialCallbackTest {
protected:
    struct Reporter : remote::PushReporter {
        void setStatus(const QString& text) override { lines << text; }
        void setTransferDetails(const QString& text) override { lines << text; }
        void appendLog(const QString& line) override { lines << line; }
        void setLogText(const QString& text) override { lines << text; }
        void updateProgress(int) override {}
        bool isCancelRequested() const override { return false; }
        void setActiveRemote(git_remote*) override {}
        void clearActiveRemote() override {}
        QStringList lines;
    };

    void SetUp() override
    {
        CredentialCallbackTest::SetUp();
        const QString root = home.folder(QStringLiteral("served"));
        RepoBuilder work(home.folder(QStringLiteral("seed")));
        work.file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
        test::runGit(root, {QStringLiteral("clone"), QStringLiteral("--bare"), work.path(), root + "/r.git"});
        local = std::make_unique<RepoBuilder>(home.folder(QStringLiteral("local")));
    }

    int listOnWorker(const QString& url, bool interactive, remote::RefList& refs)
    {
        test::runGit(local->path(), {QStringLiteral("remote"), QStringLiteral("remove"), QStringLiteral("origin")});
        local->remote(QStringLiteral("origin"), url);
        git_repository* repo = nullptr;
        EXPECT_EQ(git_repository_open(&repo, local->path().toUtf8().constData()), 0);
        int result = -2;
        onWorker([&] { result = remote::fetch_remote_refs(repo, "origin", refs, interactive); });
        git_repository_free(repo);
        return result;
    }

    std::unique_ptr<RepoBuilder> local;
};

TEST_F(CredentialPeerTest, HttpsListingFromAWorkerUsesTheStoredPair)
{
    test::TestCa ca(home.folder(QStringLiteral("ca")));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, ca.caFile().toUtf8().constData(), nullptr), 0);
    test::HttpFake server(ca.serverConfiguration(), true);
    ASSERT_TRUE(server.listen());
    test::GitHttpBackend backend(home.path() + "/served", "/git", "alice", "s3cret");
    backend.install(server);
    store("http_user", QStringLiteral("alice"));
    store("http_pass", QStringLiteral("s3cret"));
    remote::bindLoginToServer(server.baseUrl(QStringLiteral("localhost")), QStringLiteral("alice"),
                              QStringLiteral("s3cret"));

    remote::RefList refs;
    test::InfoLogCapture infoLines;
    // libgit2's TLS back-end matches the certificate's DNS name, not its IP address.
    ASSERT_EQ(listOnWorker(server.baseUrl(QStringLiteral("localhost")) + "/git/r.git", true, refs), 0) << infoLines.lines().join("\n").toStdString();
    bool main = false;
    for (const auto& entry : refs)
        main = main || entry.second == "refs/heads/main";
    EXPECT_TRUE(main);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_GE(backend.refusals(), 1);
}

TEST_F(CredentialPeerTest, PlainHttpPromptsOnTheGuiThreadAndTheStoreOnlyListingGivesUp)
{
    test::HttpFake server;
    ASSERT_TRUE(server.listen());
    test::GitHttpBackend backend(home.path() + "/served", "/git", "alice", "s3cret");
    backend.install(server);
    store("http_user", QStringLiteral("alice"));
    store("http_pass", QStringLiteral("s3cret"));
    const QString url = server.baseUrl() + "/git/r.git";

    remote::RefList refs;
    EXPECT_NE(listOnWorker(url, false, refs), 0);
    EXPECT_TRUE(prompts.shown.isEmpty());
    // The stored secret never went over the plain connection.
    for (const test::HttpRequest& request : server.requests())
        EXPECT_FALSE(request.headers.contains("authorization"));

    prompts.answer(QStringLiteral("alice"));
    prompts.answer(QStringLiteral("s3cret"));
    EXPECT_EQ(listOnWorker(url, true, refs), 0);
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("User name:"));
    EXPECT_EQ(prompts.shown[1].text, QStringLiteral("Password:"));
}

// The git executable fallback never gets a remote or branch that it would take for an option;
// ordinary names push.
TEST_F(CredentialPeerTest, PushFallbackRefusesNamesThatBeginWithADash)
{
    const QString target = home.path() + "/target.git";
    RepoBuilder(target, true);
    local->file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first")).remote(QStringLiteral("origin"), target);
    const QString marker = home.path() + "/ran";
    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open(&repo, local->path().toUtf8().constData()), 0);
    struct Case {
        QString remote, branch;
        bool pushed;
    };
    const Case cases[] = {
        {"--receive-pack=touch " + marker, "main", false},
        {"origin", "--force", false},
        {"-o", "main", false},
        {"origin", "main", true},
    };
    for (const Case& c : cases) {
        Reporter reporter;
        remote::PushFallbackContext context{&reporter, repo, c.remote, c.branch};
        EXPECT_EQ(remote::pushWithGitExecutable(context, QStringLiteral("test")), c.pushed) << c.remote.toStdString();
        if (!c.pushed) {
            const QString refusal = dashNameError(c.remote.startsWith('-') ? "remote" : "branch",
                                                  c.remote.startsWith('-') ? c.remote : c.branch);
            EXPECT_FALSE(refusal.isEmpty());
            EXPECT_TRUE(reporter.lines.contains(refusal)) << reporter.lines.join('|').toStdString();
        }
    }
    git_repository_free(repo);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(test::runGit(target, {QStringLiteral("rev-parse"), QStringLiteral("main")}).out.trimmed(),
              local->head());
}

// Real peer: OpenSSH's sshd on loopback with its own host key, trusted through known_hosts in
// the test's home (libgit2) and through an ssh wrapper that names the same file (the git
// executable's ssh reads the passwd home, not HOME).
class SshPeerTest : public CredentialPeerTest {
protected:
    void SetUp() override
    {
        CredentialPeerTest::SetUp();
        const QString ssh = home.path() + "/.ssh";
        ASSERT_TRUE(QDir().mkpath(ssh));
        ASSERT_TRUE(test::sshKeygen(QStringLiteral("ed25519"), ssh + "/id_good"));
        ASSERT_TRUE(test::sshKeygen(QStringLiteral("ed25519"), ssh + "/id_wrong"));
        ASSERT_TRUE(server.start(home.folder(QStringLiteral("sshd")), test::readWholeFile(ssh + "/id_good.pub")))
            << server.errors().constData();
        ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", server.knownHostsLine() + '\n'));
        const QString bin = home.folder(QStringLiteral("bin"));
        ASSERT_TRUE(test::writeWholeFile(
            bin + "/ssh", QStringLiteral("#!/bin/sh\nexec /usr/bin/ssh -F /dev/null -o BatchMode=yes "
                                         "-o StrictHostKeyChecking=yes -o UserKnownHostsFile='%1' \"$@\"\n")
                              .arg(ssh + "/known_hosts")
                              .toUtf8()));
        QFile::setPermissions(bin + "/ssh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = std::make_unique<test::EnvGuard>("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
        url = QStringLiteral("ssh://%1@127.0.0.1:%2%3/served/r.git")
                  .arg(test::currentUserName())
                  .arg(server.port())
                  .arg(home.path());
        local->remote(QStringLiteral("origin"), url);
    }

    bool push(Reporter& reporter)
    {
        git_repository* repo = nullptr;
        EXPECT_EQ(git_repository_open(&repo, local->path().toUtf8().constData()), 0);
        bool pushed = false;
        onWorker([&] { pushed = remote::do_push(repo, "origin", "main", &reporter); });
        git_repository_free(repo);
        return pushed;
    }

    QString servedHead() const
    {
        return test::runGit(home.path() + "/served/r.git", {QStringLiteral("rev-parse"), QStringLiteral("main")})
            .out.trimmed();
    }

    test::SshServer server;
    std::unique_ptr<test::EnvGuard> path;
    QString url;
};

TEST_F(SshPeerTest, PushAndFetchWithTheStoredKey)
{
    store("ssh_key", home.path() + "/.ssh/id_good.pub");
    test::runGit(local->path(), {QStringLiteral("fetch"), home.path() + "/served/r.git", QStringLiteral("main")});
    test::runGit(local->path(), {QStringLiteral("reset"), QStringLiteral("--hard"), QStringLiteral("FETCH_HEAD")});
    local->file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("second"));

    Reporter reporter;
    ASSERT_TRUE(push(reporter)) << reporter.lines.join("\n").toStdString() << server.errors().constData();
    EXPECT_EQ(servedHead(), local->head());
    EXPECT_TRUE(reporter.lines.contains(QStringLiteral("libgit2 push completed successfully."))) << reporter.lines.join("\n").toStdString();

    // Another clone moves the branch; the fetch over ssh brings it into origin/main.
    RepoBuilder other(home.folder(QStringLiteral("other")));
    test::runGit(other.path(), {QStringLiteral("fetch"), home.path() + "/served/r.git", QStringLiteral("main")});
    test::runGit(other.path(), {QStringLiteral("reset"), QStringLiteral("--hard"), QStringLiteral("FETCH_HEAD")});
    other.file(QStringLiteral("c.txt"), "c\n").commitAll(QStringLiteral("third"));
    test::runGit(other.path(), {QStringLiteral("push"), home.path() + "/served/r.git", QStringLiteral("HEAD:main")});
    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open(&repo, local->path().toUtf8().constData()), 0);
    bool fetched = false;
    onWorker([&] { fetched = remote::do_fetch(repo, "origin"); });
    git_repository_free(repo);
    EXPECT_TRUE(fetched);
    EXPECT_EQ(local->git({QStringLiteral("rev-parse"), QStringLiteral("origin/main")}), other.head());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// The listing's credential callback enters the store and waits for the GUI thread.
std::atomic<bool> storeAsked{false};

int markStoreAsked(git_credential** out, const char* url, const char* user, unsigned int types, void* payload)
{
    storeAsked.store(true);
    return remote::cred_acquire_store_only(out, url, user, types, payload);
}

// A listing whose connect asks the GUI thread for the stored key, while the GUI thread drops the
// cached connection as it does after a fetch, a pull or a push: neither waits for the other. The
// drop takes its turn at once and the listing gets the key and its heads.
TEST_F(SshPeerTest, DroppingAConnectionWaitsForNoListingAndTheListingGetsItsKey)
{
    store("ssh_key", home.path() + "/.ssh/id_good.pub");
    storeAsked.store(false);
    remote::setCredentialAcquireStoreOnlyHandler(markStoreAsked);
    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open(&repo, local->path().toUtf8().constData()), 0);
    const std::string gitPath = git_repository_path(repo);
    remote::RefList refs;
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    test::InfoLogCapture infoLines;
    std::thread listing([&] {
        result.store(remote::fetch_remote_refs(repo, "origin", refs, false));
        done.store(true);
    });
    // No events are served here: the callback's question stays queued until the drop is over.
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!storeAsked.load() && !done.load() && std::chrono::steady_clock::now() < asked)
        std::this_thread::yield();
    EXPECT_TRUE(storeAsked.load());
    const auto before = std::chrono::steady_clock::now();
    remote::RemoteManager::instance().getConnectionManager(gitPath, "origin");
    remote::RemoteManager::instance().dropConnection(gitPath, "origin");
    const auto held = std::chrono::steady_clock::now() - before;
    EXPECT_LT(held, std::chrono::milliseconds(100));

    QDeadlineTimer deadline(60000);
    while (!done.load() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    listing.join();
    remote::installCredentialCallbacks();
    git_repository_free(repo);
    EXPECT_EQ(result.load(), 0) << infoLines.lines().join("\n").toStdString() << server.errors().constData();
    bool main = false;
    for (const auto& entry : refs)
        main = main || entry.second == "refs/heads/main";
    EXPECT_TRUE(main);
    for (const QString& line : infoLines.lines())
        EXPECT_FALSE(line.contains(QLatin1String("timed out"))) << line.toStdString();
}

TEST_F(SshPeerTest, WrongKeyFailsWithAnAuthenticationError)
{
    store("ssh_key", home.path() + "/.ssh/id_wrong.pub");
    const QString before = servedHead();
    local->file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("second"));

    Reporter reporter;
    EXPECT_FALSE(push(reporter));
    EXPECT_EQ(servedHead(), before);
    const QString said = reporter.lines.join("\n");
    EXPECT_TRUE(said.contains(QLatin1String("authenticat"), Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("Permission denied (publickey)"))) << said.toStdString();

    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open(&repo, local->path().toUtf8().constData()), 0);
    bool fetched = true;
    test::InfoLogCapture log;
    onWorker([&] { fetched = remote::do_fetch(repo, "origin"); });
    git_repository_free(repo);
    EXPECT_FALSE(fetched);
}

} // namespace
