#include "ChatJobManager.h"
#include "ClientManager.h"
#include "SettingsStores.h"

#include "AppTestSupport.h"
#include "HttpFake.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>

using namespace brantel;

namespace {

// The collaboration address for one test; the account the clients send.
class ServerAddress {
public:
    explicit ServerAddress(const QString& address) : saved(collaborationServerBaseUrl)
    {
        collaborationServerBaseUrl = Vantorel::Str(address.toUtf8().constData());
        accountSettings.setString("email", "dev@example.com");
        accountSettings.setString("activation_code", "CODE-7");
    }
    ~ServerAddress()
    {
        collaborationServerBaseUrl = saved;
        accountSettings.clear();
    }

private:
    Vantorel::Str saved;
};

const QString noServer = QStringLiteral(
    ": no collaboration server is configured (\"collaboration_server_url\" in settings.json); nothing is sent\n");

TEST(CollabClients, WithoutAServerNothingIsSentAndEachFeatureSaysSoOnce) {
    test::OffscreenApp app;
    const ServerAddress none(QString{});
    test::InfoLogCapture log;
    collab::ClientManager manager(nullptr, true);
    manager.registerClient();
    manager.updateClient(QStringLiteral("repo"), QJsonObject{});
    manager.updateClient(QStringLiteral("repo"), QJsonObject{});
    collab::ChatJobManager chat(&manager);
    chat.addChannel(QStringLiteral("abc"), QStringLiteral("repo"), -1);
    chat.addChannel(QStringLiteral("def"), QStringLiteral("repo"), -1);

    // Every request would be a reply object of the client's network manager.
    EXPECT_TRUE(manager.findChildren<QNetworkReply*>().isEmpty());
    EXPECT_TRUE(chat.findChildren<QNetworkReply*>().isEmpty());
    EXPECT_EQ(log.count("Client registration" + noServer), 1) << log.lines().join("").toStdString();
    EXPECT_EQ(log.count("Client state update" + noServer), 1);
    EXPECT_EQ(log.count("Discussion updates" + noServer), 1);
}

TEST(CollabClients, RegistrationReachesTheConfiguredServer) {
    test::OffscreenApp app;
    test::HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/api/client/register",
               test::HttpResponse{200, "application/json", R"({"status": "success", "client_instance_uuid": "u-1"})"});
    const ServerAddress loopback(fake.baseUrl());
    test::InfoLogCapture log;
    collab::ClientManager manager(nullptr, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.requests().isEmpty(); }, 20000));
    const test::HttpRequest& request = fake.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/client/register");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("email").toString(), "dev@example.com");
    EXPECT_EQ(body.value("activation_code").toString(), "CODE-7");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.count("Client registered successfully. Client UUID: u-1\n") == 1; }, 20000));
}

} // namespace
