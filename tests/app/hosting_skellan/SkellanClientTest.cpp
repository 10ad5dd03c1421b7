// The Skellan client's queries and conventions, the integration settings with their protected
// values, and the endpoints configuration.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AppTestSupport.h"
#include "HostingIntegrations.h"
#include "HttpFake.h"
#include "Log.h"
#include "LogHistory.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SkellanClient.h"
#include "SkellanPushSteps.h"
#include "TempHome.h"
#include "TestCa.h"

namespace {

using namespace brantel;
using brantel::test::HttpResponse;

QByteArray readSettingsFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every line the engine log's channels still hold.
QStringList loggedLines()
{
    QStringList lines;
    for (int type = 0; type <= 4; ++type) {
        Vantorel::LogHistory* history = Vantorel::Log::getHistory(type);
        for (int i = 0; history && i < 100; ++i) {
            const Vantorel::Str line = history->getEntry(i);
            lines << QString::fromUtf8(line.c_str() ? line.c_str() : "");
        }
    }
    return lines;
}

class SkellanClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadSettingsStores();
        ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
        ca.trustInClients();
        ASSERT_TRUE(server.listen());
        serversDocument.getVar("box")->get("api_key")->setString(key);
        serversDocument.getVar("box")->get("server_url")->setString(server.baseUrl().toUtf8().constData());
    }
    QJsonObject lastBody(const QByteArray& path) const
    {
        for (int i = server.requests().size() - 1; i >= 0; --i)
            if (server.requests()[i].path == path)
                return QJsonDocument::fromJson(server.requests()[i].body).object();
        return QJsonObject();
    }
    void reply(const QByteArray& path, const QByteArray& body, int status = 200)
    {
        server.route("POST", path, HttpResponse{status, "application/json", body});
    }
    Vantorel::Str str(const QString& text) { return Vantorel::Str(text.toUtf8().constData()); }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    test::TestCa ca{home.folder("ca")};
    test::HttpFake server{ca.serverConfiguration(), true};
    const char* key = "k-7f3a9c";
};

TEST(SkellanUrl, ParsesTheRemoteFormAndRefusesOthers)
{
    struct Row {
        const char* url;
        bool ok;
        const char* api;
        const char* repo;
    };
    for (const Row& row : {Row{"brantel://host:8443/team/project", true, "https://host:8443", "/team/project"},
                           Row{"brantel://host:8443/team/project/extra", true, "https://host:8443", "/team/project"},
                           Row{"http://host:1/a/b", true, "https://host:1", "/a/b"},
                           Row{"brantel://user:s3cret@host:8443/team/project", true, "https://host:8443", "/team/project"},
                           Row{"brantel://user:s3cret@host/team/project", false, "before", "before"},
                           Row{"brantel://host/team", false, "before", "before"},
                           Row{"brantel://host/team/project", false, "before", "before"},
                           Row{"brantel://host:/team/project", false, "before", "before"}}) {
        QString api = "before", repo = "before";
        EXPECT_EQ(hosting::parseSkellanUrl(row.url, api, repo), row.ok) << row.url;
        EXPECT_EQ(api, row.api) << row.url;
        EXPECT_EQ(repo, row.repo) << row.url;
    }
}

TEST_F(SkellanClientTest, EachKeyFileHasItsConfigurationErrorBox)
{
    EXPECT_FALSE(hosting::hasSkellanApiKey());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Configuration Error");
    EXPECT_EQ(prompts.shown[0].text, "Skellan api_key is missing. Please define it in the application settings.");
    integrationsDocument.getVar("skellan")->get("api_key")->setString("i-key");
    EXPECT_TRUE(hosting::hasSkellanApiKey());

    // servers.json: a server group without a key sends nothing and says so.
    serversDocument.getVar("nokey")->get("server_url")->setString(server.baseUrl().toUtf8().constData());
    QStringList added{"kept"}, deleted, modified, renamed, untracked;
    EXPECT_EQ(hosting::fetchSkellanStatus(str("nokey"), str("main"), str(server.baseUrl()), str("/r"), added, deleted,
                                          modified, renamed, untracked),
              "Credentials missing");
    EXPECT_TRUE(hosting::fetchSkellanCommits(str("nokey"), str("main"), 200, str(server.baseUrl()), str("/r")).empty());
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.shown[2].title, "Configuration Error");
    EXPECT_EQ(added, QStringList{"kept"});
    EXPECT_TRUE(server.requests().isEmpty());

    // A key goes over plain http only to this machine.
    serversDocument.getVar("far")->get("api_key")->setString(key);
    QStringList local{"kept"}, remote;
    hosting::fetchSkellanBranches("far", "http://192.0.2.1:9", "/r", local, remote);
    EXPECT_EQ(local, QStringList{"kept"});
    EXPECT_EQ(prompts.shown.last().title, "Configuration Error");
    EXPECT_EQ(prompts.shown.last().text, hosting::skellanAddressRefusal());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SkellanClientTest, RevwalkTakesAtMostTheCountAndCutsTheOffset)
{
    QJsonArray commits;
    for (int i = 0; i < 350; ++i)
        commits.append(QJsonObject{{"sha", QString::number(i)},
                                   {"message", "m"},
                                   {"author_name", "Ann"},
                                   {"author_email", "ann@example.org"},
                                   {"date", i == 0 ? "2024-05-01T10:00:00+02:00" : (i == 1 ? "abcdef" : "2024-05-01")},
                                   {"parents", QJsonArray{"p1", "p2"}}});
    reply("/api/revwalk", QJsonDocument(QJsonObject{{"commits", commits}}).toJson());
    struct Row {
        int count;
        size_t expected;
    };
    for (const Row& row : {Row{200, 200}, Row{-1, 350}, Row{0, 0}}) {
        const auto records = hosting::fetchSkellanCommits(str("box"), str("dev"), row.count, str(server.baseUrl()), str("/r"));
        ASSERT_EQ(records.size(), row.expected) << row.count;
        if (records.empty())
            continue;
        EXPECT_EQ(records[0].index, 0);
        EXPECT_EQ(records[0].date, "2024-05-01T10:00:00") << "25 characters lose their offset";
        EXPECT_EQ(records[1].date, "abcdef") << "six characters stay";
        EXPECT_EQ(records[2].date, "2024");
        EXPECT_EQ(records[1].index, 1);
        EXPECT_EQ(records[0].parents, (std::vector<std::string>{"p1", "p2"}));
        EXPECT_EQ(records[0].authorEmail, "ann@example.org");
    }
    EXPECT_EQ(lastBody("/api/revwalk"), (QJsonObject{{"repo_path", "/r"}, {"branch", "dev"}}));
    EXPECT_EQ(server.requests().last().headers.value("x-api-key"), key);

    reply("/api/revwalk", R"({"error": "no such branch"})");
    EXPECT_TRUE(hosting::fetchSkellanCommits(str("box"), str("dev"), 200, str(server.baseUrl()), str("/r")).empty());
}

TEST_F(SkellanClientTest, StatusAndReferencesFillTheirListsOnlyOnSuccess)
{
    reply("/api/status", R"({"status": "2 changes", "added": ["a.txt"], "modified": ["m.txt", "n.txt"],
                             "deleted": [], "renamed": ["r.txt"], "untracked": ["u.txt"]})");
    QStringList added{"old"}, deleted{"old"}, modified, renamed, untracked;
    EXPECT_EQ(hosting::fetchSkellanStatus(str("box"), str(""), str(server.baseUrl()), str("/r"), added, deleted, modified,
                                          renamed, untracked),
              "2 changes");
    EXPECT_EQ(added, QStringList{"a.txt"});
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_EQ(modified, (QStringList{"m.txt", "n.txt"}));
    EXPECT_EQ(lastBody("/api/status"), (QJsonObject{{"repo_path", "/r"}, {"branch", ""}})) << "an empty branch is sent";

    reply("/api/status", R"({"error": "gone"})", 404);
    const QString failure = hosting::fetchSkellanStatus(str("box"), str("main"), str(server.baseUrl()), str("/r"), added,
                                                        deleted, modified, renamed, untracked);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_NE(failure, "2 changes");
    EXPECT_EQ(added, QStringList{"a.txt"}) << "the lists keep what they had";

    reply("/api/refs", R"({"local_refs": [{"name": "refs/heads/main", "sha": "111"}],
                           "remote_refs": [{"name": "refs/remotes/origin/main", "sha": "222"}]})");
    Vantorel::List<Vantorel::StrPair> local, remote;
    hosting::fetchSkellanRefLists(str("box"), str(""), str(server.baseUrl()), str("/r"), local, remote);
    ASSERT_EQ(local.count, 1);
    EXPECT_STREQ(local.get(0).first.c_str(), "111");
    EXPECT_STREQ(local.get(0).second.c_str(), "refs/heads/main");
    EXPECT_STREQ(remote.get(0).first.c_str(), "222");
    EXPECT_EQ(lastBody("/api/refs"), (QJsonObject{{"repo_path", "/r"}})) << "an empty branch is left out";

    reply("/api/branch", R"({"error": "denied", "local_branches": [{"name": "x"}]})");
    QStringList branches{"main"}, remotes{"origin/main"};
    hosting::fetchSkellanBranches("box", server.baseUrl(), "/r", branches, remotes);
    EXPECT_EQ(branches, QStringList{"main"});
    EXPECT_EQ(remotes, QStringList{"origin/main"});

    for (const QString& line : loggedLines())
        EXPECT_FALSE(line.contains(key)) << line.toStdString();
}

TEST_F(SkellanClientTest, SecretsAreProtectedInBothFilesAndOldClearValuesStillRead)
{
    integrationsDocument.getVar("github")->get("api_key")->setString("gh-token-1");
    integrationsDocument.getVar("github")->get("access_token")->setString("gh-token-1");
    integrationsDocument.getVar("github")->get("server_url")->setString("https://github.com");
    serversDocument.getVar("skellan")->get("passphrase")->setString("pass phrase 2");
    ASSERT_TRUE(integrationsDocument.save());
    ASSERT_TRUE(serversDocument.save());
    const QByteArray integrations = readSettingsFile(QString::fromUtf8(integrationsDocument.getPath().c_str()));
    const QByteArray servers = readSettingsFile(QString::fromUtf8(serversDocument.getPath().c_str()));
    for (const char* secret : {"gh-token-1", "pass phrase 2", key}) {
        EXPECT_FALSE(integrations.contains(secret)) << secret;
        EXPECT_FALSE(servers.contains(secret)) << secret;
    }
    EXPECT_TRUE(integrations.contains("https://github.com")) << "other values stay plain";
    loadSettingsStores();
    EXPECT_EQ(hosting::skellanServerKey("box"), key);
    EXPECT_STREQ(integrationsDocument.getVar("github")->get("access_token")->getValue().c_str(), "gh-token-1");

    // A clear token from an earlier version reads as it is and is protected at the next save.
    QFile file(QString::fromUtf8(integrationsDocument.getPath().c_str()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"skellan": {"api_key": "old-clear"}})");
    file.close();
    loadSettingsStores();
    EXPECT_EQ(hosting::skellanIntegrationKey(), "old-clear");
    ASSERT_TRUE(integrationsDocument.save());
    EXPECT_FALSE(readSettingsFile(QString::fromUtf8(integrationsDocument.getPath().c_str())).contains("old-clear"));
}

TEST_F(SkellanClientTest, EndpointsShipWithTheProgramAndSettingsOverrideThem)
{
    EXPECT_EQ(hosting::hostingEndpoint("github_web_url"), "https://github.com");
    EXPECT_EQ(hosting::hostingEndpoint("bitbucket_api_url"), "https://api.bitbucket.org");
    EXPECT_EQ(hosting::hostingEndpoint("github_oauth_client_id"), "") << "the sign-in ids ship empty";
    EXPECT_EQ(hosting::hostingEndpoint("no_such_name"), "");
    settingsDocument.setString("gitlab_web_url", "https://gitlab.example.org");
    EXPECT_EQ(hosting::defaultServerAddress("gitlab"), "https://gitlab.example.org");
    EXPECT_EQ(hosting::defaultServerAddress("other"), "https://gitlab.example.org");
    EXPECT_EQ(hosting::defaultServerAddress("bitbucket"), "https://bitbucket.org");
    EXPECT_EQ(hosting::defaultServerAddress("skellan"), "");
    serversDocument.getVar("skellan")->get("server_url")->setString("https://skellan.example.org:8443");
    EXPECT_EQ(hosting::defaultServerAddress("skellan"), "https://skellan.example.org:8443");
    EXPECT_EQ(hosting::hostingServiceLabel("bitbucket"), "Bitbucket");
    EXPECT_EQ(hosting::hostingServiceKeys(), (QStringList{"github", "gitlab", "bitbucket", "skellan"}));
}

} // namespace
