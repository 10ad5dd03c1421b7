/*
 * Runs the commit panel's three HTTP providers against a real llama-server and checks both ends:
 * the request that left the panel, and the text or box the user sees. The fixture's constructor
 * writes a small model. Each test then calls startServer with its own server flags, which starts
 * the server, puts the recording proxy in front, points the settings at the proxy and only then
 * builds the panel. A test changes the shared settings, calls requestCommitMessage, waits by
 * running the Qt event loop, and compares the recorded exchange with the editor and with
 * prompts.shown. The panel and editor pointers are null until startServer has run.
 */
#include "CommitInspectorWidget.h"
#include "CommitMessageReply.h"
#include "AiRequestSettings.h"
#include "CommitMessageStyle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "AiTestSupport.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "LlamaServer.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"
#include "TinyGguf.h"

using brantel::ai::CommitInspectorWidget;

// Named, not anonymous: the test sources of one program compile in shared batches.
namespace commit_message_server_test {

// Serves both as the server's --api-key and as the stored key of OpenAI and Claude, so one server
// can answer for either. It must differ from "wrong-key", or the refusal checks would get accepted
// requests.
const QString serverKey = QStringLiteral("only-for-this-composer-test");
const QString fixedMessage = QStringLiteral("fix: tidy the parser");

// The panel against the real llama-server, seen through a pass-through route that records what
// goes out and what comes back. The server plays the Llama server, OpenAI and Anthropic.
class CommitMessageServerTest : public ::testing::Test {
protected:
    CommitMessageServerTest() {
        // The intervals belong to the widget class, not to one panel, so they are set before
        // startServer builds the panel and reset in the destructor for the tests that follow.
        CommitInspectorWidget::setIntervalsForTesting({600000, 0, 0});
        brantel::loadSettingsStores();
        modelPath = models.filePath("tiny.gguf");
        std::string error;
        // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(brantel::tools::writeTinyGguf(modelPath.toStdString(), brantel::tools::TinyGgufOptions{}, &error))
            << error;
    }
    ~CommitMessageServerTest() override { CommitInspectorWidget::setIntervalsForTesting({}); }

    // The order matters: the proxy needs the server's address for its route, the settings need the
    // proxy's address, and the panel comes last so that it is built with these settings in place.
    void startServer(QStringList arguments) {
        // Without the Jinja templates the tiny model's vocabulary serves OpenAI's JSON schema.
        arguments << "--seed" << "7" << "--no-jinja";
        QString error;
        ASSERT_TRUE(server.start(modelPath, arguments, &error)) << error.toStdString();
        ASSERT_TRUE(proxy.listen());
        // One route at the root carries both /v1/chat/completions and /v1/messages, so the
        // recorded path shows which API the panel chose.
        proxy.routePassThrough("/", server.baseUrl());
        setAi("auto_commit_ai_on_diff", "false");
        // The Llama server setting holds the whole endpoint, while the OpenAI and Anthropic
        // settings below hold only a base to which the panel adds the path.
        setAi("local_llm_address", (proxy.baseUrl() + "/v1/chat/completions").toUtf8().constData());
        setAi("openai_key", serverKey.toUtf8().constData());
        setAi("claude_key", serverKey.toUtf8().constData());
        setAi("model_name", "tiny");
        brantel::settingsDocument.setString("openai_base_url", proxy.baseUrl().toUtf8().constData());
        brantel::settingsDocument.setString("anthropic_base_url", proxy.baseUrl().toUtf8().constData());
        panel = std::make_unique<CommitInspectorWidget>();
        // The tests count exchanges and read the last one, so a request the panel began by itself
        // would upset both.
        panel->setAutomaticAiAllowed(false);
        panel->showCommitEditor(true);
        panel->setDiffText(diff, repository.path());
        // The panel owns the editor; this pointer is valid only as long as that panel lives.
        editor = panel->findChild<QTextEdit*>(QStringLiteral("textEditMessage"));
    }
    static void setAi(const char* key, const char* value) {
        brantel::credentialsDocument.getVar("AI")->get(key)->setString(value);
    }
    // Builds a grammar whose root is one quoted literal, so the model can answer with nothing but
    // that text. For example, fix: a becomes root ::= "fix: a".
    static QString grammarFor(const QString& text) {
        QString escaped = text;
        // Backslashes are doubled first. Done later, that step would also double the ones added
        // for quotes and line breaks, and the grammar would spell a different text.
        escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
        return QStringLiteral("root ::= \"") + escaped + QLatin1Char('"');
    }
    // The editor's text once the typing has settled, or the last box.
    bool waitForOutcome(qsizetype exchanges, qsizetype boxes) {
        // The caller takes both counts before its request. This can return while the message is
        // still being typed, so a caller that needs the whole text must settle on it afterwards.
        return QTest::qWaitFor(
            [&] {
                // Until a new exchange is recorded, whatever the editor or the boxes hold belongs
                // to an earlier request.
                if (proxy.exchanges().size() <= exchanges)
                    return false;
                // A new box ends the wait at once. Editor text counts only when it is not empty,
                // not the "old" placed there by the test, and free of "...".
                return prompts.shown.size() > boxes ||
                       (!editor->toPlainText().isEmpty() && editor->toPlainText() != "old" &&
                        !editor->toPlainText().contains("..."));
            },
            120000);
    }
    // Events without pauses: the typing timer may then type a long answer quickly.
    bool settle(const QString& text) {
        QElapsedTimer clock;
        clock.start();
        while (editor->toPlainText() != text && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Compares once more, so running out of the 60 seconds gives false and a match on the last
        // pass still gives true.
        return editor->toPlainText() == text;
    }
    // Until the generated message is typed whole.
    void waitForTyping() { ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->typingMessage(); }, 60000)); }
    // Needs at least one recorded exchange, since last() must not be called on an empty list.
    const brantel::test::HttpExchange& lastExchange() const { return proxy.exchanges().last(); }
    // A body that is not a JSON object gives an empty object, so a later toInt() reads 0 and the
    // comparison fails without a crash.
    static QJsonObject bodyOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

    // Members are destroyed in reverse order, so the panel goes before the proxy and server it
    // talks to, then app, and the temporary home last.
    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    QTemporaryDir models;
    QTemporaryDir repository;
    QString modelPath;
    brantel::test::LlamaServer server;
    brantel::test::HttpFake proxy;
    std::unique_ptr<CommitInspectorWidget> panel;
    QTextEdit* editor = nullptr;
    // The %1 and %2 are there on purpose: a prompt built with a later QString::arg call would
    // replace them, and the check that the prompt ends with this diff would fail.
    const QString diff = QStringLiteral("diff --git a/p.c b/p.c\n@@ -1 +1 @@\n-old\n+tidy %1 and %2\n");
};

// Three stages share one panel: a normal answer, an answer cut at the limit, and a stopped server.
// No box may appear before the last stage, which waits for prompts.shown to stop being empty.
TEST_F(CommitMessageServerTest, TheLlamaServerPathInEveryStyle) {
    startServer({"--grammar", grammarFor(fixedMessage)});
    // Each style with the token limit its request must carry.
    const std::pair<const char*, int> styles[] = {{"one_liner", 256}, {"medium", 1200}, {"extended", 1800}};
    for (const auto& [style, tokens] : styles) {
        SCOPED_TRACE(style);
        setAi("commit_message_style", style);
        // Each round ends with the same message, so without this reset settle would return at once
        // on the text of the round before.
        editor->setPlainText("old");
        panel->requestCommitMessage("Llama Server");
        ASSERT_TRUE(settle(fixedMessage)) << editor->toPlainText().toStdString();
        const brantel::test::HttpExchange& exchange = lastExchange();
        EXPECT_EQ(exchange.request.path, "/v1/chat/completions");
        EXPECT_EQ(exchange.status, 200);
        const QJsonObject body = bodyOf(exchange.request.body);
        EXPECT_EQ(body.value("max_tokens").toInt(), tokens);
        EXPECT_EQ(body.value("model").toString(), "tiny");
        // startServer stored keys for the other providers; none of them may travel to the Llama
        // server.
        EXPECT_FALSE(exchange.request.headers.contains("authorization"));
        EXPECT_TRUE(body.value("messages").toArray().last().toObject().value("content").toString().endsWith(diff));
    }
    EXPECT_TRUE(prompts.shown.isEmpty());

    // A model that never stops ends at the one-liner limit: the text is kept, the limit logged.
    server.stop();
    brantel::test::LlamaServer endless;
    QString error;
    // "~" is no token of the model: the answer can never end.
    ASSERT_TRUE(endless.start(modelPath, {"--grammar", "root ::= \"fix: \" ([a-z] | \" \")+ \"~\"", "--no-jinja"}, &error))
        << error.toStdString();
    // This address skips the proxy, so requests from here on are not recorded and only the editor,
    // the log and the boxes can be checked.
    setAi("local_llm_address", (endless.baseUrl() + "/v1/chat/completions").toUtf8().constData());
    setAi("commit_message_style", "one_liner");
    brantel::test::EngineLogText log;
    editor->setPlainText("old");
    panel->requestCommitMessage("Llama Server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->toPlainText().size() > 20 || !prompts.shown.isEmpty(); }, 120000));
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(log.waitFor("Llama Server stopped because max_tokens was reached; generated commit message may be "
                            "incomplete."));
    EXPECT_TRUE(editor->toPlainText().startsWith("fix: ") || editor->toPlainText().startsWith("Fix: "))
        << editor->toPlainText().toStdString();

    // A stopped server: the "Llama Server" box, and the editor keeps its text.
    waitForTyping();
    endless.stop();
    // Set only after the typing has ended, as a typing timer still running would write over
    // "kept".
    editor->setPlainText("kept");
    QTest::qWait(50);
    panel->requestCommitMessage("Llama Server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.shown.isEmpty(); }, 30000));
    EXPECT_EQ(prompts.shown.last().title, "Llama Server");
    EXPECT_TRUE(prompts.shown.last().text.startsWith("Llama Server request failed.\n\n"))
        << prompts.shown.last().text.toStdString();
    EXPECT_EQ(editor->toPlainText(), "kept");
}

TEST_F(CommitMessageServerTest, OpenAiAndClaudePathsCarryTheKeyAndTheirBodies) {
    startServer({"--api-key", serverKey, "--grammar", grammarFor(fixedMessage)});
    // A right-click choice of "chatGPT" while the setting names the Llama server takes the
    // OpenAI path and leaves the setting.
    setAi("ai_model", "Llama Server");
    // Three styles times two providers make six requests on one panel, with the box and exchange
    // counts taken afresh before each.
    const std::pair<const char*, int> styles[] = {{"one_liner", 256}, {"medium", 1200}, {"extended", 1800}};
    for (const auto& [style, tokens] : styles) {
        for (const char* provider : {"chatGPT", "Claude"}) {
            SCOPED_TRACE(std::string(style) + " " + provider);
            setAi("commit_message_style", style);
            editor->setPlainText("old");
            const qsizetype boxes = prompts.shown.size();
            const qsizetype exchanges = proxy.exchanges().size();
            panel->requestCommitMessage(QString::fromLatin1(provider));
            ASSERT_TRUE(waitForOutcome(exchanges, boxes));
            const brantel::test::HttpExchange& exchange = lastExchange();
            const QJsonObject body = bodyOf(exchange.request.body);
            // Wrapped in QByteArray to compare the characters; == on two plain char pointers would
            // compare addresses.
            const bool openAi = QByteArray(provider) == "chatGPT";
            // What the recorded reply means, read as the panel reads it.
            const brantel::ai::CommitMessageReplyOutcome expected = brantel::ai::readCommitMessageReply(
                openAi ? "OpenAI" : "Claude", {false, false, {}, exchange.status, exchange.responseBody},
                brantel::ai::normalizeCommitMessageStyle(style), 120000);
            if (openAi) {
                EXPECT_EQ(exchange.request.path, "/v1/chat/completions");
                EXPECT_EQ(exchange.request.headers.value("authorization"), "Bearer " + serverKey.toUtf8());
                EXPECT_EQ(body.value("max_completion_tokens").toInt(), tokens);
                EXPECT_EQ(body.value("response_format").toObject().value("json_schema").toObject().value("name"),
                          "brantel_commit_message");
            } else {
                EXPECT_EQ(exchange.request.path, "/v1/messages");
                EXPECT_EQ(exchange.request.headers.value("x-api-key"), serverKey.toUtf8());
                EXPECT_EQ(exchange.request.headers.value("anthropic-version"), "2023-06-01");
                EXPECT_EQ(body.value("max_tokens").toInt(), tokens);
                EXPECT_FALSE(body.contains("temperature"));
            }
            EXPECT_EQ(exchange.status, 200) << exchange.responseBody.constData();
            // The schema binds OpenAI's answer, not the grammar: the model's own words, cleaned.
            if (expected.kind == brantel::ai::CommitMessageReplyOutcome::Message) {
                // The result is ignored here because the next line makes the same comparison and
                // prints both texts when they differ.
                settle(expected.message);
                EXPECT_EQ(editor->toPlainText().toStdString(), expected.message.toStdString());
            } else {
                ASSERT_GT(prompts.shown.size(), boxes);
                EXPECT_EQ(prompts.shown.last().text, expected.text);
            }
            if (!openAi) {
                // The Claude request is held by the server's grammar, so its message is known
                // exactly; for OpenAI only the agreement between reply and panel is checked.
                EXPECT_EQ(expected.message, fixedMessage);
            }
        }
    }
    EXPECT_EQ(brantel::toQString(brantel::credentialsDocument.getVar("AI")->get("ai_model")->getValue()),
              "Llama Server");

    // Wrong keys: each provider's own sentence.
    setAi("openai_key", "wrong-key");
    setAi("claude_key", "wrong-key");
    // "OpenAI" here and "chatGPT" above are two names that lead to the same provider.
    for (const char* provider : {"OpenAI", "Claude"}) {
        const qsizetype boxes = prompts.shown.size();
        panel->requestCommitMessage(QString::fromLatin1(provider));
        // Waiting for each box before the next request fixes their order, which the size() - 2 and
        // last() lookups below depend on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.shown.size() > boxes; }, 30000));
    }
    const auto& shown = prompts.shown;
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[shown.size() - 2].title, "OpenAI Error");
    EXPECT_TRUE(shown[shown.size() - 2].text.contains("OpenAI API key is invalid or not accepted by the selected project."))
        << shown[shown.size() - 2].text.toStdString();
    EXPECT_EQ(shown.last().title, "Claude Error");
    EXPECT_TRUE(shown.last().text.contains("Claude API key is invalid or not accepted."))
        << shown.last().text.toStdString();
    // Goes over the boxes of the whole test, so neither the accepted key nor the refused one may
    // have been shown at any point.
    for (const auto& box : shown)
        EXPECT_FALSE(box.text.contains("wrong-key") || box.text.contains(serverKey));
}

TEST_F(CommitMessageServerTest, AnOversizedDiffOverflowsThenSplitsPerPath) {
    const QString summary = QStringLiteral("- changed files");
    // A context of 12288 tokens, past the model's own 4096; the tokenizer takes about a token a
    // character.
    startServer({"--grammar", grammarFor(summary), "-c", "12288", "--override-kv", "llama.context_length=int:12288"});
    setAi("commit_message_style", "one_liner");
    setAi("context_size", "1000"); // chunks of 4000 characters
    QString big;
    // A file is a 21-character header and 120 lines of 32 characters, 3861 in all. Five files make
    // 19305 characters, past the 12288-token context at about a token a character, while one file
    // fits a 4000-character chunk and two do not.
    for (int file = 0; file < 5; ++file) {
        big += QStringLiteral("diff --git a/f%1 b/f%1\n").arg(file);
        for (int line = 0; line < 120; ++line)
            big += QLatin1Char('+') + QString(30, QLatin1Char('x')) + QLatin1Char('\n');
    }
    panel->setDiffText(big, repository.path());

    // Splitting off: the overflow text, the HTTP line and the hint, in the editor and a box.
    panel->requestCommitMessage("Llama Server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.shown.isEmpty(); }, 60000));
    // A copy, since the list of boxes may grow later.
    const QString overflow = prompts.shown[0].text;
    EXPECT_EQ(prompts.shown[0].title, "Llama Server");
    EXPECT_TRUE(overflow.startsWith("Llama Server reported that the AI request exceeded the model context length.\n"))
        << overflow.toStdString();
    EXPECT_TRUE(overflow.contains("\nHTTP: 400")) << overflow.toStdString();
    EXPECT_TRUE(overflow.endsWith("\n\nEnable Settings -> AI -> Context Limit to split large diffs and synthesize a "
                                  "commit message after this error."));
    EXPECT_EQ(editor->toPlainText(), overflow);

    // Splitting on, for each path: chunk requests with limit 700, one synthesis, the message.
    setAi("split_commit_message_on_context_error", "true");
    // The grammar gives chunk answers and the synthesis the same words, so only their token limits
    // tell the requests apart.
    const QString expected = brantel::ai::cleanGeneratedCommitMessage(summary);
    for (const char* provider : {"Llama Server", "OpenAI", "Claude"}) {
        SCOPED_TRACE(provider);
        const qsizetype before = proxy.exchanges().size();
        const qsizetype boxes = prompts.shown.size();
        editor->setPlainText("old");
        panel->requestCommitMessage(QString::fromLatin1(provider));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->toPlainText() == expected || prompts.shown.size() > boxes; },
                                    240000))
            << editor->toPlainText().toStdString();
        // The wait also ends on a new box; this reports that box's text as the reason.
        ASSERT_EQ(prompts.shown.size(), boxes) << prompts.shown.last().text.toStdString();
        int chunks = 0;
        int synthesis = 0;
        // Starts one past the earlier count to leave out the first request, the whole diff that
        // overflows. It carries the one-liner limit of 256 too and would be counted as a second
        // synthesis.
        for (qsizetype i = before + 1; i < proxy.exchanges().size(); ++i) {
            const QJsonObject body = bodyOf(proxy.exchanges()[i].request.body);
            const int limit = body.value(QByteArray(provider) == "OpenAI" ? "max_completion_tokens" : "max_tokens").toInt();
            // Each comparison adds 1 when true and 0 when false, so a request with any other limit
            // raises neither count.
            chunks += limit == 700;
            synthesis += limit == 256;
        }
        EXPECT_GE(chunks, 3);
        EXPECT_EQ(synthesis, 1);
    }
}

} // namespace commit_message_server_test
