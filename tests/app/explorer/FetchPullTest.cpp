#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include <memory>
#include <mutex>

#include "AppTestSupport.h"
#include "ConnectionManager.h"
#include "CredentialCallback.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "FakeConnectionClock.h"
#include "GitDaemon.h"
#include "GitHttpBackend.h"
#include "CloneDialog.h"
#include "DrivingPrompts.h"
#include "GitPullDialog.h"
#include "GraphHooks.h"
#include "RevisionGraph.h"
#include "GitTestSupport.h"
#include "HttpFake.h"
#include "PushProgressWindow.h"
#include "RemoteRefs.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestCa.h"

namespace {

using brantel::explorer::test::LogCapture;
using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using ::testing::Contains;
using ::testing::HasSubstr;

QString text(const Vantorel::Str& value)
{
    return QString::fromUtf8(value.c_str() ? value.c_str() : "");
}

// A bare repository served by git daemon, a clone of it that the explorer shows ("work"), and
// a second clone ("other") that moves the served branch.
class FetchPullTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::loadSettingsStores();
        RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        brantel::test::runGit(home.path(), {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
        ASSERT_TRUE(daemon.start(served));
        for (const char* name : {"work", "other"})
            ASSERT_EQ(brantel::test::runGit(home.path(), {"clone", "-q", daemon.url("r.git"), home.path() + "/" + name})
                          .exitCode,
                      0);
        work = std::make_unique<RepoBuilder>(home.path() + "/work");
        other = std::make_unique<RepoBuilder>(home.path() + "/other");
        explorer.setLocalPath(str(work->path()));
    }

    // One more commit on the served main; the work clone does not know it yet.
    QString advanceServed()
    {
        other->file("o.txt", "o\n").commitAll("from other");
        other->git({"push", "-q", "origin", "main"});
        return other->head();
    }
    void showOnlyCommandEntry()
    {
        explorer.ui->comboRemotes->clear();
        explorer.ui->comboRemotes->addItem(QStringLiteral("Add Remote ..."));
    }

    brantel::test::TempHome home;
    brantel::test::FakeConnectionClock clock;
    brantel::test::ScriptedPrompts prompts;
    QString served = home.folder("served");
    brantel::test::GitDaemon daemon;
    std::unique_ptr<RepoBuilder> work, other;
    Corvane explorer{nullptr, false};
};

TEST_F(FetchPullTest, FetchOverGitDaemonTakesTheRemoteBeforeItsBranch)
{
    const QString head = advanceServed();
    showOnlyCommandEntry();
    explorer.setTargetRemote(Vantorel::Str("origin/main"));

    ASSERT_TRUE(brantel::test::fetched(explorer));

    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), head);
    EXPECT_EQ(text(explorer.targetRemote), QStringLiteral("origin"));
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(explorer.repoDepth, 0);
}

TEST_F(FetchPullTest, MissingRemoteFailedFetchAndRemoteModeAreShown)
{
    showOnlyCommandEntry();
    explorer.setTargetRemote(Vantorel::Str(""));
    ASSERT_TRUE(brantel::test::fetched(explorer));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Fetch error"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Unable to fetch current remote is void!"));

    // A repository without commits does not fetch, and says so.
    RepoBuilder fresh(home.folder("fresh"));
    fresh.remote("origin", daemon.url("r.git"));
    explorer.setLocalPath(str(fresh.path()));
    explorer.setTargetRemote(Vantorel::Str("origin"));
    LogCapture log;
    ASSERT_TRUE(brantel::test::fetched(explorer));
    EXPECT_THAT(log.error(), Contains(HasSubstr("Unable to lookup symbolic reference to HEAD=>refs/heads/")));
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].title, QStringLiteral("Fetch error"));
    EXPECT_EQ(prompts.shown[1].text, QStringLiteral("Fetching origin failed: the repository has no commit to fetch for"));

    explorer.setRemoteMode(true);
    ASSERT_TRUE(brantel::test::fetched(explorer));
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.shown[2].text, QStringLiteral("Remote fetch on Skellan repository not implemented"));
}

TEST_F(FetchPullTest, RemoteHeadAnswersFromTheLastListingOnly)
{
    const QString a(40, QLatin1Char('a')), b(40, QLatin1Char('b'));
    explorer.remoteReferences.clear();
    explorer.remoteReferences.append({str(a), Vantorel::Str("HEAD")});
    explorer.remoteReferences.append({str(a), Vantorel::Str("refs/heads/main")});
    explorer.remoteReferences.append({str(b), Vantorel::Str("refs/heads/dev")});
    EXPECT_EQ(text(explorer.remoteHead(Vantorel::Str("ignored"), Vantorel::Str("main"))), a);
    EXPECT_EQ(text(explorer.remoteHead(Vantorel::Str("origin"), Vantorel::Str("dev"))), QString());
    EXPECT_EQ(text(explorer.remoteHead(Vantorel::Str("origin"), Vantorel::Str("gone"))), QString());
    explorer.remoteReferences.clear();
    EXPECT_EQ(text(explorer.remoteHead(Vantorel::Str("origin"), Vantorel::Str("main"))), QString());
}

TEST_F(FetchPullTest, InProcessPullFetchesAndMergesTheTrackingBranch)
{
    const QString head = advanceServed();
    {
        LogCapture log;
        ASSERT_TRUE(brantel::test::pulled(explorer, "origin", "main"));
        EXPECT_THAT(log.error(), Contains("Failed to lookup remote name and branch 'main'\n"));
    }
    EXPECT_EQ(work->git({"rev-parse", "origin/main"}), head) << "the fetch ran before the lookup failed";
    EXPECT_NE(work->head(), head);

    ASSERT_TRUE(brantel::test::pulled(explorer, "origin", "origin/main"));
    EXPECT_EQ(work->head(), head);
    EXPECT_EQ(work->git({"status", "--porcelain"}), QString());
    EXPECT_EQ(explorer.repoDepth, 0);
}

// The pull dialog runs git; only an accepted dialog drops the cached connection, so that the
// next listing sees the pulled remote afresh.
TEST_F(FetchPullTest, PullDialogDropsTheCachedConnectionWhenAccepted)
{
    const QString head = advanceServed();
    const QByteArray path = work->path().toUtf8();
    bool reachable = false;
    EXPECT_EQ(text(brantel::remote::ls_remote_head(path.constData(), "origin", "main", &reachable)), head);
    ASSERT_TRUE(reachable);
    const QString gitPath = work->path() + "/.git/";
    brantel::remote::ConnectionManager* manager =
        brantel::remote::RemoteManager::instance().getConnectionManager(gitPath.toStdString(), "origin");
    ASSERT_NE(manager->remote, nullptr);

    explorer.setTargetRemote(Vantorel::Str("origin"));
    // The refresh after the pull would list the remote again and reconnect.
    explorer.setAutomaticRemoteAccess(false);
    brantel::explorer::test::DrivingPrompts driving;
    int result = QDialog::Rejected;
    driving.drive = [&result](QDialog* dialog) {
        auto* pull = qobject_cast<GitPullDialog*>(dialog);
        QDeadlineTimer deadline(60000);
        while (pull && !pull->isCompleted() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return result;
    };
    explorer.pull();
    EXPECT_NE(manager->remote, nullptr);
    EXPECT_EQ(driving.dialogs.size(), 1);

    result = QDialog::Accepted;
    explorer.pull();
    EXPECT_EQ(manager->remote, nullptr);
    EXPECT_EQ(work->head(), head);
    EXPECT_EQ(explorer.repoDepth, 0);
}

// The refresh that follows a fetch or a push lists the remote's heads as they are now, not as
// the cached connection saw them when it connected.
TEST_F(FetchPullTest, RefreshAfterFetchAndPushListsTheRemoteAsItIsNow)
{
    const auto listedMain = [this] {
        for (const Vantorel::StrPair& entry : explorer.remoteReferences)
            if (text(entry.second) == QStringLiteral("refs/heads/main"))
                return text(entry.first);
        return QString();
    };
    explorer.setTargetRemote(Vantorel::Str("origin"));
    ASSERT_TRUE(brantel::test::updated(explorer));
    EXPECT_EQ(listedMain(), work->head());

    const QString moved = advanceServed();
    ASSERT_TRUE(brantel::test::fetched(explorer));
    ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    EXPECT_EQ(listedMain(), moved);

    work->git({"merge", "-q", "--ff-only", "origin/main"});
    work->file("w.txt", "w\n").commitAll("from work");
    explorer.push(Vantorel::Str("origin"));
    ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    ASSERT_EQ(brantel::test::runGit(served + "/r.git", {"rev-parse", "main"}).out.trimmed(), work->head());
    EXPECT_EQ(listedMain(), work->head());
    EXPECT_EQ(explorer.repoDepth, 0);
}

// The status refresh lists the remote on a worker: with nothing stored for an HTTP remote that
// asks for a password, it gives up without asking anybody.
TEST_F(FetchPullTest, StatusListingNeverPromptsForCredentials)
{
    brantel::test::HttpFake server;
    ASSERT_TRUE(server.listen());
    brantel::test::GitHttpBackend backend(served, "/git", "alice", "s3cret");
    backend.install(server);
    work->git({"remote", "set-url", "origin", server.baseUrl() + "/git/r.git"});
    // As the program installs them: the interactive one would ask for a user name first.
    brantel::remote::installCredentialCallbacks();
    explorer.setTargetRemote(Vantorel::Str("origin"));
    ASSERT_TRUE(brantel::test::updated(explorer));
    EXPECT_GE(backend.refusals(), 1);
    for (const brantel::test::ScriptedPrompts::Shown& shown : prompts.shown)
        ADD_FAILURE() << shown.kind.toStdString() << ": " << shown.title.toStdString() << " " << shown.text.toStdString();
    EXPECT_TRUE(explorer.remoteUnavailable);
}

TEST_F(FetchPullTest, PullWithoutBranchOrRemoteStops)
{
    showOnlyCommandEntry();
    explorer.setTargetRemote(Vantorel::Str(""));
    explorer.pull();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Pull error"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Unable to pull current remote is void!"));

    // A brantel:// URL takes the staged road even in remote mode; without the Skellan key it
    // warns once and pulls nothing.
    explorer.ui->lineEditUrl->setText(QStringLiteral("brantel://127.0.0.1:1/a/b"));
    explorer.currentRepo.branch = "main";
    explorer.setRemoteMode(true);
    explorer.pull();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].title, QStringLiteral("Configuration Error"));
}

// A brantel:// address with a user and password: the pull logs the server without them.
TEST_F(FetchPullTest, ASkellanAddressIsLoggedWithoutItsUserInfo)
{
    brantel::integrationsDocument.getVar("skellan")->get("api_key")->setString("i-key");
    explorer.ui->lineEditUrl->setText(QStringLiteral("brantel://reader:s3cret-pw@127.0.0.1:1/a/b"));
    explorer.currentRepo.branch = "main";
    explorer.setRemoteMode(true);
    brantel::test::InfoLogCapture log;
    explorer.pull();
    const QString lines = log.lines().join('\n');
    EXPECT_TRUE(lines.contains("Skellan serve: https://127.0.0.1:1")) << lines.toStdString();
    EXPECT_FALSE(lines.contains("s3cret-pw")) << lines.toStdString();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<brantel::hosting::PushProgressWindow*>(window))
            progress->setAttribute(Qt::WA_DeleteOnClose, false), delete progress;
}

// The Skellan server is a loopback fake over TLS, trusted through the test CA.
class SkellanCallsTest : public FetchPullTest {
protected:
    void SetUp() override
    {
        FetchPullTest::SetUp();
        ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
        ca.trustInClients();
        ASSERT_TRUE(server.listen());
        brantel::explorer::SkellanRepo repo;
        repo.localPath = "/srv/r";
        repo.branch = "main";
        repo.serverUrl = str(server.baseUrl());
        repo.serverName = "box";
        explorer.setSkellanRepo(repo);
        explorer.setRemoteMode(true);
        brantel::serversDocument.getVar("box")->get("api_key")->setString("k1");
    }
    QJsonObject lastBody(const QByteArray& path) const
    {
        for (int i = server.requests().size() - 1; i >= 0; --i)
            if (server.requests()[i].path == path)
                return QJsonDocument::fromJson(server.requests()[i].body).object();
        return QJsonObject();
    }
    void reply(const QByteArray& path, const QByteArray& body) { server.route("POST", path, {200, "application/json", body}); }

    brantel::test::TestCa ca{home.folder("ca")};
    brantel::test::HttpFake server{ca.serverConfiguration(), true};
};

TEST_F(SkellanCallsTest, PullSendsTheServerOptionOfThePullMode)
{
    struct Case {
        const char* mode;
        const char* sent;
    };
    reply("/api/pull", R"({"success": true})");
    for (const Case& c : {Case{"rebase", "--rebase"}, Case{"default", "--no-rebase"}, Case{"dry-run", "merge --dry-run"},
                          Case{"fast-forward", "--ff-only"}, Case{"other", ""}, Case{"", ""}}) {
        brantel::settingsDocument.getVar("pull_mode")->setString(c.mode);
        QString message;
        EXPECT_TRUE(explorer.pull_remote(QString(), QStringLiteral("/srv/r"), message)) << c.mode;
        const QJsonObject body = lastBody("/api/pull");
        EXPECT_EQ(body.value("pull_mode").toString(), QString::fromLatin1(c.sent)) << c.mode;
        EXPECT_EQ(body.value("repo_path").toString(), QStringLiteral("/srv/r"));
        EXPECT_EQ(message, QStringLiteral("Git pull successful: \nOutput: \n"));
    }
    EXPECT_EQ(server.requests().last().headers.value("x-api-key"), QByteArray("k1"));
    EXPECT_EQ(server.requests().last().headers.value("content-type"), QByteArray("application/json"));

    reply("/api/pull", R"({"error": "diverged"})");
    QString message;
    EXPECT_FALSE(explorer.pull_remote(QString(), QStringLiteral("/srv/r"), message));
    EXPECT_EQ(message, QStringLiteral("Git pull failed: diverged\n"));
    reply("/api/pull", "not json");
    message.clear();
    EXPECT_FALSE(explorer.pull_remote(QString(), QStringLiteral("/srv/r"), message));
    EXPECT_EQ(message, QStringLiteral("Invalid JSON response received\n"));
}

TEST_F(SkellanCallsTest, FailedServerPullEndsAsFailedNotComplete)
{
    reply("/api/pull", R"({"success": false, "error": "conflict"})");
    explorer.pull();
    brantel::hosting::PushProgressWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
            window = found;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("Status: Pull Error"));
    EXPECT_THAT(window->logText().toStdString(), HasSubstr("Git pull failed: conflict"));
    EXPECT_THAT(window->logText().toStdString(), HasSubstr("Pull completed with errors."));
    delete window;
}

TEST_F(SkellanCallsTest, AddCommitAndDiffSendTheirRequests)
{
    QString message;
    EXPECT_FALSE(explorer.add_file_remote(QString(), message));
    EXPECT_EQ(message, QStringLiteral("Add File Canceled: No file path provided. Operation aborted."));
    EXPECT_TRUE(server.requests().isEmpty());

    reply("/api/add", R"({"success": true, "message": "staged"})");
    EXPECT_TRUE(explorer.add_file_remote(QStringLiteral("src/a.txt"), message));
    EXPECT_EQ(message, QStringLiteral("File Added Successfully: staged"));
    EXPECT_EQ(lastBody("/api/add"), (QJsonObject{{"path_file", "src/a.txt"}, {"repo_path", "/srv/r"}}));
    reply("/api/add", R"({"message": "ignored"})");
    EXPECT_FALSE(explorer.add_file_remote(QStringLiteral("b.txt"), message));
    EXPECT_EQ(message, QStringLiteral("Add File Warning ignored"));

    reply("/api/commit", R"({"status": "done", "commit_id": "abc123"})");
    explorer.commit_remote(QStringLiteral("msg"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    const auto committed = [this]() -> const brantel::test::ScriptedPrompts::Shown* {
        for (const auto& shown : prompts.shown)
            if (shown.title == QLatin1String("Commit Successful"))
                return &shown;
        return nullptr;
    };
    QDeadlineTimer deadline(20000);
    while (!committed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(committed(), nullptr);
    EXPECT_EQ(committed()->text, QStringLiteral("Status: done\nCommit ID: abc123"));
    EXPECT_EQ(lastBody("/api/commit"), (QJsonObject{{"message", "msg"}, {"name", "Ann"}, {"email", "ann@example.org"},
                                                    {"repo_path", "/srv/r"}}));

    reply("/api/diff", R"({"diff": "+x"})");
    explorer.diff_remote(QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(lastBody("/api/diff"), (QJsonObject{{"repo_path", "/srv/r"}, {"commit", "0123456789abcdef"}}));
    explorer.diff_remote(QString());
    EXPECT_EQ(lastBody("/api/diff"), (QJsonObject{{"repo_path", "/srv/r"}}));
}

} // namespace

namespace {

// Clones driven through the clone dialog, by path and over git daemon.
class CloneTest : public FetchPullTest {
protected:
    // Runs one clone whose dialog gets remote and root; returns the dialog's proposals.
    QStringList cloneThroughDialog(const QString& remote, const QString& root, int result = QDialog::Accepted)
    {
        QStringList proposed;
        brantel::explorer::test::DrivingPrompts driving;
        driving.drive = [&](QDialog* dialog) {
            auto* clone = qobject_cast<brantel::remote::CloneDialog*>(dialog);
            if (!clone)
                return int(QDialog::Rejected);
            proposed << clone->remoteField()->text() << clone->localRootField()->text();
            clone->setRemote(remote);
            clone->setLocalRoot(root);
            return result;
        };
        explorer.clone();
        EXPECT_TRUE(brantel::test::cloneEnded(explorer));
        return proposed;
    }
};

TEST_F(CloneTest, ClonesByPathAndOverGitDaemonAndProposesTheFolderOfTheLastClone)
{
    QStringList announced;
    QObject::connect(&explorer, &Corvane::repoClonedSignal,
                     [&announced](char* path) { announced << QString::fromUtf8(path); });
    const QString root = home.folder("clones");

    cloneThroughDialog(served + "/r.git", root);
    ASSERT_EQ(announced, QStringList{root + "/r"});
    EXPECT_EQ(brantel::test::runGit(root + "/r", {"rev-parse", "HEAD"}).out.trimmed(), other->head());
    EXPECT_EQ(explorer.ui->lineEditPath->text(), root + "/r");
    EXPECT_EQ(explorer.ui->lineEditUrl->text(), served + "/r.git");

    const QStringList proposed = cloneThroughDialog(daemon.url("r.git"), home.folder("over-daemon"));
    // The next clone starts in the folder the last one was made in, not one level deeper.
    EXPECT_EQ(proposed, (QStringList{served + "/r.git", root}));
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[1], home.path() + "/over-daemon/r");
    EXPECT_EQ(brantel::test::runGit(announced[1], {"status", "--porcelain"}).out, QString());
    EXPECT_EQ(brantel::test::runGit(announced[1], {"remote", "get-url", "origin"}).out.trimmed(), daemon.url("r.git"));
}

TEST_F(CloneTest, RejectedDialogAndFailedCloneChangeNothing)
{
    QStringList announced;
    QObject::connect(&explorer, &Corvane::repoClonedSignal,
                     [&announced](char* path) { announced << QString::fromUtf8(path); });
    cloneThroughDialog(served + "/r.git", home.folder("never"), QDialog::Rejected);
    EXPECT_EQ(text(explorer.cloneUrl), QString());
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/never/r"));

    brantel::explorer::test::DrivingPrompts driving;
    driving.drive = [&](QDialog* dialog) {
        auto* clone = qobject_cast<brantel::remote::CloneDialog*>(dialog);
        clone->setRemote(served + "/missing.git");
        clone->setLocalRoot(home.folder("failed"));
        return int(QDialog::Accepted);
    };
    const QString before = explorer.ui->lineEditPath->text();
    explorer.clone();
    ASSERT_TRUE(brantel::test::cloneEnded(explorer));
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(explorer.ui->lineEditPath->text(), before);
    ASSERT_EQ(driving.scripted.shown.size(), 1);
    EXPECT_FALSE(driving.scripted.shown[0].text.isEmpty());
}

} // namespace

namespace {

TEST_F(SkellanCallsTest, RemoteModeBoxesComeFromTheServersListings)
{
    reply("/api/branch", R"({"local_branches": [{"name": "main"}],
                              "remote_branches": [{"name": "origin/dev"}, {"name": "origin/main"}]})");
    reply("/api/remotes", R"({"remotes": [{"name": "origin"}, {"name": "origin"}]})");
    // A second refresh replaces the entries instead of adding to them.
    for (int refresh = 0; refresh < 2; ++refresh) {
        explorer.updateRemotes(Vantorel::Str("/srv/r"), Vantorel::Str("main"));
        QStringList branches, remotes;
        for (int i = 0; i < explorer.ui->comboBranches->count(); ++i)
            branches << explorer.ui->comboBranches->itemText(i);
        for (int i = 0; i < explorer.ui->comboRemotes->count(); ++i)
            remotes << explorer.ui->comboRemotes->itemText(i);
        EXPECT_EQ(branches, (QStringList{"main", "dev", "Add Branch"}));
        EXPECT_EQ(remotes, (QStringList{"origin", "Add Remote", "Create Remote"}));
    }
    EXPECT_EQ(lastBody("/api/branch"), (QJsonObject{{"repo_path", "/srv/r"}}));
    EXPECT_EQ(server.requests().last().headers.value("x-api-key"), QByteArray("k1"));
}

} // namespace

namespace {

// The revision graph of a repository on a Skellan server draws what the server answers.
TEST_F(SkellanCallsTest, GraphHooksAskTheServerForStatusHistoryAndReferences)
{
    reply("/api/status", R"({"status": "1 modified", "modified": ["m.txt"]})");
    reply("/api/revwalk", R"({"commits": [{"sha": "1111111111111111111111111111111111111111", "message": "one",
                                           "date": "2024-05-01T10:00:00+02:00", "parents": []}]})");
    reply("/api/refs", R"({"local_refs": [{"name": "refs/heads/main", "sha": "1111111111111111111111111111111111111111"}],
                           "remote_refs": []})");
    const brantel::graph::ExplorerHooks& hooks = brantel::graph::explorerHooks();
    ASSERT_TRUE(hooks.skellanStatus && hooks.skellanCommits && hooks.skellanRefLists);
    brantel::graph::SkellanBinding binding;
    binding.serverName = "box";
    EXPECT_EQ(hooks.skellanStatus(binding, "main", str(server.baseUrl()), "/srv/r"), "1 modified");
    EXPECT_EQ(binding.modified, std::vector<std::string>{"m.txt"});
    const auto commits = hooks.skellanCommits("box", "main", 200, str(server.baseUrl()), "/srv/r");
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].date, "2024-05-01T10:00:00");
    Vantorel::List<Vantorel::StrPair> local, remote;
    hooks.skellanRefLists("box", "main", str(server.baseUrl()), "/srv/r", local, remote);
    ASSERT_EQ(local.count, 1);
    EXPECT_EQ(text(local.get(0).second), QStringLiteral("refs/heads/main"));
    EXPECT_EQ(server.requests().last().headers.value("x-api-key"), QByteArray("k1"));
}

} // namespace
