/*
 * Runs whole reviews through CommitInspectorWidget against a real llama-server process and checks
 * what is shown, saved and uploaded. startWith() has to come first in each test: it starts the
 * servers, writes the settings files, loads them and only then builds the panel. A review then
 * goes from the panel to the model, and its result to the text view, a file in the repository
 * folder and the fake collaboration server. One test fixes the answer with a grammar and compares
 * it exactly; the other takes what the model wrote and compares the panel's results with the
 * recorded answer.
 */
#include "CommitInspectorWidget.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

#include "AppData.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "LlamaServer.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TinyGguf.h"

using brantel::ai::CommitInspectorWidget;
using brantel::test::HttpResponse;

namespace {

// One line without backslashes, so that grammarFor() has just the quotes to escape. All fields are
// filled where the panel's text is checked: the status gives the headline, severity and issue give
// the finding's line.
const QByteArray serverReview =
    R"({"security":[{"issue":"Hard-coded key","description":"The diff adds a key","severity":"High"}],"optimization":[],"security_status":"Critical"})";
// Used for both the OpenAI and the Claude setting; the OpenAI test looks for it in the
// authorization header.
const char* const serverKey = "only-for-the-review-test";

// A GBNF grammar whose only sentence is the text.
QString grammarFor(const QByteArray& text) {
    // Backslashes go first, because escaping the quotes adds new ones. {"a"} becomes {\"a\"}; in
    // the other order the added backslash would be doubled to \\" and the quote would end the
    // grammar's string early.
    QString escaped = QString::fromUtf8(text);
    escaped.replace("\\", "\\\\").replace("\"", "\\\"");
    return "root ::= \"" + escaped + "\"";
}

// The real llama-server with a tiny model as the Llama Server, OpenAI and Claude peer; a fake
// collaboration server records the uploads.
class ReviewServerTest : public ::testing::Test {
protected:
    // The server's arguments differ by test: a grammar, or none for the schema of the request.
    void startWith(const QStringList& arguments) {
        modelPath = models.filePath("tiny.gguf").toStdString();
        std::string error;
        // The model is written before the server starts, since the server gets its path as an
        // argument. A failed ASSERT leaves startWith() at once, with no panel built.
        ASSERT_TRUE(brantel::tools::writeTinyGguf(modelPath, brantel::tools::TinyGgufOptions{}, &error)) << error;
        QString failure;
        ASSERT_TRUE(server.start(QString::fromStdString(modelPath),
                                 QStringList{"--ctx-size", "8192"} + arguments,
                                 &failure))
            << failure.toStdString();
        ASSERT_TRUE(collaboration.listen());
        collaboration.route("POST", "/api/ai-analysis", HttpResponse(200, "application/json", "[]"));
        collaboration.route("POST", "/api/ai-analysis/upload", HttpResponse(200, "application/json", "{}"));
        // The OpenAI path goes through the fake, which records what the server answered.
        collaboration.routePassThrough("/v1/", server.baseUrl());
        // Claude goes straight to llama-server while OpenAI goes to the fake and is passed on, so
        // the recorded exchange that the second test reads is the OpenAI one.
        write("settings.json", QJsonObject{{"collaboration_server_url", collaboration.baseUrl()},
                                           {"openai_base_url", collaboration.baseUrl()},
                                           {"anthropic_base_url", server.baseUrl()}});
        // With auto_commit_ai_on_diff off, the tests start their reviews themselves through
        // requestSecurityAnalysis().
        write("credentials.json",
              QJsonObject{{"AI", QJsonObject{{"openai_key", serverKey},
                                             {"claude_key", serverKey},
                                             {"auto_commit_ai_on_diff", "false"},
                                             {"local_llm_address", server.baseUrl() + "/v1/chat/completions"}}}});
        write("account.json", QJsonObject{{"email", "ada@x"}, {"activation_code", "code-1"}});
        // The stores read the three files just written, and the panel is built on the loaded
        // values, so this order matters.
        brantel::loadSettingsStores();
        panel = std::make_unique<CommitInspectorWidget>();
        panel->setCommitDetails(repository.path(), "c0ffee", commitId, "Ada", "ada@x", "m", {}, 0);
        // The commit details are set before the diff, so that the work a new diff sets off already
        // knows its commit.
        panel->setDiffText("diff --git a/k.c b/k.c\n@@ -1 +1 @@\n-a\n+key = 1\n", repository.path());
        view = panel->findChild<QTextEdit*>("textEditAnalysis");
    }

    // The name is appended without a separator, so appDataFolder() has to end in one. A failed
    // ASSERT leaves this helper alone; the caller goes on with the test marked as failed.
    static void write(const char* name, const QJsonObject& content) {
        const QString folder = QString::fromUtf8(brantel::appDataFolder().c_str());
        QDir().mkpath(folder);
        QFile out(folder + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(content).toJson());
    }
    int uploads() const {
        int n = 0;
        for (const auto& request : collaboration.requests())
            n += request.path == "/api/ai-analysis/upload" ? 1 : 0;
        return n;
    }
    // Each match overwrites the one before, so the latest upload remains; without an upload the
    // object is empty.
    QJsonObject lastUpload() const {
        QJsonObject found;
        for (const auto& request : collaboration.requests()) {
            if (request.path == "/api/ai-analysis/upload")
                found = QJsonDocument::fromJson(request.body).object();
        }
        return found;
    }
    // A missing file gives an empty object, which the cut-off case below uses as its sign that
    // nothing was saved.
    QJsonObject savedReview() const {
        QFile file(repository.path() + "/." + commitId + "-analysis-ai.json");
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    // Runs a review with the provider and waits for its upload.
    void reviewWith(const char* provider) {
        // Changes the loaded document and not the file, so the next request sees the new provider
        // without a reload.
        brantel::credentialsDocument.getVar("AI")->get("ai_model")->setString(provider);
        // Counted before the request, so that in a test with several reviews the wait ends at this
        // one's upload and not at an earlier one. A message box ends the wait too: a failed review
        // is then reported by its text at once and not after three minutes.
        const int before = uploads();
        view->clear();
        panel->requestSecurityAnalysis();
        ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() > before || !prompts.shown.isEmpty(); }, 180000))
            << view->toPlainText().toStdString();
        ASSERT_TRUE(prompts.shown.isEmpty()) << prompts.shown.first().text.toStdString();
    }

    // Members are destroyed in reverse order: the panel goes before the two servers it talks to,
    // and the application and the temporary home go last. view belongs to the panel and is not
    // deleted here.
    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    QTemporaryDir models;
    QTemporaryDir repository;
    std::string modelPath;
    brantel::test::LlamaServer server;
    brantel::test::HttpFake collaboration;
    const QString commitId = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";
    std::unique_ptr<CommitInspectorWidget> panel;
    QTextEdit* view = nullptr;
};

TEST_F(ReviewServerTest, AGrammarFixedReviewThroughLlamaServerAndClaude) {
    // The grammar allows a single sentence, so even a model with random weights has to answer with
    // serverReview, and the results can be compared as a whole.
    startWith({"--grammar", grammarFor(serverReview)});
    const QJsonObject expected = QJsonDocument::fromJson(serverReview).object();
    for (const char* provider : {"Llama Server", "Claude"}) {
        SCOPED_TRACE(provider);
        reviewWith(provider);
        // Read without a further wait once the upload has arrived, so the panel has to save the
        // review before it uploads it.
        EXPECT_EQ(savedReview(), expected);
        EXPECT_TRUE(view->toPlainText().contains("Critical security issues found")) << view->toPlainText().toStdString();
        EXPECT_TRUE(view->toPlainText().contains("High: Hard-coded key"));
        const QJsonObject upload = lastUpload();
        EXPECT_EQ(upload["analysis"].toObject(), expected);
        EXPECT_EQ(upload["commit_id"].toString(), commitId);
        EXPECT_FALSE(upload.contains("tokens"));
    }
}

// The server builds a grammar from the request's schema (with its own chat template: the model's
// would put the template's prompt into the grammar). What the random model writes under it is
// what the panel shows: the review when it closed the object, else the token-limit failure.
TEST_F(ReviewServerTest, ASchemaBoundReviewThroughOpenAiIsWhatTheServerAnswered) {
    startWith({"--no-jinja"});
    brantel::credentialsDocument.getVar("AI")->get("ai_model")->setString("OpenAI");
    panel->requestSecurityAnalysis();
    // Either outcome ends the wait, since a random model may close the object or run into the
    // token limit. Which one it was is decided below from the recorded answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() > 0 || !prompts.shown.isEmpty(); }, 180000))
        << view->toPlainText().toStdString();
    ASSERT_FALSE(collaboration.exchanges().isEmpty());
    const auto& exchange = collaboration.exchanges().last();
    const QJsonObject sent = QJsonDocument::fromJson(exchange.request.body).object();
    EXPECT_TRUE(sent["response_format"]["json_schema"]["strict"].toBool());
    EXPECT_EQ(sent["max_completion_tokens"].toInt(), 1200);
    EXPECT_EQ(exchange.request.headers.value("authorization"), QByteArray("Bearer ") + serverKey);
    ASSERT_EQ(exchange.status, 200) << exchange.responseBody.toStdString();
    const QJsonObject answered = QJsonDocument::fromJson(exchange.responseBody).object();
    const QString content = answered["choices"][0]["message"]["content"].toString();
    const QJsonObject review = QJsonDocument::fromJson(content.toUtf8()).object();
    if (answered["choices"][0]["finish_reason"].toString() == "stop") {
        // Without this check an empty review would equal the empty object that savedReview()
        // returns for a missing file.
        ASSERT_FALSE(review.isEmpty()) << content.toStdString();
        EXPECT_EQ(savedReview(), review);
        EXPECT_EQ(lastUpload()["analysis"].toObject(), review);
        EXPECT_TRUE(prompts.shown.isEmpty());
    } else {
        // Cut off inside the object: no review, the failure shown.
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown.first().title, "OpenAI Error");
        EXPECT_TRUE(prompts.shown.first().text.startsWith("Failed to parse OpenAI analysis JSON: "))
            << prompts.shown.first().text.toStdString();
        EXPECT_TRUE(savedReview().isEmpty());
        EXPECT_EQ(uploads(), 0);
    }
}

} // namespace
