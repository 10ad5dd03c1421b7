#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <memory>
#include <string>

#include "AddRemoteDialog.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "DrivingPrompts.h"
#include "GitTestSupport.h"
#include "HttpFake.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using brantel::explorer::test::DrivingPrompts;
using brantel::explorer::test::LogCapture;
using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class RemoteSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        origin.file("a.txt", "a\n").commitAll("first");
        brantel::test::runGit(home.path(), {"clone", "-q", origin.path(), home.path() + "/repo"});
        repoBuilder = std::make_unique<RepoBuilder>(home.path() + "/repo");
        explorer.setLocalPath(str(repo().path()));
        explorer.ui->comboBranches->clear();
        explorer.ui->comboBranches->addItem("main");
    }

    QString config(const QString& key) const
    {
        return brantel::test::runGit(repo().path(), {"config", "--get", key}).out.trimmed();
    }

    brantel::test::TempHome home;
    RepoBuilder origin{home.folder("origin")};
    std::unique_ptr<RepoBuilder> repoBuilder;
    RepoBuilder& repo() { return *repoBuilder; }
    const RepoBuilder& repo() const { return *repoBuilder; }
    Corvane explorer{nullptr, false};
    DrivingPrompts prompts;
};

TEST_F(RemoteSelectionTest, SelectingAnEntrySetsTargetUpstreamAndUrl)
{
    repo().remote("backup", "https://alice:s3cret@example.com/b.git");
    repo().git({"update-ref", "refs/remotes/backup/main", "HEAD"});
    QLineEdit mirror;
    explorer.lineEditUrls.append(&mirror);
    LogCapture log;

    explorer.remoteSelected("backup/main");

    EXPECT_EQ(brantel::explorer::test::text(explorer.targetRemote), "backup");
    EXPECT_EQ(config("branch.main.remote"), QStringLiteral("backup"));
    // The field shows the address without its user-info; the credentials stay in their store.
    EXPECT_EQ(explorer.ui->lineEditUrl->text(), QStringLiteral("https://example.com/b.git"));
    EXPECT_EQ(mirror.text(), explorer.ui->lineEditUrl->text());
    EXPECT_THAT(log.info(), Contains(HasSubstr("Default remote for branch main set to backup")));
    for (const std::string& line : log.info())
        EXPECT_THAT(line, Not(HasSubstr("s3cret")));
    EXPECT_EQ(explorer.repoDepth, 0);
}

TEST_F(RemoteSelectionTest, MissingBranchAndSuppressedRefillChangeNothing)
{
    explorer.ui->comboBranches->clear();
    explorer.ui->comboBranches->addItem("nowhere");
    LogCapture log;
    explorer.remoteSelected("origin");
    EXPECT_THAT(log.info(), Contains(HasSubstr("Could not find branch nowhere")));
    EXPECT_EQ(explorer.ui->lineEditUrl->text(), QString());

    explorer.remoteSelectionSuppressed = true;
    explorer.remoteSelected("Add Remote");
    EXPECT_TRUE(prompts.dialogs.isEmpty());
    EXPECT_EQ(explorer.repoDepth, 0);
}

TEST_F(RemoteSelectionTest, AddRemoteCreatesItAndWritesNoForeignTrackingRefs)
{
    // The last live listing was of origin; the new remote is another repository.
    explorer.remoteReferences.append(Vantorel::StrPair{str(repo().head()), Vantorel::Str("refs/heads/main")});
    QString shownName;
    prompts.drive = [&](QDialog* dialog) {
        auto* add = qobject_cast<brantel::remote::AddRemoteDialog*>(dialog);
        shownName = add->remoteName();
        add->lineEditName->setText("mirror");
        add->lineEditUrl->setText(home.path() + "/elsewhere.git");
        return int(QDialog::Accepted);
    };
    explorer.remoteSelected("Add Remote");
    EXPECT_EQ(shownName, QStringLiteral("origin"));
    EXPECT_EQ(config("remote.mirror.url"), home.path() + "/elsewhere.git");
    EXPECT_EQ(brantel::test::runGit(repo().path(), {"rev-parse", "--verify", "-q", "refs/remotes/mirror/main"}).exitCode,
              1);

    // A second name for the listed repository takes its branches, nested names whole.
    explorer.remoteReferences.append(Vantorel::StrPair{str(repo().head()), Vantorel::Str("refs/heads/feature/x")});
    prompts.drive = [&](QDialog* dialog) {
        auto* add = qobject_cast<brantel::remote::AddRemoteDialog*>(dialog);
        add->lineEditName->setText("same");
        add->lineEditUrl->setText(origin.path());
        return int(QDialog::Accepted);
    };
    explorer.addRemote();
    EXPECT_EQ(repo().git({"rev-parse", "refs/remotes/same/main"}), repo().head());
    EXPECT_EQ(repo().git({"rev-parse", "refs/remotes/same/feature/x"}), repo().head());
    EXPECT_EQ(explorer.repoDepth, 0);
}

TEST_F(RemoteSelectionTest, ServerAddRemoteShowsSuccessOnlyWhenTheReplySaysSo)
{
    brantel::test::HttpFake server;
    ASSERT_TRUE(server.listen());
    brantel::serversDocument.getVar("s1")->get("api_key")->setString("key-1");
    explorer.isRemoteMode = true;
    explorer.currentRepo.serverUrl = str(server.baseUrl());
    explorer.currentRepo.serverName = "s1";
    explorer.currentRepo.localPath = "/srv/r";
    prompts.drive = [](QDialog* dialog) {
        auto* add = qobject_cast<brantel::remote::AddRemoteDialog*>(dialog);
        add->lineEditUrl->setText("https://host/r.git");
        return int(QDialog::Accepted);
    };
    const struct {
        QByteArray reply;
        QString title;
    } rows[] = {{R"({"status":"success","remote_name":"origin"})", "Success"},
                {R"({"status":"error","error":"exists"})", "Add Remote Failed"}};
    for (const auto& row : rows) {
        server.route("POST", "/api/add-remote", brantel::test::HttpResponse{200, "application/json", row.reply});
        prompts.scripted.shown.clear();
        explorer.addRemote();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.scripted.shown.isEmpty(); }, 10000));
        EXPECT_EQ(prompts.scripted.shown.last().title, row.title);
    }
    const brantel::test::HttpRequest& request = server.requests().last();
    EXPECT_EQ(request.headers.value("x-api-key"), QByteArray("key-1"));
    EXPECT_EQ(request.body, QByteArray(R"({"remote_name":"origin","remote_url":"https://host/r.git","repo_path":"/srv/r"})"));
}

TEST_F(RemoteSelectionTest, ConfigReadersFindUrlsPerRemote)
{
    repo().remote("backup", "https://example.com/b.git");
    EXPECT_EQ(brantel::explorer::test::text(explorer.git_config_url(str(repo().path()))), origin.path().toStdString());
    Vantorel::GameScript remotes;
    explorer.git_remotes(str(repo().path()), remotes);
    EXPECT_EQ(brantel::explorer::test::text(remotes.getString("origin")), origin.path().toStdString());
    EXPECT_EQ(brantel::explorer::test::text(remotes.getString("backup")), "https://example.com/b.git");
    Vantorel::GameScript none;
    explorer.git_remotes(str(home.path() + "/missing"), none);
    EXPECT_EQ(none.getVarCount(), 0);
}

} // namespace
