/*
 * Runs the collaboration clients without a server or against a local HttpFake, and checks the
 * requests they send, the signals they emit and the lines they log. A ServerAddress sets the
 * process-wide base address and account for one test, so it is declared after the fake that
 * supplies the address and before the clients that read it. Replies arrive asynchronously: the
 * tests wait for an effect they can see, such as a recorded request, a signal or a log line,
 * before they compare anything.
 */
#include "ChatJobManager.h"
#include "ClientManager.h"
#include "SettingsStores.h"

#include "AppTestSupport.h"
#include "HttpFake.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

using namespace brantel;

namespace {

// The collaboration address for one test; the account the clients send.
class ServerAddress {
public:
    // The initialiser runs before the body, so saved holds the address that was in force before
    // this object replaced it.
    explicit ServerAddress(const QString& address) : saved(collaborationServerBaseUrl)
    {
        collaborationServerBaseUrl = Vantorel::Str(address.toUtf8().constData());
        accountSettings.setString("email", "dev@example.com");
        accountSettings.setString("activation_code", "CODE-7");
    }
    ~ServerAddress()
    {
        collaborationServerBaseUrl = saved;
        // The address goes back to its former value, but the account store is emptied as a whole:
        // settings made before this object existed do not return.
        accountSettings.clear();
    }

private:
    Vantorel::Str saved;
};

// The common tail of the three refusal lines. The test puts the feature's name in front and counts
// the full line, newline included.
const QString noServer = QStringLiteral(
    ": no collaboration server is configured (\"collaboration_server_url\" in settings.json); nothing is sent\n");

TEST(CollabClients, WithoutAServerNothingIsSentAndEachFeatureSaysSoOnce) {
    test::OffscreenApp app;
    const ServerAddress none(QString{});
    test::InfoLogCapture log;
    // Passing true makes the manager register on its own, so the explicit call below is a second
    // attempt. Like the doubled updates and channels after it, it must add no second log line.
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
    // The true flag alone starts the registration; registerClient() is not called here.
    collab::ClientManager manager(nullptr, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.requests().isEmpty(); }, 20000));
    const test::HttpRequest& request = fake.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/client/register");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("email").toString(), "dev@example.com");
    EXPECT_EQ(body.value("activation_code").toString(), "CODE-7");
    // The fake records the request before the client has read the answer, so the line with the
    // UUID needs a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.count("Client registered successfully. Client UUID: u-1\n") == 1; }, 20000));
}

} // namespace

namespace polling_test {

using brantel::test::HttpFake;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;

// A body that is not a JSON object gives an empty object here, so a malformed request shows up as
// a failed comparison.
QJsonObject bodyOf(const HttpRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// Follows the channel map through four pulls: abc alone, abc with 0aa, abc again after a clear,
// and fff, which is answered with an error status and must emit nothing.
TEST(ChatPolling, PullsGoOutForNewChannelsOnlyAndReportWhatTheServerSays) {
    test::OffscreenApp app;
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/api/chat/updates",
               HttpResponse(200, "application/json", R"({"status": "success", "channels": [
                   {"commit_sha": "abc", "new_count": 2, "has_new_messages": true, "is_shared": true},
                   {"commit_sha": "def"}]})"));
    const ServerAddress loopback(fake.baseUrl());
    collab::ClientManager clients(nullptr, false);
    collab::ChatJobManager chat(&clients);
    // One entry per signal, holding all four arguments, so that a whole emission is compared at
    // once.
    QList<QList<QVariant>> updates;
    QObject::connect(&chat, &collab::ChatJobManager::channelUpdated,
                     [&](const QString& sha, bool fresh, int count, bool shared) { updates.append({sha, fresh, count, shared}); });
    chat.pullUpdates(); // an empty map sends nothing
    chat.setRepositoryName("engine");
    // The name passed here does not reach the wire: the body carries engine, set just before. That
    // call has to come first, because adding a new channel sends a pull.
    chat.addChannel("abc", "ignored", -1);
    chat.addChannel("abc", "ignored", -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() == 2; }, 20000));
    // One request covers three calls: neither the pull on an empty map nor the repeated abc sends
    // anything.
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(bodyOf(fake.requests()[0]), (QJsonObject{{"email", "dev@example.com"},
                                                        {"activation_code", "CODE-7"},
                                                        {"repository_name", "engine"},
                                                        {"channels", QJsonArray{QJsonObject{{"abc", -1}}}}}));
    EXPECT_EQ(updates[0], (QList<QVariant>{"abc", true, 2, true}));
    EXPECT_EQ(updates[1], (QList<QVariant>{"def", false, 0, false})); // missing values read as 0 and false

    // After clearChannels a commit seen before is pulled again; the map's order is the ids'.
    chat.addChannel("0aa", "ignored", 5);
    ASSERT_TRUE(fake.waitForRequests(2));
    EXPECT_EQ(bodyOf(fake.requests()[1]).value("channels").toArray(),
              (QJsonArray{QJsonObject{{"0aa", 5}}, QJsonObject{{"abc", -1}}}));
    chat.clearChannels();
    chat.addChannel("abc", "ignored", -1);
    ASSERT_TRUE(fake.waitForRequests(3));
    // The canned reply names abc and def whatever was asked for, so three successful pulls give 3
    // x 2 = 6 signals. Waiting for all of them keeps late ones out of the list once it is cleared
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() == 6; }, 20000));

    fake.route("POST", "/api/chat/updates", HttpResponse(200, "application/json", R"({"status": "error"})"));
    updates.clear();
    chat.clearChannels();
    chat.addChannel("fff", "ignored", -1);
    ASSERT_TRUE(fake.waitForRequests(4));
    // Seeing the request is not enough: the list would still be empty if it were checked before
    // the chat had read the reply.
    ASSERT_TRUE(test::waitForRepliesHandled(chat)) << "the error reply has been read";
    EXPECT_TRUE(updates.isEmpty());
}

TEST(ClientRegistration, RegisterUpdateAndSyncSpeakTheWireFormats) {
    test::OffscreenApp app;
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    HttpResponse registration(200, "application/json", R"({"status": "success", "client_instance_uuid": "c-42"})");
    // Holding the registration reply keeps the manager without an id while the update goes out, so
    // the empty client_instance_uuid below does not depend on timing.
    registration.hold = true;
    fake.route("POST", "/api/client/register", registration);
    fake.route("POST", "/api/client/update", HttpResponse(200, "application/json", R"({"status": "success"})"));
    fake.route("POST", "/api/client/sync", HttpResponse(200, "application/json", R"({"status": "success", "channels": [
        {"commit_sha": "abc", "message_count": 4, "is_shared": false}, {"commit_sha": "def", "is_shared": true}]})"));
    const ServerAddress loopback(fake.baseUrl());
    test::InfoLogCapture log;
    collab::ClientManager manager(nullptr, true);
    ASSERT_TRUE(fake.waitForHeld(1));
    // An update before the registration reply carries an empty id.
    manager.updateClient("engine", QJsonObject{{"commit_channels", QJsonArray{"abc"}}});
    ASSERT_TRUE(fake.waitForRequests(2));
    EXPECT_EQ(bodyOf(fake.requests()[1]), (QJsonObject{{"client_instance_uuid", ""},
                                                       {"email", "dev@example.com"},
                                                       {"activation_code", "CODE-7"},
                                                       {"state", QJsonObject{{"commit_channels", QJsonArray{"abc"}}}},
                                                       {"repository_name", "engine"}}));
    // The update completes while the registration is still held, which shows that it does not wait
    // for an id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("Client updated successfully.\n") == 1; }, 20000));
    fake.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("Client registered successfully. Client UUID: c-42\n") == 1; }, 20000));

    QList<QList<QVariant>> updates;
    QObject::connect(&manager, &collab::ClientManager::channelUpdated,
                     [&](const QString& sha, bool fresh, int count, bool shared) { updates.append({sha, fresh, count, shared}); });
    manager.syncUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() == 2; }, 20000));
    // syncUpdates() takes no arguments: c-42 comes from the registration reply and engine from the
    // earlier updateClient() call.
    EXPECT_EQ(bodyOf(fake.requests().last()), (QJsonObject{{"client_instance_uuid", "c-42"},
                                                           {"email", "dev@example.com"},
                                                           {"activation_code", "CODE-7"},
                                                           {"repository_name", "engine"}}));
    // A sync reports both channels as fresh although its reply has no such flag. The count is
    // message_count, and def, which lacks it, reads as 0.
    EXPECT_EQ(updates[0], (QList<QVariant>{"abc", true, 4, false}));
    EXPECT_EQ(updates[1], (QList<QVariant>{"def", true, 0, true}));

    // A successful sync without channels reports nothing.
    fake.route("POST", "/api/client/sync", HttpResponse(200, "application/json", R"({"status": "success"})"));
    updates.clear();
    // Counting from here makes the wait below answer to the next sync only, however many requests
    // came earlier.
    const qsizetype before = fake.requests().size();
    manager.syncUpdates();
    ASSERT_TRUE(fake.waitForRequests(before + 1));
    ASSERT_TRUE(test::waitForRepliesHandled(manager)) << "the sync's reply has been read";
    EXPECT_TRUE(updates.isEmpty());
}

TEST(ClientRegistration, StartingThePollTwiceKeepsItsSchedule) {
    test::OffscreenApp app;
    // With no address set the timer still has to start: polling is not tied to a configured
    // server.
    const ServerAddress none(QString{});
    collab::ClientManager manager(nullptr, false);
    const QTimer* timer = manager.syncTimerForTesting();
    manager.startPolling();
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10000);
    // A coarse timer may fire up to 5 % late; a second of the ten is gone either way.
    QTest::qWait(1000);
    const int remaining = timer->remainingTime();
    manager.startPolling();
    EXPECT_TRUE(timer->isActive());
    // While the schedule is kept the remaining time only runs down, so the later reading cannot
    // exceed the earlier one.
    EXPECT_LE(timer->remainingTime(), remaining);
    // After the wait about 9000 ms are left, or 9500 with 5 % of lateness added, while a restarted
    // timer would stand near 10000. The limit of 9700 lies between the two.
    EXPECT_LT(timer->remainingTime(), 9700) << "restarted";
    manager.stopPolling();
    EXPECT_FALSE(timer->isActive());
}

} // namespace polling_test
