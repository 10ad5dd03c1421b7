// The HTTP login stored in Settings goes only to the server it is bound to, met as a user meets
// it: a TLS git server with Basic authentication that the login is stored for ("home"), and a
// second one ("stranger") that records every login it is sent. A read-only step sends it nowhere
// else; a road that may ask asks first, naming the host and the user; a second remote and a
// redirect to the stranger get nothing. Also what a Cancel on a push's login question and a 403
// say.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <git2.h>

#include "../../engine/LogCapture.h"
#include "AppTestSupport.h"
#include "CloneDialog.h"
#include "ConsoleExecutor.h"
#include "CredentialCallback.h"
#include "EntryWindow.h"
#include "ExplorerRefresh.h"
#include "GUIGraph.h"
#include "GUILabel.h"
#include "GitHttpsServer.h"
#include "GitPullDialog.h"
#include "HttpLoginBinding.h"
#include "MainWindowForm.h"
#include "PushWindows.h"
#include "RemoteFetch.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestCa.h"
#include "WindowConsoleCommands.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::HasSubstr;

constexpr char storedPassword[] = "home-Pw-7";
constexpr char questionTitle[] = "Send the stored login?";

class StoredLoginServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        brantel::remote::installCredentialCallbacks();
        brantel::remote::forgetRefusedLogins();
        brantel::test::closePushWindows();
        ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
        ASSERT_TRUE(home.listening());
        ASSERT_TRUE(stranger.listening());
        RepoBuilder seed(tempHome.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        runGit(tempHome.path(), {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
        runGit(tempHome.path(), {"clone", "-q", served + "/r.git", tempHome.path() + "/work"});
        work = std::make_unique<RepoBuilder>(tempHome.path() + "/work");
        work->git({"config", "user.name", "Work Tester"});
        work->git({"config", "user.email", "work@example.com"});
        runGit(tempHome.path(), {"clone", "-q", served + "/r.git", tempHome.path() + "/other"});
        other = std::make_unique<RepoBuilder>(tempHome.path() + "/other");
        work->git({"remote", "set-url", "origin", home.url("r.git")});
        auto* credentials = brantel::credentialsDocument.getVar("Credentials");
        credentials->get("http_user")->setString("alice");
        credentials->get("http_pass")->setString(storedPassword);
    }
    void TearDown() override
    {
        brantel::test::closePushWindows();
        delete entry.window;
        delete entry.runtime;
        brantel::setProcessEndHook(nullptr);
    }

    QString homeServer() const { return home.url("r.git").section('/', 0, 2); }
    QString strangerServer() const { return stranger.url("r.git").section('/', 0, 2); }
    void bindToHome() { brantel::remote::bindLoginToServer(homeServer(), "alice", storedPassword); }
    void open(bool automaticRemoteAccess = false)
    {
        QString error;
        ASSERT_TRUE(brantel::test::openEntryWindowOn(entry, work->path(), error, automaticRemoteAccess))
            << error.toStdString();
        brantel::installWindowConsoleCommands(entry.window);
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
    // What a console command printed.
    QString console(const QString& line)
    {
        brantel::test::InfoLogCapture capture;
        entry.window->consoleExecutor().executeConsoleCommand(Vantorel::Str(line.toUtf8().constData()));
        const QStringList lines = capture.lines();
        return lines.join('\n');
    }
    // Every login the stranger was sent.
    QList<QByteArray> loginsTheStrangerGot()
    {
        QList<QByteArray> logins;
        for (const QByteArray& authorization : stranger.authorizations())
            if (!authorization.isEmpty())
                logins << QByteArray::fromBase64(authorization.mid(6));
        return logins;
    }
    QStringList questions() const
    {
        QStringList asked;
        for (const auto& shown : prompts.shown)
            if (shown.title == QLatin1String(questionTitle))
                asked << shown.text;
        return asked;
    }
    QStringList textPrompts() const
    {
        QStringList asked;
        for (const auto& shown : prompts.shown)
            if (shown.kind == QLatin1String("text"))
                asked << shown.text;
        return asked;
    }
    // Each road's dialog is answered first, then the answers the road asks for meanwhile.
    QString pull(const QVariantList& then = {})
    {
        QString output;
        prompts.onExec = [&output](QDialog* dialog) {
            if (auto* pull = qobject_cast<GitPullDialog*>(dialog)) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return pull->isCompleted(); }, 60000));
                output = pull->outputText();
            }
        };
        // The dialog's git runs inside its exec, before the exec's own answer is taken: each
        // question it asks is answered (none left unanswered to take the exec's).
        for (const QVariant& answer : then)
            prompts.answer(answer);
        prompts.answer(int(QDialog::Accepted));
        form()->toolButtonPull->click();
        prompts.onExec = nullptr;
        brantel::test::settleRefresh();
        return output;
    }
    void cloneFromTheMenu(const QString& remote, const QString& root, const QVariantList& then = {})
    {
        prompts.onExec = [&](QDialog* dialog) {
            if (auto* clone = qobject_cast<brantel::remote::CloneDialog*>(dialog)) {
                clone->setRemote(remote);
                clone->setLocalRoot(root);
            }
        };
        prompts.answer(int(QDialog::Accepted));
        for (const QVariant& answer : then)
            prompts.answer(answer);
        form()->actionClone->trigger();
        prompts.onExec = nullptr;
        ASSERT_TRUE(brantel::test::cloneEnded(*entry.runtime->explorer()));
    }
    QStringList remoteHeaders() const
    {
        QStringList headers;
        const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
        if (!graph)
            return headers;
        for (int i = 0; i < graph->childCount(); ++i)
            if (auto* label = dynamic_cast<Vantorel::GUILabel*>(graph->child(i)))
                if (QString::fromUtf8(Vantorel::orEmpty(label->text())).startsWith(QLatin1String("Remote ")))
                    headers << QString::fromUtf8(Vantorel::orEmpty(label->text()));
        return headers;
    }

    brantel::test::TempHome tempHome;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::TestCa ca{tempHome.folder("ca")};
    brantel::test::EnvGuard caInfo{"GIT_SSL_CAINFO", ca.caFile().toUtf8()};
    QString served = tempHome.folder("served");
    brantel::test::GitHttpsServer home{served, ca, "alice", storedPassword};
    brantel::test::GitHttpsServer stranger{served, ca, "mallory", "mallory-Pw"};
    std::unique_ptr<RepoBuilder> work, other;
    int moves = 0;
    brantel::test::EntryWindow entry;
};

// A repository handed over whose remote names another https host: opening it and the console's
// read-only commands look the remote up live, and the login bound to home goes with none of them.
TEST_F(StoredLoginServers, ReadOnlyStepsSendNoLoginToAServerItIsNotBoundTo)
{
    bindToHome();
    work->git({"remote", "set-url", "origin", stranger.url("r.git")});
    open(true);
    ASSERT_TRUE(brantel::test::updated(*entry.runtime->explorer()));
    for (const char* command : {"repo status", "remote list", "sync status"})
        console(QStringLiteral("%1 --repo %2").arg(QString::fromLatin1(command), work->path()));
    EXPECT_FALSE(stranger.authorizations().isEmpty()) << "the stranger was asked";
    EXPECT_EQ(loginsTheStrangerGot(), QList<QByteArray>());
    EXPECT_EQ(prompts.shown.size(), 0) << "a read-only step asks nobody";
}

enum class LoginRoad { Fetch, Pull, Push, Clone };

struct LoginRoadRow {
    const char* name;
    LoginRoad road;
};

class AskingRoads : public StoredLoginServers, public ::testing::WithParamInterface<LoginRoadRow> {};

// The window's roads to a server the login is not bound to ask first, naming the host and the
// user; No sends it nowhere (the login asked for next is cancelled). libgit2 answers Fetch, Push
// and Clone, the login relay git's Pull.
TEST_P(AskingRoads, AskBeforeTheStoredLoginGoesToAnotherServer)
{
    bindToHome();
    work->git({"remote", "set-url", "origin", stranger.url("r.git")});
    open();
    advanceServed();
    const QVariantList no{int(QMessageBox::No)};
    switch (GetParam().road) {
    case LoginRoad::Fetch:
        prompts.answer(no.first());
        clickFetch();
        break;
    case LoginRoad::Pull:
        pull({no.first(), QString()});
        break;
    case LoginRoad::Push:
        work->file("w.txt", "w\n").commitAll("from work");
        prompts.answer(no.first());
        form()->toolButtonPush->click();
        break;
    case LoginRoad::Clone:
        cloneFromTheMenu(stranger.url("r.git"), tempHome.folder("clones"), no);
        break;
    }
    EXPECT_EQ(loginsTheStrangerGot(), QList<QByteArray>());
    ASSERT_EQ(questions().size(), 1) << prompts.takeMessages().join('\n').toStdString();
    EXPECT_EQ(questions().first().toStdString(),
              (strangerServer() + " asks for a login. Send the user name and password stored in Settings > "
                                  "Credentials... > Profile (user alice) to " +
               strangerServer() + "?\n\nYes sends them to this server from now on; No asks for a login for this "
                                  "server only.")
                  .toStdString());
    EXPECT_EQ(textPrompts(), QStringList{"User name:"});
}

INSTANTIATE_TEST_SUITE_P(Roads, AskingRoads,
                         ::testing::Values(LoginRoadRow{"Fetch", LoginRoad::Fetch}, LoginRoadRow{"Pull", LoginRoad::Pull},
                                           LoginRoadRow{"Push", LoginRoad::Push}, LoginRoadRow{"Clone", LoginRoad::Clone}),
                         [](const ::testing::TestParamInfo<LoginRoadRow>& info) { return std::string(info.param.name); });

// The login goes to home, its own server, and to nothing else: not to a second remote or a
// submodule on the stranger, by git (the console's fetch, which may not ask), nor where home redirects a moved
// repository once it has the login, by git or by libgit2 (the window's Fetch), whether the
// other server wants a login or serves anyone.
TEST_F(StoredLoginServers, ASecondRemoteAndARedirectGetNothing)
{
    bindToHome();
    brantel::test::GitHttpsServer anyone{served, ca, "", ""};
    ASSERT_TRUE(anyone.listening());
    home.redirect("moved.git", stranger.url("r.git"));
    home.redirect("public.git", anyone.url("r.git"));
    work->git({"remote", "add", "second", stranger.url("r.git")});
    work->git({"remote", "add", "moved", home.url("moved.git")});
    work->git({"remote", "add", "public", home.url("public.git")});
    // A submodule whose origin is the stranger, fetched with the superproject.
    RepoBuilder module(tempHome.folder("module"));
    module.file("m.txt", "m\n").commitAll("module");
    runGit(tempHome.path(), {"clone", "-q", "--bare", module.path(), served + "/module.git"});
    work->git({"-c", "protocol.file.allow=always", "submodule", "-q", "add", served + "/module.git", "module"});
    work->git({"commit", "-qm", "module"});
    runGit(work->path() + "/module", {"remote", "set-url", "origin", stranger.url("module.git")});
    work->git({"config", "fetch.recurseSubmodules", "true"});
    open();
    const QString moved = advanceServed();

    console(QStringLiteral("sync fetch origin --repo %1").arg(work->path()));
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), moved) << "the bound login went home";
    const qsizetype askedBySubmodule = stranger.authorizations().size();
    EXPECT_GE(askedBySubmodule, 1) << "the submodule's fetch asked the stranger";
    EXPECT_THAT(console(QStringLiteral("sync fetch second --repo %1").arg(work->path())).toStdString(),
                HasSubstr((strangerServer() + " needs a user name and password, and no login is stored for that "
                                              "server").toStdString()));
    for (const char* remote : {"moved", "public"}) {
        brantel::remote::forgetRefusedLogins();
        console(QStringLiteral("sync fetch %1 --repo %2").arg(QString::fromLatin1(remote), work->path()));
        brantel::remote::forgetRefusedLogins();
        // libgit2's fetch, as the window's Fetch runs it.
        git_repository* repository = nullptr;
        ASSERT_EQ(git_repository_open(&repository, work->path().toUtf8().constData()), 0);
        prompts.answer(int(QMessageBox::No));
        brantel::remote::do_fetch(repository, remote);
        git_repository_free(repository);
    }
    EXPECT_GT(stranger.authorizations().size(), askedBySubmodule) << "the second remote asked it";
    EXPECT_EQ(loginsTheStrangerGot(), QList<QByteArray>());
    QList<QByteArray> anyoneGot;
    for (const QByteArray& authorization : anyone.authorizations())
        if (!authorization.isEmpty())
            anyoneGot << QByteArray::fromBase64(authorization.mid(6));
    EXPECT_FALSE(anyone.authorizations().isEmpty()) << "the redirects were followed";
    EXPECT_EQ(anyoneGot, QList<QByteArray>());
}

// Yes binds the login to that server: the next run, also one that may not ask and after a new
// start, sends it there without a question; the file keeps the binding protected like the
// password.
TEST_F(StoredLoginServers, YesBindsTheLoginToThatServerForLaterRuns)
{
    EXPECT_EQ(brantel::remote::serversBoundToLogin("alice", storedPassword), QStringList());
    open();
    const QString first = advanceServed();
    prompts.answer(int(QMessageBox::Yes));
    clickFetch();
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), first);
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(textPrompts(), QStringList());

    brantel::loadSettingsStores();
    prompts.shown.clear();
    const QString second = advanceServed();
    console(QStringLiteral("sync fetch origin --repo %1").arg(work->path()));
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), second);
    EXPECT_EQ(prompts.shown.size(), 0);
    EXPECT_EQ(brantel::remote::serversBoundToLogin("alice", storedPassword), QStringList{homeServer()});
    // Another login of the same user name is not bound.
    EXPECT_EQ(brantel::remote::serversBoundToLogin("alice", "another-token"), QStringList());
    QFile file(QString::fromUtf8(brantel::credentialsDocument.getPath().c_str()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(homeServer().toUtf8()));
    EXPECT_FALSE(text.contains(storedPassword));
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray("alice") + '\0' + storedPassword, QCryptographicHash::Sha256).toHex();
    EXPECT_FALSE(text.contains(digest)) << "the login's digest is protected like the password";
}

// One Cancel on a push's login question ends the push as cancelled: git is not started to ask
// again and say the login failed.
TEST_F(StoredLoginServers, ACancelOnThePushsLoginQuestionCancelsThePush)
{
    auto* credentials = brantel::credentialsDocument.getVar("Credentials");
    credentials->get("http_user")->setString("");
    credentials->get("http_pass")->setString("");
    work->git({"remote", "set-url", "origin", home.url("r.git")});
    open();
    work->file("w.txt", "w\n").commitAll("from work");
    Vantorel::Testing::LogCapture log{Vantorel::Log::Info};
    form()->toolButtonPush->click();
    brantel::hosting::PushProgressWindow* window = brantel::test::lastPushWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(textPrompts(), QStringList{"User name:"});
    EXPECT_FALSE(log.contains("PUSH FALLBACK"));
    EXPECT_THAT(window->transferDetails().toStdString(), HasSubstr("Push canceled by user."));
    EXPECT_THAT(window->transferDetails().toStdString(), ::testing::Not(HasSubstr("authentication failed")));
    EXPECT_EQ(prompts.takeMessages(), QStringList());
}

// A server that knows the login and lets it not reach the repository (403): the graph and the
// Fetch box say so, naming the user, rather than offline or libgit2's status code.
TEST_F(StoredLoginServers, AnAccessRefusalNamesTheUser)
{
    bindToHome();
    home.forbid("r.git");
    work->git({"remote", "set-url", "origin", home.url("r.git")});
    open(true);
    ASSERT_TRUE(brantel::test::updated(*entry.runtime->explorer()));
    EXPECT_EQ(remoteHeaders(), QStringList{"Remote origin (access refused)"});

    clickFetch();
    const QStringList boxes = prompts.takeMessages();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_THAT(boxes[0].toStdString(),
                HasSubstr((homeServer() + " refused access (403) for the user alice").toStdString()));
}

} // namespace
