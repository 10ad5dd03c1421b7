/*
 * Drives a real CommitInspectorWidget offscreen through commit-message requests and checks what
 * leaves on the wire, what lands in the editor, and what is shown in a box or written to the log.
 * The fixture points the provider addresses at one local HTTP fake, so a case scripts its replies
 * by route, calls requestCommitMessage and then waits on the event loop for the editor text or a
 * box. The local model takes no HTTP route: its answers come from a reply function set on
 * AIProcessor. Settings, credentials, intervals and that reply function are global state, so the
 * order of setup, request and reset matters. The later cases cover overlapping requests, the
 * chunked fallback after a context overflow, and a panel that is deleted or switched while an
 * answer is pending.
 */
#include "CommitInspectorWidget.h"
#include "CommitMessageRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AIProcessor.h"
#include "AiTestSupport.h"
#include "CommitPanelSwitch.h"
#include "DiffChunks.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"

using brantel::ai::CommitInspectorWidget;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;

// Named, not anonymous: the test sources of one program compile in shared batches.
namespace commit_message_composer_test {

const QByteArray openAiKey = "sk-composer-test-key";
const QByteArray claudeKey = "ck-composer-test-key";
// The literal "%1 %2" is there on purpose: if the diff were ever used as a QString::arg template,
// the placeholders would be replaced and the comparisons of the sent prompt would fail.
const QString diffMarker = QStringLiteral("+MARKER-LINE-of-the-diff %1 %2");

// Debug output of the whole test, to look for secrets in it.
QString& debugOutput() {
    // The static lives as long as the process and is not cleared between cases, so a teardown also
    // searches the output of the cases that ran before it in the same program.
    static QString text;
    return text;
}

// Matches Qt's message handler signature. It stores the message without passing it on, so Qt
// output is not printed while a case runs.
void recordDebug(QtMsgType, const QMessageLogContext&, const QString& message) {
    debugOutput() += message + QLatin1Char('\n');
}

// The panel against the loopback fake standing in for OpenAI, Anthropic, the Llama server and
// the collaboration server.
class CommitMessageComposerTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but gtest still calls TearDown. That works with a
    // half-built fixture: resetting a null panel does nothing, and a null previousHandler puts
    // Qt's default handler back.
    void SetUp() override {
        // The intervals are static to the widget class, so they outlast this panel; TearDown
        // passes an empty value to drop them again.
        CommitInspectorWidget::setIntervalsForTesting({600000, 1, 1500});
        // The fake must be listening before its baseUrl is read for the addresses below.
        ASSERT_TRUE(fake.listen());
        // The stores are loaded before anything is set, so the test values go on top of what was
        // loaded.
        brantel::loadSettingsStores();
        setAi("openai_key", openAiKey.constData());
        setAi("claude_key", claudeKey.constData());
        // Together with setAutomaticAiAllowed(false) below, this keeps setDiffText from starting a
        // run of its own, which would upset the request counts of the cases.
        setAi("auto_commit_ai_on_diff", "false");
        setAi("local_llm_address", (fake.baseUrl() + "/v1/chat/completions").toUtf8().constData());
        brantel::settingsDocument.setString("openai_base_url", fake.baseUrl().toUtf8().constData());
        // This base address ends in a slash while the OpenAI one does not. The recorded path must
        // still be exactly "/v1/messages", so joining the two parts may not double the slash.
        brantel::settingsDocument.setString("anthropic_base_url", (fake.baseUrl() + "/").toUtf8().constData());
        brantel::collaborationServerBaseUrl = brantel::toStr(fake.baseUrl());
        // Installed before the panel is constructed, so that what its constructor prints is
        // searched for secrets too.
        previousHandler = qInstallMessageHandler(recordDebug);
        panel = std::make_unique<CommitInspectorWidget>();
        panel->setAutomaticAiAllowed(false);
        panel->showCommitEditor(true);
        panel->setDiffText(diff, repository.path());
        editor = panel->findChild<QTextEdit*>(QStringLiteral("textEditMessage"));
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        // The panel goes first, while the recording handler is still installed, so that messages
        // from its destruction are captured. From here on the editor pointer dangles.
        panel.reset();
        qInstallMessageHandler(previousHandler);
        // Across every case: no key and no diff line reaches a log, the debug output or a box.
        const QString everything = log.all() + debugOutput() + shownText();
        // left(12) cuts the marker to "+MARKER-LINE", the part before the placeholders, so a
        // leaked diff line is found even if its "%1" had been replaced.
        for (const QString& secret : {QString::fromLatin1(openAiKey), QString::fromLatin1(claudeKey), diffMarker.left(12)})
            EXPECT_FALSE(everything.contains(secret)) << secret.toStdString();
        brantel::collaborationServerBaseUrl = Vantorel::Str("");
        CommitInspectorWidget::setIntervalsForTesting({});
    }
    static void setAi(const char* key, const char* value) {
        brantel::credentialsDocument.getVar("AI")->get(key)->setString(value);
    }
    QString shownText() const {
        QString text;
        for (const auto& shown : prompts.shown)
            text += shown.title + QLatin1Char('\n') + shown.text + QLatin1Char('\n');
        return text;
    }
    // Compares the whole text, so a partly typed message does not end the wait. It returns at once
    // if the editor already holds the text, which is why a case that loops over rows puts other
    // text in first.
    bool waitForEditor(const QString& text) {
        return QTest::qWaitFor([&] { return editor->toPlainText() == text; }, 10000);
    }
    // The count is the total since the case began, not the number of new boxes, because
    // prompts.shown is not emptied between requests.
    bool waitForBoxes(int count) {
        return QTest::qWaitFor([&] { return prompts.shown.size() >= count; }, 10000);
    }
    // A body that is not a JSON object gives an empty object, so the checks on its values fail
    // instead of crashing.
    static QJsonObject bodyOf(const HttpRequest& request) { return QJsonDocument::fromJson(request.body).object(); }
    static HttpResponse json(int status, const QByteArray& body) { return HttpResponse(status, "application/json", body); }
    // Wraps the text in the chat-completions reply shape. Serialising through QJsonDocument
    // escapes quotes and backslashes, so the content may itself be a JSON text, as in the OpenAI
    // answers.
    static QByteArray chatReply(const QString& content) {
        return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{
                                                         {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                                                         {"finish_reason", "stop"}}}}})
            .toJson();
    }

    // Members are constructed in this order and destroyed in reverse. The application object
    // therefore exists before any widget, and the panel is destroyed before the fake, the prompts
    // and the application it uses.
    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::test::EngineLogText log;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::HttpFake fake;
    QTemporaryDir repository;
    // Must stay small: cases that force the chunked path with a large diff build their own. The
    // final newline matters, since the expected prompt text is this string plus the new-files
    // section.
    const QString diff = QStringLiteral("diff --git a/a.c b/a.c\n@@ -1 +1 @@\n-a\n") + diffMarker + QLatin1Char('\n');
    std::unique_ptr<CommitInspectorWidget> panel;
    // Owned by the panel as a child widget and valid only while the panel lives; cases that delete
    // the panel must not touch it afterwards.
    QTextEdit* editor = nullptr;
    QtMessageHandler previousHandler = nullptr;
};

struct ProviderRequestRow {
    const char* provider;
    const char* style;
    QByteArray path;
    // Expected token limit, which follows the style: one_liner 256, medium 1200, extended 1800. It
    // is 0 for the collaboration server, where no limit is checked.
    int tokens;
    const char* answer;  // the reply body's message text
    const char* message; // what ends in the editor
};

TEST_F(CommitMessageComposerTest, EachProviderSendsItsRequestAndTypesTheAnswer) {
    const QByteArray claudeAnswer = R"({"content":[{"type":"text","text":"fix: claude %1 %2"}]})";
    fake.route("POST", "/v1/messages", json(200, claudeAnswer));
    fake.route("POST", "/generate_commit_message", json(200, R"({"commit_message":"feat: server says %1"})"));
    // OpenAI and the Llama server share this path, so the handler tells them apart by the
    // authorization header, which only the OpenAI request carries.
    fake.route("POST", "/v1/chat/completions", [](const HttpRequest& request) {
        const bool openAi = request.headers.contains("authorization");
        // In the raw string "\n" stays a backslash and an n, so the message's line breaks are
        // decoded only when the inner JSON is parsed. The same answer serves two rows: one_liner
        // keeps "fix: openai %2 %1", while medium keeps the blank line and "- body" as well.
        return json(200, chatReply(openAi ? R"({"commit_message":"fix: openai %2 %1\n\n- body"})" : "fix: llama"));
    });
    // A staged file that the diff does not contain is what adds the "# New files:" section to the
    // prompt source checked below.
    panel->setStagedFiles({"new.c"});
    const ProviderRequestRow rows[] = {
        {"chatGPT", "one_liner", "/v1/chat/completions", 256, "", "fix: openai %2 %1"},
        {"OpenAI", "medium", "/v1/chat/completions", 1200, "", "fix: openai %2 %1\n\n- body"},
        {"Claude", "extended", "/v1/messages", 1800, "", "fix: claude %1 %2"},
        {"Llama Server", "one_liner", "/v1/chat/completions", 256, "", "fix: llama"},
        {"Brantel AI Server", "medium", "/generate_commit_message", 0, "", "feat: server says %1"},
    };
    for (const ProviderRequestRow& row : rows) {
        SCOPED_TRACE(row.provider);
        setAi("commit_message_style", row.style);
        // The fake keeps the requests of all rows, so the row is checked against the count before
        // it: exactly one more proves that nothing was sent twice.
        const qsizetype before = fake.requests().size();
        // Gives the row a starting text that differs from its answer, so the wait cannot succeed
        // on what the row before left behind, and shows that a successful answer replaces the
        // editor's content.
        editor->setPlainText("old");
        panel->requestCommitMessage(QString::fromLatin1(row.provider));
        ASSERT_TRUE(waitForEditor(QString::fromLatin1(row.message))) << editor->toPlainText().toStdString();
        ASSERT_EQ(fake.requests().size(), before + 1);
        const HttpRequest& request = fake.requests().last();
        EXPECT_EQ(request.path, row.path);
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        const QJsonObject body = bodyOf(request);
        const QString provider = QString::fromLatin1(row.provider);
        const QString source = diff + QStringLiteral("\n# New files:\n# - new.c\n");
        // This server gets the bare diff and the name of the style and builds the prompt itself,
        // so there is no messages array to check and the row ends here.
        if (provider == "Brantel AI Server") {
            EXPECT_EQ(body.value("diff").toString(), source);
            EXPECT_EQ(body.value("commit_message_style").toString(), row.style);
            EXPECT_FALSE(request.headers.contains("authorization"));
            continue;
        }
        // The diff, "%1" and "%2" included, arrives unchanged inside the user prompt.
        const QJsonArray messages = body.value("messages").toArray();
        // Checks the end only: the instructions may come before the diff, but nothing may follow
        // it.
        EXPECT_TRUE(messages.last().toObject().value("content").toString().endsWith(source));
        if (provider == "Claude") {
            EXPECT_EQ(request.headers.value("x-api-key"), claudeKey);
            EXPECT_EQ(request.headers.value("anthropic-version"), "2023-06-01");
            EXPECT_EQ(body.value("max_tokens").toInt(), row.tokens);
            EXPECT_FALSE(body.contains("temperature"));
            // The instructions travel in the top-level "system" field, which is why messages holds
            // a single entry for this provider.
            EXPECT_FALSE(body.value("system").toString().isEmpty());
            EXPECT_EQ(messages.size(), 1);
        } else if (provider == "Llama Server") {
            // An OpenAI key is configured in SetUp, so its absence here shows that it is not
            // handed to the Llama server.
            EXPECT_FALSE(request.headers.contains("authorization"));
            EXPECT_EQ(body.value("max_tokens").toInt(), row.tokens);
            EXPECT_EQ(body.value("model").toString(), "qwen2.5-coder-7b-instruct");
            EXPECT_EQ(body.value("temperature").toDouble(), 0.2);
            // The default of true makes a missing "stream" fail too: the field must be present and
            // false.
            EXPECT_FALSE(body.value("stream").toBool(true));
        } else {
            EXPECT_EQ(request.headers.value("authorization"), "Bearer " + openAiKey);
            EXPECT_EQ(request.headers.value("accept"), "application/json");
            EXPECT_EQ(body.value("max_completion_tokens").toInt(), row.tokens);
            // Only one of the two limit fields may be sent to OpenAI; the other providers'
            // requests use max_tokens.
            EXPECT_FALSE(body.contains("max_tokens"));
            const QJsonObject format = body.value("response_format").toObject();
            EXPECT_EQ(format.value("type").toString(), "json_schema");
            EXPECT_EQ(format.value("json_schema").toObject().value("schema").toObject(),
                      brantel::ai::commitMessageJsonSchema());
            EXPECT_TRUE(format.value("json_schema").toObject().value("strict").toBool());
        }
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << shownText().toStdString();
}

struct FailureRow {
    const char* provider;
    QByteArray path;
    HttpResponse response;
    const char* title;
    const char* text; // the box text starts with it
};

// Runs one table through changing replies for the same few paths. Each row must add a box with its
// own title and text and leave the user's words in the editor, whether the failure is an HTTP
// error, a time-out or a 200 with unusable content.
TEST_F(CommitMessageComposerTest, FailuresOfEveryProviderOpenABoxAndKeepTheEditor) {
    HttpResponse never;
    never.neverAnswer = true;
    // Rows that look alike differ in the branch they reach. Both 429 rows have the same status, so
    // the error type selects quota or rate limit. A body that is cut off or is HTML "did not
    // contain a commit message", while one that parses but holds only a think block, or the number
    // 42, has no "usable" one.
    const FailureRow rows[] = {
        {"OpenAI", "/v1/chat/completions",
         json(429, R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota"}})"),
         "OpenAI Error",
         "OpenAI request failed.\n\nOpenAI API credit or quota issue. Check billing balance, project budget, or usage "
         "limits.\nOpenAI: You exceeded your current quota\nType: insufficient_quota"},
        {"OpenAI", "/v1/chat/completions", json(429, R"({"error":{"message":"slow","type":"rate_limit_exceeded"}})"),
         "OpenAI Error", "OpenAI request failed.\n\nOpenAI rate limit reached."},
        {"Claude", "/v1/messages", json(529, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})"),
         "Claude Error", "Claude request failed.\n\nClaude API is temporarily overloaded. Retry shortly."},
        {"Claude", "/v1/messages", json(402, R"({"error":{"type":"billing_error","message":"no credit"}})"),
         "Claude Error", "Claude request failed.\n\nClaude billing issue."},
        {"OpenAI", "/v1/chat/completions", never, "chatGPT",
         "Commit message generation failed.\n\nchatGPT commit message generation timed out after 1 seconds."},
        {"OpenAI", "/v1/chat/completions", json(200, R"({"choices":[{"message":{"content":"{\"commit_message)"),
         "OpenAI Error", "Commit message generation failed.\n\nOpenAI response did not contain a commit message."},
        {"OpenAI", "/v1/chat/completions", json(200, R"({"choices":[{"message":{"content":"<think>x</think>"}}]})"),
         "chatGPT", "OpenAI response did not contain a usable commit message."},
        {"Llama Server", "/v1/chat/completions", HttpResponse(200, "text/html", "<html><body>proxy</body></html>"),
         "Llama Server", "Llama Server response did not contain a commit message."},
        {"Llama Server", "/v1/chat/completions", json(500, R"({"error":{"message":"%1 model crashed %2"}})"),
         "Llama Server", "Llama Server request failed.\n\n"},
        {"Brantel AI Server", "/generate_commit_message", json(200, R"({"commit_message":42})"), "Brantel AI",
         "AI response did not contain a usable commit message."},
        {"Brantel AI Server", "/generate_commit_message", HttpResponse(200, "text/html", "<html>oops</html>"),
         "Brantel AI", "AI response did not contain a commit message."},
    };
    int boxes = 0;
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(std::string(row.provider) + " " + row.text);
        // Routing the same path again replaces the earlier reply, so each row sees its own
        // response.
        fake.route("POST", row.path, row.response);
        editor->setPlainText("the user's own text");
        panel->requestCommitMessage(QString::fromLatin1(row.provider));
        // Counts up once per row: after the third row at least three boxes must exist, and the
        // last one is taken as this row's.
        ASSERT_TRUE(waitForBoxes(++boxes));
        EXPECT_EQ(prompts.shown.last().title.toStdString(), row.title);
        // Only the beginning is compared, so details added after it, such as the server's own
        // error text, do not matter here.
        EXPECT_TRUE(prompts.shown.last().text.startsWith(QString::fromUtf8(row.text)))
            << prompts.shown.last().text.toStdString();
        EXPECT_EQ(editor->toPlainText(), "the user's own text");
    }
    // A server error holding "%1" and "%2" is shown unchanged.
    EXPECT_TRUE(shownText().contains("%1 model crashed %2"));
}

// The final content is empty and the text sits in reasoning_content as "Commit message: fix: guard
// the parser". The label is cut off, "fix: guard the parser" is typed, and the guess is noted in
// the log instead of a box.
TEST_F(CommitMessageComposerTest, ReasoningOnlyContentIsRecoveredWarnedAndTyped) {
    fake.route("POST", "/v1/chat/completions",
               json(200, R"({"choices":[{"message":{"content":"","reasoning_content":"Commit message: fix: guard the parser"},"finish_reason":"stop"}]})"));
    setAi("commit_message_style", "one_liner");
    panel->requestCommitMessage("Llama Server");
    ASSERT_TRUE(waitForEditor("fix: guard the parser"));
    EXPECT_TRUE(log.waitFor("Llama Server returned empty final content; extracted a best-effort commit message from "
                            "reasoning metadata."));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(CommitMessageComposerTest, ANewRequestDropsTheOneInFlight) {
    HttpResponse never;
    never.neverAnswer = true;
    fake.route("POST", "/v1/chat/completions", never);
    fake.route("POST", "/v1/messages", [&](const HttpRequest&) {
        return json(200, R"({"content":[{"type":"text","text":"fix: only claude"}]})");
    });
    panel->requestCommitMessage("OpenAI");
    // Waits until the first request has reached the fake. Without this the second could replace it
    // before it was sent, and no reply would be left to drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == 1; }, 5000));
    panel->requestCommitMessage("Claude");
    ASSERT_TRUE(waitForEditor("fix: only claude"));
    // Once the first request has ended (its time-out at the latest), nothing more arrives.
    ASSERT_TRUE(brantel::test::waitForRepliesHandled(*panel, 120000));
    EXPECT_EQ(editor->toPlainText(), "fix: only claude");
    EXPECT_TRUE(prompts.shown.isEmpty()) << shownText().toStdString();
    // Proves that the first reply was really handled and discarded, not merely still pending when
    // the editor was checked.
    EXPECT_TRUE(log.all().contains("Dropped the reply of a superseded commit-message request"));
}

// Each request is refused before anything is sent. The boxes are counted without waiting, so a
// refusal has to show its box before requestCommitMessage returns, and their order follows the
// calls.
TEST_F(CommitMessageComposerTest, MissingKeysAddressesAndCleartextKeysSendNothing) {
    setAi("openai_key", "");
    panel->requestCommitMessage("OpenAI");
    // The key is present here, so the refusal of the next Claude request can come only from the
    // plain http address. It shows the same text as a missing key.
    setAi("claude_key", claudeKey.constData());
    // A key never travels in the clear to another machine: that counts as no key.
    brantel::settingsDocument.setString("anthropic_base_url", "http://claude.invalid");
    panel->requestCommitMessage("Claude");
    setAi("local_llm_address", "");
    panel->requestCommitMessage("Llama Server");
    // Emptied before the last two requests: the first names this server and is refused for want of
    // its address, the second names no provider and has no server to fall back on.
    brantel::collaborationServerBaseUrl = Vantorel::Str("");
    panel->requestCommitMessage("Brantel AI Server");
    // No provider chosen and no collaboration server to take the request: where to choose one.
    panel->requestCommitMessage("");
    ASSERT_EQ(prompts.shown.size(), 5);
    EXPECT_EQ(prompts.shown[4].text, "No AI provider is chosen: choose one in Global Settings -> AI.");
    EXPECT_EQ(prompts.shown[0].title, "chatGPT");
    EXPECT_EQ(prompts.shown[0].text, "OpenAI API key is not configured in Global Settings -> AI.");
    EXPECT_EQ(prompts.shown[1].title, "Claude");
    EXPECT_EQ(prompts.shown[1].text, "Claude API key is not configured in Global Settings -> AI.");
    EXPECT_EQ(prompts.shown[2].title, "Llama Server");
    EXPECT_EQ(prompts.shown[2].text, "Llama server address not defined, please set at Settings->Credentials->AI");
    EXPECT_EQ(prompts.shown[3].title, "Brantel AI");
    // The log line has a closing newline that the text in the box lacks. The address failure is
    // reported in both places.
    EXPECT_TRUE(log.waitFor("Llama server address not defined, please set at Settings->Credentials->AI\n"));
    ASSERT_TRUE(brantel::test::waitForRepliesHandled(*panel)) << "a request sent would have reached the server";
    EXPECT_TRUE(fake.requests().isEmpty());
}

// No box (an automatic run would raise one at every start): the failure is the editor's
// placeholder, where the message would have come, and what the user wrote stays.
TEST_F(CommitMessageComposerTest, TheLocalModelsFailuresShowInTheEditorWhichKeepsItsText) {
    struct Row {
        brantel::ai::ModelAnswer answer;
        const char* failure; // empty: the message is typed
    };
    const Row rows[] = {
        {{brantel::ai::ModelAnswer::NotLoaded, {}}, "Local Llama not loaded, please load model at Settings->Credentials->AI"},
        {{brantel::ai::ModelAnswer::Answered, "<think>only thoughts</think>"},
         "AI could not generate a clean commit message. The model returned reasoning text instead of the final commit "
         "message."},
        {{brantel::ai::ModelAnswer::Answered, "fix: local %1"}, ""},
    };
    // The spies run over all rows, so the final counts of 3 mean that each run starts the
    // animation once and stops it once, also when the model is not loaded or its answer is
    // rejected.
    QSignalSpy started(panel.get(), &CommitInspectorWidget::animationStartRequested);
    QSignalSpy stopped(panel.get(), &CommitInspectorWidget::animationStopRequested);
    for (const Row& row : rows) {
        // The lambda refers to the loop's row, so it must not be called after the row is done. It
        // is replaced in each pass and cleared after the loop.
        brantel::ai::AIProcessor::setReplyFunction([&](const brantel::ai::ModelRequest&) { return row.answer; });
        editor->setPlainText("mine");
        panel->requestCommitMessage("Local Llama");
        EXPECT_TRUE(prompts.shown.isEmpty()) << shownText().toStdString();
        // Tests the first character: an empty failure text marks the row whose message is typed.
        // Failures are checked without waiting, because they are in place when
        // requestCommitMessage returns; typing goes on afterwards and needs the wait.
        if (*row.failure) {
            EXPECT_EQ(editor->placeholderText(), row.failure);
            EXPECT_EQ(editor->toPlainText(), "mine");
        } else {
            EXPECT_TRUE(waitForEditor("fix: local %1"));
        }
    }
    brantel::ai::AIProcessor::setReplyFunction({});
    EXPECT_EQ(started.count(), 3);
    EXPECT_EQ(stopped.count(), 3);
}

// The automatic run and the click go through the same check of the address and differ only in how
// they report it: the first must stay silent apart from the log, the second opens a box.
TEST_F(CommitMessageComposerTest, AnAutomaticRunOnlyLogsAMissingAddress) {
    // Neither runAutoAiForCurrentDiff nor generateCommitMessage takes a provider name, so this
    // setting chooses it.
    setAi("ai_model", "Llama Server");
    setAi("local_llm_address", "");
    setAi("auto_commit_ai_on_diff", "true");
    panel->setAutomaticAiAllowed(true);
    panel->runAutoAiForCurrentDiff();
    EXPECT_TRUE(log.waitFor("Llama server address not defined, please set at Settings->Credentials->AI\n"));
    ASSERT_TRUE(brantel::test::waitForRepliesHandled(*panel));
    EXPECT_TRUE(prompts.shown.isEmpty()) << shownText().toStdString();
    // The same request from a click says so in a box.
    panel->generateCommitMessage();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Llama Server");
}

TEST_F(CommitMessageComposerTest, OneCommitMessageJobAtATime) {
    // A request wrongly let through would be answered with a different text and be counted by the
    // fake, so it could not pass unnoticed.
    fake.route("POST", "/v1/chat/completions", json(200, chatReply("fix: from the network")));
    std::atomic<bool> release{false};
    // Holds the answer back until the timer below sets release. That timer needs the GUI thread's
    // event loop, so the model must run on another thread while requestCommitMessage keeps
    // processing events; otherwise this would wait forever. The flag is atomic because both
    // threads use it.
    brantel::ai::AIProcessor::setReplyFunction([&](const brantel::ai::ModelRequest&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return brantel::ai::ModelAnswer{brantel::ai::ModelAnswer::Answered, QStringLiteral("fix: from the local model")};
    });
    // A menu choice and a click while the local model answers start nothing.
    QTimer::singleShot(100, [&] {
        panel->requestCommitMessage("OpenAI");
        panel->generateCommitMessage();
        release = true;
    });
    panel->requestCommitMessage("Local Llama");
    // The request has returned with its answer by now, so the function is no longer needed.
    // Clearing it keeps later cases from calling a lambda whose captured flag is gone.
    brantel::ai::AIProcessor::setReplyFunction({});
    EXPECT_TRUE(waitForEditor("fix: from the local model"));
    EXPECT_TRUE(fake.requests().isEmpty());
    // One line for the refused menu choice and one for the refused click.
    EXPECT_EQ(log.all().count("A commit message is already being generated; this request starts nothing."), 2);
}

TEST_F(CommitMessageComposerTest, AnOverflowShowsTheHintOrRunsTheChunkedFallback) {
    const QByteArray overflow = R"({"error":{"message":"the request exceeds the available context size","code":400}})";
    int synthesis = 0;
    // Sorts requests by their body: max_tokens 700 marks a chunk, a first message starting with
    // "You synthesize" marks the synthesis, and anything else is the whole diff, which always
    // overflows. A change to that limit or that opening in the product code must be followed here.
    fake.route("POST", "/v1/chat/completions", [&](const HttpRequest& request) {
        const QJsonObject body = bodyOf(request);
        const int limit = body.value("max_tokens").toInt();
        if (limit != 700) {
            if (body.value("messages").toArray().first().toObject().value("content").toString().startsWith("You synthesize")) {
                ++synthesis;
                return json(200, chatReply("fix: synthesized from chunks"));
            }
            return json(400, overflow);
        }
        return json(200, chatReply("- changed a.c"));
    });
    // Splitting off: the overflow text, its HTTP line and the hint, in the editor and a box.
    panel->requestCommitMessage("Llama Server");
    ASSERT_TRUE(waitForBoxes(1));
    const QString expected =
        "Llama Server reported that the AI request exceeded the model context length.\nthe request exceeds the available "
        "context size\nHTTP: 400\n\nEnable Settings -> AI -> Context Limit to split large diffs and synthesize a "
        "commit message after this error.";
    EXPECT_EQ(prompts.shown[0].title, "Llama Server");
    EXPECT_EQ(prompts.shown[0].text.toStdString(), expected.toStdString());
    // Unlike the plain provider failures, this one also writes its text into the editor.
    EXPECT_EQ(editor->toPlainText(), expected);

    // Splitting on: one request per chunk with limit 700, one synthesis, the typed message.
    setAi("split_commit_message_on_context_error", "on");
    // Tied to the 4000 given to splitDiffIntoChunks below: the test repeats the panel's split to
    // know how many chunk requests to expect, so the two numbers must change together.
    setAi("context_size", "1000");
    QString big;
    for (int file = 0; file < 3; ++file) {
        // One arg call fills both "%1", giving "diff --git a/f0 b/f0". Each file comes to 21 +
        // 2890 = 2911 characters, so the three make 8733, more than twice 4000, and cannot fit in
        // one chunk.
        big += QStringLiteral("diff --git a/f%1 b/f%1\n").arg(file);
        for (int line = 0; line < 150; ++line)
            big += QStringLiteral("+line %1 of file %2\n").arg(line).arg(file);
    }
    panel->setDiffText(big, repository.path());
    // Leaves the overflow request of the first half out of the chunk count.
    const qsizetype before = fake.requests().size();
    panel->requestCommitMessage("Llama Server");
    ASSERT_TRUE(waitForEditor("fix: synthesized from chunks")) << editor->toPlainText().toStdString();
    int chunkRequests = 0;
    // The comparison adds 1 or 0, so the whole-diff request and the synthesis, which have other
    // limits, are not counted.
    for (qsizetype i = before; i < fake.requests().size(); ++i)
        chunkRequests += bodyOf(fake.requests()[i]).value("max_tokens").toInt() == 700;
    // Splits the text the panel reports, not the local string, so the expected count rests on
    // exactly what the panel works from.
    const qsizetype chunks = brantel::ai::splitDiffIntoChunks(panel->diffText(), 4000).size();
    EXPECT_GE(chunks, 2);
    EXPECT_EQ(chunkRequests, chunks);
    EXPECT_EQ(synthesis, 1);
    // Still the one box from the first half: a fallback that succeeds opens none.
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(log.all().contains("Starting chunked commit-message fallback with "));
}

// The fallback's waits process clicks while the editor shows its progress: committing is off
// until the fallback has ended.
TEST_F(CommitMessageComposerTest, NothingIsCommittedWhileTheChunkedFallbackRuns) {
    setAi("split_commit_message_on_context_error", "true");
    // A name and an email are stored and the editor is shown again before the buttons are looked
    // at, so a missing identity cannot be the reason they are off during the wait.
    brantel::credentialsDocument.getVar("Credentials")->get("name")->setString("Ada");
    brantel::credentialsDocument.getVar("Credentials")->get("email")->setString("ada@example.com");
    panel->showCommitEditor(true);
    auto* commit = panel->findChild<QToolButton*>(QStringLiteral("toolButtonCommit"));
    auto* amend = panel->findChild<QPushButton*>(QStringLiteral("pushButtonAmmend"));
    ASSERT_NE(commit, nullptr);
    ASSERT_NE(amend, nullptr);
    QSignalSpy committed(panel.get(), &CommitInspectorWidget::commitMessageReady);
    bool offDuringTheWait = false;
    // The handler reads and clicks widgets, so it relies on the fake calling it on the GUI thread,
    // from inside the event loop the fallback is waiting in.
    fake.route("POST", "/v1/chat/completions", [&](const HttpRequest& request) {
        const QJsonObject body = bodyOf(request);
        if (body.value("max_tokens").toInt() != 700) {
            if (body.value("messages").toArray().first().toObject().value("content").toString().startsWith("You synthesize"))
                return json(200, chatReply("fix: synthesized"));
            // Here the error is a plain string instead of an object with a message; the panel has
            // to recognise both forms as an overflow.
            return json(400, R"({"error":"context length exceeded"})");
        }
        // The user clicks Commit while the editor holds the progress text.
        offDuringTheWait = !commit->isEnabled() && !amend->isEnabled();
        QTest::mouseClick(commit, Qt::LeftButton);
        return json(200, chatReply("- changed a.c"));
    });
    panel->requestCommitMessage("Llama Server");
    ASSERT_TRUE(waitForEditor("fix: synthesized")) << editor->toPlainText().toStdString();
    // Starts out false and is set only by a chunk request, so this also proves that the fallback
    // ran.
    EXPECT_TRUE(offDuringTheWait);
    EXPECT_EQ(committed.count(), 0);
    EXPECT_TRUE(commit->isEnabled());
    EXPECT_TRUE(amend->isEnabled());
}

TEST_F(CommitMessageComposerTest, DeletingThePanelDuringAChunkWaitEndsTheFallback) {
    setAi("split_commit_message_on_context_error", "true");
    HttpResponse never;
    never.neverAnswer = true;
    fake.route("POST", "/v1/chat/completions", [&](const HttpRequest& request) {
        // The deletion is left to a timer, so this handler returns to the fake first and the panel
        // is already waiting for the chunk when it is destroyed.
        if (bodyOf(request).value("max_tokens").toInt() == 700) {
            // The panel goes while the fallback waits for this chunk.
            QTimer::singleShot(50, [&] { panel.reset(); });
            return never;
        }
        return json(400, R"({"error":"context length exceeded"})");
    });
    panel->requestCommitMessage("Llama Server");
    // The editor died with the panel, so the only things left to check are this pointer and the
    // boxes. TearDown's own reset then finds a null pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }, 10000));
    // Its replies went with it; what it had posted is delivered now.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// A message asked for one repository's changes while its answer is held, and the panel meanwhile
// shows another repository (the explorer switched) or goes: the late answer lands in no editor,
// the fallback stops at once, and the panel can commit and ask again.
struct HeldMessageRow {
    const char* name;
    bool chunked;      // held in the chunked fallback's first chunk, else the message's own reply
    bool panelDeleted; // else the panel shows another repository
};
// Named by its row, so that the registered test names stay the same from run to run.
void PrintTo(const HeldMessageRow& row, std::ostream* out) {
    *out << row.name;
}

// Adds the row parameter to the fixture, so each row runs with its own SetUp, panel and fake.
class HeldCommitMessage : public CommitMessageComposerTest, public ::testing::WithParamInterface<HeldMessageRow> {};

TEST_P(HeldCommitMessage, TheLateAnswerLandsInNoEditor) {
    const HeldMessageRow& row = GetParam();
    setAi("split_commit_message_on_context_error", row.chunked ? "true" : "false");
    // The held reply is a valid one in either mode. If the panel took it, a wrong text would show
    // up in the editor.
    HttpResponse held = json(200, chatReply(row.chunked ? "- changed a.c" : "fix: for the first repository"));
    held.hold = true;
    // Before the switch, requests belong to the first repository and are held or overflow; after
    // it, they are answered at once as the second repository's.
    bool switched = false;
    QTemporaryDir other;
    fake.route("POST", "/v1/chat/completions", [&](const HttpRequest& request) {
        const QJsonObject body = bodyOf(request);
        const bool chunk = body.value("max_tokens").toInt() == 700;
        // Only chunked rows come in here, with their whole-diff or synthesis requests. The
        // synthesis is tested first, so a fallback that wrongly continued after the switch would
        // produce a text naming the first repository.
        if (row.chunked && !chunk) {
            if (body.value("messages").toArray().first().toObject().value("content").toString().startsWith("You synthesize"))
                return json(200, chatReply("fix: synthesized for the first repository"));
            if (switched)
                return json(200, chatReply("fix: for the second repository"));
            return json(400, R"({"error":"context length exceeded"})");
        }
        if (switched)
            return json(200, chatReply("fix: for the second repository"));
        // Runs after this handler has handed the held reply to the fake. Inside, the panel leaves
        // the repository before the reply is released, and that order is what makes the answer
        // late.
        QTimer::singleShot(0, [&] {
            brantel::test::leaveTheAskingRepository(panel, row.panelDeleted, other.path());
            switched = true;
            fake.release(0);
        });
        return held;
    });
    panel->requestCommitMessage("Llama Server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return switched; }, 10000));
    ASSERT_TRUE(brantel::test::waitUntilNoAnswerCanLand(panel));
    EXPECT_TRUE(prompts.shown.isEmpty()) << shownText().toStdString();
    // With the panel deleted, the editor and the buttons are gone, so nothing below may run.
    if (row.panelDeleted)
        return;
    // This text was put in while the panel switched repositories; finding it unchanged shows that
    // the late answer neither replaced nor extended it.
    EXPECT_EQ(editor->toPlainText(), "typed for the second repository");
    auto* commit = panel->findChild<QToolButton*>(QStringLiteral("toolButtonCommit"));
    ASSERT_NE(commit, nullptr);
    EXPECT_TRUE(commit->isEnabled());
    // The second repository's own request is answered.
    editor->clear();
    // Also shows that the abandoned job no longer counts as running, since a panel that still
    // thought so would refuse this request.
    panel->requestCommitMessage("Llama Server");
    EXPECT_TRUE(waitForEditor("fix: for the second repository")) << editor->toPlainText().toStdString();
}

// The chunked row with a deleted panel is left to the separate deletion case above. The generator
// puts the row's name at the end of the test name, where gtest accepts only unique names made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Panel, HeldCommitMessage,
                         ::testing::Values(HeldMessageRow{"ReplyWhileAnotherRepositoryIsShown", false, false},
                                           HeldMessageRow{"ReplyWhileThePanelGoes", false, true},
                                           HeldMessageRow{"ChunkWhileAnotherRepositoryIsShown", true, false}),
                         [](const ::testing::TestParamInfo<HeldMessageRow>& info) { return std::string(info.param.name); });

} // namespace commit_message_composer_test
