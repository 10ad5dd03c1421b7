/*
 * Checks how the clone dialogs turn addresses, stored settings and server answers into what they
 * show. Remote addresses are split into user, server and repository, and the repository name is
 * joined to the local root as the destination. The GitLab tests write the server address and token
 * to the settings before they build a dialog, then compare its state with the requests a loopback
 * server recorded, including where the token must not go. The download dialog is fed progress
 * values and a set elapsed time, so its rates do not depend on the clock.
 */
#include "CloneDialog.h"

#include "AppTestSupport.h"
#include "HttpFake.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestCa.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>

using namespace brantel;
using remote::CloneDialog;

namespace {

TEST(CloneDialogParsing, RemoteUrlsGiveUserServerAndRepository)
{
    struct Case {
        const char* url;
        const char* user;
        const char* server;
        const char* repository;
    };
    // An https address gives neither user nor server, and without .git there is no repository
    // name. The last row fixes that the name ends at the first .git, so my.github/repo.git gives
    // my and not repo.
    const Case cases[] = {
        {"git@server:group/repo.git", "git", "server", "repo"},
        {"https://server/group/repo.git", "", "", "repo"},
        {"https://server/group/repo", "", "", ""},
        {"git@server:repo", "git", "server", "repo"},
        {"git@server:my.github/repo.git", "git", "server", "my"},
    };
    for (const Case& c : cases) {
        const remote::RemoteUrlParts parts = remote::parseRemoteUrl(QString::fromUtf8(c.url));
        EXPECT_EQ(parts.user, QString::fromUtf8(c.user)) << c.url;
        EXPECT_EQ(parts.server, QString::fromUtf8(c.server)) << c.url;
        EXPECT_EQ(parts.repository, QString::fromUtf8(c.repository)) << c.url;
    }
}

class CloneDialogTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the temporary home and the application exist
    // before the stores are loaded. Loading them for each test starts it without the settings an
    // earlier one wrote.
    void SetUp() override { loadSettingsStores(); }

    // Members are built in this order and destroyed in reverse, so the home outlasts the
    // application and the prompts.
    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
};

TEST_F(CloneDialogTest, DestinationFollowsRootAndRemote)
{
    CloneDialog dialog;
    dialog.setRemote(QStringLiteral("git@server:group/repo.git"));
    struct Case {
        const char* root;
        const char* destination;
    };
    // A slash is put between root and name only if the root does not end in one. Two slashes at
    // the end therefore stay two, and an empty root gives /repo.
    for (const Case& c : {Case{"C:/work", "C:/work/repo"}, Case{"C:/work/", "C:/work/repo"},
                          Case{"C:/work//", "C:/work//repo"}, Case{"", "/repo"}}) {
        dialog.setLocalRoot(QString::fromUtf8(c.root));
        EXPECT_EQ(dialog.getLocalDestination(), QString::fromUtf8(c.destination)) << c.root;
    }
    EXPECT_EQ(dialog.getRemoteUserName(), QStringLiteral("git"));
    EXPECT_EQ(dialog.getServerName(), QStringLiteral("server"));
    dialog.setLocalRoot(QStringLiteral("C:/work"));
    // This address yields no repository name, so the destination is the root with its slash. User
    // and server from the address before must be cleared, not kept.
    dialog.setRemote(QStringLiteral("https://server/group/repo"));
    EXPECT_EQ(dialog.getLocalDestination(), QStringLiteral("C:/work/"));
    EXPECT_EQ(dialog.getRemoteUserName(), QString());
    EXPECT_EQ(dialog.getServerName(), QString());
}

TEST_F(CloneDialogTest, ProvidersProposeTheirAddressAndShowTheirRows)
{
    // The settings are written before the dialog is built and the provider selected, so the dialog
    // finds them whichever of the two steps reads them.
    integrationsDocument.getVar("ssh")->get("server_url")->setString("git@ssh.example:r.git");
    sessionDocument.getVar("root")->setString("/projects");
    CloneDialog dialog;
    EXPECT_FALSE(dialog.sshRowsVisible());
    EXPECT_FALSE(dialog.repositoryRowVisible());
    dialog.selectSSH();
    EXPECT_TRUE(dialog.sshRowsVisible());
    EXPECT_EQ(dialog.getRemote(), QStringLiteral("git@ssh.example:r.git"));
    // The root /projects, a slash and r, the name taken from the proposed address r.git.
    EXPECT_EQ(dialog.getLocalDestination(), QStringLiteral("/projects/r"));
    EXPECT_EQ(dialog.getServerName(), QStringLiteral("ssh.example"));
    dialog.selectCloneURL();
    EXPECT_FALSE(dialog.sshRowsVisible());
    EXPECT_EQ(dialog.getServerName(), QString()) << "the empty git address re-parses";
    dialog.selectGitHub();
    EXPECT_TRUE(dialog.repositoryRowVisible());
}

// GitLab's project API as a loopback fake over TLS: pages of 100 lead to the next page, the
// lookup's search is percent-encoded and the exact name picks the clone URL.
TEST_F(CloneDialogTest, GitLabProjectsArePagedAndLookedUp)
{
    test::TestCa ca(home.folder(QStringLiteral("ca")));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    // The dialog connects over TLS, so the test authority has to be trusted before the first
    // request or the handshake would fail.
    ca.trustInClients();
    test::HttpFake server(ca.serverConfiguration(), true);
    ASSERT_TRUE(server.listen());
    server.routePrefix("/api/v4/projects", [](const test::HttpRequest& request) {
        // The recorded path still holds the query string, which QUrl splits off so that one route
        // can answer both the listing and the search.
        const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
        QJsonArray projects;
        if (query.hasQueryItem(QStringLiteral("search"))) {
            // The first hit is a decoy: code that took the first result instead of the exact name
            // would end up with this address.
            projects.append(QJsonObject{{"name", "repo"}, {"ssh_url_to_repo", "git@x:repo.git"}});
            projects.append(QJsonObject{{"name", "A&B"},
                                        {"ssh_url_to_repo", "git@x:ab.git"},
                                        {"http_url_to_repo", "https://x/ab.git"}});
        } else {
            const int page = query.queryItemValue(QStringLiteral("page")).toInt();
            // A full page of 100 means there may be more, and the 99 on page 2 end the listing:
            // 100 + 99 = 199 entries in the box.
            const int count = page == 1 ? 100 : 99;
            for (int i = 0; i < count; ++i)
                projects.append(QJsonObject{{"name", QStringLiteral("p%1-%2").arg(page).arg(i)}});
        }
        return test::HttpResponse(200, "application/json", QJsonDocument(projects).toJson());
    });
    integrationsDocument.getVar("gitlab")->get("server_url")->setString(server.baseUrl().toUtf8().constData());
    integrationsDocument.getVar("gitlab")->get("api_key")->setString("tok");

    CloneDialog dialog;
    dialog.selectGitLab();
    // No events are processed between the selection and this check, so selectGitLab() has to
    // return with all pages loaded.
    EXPECT_EQ(dialog.repositoryBox()->count(), 199);
    // Guards the two index accesses below, which would be out of range if a page had not been
    // requested.
    ASSERT_GE(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].path, QByteArray("/api/v4/projects?per_page=100&page=1"));
    EXPECT_EQ(server.requests()[1].path, QByteArray("/api/v4/projects?per_page=100&page=2"));
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), QByteArray("Bearer tok"));

    // Set before the lookup, so that it takes http_url_to_repo and not the ssh address of the same
    // project.
    dialog.useHttpsBox()->setChecked(true);
    dialog.getGitLabCloneUrl(QStringLiteral("A&B"));
    QDeadlineTimer deadline(20000);
    // The lookup may complete after its call has returned, so events are processed until the
    // address appears or 20 seconds have passed.
    while (dialog.getRemote() != QLatin1String("https://x/ab.git") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(dialog.getRemote(), QStringLiteral("https://x/ab.git"));
    // The ampersand has to be sent as %26. Left bare, it would end the search value after A and
    // start a new query item named B.
    EXPECT_EQ(server.requests().last().path, QByteArray("/api/v4/projects?search=A%26B"));
}

// The token travels to the GitLab server named in the settings and to no host a redirect names.
TEST_F(CloneDialogTest, TheGitLabTokenFollowsNoRedirectToAnotherOrigin)
{
    test::TestCa ca(home.folder(QStringLiteral("ca")));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    ca.trustInClients();
    test::HttpFake other(ca.serverConfiguration(), true);
    ASSERT_TRUE(other.listen());
    // Answers every path with a valid empty list, so a followed redirect would succeed and show up
    // in this server's requests.
    other.routePrefix("/", [](const test::HttpRequest&) { return test::HttpResponse(200, "application/json", "[]"); });
    test::HttpFake server(ca.serverConfiguration(), true);
    ASSERT_TRUE(server.listen());
    server.routePrefix("/api/v4/projects", [&other](const test::HttpRequest& request) {
        test::HttpResponse moved(307, "text/plain", "moved");
        // The target keeps path and query and differs only in its origin, so the origin alone is
        // left as the reason to stop.
        moved.headers.append({"Location", other.baseUrl().toUtf8() + request.path});
        return moved;
    });
    integrationsDocument.getVar("gitlab")->get("server_url")->setString(server.baseUrl().toUtf8().constData());
    integrationsDocument.getVar("gitlab")->get("api_key")->setString("tok");

    CloneDialog dialog;
    dialog.selectGitLab();
    // The redirect ends the listing: the first request is not repeated, and the box stays empty.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(dialog.repositoryBox()->count(), 0);
    EXPECT_TRUE(other.requests().isEmpty());
}

// The token goes only over https or to this machine: a plain-http GitLab elsewhere gets nothing,
// as if no token were stored.
TEST_F(CloneDialogTest, GitLabTokenIsNotSentOverPlainHttpToAnotherHost)
{
    // Names under .invalid are reserved and never resolve, so even a wrongly sent request would
    // reach no host.
    integrationsDocument.getVar("gitlab")->get("server_url")->setString("http://gitlab.example.invalid");
    integrationsDocument.getVar("gitlab")->get("api_key")->setString("tok");
    test::InfoLogCapture log;
    CloneDialog dialog;
    dialog.selectGitLab();
    dialog.getGitLabCloneUrl(QStringLiteral("repo"));
    EXPECT_EQ(dialog.repositoryBox()->count(), 0);
    const QString lines = log.lines().join('\n');
    // One line comes from selecting the provider and one from the lookup, so both ways to the
    // server check the address before they use the token.
    EXPECT_EQ(lines.count(QStringLiteral("Missing GitLab server URL or access token")), 2) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("goes only over https"))) << lines.toStdString();
    // A fetch error would mean that a request had been tried; the refusal has to come before that.
    EXPECT_FALSE(lines.contains(QStringLiteral("Error fetching"))) << lines.toStdString();
}

} // namespace

#include "CloneDownloadDialog.h"

namespace {

TEST_F(CloneDialogTest, DownloadDialogShowsRateEstimateAndCounts)
{
    // Units step by 1024, so 1536 bytes are 1.50 KB. TB is the largest unit: five times 1024 to
    // the fifth power is not scaled further and reads 5120.00 TB.
    EXPECT_EQ(remote::formatByteSize(512), QStringLiteral("512.00 B"));
    EXPECT_EQ(remote::formatByteSize(1536), QStringLiteral("1.50 KB"));
    EXPECT_EQ(remote::formatByteSize(5.0 * 1024 * 1024 * 1024 * 1024 * 1024), QStringLiteral("5120.00 TB"));

    remote::CloneDownloadDialog dialog(QStringLiteral("/srv/git/game.git"), QStringLiteral("host"),
                                       QStringLiteral("/work/game"));
    // The arguments are percent, current file, object count, bytes received and bytes in total.
    dialog.updateProgress(10, "/work/game/.git/objects/ab/cd", 42, 100, 1000);
    EXPECT_EQ(dialog.rateText(), QString()) << "no rate within the first second";
    EXPECT_EQ(dialog.objectsText(), QStringLiteral("Objects: 42/TotalObjects"));

    // Puts the elapsed time at 2000 ms, beyond the first second in which no rate is shown. The
    // 2000 bytes then give 1000.00 B/s, just below the step to KB.
    dialog.setElapsedForTest(2000);
    dialog.updateProgress(0, "f", 1, 2000, 10000);
    EXPECT_EQ(dialog.rateText(), QStringLiteral("Speed: 1000.00 B/s")) << "no estimate at 0 percent";
    dialog.setElapsedForTest(2000);
    dialog.updateProgress(50, "f", 1, 6000, 10000);
    // 1.46 KB/s is 1500 / 1024, and 1500 B/s is 6000 bytes over the two steps of 2000 ms.
    EXPECT_EQ(dialog.rateText(), QStringLiteral("Speed: 1.46 KB/s, ETA: 00:00:02"));

    // More bytes than the announced total: the remaining size stops at zero and does not turn
    // negative.
    dialog.updateProgress(100, "f", 1, 12000, 10000);
    EXPECT_EQ(dialog.remainingText(), QStringLiteral("Remaining Size: 0.00 B"));

    EXPECT_TRUE(dialog.logShown());
    dialog.findChild<QToolButton*>()->click();
    EXPECT_FALSE(dialog.logShown());
    // Sent while the log is hidden; the text must be kept all the same.
    dialog.appendMessage("engine says");
    EXPECT_EQ(dialog.logText(), QStringLiteral("engine says"));
    // The button is found by its caption once and the pointer is kept, because the caption changes
    // to Resume with the first click and the search would then find nothing.
    QPushButton* pause = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QLatin1String("Pause"))
            pause = button;
    ASSERT_NE(pause, nullptr);
    pause->click();
    EXPECT_EQ(dialog.pauseCaption(), QStringLiteral("Resume"));
    pause->click();
    EXPECT_EQ(dialog.pauseCaption(), QStringLiteral("Pause"));
}

} // namespace
