#include "GlobalSettingsDialog.h"

#include "HttpFake.h"
#include "LlamaServer.h"
#include "ProviderConnection.h"
#include "SettingsFiles.h"
#include "StrText.h"
#include "TestPaths.h"
#include "TinyGguf.h"

#include <QComboBox>
#include <QListWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace brantel;
using brantel::settings::GlobalSettingsDialog;
using brantel::test::HttpFake;
using brantel::test::HttpResponse;

namespace {

class ProviderTest : public SettingsFilesTest {
protected:
    // The vendors' addresses point at the given base.
    static void pointVendorsAt(const QString& base) {
        settingsDocument.setString("openai_base_url", toStr(base));
        settingsDocument.setString("anthropic_base_url", toStr(base));
    }
    static void choose(GlobalSettingsDialog& dialog, const QString& provider) {
        dialog.aiProviderCombo()->setCurrentText(provider);
        ASSERT_EQ(dialog.aiProviderCombo()->currentText(), provider);
    }
    static QStringList comboItems(const QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    // Clicks the test button and returns the box it ended with.
    brantel::test::ScriptedPrompts::Shown clickTest(GlobalSettingsDialog& dialog) {
        const qsizetype before = prompts.shown.size();
        dialog.providerTestButton()->click();
        EXPECT_EQ(prompts.shown.size(), before + 1);
        return prompts.shown.isEmpty() ? brantel::test::ScriptedPrompts::Shown() : prompts.shown.last();
    }
};

// The box text's line that starts with the label ("HTTP: "), without the label.
QString boxLine(const QString& text, const QString& label) {
    for (const QString& line : text.split('\n'))
        if (line.startsWith(label))
            return line.mid(label.size());
    return QStringLiteral("<none>");
}

// The "Error: " part of a failure box: from that label to the "Response: " line.
QString boxError(const QString& text) {
    const qsizetype start = text.indexOf("\nError: ");
    const qsizetype end = text.lastIndexOf("\nResponse: ");
    return start < 0 || end < start ? QStringLiteral("<none>") : text.mid(start + 8, end - start - 8);
}

TEST_F(ProviderTest, TheRealServerAnswersTheLlamaServerAndOpenAiTestsAndListsItsModel) {
    QTemporaryDir models;
    const QString modelPath = models.filePath("tiny.gguf");
    std::string error;
    ASSERT_TRUE(tools::writeTinyGguf(modelPath.toStdString(), tools::TinyGgufOptions{}, &error)) << error;
    // One server without a key (the local server has none) and one that wants "right-key"; both
    // answer "OK" as the grammar forces.
    const QStringList common{"--alias", "gpt-test", "-c", "256", "--grammar", "root ::= \"OK\""};
    test::LlamaServer open;
    test::LlamaServer keyed;
    QString startError;
    ASSERT_TRUE(open.start(modelPath, common, &startError)) << startError.toStdString();
    ASSERT_TRUE(keyed.start(modelPath, common + QStringList{"--api-key", "right-key"}, &startError)) << startError.toStdString();
    pointVendorsAt(keyed.baseUrl());
    credentialsDocument.getVar("AI")->get("openai_model_name")->setString("gpt-gone");

    GlobalSettingsDialog dialog;
    dialog.show();
    choose(dialog, "Llama Server");
    const QString address = open.baseUrl() + "/v1/chat/completions";
    dialog.localLlmAddressField()->setText(address);
    auto shown = clickTest(dialog);
    EXPECT_EQ(shown.title, "Llama Server Test");
    EXPECT_EQ(shown.icon, QMessageBox::Information) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.startsWith("Connection successful.\n\nURL: " + address +
                                      "\nModel: qwen2.5-coder-7b-instruct\nHTTP: 200\nLatency: "))
        << shown.text.toStdString();
    EXPECT_EQ(boxLine(shown.text, "Reply: "), "OK");
    EXPECT_TRUE(dialog.modelStatusLabel()->text().startsWith("Llama server reachable (")) << dialog.modelStatusLabel()->text().toStdString();
    EXPECT_TRUE(dialog.modelStatusLabel()->text().endsWith(" ms, HTTP 200)"));
    EXPECT_EQ(dialog.modelStatusLabel()->styleSheet(), "color: lightgreen;");
    EXPECT_EQ(dialog.providerTestButton()->text(), "Test Connection");
    EXPECT_TRUE(dialog.providerTestButton()->isEnabled());

    choose(dialog, "OpenAI");
    EXPECT_EQ(dialog.openAiModels()->currentText(), "gpt-gone") << "the stored choice is appended";
    dialog.openAiKeyField()->setText("right-key");
    shown = clickTest(dialog);
    EXPECT_EQ(shown.title, "OpenAI Test");
    EXPECT_EQ(shown.icon, QMessageBox::Information) << shown.text.toStdString();
    EXPECT_EQ(boxLine(shown.text, "URL: "), keyed.baseUrl() + "/v1/chat/completions");
    EXPECT_EQ(boxLine(shown.text, "HTTP: "), "200");
    EXPECT_EQ(boxLine(shown.text, "Model: "), "gpt-gone");
    EXPECT_EQ(dialog.providerTestButton()->text(), "Test API Key");

    // The list shows the server's alias; the stored model it no longer lists stays chosen after it.
    dialog.queryOpenAiModelsButton()->click();
    EXPECT_EQ(comboItems(dialog.openAiModels()), QStringList({"Default (gpt-5.2-chat-latest)", "gpt-test", "gpt-gone"}));
    EXPECT_EQ(dialog.openAiModels()->currentText(), "gpt-gone");
    EXPECT_TRUE(dialog.modelStatusLabel()->text().startsWith("OpenAI models loaded (1 found, ")) << dialog.modelStatusLabel()->text().toStdString();
    EXPECT_EQ(dialog.queryOpenAiModelsButton()->text(), "Query Models");
    dialog.openAiModels()->setCurrentText("gpt-test");
    EXPECT_EQ(fileValue("credentials.json", {"AI", "openai_model_name"}), "gpt-test");
    EXPECT_EQ(fileValue("credentials.json", {"OpenAIAccounts", "default", "model_name"}), "gpt-test");

    // A wrong key: the service's 401 in the page's words.
    dialog.openAiKeyField()->setText("wrong-key");
    shown = clickTest(dialog);
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    EXPECT_TRUE(shown.text.startsWith("Connection failed.\n\n")) << shown.text.toStdString();
    EXPECT_EQ(boxLine(shown.text, "HTTP: "), "401");
    EXPECT_EQ(boxError(shown.text), "OpenAI API key is invalid or not accepted by the selected project.\nOpenAI: Invalid API "
                                    "Key\nType: authentication_error\nCode: 401");
    EXPECT_TRUE(dialog.modelStatusLabel()->text().startsWith("OpenAI test failed (OpenAI API key is invalid"));
    EXPECT_EQ(dialog.modelStatusLabel()->styleSheet(), "color: #ff6b6b;");

    // A list refused for the key keeps the combo and the stored choice.
    const QStringList before = comboItems(dialog.openAiModels());
    const QByteArray stored = fileBytes("credentials.json");
    dialog.queryOpenAiModelsButton()->click();
    ASSERT_NE(lastShown(), nullptr);
    EXPECT_EQ(lastShown()->title, "OpenAI Models");
    EXPECT_TRUE(lastShown()->text.startsWith("OpenAI API key is invalid or not accepted by the selected project.\n"))
        << lastShown()->text.toStdString();
    EXPECT_EQ(boxLine(lastShown()->text, "HTTP: "), "401");
    EXPECT_EQ(comboItems(dialog.openAiModels()), before);
    EXPECT_EQ(dialog.openAiModels()->currentText(), "gpt-test");
    EXPECT_EQ(fileBytes("credentials.json"), stored);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("right-key") || line.contains("wrong-key")) << line.toStdString();
}

TEST_F(ProviderTest, EachVendorReplyGivesItsText) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    pointVendorsAt(fake.baseUrl());
    const struct {
        const char* provider;
        int status;
        QByteArray contentType;
        QByteArray body;
        const char* error; // the box's error part; empty: the test succeeds
        const char* reply;
    } cases[] = {
        {"OpenAI", 401, "application/json",
         R"({"error":{"message":"Incorrect API key provided: sk-wr***ng.","type":"invalid_request_error","code":"invalid_api_key"}})",
         "OpenAI API key is invalid or not accepted by the selected project.\nOpenAI: Incorrect API key provided: sk-wr***ng.\n"
         "Type: invalid_request_error\nCode: invalid_api_key",
         R"({"code":"invalid_api_key","message":"Incorrect API key provided: sk-wr***ng.","type":"invalid_request_error"})"},
        {"OpenAI", 429, "application/json",
         R"({"error":{"message":"You exceeded your current quota.","type":"insufficient_quota","code":"insufficient_quota"}})",
         "OpenAI API credit or quota issue. Check API billing, project budget, or usage limits.\nOpenAI: You exceeded your "
         "current quota.\nType: insufficient_quota\nCode: insufficient_quota",
         nullptr},
        {"Claude", 402, "application/json",
         R"({"type":"error","error":{"type":"billing_error","message":"Your credit balance is too low."}})",
         "Claude billing issue. Check Anthropic Console billing and workspace spend limits.\nClaude: Your credit balance is "
         "too low.\nType: billing_error",
         nullptr},
        {"Claude", 529, "application/json", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
         "Claude API is temporarily overloaded. Retry shortly.\nClaude: Overloaded\nType: overloaded_error", nullptr},
        // A 200 that carries an error object is a failure, worded by the same rules.
        {"OpenAI", 200, "application/json",
         R"({"error":{"message":"The model does not exist.","type":"invalid_request_error","code":"model_not_found"}})",
         "OpenAI model not found or not available for this account.\nOpenAI: The model does not exist.\nType: "
         "invalid_request_error\nCode: model_not_found",
         nullptr},
        {"Claude", 200, "application/json",
         R"({"content":[{"type":"text","text":" OK "},{"type":"tool_use","text":"no"},{"type":"text","text":"there"}]})", "",
         "OK there"},
        {"OpenAI", 200, "application/json", R"({"choices":[{"message":{"role":"assistant","content":"  O\n K "}}]})", "", "O K"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.provider) + " " + std::to_string(row.status));
        const QByteArray path = QString(row.provider) == "Claude" ? "/v1/messages" : "/v1/chat/completions";
        fake.route("POST", path, HttpResponse(row.status, row.contentType, row.body));
        credentialsDocument.getVar("AI")->get("ai_model")->setString(row.provider);
        GlobalSettingsDialog dialog;
        (QString(row.provider) == "Claude" ? dialog.claudeKeyField() : dialog.openAiKeyField())->setText(" sk-table ");
        const auto shown = clickTest(dialog);
        EXPECT_EQ(shown.title, QString(row.provider) + " Test");
        EXPECT_EQ(boxLine(shown.text, "HTTP: "), QString::number(row.status));
        if (QString(row.error).isEmpty()) {
            EXPECT_EQ(shown.icon, QMessageBox::Information) << shown.text.toStdString();
            EXPECT_EQ(boxLine(shown.text, "Reply: "), row.reply);
            continue;
        }
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
        EXPECT_EQ(boxError(shown.text), row.error);
        if (row.reply) {
            EXPECT_EQ(boxLine(shown.text, "Response: "), row.reply);
        }
        EXPECT_EQ(dialog.modelStatusLabel()->text(), QString("%1 test failed (%2)").arg(row.provider, row.error));
    }

    // What went out: the vendors' headers, the key trimmed, and the fixed bodies.
    const test::HttpRequest& claude = fake.requests().at(2);
    EXPECT_EQ(claude.headers.value("x-api-key"), "sk-table");
    EXPECT_EQ(claude.headers.value("anthropic-version"), "2023-06-01");
    EXPECT_EQ(claude.headers.value("accept"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(claude.body).object(),
              QJsonDocument::fromJson(R"({"model":"claude-sonnet-4-6","max_tokens":16,"system":"You are an API health check )"
                                      R"(endpoint. Reply briefly.","messages":[{"role":"user","content":"Reply with OK"}]})")
                  .object());
    const test::HttpRequest& openAi = fake.requests().at(0);
    EXPECT_EQ(openAi.headers.value("authorization"), "Bearer sk-table");
    EXPECT_EQ(openAi.headers.value("content-type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(openAi.body).object(),
              QJsonDocument::fromJson(R"({"model":"gpt-5.2-chat-latest","temperature":0,"max_completion_tokens":16,)"
                                      R"("messages":[{"role":"system","content":"You are an API health check endpoint. )"
                                      R"(Reply briefly."},{"role":"user","content":"Reply with OK"}]})")
                  .object());
}

TEST_F(ProviderTest, AnHtmlErrorPageAndAnOtherServersErrorObject) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    pointVendorsAt(fake.baseUrl());
    const QByteArray page = "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1>" +
                            QByteArray(300, 'x') + "</body></html>";
    fake.route("POST", "/v1/chat/completions", HttpResponse(502, "text/html", page));
    credentialsDocument.getVar("AI")->get("ai_model")->setString("OpenAI");
    GlobalSettingsDialog dialog;
    dialog.openAiKeyField()->setText("sk-html");
    auto shown = clickTest(dialog);
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    EXPECT_EQ(boxLine(shown.text, "HTTP: "), "502");
    EXPECT_EQ(boxError(shown.text).section(" - ", 0, 0), "Error transferring " + fake.baseUrl() + "/v1/chat/completions")
        << "the reply's own error string: " << shown.text.toStdString();
    EXPECT_EQ(boxLine(shown.text, "Response: "), QString::fromUtf8(page).left(220));

    // A local server's error object is composed onto the transport's error.
    fake.route("POST", "/local", HttpResponse(500, "application/json", R"({"error":{"message":"no slot","type":"server_error"}})"));
    choose(dialog, "Llama Server");
    dialog.localLlmAddressField()->setText(fake.baseUrl() + "/local");
    shown = clickTest(dialog);
    const QString error = boxError(shown.text);
    EXPECT_TRUE(error.endsWith(" | no slot | type=server_error")) << error.toStdString();
    EXPECT_FALSE(error.startsWith(" | "));
    EXPECT_EQ(dialog.providerTestButton()->text(), "Test Connection") << "after a failed test";
}

TEST_F(ProviderTest, AReplyThatNeverComesTimesOutWhileTheWindowRuns) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    pointVendorsAt(fake.baseUrl());
    HttpResponse hang;
    hang.neverAnswer = true;
    fake.route("POST", "/v1/messages", hang);
    fake.route("GET", "/v1/models", hang);
    settings::setConnectionTimeLimitsForTesting(300, 0);
    EXPECT_EQ(settings::providerTimeLimitMs(), 300);
    credentialsDocument.getVar("AI")->get("ai_model")->setString("Claude");
    GlobalSettingsDialog dialog;
    dialog.show();
    dialog.claudeKeyField()->setText("sk-hang");
    // A timer of the window keeps firing during the wait.
    int ticks = 0;
    QTimer tick(&dialog);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    bool disabledDuringTheWait = false;
    QObject::connect(&tick, &QTimer::timeout, [&] { disabledDuringTheWait |= !dialog.providerTestButton()->isEnabled(); });
    const auto shown = clickTest(dialog);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(disabledDuringTheWait);
    EXPECT_EQ(boxError(shown.text), "Timed out after 300 ms.");
    EXPECT_EQ(boxLine(shown.text, "HTTP: "), "n/a");
    EXPECT_GE(boxLine(shown.text, "Latency: ").chopped(3).toInt(), 300) << "measured to the end of the abort";
    EXPECT_EQ(dialog.providerTestButton()->text(), "Test API Key");
    EXPECT_TRUE(dialog.providerTestButton()->isEnabled());

    const QStringList before = comboItems(dialog.claudeModels());
    dialog.queryClaudeModelsButton()->click();
    EXPECT_EQ(lastShown()->title, "Claude Models");
    EXPECT_EQ(lastShown()->text, "Request timed out after 300 ms.\n\nHTTP: n/a\nResponse: (empty)");
    EXPECT_EQ(dialog.modelStatusLabel()->text(), "Claude model query failed (Request timed out after 300 ms.)");
    EXPECT_EQ(comboItems(dialog.claudeModels()), before);
    settings::setConnectionTimeLimitsForTesting(0, 0);
    EXPECT_EQ(settings::providerTimeLimitMs(), 8000);
    EXPECT_EQ(settings::agentServerTimeLimitMs(), 7000);
}

TEST_F(ProviderTest, WhatIsRefusedBeforeAnythingIsSent) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.routePrefix("", [](const test::HttpRequest&) { return HttpResponse(200, "application/json", "{}"); });
    // Requests to other hosts go through the fake as a proxy, so one sent by mistake is seen.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", fake.port()));
    pointVendorsAt("http://vendor.example");
    const struct {
        const char* provider;
        const char* address;
        const char* key;
        const char* title;
        const char* text;
    } cases[] = {
        {"Llama Server", "  ", "", "Llama Server Test", "Local LLM Address is empty."},
        {"Llama Server", "127.0.0.1:8080", "", "Llama Server Test", "Local LLM Address is not a valid URL."},
        {"Llama Server", "localhost:8080", "", "Llama Server Test", "Local LLM Address is not a valid URL."},
        {"OpenAI", "", "  ", "OpenAI Test", "OpenAI API key is empty."},
        {"Claude", "", "", "Claude Test", "Claude API key is empty."},
        {"OpenAI", "", "sk-plain", "OpenAI Test",
         "OpenAI API key is not sent to http://vendor.example/v1/chat/completions: the address must use https or be a "
         "loopback address. Check the OpenAI Address field."},
        {"Claude", "", "sk-plain", "Claude Test",
         "Claude API key is not sent to http://vendor.example/v1/messages: the address must use https or be a loopback "
         "address. Check the Anthropic Address field."},
        {"Brantel AI Server", "", "", "AI Test", "Connectivity test is available for OpenAI, Claude, and Llama Server."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.provider) + " '" + row.address + "' '" + row.key + "'");
        credentialsDocument.getVar("AI")->get("ai_model")->setString(row.provider);
        GlobalSettingsDialog dialog;
        dialog.localLlmAddressField()->setText(row.address);
        dialog.openAiKeyField()->setText(row.key);
        dialog.claudeKeyField()->setText(row.key);
        const auto shown = clickTest(dialog);
        EXPECT_EQ(shown.title, row.title);
        EXPECT_EQ(shown.text, row.text);
        EXPECT_EQ(shown.icon, QString(row.title) == "AI Test" ? QMessageBox::Information : QMessageBox::Warning);
        EXPECT_TRUE(dialog.providerTestButton()->isEnabled());
    }
    credentialsDocument.getVar("AI")->get("ai_model")->setString("OpenAI");
    GlobalSettingsDialog dialog;
    dialog.openAiKeyField()->setText("sk-plain");
    dialog.queryOpenAiModelsButton()->click();
    EXPECT_EQ(lastShown()->title, "OpenAI Models");
    EXPECT_TRUE(lastShown()->text.startsWith("OpenAI API key is not sent to http://vendor.example/v1/models:"));
    dialog.openAiKeyField()->clear();
    dialog.queryOpenAiModelsButton()->click();
    EXPECT_EQ(lastShown()->text, "OpenAI API key is empty.");
    EXPECT_EQ(dialog.queryOpenAiModelsButton()->text(), "Query Models");
    EXPECT_TRUE(fake.requests().isEmpty()) << fake.requests().first().path.toStdString();

    // The proxy does carry requests: the local server's test (no key) goes through it.
    credentialsDocument.getVar("AI")->get("ai_model")->setString("Llama Server");
    GlobalSettingsDialog local;
    local.localLlmAddressField()->setText("http://llm.example/completion");
    EXPECT_EQ(clickTest(local).icon, QMessageBox::Information);
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().first().path, "http://llm.example/completion");
}

TEST_F(ProviderTest, ModelListsKeepChatModelsOnceAndSorted) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    pointVendorsAt(fake.baseUrl());
    const QJsonArray openAiIds{"gpt-4o", "babbage-002", "text-embedding-3-small", "o3-mini", "GPT-4o", "gpt-4o",
                               "whisper-1", "dall-e-3", "chatgpt-4o-latest", "my-codex", "gpt-4o-realtime-preview",
                               "gpt-4o-mini-tts", "omni-moderation-latest", "gpt-4o-search-preview"};
    QJsonArray openAiData;
    for (const QJsonValue& id : openAiIds)
        openAiData.append(QJsonObject{{"id", id}, {"object", "model"}});
    fake.route("GET", "/v1/models", [&](const test::HttpRequest& request) {
        if (request.headers.contains("x-api-key"))
            return HttpResponse(200, "application/json",
                                R"({"data":[{"id":"claude-opus-4","type":"model"},{"id":"Claude-Haiku"},{"id":"gpt-x"}],"has_more":false})");
        return HttpResponse(200, "application/json", QJsonDocument(QJsonObject{{"data", openAiData}}).toJson());
    });
    credentialsDocument.getVar("AI")->get("ai_model")->setString("OpenAI");
    GlobalSettingsDialog dialog;
    dialog.show();
    dialog.pageList()->setCurrentRow(4);
    dialog.openAiKeyField()->setText("sk-list");
    dialog.claudeKeyField()->setText("sk-ant-list");
    dialog.queryOpenAiModelsButton()->click();
    EXPECT_EQ(comboItems(dialog.openAiModels()),
              QStringList({"Default (gpt-5.2-chat-latest)", "chatgpt-4o-latest", "gpt-4o", "GPT-4o", "my-codex", "o3-mini"}));
    EXPECT_EQ(dialog.openAiModels()->currentIndex(), 0) << "the default stays chosen";
    EXPECT_EQ(fileValue("credentials.json", {"AI", "openai_model_name"}), "<none>");
    EXPECT_EQ(fake.requests().last().headers.value("authorization"), "Bearer sk-list");
    EXPECT_EQ(fake.requests().last().headers.value("accept"), "application/json");
    // A picture of the listed models, kept in the build folder.
    const QString artifacts = test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(artifacts);
    dialog.openAiModels()->setCurrentText("gpt-4o");
    QTest::qWait(50);
    EXPECT_TRUE(dialog.grab().save(artifacts + QStringLiteral("/settings-openai-models.png")));

    dialog.queryClaudeModelsButton()->click();
    EXPECT_EQ(comboItems(dialog.claudeModels()), QStringList({"Default (claude-sonnet-4-6)", "Claude-Haiku", "claude-opus-4"}));
    EXPECT_EQ(dialog.modelStatusLabel()->text().section(',', 0, 0), "Claude models loaded (2 found");
    EXPECT_EQ(dialog.modelStatusLabel()->styleSheet(), "color: lightgreen;");
    EXPECT_EQ(fake.requests().last().headers.value("x-api-key"), "sk-ant-list");
    EXPECT_EQ(fake.requests().last().headers.value("anthropic-version"), "2023-06-01");
    dialog.claudeModels()->setCurrentText("Claude-Haiku");
    EXPECT_EQ(fileValue("credentials.json", {"AI", "claude_model_name"}), "Claude-Haiku");

    // An answer without a list, and a 200 that carries an error, leave combo and settings alone.
    const QStringList before = comboItems(dialog.claudeModels());
    const struct {
        QByteArray body;
        const char* text;
    } failures[] = {
        {R"({"object":"list"})", "Claude returned an unexpected models response."},
        {R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
         "Claude API key is invalid or not accepted.\nClaude: invalid x-api-key\nType: authentication_error"},
    };
    for (const auto& failure : failures) {
        fake.route("GET", "/v1/models", HttpResponse(200, "application/json", failure.body));
        const QByteArray stored = fileBytes("credentials.json");
        dialog.queryClaudeModelsButton()->click();
        EXPECT_EQ(lastShown()->text, QString("%1\n\nHTTP: 200\nResponse: %2").arg(failure.text, QString::fromUtf8(failure.body)));
        EXPECT_EQ(dialog.modelStatusLabel()->text(), QString("Claude model query failed (%1)").arg(failure.text));
        EXPECT_EQ(comboItems(dialog.claudeModels()), before);
        EXPECT_EQ(dialog.claudeModels()->currentText(), "Claude-Haiku");
        EXPECT_EQ(fileBytes("credentials.json"), stored);
    }
}

TEST(ChatModelFilter, AcceptsChatModelsOnly) {
    for (const char* id : {"gpt-4o", "o3-mini", "chatgpt-4o-latest", "my-codex-1", " GPT-5 ", "o1"})
        EXPECT_TRUE(settings::isChatModelId(id)) << id;
    for (const char* id : {"", "gpt-4o-realtime", "gpt-4o-mini-tts", "text-embedding-3", "whisper-1", "dall-e-3",
                           "gpt-image-1", "omni-moderation", "gpt-4o-search-preview", "gpt-4o-transcribe", "sora-2",
                           "babbage-002", "davinci-codec"})
        EXPECT_FALSE(settings::isChatModelId(id)) << id;
}

} // namespace
