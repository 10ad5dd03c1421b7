// The OpenAI Responses provider in the analyst turn: against the real llama-server (its
// /v1/responses, through a pass-through route that records both directions), a wrong key and a
// context too small; the replies only a fake can give (an HTML 500, an empty 200, [], mixed
// output items, silence, a reply past 16 MiB); and the settings and addresses that send nothing.
#include "AnalystFixture.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include "AgentPathInspection.h"
#include "AgentRuntimeService.h"
#include "HttpFake.h"
#include "LlamaServer.h"
#include "OpenAIAgentProvider.h"
#include "TinyGguf.h"

using namespace Agentic;
using namespace analyst_test;
using brantel::test::HttpFake;
using brantel::test::HttpResponse;

namespace {

const QString fixedAnswer = QStringLiteral("### Direct Answer\nOne file changed; nothing is staged.");

class AgentOpenAITest : public AnalystTest {
protected:
    AgentOpenAITest() {
        modelPath = models.filePath("tiny.gguf");
        std::string error;
        EXPECT_TRUE(brantel::tools::writeTinyGguf(modelPath.toStdString(), brantel::tools::TinyGgufOptions{}, &error))
            << error;
        repo = std::make_unique<RepoBuilder>(home.folder("repo"));
        repo->file("a.txt", "a\n").commitAll("first").file("a.txt", "changed\n");
    }

    static QString grammarFor(const QString& text) {
        QString escaped = text;
        escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
        return QStringLiteral("root ::= \"") + escaped + QLatin1Char('"');
    }

    // shortPrompt: the server gets withShortPrompt's body, the proxy's record the client's.
    void startServer(const QStringList& arguments, bool shortPrompt = false) {
        QString error;
        ASSERT_TRUE(server.start(modelPath, arguments, &error)) << error.toStdString();
        proxy.routePassThrough("/", server.baseUrl(),
                               shortPrompt ? brantel::test::withShortPrompt : std::function<QByteArray(const QByteArray&)>());
    }

    // The settings as the chat panel takes them on the GUI thread.
    static AgentSettingsSnapshot settingsFor(const char* model, const char* key, const QString& baseUrl) {
        brantel::credentialsDocument.getVar("AI")->get("ai_model")->setString(model);
        brantel::credentialsDocument.getVar("AI")->get("openai_key")->setString(key);
        brantel::credentialsDocument.getVar("AI")->get("openai_model_name")->setString("tiny-analyst");
        brantel::settingsDocument.setString("openai_base_url", brantel::toStr(baseUrl));
        return takeAgentSettingsSnapshot();
    }

    static QJsonObject bodyOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

    QTemporaryDir models;
    QString modelPath;
    std::unique_ptr<RepoBuilder> repo;
    brantel::test::LlamaServer server;
    HttpFake proxy;
};

TEST_F(AgentOpenAITest, TheRealServerAnswersTheTurn) {
    ASSERT_TRUE(proxy.listen());
    // The rendered context runs to tens of thousands of tokens of the tiny vocabulary, more than
    // the turn's wait on two busy cores: the server reads a short prompt (the grammar fixes the
    // answer), the proxy's record holds the turn's.
    startServer({"--seed", "7", "--grammar", grammarFor(fixedAnswer), "-c", "65536", "--override-kv",
                 "llama.context_length=int:65536"},
                true);
    const AgentSettingsSnapshot settings = settingsFor("openai", "  turn-key  ", proxy.baseUrl() + "//");
    EXPECT_EQ(settings.openAIBaseUrl, proxy.baseUrl() + "/v1");
    const QString prompt = "Please commit my changes";
    const AgentRunResult result = AgentRuntimeService::runTurn(settings, repo->path(), prompt);

    EXPECT_EQ(result.warnings, QStringList());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.answer_markdown, fixedAnswer);
    EXPECT_EQ(result.provider_id, "openai_responses");
    EXPECT_EQ(result.run.status, "completed");
    EXPECT_EQ(result.run.model_name, "tiny-analyst");
    ASSERT_EQ(proxy.exchanges().size(), 1);
    const brantel::test::HttpExchange& exchange = proxy.exchanges().first();
    const QJsonObject reply = bodyOf(exchange.responseBody);
    EXPECT_EQ(exchange.status, 200);
    EXPECT_EQ(result.run.response_id, reply["id"].toString());
    EXPECT_FALSE(result.run.response_id.isEmpty());
    EXPECT_FALSE(reply.contains("output_text")) << "the answer came through the output items";
    EXPECT_EQ(result.run.final_output_json["provider_raw"].toObject(), reply);
    EXPECT_EQ(result.steps.last().output["response_id"].toString(), result.run.response_id);

    const brantel::test::HttpRequest& request = exchange.request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/responses");
    EXPECT_EQ(request.headers["authorization"], "Bearer turn-key");
    EXPECT_EQ(request.headers["content-type"], "application/json");
    EXPECT_EQ(request.headers["accept"], "application/json");
    const QByteArray requestId = request.headers["x-client-request-id"];
    EXPECT_EQ(requestId.size(), 36);
    EXPECT_EQ(requestId, requestId.toLower());
    EXPECT_FALSE(QUuid::fromString(QLatin1String(requestId)).isNull());
    const QJsonObject body = bodyOf(request.body);
    EXPECT_EQ(body.keys(), (QStringList{"input", "instructions", "max_output_tokens", "metadata", "model", "store", "user"}));
    EXPECT_EQ(body["model"].toString(), "tiny-analyst");
    EXPECT_EQ(body["store"], QJsonValue(false));
    EXPECT_EQ(body["user"].toString(), "corvane-local-user");
    EXPECT_EQ(body["max_output_tokens"].toInt(), 1400);
    EXPECT_EQ(body["metadata"].toObject(),
              (QJsonObject{{"agent_id", "corvane_repository_analyst_v001"}, {"run_id", result.run.id}}));
    EXPECT_EQ(body["instructions"].toString(), result.prompt_artifacts[0].content_text);
    EXPECT_EQ(body["input"].toString(), result.prompt_artifacts[1].content_text + "\n\nCurrent user question:\n" + prompt +
                                            workflowRequirementsText(prompt, repo->path(), "balanced"));
    EXPECT_TRUE(body["input"].toString().endsWith(commitWorkflowRequirements("balanced", false)));

    // The provider on its own, on a base that ends in slashes: the same path, a new request id.
    OpenAIAgentProvider provider("turn-key", proxy.baseUrl() + "/v1//");
    AgentProviderRequest direct;
    direct.model = "m";
    direct.input = "Short question";
    direct.user = "   ";
    direct.max_output_tokens = 200;
    const AgentProviderResult answer = provider.respond(direct);
    EXPECT_TRUE(answer.ok) << answer.error.toStdString();
    EXPECT_EQ(answer.output_text, fixedAnswer);
    ASSERT_EQ(proxy.exchanges().size(), 2);
    const brantel::test::HttpRequest& second = proxy.exchanges().last().request;
    EXPECT_EQ(second.path, "/v1/responses");
    EXPECT_NE(second.headers["x-client-request-id"], requestId);
    EXPECT_EQ(bodyOf(second.body).keys(), (QStringList{"input", "instructions", "max_output_tokens", "model", "store"}))
        << "no blank user, no empty metadata";
}

TEST_F(AgentOpenAITest, AWrongKeyAndATooSmallContextFallBackToTheEvidence) {
    ASSERT_TRUE(proxy.listen());
    startServer({"--api-key", "the-right-key", "-c", "256"});
    const AgentRunResult refused =
        AgentRuntimeService::runTurn(settingsFor("OpenAI", "another-key", proxy.baseUrl()), repo->path(), "What changed?");
    EXPECT_EQ(proxy.exchanges().last().status, 401);
    ASSERT_FALSE(refused.warnings.isEmpty());
    EXPECT_EQ(refused.warnings.last(), "OpenAI response unavailable: Invalid API Key");
    EXPECT_EQ(refused.provider_id, "local_evidence");
    EXPECT_EQ(refused.run.status, "completed");
    EXPECT_EQ(refused.run.error_summary, "");
    EXPECT_TRUE(refused.answer_markdown.startsWith("# Repository Analysis"));
    EXPECT_EQ(refused.steps.last().status, "completed");

    const AgentRunResult tooLong =
        AgentRuntimeService::runTurn(settingsFor("OpenAI", "the-right-key", proxy.baseUrl()), repo->path(), "What changed?");
    EXPECT_EQ(proxy.exchanges().last().status, 400);
    const QString serverError = bodyOf(proxy.exchanges().last().responseBody)["error"].toObject()["message"].toString();
    EXPECT_TRUE(serverError.contains("context size")) << serverError.toStdString();
    ASSERT_FALSE(tooLong.warnings.isEmpty());
    EXPECT_EQ(tooLong.warnings.last(), "OpenAI response unavailable: " + serverError);
    EXPECT_EQ(tooLong.provider_id, "local_evidence");
}

TEST_F(AgentOpenAITest, RepliesOnlyAFakeGives) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/v1/html/responses", HttpResponse(500, "text/html", "<html><body>Internal error</body></html>"));
    fake.route("POST", "/v1/empty/responses", HttpResponse(200, "application/json", ""));
    fake.route("POST", "/v1/array/responses", HttpResponse(200, "application/json", "[]"));
    fake.route("POST", "/v1/mixed/responses",
               HttpResponse(200, "application/json",
                            R"({"id":"resp_mixed","output_text":" ","output":[
                                {"type":"reasoning","content":[{"type":"output_text","text":"not this"}]},
                                {"type":"message","content":[{"type":"output_text","text":"First part."},
                                  {"type":"refusal","refusal":"no"},{"type":"text","text":" Second part. "}]},
                                {"type":"web_search_call"}]})"));
    HttpResponse silence;
    silence.neverAnswer = true;
    fake.route("POST", "/v1/silent/responses", silence);
    fake.route("POST", "/silent-base/v1/responses", silence);
    fake.route("POST", "/v1/huge/responses",
               HttpResponse(200, "application/json", "{\"output_text\":\"" + QByteArray(17 << 20, 'x') + "\"}"));
    struct Case {
        const char* route;
        bool ok;
        QString text; // the answer, or the error
    };
    const Case cases[] = {
        {"html", false, "OpenAI request failed (500): "},
        {"empty", false, "OpenAI returned invalid JSON: "},
        {"array", false, "OpenAI returned no assistant text."},
        {"mixed", true, "First part.\n\nSecond part."},
        {"silent", false, "OpenAI request failed (0): Operation canceled"},
        {"huge", false, "OpenAI reply exceeded 16 MiB."},
    };
    AgentProviderRequest request;
    request.model = "m";
    for (const Case& c : cases) {
        // The real 45 s for the others: the 17 MiB reply takes its time through the fake.
        setAgentWaitLimitsForTesting({0, QByteArray(c.route) == "silent" ? 500 : 0});
        OpenAIAgentProvider provider("key", fake.baseUrl() + "/v1/" + c.route);
        const AgentProviderResult result = provider.respond(request);
        EXPECT_EQ(result.ok, c.ok) << c.route;
        EXPECT_EQ(result.provider_id, "openai_responses");
        EXPECT_EQ(result.model, "m");
        if (c.ok) {
            EXPECT_EQ(result.output_text, c.text) << c.route;
            EXPECT_EQ(result.response_id, "resp_mixed");
        } else {
            EXPECT_TRUE(result.error.startsWith(c.text)) << c.route << ": " << result.error.toStdString();
            EXPECT_EQ(result.output_text, "") << c.route;
        }
    }
    EXPECT_TRUE(OpenAIAgentProvider("key", fake.baseUrl() + "/v1/html").respond(request).error.contains("500"));

    // The network layer's text names the address with its user-info; the error keeps neither.
    fake.route("POST", "/v1/gateway/responses", HttpResponse(502, "text/plain", ""));
    fake.route("POST", "/v1/quoting/responses",
               HttpResponse(502, "application/json",
                            QByteArray(R"({"error":{"message":"upstream http://alice:s3cret@127.0.0.1:9/v1 refused"}})")));
    for (const char* route : {"gateway", "quoting"}) {
        const QString address = QString(fake.baseUrl()).replace("://", "://alice:s3cret@") + "/v1/" + route;
        const QString error = OpenAIAgentProvider("key", address).respond(request).error;
        EXPECT_TRUE(error.contains("127.0.0.1")) << route << ": " << error.toStdString();
        EXPECT_FALSE(error.contains("s3cret")) << route << ": " << error.toStdString();
        EXPECT_FALSE(error.contains("alice")) << route << ": " << error.toStdString();
    }

    // The turn goes on to the local answer after the silence.
    setAgentWaitLimitsForTesting({0, 500});
    const AgentRunResult silent = AgentRuntimeService::runTurn(
        settingsFor("OpenAI", "key", fake.baseUrl() + "/silent-base"), repo->path(), "What changed?");
    EXPECT_EQ(fake.requests().last().path, "/silent-base/v1/responses");
    EXPECT_EQ(silent.warnings.last(), "OpenAI response unavailable: OpenAI request failed (0): Operation canceled");
    EXPECT_EQ(silent.provider_id, "local_evidence");
    EXPECT_TRUE(silent.ok);
}

TEST_F(AgentOpenAITest, SettingsAndAddressesThatSendNothing) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.routePrefix("/", [](const brantel::test::HttpRequest&) {
        return HttpResponse(200, "application/json", R"({"output_text":"from the fake"})");
    });
    struct Case {
        const char* model;
        const char* key;
        QString base;
        const char* lastWarning; // "" for none
    };
    const Case cases[] = {
        {"Anthropic", "key", fake.baseUrl(), ""},
        {"OpenAI", "(null)", fake.baseUrl(), ""},
        {"OpenAI", "   ", fake.baseUrl(), ""},
        {"OpenAI", "key", "http://brantel-test.invalid",
         "OpenAI response unavailable: OpenAI API key is not sent to http://brantel-test.invalid/v1/responses: the address "
         "must use https or be a loopback address. Check the OpenAI address in settings.json."},
        {"OpenAI", "key", "http://user:pw@brantel-test.invalid",
         "OpenAI response unavailable: OpenAI API key is not sent to http://brantel-test.invalid/v1/responses: the address "
         "must use https or be a loopback address. Check the OpenAI address in settings.json."},
    };
    for (const Case& c : cases) {
        const AgentRunResult result = AgentRuntimeService::runTurn(settingsFor(c.model, c.key, c.base), repo->path(), "Hi?");
        EXPECT_EQ(result.provider_id, "local_evidence") << c.model << " " << c.key;
        EXPECT_EQ(result.warnings.isEmpty() ? QString() : result.warnings.last(), QString::fromUtf8(c.lastWarning));
        EXPECT_TRUE(result.ok);
    }
    EXPECT_TRUE(fake.requests().isEmpty());

    // As the chat panel runs it: the settings taken here, the turn on a thread of its own while
    // this thread's event loop serves the fake.
    const AgentSettingsSnapshot settings = settingsFor("OpenAI", "key", fake.baseUrl());
    AgentRunResult sent;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { sent = AgentRuntimeService::runTurn(settings, repo->path(), "Hi?"); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    ASSERT_TRUE(worker->wait(1000));
    EXPECT_EQ(sent.answer_markdown, "from the fake");
    EXPECT_EQ(sent.provider_id, "openai_responses");
    EXPECT_EQ(fake.requests().size(), 1);
}

} // namespace
