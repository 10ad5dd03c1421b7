// The account code of a stored review's upload and fetch goes only where the collaboration
// address rule lets it: https with a trusted certificate, or plain http to this machine.

#include "SettingsStores.h"
#include "StoredReviews.h"
#include "StrText.h"

#include "AppTestSupport.h"
#include "HttpFake.h"
#include "TestCa.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using brantel::test::HttpFake;
using brantel::test::HttpResponse;

namespace {

// Both requests name this commit; no repository is involved, as the fakes answer by method and
// path alone.
const QString commitId = QStringLiteral("abc123def4567890abc123def4567890abc12345");

// Each row points the one global server address somewhere else and then runs an upload and a fetch
// against it. A permitted address is judged by what its fake received, a refused one by the log
// and by the lack of any reply object.
TEST(StoredReviewAddress, TheAccountCodeGoesOnlyOverHttpsOrToThisMachine) {
    brantel::test::OffscreenApp app;
    QTemporaryDir caFolder;
    brantel::test::TestCa ca(caFolder.path());
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    // Must come before the first request: the https row expects a fetch without error, which needs
    // clients that accept this authority's certificate.
    ca.trustInClients();
    HttpFake plain4, plain6, tls(ca.serverConfiguration(), true);
    ASSERT_TRUE(plain4.listen());
    ASSERT_TRUE(plain6.listenOn(QHostAddress::LocalHostIPv6));
    ASSERT_TRUE(tls.listen());
    // All three servers answer both paths, so a request that went to the wrong one would be
    // recorded there and show in the totals at the end.
    for (HttpFake* fake : {&plain4, &plain6, &tls}) {
        fake->route("POST", "/api/ai-analysis/upload", HttpResponse(200, "application/json", R"({"status":"success"})"));
        fake->route("POST", "/api/ai-analysis", HttpResponse(200, "application/json", "[]"));
    }
    brantel::accountSettings.setString("email", "dev@example.com");
    brantel::accountSettings.setString("activation_code", "CODE-7");

    const struct {
        QString address;
        HttpFake* fake; // the one that must receive both requests, or none
        const char* logged;
    } rows[] = {
        {QString(), nullptr, "no collaboration server is configured"},
        {plain4.baseUrl(), &plain4, nullptr},
        {plain6.baseUrl(QStringLiteral("[::1]")), &plain6, nullptr},
        {QStringLiteral("http://collab.invalid"), nullptr, "the collaboration server address must use https"},
        {tls.baseUrl(), &tls, nullptr},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.address.toStdString());
        brantel::collaborationServerBaseUrl = brantel::toStr(c.address);
        brantel::test::InfoLogCapture log;
        brantel::ai::uploadReview(commitId, QJsonObject{{"security_status", "ok"}}, "ai-review@brantel", 0);
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> fetch(brantel::ai::postStoredReviewFetch(&network, commitId, "ai-review@brantel"));
        if (!c.fake) {
            // A refused fetch gives null, and the empty child list shows that no request was
            // started on the manager.
            EXPECT_EQ(fetch, nullptr);
            EXPECT_TRUE(network.findChildren<QNetworkReply*>().isEmpty());
            // The upload and the fetch each say so once (every test runs in a process of its own).
            const QStringList lines = log.lines();
            EXPECT_EQ(lines.filter(QString::fromLatin1(c.logged)).size(), 2) << lines.join("").toStdString();
        } else {
            ASSERT_NE(fetch, nullptr);
            // One upload and one fetch make the two. The upload hands back nothing to wait on, so
            // its arrival is seen at the server.
            ASSERT_TRUE(c.fake->waitForRequests(2));
            for (const auto& request : c.fake->requests())
                EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value("activation_code").toString(), "CODE-7");
            EXPECT_TRUE(QTest::qWaitFor([&] { return fetch->isFinished(); }, 20000));
            EXPECT_EQ(fetch->error(), QNetworkReply::NoError) << fetch->errorString().toStdString();
        }
    }
    // Each server is the target of one row, hence two requests in total; a third would mean that
    // another row's code leaked to it.
    for (HttpFake* fake : {&plain4, &plain6, &tls})
        EXPECT_EQ(fake->requests().size(), 2);
    // The address and the account are globals that outlive the test body, so they are emptied
    // here.
    brantel::collaborationServerBaseUrl = "";
    brantel::accountSettings.clear();
}

} // namespace
