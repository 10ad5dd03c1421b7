// The roads to an https remote that wants a login, against git http-backend behind a TLS server
// with Basic authentication: the explorer's pull (git, in each pull mode), fetch and push
// (libgit2) take the stored login and, with none, ask as the program asks; the password goes
// into no argument, environment, log or settings file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CredentialCallback.h"
#include "DrivingPrompts.h"
#include "GitHttpsServer.h"
#include "HttpLoginBinding.h"
#include "GitExecutable.h"
#include "GitPullDialog.h"
#include "GitTestSupport.h"
#include "Log.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestCa.h"

namespace {

using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using brantel::test::runGit;

constexpr char password[] = "s3cret-Pw-41";

QByteArray everythingIn(const QString& folder)
{
    QByteArray all;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

class HttpsLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
        brantel::loadSettingsStores();
        brantel::remote::installCredentialCallbacks();
        Vantorel::Log::enableFiles(str(logs + "/"));
        RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        runGit(home.path(), {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
        ASSERT_TRUE(server.listening());
        runGit(home.path(), {"clone", "-q", served + "/r.git", home.path() + "/work"});
        work = std::make_unique<RepoBuilder>(home.path() + "/work");
        work->git({"remote", "set-url", "origin", server.url("r.git")});
        // A merge and a rebase commit.
        work->git({"config", "user.name", "Work Tester"});
        work->git({"config", "user.email", "work@example.com"});
        runGit(home.path(), {"clone", "-q", served + "/r.git", home.path() + "/other"});
        other = std::make_unique<RepoBuilder>(home.path() + "/other");
        // git is run through a wrapper that writes down its arguments and environment.
        QFile wrapper(home.path() + "/git-wrapper");
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        wrapper.write("#!/bin/sh\n{ printf '%s\\n' \"$@\"; env; } >> '" + QFile::encodeName(dump) +
                      "'\nexec git \"$@\"\n");
        wrapper.close();
        wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        brantel::settingsDocument.getVar("git_select")->setString("Custom");
        brantel::settingsDocument.getVar("custom_git_path")->setString(wrapper.fileName().toUtf8().constData());
        brantel::refreshGitSettingsSnapshot();
        explorer.setLocalPath(str(work->path()));
        explorer.setTargetRemote(Vantorel::Str("origin"));
        explorer.setAutomaticRemoteAccess(false);
    }
    void TearDown() override { brantel::settingsDocument.getVar("git_select")->setString(""); }

    void storeLogin(const QString& user, const QString& pass)
    {
        auto* credentials = brantel::credentialsDocument.getVar("Credentials");
        credentials->get("http_user")->setString(user.toUtf8().constData());
        credentials->get("http_pass")->setString(pass.toUtf8().constData());
        // Stored for this server.
        if (!user.isEmpty() && !pass.isEmpty())
            brantel::remote::bindLoginToServer(server.url("r.git").section('/', 0, 2), user, pass);
    }
    QString servedHead() const { return runGit(served + "/r.git", {"rev-parse", "main"}).out.trimmed(); }
    // One more commit on the served main.
    QString advanceServed()
    {
        other->file("o.txt", "o\n").commitAll("from other");
        other->git({"push", "-q", "origin", "main"});
        return other->head();
    }
    // The explorer's pull, its dialog run until git has ended; Close then accepts it.
    QString pull(const char* mode)
    {
        brantel::settingsDocument.getVar("pull_mode")->setString(mode);
        QString output;
        driving.drive = [&output](QDialog* dialog) {
            auto* pull = qobject_cast<GitPullDialog*>(dialog);
            QDeadlineTimer deadline(120000);
            while (pull && !pull->isCompleted() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (pull)
                output = pull->outputText();
            return int(QDialog::Accepted);
        };
        explorer.pull();
        return output;
    }
    QStringList textPrompts() const
    {
        QStringList asked;
        for (const auto& shown : driving.scripted.shown)
            if (shown.kind == QLatin1String("text"))
                asked << shown.title + " | " + shown.text;
        return asked;
    }

    brantel::test::TempHome home;
    brantel::test::TestCa ca{home.folder("ca")};
    // git and libgit2 both take git's own CA setting.
    brantel::test::EnvGuard caInfo{"GIT_SSL_CAINFO", ca.caFile().toUtf8()};
    QString served = home.folder("served");
    QString logs = home.folder("logs");
    QString dump = home.path() + "/git-runs.txt";
    brantel::test::GitHttpsServer server{served, ca, "alice", password};
    std::unique_ptr<RepoBuilder> work, other;
    brantel::explorer::test::DrivingPrompts driving;
    Corvane explorer{nullptr, false};
};

enum class Road { PullMerge, PullRebase, PullFastForward, Fetch, Push };

struct LoginRow {
    const char* name;
    Road road;
    bool stored; // the login is in the credentials store; else it is asked for
};

class HttpsLoginRoads : public HttpsLoginTest, public ::testing::WithParamInterface<LoginRow> {};

TEST_P(HttpsLoginRoads, TheStoredLoginIsTakenAndWithoutOneTheUserIsAsked)
{
    const LoginRow row = GetParam();
    if (row.stored) {
        storeLogin("alice", password);
    } else {
        storeLogin("", "");
        driving.scripted.answer(QStringLiteral("alice"));
        driving.scripted.answer(QString::fromLatin1(password));
    }
    if (row.road == Road::PullMerge || row.road == Road::PullRebase || row.road == Road::Push)
        work->file("w.txt", "w\n").commitAll("from work");
    const QString before = work->head();
    const QString moved = row.road == Road::Push ? QString() : advanceServed();

    switch (row.road) {
    case Road::PullMerge: {
        const QString output = pull("default");
        EXPECT_EQ(work->git({"rev-parse", "HEAD^1"}).toStdString(), before.toStdString()) << output.toStdString();
        EXPECT_EQ(work->git({"rev-parse", "HEAD^2"}).toStdString(), moved.toStdString());
        break;
    }
    case Road::PullRebase: {
        const QString output = pull("rebase");
        EXPECT_EQ(work->git({"rev-parse", "HEAD~1"}).toStdString(), moved.toStdString()) << output.toStdString();
        EXPECT_EQ(work->git({"log", "-1", "--format=%s"}).toStdString(), "from work");
        break;
    }
    case Road::PullFastForward: {
        const QString output = pull("fast-forward");
        EXPECT_EQ(work->head().toStdString(), moved.toStdString()) << output.toStdString();
        break;
    }
    case Road::Fetch:
        ASSERT_TRUE(brantel::test::fetched(explorer));
        EXPECT_EQ(work->git({"rev-parse", "origin/main"}).toStdString(), moved.toStdString());
        break;
    case Road::Push:
        explorer.push(Vantorel::Str("origin"));
        EXPECT_EQ(servedHead().toStdString(), before.toStdString());
        break;
    }

    for (const auto& shown : driving.scripted.shown)
        EXPECT_NE(shown.kind, QStringLiteral("message")) << shown.title.toStdString() << ": " << shown.text.toStdString();
    if (row.stored)
        EXPECT_EQ(textPrompts(), QStringList());
    else
        EXPECT_EQ(textPrompts(), (QStringList{QStringLiteral("QInputDialog::getText() | User name:"),
                                              QStringLiteral("QInputDialog::getText() | Password:")}));
    EXPECT_TRUE(server.authorizations().contains("Basic " + ("alice:" + QByteArray(password)).toBase64()));
    // An asked login is used for the operation only.
    EXPECT_EQ(brantel::credentialText("http_pass"), row.stored ? QString::fromLatin1(password) : QString());

    // The pull runs git; the fetch and the push run libgit2, the refreshes after them git.
    QFile runs(dump);
    const QByteArray gitRuns = runs.open(QIODevice::ReadOnly) ? runs.readAll() : QByteArray();
    EXPECT_FALSE(gitRuns.contains(password)) << "in an argument or the environment of git";
    if (row.road != Road::Fetch && row.road != Road::Push) {
        EXPECT_TRUE(gitRuns.contains("\npull\n"));
    }
    EXPECT_FALSE(everythingIn(logs).contains(password)) << "in a log";
    EXPECT_FALSE(everythingIn(work->path() + "/.git").contains(password)) << "in the repository";
    EXPECT_FALSE(everythingIn(home.appData("brantel_app_explorer_tests")).contains(password)) << "in a settings file";
}

INSTANTIATE_TEST_SUITE_P(
    Roads, HttpsLoginRoads,
    ::testing::Values(LoginRow{"PullMergeStored", Road::PullMerge, true}, LoginRow{"PullMergeAsked", Road::PullMerge, false},
                      LoginRow{"PullRebaseStored", Road::PullRebase, true},
                      LoginRow{"PullRebaseAsked", Road::PullRebase, false},
                      LoginRow{"PullFastForwardStored", Road::PullFastForward, true},
                      LoginRow{"PullFastForwardAsked", Road::PullFastForward, false},
                      LoginRow{"FetchStored", Road::Fetch, true}, LoginRow{"FetchAsked", Road::Fetch, false},
                      LoginRow{"PushStored", Road::Push, true}, LoginRow{"PushAsked", Road::Push, false}),
    [](const ::testing::TestParamInfo<LoginRow>& info) { return std::string(info.param.name); });

// git reports a refused login back to the program: the pull says the password was refused, and
// the next pull asks again saying so, for a typed and for a stored login; a stored one the server
// refused is not sent again until it is changed.
TEST_F(HttpsLoginTest, ARefusedLoginIsSaidAndAskedForAgain)
{
    brantel::remote::forgetRefusedLogins();
    const QString origin = server.url("r.git").section('/', 0, 2);
    const struct {
        const char* name;
        const char* storedPassword; // "" when nothing is stored
        const char* lead;           // of the question that follows the refusal
    } rows[] = {
        {"typed", "", "%1 refused the password for the user alice.\n\nUser name:"},
        {"stored", "stale-Pw", "%1 refused the user name and password stored in Settings > Credentials... > Profile "
                               "(user alice).\n\nUser name:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        storeLogin(QString::fromLatin1(row.storedPassword).isEmpty() ? QString() : QStringLiteral("alice"),
                   QString::fromLatin1(row.storedPassword));
        if (QByteArray(row.storedPassword).isEmpty()) {
            driving.scripted.answer(QStringLiteral("alice"));
            driving.scripted.answer(QStringLiteral("wrong-Pw"));
        }
        const QString moved = advanceServed();
        const QString refused = pull("fast-forward");
        EXPECT_NE(work->head(), moved);
        EXPECT_THAT(refused.toStdString(), ::testing::HasSubstr("The remote refused the user name and password."));

        driving.scripted.shown.clear();
        driving.scripted.answer(QStringLiteral("alice"));
        driving.scripted.answer(QString::fromLatin1(password));
        const QString output = pull("fast-forward");
        EXPECT_EQ(work->head(), moved) << output.toStdString();
        EXPECT_EQ(textPrompts(), (QStringList{"QInputDialog::getText() | " + QString::fromLatin1(row.lead).arg(origin),
                                              QStringLiteral("QInputDialog::getText() | Password:")}));
    }
}

} // namespace
