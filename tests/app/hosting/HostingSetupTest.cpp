#include "GitLabSetupDialog.h"

#include "AppTestSupport.h"
#include "HttpFake.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SSHKeyGenRemote.h"
#include "SshKeyPair.h"
#include "StrText.h"
#include "TempHome.h"
#include "TestCa.h"
#include "UrlOpener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <mutex>

using namespace brantel;
using hosting::GitLabSetupDialog;
using test::HttpRequest;
using test::HttpResponse;

namespace {

// Everything written to Qt's debug output while it lives.
class DebugCapture {
public:
    DebugCapture() { previous = qInstallMessageHandler(&DebugCapture::receive); }
    ~DebugCapture() { qInstallMessageHandler(previous); }
    static QString text() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

private:
    static void receive(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard<std::mutex> lock(mutex);
        received += message + QLatin1Char('\n');
    }
    QtMessageHandler previous = nullptr;
    static inline std::mutex mutex;
    static inline QString received;
};

QJsonObject jsonOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

QString storedText(DicDocument& document, const char* group, const char* key) {
    if (!document.has(group) || !document.getVar(group)->has(key))
        return QString();
    return toQString(document.getVar(group)->get(key)->getValue());
}

class HostingSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadSettingsStores();
        ASSERT_TRUE(fake.listen());
        for (const char* key : {"github_web_url", "github_api_url", "bitbucket_web_url", "bitbucket_api_url",
                                "gitlab_web_url"})
            settingsDocument.setString(key, toStr(fake.baseUrl()));
        settingsDocument.setString("github_oauth_client_id", Str("gh-client-id-0000001"));
        settingsDocument.setString("bitbucket_oauth_consumer_key", Str("bb-consumer-key-01"));
        settingsDocument.setString("collaboration_server_url", toStr(fake.baseUrl()));
        settingsDocument.save();
        collaborationServerBaseUrl = toStr(fake.baseUrl());
        credentialsDocument.getVar("Credentials")->get("email")->setString("dev@example.test");
        credentialsDocument.getVar("Credentials")->get("ssh_key")->setString("~/.ssh/id_ed25519.pub");
        credentialsDocument.save();
        setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override {
        setUrlOpener({});
        collaborationServerBaseUrl = Str();
    }

    static QString logOf(const GitLabSetupDialog& dialog) { return dialog.logPane()->toPlainText(); }
    static bool waitForLog(const GitLabSetupDialog& dialog, const QString& text) {
        return QTest::qWaitFor([&] { return logOf(dialog).contains(text); }, 20000);
    }
    // A dialog of the service with its token (set by code, so nothing is stored by it).
    std::unique_ptr<GitLabSetupDialog> dialogFor(const char* service, const QString& accessToken = "tok-123") {
        auto dialog = std::make_unique<GitLabSetupDialog>(nullptr, QString::fromLatin1(service));
        dialog->tokenField()->setText(accessToken);
        dialog->serverField()->setText(fake.baseUrl());
        return dialog;
    }
    QString writeKey(const QByteArray& text, const QString& name = "key.pub") {
        const QString path = keys.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QList<HttpRequest> requestsTo(const QByteArray& prefix) const {
        QList<HttpRequest> found;
        for (const HttpRequest& request : fake.requests())
            if (request.path.startsWith(prefix))
                found << request;
        return found;
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    test::HttpFake fake;
    QTemporaryDir keys;
    QList<QUrl> opened;
};

TEST_F(HostingSetupTest, OpeningShowsTheDefaultAddressAndSavesTheKeyPathWhileTypedEditsStoreAllThree) {
    collaborationServerBaseUrl = Str();
    for (const char* key : {"github_web_url", "bitbucket_web_url", "gitlab_web_url"})
        settingsDocument.remove(Str(key));
    settingsDocument.save();
    serversDocument.getVar("skellan")->get("server_url")->setString("https://skellan.example.test");
    serversDocument.save();
    const struct {
        const char* service;
        const char* shown;
    } rows[] = {{"github", "https://github.com"},
                {"gitlab", "https://gitlab.com"},
                {"bitbucket", "https://bitbucket.org"},
                {"skellan", "https://skellan.example.test"}};
    const QString path = toQString(integrationsDocument.getPath());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.service);
        GitLabSetupDialog dialog(nullptr, row.service);
        EXPECT_EQ(dialog.serverField()->text(), row.shown);
        EXPECT_EQ(dialog.sshKeyField()->text(), "~/.ssh/id_ed25519.pub");
        loadSettingsStores();
        EXPECT_EQ(storedText(integrationsDocument, row.service, "ssh_key_path"), "~/.ssh/id_ed25519.pub");
        EXPECT_TRUE(storedText(integrationsDocument, row.service, "server_url").isEmpty());

        QTest::keyClicks(dialog.tokenField(), "s");
        loadSettingsStores();
        EXPECT_EQ(storedText(integrationsDocument, row.service, "server_url"), row.shown);
        EXPECT_EQ(storedText(integrationsDocument, row.service, "api_key"), "s");
        QTest::keyClicks(dialog.tokenField(), "ecret-token-value");
    }
    GitLabSetupDialog skellan(nullptr, "skellan");
    QTest::keyClicks(skellan.passphraseField(), "pass-phrase-value");
    for (const char* file : {"integrations.json", "servers.json"}) {
        QFile stored(QFileInfo(path).dir().filePath(file));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << file;
        const QByteArray bytes = stored.readAll();
        EXPECT_FALSE(bytes.contains("secret-token-value")) << file;
        EXPECT_FALSE(bytes.contains("pass-phrase-value")) << file;
        EXPECT_EQ(stored.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  0)
            << file;
    }
    loadSettingsStores();
    EXPECT_EQ(storedText(integrationsDocument, "gitlab", "api_key"), "secret-token-value");
    EXPECT_EQ(storedText(serversDocument, "skellan", "passphrase"), "pass-phrase-value");
}

TEST_F(HostingSetupTest, SignInOpensTheServicePageAndTheReleasedTokenIsStoredMasked) {
    DebugCapture debug;
    test::InfoLogCapture info;
    fake.route("GET", "/2.0/user", HttpResponse(200, "application/json", R"({"username": "bb-user"})"));
    const struct {
        const char* service;
        const char* path;
        const char* clientId;
        const char* redirect;
        bool jsonState;
    } rows[] = {
        {"github", "/login/oauth/authorize", "gh-client-id-0000001", "/oauth/github-callback", true},
        {"bitbucket", "/site/oauth2/authorize", "bb-consumer-key-01", "/oauth/bitbucket-callback", true},
        {"skellan", "/login/oauth/authorize", "bb-consumer-key-01", "/oauth/skellan-callback", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.service);
        const QByteArray token = QByteArray("tok-") + row.service + "-7f3a9c";
        fake.route("POST", "/oauth/success", [token](const HttpRequest&) {
            HttpResponse response(200, "application/json", R"({"token": ")" + token + R"("})");
            response.hold = true;
            return response;
        });
        opened.clear();
        auto dialog = dialogFor(row.service, QString());
        dialog->authenticate();
        ASSERT_EQ(opened.size(), 1) << logOf(*dialog).toStdString();
        const QUrl page = opened[0];
        EXPECT_EQ(page.path(), row.path);
        const QUrlQuery query(page);
        EXPECT_EQ(query.queryItemValue("client_id"), row.clientId);
        EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), fake.baseUrl() + row.redirect);
        const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
        if (row.jsonState) {
            const QJsonObject decoded = jsonOf(state.toUtf8());
            EXPECT_EQ(decoded.keys(), QStringList({"service_type", "service_url", "state_value"}));
            EXPECT_EQ(decoded["service_type"].toString(), row.service);
            EXPECT_EQ(decoded["service_url"].toString(), fake.baseUrl());
            EXPECT_EQ(decoded["state_value"].toString().size(), 64);
            EXPECT_EQ(query.queryItemValue("scope"), row.service == QByteArray("github") ? "repo,admin:public_key" : "");
        } else {
            EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(state).hasMatch()) << state.toStdString();
            EXPECT_EQ(query.queryItemValue("service_url", QUrl::FullyDecoded), fake.baseUrl());
            EXPECT_EQ(query.queryItemValue("scope"), "repo,admin:public_key");
        }

        ASSERT_TRUE(fake.waitForHeld(1));
        const QJsonObject exchange = jsonOf(fake.heldRequest(0).body);
        // GitHub and Bitbucket send the state as it went into the page: percent-encoded JSON.
        EXPECT_EQ(QUrl::fromPercentEncoding(exchange["state"].toString().toUtf8()), state);
        EXPECT_EQ(exchange["email"].toString(), "dev@example.test");
        EXPECT_EQ(exchange["service"].toString(), row.service);
        EXPECT_EQ(exchange["url"].toString(), fake.baseUrl());
        ASSERT_TRUE(fake.release(0));
        ASSERT_TRUE(waitForLog(*dialog, QStringLiteral("Successfully authenticated with %1.").arg(row.service)));
        EXPECT_EQ(dialog->tokenField()->text(), token);
        loadSettingsStores();
        EXPECT_EQ(storedText(integrationsDocument, row.service, "api_key"), token);
        EXPECT_EQ(storedText(integrationsDocument, row.service, "access_token"), token);
        const QString tokenLine = logOf(*dialog).split('\n').filter("Token: ").value(0);
        EXPECT_EQ(tokenLine, "Token: ********");
        if (row.service == QByteArray("bitbucket")) {
            ASSERT_TRUE(waitForLog(*dialog, "Bitbucket username: bb-user"));
            loadSettingsStores();
            EXPECT_EQ(storedText(integrationsDocument, "bitbucket", "username"), "bb-user");
            EXPECT_EQ(requestsTo("/2.0/user").value(0).headers.value("authorization"), "Bearer " + token);
        }
        EXPECT_FALSE(logOf(*dialog).contains(state));
        EXPECT_FALSE(debug.text().contains(token)) << row.service;
        EXPECT_FALSE(debug.text().contains(state));
        EXPECT_FALSE(info.lines().join("").contains(token));
    }
}

TEST_F(HostingSetupTest, AnEmptyTokenStoresNothingAndASecondSignInDropsTheFirstExchange) {
    int exchanges = 0;
    fake.route("POST", "/oauth/success", [&exchanges](const HttpRequest&) {
        HttpResponse response(200, "application/json",
                              ++exchanges == 1 ? R"({"token": ""})" : R"({"token": "tok-late"})");
        response.hold = true;
        return response;
    });
    auto dialog = dialogFor("github", QString());
    dialog->authenticate();
    ASSERT_TRUE(fake.waitForHeld(1));
    ASSERT_TRUE(fake.release(0));
    ASSERT_TRUE(waitForLog(*dialog, "Authentication failed. No token received."));
    loadSettingsStores();
    EXPECT_FALSE(integrationsDocument.has("github") && integrationsDocument.getVar("github")->has("api_key"));

    // The first of two pending exchanges is aborted on this side: its token is never stored.
    dialog->authenticate();
    ASSERT_TRUE(fake.waitForHeld(1));
    dialog->authenticate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == 3; }, 20000));
    ASSERT_TRUE(fake.waitForHeld(1));
    EXPECT_EQ(fake.heldCount(), 1); // the first client went away
    ASSERT_TRUE(fake.release(0));
    ASSERT_TRUE(waitForLog(*dialog, "Successfully authenticated with github."));
    EXPECT_EQ(logOf(*dialog).count("Successfully authenticated"), 1);
    EXPECT_FALSE(logOf(*dialog).contains("Failed to retrieve token"));
}

TEST_F(HostingSetupTest, WithoutServerIdOrSafeAddressNothingIsOpenedOrSent) {
    const struct {
        const char* why;
        QString server;
        const char* idKey;
        const char* logged;
    } rows[] = {
        {"no server", QString(), nullptr, "Error: No collaboration server is configured."},
        {"no id", fake.baseUrl(), "github_oauth_client_id", "No sign-in id is configured for GitHub"},
        {"plain http off this machine", "http://collab.example.test", nullptr, "must use https"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        collaborationServerBaseUrl = toStr(row.server);
        if (row.idKey)
            settingsDocument.setString(row.idKey, Str(""));
        auto dialog = dialogFor("github", QString());
        dialog->authenticate();
        EXPECT_TRUE(logOf(*dialog).contains(row.logged)) << logOf(*dialog).toStdString();
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_TRUE(test::waitForRepliesHandled(*dialog)) << "a request sent would have reached the server";
        EXPECT_TRUE(fake.requests().isEmpty());
    }
}

TEST_F(HostingSetupTest, GitLabChecksTheTypedTokenAgainstTheServer) {
    fake.route("GET", "/api/v4/user", HttpResponse(200, "application/json", R"({"username": "gl-user"})"));
    {
        auto dialog = dialogFor("gitlab", QString());
        dialog->authenticate();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, "Error");
        EXPECT_EQ(prompts.shown[0].text, "Please enter an access token.");
        EXPECT_TRUE(logOf(*dialog).contains("Error: No access token provided."));
        ASSERT_TRUE(test::waitForRepliesHandled(*dialog)) << "a request sent would have reached the server";
        EXPECT_TRUE(fake.requests().isEmpty());
    }
    auto dialog = dialogFor("gitlab", "glpat-typed");
    dialog->authenticate();
    ASSERT_TRUE(waitForLog(*dialog, "Email: N/A"));
    EXPECT_TRUE(logOf(*dialog).contains("Recieved response:\nAuthentication successful.\nUsername: gl-user\nEmail: N/A"));
    EXPECT_EQ(requestsTo("/api/v4/user").value(0).headers.value("authorization"), "Bearer glpat-typed");

    // A certificate nobody trusts: each TLS error is logged, the request aborted, the box shown.
    QTemporaryDir caFolder;
    test::TestCa untrusted(caFolder.path());
    ASSERT_TRUE(untrusted.valid());
    test::HttpFake tlsFake(untrusted.serverConfiguration(), true);
    ASSERT_TRUE(tlsFake.listen());
    tlsFake.route("GET", "/api/v4/user", HttpResponse(200, "application/json", R"({"username": "x"})"));
    auto secure = dialogFor("gitlab", "glpat-typed");
    secure->serverField()->setText(tlsFake.baseUrl());
    prompts.shown.clear();
    secure->authenticate();
    ASSERT_TRUE(waitForLog(*secure, "Error: Failed to authenticate."));
    EXPECT_TRUE(logOf(*secure).contains("SSL Error: "));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "Authentication failed. Please check your token or network connection.");
    EXPECT_TRUE(tlsFake.requests().isEmpty());
}

TEST_F(HostingSetupTest, UploadSendsTheKeyLineAndRefusesAnythingElseBeforeAnyRequest) {
    const remote::SshKeyPair pair = remote::generateSshKeyPair(remote::SshKeyType::Ed25519, "dev@example.test");
    ASSERT_TRUE(pair.ok());
    const QString publicPath = writeKey(pair.publicKeyLine);
    const QString privatePath = writeKey(pair.privateKeyFile, "key");
    fake.route("POST", "/api/v4/user/keys", HttpResponse(201, "application/json", "{}"));
    fake.route("POST", "/user/keys", HttpResponse(201, "application/json", "{}"));
    for (const char* service : {"gitlab", "github"}) {
        SCOPED_TRACE(service);
        auto dialog = dialogFor(service);
        dialog->sshKeyField()->setText(publicPath);
        dialog->uploadSSHKey();
        ASSERT_TRUE(waitForLog(*dialog, "Success: SSH Key uploaded successfully."));
        const HttpRequest sent = fake.requests().last();
        EXPECT_EQ(sent.path, service == QByteArray("github") ? "/user/keys" : "/api/v4/user/keys");
        EXPECT_EQ(sent.headers.value("authorization"), "Bearer tok-123");
        EXPECT_EQ(jsonOf(sent.body), QJsonObject({{"title", "Brantel SSH Key"}, {"key", QString(pair.publicKeyLine)}}));
    }

    QApplication::clipboard()->setText("before");
    const qsizetype sentBefore = fake.requests().size();
    for (const char* service : {"gitlab", "github", "bitbucket"}) {
        for (const QString& path : {privatePath, writeKey("not a key at all\n", "other.pub")}) {
            auto dialog = dialogFor(service);
            dialog->sshKeyField()->setText(path);
            dialog->uploadSSHKey();
            dialog->verifySSHKey();
            EXPECT_EQ(logOf(*dialog), "Error: The file is not an SSH public key.\nError: The file is not an SSH public key.");
            ASSERT_TRUE(test::waitForRepliesHandled(*dialog)) << "a request sent would have reached the server";
        }
    }
    EXPECT_EQ(fake.requests().size(), sentBefore);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_TRUE(opened.isEmpty());

    // Bitbucket: a guided manual step, no request.
    auto bitbucket = dialogFor("bitbucket");
    bitbucket->sshKeyField()->setText(publicPath);
    bitbucket->uploadSSHKey();
    EXPECT_EQ(QApplication::clipboard()->text(), QString(pair.publicKeyLine));
    const QString page = fake.baseUrl() + "/account/settings/ssh-keys/";
    EXPECT_EQ(logOf(*bitbucket), "The SSH key has been copied to your clipboard.\n"
                                 "Please open the following page to manually add the key:\n" +
                                     page + "\nOnce there, press 'Add Key' to complete the process.");
    EXPECT_EQ(opened, QList<QUrl>({QUrl(page)}));
    EXPECT_EQ(fake.requests().size(), sentBefore);

    // A leading "~" is the home folder; an empty token stops before the request.
    QDir().mkpath(home.path() + "/.ssh");
    QFile::copy(publicPath, home.path() + "/.ssh/mine.pub");
    auto noToken = dialogFor("gitlab", QString());
    noToken->sshKeyField()->setText("~/.ssh/mine.pub");
    noToken->uploadSSHKey();
    EXPECT_EQ(logOf(*noToken), "Error: Please authenticate with a GitLab personal access token first.");
    auto skellan = dialogFor("skellan");
    skellan->uploadSSHKey();
    skellan->verifySSHKey();
    EXPECT_EQ(logOf(*skellan), "SSH keys are not managed for Skellan servers.\nSSH keys are not managed for Skellan servers.");
}

TEST_F(HostingSetupTest, VerifyPagesThroughGitLabUntilAShortPageOrTheHundredthPage) {
    const remote::SshKeyPair pair = remote::generateSshKeyPair(remote::SshKeyType::Ed25519, "dev@example.test");
    const QString publicPath = writeKey(pair.publicKeyLine);
    const QString body = QString(pair.publicKeyLine).split(' ')[1];
    auto keysPage = [&](int count, bool withOurs) {
        QJsonArray keysArray;
        for (int i = 0; i < count; ++i)
            keysArray.append(QJsonObject{{"title", QString("k%1").arg(i)}, {"key", QString("ssh-ed25519 AAAAother%1").arg(i)}});
        if (withOurs && count > 0)
            keysArray[count - 1] = QJsonObject{{"title", "Laptop"}, {"key", "ssh-ed25519 " + body + " x"}};
        return QJsonDocument(keysArray).toJson();
    };
    const struct {
        int registered;
        int pages;
    } rows[] = {{100, 2}, {99, 1}, {-1, 100}};
    int asked = 0;
    int registered = 0;
    fake.routePrefix("/api/v4/user/keys?", [&](const HttpRequest& request) {
        ++asked;
        EXPECT_TRUE(request.path.endsWith("per_page=100&page=" + QByteArray::number(asked)));
        const int left = registered < 0 ? 100 : registered - 100 * (asked - 1);
        return HttpResponse(200, "application/json", keysPage(qMax(0, qMin(100, left)), registered > 0 && asked == 1));
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.registered);
        asked = 0;
        registered = row.registered;
        auto dialog = dialogFor("gitlab");
        dialog->sshKeyField()->setText(publicPath);
        dialog->verifySSHKey();
        EXPECT_EQ(asked, row.pages);
        if (row.registered > 0) {
            EXPECT_TRUE(logOf(*dialog).startsWith("The SSH key was found registered on gitlab under the title: Laptop"));
        }
    }

    fake.route("GET", "/user/keys", HttpResponse(500, "application/json", "{}"));
    auto github = dialogFor("github");
    github->sshKeyField()->setText(writeKey("oneword\n", "one.pub"));
    github->verifySSHKey();
    EXPECT_TRUE(logOf(*github).startsWith("Error verifying SSH key: "));
    EXPECT_TRUE(logOf(*github).endsWith("The SSH key is not registered: \noneword"));
}

TEST_F(HostingSetupTest, GroupAndProjectRequestsFollowTheServiceTable) {
    integrationsDocument.getVar("bitbucket")->get("username")->setString("bb-user");
    fake.routePrefix("/", [](const HttpRequest& request) {
        if (request.method == "POST")
            return HttpResponse(201, "application/json",
                                R"({"http_url_to_repo": "https://h/r.git", "ssh_url_to_repo": "git@h:r.git"})");
        return HttpResponse(200, "application/json", "[]");
    });
    const struct {
        const char* service;
        const char* typed;
        const char* path;
        QJsonObject body;
    } rows[] = {
        {"gitlab", "Repo", "/api/v4/projects", {{"name", "Repo"}, {"visibility", "private"}}},
        {"gitlab", "A/B/Repo", "/api/v4/projects", {{"name", "Repo"}, {"namespace_id", "A/B"}, {"visibility", "private"}}},
        {"gitlab", "/Repo", "/api/v4/projects", {{"name", "Repo"}, {"namespace_id", ""}, {"visibility", "private"}}},
        {"github", "Repo", "/user/repos", {{"name", "Repo"}, {"private", true}}},
        {"github", "A/B/Repo", "/user/repos", {{"name", "Repo"}, {"namespace_id", "A/B"}, {"private", true}}},
        {"skellan", "Repo", "/user/repos", {{"name", "Repo"}, {"private", true}, {"description", "Brantel Repo"}}},
        {"skellan", "/Repo", "/user/repos",
         {{"name", "Repo"}, {"namespace_id", ""}, {"private", true}, {"description", "Brantel Repo"}}},
        {"bitbucket", "Repo", "/2.0/repositories/bb-user/Repo",
         {{"name", "Repo"}, {"scm", "git"}, {"is_private", true}, {"description", "Project created via Brantel"}}},
        {"bitbucket", "A/B/Repo", "/2.0/repositories/bb-user/A%2FB%2FRepo",
         {{"name", "Repo"}, {"namespace_id", "A/B"}, {"scm", "git"}, {"is_private", true},
          {"description", "Project created via Brantel"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.service) + " " + row.typed);
        auto dialog = dialogFor(row.service);
        dialog->projectField()->setText(row.typed);
        dialog->createProject();
        ASSERT_TRUE(waitForLog(*dialog, "Success: Project created successfully."));
        const HttpRequest sent = fake.requests().last();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, row.path);
        EXPECT_EQ(sent.headers.value("authorization"), "Bearer tok-123");
        EXPECT_EQ(sent.headers.value("content-type"), "application/json");
        EXPECT_EQ(jsonOf(sent.body), row.body);
        const QString log = logOf(*dialog);
        if (QString(row.typed) == "Repo") {
            EXPECT_TRUE(log.startsWith("Detected a simple project name: Repo\n"));
        }
        EXPECT_TRUE(log.endsWith("HTTPS Clone URL: https://h/r.git\nSSH Clone URL: git@h:r.git"));
    }

    auto empty = dialogFor("gitlab");
    empty->createProject();
    EXPECT_EQ(logOf(*empty), "Error: Please enter a project name.\nPlease use one of the following formats:\n"
                             "- 'ProjectName'\n- 'Group/ProjectName'\n- 'Group/Subgroup/.../ProjectName'");

    // Listings: GitHub and Skellan with "token ", GitLab with "Bearer ", Bitbucket its own form.
    fake.route("GET", "/api/v4/projects",
               HttpResponse(200, "application/json",
                            R"([{"id": 1, "name": "one", "description": "first"}, {"id": "x", "name": "two"},
                                {"id": 3, "name": "three", "description": "third"}])"));
    fake.route("GET", "/2.0/repositories/bb-user",
               HttpResponse(200, "application/json", R"({"values": [{"uuid": "{u-1}", "name": "bb"}]})"));
    fake.route("GET", "/api/v4/groups", HttpResponse(200, "application/json", R"([{"id": 7, "name": "team"}])"));
    const struct {
        const char* service;
        const char* path;
        const char* authorization;
        const char* last;
    } listings[] = {
        {"gitlab", "/api/v4/projects", "Bearer tok-123", "Total number of GitLab: 3"},
        {"github", "/user/repos", "token tok-123", "Total number of GitHub: 0"},
        {"skellan", "/user/repos", "token tok-123", "Total number of Skellan: 0"},
        {"bitbucket", "/2.0/repositories/bb-user", "Bearer tok-123", "Total number of Bitbucket: 1"},
    };
    for (const auto& row : listings) {
        SCOPED_TRACE(row.service);
        auto dialog = dialogFor(row.service);
        dialog->listProjects();
        ASSERT_TRUE(waitForLog(*dialog, row.last));
        EXPECT_EQ(fake.requests().last().path, row.path);
        EXPECT_EQ(fake.requests().last().headers.value("authorization"), row.authorization);
        if (row.service == QByteArray("gitlab")) {
            EXPECT_EQ(logOf(*dialog), "Project ID:1, Name:one, Description:first\n"
                                      "Project ID:0, Name:two, Description:No description\n"
                                      "Project ID:3, Name:three, Description:third\nTotal number of GitLab: 3");
        }
        if (row.service == QByteArray("bitbucket")) {
            EXPECT_TRUE(logOf(*dialog).startsWith("Project ID:{u-1}, Name:bb, Description:No description"));
        }
    }

    auto gitlab = dialogFor("gitlab");
    gitlab->groupField()->setText("My Team");
    gitlab->createGroup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.shown.isEmpty(); }, 20000));
    EXPECT_EQ(prompts.shown[0].title, "Group Created");
    EXPECT_EQ(jsonOf(fake.requests().last().body), QJsonObject({{"name", "My Team"}, {"path", "my team"}}));
    test::InfoLogCapture info;
    gitlab->listGroups();
    ASSERT_TRUE(waitForLog(*gitlab, "Group ID:7, Name:team"));
    EXPECT_EQ(info.count("Group ID:7, Name:team\n"), 1);
}

// A server address typed or set with user-info, and failing replies that name addresses with
// user-info: no pane line, box, debug line or log line of any request shows either.
TEST_F(HostingSetupTest, NoShownOrLoggedTextOfAFailedRequestCarriesUserInfo) {
    const remote::SshKeyPair pair = remote::generateSshKeyPair(remote::SshKeyType::Ed25519, "dev@example.test");
    const QString publicPath = writeKey(pair.publicKeyLine);
    const QString withUserInfo = fake.baseUrl().replace("http://", "http://alice:s3cr3t-Srv@");
    for (const char* key : {"github_api_url", "bitbucket_api_url"})
        settingsDocument.setString(key, toStr(withUserInfo));
    integrationsDocument.getVar("bitbucket")->get("username")->setString("bb-user");
    fake.routePrefix("/", [](const HttpRequest&) {
        return HttpResponse(500, "application/json", R"({"message": "see http://bob:tok3n-Leak@h.example/x"})");
    });
    DebugCapture debug;
    test::InfoLogCapture info;
    const struct {
        const char* service;
        void (GitLabSetupDialog::*action)();
        const char* ended; // a pane line, box text or debug line that the failure leaves
    } rows[] = {
        {"gitlab", &GitLabSetupDialog::authenticate, "Authentication failed. Please check your token"},
        {"gitlab", &GitLabSetupDialog::uploadSSHKey, "Response: "},
        {"gitlab", &GitLabSetupDialog::verifySSHKey, "Error verifying SSH key: "},
        {"gitlab", &GitLabSetupDialog::createGroup, "Failed to create GitLab group: "},
        {"gitlab", &GitLabSetupDialog::listGroups, "Group listing failed:"},
        {"gitlab", &GitLabSetupDialog::createProject, "Response: "},
        {"gitlab", &GitLabSetupDialog::listProjects, "Project listing failed:"},
        {"github", &GitLabSetupDialog::verifySSHKey, "Error verifying SSH key: "},
        {"github", &GitLabSetupDialog::createProject, "Response: "},
        {"bitbucket", &GitLabSetupDialog::verifySSHKey, "Error verifying SSH key on Bitbucket: "},
        {"bitbucket", &GitLabSetupDialog::listProjects, "Project listing failed:"},
        {"skellan", &GitLabSetupDialog::createProject, "Response: "},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(QString("%1 #%2").arg(row.service).arg(++number).toStdString());
        auto dialog = dialogFor(row.service);
        dialog->serverField()->setText(withUserInfo);
        dialog->sshKeyField()->setText(publicPath);
        if (dialog->groupField())
            dialog->groupField()->setText("team");
        dialog->projectField()->setText("Repo");
        prompts.shown.clear();
        const qsizetype debugSeen = DebugCapture::text().size();
        const qsizetype infoSeen = info.lines().size();
        const auto everything = [&] {
            QString all = logOf(*dialog) + '\n' + DebugCapture::text().mid(debugSeen) + '\n' +
                          info.lines().mid(infoSeen).join('\n');
            for (const auto& shown : prompts.shown)
                all += '\n' + shown.title + ": " + shown.text;
            return all;
        };
        (dialog.get()->*row.action)();
        ASSERT_TRUE(QTest::qWaitFor([&] { return everything().contains(row.ended); }, 20000)) << everything().toStdString();
        ASSERT_TRUE(test::waitForRepliesHandled(*dialog)) << "all the step's replies are in";
        const QString all = everything();
        for (const char* secret : {"s3cr3t-Srv", "alice", "tok3n-Leak", "bob:"})
            EXPECT_FALSE(all.contains(secret)) << secret << " in:\n" << all.toStdString();
    }
    EXPECT_FALSE(requestsTo("/").isEmpty());
}

TEST_F(HostingSetupTest, GenerateStoresTheNewPublicKeyPathAndUploadsIt) {
    fake.route("POST", "/api/v4/user/keys", HttpResponse(201, "application/json", "{}"));
    auto dialog = dialogFor("gitlab");
    const QString keyPath = writeKey(remote::generateSshKeyPair(remote::SshKeyType::Ed25519, "x").publicKeyLine);
    prompts.onExec = [&](QDialog* shown) {
        if (auto* generator = qobject_cast<remote::SSHKeyGenRemote*>(shown))
            generator->publicKeyPath = keyPath;
    };
    prompts.answer(int(QDialog::Rejected));
    dialog->generateSSHKey();
    EXPECT_NE(dialog->sshKeyField()->text(), keyPath);
    prompts.answer(int(QDialog::Accepted));
    dialog->generateSSHKey();
    EXPECT_EQ(dialog->sshKeyField()->text(), keyPath);
    loadSettingsStores();
    EXPECT_EQ(storedText(integrationsDocument, "gitlab", "ssh_key_path"), keyPath);
    ASSERT_TRUE(waitForLog(*dialog, "Success: SSH Key uploaded successfully."));
}

} // namespace
