#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

#include <string>
#include <vector>

#include <QTest>

#include "Corvane.h"
#include "HttpFake.h"
#include "ScriptedPrompts.h"
#include "CorvaneForm.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::explorer::test::LogCapture;
using brantel::explorer::test::outputLines;
using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using ::testing::HasSubstr;
using ::testing::Not;

const QString originUrl = QStringLiteral("https://example.com/origin.git");
// A second remote whose URL carries user-info: shown and logged without it.
const QString backupUrl = QStringLiteral("https://alice:s3cret@example.com/backup.git");
const QString shownBackupUrl = QStringLiteral("https://example.com/backup.git");

QStringList items(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

class CorvaneRemotesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        repo.file("a.txt", "a\n").commitAll("first");
        repo.branch("feature").branch("topic/x");
        repo.remote("origin", originUrl).remote("backup", backupUrl);
        explorer.setLocalPath(str(repo.path()));
        explorer.lineEditUrls.append(&extraUrl);
        explorer.comboRemotes.append(&extraRemotes);
        explorer.comboBranches.append(&extraBranches);
    }

    void setUpstream(const QString& remote)
    {
        repo.git({"config", "branch.main.remote", remote});
        repo.git({"config", "branch.main.merge", "refs/heads/main"});
    }

    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    Corvane explorer{nullptr, false};
    QLineEdit extraUrl;
    QComboBox extraRemotes;
    QComboBox extraBranches;
};

TEST_F(CorvaneRemotesTest, UrlFieldFollowsUpstreamThenTargetRemote)
{
    struct Case {
        const char* name;
        QString upstreamRemote; // empty: no upstream
        const char* targetRemote;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"upstream names the second remote", "backup", "origin", shownBackupUrl},
        {"no upstream: target remote", "", "origin", originUrl},
        {"no upstream: other target remote", "", "backup", shownBackupUrl},
        {"neither upstream nor target remote", "", "", ""},
        {"target remote that does not exist", "", "missing", ""},
        {"upstream remote that does not exist falls back", "gone", "origin", originUrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.upstreamRemote.isEmpty())
            setUpstream(c.upstreamRemote);
        else
            brantel::test::runGit(repo.path(), {"config", "--unset", "branch.main.remote"});
        explorer.targetRemote = c.targetRemote;
        explorer.ui->lineEditUrl->setText("stale");
        extraUrl.setText("stale");

        explorer.remoteUrl("main");

        EXPECT_EQ(explorer.ui->lineEditUrl->text(), c.expected);
        EXPECT_EQ(extraUrl.text(), c.expected);
        EXPECT_EQ(explorer.repoDepth, 0);
        EXPECT_EQ(explorer.repository, nullptr);
    }
}

TEST_F(CorvaneRemotesTest, ShownAndLoggedUrlHaveNoUserInfo)
{
    setUpstream("backup");
    LogCapture log;
    explorer.remoteUrl("main");
    EXPECT_EQ(explorer.ui->lineEditUrl->text(), shownBackupUrl);
    // Choosing the remote shows its URL the same way.
    explorer.remoteSelected("backup");
    EXPECT_EQ(explorer.ui->lineEditUrl->text(), shownBackupUrl);
    EXPECT_EQ(extraUrl.text(), shownBackupUrl);
    EXPECT_THAT(log.info(), ::testing::Contains(HasSubstr("https://example.com/backup.git")));
    for (const std::string& line : log.info())
        EXPECT_THAT(line, Not(HasSubstr("s3cret")));
}

TEST_F(CorvaneRemotesTest, RemoteModeShowsBoundRepositoryRemote)
{
    explorer.isRemoteMode = true;
    explorer.currentRepo.remote = "https://bob:pw@skellan.example/r.git";
    explorer.remoteUrl("main");
    EXPECT_EQ(explorer.ui->lineEditUrl->text(), QStringLiteral("https://skellan.example/r.git"));
    EXPECT_EQ(extraUrl.text(), explorer.ui->lineEditUrl->text());
}

TEST_F(CorvaneRemotesTest, BoxesListRepositoryRemotesAndBranches)
{
    explorer.targetRemote = "backup";
    int signalsSeen = 0;
    for (QComboBox* box : {explorer.ui->comboRemotes, explorer.ui->comboBranches, &extraRemotes, &extraBranches})
        QObject::connect(box, &QComboBox::currentIndexChanged, [&signalsSeen](int) { ++signalsSeen; });

    explorer.updateRemotes(str(repo.path()), "feature");

    const QStringList remotes = outputLines(repo.git({"remote"}));
    const QStringList branches = outputLines(repo.git({"branch", "--format=%(refname:short)"}));
    ASSERT_EQ(remotes.size(), 2);
    ASSERT_EQ(branches.size(), 3);
    const QStringList expectedRemotes = remotes + QStringList{"Add Remote", "Create Remote"};
    const QStringList expectedBranches = branches + QStringList{"Add Branch"};
    for (QComboBox* box : {explorer.ui->comboRemotes, &extraRemotes}) {
        EXPECT_EQ(items(*box), expectedRemotes);
        EXPECT_EQ(box->currentText(), QStringLiteral("backup"));
    }
    for (QComboBox* box : {explorer.ui->comboBranches, &extraBranches}) {
        EXPECT_EQ(items(*box), expectedBranches);
        EXPECT_EQ(box->currentText(), QStringLiteral("feature"));
    }
    EXPECT_EQ(signalsSeen, 0);
    EXPECT_EQ(explorer.repoDepth, 0);

    // A second refresh replaces the entries instead of adding to them.
    repo.git({"remote", "remove", "origin"});
    explorer.updateRemotes(str(repo.path()), "main");
    EXPECT_EQ(items(*explorer.ui->comboRemotes), (QStringList{"backup", "Add Remote", "Create Remote"}));
    EXPECT_EQ(explorer.ui->comboBranches->currentText(), QStringLiteral("main"));
}

TEST_F(CorvaneRemotesTest, NoRepositoryLeavesOnlyCommandEntries)
{
    const QString empty = home.folder("empty");
    explorer.setLocalPath(str(empty));
    explorer.updateRemotes(str(empty), "main");
    EXPECT_EQ(items(*explorer.ui->comboRemotes), (QStringList{"Add Remote", "Create Remote"}));
    EXPECT_EQ(items(extraBranches), (QStringList{"Add Branch"}));
    EXPECT_EQ(explorer.repoDepth, 0);
}

// The GitLab access token goes over https, or in the clear only to this machine; a refusal
// sends nothing and says so.
TEST_F(CorvaneRemotesTest, CreateRemoteSendsTheTokenOnlyOverHttpsOrToThisMachine)
{
    brantel::test::ScriptedPrompts prompts;
    brantel::test::HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/api/v3/projects", brantel::test::HttpResponse{201, "application/json", "{}"});
    explorer.createRemote(str("http://gitlab.example.com"), str("made"), str("token-1"));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "The GitLab access token goes only over https; nothing was sent.");

    explorer.createRemote(str(fake.baseUrl()), str("made"), str("token-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == 1; }, 10000));
    EXPECT_EQ(fake.requests()[0].headers.value("private-token"), "token-2");
    EXPECT_EQ(fake.requests()[0].body, "name=made");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.shown.size() == 2; }, 10000)) << "the reply is shown";
}

} // namespace
