/*
 * Drives CommitInspectorWidget through reviews by OpenAI, Claude, a llama server, the
 * collaboration server and the local model, and checks requests, view, message boxes, saved file,
 * upload and log. In ReviewPanelTest a single HttpFake plays all the remote peers, told apart by
 * path; a test routes its answers, calls review() and then looks at what arrived and what is
 * shown. SetUp() has already let one fetch of stored reviews pass, so request counts start from
 * there. TearDown() searches all captured output for the key, the account code and a line of the
 * diff. The LocalModelTest cases replace the reply function to watch or hold the worker.
 */
#include "CommitInspectorWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "AIProcessor.h"
#include "LlamaModel.h"
#include "AppData.h"
#include "AppTestSupport.h"
#include "DiscussionChatWidget.h"
#include "HttpFake.h"
#include "LocalModelFixture.h"
#include "../../engine/LogCapture.h"
#include "RepoBuilder.h"
#include "ReviewRequest.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"
#include "TestCa.h"

using brantel::ai::CommitInspectorWidget;
using brantel::test::HttpFake;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;

namespace {

// Distinctive texts, so that TearDown() can find them in any output by a plain search. The marker
// stands in the diff and shows whether diff content gets out.
const char* const reviewKey = "sk-review-secret-4711";
const char* const reviewAccountCode = "ACCT-CODE-7788";
const char* const reviewMarker = "MARKER-LINE-4242";
const QByteArray criticalReview =
    R"({"security":[{"issue":"Hard-coded key","description":"The diff adds a key","severity":"High"}],"optimization":[{"issue":"Loop","suggestion":"Hoist it"}],"security_status":"Critical"})";

// Qt calls a message handler on the thread that wrote the message, so the lines are shared between
// threads and guarded.
std::mutex reviewDebugMutex;
QStringList reviewDebugLines;
void collectReviewDebug(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard<std::mutex> guard(reviewDebugMutex);
    reviewDebugLines.append(message);
}

// The shape of a chat completion. The content is a string, so a review inside it is JSON escaped
// within JSON and has to be parsed a second time by the panel.
QByteArray chatReply(const QByteArray& content, const char* finish = "stop") {
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{
                                                     {"message", QJsonObject{{"role", "assistant"}, {"content", QString::fromUtf8(content)}}},
                                                     {"finish_reason", finish}}}}})
        .toJson();
}

// Claude's shape: a list of typed content blocks in place of choices, with no finish reason given
// here.
QByteArray claudeReply(const QByteArray& text) {
    return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", QString::fromUtf8(text)}}}}})
        .toJson();
}

class ReviewPanelTest : public ::testing::Test {
protected:
    // The message handler goes in first, so that what the panel writes while it is being built is
    // searched as well. The servers' addresses have to be on disk before the stores load, and the
    // stores loaded before the panel exists.
    void SetUp() override {
        previousHandler = qInstallMessageHandler(collectReviewDebug);
        {
            std::lock_guard<std::mutex> guard(reviewDebugMutex);
            reviewDebugLines.clear();
        }
        ASSERT_TRUE(fake.listen());
        // Defaults for each test: no stored reviews and an upload that succeeds. A test that needs
        // something else routes the same path again.
        fake.route("POST", "/api/ai-analysis", HttpResponse(200, "application/json", "[]"));
        fake.route("POST", "/api/ai-analysis/upload", HttpResponse(200, "application/json", R"({"ok":true})"));
        writeReviewAppData("settings.json", QJsonObject{{"collaboration_server_url", fake.baseUrl()},
                                                        {"openai_base_url", fake.baseUrl()},
                                                        {"anthropic_base_url", fake.baseUrl()},
                                                        {"experimental_features", "Enable"}});
        // auto_commit_ai_on_diff is off, so that the diff set below does not start a review beside
        // the one a test asks for. OpenAI is the provider until a test calls setAi().
        writeReviewAppData("credentials.json",
                           QJsonObject{{"Credentials", QJsonObject{{"name", "Ada"}, {"email", "ada@x"}}},
                                       {"AI", QJsonObject{{"openai_key", reviewKey},
                                                          {"claude_key", reviewKey},
                                                          {"auto_commit_ai_on_diff", "false"},
                                                          {"ai_model", "OpenAI"}}}});
        writeReviewAppData("account.json", QJsonObject{{"email", "ada@x"}, {"activation_code", reviewAccountCode}});
        brantel::loadSettingsStores();
        panel = std::make_unique<CommitInspectorWidget>();
        panel->setCommitDetails(repository.path(), "abc123", commitId, "Ada", "ada@x", "msg", {"p1"}, 0);
        panel->setDiffText(diff, repository.path());
        // The new diff fetches the commit's stored reviews; let that settle first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("/api/ai-analysis").size() == 1; }, 10000));
        // The wait above ends when the request has reached the fake; its answer still has to
        // travel back. Without this pause it could be handled in the middle of the test.
        QTest::qWait(50);
        view = panel->findChild<QTextEdit*>("textEditAnalysis");
        status = panel->findChild<QLabel*>("labelSecurityStatus");
    }
    void TearDown() override {
        // The time-out is set through a free function and not on the panel, so it would carry over
        // into the next test.
        brantel::ai::setAnalysisTimeoutForTesting(0);
        // Destroyed while the handler and the log capture still listen, so that messages from its
        // destruction are searched too.
        panel.reset();
        // The chat window is a top-level widget of its own and does not go with the panel. For
        // other widgets the cast gives null, and deleting null does nothing.
        for (QWidget* widget : QApplication::topLevelWidgets())
            delete qobject_cast<brantel::collab::DiscussionChatWidget*>(widget);
        qInstallMessageHandler(previousHandler);
        // Across every test: no key, account code or diff line in a log, the debug output or a box.
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find(reviewKey), std::string::npos) << line;
            EXPECT_EQ(line.find(reviewAccountCode), std::string::npos) << line;
            EXPECT_EQ(line.find(reviewMarker), std::string::npos) << line;
        }
        for (const QString& line : reviewDebugLines) {
            for (const char* secret : {reviewKey, reviewAccountCode, reviewMarker})
                EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
        }
        // Title and text are joined, so one search covers both.
        for (const auto& shown : prompts.shown) {
            for (const char* secret : {reviewKey, reviewAccountCode, reviewMarker})
                EXPECT_FALSE((shown.title + shown.text).contains(QLatin1String(secret))) << shown.text.toStdString();
        }
    }

    // Name and folder are joined as they are, so appDataFolder() has to end in a separator.
    static void writeReviewAppData(const char* name, const QJsonObject& content) {
        const QString folder = QString::fromUtf8(brantel::appDataFolder().c_str());
        QDir().mkpath(folder);
        QFile out(folder + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(content).toJson());
    }
    // Works on the loaded document, so a change counts from the next request. Some keys, such as
    // model_name, are not in the file SetUp() writes, so get() has to supply an entry for a
    // missing key too.
    static void setAi(const char* key, const char* value) {
        brantel::credentialsDocument.getVar("AI")->get(key)->setString(value);
    }
    // Every reply to the panel's requests and to the stored reviews' fetches has been handled.
    bool repliesHandled() const {
        // Used before a check that something did not happen: without it the check could pass just
        // because an answer was still on its way. The stored reviews' replies hang on the
        // application object, hence the second call.
        return brantel::test::waitForRepliesHandled(*panel) &&
               brantel::test::waitForRepliesHandled(*QCoreApplication::instance());
    }
    // Keeps the order of arrival, so value(0) is the first request to the path and last() the
    // newest. Where there is none, value(0) gives an empty request and the checks fail without a
    // crash.
    QList<HttpRequest> requestsTo(const QByteArray& path) const {
        QList<HttpRequest> found;
        for (const HttpRequest& request : fake.requests())
            if (request.path == path)
                found.append(request);
        return found;
    }
    QString reviewFile(const QString& id) const { return repository.path() + "/." + id + "-analysis-ai.json"; }
    // Runs a review and waits until it has shown something.
    bool review() {
        // Returns at once if the view still has text or a box is still recorded. Before a second
        // review in the same test, what the first one left there has to be cleared.
        panel->requestSecurityAnalysis();
        return QTest::qWaitFor([&] { return !view->toPlainText().isEmpty() || !prompts.shown.isEmpty(); }, 20000);
    }
    // True as soon as the fake has had one upload, so it can wait for a test's first upload but
    // not for a later one.
    bool waitForUpload() {
        return QTest::qWaitFor([&] { return !requestsTo("/api/ai-analysis/upload").isEmpty(); }, 20000);
    }

    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    // Takes all four channels from before SetUp() on. Declared ahead of fake and panel, it also
    // outlives them.
    Vantorel::Testing::LogCapture log{Vantorel::Log::Error, Vantorel::Log::Warning, Vantorel::Log::Info,
                                      Vantorel::Log::Debug};
    QtMessageHandler previousHandler = nullptr;
    HttpFake fake;
    QTemporaryDir repository;
    const QString commitId = "abc123def4567890abc123def4567890abc12345";
    // "%1 %2" are the place markers of QString::arg(). If the diff went through such a call on its
    // way into the request, they could be replaced, and the comparison with the sent text would
    // fail.
    const QString diff = QStringLiteral("diff --git a/k.c b/k.c\n@@ -1 +1 @@\n-a\n+key = \"%1 %2\" // ") + reviewMarker + "\n";
    std::unique_ptr<CommitInspectorWidget> panel;
    QTextEdit* view = nullptr;
    QLabel* status = nullptr;
};

TEST_F(ReviewPanelTest, AnOpenAiReviewIsSentAsTheSchemaAsksAndSavedShownAndUploaded) {
    // The answer is wrapped in a Markdown code fence, as models like to do; the panel has to take
    // the JSON out of it before it can save the review.
    fake.route("POST", "/v1/chat/completions", HttpResponse(200, "application/json", chatReply("```json\n" + criticalReview + "\n```")));
    ASSERT_TRUE(review());
    ASSERT_TRUE(waitForUpload());
    const HttpRequest sent = requestsTo("/v1/chat/completions").value(0);
    EXPECT_EQ(sent.headers.value("authorization"), QByteArray("Bearer ") + reviewKey);
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    // The default limit, as analysis_max_tokens is not set here; the llama server case below sets
    // it.
    EXPECT_EQ(body["max_completion_tokens"].toInt(), 1200);
    EXPECT_DOUBLE_EQ(body["temperature"].toDouble(), 0.1);
    EXPECT_EQ(body["response_format"]["json_schema"]["name"].toString(), "brantel_commit_analysis");
    EXPECT_TRUE(body["response_format"]["json_schema"]["strict"].toBool());
    EXPECT_EQ(body["messages"][1]["content"].toString(), diff); // "%1 %2" unchanged on the wire

    QFile file(reviewFile(commitId));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Both sides are parsed before they are compared, so key order and white space in the file do
    // not matter.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object(), QJsonDocument::fromJson(criticalReview).object());
    EXPECT_TRUE(view->toPlainText().contains("Critical security issues found")) << view->toPlainText().toStdString();
    EXPECT_TRUE(view->toPlainText().contains("High: Hard-coded key"));
    const QJsonObject upload = QJsonDocument::fromJson(requestsTo("/api/ai-analysis/upload").value(0).body).object();
    EXPECT_EQ(upload["commit_id"].toString(), commitId);
    // The upload holds the review as an object, not as a string of JSON, and without the code
    // fence it came in.
    EXPECT_EQ(upload["analysis"].toObject(), QJsonDocument::fromJson(criticalReview).object());
    EXPECT_EQ(upload["email"].toString(), "ada@x");
    EXPECT_EQ(upload["activation_code"].toString(), reviewAccountCode);
    EXPECT_FALSE(upload["sender"].toString().isEmpty());
    EXPECT_FALSE(upload.contains("tokens"));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// Qt would send a request again, headers and body, to whatever host a redirect names: a request
// that carries a key or the account code follows none off its origin.
TEST_F(ReviewPanelTest, KeysAndTheAccountCodeFollowNoRedirectToAnotherOrigin) {
    HttpFake elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    // Answers every path with success, so a redirect that was followed would leave a request in
    // the list checked at the end, where a refused connection would leave no trace.
    elsewhere.routePrefix("/", [](const HttpRequest&) { return HttpResponse(200, "application/json", "[]"); });
    // Status 307 asks for the same method and body at the new address, so a client that followed
    // it would repeat the whole POST there.
    const auto movedTo = [&elsewhere](const QByteArray& path) {
        HttpResponse moved(307, "text/plain", "moved");
        moved.headers.append({"Location", elsewhere.baseUrl().toUtf8() + path});
        return moved;
    };
    fake.route("POST", "/v1/chat/completions", movedTo("/v1/chat/completions"));
    ASSERT_TRUE(review());
    EXPECT_TRUE(view->toPlainText().startsWith("Failed to analyze commit diff.")) << view->toPlainText().toStdString();

    // The review goes through; its upload and the next fetch are redirected.
    setAi("ai_model", "Claude");
    // The review now succeeds, since an upload is made just for a review that has a result.
    fake.route("POST", "/v1/messages", HttpResponse(200, "application/json", claudeReply(criticalReview)));
    fake.route("POST", "/api/ai-analysis/upload", movedTo("/api/ai-analysis/upload"));
    fake.route("POST", "/api/ai-analysis", movedTo("/api/ai-analysis"));
    // The failed review left its text in the view, so review() would return before the new one had
    // an answer.
    view->clear();
    prompts.shown.clear();
    ASSERT_TRUE(review());
    ASSERT_TRUE(waitForUpload());
    // The refused redirect has to end as an error in the log and not pass for a finished upload.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("Error uploading AI analysis: "); }, 10000));
    panel->setAutomaticAiAllowed(true);
    panel->setDiffText(diff + "+more\n", repository.path());
    // The first of the two is SetUp()'s fetch; the second comes from the changed diff.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("/api/ai-analysis").size() == 2; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("Error fetching AI analysis: "); }, 10000));
    // The message is built just on failure, so first() is not reached while the list is empty.
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << elsewhere.requests().first().path.toStdString();
}

// The account code goes only over https or to this machine, and a silent server ends the
// upload after the review time-out.
TEST_F(ReviewPanelTest, TheAccountCodeTravelsOnlyOverTlsOrToThisMachineAndNotForEver) {
    setAi("ai_model", "Claude");
    fake.route("POST", "/v1/messages", HttpResponse(200, "application/json", claudeReply(criticalReview)));
    HttpResponse silent;
    // The fake takes the request and leaves it open, so nothing but the client's own time limit
    // can end the upload.
    silent.neverAnswer = true;
    fake.route("POST", "/api/ai-analysis/upload", silent);
    // 300 milliseconds cover the review as well as the upload; the review is answered at once and
    // stays well within them.
    brantel::ai::setAnalysisTimeoutForTesting(300);
    ASSERT_TRUE(review());
    ASSERT_TRUE(waitForUpload());
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("Error uploading AI analysis: "); }, 10000));

    // Plain http to another machine: nothing is sent, as without an address, and the log says so.
    brantel::collaborationServerBaseUrl = Vantorel::Str("http://192.0.2.7:8080");
    // Claude's address still points at the fake, so the review itself goes through; what has to be
    // refused is the upload that follows it.
    view->clear();
    ASSERT_TRUE(review());
    EXPECT_EQ(log.count("AI analysis upload: the collaboration server address must use https (\"collaboration_server_url\" in "
                        "settings.json); nothing is sent\n"),
              1);
    panel->setAutomaticAiAllowed(true);
    // The changed diff asks for a fetch, which is refused by the same rule but logged with a text
    // of its own.
    panel->setDiffText(diff + "+more\n", repository.path());
    EXPECT_EQ(log.count("AI analysis fetch: the collaboration server address must use https (\"collaboration_server_url\" in "
                        "settings.json); nothing is sent\n"),
              1);
    // The address is a global and not part of the panel, so the fake's is put back before the
    // panel is taken down.
    brantel::collaborationServerBaseUrl = Vantorel::Str(fake.baseUrl().toUtf8().constData());
}

TEST_F(ReviewPanelTest, ClaudeAndLlamaServerRequestsCarryTheirHeadersAndLimits) {
    setAi("ai_model", "Claude");
    fake.route("POST", "/v1/messages", HttpResponse(200, "application/json", claudeReply(criticalReview)));
    ASSERT_TRUE(review());
    const HttpRequest claude = requestsTo("/v1/messages").value(0);
    EXPECT_EQ(claude.headers.value("x-api-key"), reviewKey);
    EXPECT_EQ(claude.headers.value("anthropic-version"), "2023-06-01");
    const QJsonObject claudeBody = QJsonDocument::fromJson(claude.body).object();
    // Unlike the OpenAI request, which carries 0.1, this one must leave the field out altogether.
    EXPECT_FALSE(claudeBody.contains("temperature"));
    EXPECT_EQ(claudeBody["max_tokens"].toInt(), 1200);
    EXPECT_TRUE(claudeBody["system"].toString().startsWith("You are an assistant specializing in code security"));
    EXPECT_TRUE(view->toPlainText().contains("Critical security issues found"));

    setAi("ai_model", "Llama Server");
    // The setting is a complete address: the request arrives at /custom/chat with no path added by
    // the panel.
    setAi("local_llm_address", (fake.baseUrl() + "/custom/chat").toUtf8().constData());
    setAi("model_name", "");
    // Below the lower bound: 100 is raised, and the request asks for 512.
    setAi("analysis_max_tokens", "100");
    fake.route("POST", "/custom/chat", HttpResponse(200, "application/json", chatReply(criticalReview)));
    view->clear();
    ASSERT_TRUE(review());
    const QJsonObject llama = QJsonDocument::fromJson(requestsTo("/custom/chat").value(0).body).object();
    EXPECT_EQ(llama["max_tokens"].toInt(), 512);
    EXPECT_EQ(llama["model"].toString("<none>"), "");
    EXPECT_FALSE(llama["stream"].toBool(true));
    EXPECT_TRUE(llama["messages"][1]["content"].toString().startsWith("/no_think\nAnalyze this diff"));
    EXPECT_TRUE(requestsTo("/custom/chat").value(0).headers.value("authorization").isEmpty());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// One failing answer and what the user must see of it. With an empty boxTitle no box may appear
// and boxContains is not looked at; with a title, an empty boxContains fits any text.
struct FailureRow {
    const char* name;
    const char* provider;
    const char* path;
    HttpResponse response;
    const char* boxTitle; // "" : none
    const char* viewStart;
    const char* boxContains;
};

TEST_F(ReviewPanelTest, EachFailureOfTheRepliesIsShown) {
    // Applies to all rows, though it is the last one, whose request stays unanswered, that runs
    // into it. The others are answered at once.
    brantel::ai::setAnalysisTimeoutForTesting(400);
    HttpResponse hang;
    hang.neverAnswer = true;
    // The rows cover HTTP errors with a JSON body, bodies with status 200 that are not JSON, valid
    // replies without a review, an error inside a reply with status 200, and no reply at all. The
    // "%1" in the quota message stands for server text that looks like a place marker.
    const FailureRow rows[] = {
        {"quota", "OpenAI", "/v1/chat/completions",
         HttpResponse(429, "application/json",
                      R"({"error":{"message":"You exceeded your current quota %1","type":"insufficient_quota","code":"insufficient_quota"}})"),
         "OpenAI Error", "Failed to analyze commit diff.\n\n", "\nType: "},
        {"structured output", "OpenAI", "/v1/chat/completions",
         HttpResponse(400, "application/json", R"({"error":{"message":"Invalid schema for response_format 'json_schema'"}})"),
         "OpenAI Error", "Failed to analyze commit diff.\n\nThe selected OpenAI model does not support structured JSON output",
         "\nOpenAI: Invalid schema"},
        {"billing", "Claude", "/v1/messages",
         HttpResponse(402, "application/json", R"({"type":"error","error":{"type":"billing_error","message":"credit"}})"),
         "Claude Error", "Failed to analyze commit diff.\n\n", ""},
        {"overloaded", "Claude", "/v1/messages",
         HttpResponse(529, "application/json", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"),
         "Claude Error", "Failed to analyze commit diff.\n\n", ""},
        {"HTML page", "OpenAI", "/v1/chat/completions", HttpResponse(200, "text/html", "<html><body>Bad gateway</body></html>"),
         "", "Failed to parse JSON response: ", ""},
        {"truncated object", "Claude", "/v1/messages", HttpResponse(200, "application/json", R"({"content":[{"type":"te)"),
         "", "Failed to parse JSON response: ", ""},
        {"native content without a review", "Claude", "/v1/messages",
         HttpResponse(200, "application/json", claudeReply("I cannot review this.")), "Claude Error",
         "Failed to parse Claude analysis JSON: ", "Response:\nI cannot review this."},
        {"n_ctx", "OpenAI", "/v1/chat/completions",
         HttpResponse(200, "application/json", R"j({"error":"the request exceeds the available context size (n_ctx 512)"})j"),
         "chatGPT", "chatGPT reported that the AI request exceeded the model context length.", ""},
        {"time-out", "OpenAI", "/v1/chat/completions", hang, "chatGPT", "Failed to analyze commit diff.\n\n",
         "analysis_timeout_ms"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        setAi("ai_model", row.provider);
        // Rows share paths, so each one replaces the answer of the row before it.
        fake.route("POST", row.path, row.response);
        // Both are emptied, or the wait below would end at the previous row's text and its box
        // would be counted again.
        prompts.shown.clear();
        view->clear();
        panel->requestSecurityAnalysis();
        // The wait is for the view alone; a box belonging to the failure has to be there by the
        // time the view has text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->toPlainText().isEmpty(); }, 20000));
        EXPECT_TRUE(view->toPlainText().startsWith(QString::fromUtf8(row.viewStart))) << view->toPlainText().toStdString();
        if (QByteArray(row.boxTitle).isEmpty()) {
            EXPECT_TRUE(prompts.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown.first().title, row.boxTitle);
        EXPECT_TRUE(prompts.shown.first().text.contains(QString::fromUtf8(row.boxContains)))
            << prompts.shown.first().text.toStdString();
    }
    // Checked once for all rows: whichever way a review failed, it left neither a file nor an
    // upload.
    EXPECT_FALSE(QFile::exists(reviewFile(commitId)));
    EXPECT_TRUE(requestsTo("/api/ai-analysis/upload").isEmpty());
}

TEST_F(ReviewPanelTest, AReviewFoundInReasoningIsRecoveredWarnedAndSaved) {
    // The content is empty and the review follows some prose in the reasoning, so the JSON has to
    // be found inside a longer text and cannot be parsed from its start.
    const QByteArray body = QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{
        {"message", QJsonObject{{"content", ""}, {"reasoning_content", "Thinking... " + QString::fromUtf8(criticalReview)}}},
        {"finish_reason", "stop"}}}}}).toJson();
    fake.route("POST", "/v1/chat/completions", HttpResponse(200, "application/json", body));
    ASSERT_TRUE(review());
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(log.count("Recovered OpenAI analysis JSON from reasoning metadata.\n"), 1);
    // From here on a recovered review counts like a normal one: it is saved, uploaded and shown.
    EXPECT_TRUE(QFile::exists(reviewFile(commitId)));
    EXPECT_TRUE(view->toPlainText().contains("Critical security issues found"));
}

TEST_F(ReviewPanelTest, TheCollaborationServersReviewIsShownAsTextWithItsStatus) {
    // Without a provider the diff goes to the collaboration server itself, at /analyze_commit.
    setAi("ai_model", "");
    fake.route("POST", "/analyze_commit",
               HttpResponse(200, "application/json", R"({"security":[],"optimization":[],"security_status":"Warning"})"));
    ASSERT_TRUE(review());
    // An empty security list still gives a line, so the user can tell a clean result from no
    // result. The status goes to the label and its colour, not into this text.
    EXPECT_EQ(view->toPlainText(), "Security: Nothing to report\n");
    EXPECT_EQ(status->text(), "Security Status: Warning");
    EXPECT_EQ(status->styleSheet(), "color: orange;");
    // The body is compared as a whole: the diff and nothing else, so neither a key nor the account
    // code goes along.
    EXPECT_EQ(QJsonDocument::fromJson(requestsTo("/analyze_commit").value(0).body).object(), (QJsonObject{{"diff", diff}}));
    // This path differs from the provider reviews: the result is shown but neither saved nor
    // uploaded.
    EXPECT_FALSE(QFile::exists(reviewFile(commitId)));
    EXPECT_TRUE(requestsTo("/api/ai-analysis/upload").isEmpty());
}

TEST_F(ReviewPanelTest, AnUntrustedCertificateAbortsTheReview) {
    QTemporaryDir caFolder;
    // The certificate comes from an authority made for this test, and nothing here tells the
    // client about it, so the handshake has to fail.
    brantel::test::TestCa ca(caFolder.path());
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    HttpFake tls(ca.serverConfiguration(), true);
    ASSERT_TRUE(tls.listen());
    tls.route("POST", "/v1/chat/completions", HttpResponse(200, "application/json", chatReply(criticalReview)));
    // Set after the panel was built and still used, so the address is read for each request and
    // not kept from the start.
    brantel::settingsDocument.setString("openai_base_url", brantel::toStr(tls.baseUrl()));
    ASSERT_TRUE(review());
    EXPECT_EQ(log.count("A network error occured, invalid ssl\n"), 1);
    EXPECT_TRUE(view->toPlainText().startsWith("Failed to analyze commit diff.\n\n")) << view->toPlainText().toStdString();
    // That word belongs to the time-out message; a rejected certificate must not be explained to
    // the user as slowness.
    EXPECT_FALSE(view->toPlainText().contains("analysis_timeout_ms"));
    EXPECT_FALSE(QFile::exists(reviewFile(commitId)));
}

TEST_F(ReviewPanelTest, ASupersededReviewChangesNothing) {
    HttpResponse slow;
    slow.neverAnswer = true;
    fake.route("POST", "/v1/chat/completions", slow);
    panel->requestSecurityAnalysis();
    // The first request has to be at the server before the second review starts, or there would be
    // no running request to supersede.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo("/v1/chat/completions").isEmpty(); }, 10000));
    setAi("ai_model", "Claude");
    fake.route("POST", "/v1/messages", HttpResponse(200, "application/json", claudeReply(criticalReview)));
    ASSERT_TRUE(review());
    // Ending the first request also finishes its reply. Waiting for that makes the two checks
    // below cover the old reply's handling: no failure text over the new review, and no box.
    ASSERT_TRUE(repliesHandled()) << "the superseded request has ended";
    EXPECT_TRUE(view->toPlainText().contains("Critical security issues found")) << view->toPlainText().toStdString();
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(ReviewPanelTest, WithoutKeyAddressOrServerNothingIsSentAndTheUserIsTold) {
    struct Row {
        const char* provider;
        const char* key;
        const char* value;
        const char* boxTitle;
        const char* text; // box text, or the view's when there is no box
    };
    // A key of two blanks counts as no key, like the empty one in the next row.
    const Row rows[] = {
        {"OpenAI", "openai_key", "  ", "OpenAI", "OpenAI API key is not configured in Global Settings -> AI."},
        {"Claude", "claude_key", "", "Claude", "Claude API key is not configured in Global Settings -> AI."},
        {"Llama Server", "local_llm_address", "", "", "Llama server address not defined, please set at Settings->Credentials->AI\n"},
    };
    // Taken after SetUp()'s own fetch, so the comparison at the end covers just what this test
    // sets off.
    const qsizetype before = fake.requests().size();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.provider);
        setAi("ai_model", row.provider);
        setAi(row.key, row.value);
        prompts.shown.clear();
        // The checks follow without a wait, so a missing setting has to be reported before this
        // call returns.
        panel->requestSecurityAnalysis();
        if (QByteArray(row.boxTitle).isEmpty()) {
            EXPECT_EQ(view->toPlainText(), row.text);
            EXPECT_TRUE(prompts.shown.isEmpty());
        } else {
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown.first().title, row.boxTitle);
            EXPECT_EQ(prompts.shown.first().text, row.text);
        }
    }
    // A key goes only to https or a loopback address.
    setAi("ai_model", "OpenAI");
    // The first row blanked the key. It has to be back, or the missing key would be reported and
    // the address not examined.
    setAi("openai_key", reviewKey);
    // Plain http to a host that is not this machine. Names under .invalid are reserved and do not
    // resolve, so even a request sent by mistake would reach nobody.
    brantel::settingsDocument.setString("openai_base_url", "http://example.invalid");
    prompts.shown.clear();
    panel->requestSecurityAnalysis();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.first().title, "OpenAI");
    EXPECT_TRUE(prompts.shown.first().text.contains("https"));
    // No collaboration server: said in the view when asked by hand.
    setAi("ai_model", "");
    brantel::collaborationServerBaseUrl = "";
    panel->requestSecurityAnalysis();
    EXPECT_TRUE(view->toPlainText().contains("no collaboration server is configured"));
    ASSERT_TRUE(repliesHandled()) << "a request sent would have reached the server";
    // Covers the rows and the two cases after them. Requests to other hosts do not show in this
    // count; for those the box texts speak.
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(ReviewPanelTest, StoredReviewsAreFetchedInOrderIntoTheViewAndTheChat) {
    const QJsonObject first{{"security", QJsonArray{QJsonObject{{"issue", "First finding"}, {"description", "d"}, {"severity", "Low"}}}},
                            {"optimization", QJsonArray{}},
                            {"security_status", "Warning"}};
    const QJsonObject second{{"security", QJsonArray{QJsonObject{{"issue", "Second finding"}, {"description", "d"}, {"severity", "High"}}}},
                             {"optimization", QJsonArray{}},
                             {"security_status", "Critical"}};
    // The records differ in their extra fields, timestamp in one and tokens in the other, so
    // neither may be required. They also name the fixture's commit while the panel asks for
    // another, and are shown all the same.
    const QJsonArray records{QJsonObject{{"commit_id", commitId}, {"analysis", first}, {"sender", "a"}, {"timestamp", "t"}},
                             QJsonObject{{"commit_id", commitId}, {"analysis", second}, {"sender", "b"}, {"tokens", 150}}};
    fake.route("POST", "/api/ai-analysis", HttpResponse(200, "application/json", QJsonDocument(records).toJson()));
    const QString other = "0123456789abcdef0123456789abcdef01234567";
    // The commit is set before the diff, because the new diff starts the fetch and the fetch takes
    // the commit id that is set at that moment.
    panel->setCommitDetails(repository.path(), "0123", other, "Ada", "ada@x", "m", {}, 0);
    panel->setDiffText(diff + "+more\n", repository.path());
    // The later record is waited for; once it is in the view, the first has to be there too, and
    // their positions can be compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->toPlainText().contains("Second finding"); }, 20000));
    const QString text = view->toPlainText();
    EXPECT_LT(text.indexOf("First finding"), text.indexOf("Second finding"));
    const QJsonObject fetch = QJsonDocument::fromJson(requestsTo("/api/ai-analysis").last().body).object();
    EXPECT_EQ(fetch["commit_id"].toString(), other);
    EXPECT_EQ(fetch["sender"].toString(), "ada@x");
    EXPECT_EQ(fetch["activation_code"].toString(), reviewAccountCode);
    // The chat is a window of its own and not a child of the panel, so it is looked up among the
    // top-level widgets.
    brantel::collab::DiscussionChatWidget* chat = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<brantel::collab::DiscussionChatWidget*>(widget))
            chat = found;
    }
    ASSERT_NE(chat, nullptr);
    // One message for each record, in the order of the server's list.
    ASSERT_EQ(chat->messageCount(), 2);
    EXPECT_TRUE(chat->messageText(0).startsWith("AI Review\n"));
    EXPECT_TRUE(chat->messageText(0).contains("First finding"));
    EXPECT_TRUE(chat->messageText(1).contains("Second finding"));
}

TEST_F(ReviewPanelTest, AFetchAnsweredAfterTheUserMovedOnOrNotAnArrayShowsNothing) {
    fake.route("POST", "/api/ai-analysis",
               HttpResponse(200, "application/json",
                            QJsonDocument(QJsonArray{QJsonObject{{"analysis", QJsonDocument::fromJson(criticalReview).object()}}}).toJson()));
    panel->setDiffText(diff + "+late\n", repository.path());
    // Follows the diff with no event loop in between, so the answer to the fetch just started
    // cannot be handled before the commit has changed: it is late on every run.
    panel->setCommitDetails(repository.path(), "fed", "fedcba9876543210fedcba9876543210fedcba98", "Ada", "ada@x", "m", {}, 0);
    // SetUp()'s fetch and the late one make two; a further fetch would do no harm here, hence no
    // exact count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("/api/ai-analysis").size() >= 2; }, 10000));
    ASSERT_TRUE(repliesHandled()) << "the fetches' answers have arrived";
    EXPECT_TRUE(view->toPlainText().isEmpty()) << view->toPlainText().toStdString();

    // Valid JSON with status 200, but an object where a list is expected.
    fake.route("POST", "/api/ai-analysis", HttpResponse(200, "application/json", R"({"error":"no such commit"})"));
    panel->setDiffText(diff + "+again\n", repository.path());
    // The debug line proves that the answer was handled; an empty view before that would say
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The same lock as in the handler, which may append while this thread searches the
            // list.
            std::lock_guard<std::mutex> guard(reviewDebugMutex);
            return reviewDebugLines.contains("Unexpected response format");
        },
        10000));
    EXPECT_TRUE(view->toPlainText().isEmpty());
}

// The review keeps its file's name at the top of the work tree, out of git's view as the tree's
// file is (info/exclude): the Add dialog and a clean-tree check never meet it.
TEST_F(ReviewPanelTest, TheSavedReviewStaysOutOfGitsView) {
    // Makes the folder a git repository after the panel was given its path; the other tests of
    // this fixture save their reviews in a plain folder.
    brantel::test::RepoBuilder repo(repository.path());
    repo.file("k.c", "a\n").commitAll("first");
    fake.route("POST", "/v1/chat/completions", HttpResponse(200, "application/json", chatReply(criticalReview)));
    ASSERT_TRUE(review());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(reviewFile(commitId)); }, 10000));
    // With all untracked files asked for, empty output means that the review is not listed and
    // that k.c is unchanged.
    EXPECT_EQ(brantel::test::runGit(repository.path(), {"status", "--porcelain", "--untracked-files=all"}).out, "");
    // With -v git prints the file that holds the matching rule first. It tells info/exclude from a
    // .gitignore, which would itself be a change in the work tree.
    const QString why =
        brantel::test::runGit(repository.path(), {"check-ignore", "-v", "." + commitId + "-analysis-ai.json"}).out;
    EXPECT_TRUE(why.startsWith(".git/info/exclude:")) << why.toStdString();
}

TEST_F(ReviewPanelTest, StagedChangesAreSavedButNeitherUploadedNorFetchedAndABadIdWritesNothing) {
    fake.route("POST", "/v1/chat/completions", HttpResponse(200, "application/json", chatReply(criticalReview)));
    // Compared with the count at the end, so the fetch from SetUp() is not taken for one made for
    // the staged changes.
    const int fetchesBefore = requestsTo("/api/ai-analysis").size();
    panel->setCommitDetails(repository.path(), "", "00000000", "Ada", "ada@x", "", {}, 0);
    panel->setDiffText(diff + "+staged\n", repository.path());
    ASSERT_TRUE(review());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(reviewFile("00000000")); }, 10000));
    // The file is written by now, but an upload could still be under way, and its absence counts
    // only after this wait.
    ASSERT_TRUE(repliesHandled()) << "an upload or a fetch sent would have reached the server";
    EXPECT_TRUE(requestsTo("/api/ai-analysis/upload").isEmpty());
    EXPECT_EQ(requestsTo("/api/ai-analysis").size(), fetchesBefore);

    // The review is tried from a folder below the repository, so that a path leading upwards would
    // end inside the temporary folder, where the checks can see it.
    QDir(repository.path()).mkpath("sub");
    panel->setCommitDetails(repository.path() + "/sub", "x", "../x", "Ada", "ada@x", "", {}, 0);
    panel->setDiffText(diff + "+bad id\n", repository.path() + "/sub");
    view->clear();
    ASSERT_TRUE(review());
    // A bad id stops the writing and not the review: the user still gets the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->toPlainText().contains("Critical security issues found"); }, 10000));
    ASSERT_TRUE(repliesHandled());
    EXPECT_FALSE(QFile::exists(repository.path() + "/.x-analysis-ai.json"));
    // File names are a dot, the id and a suffix, so "../x" joined as it stands gives
    // ".../x-analysis-ai.json" below sub. The check before this one covers the name that would
    // result if the id's upward step were followed.
    EXPECT_FALSE(QFile::exists(repository.path() + "/sub/.../x-analysis-ai.json"));
    // The one file is the review of the staged changes from the first half.
    EXPECT_EQ(QDir(repository.path()).entryList({"*analysis-ai.json*"}, QDir::Hidden | QDir::Files).size(), 1);
}

TEST_F(ReviewPanelTest, WithoutALocalModelTheViewSaysSo) {
    setAi("ai_model", "Local Llama");
    setAi("guff_file", "/nonexistent/model.gguf");
    panel->requestSecurityAnalysis();
    // Read directly after the call: a missing model is noticed without starting a worker.
    EXPECT_EQ(view->toPlainText(), brantel::ai::AIProcessor::notLoadedText());
}

using brantel::test::LocalModelTest;

// The real local model: the review runs on a worker while the GUI thread's timers fire, and the
// pieces reach the view in the order they were made. Greedy: sampled, the tiny model ends its
// reply at the first token now and then (about one turn in seventy), and then no piece is made.
TEST_F(LocalModelTest, ALocalReviewStreamsFromAWorkerInOrder) {
    setBackend("CPU");
    useModel(brantel::tools::TinyGgufEnding::ByChance, 2048);
    Vantorel::DicVar* ai = brantel::credentialsDocument.getVar("AI");
    ai->get("temperature")->setString("0");
    ai->get("ai_model")->setString("Local Llama");
    ai->get("auto_commit_ai_on_diff")->setString("false");
    // The mutex, the lists and the flags are locals that the worker reaches by reference, so the
    // reply function has to be taken off before they go out of scope.
    std::mutex mutex;
    QStringList pieces;
    QString answer;
    std::atomic<bool> done{false};
    std::atomic<bool> onWorker{false};
    // Wraps the real model and does not replace it: each piece is recorded and then passed on, so
    // the panel gets what it would get without the test.
    brantel::ai::AIProcessor::setReplyFunction([&](const brantel::ai::ModelRequest& request) {
        onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        brantel::ai::ModelRequest recorded = request;
        // forward is a copy of the panel's callback. The recorded request gets the new callback
        // while the old one is still called from inside it.
        recorded.onToken = [&, forward = request.onToken](const QString& piece) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                pieces.append(piece);
            }
            forward(piece);
        };
        const brantel::ai::ModelAnswer result = brantel::ai::AIProcessor::askLocalModel(recorded);
        {
            std::lock_guard<std::mutex> guard(mutex);
            answer = result.text;
        }
        // Set last, after the answer has been stored, so whoever sees it true finds the answer
        // complete.
        done = true;
        return result;
    });
    QTemporaryDir repository;
    CommitInspectorWidget panel;
    panel.setDiffText("diff --git a/a.c b/a.c\n@@ -1 +1 @@\n-a\n+b\n", repository.path());
    auto* view = panel.findChild<QTextEdit*>("textEditAnalysis");
    int ticks = 0;
    QTimer timer;
    // Counts just until the reply is done. A tick therefore means that the GUI thread ran its
    // event loop while the model was working.
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks += done ? 0 : 1; });
    timer.start(1);
    panel.requestSecurityAnalysis();
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 120000);
    // Before the ASSERT, which returns from the test on failure and would leave behind a function
    // that refers to dead locals.
    brantel::ai::AIProcessor::setReplyFunction({});
    ASSERT_TRUE(finished);
    EXPECT_TRUE(onWorker);
    EXPECT_GT(ticks, 0);
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_FALSE(pieces.isEmpty());
    // The pieces joined in the order recorded give the full answer, so none is missing, doubled or
    // out of place.
    EXPECT_EQ(pieces.join(QString()), answer);
    // Every piece was queued before the turn ended; the view shows them once they are delivered.
    if (brantel::ai::LlamaModel::extractCodeBlocks(answer).isEmpty()) {
        // Compared just for an answer without code blocks, since such blocks change what the view
        // holds at the end. The wait is needed because done is set on the worker, before the GUI
        // thread has handled the last pieces.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->toPlainText() == answer; }, 10000))
            << view->toPlainText().toStdString();
    }
}

// A local review that a newer review replaced delivers nothing: neither its pieces nor its end.
TEST_F(LocalModelTest, ASupersededLocalReviewLeavesNoPiece) {
    setBackend("CPU");
    useModel(brantel::tools::TinyGgufEnding::Always, 2048);
    Vantorel::DicVar* ai = brantel::credentialsDocument.getVar("AI");
    ai->get("ai_model")->setString("Local Llama");
    ai->get("auto_commit_ai_on_diff")->setString("false");
    // Holds the worker until the second review has taken over, so its piece and its answer are
    // late on every run.
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    brantel::ai::AIProcessor::setReplyFunction([&](const brantel::ai::ModelRequest& request) {
        while (!release)
            QThread::msleep(5);
        request.onToken(QStringLiteral("stale piece"));
        done = true;
        // The answer contains a code block, different from the piece, so a late end would show in
        // the view as well as a late piece.
        return brantel::ai::ModelAnswer{brantel::ai::ModelAnswer::Answered, QStringLiteral("```\nstale block\n```")};
    });
    QTemporaryDir repository;
    CommitInspectorWidget panel;
    panel.setDiffText("diff --git a/a.c b/a.c\n@@ -1 +1 @@\n-a\n+b\n", repository.path());
    auto* view = panel.findChild<QTextEdit*>("textEditAnalysis");
    panel.requestSecurityAnalysis();
    // The second review has no address and so ends with a message before the call returns. That
    // gives a fixed text to compare with, without a server.
    ai->get("ai_model")->setString("Llama Server");
    ai->get("local_llm_address")->setString("");
    panel.requestSecurityAnalysis();
    // Taken while the worker is still held, so it shows the second review alone.
    const QString shown = view->toPlainText();
    release = true;
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
    // Nothing signals that a delivery was dropped, so the event loop gets a moment in which a
    // queued piece or end would reach the view.
    QTest::qWait(100);
    brantel::ai::AIProcessor::setReplyFunction({});
    ASSERT_TRUE(finished);
    EXPECT_EQ(shown, "Llama server address not defined, please set at Settings->Credentials->AI\n");
    EXPECT_EQ(view->toPlainText(), shown);
}

} // namespace
