#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "AppTestSupport.h"
#include "CredentialCallback.h"
#include "GitLoginRelay.h"
#include "PushOperation.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "GitDaemon.h"
#include "GitHttpBackend.h"
#include "GitTestSupport.h"
#include "HttpFake.h"
#include "HttpLoginBinding.h"
#include "Log.h"
#include "PushProgressWindow.h"
#include "PushWindows.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestCa.h"

namespace {

using brantel::explorer::test::str;
using brantel::hosting::PushProgressWindow;
using brantel::test::lastPushWindow;
using brantel::test::RepoBuilder;
using ::testing::HasSubstr;

class PushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::closePushWindows();
        RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        brantel::test::runGit(home.path(), {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
        brantel::test::runGit(home.path(), {"clone", "-q", served + "/r.git", home.path() + "/repo"});
        // Re-initialising the clone only adds the builder's fixed identity.
        clone = std::make_unique<RepoBuilder>(home.path() + "/repo");
        clone->file("b.txt", "b\n").commitAll("second");
        explorer.setLocalPath(str(clone->path()));
        brantel::loadSettingsStores();
    }

    QString servedHead() const
    {
        return brantel::test::runGit(served + "/r.git", {"rev-parse", "refs/heads/main"}).out.trimmed();
    }

    brantel::test::TempHome home;
    QString served = home.folder("served");
    std::unique_ptr<RepoBuilder> clone;
    Corvane explorer{nullptr, false};
    brantel::test::ScriptedPrompts prompts;
};

TEST_F(PushTest, PushToABareRepositoryMovesItsBranchAndAddsTheRefspecOnce)
{
    explorer.push(Vantorel::Str("origin"));

    EXPECT_EQ(servedHead(), clone->head());
    PushProgressWindow* window = lastPushWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("Status: Push Complete"));
    EXPECT_TRUE(window->closeButton()->isVisibleTo(window));
    EXPECT_EQ(window->logText(), clone->head());
    EXPECT_EQ(clone->git({"config", "--get-all", "remote.origin.push"}), QStringLiteral("refs/heads/main:refs/heads/main"));

    clone->file("c.txt", "c\n").commitAll("third");
    explorer.push(Vantorel::Str("origin"));
    EXPECT_EQ(servedHead(), clone->head());
    EXPECT_EQ(clone->git({"config", "--get-all", "remote.origin.push"}), QStringLiteral("refs/heads/main:refs/heads/main"));
    EXPECT_EQ(explorer.repoDepth, 0);
}

TEST_F(PushTest, UnresolvableRemoteFallsBackToGitAndFailsAsIncomplete)
{
    explorer.push(Vantorel::Str("nowhere"));
    PushProgressWindow* window = lastPushWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("Status: Push operation incomplete"));
    EXPECT_THAT(window->logText().toStdString(), HasSubstr("PUSH FALLBACK -> git.exe"));
    EXPECT_THAT(window->logText().toStdString(), HasSubstr("git.exe fallback push failed with exit code"));
    EXPECT_NE(servedHead(), clone->head());
}

// An origin that refuses the push, by a kill's leftover lock, by history, by a hook or by
// protecting its branch: the push fails with the origin's reason, through libgit2 and through git
// (a local path), is not pushed again through the fallback, and neither the origin's branch nor
// the tracking branch moves.
struct RefusalCase {
    const char* name;
    std::function<void(const QString& origin, const QString& home)> refuse;
    const char* reason; // as the origin gives it
    // Over git's own protocol, pushed by libgit2; a local path is pushed by git.
    bool overGitDaemon = false;
};

void writeHook(const QString& origin, const char* name, const QByteArray& script)
{
    QFile hook(origin + "/hooks/" + name);
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write(script);
    hook.close();
    hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class PushRefusalTest : public PushTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PushRefusalTest, RefusedPushIsAFailureWithTheOriginsReason)
{
    const QString origin = served + "/r.git";
    const QString originBefore = servedHead();
    const QString trackingBefore = clone->git({"rev-parse", "refs/remotes/origin/main"});
    GetParam().refuse(origin, home.path());
    const QString originRefused = servedHead();
    brantel::test::GitDaemon daemon;
    if (GetParam().overGitDaemon) {
        ASSERT_TRUE(daemon.start(served));
        clone->git({"remote", "set-url", "origin", daemon.url("r.git")});
    }

    explorer.push(Vantorel::Str("origin"));

    PushProgressWindow* window = lastPushWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("Status: Push operation incomplete"));
    EXPECT_THAT(window->transferDetails().toStdString(),
                HasSubstr(std::string("The remote refused refs/heads/main: ") + GetParam().reason));
    EXPECT_THAT(window->logText().toStdString(), ::testing::Not(HasSubstr("libgit2 push completed successfully.")));
    EXPECT_THAT(window->logText().toStdString(), ::testing::Not(HasSubstr("PUSH FALLBACK")));
    EXPECT_THAT(window->remoteRefusal().toStdString(),
                ::testing::StartsWith(std::string("The remote refused refs/heads/main: ") + GetParam().reason));
    EXPECT_EQ(servedHead(), originRefused);
    EXPECT_EQ(clone->git({"rev-parse", "refs/remotes/origin/main"}), trackingBefore);
    EXPECT_NE(originBefore, clone->head());
    EXPECT_EQ(explorer.repoDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, PushRefusalTest,
    ::testing::Values(
        RefusalCase{"LockOnTheBranch",
                    [](const QString& origin, const QString&) {
                        QFile lock(origin + "/refs/heads/main.lock");
                        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
                    },
                    "failed to update ref"},
        RefusalCase{"LockOnTheBranchOverGitProtocol",
                    [](const QString& origin, const QString&) {
                        QFile lock(origin + "/refs/heads/main.lock");
                        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
                    },
                    "failed to update ref", true},
        RefusalCase{"NonFastForward",
                    [](const QString& origin, const QString& home) {
                        brantel::test::runGit(home, {"clone", "-q", origin, home + "/other"});
                        RepoBuilder(home + "/other").file("o.txt", "o\n").commitAll("elsewhere");
                        brantel::test::runGit(home + "/other", {"push", "-q", "origin", "main"});
                    },
                    "fetch first"},
        RefusalCase{"NonFastForwardOverGitProtocol",
                    [](const QString& origin, const QString& home) {
                        brantel::test::runGit(home, {"clone", "-q", origin, home + "/other"});
                        RepoBuilder(home + "/other").file("o.txt", "o\n").commitAll("elsewhere");
                        brantel::test::runGit(home + "/other", {"push", "-q", "origin", "main"});
                    },
                    "fetch first", true},
        RefusalCase{"HookRejectsOnALocalPath",
                    [](const QString& origin, const QString&) {
                        writeHook(origin, "pre-receive", "#!/bin/sh\necho 'no pushes today' >&2\nexit 1\n");
                    },
                    "pre-receive hook declined"},
        RefusalCase{"HookRejects",
                    [](const QString& origin, const QString&) {
                        writeHook(origin, "pre-receive", "#!/bin/sh\necho 'no pushes today' >&2\nexit 1\n");
                    },
                    "pre-receive hook declined", true},
        RefusalCase{"ProtectedBranch",
                    [](const QString& origin, const QString&) {
                        writeHook(origin, "update",
                                  "#!/bin/sh\n[ \"$1\" = refs/heads/main ] && { echo 'main is protected' >&2; exit 1; }\nexit 0\n");
                    },
                    "hook declined", true}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// When libgit2 cannot push, git pushes with the stored credentials, which it asks the program for
// (the login relay of the child-process core), and leaves neither a file nor the password behind.
TEST_F(PushTest, FallbackPushesOverHttpsWithStoredCredentials)
{
    const QString logs = home.folder("logs") + "/";
    Vantorel::Log::enableFiles(str(logs));
    brantel::remote::installCredentialCallbacks();
    // The relay's socket folder lives as long as the program; it is made before TMPDIR moves.
    ASSERT_FALSE(brantel::gitLoginRelaySocket().isEmpty());
    const QString scratch = home.folder("tmp");
    brantel::test::EnvGuard tmp("TMPDIR", scratch.toUtf8());
    brantel::test::TestCa ca(home.folder("ca"));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    brantel::test::EnvGuard caInfo("GIT_SSL_CAINFO", ca.caFile().toUtf8());
    brantel::test::HttpFake server(ca.serverConfiguration(), true);
    ASSERT_TRUE(server.listen());
    brantel::test::GitHttpBackend backend(served, "/git", "alice", "s3cret-pw");
    backend.install(server);
    clone->git({"remote", "set-url", "origin", server.baseUrl() + "/git/r.git"});
    auto* credentials = brantel::credentialsDocument.getVar("Credentials");
    credentials->get("http_user")->setString("alice");
    credentials->get("http_pass")->setString("s3cret-pw");
    brantel::remote::bindLoginToServer(server.baseUrl(), "alice", "s3cret-pw");

    // The fallback as the push thread runs it, while this thread serves the fake.
    git_repository* repository = nullptr;
    ASSERT_EQ(git_repository_open(&repository, clone->path().toUtf8().constData()), 0);
    bool pushed = false;
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        pushed = brantel::remote::pushWithGitExecutable({nullptr, repository, "origin", "main"},
                                                        QStringLiteral("libgit2 push failed: test"));
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 120000));
    pusher.join();
    git_repository_free(repository);

    EXPECT_TRUE(pushed);
    EXPECT_EQ(servedHead(), clone->head());
    EXPECT_GE(backend.refusals(), 1);
    const QByteArray expected = "Basic " + QByteArray("alice:s3cret-pw").toBase64();
    bool authorized = false;
    for (const brantel::test::HttpRequest& request : server.requests())
        authorized = authorized || request.headers.value("authorization") == expected;
    EXPECT_TRUE(authorized);

    QDirIterator left(scratch, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();

    bool transportLogged = false;
    for (const QString& name : QDir(logs).entryList(QDir::Files)) {
        QFile file(logs + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains("s3cret-pw")) << name.toStdString();
        transportLogged = transportLogged || content.contains("Push transport: git.exe fallback push completed");
    }
    EXPECT_TRUE(transportLogged);
}

// Folders named in Cyrillic, CJK and with an emoji: the repository is pushed to a bare one,
// fetched and pulled, shows its own name, and a key chosen there is the file that is there.
TEST(NonLatinPathTest, PushFetchPullAndTheKeyPathTakeTheFoldersAsTheyAre)
{
    for (const QString& name : {QStringLiteral("проект/репо"), QStringLiteral("项目/仓库"), QStringLiteral("repo 🚀")}) {
        SCOPED_TRACE(name.toStdString());
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<PushProgressWindow*>(widget))
                delete widget;
        brantel::test::TempHome home;
        brantel::test::ScriptedPrompts prompts;
        brantel::loadSettingsStores();
        const QString root = home.folder(name);
        RepoBuilder seed(root + "/seed");
        seed.file("a.txt", "a\n").commitAll("first");
        ASSERT_EQ(brantel::test::runGit(root, {"clone", "-q", "--bare", seed.path(), root + "/origin.git"}).exitCode, 0);
        for (const char* clone : {"work", "other"})
            ASSERT_EQ(brantel::test::runGit(root, {"clone", "-q", root + "/origin.git", root + "/" + clone}).exitCode, 0);
        RepoBuilder work(root + "/work");
        RepoBuilder other(root + "/other");
        work.file("b.txt", "b\n").commitAll("second");
        Corvane explorer{nullptr, false};
        explorer.setLocalPath(str(work.path()));
        EXPECT_EQ(QString::fromUtf8(explorer.getRepoName().c_str()), work.path());

        explorer.push(Vantorel::Str("origin"));
        EXPECT_EQ(brantel::test::runGit(root + "/origin.git", {"rev-parse", "main"}).out.trimmed(), work.head());
        PushProgressWindow* window = lastPushWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->statusText(), QStringLiteral("Status: Push Complete")) << window->logText().toStdString();

        other.git({"pull", "-q", "origin", "main"});
        other.file("c.txt", "c\n").commitAll("third");
        other.git({"push", "-q", "origin", "main"});
        explorer.setTargetRemote(Vantorel::Str("origin"));
        ASSERT_TRUE(brantel::test::fetched(explorer));
        EXPECT_EQ(work.git({"rev-parse", "origin/main"}), other.head());
        ASSERT_TRUE(brantel::test::pulled(explorer, "origin", "origin/main"));
        EXPECT_EQ(work.head(), other.head());
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.value(0).text.toStdString();

        const QString key = home.folder(name + "/keys") + "/id_ed25519";
        for (const QString& file : {key, key + ".pub"}) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        prompts.answer(key + ".pub");
        explorer.keys();
        EXPECT_EQ(QFile::decodeName(brantel::sshPublicKeyPath.c_str()), key + ".pub");
        EXPECT_EQ(QFile::decodeName(brantel::sshPrivateKeyPath.c_str()), key);
        EXPECT_TRUE(QFile::exists(QFile::decodeName(brantel::sshPrivateKeyPath.c_str())));
    }
}

// A push that stops before it starts says why in the window's details.
TEST_F(PushTest, PushOfAFolderWithoutGitConfigShowsWhy)
{
    explorer.setLocalPath(str(home.folder("plain")));
    explorer.push(Vantorel::Str("origin"));
    PushProgressWindow* window = lastPushWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("Status: Push operation incomplete"));
    EXPECT_THAT(window->logText().toStdString(), HasSubstr("Invalid repo, unable to load config files"));
}

} // namespace
