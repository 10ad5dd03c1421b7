#include "ServerClient.h"
#include "TraceNetworkAccessManager.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTest>

#include <memory>

// Named, not anonymous: the test sources of one program compile in shared batches.
namespace server_client_test {

using brantel::collab::ServerClient;
using brantel::test::CollabServer;
using brantel::test::HttpResponse;

// A loopback port that refuses connections: one that was free a moment ago.
QString refusedUrl(const char* path) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port) + QLatin1String(path);
}

const QJsonObject accountBody{{"email", "dev@example.com"}, {"activation_code", "CODE-7"}, {"n", 1}};

class ServerClientTest : public ::testing::Test {
protected:
    brantel::test::OffscreenApp app;
    CollabServer server;
};

TEST_F(ServerClientTest, ANewClientHasNoErrorAndEmptyTexts) {
    const ServerClient client;
    EXPECT_FALSE(client.hasError());
    EXPECT_TRUE(client.lastError().isEmpty());
    EXPECT_TRUE(client.lastMessage().isEmpty());
    EXPECT_TRUE(client.lastDescription().isEmpty());
}

// post and postAsync on every kind of reply: the result, the error texts and the flag after each.
TEST_F(ServerClientTest, RepliesOfEveryShapeGiveTheirResultAndErrorTexts) {
    ASSERT_TRUE(server.valid());
    HttpResponse cut = CollabServer::json(R"({"status": "success", "message": "cut short"})");
    cut.closeAfterBodyBytes = 10;
    server.fake->route("POST", "/object", CollabServer::json(R"({"status": "success", "message": "m"})"));
    server.fake->route("POST", "/array", CollabServer::json(R"([{"status": "success"}])"));
    server.fake->route("POST", "/text", HttpResponse(200, "text/plain", "all fine"));
    server.fake->route("POST", "/refused", CollabServer::json(R"({"status": "error", "message": "no", "description": "bad"})", 400));
    server.fake->route("POST", "/cut", cut);
    const struct {
        const char* name;
        QString url;
        QJsonObject result;
        bool failed;       // a transport or HTTP failure
        QString description; // lastDescription after post
        QString message;     // lastMessage after postAsync
    } rows[] = {
        {"object", server.url("/object"), QJsonObject{{"status", "success"}, {"message", "m"}}, false, "", "m"},
        {"array", server.url("/array"), {}, false, "", ""},
        {"text", server.url("/text"), {}, false, "", ""},
        {"400 with JSON", server.url("/refused"), {}, true,
         R"({"status": "error", "message": "no", "description": "bad"})", "no"},
        {"cut mid-body", server.url("/cut"), {}, true, R"({"status":)", ""},
        {"refused port", refusedUrl("/x"), {}, true, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServerClient client;
        EXPECT_EQ(client.post(row.url, accountBody), row.result);
        EXPECT_EQ(client.lastError().isEmpty(), !row.failed) << client.lastError().toStdString();
        EXPECT_EQ(client.lastDescription(), row.description);
        EXPECT_FALSE(client.hasError()); // post leaves the flag
        EXPECT_TRUE(client.lastMessage().isEmpty());

        ServerClient async;
        int calls = 0;
        QJsonObject answer;
        async.postAsync(row.url, accountBody, [&](const QJsonObject& reply) {
            ++calls;
            answer = reply;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 20000));
        ASSERT_TRUE(brantel::test::waitForRepliesHandled(async)) << "the reply has ended: it calls back no more";
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(async.hasError(), row.failed);
        if (row.failed && row.message.isEmpty()) {
            // A failure without a JSON body: the error text and a line feed.
            EXPECT_EQ(async.lastMessage(), async.lastError() + "\n");
            EXPECT_TRUE(answer.isEmpty());
        } else {
            EXPECT_EQ(async.lastMessage(), row.message);
        }
        if (QByteArray(row.name) == "400 with JSON") {
            EXPECT_EQ(answer.value("description").toString(), "bad"); // the server's error object
            EXPECT_EQ(async.lastDescription(), "bad");
        }
    }
}

TEST_F(ServerClientTest, PutKeepsTheLastMessageUntilAReplyCarriesOne) {
    ASSERT_TRUE(server.valid());
    server.fake->route("PUT", "/with", CollabServer::json(R"({"status": "success", "message": "renamed"})"));
    server.fake->route("PUT", "/without", CollabServer::json(R"({"status": "success"})"));
    server.fake->route("PUT", "/refused", CollabServer::json(R"({"status": "error", "message": "locked", "description": "d"})", 409));
    ServerClient client;
    client.put(server.url("/with"), accountBody);
    EXPECT_EQ(client.lastMessage(), "renamed");
    EXPECT_EQ(client.put(server.url("/without"), accountBody), (QJsonObject{{"status", "success"}}));
    EXPECT_EQ(client.lastMessage(), "renamed");
    EXPECT_FALSE(client.hasError());
    EXPECT_TRUE(client.put(server.url("/refused"), accountBody).isEmpty());
    EXPECT_TRUE(client.hasError());
    EXPECT_EQ(client.lastMessage(), "locked");
    EXPECT_EQ(client.lastDescription(), "d");
    EXPECT_FALSE(client.lastError().isEmpty());
    ASSERT_EQ(server.fake->requests().size(), 3);
    EXPECT_EQ(server.fake->requests().last().method, "PUT");
}

TEST_F(ServerClientTest, AClientDestroyedBeforeItsReplyNeverCallsBack) {
    ASSERT_TRUE(server.valid());
    HttpResponse held = CollabServer::json(R"({"status": "success"})");
    held.hold = true;
    server.fake->route("POST", "/held", held);
    int calls = 0;
    auto client = std::make_unique<ServerClient>();
    client->postAsync(server.url("/held"), accountBody, [&](const QJsonObject&) { ++calls; });
    ASSERT_TRUE(server.fake->waitForHeld(1));
    client.reset();
    server.fake->release(); // the client and its connections have gone: nothing can call back
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST_F(ServerClientTest, TheRequestCarriesIndentedJsonAndOnlyItsContentType) {
    ASSERT_TRUE(server.valid());
    server.fake->route("POST", "/api/x", CollabServer::json(R"({"status": "success"})"));
    ServerClient client;
    const QJsonObject body{{"email", "dev@example.com"}, {"list", QJsonArray{1, 2}}};
    client.post(server.url("/api/x"), body);
    ASSERT_EQ(server.fake->requests().size(), 1);
    const brantel::test::HttpRequest& request = server.fake->requests().first();
    EXPECT_EQ(request.body, QJsonDocument(body).toJson(QJsonDocument::Indented));
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // Beyond what Qt's transport sends with every request, nothing is added.
    QStringList added;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        if (!QList<QByteArray>{"host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"}
                 .contains(it.key()))
            added << QString::fromLatin1(it.key());
    EXPECT_EQ(added, QStringList{"content-type"});
}

TEST_F(ServerClientTest, AnUntrustedCertificateFailsWithQtsTlsError) {
    QTemporaryDir otherFolder;
    brantel::test::TestCa other(otherFolder.path()); // never trusted
    ASSERT_TRUE(other.valid());
    brantel::test::HttpFake untrusted(other.serverConfiguration(), true);
    ASSERT_TRUE(untrusted.listen());
    untrusted.route("POST", "/api/x", CollabServer::json(R"({"status": "success"})"));
    ServerClient client;
    EXPECT_TRUE(client.post(untrusted.baseUrl() + "/api/x", accountBody).isEmpty());
    EXPECT_TRUE(client.lastError().startsWith("SSL handshake failed")) << client.lastError().toStdString();
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

TEST_F(ServerClientTest, TheTraceNamesEveryOperationAndHidesSecretHeaders) {
    using Manager = brantel::collab::TraceNetworkAccessManager;
    const struct {
        QNetworkAccessManager::Operation operation;
        const char* name;
    } operations[] = {{QNetworkAccessManager::HeadOperation, "HEAD"},     {QNetworkAccessManager::GetOperation, "GET"},
                      {QNetworkAccessManager::PutOperation, "PUT"},       {QNetworkAccessManager::PostOperation, "POST"},
                      {QNetworkAccessManager::DeleteOperation, "DELETE"}, {QNetworkAccessManager::CustomOperation, "CUSTOM"},
                      {QNetworkAccessManager::UnknownOperation, "UNKNOWN"}};
    for (const auto& row : operations)
        EXPECT_EQ(Manager::operationName(row.operation), row.name);
    const struct {
        const char* name;
        const char* shown;
    } headers[] = {{"Authorization", "(hidden)"}, {"proxy-authorization", "(hidden)"}, {"Cookie", "(hidden)"},
                   {"X-Api-Key", "(hidden)"},     {"X-Session-Token", "(hidden)"},     {"X-User-Email", "v"},
                   {"Connection", "v"}};
    for (const auto& row : headers)
        EXPECT_EQ(Manager::tracedHeaderValue(row.name, "v"), row.shown) << row.name;

    // A custom verb goes out and is logged as "CUSTOM"; the reply goes once its handlers ran.
    ASSERT_TRUE(server.valid());
    server.fake->route("PATCH", "/api/x", CollabServer::json(R"({"status": "success"})"));
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { lines << message; });
    Manager manager;
    QNetworkRequest request{QUrl(server.url("/api/x"))};
    request.setRawHeader("Authorization", "Bearer CODE-7");
    QByteArray answer;
    QObject::connect(&manager, &QNetworkAccessManager::finished,
                     [&](QNetworkReply* reply) { answer = reply->readAll(); });
    const QPointer<QNetworkReply> reply = manager.sendCustomRequest(request, "PATCH");
    // The manager's own handlers read the reply before the trace deletes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.isNull(); }, 20000));
    EXPECT_EQ(answer, R"({"status": "success"})");
    qInstallMessageHandler(previous);
    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains("Operation: \"CUSTOM\"")) << all.toStdString();
    EXPECT_TRUE(all.contains("Authorization:(hidden)")) << all.toStdString();
    EXPECT_FALSE(all.contains("CODE-7"));
    EXPECT_TRUE(all.contains("Status Code: 200")) << all.toStdString();
}

} // namespace server_client_test
