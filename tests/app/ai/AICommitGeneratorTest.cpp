/*
 * Checks what the commit message generator sends and what its callback receives, mostly against a
 * scripted HTTP server on this machine. A test routes canned replies, writes the AI settings,
 * sends a diff and then compares the recorded request, the callback's text or the log. The
 * ai_model setting picks the path: either the chat server at local_llm_address, or the
 * collaboration server, whose base URL is a global. Settings and base URL are shared state, so
 * they have to be set before the request that should use them. The last test only classifies URLs
 * and sends nothing.
 */
#include "AICommitGenerator.h"
#include "CommitMessageStyle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AiTestSupport.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "Log.h"
#include "SettingsStores.h"
#include "TempHome.h"

using namespace brantel;
using brantel::ai::AICommitGenerator;
using brantel::test::HttpFake;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;

namespace {

// What one callback delivered; called tells a callback that reported failure from one that never
// ran.
struct Outcome {
    bool called = false;
    QString text;
    bool ok = false;
};

// The temporary home and the application are members, so both exist before the constructor body
// loads the settings stores.
class AICommitGeneratorTest : public ::testing::Test {
protected:
    AICommitGeneratorTest() {
        loadSettingsStores();
        // This global outlives the fixture, and tests point it at a fake server that dies with
        // them. Resetting it here and in the destructor keeps one test's address out of the next.
        collaborationServerBaseUrl = Vantorel::Str("");
    }
    ~AICommitGeneratorTest() override { collaborationServerBaseUrl = Vantorel::Str(""); }

    static void setAi(const char* key, const QString& value) {
        // The temporary from toUtf8() lives until the end of the full statement, so the pointer
        // stays valid for the whole setString call.
        credentialsDocument.getVar("AI")->get(key)->setString(value.toUtf8().constData());
    }
    void useChatServer(const QString& address) {
        setAi("ai_model", QStringLiteral("Llama Server"));
        setAi("local_llm_address", address);
    }

    // One request, waited for until its callback ran.
    Outcome generate(const QString& diff) {
        Outcome outcome;
        // The callback writes into a local by reference, so the wait has to come before the
        // return. qWaitFor keeps the event loop running, which lets the network reply arrive.
        generator.requestRemoteCommitMessage(diff, [&outcome](const QString& text, bool ok) {
            outcome = {true, text, ok};
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.called; }, 15000));
        return outcome;
    }

    // Builds the chat completion shape, with the text at choices[0].message.content.
    static QJsonObject chatReply(const QString& content) {
        return QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}};
    }

    test::TempHome home;
    test::OffscreenApp app;
    AICommitGenerator generator{nullptr};
};

TEST_F(AICommitGeneratorTest, ChatRequestCarriesTheStyleTextAndTokenLimit) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/v1/chat/completions",
               HttpResponse{200, "application/json", QJsonDocument(chatReply("Title: fix parser")).toJson()});
    useChatServer(fake.baseUrl() + "/v1/chat/completions");
    // Each row pairs a stored setting with the style it must resolve to and that style's token
    // limit. With "github", for example, the request must carry the instruction text for "medium"
    // and max_tokens 1200.
    const struct {
        const char* setting;
        const char* style;
        int maxTokens;
    } rows[] = {{"Subject-Only", "one_liner", 256}, {"github", "medium", 1200}, {"", "extended", 1800}};
    for (const auto& row : rows) {
        setAi("commit_message_style", QString::fromUtf8(row.setting));
        // The %1 in the diff must arrive unchanged. If the prompt were filled in with QString::arg
        // after the diff was inserted, the marker could be taken for a placeholder.
        const Outcome outcome = generate("diff --git a/x b/x\n+%1 line\n");
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.text, "fix parser");
        // generate() has already waited for the answer, so the last recorded request is the one
        // for this row.
        const HttpRequest& request = fake.requests().last();
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_FALSE(request.headers.contains("authorization"));
        EXPECT_TRUE(request.body.contains("\n    ")) << "the body is indented JSON";
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        EXPECT_EQ(body.value("max_tokens").toInt(), row.maxTokens) << row.setting;
        EXPECT_EQ(body.value("model").toString(), "qwen2.5-coder-7b-instruct");
        EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.2);
        EXPECT_EQ(body.value("stream"), QJsonValue(false));
        const QJsonArray messages = body.value("messages").toArray();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
        EXPECT_EQ(messages[0].toObject().value("content").toString(),
                  "You are a professional assistant for generating Git commit messages. " +
                      ai::commitMessageStyleInstructionFor(row.style) +
                      " Return only the final commit message. Do not include reasoning, analysis prose, labels, JSON, "
                      "Markdown fences, or thinking text.");
        EXPECT_EQ(messages[1].toObject().value("role").toString(), "user");
        EXPECT_EQ(messages[1].toObject().value("content").toString(),
                  "/no_think\nGenerate a Git commit message for this diff using the requested format. Return only the "
                  "commit message:\n\ndiff --git a/x b/x\n+%1 line\n");
    }
    // The rows above left model_name alone and saw the qwen name in the request; a stored value
    // must replace that name even when it is empty.
    setAi("model_name", QString());
    generate("d");
    EXPECT_EQ(QJsonDocument::fromJson(fake.requests().last().body).object().value("model"), QJsonValue(QString()))
        << "a model name that is set but empty is sent as it is";
}

TEST_F(AICommitGeneratorTest, CollaborationRequestCarriesTheDiffAndTheStyle) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    // The reply opens with a think block, so the expected text also shows that the cleaning
    // applies to this server's answers.
    fake.route("POST", "/generate_commit_message",
               HttpResponse{200, "application/json", R"({"commit_message":"<think>hm</think>Add the reader"})"});
    setAi("ai_model", "Brantel.dev");
    setAi("commit_message_style", "balanced");
    collaborationServerBaseUrl = Vantorel::Str(fake.baseUrl().toUtf8().constData());
    const Outcome outcome = generate("the diff");
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.text, "Add the reader");
    ASSERT_EQ(fake.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(fake.requests().first().body).object();
    EXPECT_EQ(body.value("diff").toString(), "the diff");
    // The resolved style name is sent, not the stored word: "balanced" goes out as "medium",
    // together with the instruction for "medium".
    EXPECT_EQ(body.value("commit_message_style").toString(), "medium");
    EXPECT_EQ(body.value("commit_message_style_instruction").toString(), ai::commitMessageStyleInstructionFor("medium"));
}

// The commit dialog's generator cleans replies as the commit panel does: label words count only
// where they open a line, "reasoning" only as a label.
TEST_F(AICommitGeneratorTest, SubjectsThatNameLabelWordsKeepThem) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    QString content;
    // The handler reads content by reference at the time of each request, so the loop can change
    // the reply without adding a route.
    fake.route("POST", "/v1/chat/completions", [&content](const HttpRequest&) {
        return HttpResponse{200, "application/json", QJsonDocument(chatReply(content)).toJson()};
    });
    useChatServer(fake.baseUrl() + "/v1/chat/completions");
    // In the first row "commit message" stands in mid-line and stays. In the second "reasoning"
    // has no colon after it, and the bullet body survives as well. In the third the label opens
    // the line, so it goes along with its bold marks.
    const struct {
        const char* reply;
        const char* message;
    } rows[] = {
        {"Fix commit message parsing", "Fix commit message parsing"},
        {"Refactor reasoning engine\n\n- Split the planner", "Refactor reasoning engine\n\n- Split the planner"},
        {"**Commit Message:** Add tags", "Add tags"},
    };
    for (const auto& row : rows) {
        content = QString::fromUtf8(row.reply);
        const Outcome outcome = generate("the diff");
        EXPECT_TRUE(outcome.ok) << row.reply;
        EXPECT_EQ(outcome.text, QString::fromUtf8(row.message)) << row.reply;
    }
}

TEST_F(AICommitGeneratorTest, OverlappingRequestsReachTheirOwnCallbacks) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/generate_commit_message", [](const HttpRequest& request) {
        // Echoing the diff ties each reply to its request: "diff 1" is answered with "Message for
        // diff 1", so swapped callbacks would show up in the comparison.
        const QString diff = QJsonDocument::fromJson(request.body).object().value("diff").toString();
        return HttpResponse{200, "application/json",
                            QJsonDocument(QJsonObject{{"commit_message", "Message for " + diff}}).toJson()};
    });
    setAi("ai_model", "Brantel.dev");
    collaborationServerBaseUrl = Vantorel::Str(fake.baseUrl().toUtf8().constData());
    // Sized up front so that each callback has its own slot; an empty slot means its reply is
    // still due. All three requests are issued before the event loop runs again, so they overlap.
    std::vector<QString> received(3);
    for (int i = 0; i < 3; ++i)
        generator.requestRemoteCommitMessage(QStringLiteral("diff %1").arg(i),
                                             [&received, i](const QString& text, bool) { received[size_t(i)] = text; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received[0].isEmpty() && !received[1].isEmpty() && !received[2].isEmpty(); },
                                15000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(received[size_t(i)], QStringLiteral("Message for diff %1").arg(i));
}

TEST_F(AICommitGeneratorTest, FailuresCarryTheTextAndTheReasonAndNeverReachTheLogAsBodies) {
    test::EngineLogText log;
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    // A JSON error body supplies its own message as the reason. The plain text 503 below does not,
    // so there the status line is used and the body is not quoted.
    fake.route("POST", "/500", HttpResponse{500, "application/json", R"({"error":{"message":"model crashed"}})"});
    fake.route("POST", "/503", HttpResponse{503, "text/plain", "REPLY-MARKER busy"});
    fake.route("POST", "/html", HttpResponse{200, "text/html", "<html>REPLY-MARKER</html>"});
    fake.route("POST", "/number", HttpResponse{200, "application/json", R"({"commit_message":7})"});
    // A well-formed chat reply whose content is the model talking about its task, which must count
    // as no message at all.
    fake.route("POST", "/prose", HttpResponse{200, "application/json",
                                              QJsonDocument(chatReply("The user wants me to REPLY-MARKER")).toJson()});
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port is read while the server still listens, because serverPort() gives 0 after close().
    // Connecting to the released port is then refused.
    const QString closedUrl = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
    closed.close();
    // Applies to every row, keeps the silent server's row short, and is the number that row's
    // error text must quote.
    setAi("commit_message_timeout_ms", "300");

    const struct {
        QString address;
        QString text;
    } rows[] = {
        {fake.baseUrl() + "/500", "Error fetching commit message. model crashed"},
        {fake.baseUrl() + "/503", "Error fetching commit message. HTTP 503 Service Unavailable"},
        {fake.baseUrl() + "/html", "AI could not generate a commit message."},
        {fake.baseUrl() + "/number", "AI could not generate a commit message."},
        {fake.baseUrl() + "/prose", "AI could not generate a commit message."},
        {QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(silent.serverPort()),
         "Error fetching commit message. No answer within 300 ms."},
        {closedUrl, "Error fetching commit message. Connection refused"},
    };
    for (const auto& row : rows) {
        useChatServer(row.address);
        const Outcome outcome = generate("DIFF-MARKER +password");
        EXPECT_FALSE(outcome.ok) << row.address.toStdString();
        EXPECT_EQ(outcome.text, row.text) << row.address.toStdString();
    }
    ASSERT_TRUE(log.waitFor("Connection refused"));
    // Shows that replies do get logged, so the marker checks below are not passing on an empty
    // log. The wait before it is for the last row's failure, so the log is read after every
    // request has ended.
    ASSERT_TRUE(log.waitFor("AI Response: HTTP 500, "));
    const QString all = test::EngineLogText::all();
    EXPECT_FALSE(all.contains("DIFF-MARKER"));
    EXPECT_FALSE(all.contains("REPLY-MARKER"));
}

TEST_F(AICommitGeneratorTest, WithoutAnAddressNothingIsSentAndNoCallbackRuns) {
    test::EngineLogText log;
    useChatServer(QString());
    bool called = false;
    generator.requestRemoteCommitMessage("d", [&called](const QString&, bool) { called = true; });
    EXPECT_TRUE(log.waitFor("Llama server address not set!"));
    setAi("ai_model", "Brantel.dev");
    // The collaboration base URL still has the value from the fixture's constructor. A callback
    // that must not run cannot be waited for, so the helper gives any reply time to be handled
    // before the flag is checked, which covers both requests.
    generator.requestRemoteCommitMessage("d", [&called](const QString&, bool) { called = true; });
    ASSERT_TRUE(brantel::test::waitForRepliesHandled(generator)) << "a request sent would have been answered";
    EXPECT_FALSE(called);
}

TEST(AICommitGeneratorAddress, PlainHttpAwayFromThisMachineIsFlagged) {
    const struct {
        const char* url;
        bool clear;
    } rows[] = {{"http://127.0.0.1:8080/v1/chat/completions", false}, {"http://localhost/x", false},
                {"http://[::1]:9/x", false},         {"http://127.8.0.1/x", false},
                {"https://models.example/x", false}, {"http://models.example/x", true},
                {"http://192.0.2.7/x", true},        {"HTTP://LAN-BOX:8080/x", true}};
    for (const auto& row : rows)
        EXPECT_EQ(AICommitGenerator::sendsInTheClear(QUrl(QString::fromLatin1(row.url))), row.clear) << row.url;
}

} // namespace
