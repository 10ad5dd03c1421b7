#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "AppTestSupport.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "GitTestSupport.h"
#include "HttpFake.h"
#include "PushProgressWindow.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestCa.h"

namespace {

using brantel::explorer::test::str;
using brantel::test::HttpFake;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;
using brantel::test::RepoBuilder;

const QString privateKey = QStringLiteral("veritome-private \"key\" \\ 42");

// The member names of a compact JSON object in the order they stand in its text.
QStringList memberOrder(const QByteArray& body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QList<QPair<qsizetype, QString>> found;
    for (const QString& name : object.keys())
        found.append({body.indexOf("\"" + name.toUtf8() + "\":"), name});
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto& member : found)
        names << member.second;
    return names;
}


// A pushed clone, the publishing account in the credentials and the signing client and
// publishing server played by one TLS fake.
class VeritomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
        ca.trustInClients();
        ASSERT_TRUE(fake.listen());
        RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").commitAll("first");
        brantel::test::runGit(home.path(), {"clone", "-q", "--bare", seed.path(), served + "/r.git"});
        brantel::test::runGit(home.path(), {"clone", "-q", served + "/r.git", home.path() + "/repo"});
        clone = std::make_unique<RepoBuilder>(home.path() + "/repo");
        clone->file("b.txt", "b\n").commitAll(message);
        explorer.setLocalPath(str(clone->path()));
        brantel::loadSettingsStores();
        setBlockchain("server", fake.baseUrl());
        setBlockchain("client", fake.baseUrl() + "/");
        setBlockchain("account", "acct \"7\"");
        setBlockchain("key", privateKey);
        setBlockchain("amount", "1");
        setBlockchain("enabled", "true");
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
                delete widget;
        brantel::credentialsDocument.remove("Blockchain");
    }

    static void setBlockchain(const char* key, const QString& value)
    {
        brantel::credentialsDocument.getVar("Blockchain")->get(key)->setString(value.toUtf8().constData());
    }

    void signWith(const HttpResponse& reply) { fake.route("POST", "/generate/contract", reply); }

    QList<HttpRequest> requestsTo(const QByteArray& path) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest& request : fake.requests())
            if (request.path == path)
                found << request;
        return found;
    }

    // Every line the engine log's info, warning and error channels received.
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> all = log.info();
        for (const std::vector<std::string>& more : {log.warning(), log.error()})
            all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    bool logged(const std::string& text) const
    {
        for (const std::string& line : logLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The error lines of publishing; the explorer's refresh may log others (no sound device here).
    std::vector<std::string> publishingErrors() const
    {
        std::vector<std::string> found;
        for (const std::string& line : log.error())
            if (line.rfind("Blockchain", 0) == 0)
                found.push_back(line);
        return found;
    }
    void clearLog()
    {
        log.clear();
    }

    brantel::explorer::test::LogCapture log;
    brantel::test::TempHome home;
    brantel::test::TestCa ca{home.folder("ca")};
    HttpFake fake{ca.serverConfiguration(), true};
    QString served = home.folder("served");
    const QString message = QStringLiteral("Fix \"quoted\" C:\\path\\n parsing\n\nSecond line\twith a tab\n");
    std::unique_ptr<RepoBuilder> clone;
    Corvane explorer{nullptr, false};
    brantel::test::ScriptedPrompts prompts;
};

TEST_F(VeritomeTest, APushSignsThenPublishesItsCommitWithEveryTextExact)
{
    const QString signature = QStringLiteral("sig \"with\" \\ quotes");
    const QString contract = QStringLiteral("{\"SHA1\":\"x\",\"note\":\"a \\\\ b\"}");
    QJsonObject reply{{"signature", signature},
                      {"contract_address", "addr-9"},
                      {"timestamp", 1734567890},
                      {"transaction", QJsonObject{{"contract", contract}}}};
    signWith(HttpResponse(200, "application/json", QJsonDocument(reply).toJson()));
    fake.route("POST", "/transactions/new_contract", HttpResponse(200, "application/json", "{\"ok\":true}"));

    explorer.push(Vantorel::Str("origin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged(" OK publish {\"ok\":true}"); }, 20000));

    ASSERT_EQ(requestsTo("/generate/contract").size(), 1);
    ASSERT_EQ(requestsTo("/transactions/new_contract").size(), 1);
    const HttpRequest signing = requestsTo("/generate/contract").first();
    const HttpRequest publish = requestsTo("/transactions/new_contract").first();
    for (const HttpRequest* request : {&signing, &publish}) {
        EXPECT_EQ(request->headers.value("user-agent"), "My app name v0.1");
        EXPECT_EQ(request->headers.value("x-custom-user-agent"), "My app name v0.1");
        EXPECT_EQ(request->headers.value("content-type"), "application/json");
        EXPECT_EQ(request->headers.value("content-length"), QByteArray::number(request->body.size()));
    }

    EXPECT_EQ(memberOrder(signing.body), QStringList({"sender_address", "sender_private_key", "contract", "amount"}));
    const QJsonObject signingBody = QJsonDocument::fromJson(signing.body).object();
    EXPECT_EQ(signingBody.value("sender_address").toString(), "acct \"7\"");
    EXPECT_EQ(signingBody.value("sender_private_key").toString(), privateKey);
    EXPECT_EQ(signingBody.value("amount").toString(), "1");
    const QByteArray contractText = signingBody.value("contract").toString().toUtf8();
    EXPECT_EQ(memberOrder(contractText), QStringList({"SHA1", "author", "email", "message", "branch", "remote", "git"}));
    const QJsonObject sent = QJsonDocument::fromJson(contractText).object();
    EXPECT_EQ(sent.value("SHA1").toString(), clone->head());
    EXPECT_EQ(sent.value("message").toString(), message);
    EXPECT_EQ(sent.value("author").toString(), clone->git({"log", "-1", "--format=%an"}).trimmed());
    EXPECT_EQ(sent.value("email").toString(), clone->git({"log", "-1", "--format=%ae"}).trimmed());
    EXPECT_EQ(sent.value("branch").toString(), "main");
    EXPECT_EQ(sent.value("remote").toString(), "origin");

    EXPECT_EQ(memberOrder(publish.body),
              QStringList({"sender_address", "recipient_address", "signature", "amount", "contract", "timestamp"}));
    const QJsonObject published = QJsonDocument::fromJson(publish.body).object();
    EXPECT_EQ(published.value("sender_address").toString(), "acct \"7\"");
    EXPECT_EQ(published.value("recipient_address").toString(), "addr-9");
    EXPECT_EQ(published.value("signature").toString(), signature);
    EXPECT_EQ(published.value("amount").toString(), "1");
    EXPECT_EQ(published.value("contract").toString(), contract);
    EXPECT_EQ(published.value("timestamp").toString(), "1734567890");

    // The key goes to the signing client and nowhere else.
    EXPECT_FALSE(publish.body.contains("veritome-private"));
    for (const std::string& line : logLines())
        EXPECT_EQ(line.find("veritome-private"), std::string::npos) << line;
}

// The URL field may be edited to hold a token; the published contract never carries it.
TEST_F(VeritomeTest, TheContractNamesTheRepositoryWithoutUserInfo)
{
    signWith(HttpResponse(200, "application/json", "{}"));
    ASSERT_TRUE(brantel::test::updated(explorer));
    explorer.ui->lineEditUrl->setText("https://alice:t0ken-77@git.example.com/team/r.git");
    explorer.veritome(Vantorel::Str("origin"));
    ASSERT_TRUE(fake.waitForRequests(1));
    const QJsonObject sent = QJsonDocument::fromJson(
        QJsonDocument::fromJson(fake.requests().first().body).object().value("contract").toString().toUtf8()).object();
    EXPECT_EQ(sent.value("git").toString(), "https://git.example.com/team/r.git");
    EXPECT_FALSE(fake.requests().first().body.contains("t0ken-77"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("the reply holds no signature"); }, 20000));
    for (const std::string& line : logLines())
        EXPECT_EQ(line.find("t0ken-77"), std::string::npos) << line;
}

TEST_F(VeritomeTest, SigningRepliesThatCannotBePublishedSendNothingFurther)
{
    fake.route("POST", "/transactions/new_contract", HttpResponse(200, "application/json", "{}"));
    const struct {
        const char* name;
        HttpResponse reply;
        const char* failure;
    } rows[] = {
        {"no signature", HttpResponse(200, "application/json", R"({"contract_address":"a","timestamp":"1"})"),
         "the reply holds no signature"},
        {"no contract address", HttpResponse(200, "application/json", R"({"signature":"s"})"),
         "the reply holds no contract_address"},
        {"not JSON", HttpResponse(200, "text/plain", "signed!"), "the reply is not a JSON object"},
        {"HTTP 500", HttpResponse(500, "text/plain", "boom"), "Internal Server Error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearLog();
        signWith(row.reply);
        const qsizetype before = fake.requests().size();
        explorer.veritome(Vantorel::Str("origin"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !publishingErrors().empty(); }, 20000));
        ASSERT_EQ(publishingErrors().size(), 1u) << ::testing::PrintToString(publishingErrors());
        EXPECT_THAT(publishingErrors()[0], ::testing::StartsWith("Blockchain signature failed on client server:\n"));
        EXPECT_THAT(publishingErrors()[0], ::testing::HasSubstr(row.failure));
        // A publish request would have gone out at once from the reply handler.
        QCoreApplication::processEvents();
        EXPECT_EQ(fake.requests().size(), before + 1);
        EXPECT_TRUE(requestsTo("/transactions/new_contract").isEmpty());
    }
}

// The key, the contract and the signature go only over https or to this machine.
TEST_F(VeritomeTest, AddressesOtherThanHttpsOrThisMachineSendNothing)
{
    const struct {
        const char* key;
        QString value;
        const char* role;
    } rows[] = {
        {"client", "http://veritome.example.com:8080", "signing client"},
        {"client", "", "signing client"},
        {"server", "http://veritome.example.com:5000", "publishing server"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.role);
        clearLog();
        setBlockchain("client", fake.baseUrl());
        setBlockchain("server", fake.baseUrl());
        setBlockchain(row.key, row.value);
        explorer.veritome(Vantorel::Str("origin"));
        ASSERT_EQ(publishingErrors().size(), 1u) << ::testing::PrintToString(publishingErrors());
        EXPECT_THAT(publishingErrors()[0], ::testing::HasSubstr(std::string("the ") + row.role +
                                                          " address must be https or this machine"));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.requests().isEmpty());
}

} // namespace
