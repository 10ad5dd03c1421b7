// Questions answered on the agent server, played by the loopback fake: the create body, a
// scripted run's live rows and its saved bundle, the failures down to the local fallback, runs
// whose stream ends early or falls silent, and the server's approval requests decided on the
// desktop and submitted back.
#include "AgentChatProbe.h"

#include "AgentRuntimeService.h"
#include "AgentServerClient.h"
#include "AgentServerEvents.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

#include <memory>

using namespace brantel;
using namespace brantel::test;
using Agentic::AgentChatWidget;
using Agentic::AgentChatWidgetProbe;

namespace {

// Frames one event as a server-sent-events message. Compact JSON escapes line breaks inside
// strings, so the object stays on one data line, and the blank line made by the two newlines is
// what ends the message for the reader.
QByteArray sse(const QJsonObject& event)
{
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

// Builds an event in the shape the server streams. Called inside a route handler it makes a fresh
// event per request, while the list handed to scriptRun is built once, before the question is
// asked.
QJsonObject event(const QString& type, const QJsonObject& data = {}, const QString& message = {})
{
    // The counter lives as long as the process and is shared by the tests, so no two events get
    // the same id and nothing may expect a particular number. The timestamp, by contrast, is the
    // same for each event, so rows cannot be ordered by it.
    static int serial = 0;
    return QJsonObject{{"id", QStringLiteral("evt-%1").arg(++serial)},
                       {"type", type},
                       {"timestamp", "2026-03-04T10:20:30.000Z"},
                       {"message", message},
                       {"data", data}};
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Bytes that are not a JSON object give an empty object. The value() calls that follow then yield
// empty strings or false, so a wrong body shows up as failed expectations and not as a crash.
QJsonObject jsonOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Gives each test a home folder of its own, an application object, a listening fake server and the
// environment variables that point the panel at it. Tests either script this shared fake or start
// a second one and override the address for a narrower scope.
class AgentServerRunTest : public ::testing::Test {
protected:
    // The initialisers follow the order of the members, so the home folder exists before the
    // application object is made. The settings are then changed in memory to choose the server
    // runtime, before a test creates its first panel.
    AgentServerRunTest() : home(std::make_unique<TempHome>()), app(std::make_unique<OffscreenApp>())
    {
        loadSettingsStores();
        settingsDocument.getVar("agentic_ai")->get("runtime")->setString("agent_server");
        credentialsDocument.getVar("AI")->get("ai_model")->setString("OpenAI");
        credentialsDocument.getVar("AI")->get("openai_key")->setString("");
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor. The address is read after listen(), once the fake has its port.
        EXPECT_TRUE(fake.listen());
        url = std::make_unique<EnvGuard>("BRANTEL_AGENT_URL", fake.baseUrl().toUtf8());
        token = std::make_unique<EnvGuard>("BRANTEL_AGENT_TOKEN", QByteArray("tok-7"));
    }

    // Makes a repository with one commit holding a.txt. Tests lean on this start: a later rev-list
    // count of 1 means no commit was added. The name must differ between calls within one test,
    // since it picks the folder.
    QString repository(const QString& name)
    {
        RepoBuilder repo(home->folder(name));
        repo.file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
        // The identity goes into the repository's own configuration, so that commits the panel
        // makes there after an approval do not depend on a git identity set up on the machine.
        repo.git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Approver")});
        repo.git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("approver@example.com")});
        return repo.path();
    }

    // A run "r1" that streams the events, answers fetchRun with the run and serves the output.
    void scriptRun(const QList<QJsonObject>& events, const QJsonObject& run, const QByteArray& output = "The answer.",
                   HttpStream::End end = HttpStream::End::Finish, int delayMs = 0)
    {
        fake.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1","status":"queued"})"));
        HttpStream stream;
        for (const QJsonObject& e : events)
            stream.add(sse(e), 0, delayMs);
        stream.end = end;
        // The stream is captured by value: the handler runs when the panel connects, long after
        // this function and its local variable are gone.
        fake.routeStream("GET", "/v1/agent-runs/r1/events", [stream](const HttpRequest&) { return stream; });
        fake.route("GET", "/v1/agent-runs/r1", HttpResponse(200, "application/json", json(run)));
        fake.route("GET", "/v1/agent-runs/r1/artifacts",
                   HttpResponse(200, "application/json", R"({"artifacts":[{"id":"out-1","filename":"assistant_output.md"}]})"));
        fake.route("GET", "/v1/agent-runs/r1/artifacts/out-1", HttpResponse(200, "text/markdown", output));
    }

    // The record that a fetch of the run returns. Despite the name it also serves for runs that
    // are still running or waiting, by passing another status. The completion time is one second
    // before the update time (10:20:04 against 10:20:05), which lets a test tell which of the two
    // was saved as the end of the run.
    static QJsonObject finishedRun(const QString& repo, const QString& status = QStringLiteral("completed"),
                                   const QString& id = QStringLiteral("r1"))
    {
        return QJsonObject{{"id", id},
                           {"status", status},
                           {"repo_path", repo},
                           {"created_at", "2026-03-04T10:20:00.000Z"},
                           {"updated_at", "2026-03-04T10:20:05.000Z"},
                           {"completed_at", "2026-03-04T10:20:04.000Z"},
                           {"workspace_mode", "local_worktree"}};
    }

    // The Ask button being enabled is taken as the sign that the panel has finished with a
    // question. It has to be disabled by the time ask() returns, or this would succeed at once.
    // The wait runs the event loop, which is what lets the network replies arrive, and gives false
    // on timeout.
    static bool waitIdle(AgentChatWidget& panel, int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return child<QPushButton>(panel, "AskButton")->isEnabled(); }, timeoutMs);
    }

    // Goes through the real widgets, so the click handler has run when this returns. Status texts
    // set in that handler can be checked straight away, before the event loop brings in a reply.
    static void ask(AgentChatWidget& panel, const QString& prompt)
    {
        child<QPlainTextEdit>(panel, "PromptEdit")->setPlainText(prompt);
        QTest::mouseClick(child<QPushButton>(panel, "AskButton"), Qt::LeftButton);
    }

    // Looks in the fixture's own fake, so tests that start another server read that server's
    // requests themselves. The path is compared whole and in its encoded form: a search for the
    // artifact list does not match a fetch of one artifact below it, and an id with a slash must
    // be written with %2F.
    QList<HttpRequest> requestsTo(const QByteArray& method, const QByteArray& path) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest& request : fake.requests())
            if (request.method == method && request.path == path)
                found << request;
        return found;
    }

    // The placeholder shown before the first tool row carries the same object name as the real
    // rows and is told apart by a property. Texts come back in the order of the widget tree, which
    // tests read as the order of the rows.
    static QStringList toolRows(AgentChatWidget& panel)
    {
        QStringList rows;
        for (QLabel* label : panel.findChildren<QLabel*>(QStringLiteral("LiveToolLabel")))
            if (!label->property("placeholder").toBool())
                rows << label->text();
        return rows;
    }

    // Finds a button by its exact text, hidden and disabled ones included, and gives null when
    // there is none. Some tests use the null to prove that a button does not exist; those that
    // click need it to be there.
    static QPushButton* cardButton(QWidget* card, const QString& text)
    {
        for (QPushButton* button : card->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // Searches the conversation alone, so the result covers live cards as well as those restored
    // from history, in the order of the widget tree.
    static QList<QFrame*> approvalCards(AgentChatWidget& panel)
    {
        return child<QWidget>(panel, "ConversationContainer")->findChildren<QFrame*>(QStringLiteral("ApprovalCard"));
    }

    // Members are destroyed in reverse order: the environment guards first, then the fake server,
    // then the application object and last the home folder. Keep new members that need the
    // application or the folder below these two.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<OffscreenApp> app;
    HttpFake fake;
    std::unique_ptr<EnvGuard> url;
    std::unique_ptr<EnvGuard> token;
};

TEST_F(AgentServerRunTest, CreateBodyCarriesWorkflowPathsAndCapabilitiesThenA503AnswersLocally)
{
    const QString repo = repository(QStringLiteral("body"));
    fake.route("POST", "/v1/agent-runs", HttpResponse(503, "application/json", R"({"error":"busy"})"));
    // Each prompt is expected to be sorted into a workflow by its wording alone. The middle one
    // also names two files, which must come out as a list of paths. docs/b.txt does not exist in
    // the repository, so the paths are taken from the text and not from the disk.
    const struct {
        const char* prompt;
        const char* workflow;
        QStringList paths;
    } rows[] = {
        {"What changed recently?", "ask_repository", {}},
        {"please git add a.txt docs/b.txt", "stage_missing_files", {"a.txt", "docs/b.txt"}},
        {"please commit my changes", "commit_current_changes", {}},
    };
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    QSet<QString> clientIds;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prompt);
        // One panel asks the three questions, so the fake's request list grows from row to row.
        // Comparing with the count taken before the click proves that each question creates one
        // run, without a retry after the 503.
        const qsizetype before = requestsTo("POST", "/v1/agent-runs").size();
        ask(panel, QString::fromLatin1(row.prompt));
        // Checked before the event loop runs again. Once waitIdle has brought in the 503 and the
        // local answer, the status line shows something else.
        EXPECT_EQ(statusText(panel), QStringLiteral("Connecting to AgentServer at %1...").arg(fake.baseUrl()));
        ASSERT_TRUE(waitIdle(panel));
        const QList<HttpRequest> creates = requestsTo("POST", "/v1/agent-runs");
        ASSERT_EQ(creates.size(), before + 1);
        EXPECT_EQ(creates.last().headers.value("authorization"), "Bearer tok-7");
        const QJsonObject body = jsonOf(creates.last().body);
        const QString clientId = body.value("client_run_id").toString();
        // A lower-case UUID without the surrounding braces that QUuid prints by default. The set
        // below it proves that the three questions get three different ids.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                        .match(clientId)
                        .hasMatch())
            << clientId.toStdString();
        EXPECT_FALSE(clientIds.contains(clientId));
        clientIds.insert(clientId);
        EXPECT_EQ(body.value("workspace_mode").toString(), QStringLiteral("local_worktree"));
        EXPECT_EQ(body.value("repo_path").toString(), repo);
        EXPECT_EQ(body.value("workflow").toString(), QString::fromLatin1(row.workflow));
        EXPECT_EQ(body.value("user_prompt").toString(), QString::fromLatin1(row.prompt));
        EXPECT_EQ(body.value("capabilities").toObject(),
                  (QJsonObject{{"stream_events", true}, {"human_validation", true}, {"desktop_owned_mutations", true}}));
        const QJsonObject metadata = body.value("metadata").toObject();
        EXPECT_EQ(metadata.value("surface").toString(), QStringLiteral("ask_repository"));
        EXPECT_EQ(metadata.value("client").toString(), QStringLiteral("corvane_desktop"));
        EXPECT_EQ(metadata.value("intent").toString(), body.value("workflow").toString());
        EXPECT_EQ(metadata.value("commit_message_style").toString(), QStringLiteral("balanced"));
        EXPECT_FALSE(metadata.value("commit_message_style_instruction").toString().isEmpty());
        EXPECT_TRUE(metadata.value("commit_include_untracked").isBool());
        // Without paths the key has to be missing altogether, not present with an empty list. With
        // paths the same list is sent twice, at the top level and within the metadata.
        if (row.paths.isEmpty()) {
            EXPECT_FALSE(body.contains("requested_stage_paths"));
            EXPECT_FALSE(metadata.contains("requested_stage_paths"));
        } else {
            EXPECT_EQ(body.value("requested_stage_paths").toVariant().toStringList(), row.paths);
            EXPECT_EQ(metadata.value("requested_stage_paths").toVariant().toStringList(), row.paths);
        }
        // The 503 is not shown: the question is answered in process.
        const QList<Agentic::AgentRunResult> saved = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
        // An assertion, since last() on an empty list is undefined. The last entry is the one for
        // this row: runs of the earlier rows are saved for the same repository.
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_EQ(saved.last().provider_id, QStringLiteral("local_evidence"));
        const QList<QLabel*> summaries = panel.findChildren<QLabel*>(QStringLiteral("LiveRunSummary"));
        ASSERT_FALSE(summaries.isEmpty());
        EXPECT_EQ(summaries.last()->text(), QStringLiteral("AgentServer unavailable. Using local Corvane runtime."));
    }
}

TEST_F(AgentServerRunTest, ScriptedRunShowsRowsInFirstEventOrderAndSavesTheBundle)
{
    const QString repo = repository(QStringLiteral("scripted"));
    // The old guard is destroyed before the new one is made. Plain assignment would construct the
    // new guard first and destroy the old one afterwards, so whatever the old one does to the
    // variable on its way out would come last.
    url.reset();
    url = std::make_unique<EnvGuard>("BRANTEL_AGENT_URL", fake.baseUrl().replace("://", "://user:pw@").toUtf8());
    // The events are arranged to tell first appearance from completion. git_status_short starts
    // while repository_get_status is still open, and repository_get_live_diff fails without having
    // started, yet still gets a row. The model name and the output carry spare blanks and line
    // breaks that must be gone from what is saved.
    scriptRun({event("run.started", {{"model", "  server-model  "}}),
               event("tool.started", {{"tool", "repository_get_status"}}),
               event("tool.started", {{"tool", "git_status_short"}}),
               event("tool.completed", {{"tool", "repository_get_status"}, {"duration_ms", 0}}, "status read"),
               event("tool.completed", {{"tool", "git_status_short"}, {"duration_ms", 250}}),
               event("tool.started", {{"tool", "workspace_scan"}}),
               event("tool.completed", {{"tool", "workspace_scan"}, {"duration_ms", 1500}}),
               event("tool.failed", {{"tool", "repository_get_live_diff"}, {"error", "diff failed"}}),
               event("artifact.created", {{"filename", "assistant_output.md"}, {"artifact_id", "out-1"}}),
               event("run.completed")},
              finishedRun(repo), "\n\n  ## Answer\nAll good.  \n\n");
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("Is this repository healthy?"));
    // The address set above includes user information, while baseUrl() has none, so this equality
    // also proves that the status line leaves it out.
    EXPECT_EQ(statusText(panel), QStringLiteral("Connecting to AgentServer at %1...").arg(fake.baseUrl()));
    ASSERT_TRUE(waitIdle(panel));

    // Tool names get dots: git_status_short becomes git.status.short, but repository_get_status
    // becomes repository.get_status, with its later underscore kept. Durations depend on size: 0
    // is left out, 250 is shown as 250 ms and 1500 as 1.5 s.
    EXPECT_EQ(toolRows(panel), QStringList({"repository.get_status  [completed]", "git.status.short  [completed \u00b7 250 ms]",
                                            "workspace.scan  [completed \u00b7 1.5 s]", "repository.get_live_diff  [failed]"}));
    QStringList colours;
    // section() keeps what follows the first "color: " in the style sheet, and left(7) cuts that
    // to the # and six digits. The text colour must therefore come before another property whose
    // name ends in color, such as a background.
    for (QLabel* label : panel.findChildren<QLabel*>(QStringLiteral("LiveToolLabel")))
        if (!label->property("placeholder").toBool())
            colours << label->styleSheet().section(QLatin1String("color: "), 1).left(7);
    EXPECT_EQ(colours, QStringList({"#7EE787", "#7EE787", "#7EE787", "#FF7B72"}));
    // toolRows() skips placeholders, so a leftover one would go unnoticed there. This loop looks
    // for it directly.
    for (QLabel* label : panel.findChildren<QLabel*>(QStringLiteral("LiveToolLabel")))
        EXPECT_FALSE(label->property("placeholder").toBool()) << "the placeholder goes with the first row";
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard", "AssistantCard"}));
    // The model name comes from the run.started event, since the fetched record has none. It was
    // streamed with two blanks on either side and is shown trimmed.
    EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Run completed: agent_server  |  server-model")))
        << statusText(panel).toStdString();
    // The artifact id came with its event: the list was never asked for.
    EXPECT_TRUE(requestsTo("GET", "/v1/agent-runs/r1/artifacts").isEmpty());

    const QList<Agentic::AgentRunResult> runs = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
    ASSERT_EQ(runs.size(), 1);
    const Agentic::AgentRunResult& saved = runs[0];
    EXPECT_EQ(saved.run.id, QStringLiteral("r1"));
    EXPECT_EQ(saved.run.model_name, QStringLiteral("server-model"));
    EXPECT_EQ(saved.run.provider, QStringLiteral("agent_server"));
    EXPECT_EQ(saved.answer_markdown, QStringLiteral("## Answer\nAll good."));
    // The record's completed_at, not its updated_at, which is one second later.
    EXPECT_EQ(saved.run.finished_at_utc, QStringLiteral("2026-03-04T10:20:04.000Z"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^server-thread-[0-9a-f]{12}$")).match(saved.thread.id).hasMatch())
        << saved.thread.id.toStdString();
    // The saved address is put together without the user information from the setting; only then
    // does it equal the fake's plain address plus the run's path.
    EXPECT_EQ(saved.run.metadata.value("agent_server_url").toString(), fake.baseUrl() + QStringLiteral("/v1/agent-runs/r1"));
    QStringList traces;
    // The two strings go into one arg() call, which fills %1 and %2 in a single pass, so a percent
    // sign in a tool name could not be taken for a marker. A tool that failed without a duration
    // is saved with 0.
    for (const Agentic::AgentToolTrace& trace : saved.tool_traces)
        traces << QStringLiteral("%1 %2 %3").arg(trace.tool_name, trace.status).arg(trace.duration_ms);
    EXPECT_EQ(traces, QStringList({"repository.get_status completed 0", "git.status.short completed 250",
                                   "workspace.scan completed 1500", "repository.get_live_diff failed 0"}));
    // The text of a failed tool comes from the error in the event's data, while that of a
    // completed one comes from the event's message. The row label shows neither, so they are
    // checked in the saved traces.
    EXPECT_EQ(saved.tool_traces[3].error_summary, QStringLiteral("diff failed"));
    EXPECT_EQ(saved.tool_traces[0].result_summary, QStringLiteral("status read"));
}

// Completion needs two replies, the run record and the output, which travel separately. Both are
// held at the server and let go in a chosen order, once each way, to show that the first one alone
// does not finish the run and that the second finishes it a single time.
TEST_F(AgentServerRunTest, RecordAndOutputInEitherOrderCompleteOnce)
{
    for (const bool recordFirst : {true, false}) {
        SCOPED_TRACE(recordFirst ? "record first" : "output first");
        const QString repo = repository(recordFirst ? QStringLiteral("record-first") : QStringLiteral("output-first"));
        HttpFake server;
        ASSERT_TRUE(server.listen());
        // Declared inside the loop, so the address counts for this round alone and the guard is
        // gone before the server it names is destroyed.
        EnvGuard at("BRANTEL_AGENT_URL", server.baseUrl().toUtf8());
        server.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
        server.routeStream("GET", "/v1/agent-runs/r1/events",
                           [](const HttpRequest&) { return HttpStream().add(sse(event("run.completed"))); });
        HttpResponse run(200, "application/json", json(finishedRun(repo)));
        // A held reply is kept back by the fake until release() is called. That makes the order of
        // arrival a decision of the test and not of timing.
        run.hold = true;
        HttpResponse output(200, "text/markdown", "answer");
        output.hold = true;
        server.route("GET", "/v1/agent-runs/r1", run);
        server.route("GET", "/v1/agent-runs/r1/artifacts",
                     HttpResponse(200, "application/json", R"({"artifacts":[{"id":"o","filename":"assistant_output.md"}]})"));
        server.route("GET", "/v1/agent-runs/r1/artifacts/o", output);
        AgentChatWidget panel;
        panel.setRepositoryPath(repo);
        waitForHistory(panel);
        // The spies have to exist before the question is asked, or a reply could arrive uncounted.
        // They watch the panel's own client, so a recorded signal means the reply got as far as
        // the panel's side of the connection.
        QSignalSpy records(&AgentChatWidgetProbe::serverClient(panel), &Agentic::AgentServerClient::runFetched);
        QSignalSpy outputs(&AgentChatWidgetProbe::serverClient(panel), &Agentic::AgentServerClient::artifactFetched);
        ask(panel, QStringLiteral("What changed?"));
        ASSERT_TRUE(server.waitForHeld(2));
        // Either request may reach the server first, so the held position is looked up. If the
        // record is wanted first but the output sits at 0, true == false picks position 1, the
        // record. If the output is wanted first and already sits at 0, false == false picks 0.
        const bool firstIsRecord = server.heldRequest(0).path == "/v1/agent-runs/r1";
        ASSERT_TRUE(server.release(recordFirst == firstIsRecord ? 0 : 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (recordFirst ? records : outputs).size() == 1; }, 20000))
            << "the first of the two has reached the panel";
        EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled()) << "one of the two is still out";
        // With the first one released, a single held reply is left, and it has moved to position
        // 0.
        ASSERT_TRUE(server.release(0));
        ASSERT_TRUE(waitIdle(panel));
        // The counts must be exactly 1, so a record or an output fetched twice before this point
        // makes the wait time out and the test fail.
        ASSERT_TRUE(QTest::qWaitFor([&] { return records.size() == 1 && outputs.size() == 1; }, 20000))
            << "both have reached the panel";
        QCoreApplication::sendPostedEvents(); // a second completion would add a card now
        EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard", "AssistantCard"}));
        EXPECT_EQ(Agentic::AgentRuntimeService::listSavedRuns(repo, 12).size(), 1);
    }
}

TEST_F(AgentServerRunTest, UnreachableOrRefusingServersAnswerLocally)
{
    const QString repo = repository(QStringLiteral("fallback"));
    // Listens briefly to get a free port from the system, then closes it. That gives an address on
    // this machine where a connection is refused at once, without a fixed port that something else
    // might be using.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    HttpFake noRunId;
    ASSERT_TRUE(noRunId.listen());
    noRunId.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"status":"queued"})"));
    HttpFake silent;
    ASSERT_TRUE(silent.listen());
    // Accepts the creation but sends no reply, so that the client's own timeout is the way out.
    silent.route("POST", "/v1/agent-runs", [](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    const struct {
        const char* name;
        QString url;
    } rows[] = {{"nothing listening", closedUrl},
                {"a reply without run_id", noRunId.baseUrl()},
                {"a token for plain http elsewhere", QStringLiteral("http://192.0.2.1:8765")},
                {"a create reply that never comes", silent.baseUrl()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EnvGuard at("BRANTEL_AGENT_URL", row.url.toUtf8());
        AgentChatWidget panel;
        // The first value limits the wait for a reply, and 300 ms keeps the row whose reply does
        // not come short. The second is the silence allowed on the event stream, which plays no
        // part here because no run gets as far as streaming.
        AgentChatWidgetProbe::serverClient(panel).setTimeouts(300, 120000);
        panel.setRepositoryPath(repo);
        waitForHistory(panel);
        ask(panel, QStringLiteral("What changed recently?"));
        ASSERT_TRUE(waitIdle(panel));
        EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Run completed: local_evidence"))) << statusText(panel).toStdString();
        EXPECT_EQ(panel.findChildren<QLabel*>(QStringLiteral("LiveRunSummary")).last()->text(),
                  QStringLiteral("AgentServer unavailable. Using local Corvane runtime."));
    }
}

// When the stream stops before a closing event, the panel looks at the run's record, and the
// status found there decides what is shown. The rows pair the ways a stream can stop with the
// statuses the record can report.
TEST_F(AgentServerRunTest, StreamsThatEndEarlyOrFallSilentNeverLeaveThePanelWaiting)
{
    const QString repo = repository(QStringLiteral("early"));
    const struct {
        const char* name;
        HttpStream::End end;
        const char* status;
        // The limit on silence is 120 seconds where the server closes the stream. waitIdle below
        // gives up after 20, so those rows pass only if the close itself is noticed. The rows with
        // a stream left open use 300 ms and depend on the limit.
        int silenceMs;
        const char* expected;
    } rows[] = {
        {"closed quietly, run completed", HttpStream::End::Finish, "completed", 120000, "Run completed: "},
        {"cut, run completed", HttpStream::End::Cut, "completed", 120000, "Run completed: "},
        {"closed quietly, still running", HttpStream::End::Finish, "running", 120000,
         "Event stream ended before the run finished."},
        {"cut, still running", HttpStream::End::Cut, "running", 120000, "Event stream ended before the run finished."},
        {"silent, still running", HttpStream::End::StayOpen, "running", 300, "Event stream ended before the run finished."},
        {"silent, paused for approval", HttpStream::End::StayOpen, "waiting_for_approval", 300, "Run paused for approval: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpFake server;
        ASSERT_TRUE(server.listen());
        EnvGuard at("BRANTEL_AGENT_URL", server.baseUrl().toUtf8());
        server.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
        HttpStream stream;
        stream.add(sse(event("tool.started", {{"tool", "repository_get_status"}})));
        stream.end = row.end;
        server.routeStream("GET", "/v1/agent-runs/r1/events", [stream](const HttpRequest&) { return stream; });
        server.route("GET", "/v1/agent-runs/r1",
                     HttpResponse(200, "application/json", json(finishedRun(repo, QString::fromLatin1(row.status)))));
        server.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[]})"));
        AgentChatWidget panel;
        // Set before the question is asked, so that the limit is in force when the stream opens.
        // Replies get 30 seconds, which keeps that limit out of play.
        AgentChatWidgetProbe::serverClient(panel).setTimeouts(30000, row.silenceMs);
        panel.setRepositoryPath(repo);
        waitForHistory(panel);
        ask(panel, QStringLiteral("What changed recently?"));
        ASSERT_TRUE(waitIdle(panel, 20000));
        EXPECT_TRUE(statusText(panel).startsWith(QString::fromLatin1(row.expected))) << statusText(panel).toStdString();
        // Three requests are made in each row: the creation, the stream and the look at the
        // record. A run found completed or paused also asks for the artifact list, which makes
        // four, while one still running stops at three. A second stream or a repeated look at the
        // record would break the count.
        EXPECT_EQ(server.requests().size(), QString::fromLatin1(row.expected).startsWith("Run") ? 4 : 3);
    }

    // The look at the run fails: its text is shown and the input comes back.
    HttpFake server;
    ASSERT_TRUE(server.listen());
    EnvGuard at("BRANTEL_AGENT_URL", server.baseUrl().toUtf8());
    server.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
    // A stream without a single event. Its end alone sends the panel to the record.
    server.routeStream("GET", "/v1/agent-runs/r1/events", [](const HttpRequest&) { return HttpStream(); });
    server.route("GET", "/v1/agent-runs/r1", HttpResponse(404, "application/json", R"({"error":"no such run"})"));
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("What changed recently?"));
    ASSERT_TRUE(waitIdle(panel, 20000));
    // The text is made of the failed operation, the HTTP status and the error field of the reply's
    // body. A run that was already created is not answered locally when this look fails.
    EXPECT_EQ(statusText(panel), QStringLiteral("fetchRun failed (404): no such run"));
}

// The review of a patch and the output of the run are both fetched as artifacts. The failure of
// the first must stay on its card and must not be taken for a failure of the second.
TEST_F(AgentServerRunTest, AFailingReviewBesideAGoodOutputCompletesTheRun)
{
    const QString repo = repository(QStringLiteral("review"));
    fake.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
    fake.routeStream("GET", "/v1/agent-runs/r1/events", [](const HttpRequest&) {
        HttpStream stream;
        stream.add(sse(event("approval.requested", {{"approval_id", "ap-1"}, {"action", "apply_proposed_patch"},
                                                    {"artifact_id", "../patch-1"}})));
        // Left open after the request, with no closing event. The panel goes to the record once
        // the 400 ms of silence set below have passed, and finds the run waiting for approval
        // there.
        stream.end = HttpStream::End::StayOpen;
        return stream;
    });
    // The id "../patch-1" has to be sent as one path segment, with its slash as %2F. Sent as it
    // is, the dots would lead out of the artifacts folder and the request would not match this
    // route.
    fake.route("GET", "/v1/agent-runs/r1/artifacts/..%2Fpatch-1", HttpResponse(500, "application/json", R"({"error":"disk"})"));
    HttpResponse run(200, "application/json", json(finishedRun(repo, QStringLiteral("waiting_for_approval"))));
    fake.route("GET", "/v1/agent-runs/r1", run);
    fake.route("GET", "/v1/agent-runs/r1/artifacts",
               HttpResponse(200, "application/json", R"({"artifacts":[{"id":"out-1","filename":"assistant_output.md"}]})"));
    fake.route("GET", "/v1/agent-runs/r1/artifacts/out-1", HttpResponse(200, "text/markdown", "answer"));
    AgentChatWidget panel;
    AgentChatWidgetProbe::serverClient(panel).setTimeouts(30000, 400);
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("Propose a patch"));
    // Waits for the card and not for the panel to be idle, because the review has to be asked for
    // while the run may still be out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !approvalCards(panel).isEmpty(); }, 20000));
    QFrame* card = approvalCards(panel).first();
    QTest::mouseClick(cardButton(card, QStringLiteral("Review")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(panel, 20000));
    EXPECT_EQ(requestsTo("GET", "/v1/agent-runs/r1/artifacts/..%2Fpatch-1").size(), 1);
    // The failure is written on the card. The panel's own status line, checked below, reports the
    // paused run as if the review had not been tried.
    EXPECT_EQ(card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).first()->text(),
              QStringLiteral("Could not load the proposed patch preview: fetchArtifact failed (500): disk"));
    EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Run paused for approval: "))) << statusText(panel).toStdString();
    EXPECT_EQ(conversationCards(panel).last(), QStringLiteral("ApprovalCard")) << "moved below the answer";
}

// Follows one commit request through its whole life: review, approval on the desktop, the commit,
// the report back to the server, the saved bundle and the card on a later panel. The decision is
// made before the run's record arrives, which is the harder order.
TEST_F(AgentServerRunTest, ServerCommitRequestIsReviewedApprovedAppliedAndSubmitted)
{
    const QString repo = repository(QStringLiteral("approve"));
    {
        // A change to a tracked file gives the commit something to hold. The block closes the
        // file, and so writes it out, before the panel looks at the repository.
        QFile file(repo + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more\n");
    }
    fake.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
    fake.routeStream("GET", "/v1/agent-runs/r1/events", [](const HttpRequest&) {
        HttpStream stream;
        stream.add(sse(event("tool.started", {{"tool", "repository_get_status"}})));
        stream.add(sse(event("tool.completed", {{"tool", "repository_get_status"}, {"duration_ms", 42}})));
        // Both ids contain a slash, and both must be encoded when they become part of an address:
        // ap/1 is submitted to ap%2F1 and the plan is fetched from ..%2Fcommit_plan.md.
        stream.add(sse(event("approval.requested", {{"approval_id", "ap/1"},
                                                    {"action", "commit_current_changes"},
                                                    {"artifact_id", "../commit_plan.md"},
                                                    {"commit_message", "feat: from the server"}})));
        stream.add(sse(event("run.waiting_for_approval")), 0, 50);
        return stream;
    });
    HttpResponse run(200, "application/json", json(finishedRun(repo, QStringLiteral("waiting_for_approval"))));
    // Holding the record keeps the run unfinished while the card is reviewed and approved. It is
    // let go further down, when the decision has been made.
    run.hold = true;
    fake.route("GET", "/v1/agent-runs/r1", run);
    fake.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[]})"));
    fake.route("GET", "/v1/agent-runs/r1/artifacts/..%2Fcommit_plan.md", HttpResponse(200, "text/markdown", "# Plan"));
    fake.route("POST", "/v1/agent-runs/r1/approvals/ap%2F1", HttpResponse(200, "application/json", R"({"apply_live_commit":true})"));
    ScriptedPrompts prompts;
    QString reviewed;
    // Notes the title of the dialog the review opens, so a non-empty string later means that the
    // plan was fetched and shown.
    prompts.onExec = [&](QDialog* dialog) { reviewed = dialog->windowTitle(); };
    AgentChatWidget panel;
    panel.resize(560, 1100);
    panel.show();
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !approvalCards(panel).isEmpty(); }, 20000));
    QFrame* card = approvalCards(panel).first();
    QTest::mouseClick(cardButton(card, QStringLiteral("Review")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reviewed.isEmpty(); }, 20000));
    QLabel* status = card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).first();
    EXPECT_EQ(status->text(), QStringLiteral("Commit plan loaded. Approve only when the message and scope look right."));

    // Decided while the run is still out: kept, and saved with the bundle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardButton(card, QStringLiteral("Approve"))->isEnabled(); }, 20000));
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo("POST", "/v1/agent-runs/r1/approvals/ap%2F1").isEmpty(); }, 20000));
    const HttpRequest submitted = requestsTo("POST", "/v1/agent-runs/r1/approvals/ap%2F1").first();
    EXPECT_EQ(submitted.headers.value("authorization"), "Bearer tok-7");
    const QJsonObject decision = jsonOf(submitted.body);
    // The mode tells the server that the desktop has carried out the change itself. The flag and
    // the message describe the commit that was made.
    EXPECT_EQ(decision.value("mode").toString(), QStringLiteral("desktop_applied"));
    EXPECT_TRUE(decision.value("apply_live_commit").toBool());
    EXPECT_EQ(decision.value("commit_message").toString(), QStringLiteral("feat: from the server"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().endsWith(QStringLiteral(" AgentServer recorded the commit approval.")); }, 20000))
        << status->text().toStdString();
    EXPECT_EQ(statusText(panel), QStringLiteral("Commit approval decision recorded on AgentServer."));
    // The newest commit has the message the server proposed in its request, not one made up from
    // the prompt.
    EXPECT_EQ(runGit(repo, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}).out.trimmed(),
              QStringLiteral("feat: from the server"));

    // The record is the one reply held, so it is at position 0. With it the run can finish and be
    // saved, including the decision that was made earlier.
    ASSERT_TRUE(fake.release(0));
    ASSERT_TRUE(waitIdle(panel, 20000));
    EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Run paused for approval: "))) << statusText(panel).toStdString();
    const QList<Agentic::AgentRunResult> runs = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
    ASSERT_EQ(runs.size(), 1);
    QStringList types;
    for (const QJsonValue& value : runs[0].approval_events)
        types << value.toObject().value("type").toString();
    // The request and the decision are kept, in that order. The run.waiting_for_approval event,
    // though streamed as well, is not stored among them.
    EXPECT_EQ(types, QStringList({"approval.requested", "approval.received"}));
    // The conversation still scrolls after cards are added or moved. The picture is taken when
    // that is over, so it shows the final position.
    ASSERT_TRUE(AgentChatWidgetProbe::waitForScrollPasses()) << "the scrolls settle";
    const QString folder = binaryDir() + QStringLiteral("/tests/artifacts");
    // Saving an image does not create missing folders, so the folder is made first. It is no error
    // if it already exists.
    QDir().mkpath(folder);
    EXPECT_TRUE(panel.grab().save(folder + QStringLiteral("/agent-server-run.png")));

    // On a new panel the decided request is a recorded card, not a live one.
    AgentChatWidget later;
    later.setRepositoryPath(repo);
    waitForHistory(later);
    QStringList titles;
    for (QFrame* shown : approvalCards(later)) {
        titles << shown->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text();
        // A restored card may come without an Approve button. If it has one, it must be disabled,
        // so that a decision already carried out cannot be made again.
        if (QPushButton* approve = cardButton(shown, QStringLiteral("Approve"))) {
            EXPECT_FALSE(approve->isEnabled());
        }
    }
    EXPECT_EQ(titles, QStringList{QStringLiteral("Commit Approved")});
}

TEST_F(AgentServerRunTest, ServerStageRequestStagesTheApprovedFileOnlyAndIsSubmitted)
{
    const QString repo = repository(QStringLiteral("stage"));
    for (const char* name : {"b.txt", "c.txt"}) {
        QFile file(repo + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("new\n");
    }
    {
        QFile file(repo + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more\n");
    }
    fake.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
    fake.routeStream("GET", "/v1/agent-runs/r1/events", [](const HttpRequest&) {
        return HttpStream()
            .add(sse(event("approval.requested", {{"approval_id", "ap-s"},
                                                  {"action", "stage_missing_files"},
                                                  {"artifact_id", "../stage_plan.md"},
                                                  {"paths", QJsonArray{"*", "a.txt"}}})))
            .add(sse(event("run.waiting_for_approval")));
    });
    fake.route("GET", "/v1/agent-runs/r1", HttpResponse(200, "application/json", json(finishedRun(repo, "waiting_for_approval"))));
    fake.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[]})"));
    fake.route("GET", "/v1/agent-runs/r1/artifacts/..%2Fstage_plan.md", HttpResponse(200, "text/markdown", "# Stage plan"));
    fake.route("POST", "/v1/agent-runs/r1/approvals/ap-s", HttpResponse(200, "application/json", R"({"apply_live_stage":true})"));
    ScriptedPrompts prompts;
    QString reviewed;
    prompts.onExec = [&](QDialog* dialog) { reviewed = dialog->windowTitle(); };
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("stage the missing files"));
    // Here the run is finished and saved before the card is reviewed, the opposite of the commit
    // case, so a decision must also work on a run that is no longer out.
    ASSERT_TRUE(waitIdle(panel, 20000));
    // value(0) gives null for an empty list, where first() would be undefined. The assertion after
    // it then reports a missing card properly.
    QFrame* card = approvalCards(panel).value(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text(), QStringLiteral("Stage Approval Required"));
    QTest::mouseClick(cardButton(card, QStringLiteral("Review")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reviewed.isEmpty(); }, 20000));
    EXPECT_EQ(requestsTo("GET", "/v1/agent-runs/r1/artifacts/..%2Fstage_plan.md").size(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return cardButton(card, QStringLiteral("Approve"))->isEnabled(); }, 20000));
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    QLabel* status = card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().endsWith(QStringLiteral(" AgentServer recorded the stage approval.")); }, 20000))
        << status->text().toStdString() << " / " << statusText(panel).toStdString();
    // The index holds a.txt and nothing else, although two untracked files were present and the
    // request contained the star.
    EXPECT_EQ(runGit(repo, {QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")}).out.trimmed(),
              QStringLiteral("a.txt"));
    const QList<HttpRequest> submitted = requestsTo("POST", "/v1/agent-runs/r1/approvals/ap-s");
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted[0].headers.value("authorization"), "Bearer tok-7");
    const QJsonObject decision = jsonOf(submitted[0].body);
    EXPECT_EQ(decision.value("mode").toString(), QStringLiteral("desktop_applied"));
    EXPECT_TRUE(decision.value("apply_live_stage").toBool());
    // The paths go back as the server sent them, star included, although a.txt alone was staged.
    EXPECT_EQ(decision.value("paths").toVariant().toStringList(), QStringList({"*", "a.txt"}));
    EXPECT_EQ(statusText(panel), QStringLiteral("Stage approval decision recorded on AgentServer."));
}

// The commit is made and recorded; the server does not take the decision. The decision stays
// made (no Reject of a commit that exists): only its submission is sent again.
TEST_F(AgentServerRunTest, AFailedSubmissionIsSentAgainAndAReplayedRequestIsStale)
{
    const QString repo = repository(QStringLiteral("submit"));
    {
        QFile file(repo + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more\n");
    }
    fake.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
    fake.routeStream("GET", "/v1/agent-runs/r1/events", [](const HttpRequest&) {
        return HttpStream()
            .add(sse(event("approval.requested", {{"approval_id", "ap-2"}, {"action", "commit_current_changes"},
                                                  {"commit_message", "feat: x"}})))
            .add(sse(event("run.waiting_for_approval")));
    });
    fake.route("GET", "/v1/agent-runs/r1", HttpResponse(200, "application/json", json(finishedRun(repo, "waiting_for_approval"))));
    fake.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[]})"));
    // The count is shared through a pointer because the handler is stored by the fake as a copy.
    // The first submission gets the 500, and from the second on the reply is a success.
    auto submissions = std::make_shared<int>(0);
    fake.route("POST", "/v1/agent-runs/r1/approvals/ap-2", [submissions](const HttpRequest&) {
        return ++*submissions == 1 ? HttpResponse(500, "application/json", R"({"error":"store down"})")
                                   : HttpResponse(200, "application/json", R"({"apply_live_commit":true})");
    });
    {
        AgentChatWidget panel;
        panel.setRepositoryPath(repo);
        waitForHistory(panel);
        ask(panel, QStringLiteral("please commit my changes"));
        ASSERT_TRUE(waitIdle(panel, 20000));
        QFrame* card = approvalCards(panel).value(0);
        ASSERT_NE(card, nullptr);
        // The button for sending again comes into being with a failed submission. Before that it
        // must be missing from the card, not merely hidden.
        EXPECT_EQ(cardButton(card, QStringLiteral("Send Decision Again")), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cardButton(card, QStringLiteral("Approve"))->isEnabled(); }, 20000));
        QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
        QLabel* status = card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).first();
        ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().startsWith(QStringLiteral("Could not record decision: ")); }, 20000))
            << status->text().toStdString();
        // The failure text replaces the card's status. The git log checked next proves that the
        // commit was made all the same, which is why neither Approve nor Reject may come back.
        EXPECT_EQ(status->text(), QStringLiteral("Could not record decision: submitApproval failed (500): store down"));
        EXPECT_EQ(runGit(repo, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}).out.trimmed(),
                  QStringLiteral("feat: x"));
        EXPECT_FALSE(cardButton(card, QStringLiteral("Approve"))->isEnabled()) << "the commit is made";
        EXPECT_FALSE(cardButton(card, QStringLiteral("Reject"))->isEnabled()) << "a made commit cannot be rejected";
        QPushButton* resend = cardButton(card, QStringLiteral("Send Decision Again"));
        ASSERT_NE(resend, nullptr);
        // isHidden() and not isVisible(), since the panel is not shown until a few lines further
        // down. isVisible() would be false for each child of an unshown window.
        EXPECT_FALSE(resend->isHidden());
        panel.resize(560, 900);
        panel.show();
        ASSERT_TRUE(AgentChatWidgetProbe::waitForScrollPasses()) << "the scrolls settle";
        QDir().mkpath(binaryDir() + QStringLiteral("/tests/artifacts"));
        EXPECT_TRUE(panel.grab().save(binaryDir() + QStringLiteral("/tests/artifacts/agent-decision-resend.png")));

        QTest::mouseClick(resend, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(panel) == QStringLiteral("Commit approval decision recorded on AgentServer."); },
                                    20000))
            << statusText(panel).toStdString();
        // After the second submission the card tells of the commit again, followed by the note
        // that the server recorded it. The earlier failure text is gone.
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("Commit created: "))) << status->text().toStdString();
        EXPECT_TRUE(status->text().endsWith(QStringLiteral(" AgentServer recorded the commit approval.")))
            << status->text().toStdString();
        const QList<HttpRequest> sent = requestsTo("POST", "/v1/agent-runs/r1/approvals/ap-2");
        ASSERT_EQ(sent.size(), 2);
        // Byte for byte the same body. The decision is stored and repeated, not made again from a
        // repository that has changed since through the commit itself.
        EXPECT_EQ(sent[1].body, sent[0].body) << "the same decision, sent again";
        EXPECT_EQ(jsonOf(sent[1].body).value("mode").toString(), QStringLiteral("desktop_applied"));
        EXPECT_TRUE(resend->isHidden());
        EXPECT_FALSE(cardButton(card, QStringLiteral("Reject"))->isEnabled());
    }
    // The approval was recorded with the run, once.
    const QList<Agentic::AgentRunResult> runs = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
    ASSERT_EQ(runs.size(), 1);
    // One request and one decision. Two submissions were needed, but the second adds no further
    // event to the saved run.
    EXPECT_EQ(runs[0].approval_events.size(), 2);
    EXPECT_EQ(runs[0].approval_events.last().toObject().value("data").toObject().value("mode").toString(),
              QStringLiteral("desktop_applied"));

    // An undecided request revived from history has no state it was shown on: Approve refuses.
    const QString other = repository(QStringLiteral("revived"));
    {
        QFile file(other + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more\n");
    }
    HttpFake second;
    ASSERT_TRUE(second.listen());
    // Overrides the fixture's address from here to the end of the test. The second server answers
    // with run r2, so nothing scripted for r1 is involved.
    EnvGuard at("BRANTEL_AGENT_URL", second.baseUrl().toUtf8());
    second.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r2"})"));
    second.routeStream("GET", "/v1/agent-runs/r2/events", [](const HttpRequest&) {
        return HttpStream()
            .add(sse(event("approval.requested", {{"approval_id", "ap-3"}, {"action", "commit_current_changes"},
                                                  {"commit_message", "feat: y"}})))
            .add(sse(event("run.waiting_for_approval")));
    });
    second.route("GET", "/v1/agent-runs/r2",
                 HttpResponse(200, "application/json", json(finishedRun(other, "waiting_for_approval", "r2"))));
    second.route("GET", "/v1/agent-runs/r2/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[]})"));
    {
        // This panel receives the request and is destroyed without a decision. What the next one
        // shows can then come only from the saved run.
        AgentChatWidget panel;
        panel.setRepositoryPath(other);
        waitForHistory(panel);
        ask(panel, QStringLiteral("please commit my changes"));
        ASSERT_TRUE(waitIdle(panel, 20000));
    }
    AgentChatWidget revived;
    revived.setRepositoryPath(other);
    waitForHistory(revived);
    ASSERT_EQ(approvalCards(revived).size(), 1);
    QFrame* card = approvalCards(revived).first();
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(revived, 20000));
    EXPECT_TRUE(statusText(revived).startsWith(QStringLiteral("Approved commit failed: The repository changed since")))
        << statusText(revived).toStdString();
    // The count of 1 is the commit repository() made. The refused approval has added none.
    EXPECT_EQ(runGit(other, {QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")}).out.trimmed(),
              QStringLiteral("1"));
}

// A stage or push request of the server revived from history has no state its card was shown
// on: Approve refuses as stale, as for a commit, and the index and the remote stay as they are.
TEST_F(AgentServerRunTest, RevivedServerStageAndPushRequestsAreStale)
{
    // The data of each row is streamed as an approval request and is all that differs between the
    // two cases besides the expected start of the failure text.
    const struct {
        const char* name;
        QJsonObject data;
        const char* failure;
    } rows[] = {
        {"stage", {{"approval_id", "ap-s"}, {"action", "stage_missing_files"}, {"paths", QJsonArray{"b.txt"}}},
         "Approved stage failed: The repository changed since"},
        {"push", {{"approval_id", "ap-p"}, {"action", "push_current_branch"}, {"remote", "origin"}, {"branch", "main"}},
         "Approved push failed: The repository changed since"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString repo = repository(QStringLiteral("revived-") + QLatin1String(row.name));
        // The name of the row is part of both folder names, so the second round does not meet the
        // first one's repositories.
        const QString origin = home->folder(QStringLiteral("revived-origin-") + QLatin1String(row.name));
        RepoBuilder(origin, true);
        RepoBuilder work(repo);
        work.remote("origin", origin);
        work.git({"push", "-q", "-u", "origin", "main"});
        // Leaves work for both requests to do. The commit puts main one ahead of the remote, so a
        // push would move a ref, and b.txt is changed again afterwards, so staging would alter the
        // index. Without that, an approval wrongly carried out could leave no trace.
        work.file("b.txt", "new\n").commitAll("ahead").file("c.txt", "c\n").file("b.txt", "newer\n");
        HttpFake server;
        ASSERT_TRUE(server.listen());
        EnvGuard at("BRANTEL_AGENT_URL", server.baseUrl().toUtf8());
        server.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
        // A copy in a variable of its own, since a lambda cannot capture a member of row by name.
        // The handler then keeps its own copy of the data.
        const QJsonObject data = row.data;
        server.routeStream("GET", "/v1/agent-runs/r1/events", [data](const HttpRequest&) {
            return HttpStream().add(sse(event("approval.requested", data))).add(sse(event("run.waiting_for_approval")));
        });
        server.route("GET", "/v1/agent-runs/r1", HttpResponse(200, "application/json", json(finishedRun(repo, "waiting_for_approval"))));
        server.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[]})"));
        {
            AgentChatWidget panel;
            panel.setRepositoryPath(repo);
            waitForHistory(panel);
            // An ordinary question, so the stage or push request comes from the server's event and
            // not from the wording of the prompt.
            ask(panel, QStringLiteral("What changed recently?"));
            ASSERT_TRUE(waitIdle(panel, 20000));
        }
        // The state before the approval: the repository's refs, its staged names and the remote's
        // refs. A push would show in the remote's refs and in the tracking ref, staging in the
        // list of names. The same three are read again after the refusal and must be equal.
        const QString before = runGit(repo, {"for-each-ref"}).out + runGit(repo, {"diff", "--cached", "--name-only"}).out +
                               runGit(origin, {"for-each-ref"}).out;
        AgentChatWidget revived;
        revived.setRepositoryPath(repo);
        waitForHistory(revived);
        ASSERT_EQ(approvalCards(revived).size(), 1);
        QTest::mouseClick(cardButton(approvalCards(revived).first(), QStringLiteral("Approve")), Qt::LeftButton);
        ASSERT_TRUE(waitIdle(revived, 20000));
        EXPECT_TRUE(statusText(revived).startsWith(QLatin1String(row.failure))) << statusText(revived).toStdString();
        EXPECT_EQ(runGit(repo, {"for-each-ref"}).out + runGit(repo, {"diff", "--cached", "--name-only"}).out +
                      runGit(origin, {"for-each-ref"}).out,
                  before);
    }
}

TEST_F(AgentServerRunTest, AFailureOfAnEarlierRunLeavesTheCurrentRunAlone)
{
    const QString first = repository(QStringLiteral("earlier"));
    const QString second = repository(QStringLiteral("current"));
    fake.route("POST", "/v1/agent-runs", [](const HttpRequest& request) {
        // The prompt decides which run is created, as both questions go to the same address.
        // Anything but the first question becomes r2.
        const bool earlier = jsonOf(request.body).value("user_prompt").toString() == QLatin1String("first question");
        return HttpResponse(200, "application/json", earlier ? R"({"run_id":"r1"})" : R"({"run_id":"r2"})");
    });
    fake.routeStream("GET", "/v1/agent-runs/r1/events",
                     [](const HttpRequest&) { return HttpStream().add(sse(event("run.completed"))); });
    HttpResponse failing(500, "application/json", R"({"error":"gone"})");
    // The failing record is held, so that it can arrive after the panel has moved on to the second
    // repository.
    failing.hold = true;
    fake.route("GET", "/v1/agent-runs/r1", failing);
    fake.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[]})"));
    fake.routeStream("GET", "/v1/agent-runs/r2/events", [](const HttpRequest&) {
        HttpStream stream;
        // The second run stays open after one event. Its status text thus stands still, and a
        // change to it could only come from the first run's failure.
        stream.end = HttpStream::End::StayOpen;
        return stream.add(sse(event("tool.started", {{"tool", "repository_get_status"}})));
    });
    AgentChatWidget panel;
    panel.setRepositoryPath(first);
    waitForHistory(panel);
    ask(panel, QStringLiteral("first question"));
    // Makes sure that the first run has got as far as asking for its record before the switch.
    // Without this wait the repository could change before the request exists.
    ASSERT_TRUE(fake.waitForHeld(1));
    // The run is abandoned by the switch; the next one streams when the old failure comes in.
    panel.setRepositoryPath(second);
    waitForHistory(panel);
    ask(panel, QStringLiteral("second question"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(panel) == QStringLiteral("repository.get_status started"); }, 20000))
        << statusText(panel).toStdString();
    // Created after the second run is streaming and right before the release, so what it records
    // is the late failure.
    QSignalSpy failed(&AgentChatWidgetProbe::serverClient(panel), &Agentic::AgentServerClient::requestFailedFor);
    ASSERT_TRUE(fake.release(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 20000)) << "the failure's reply has reached the panel";
    // Delivers what is still queued after the signal, so that a wrong reaction to the failure
    // would show before the status is compared.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(statusText(panel), QStringLiteral("repository.get_status started"));
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled()) << "the current run still streams";
}

// Asked in A, switched to B and asked again while both creations are out: A's reply is not B's
// run, whichever comes first; its events and its approval never reach B's panel.
TEST_F(AgentServerRunTest, AnAbandonedRunsCreateReplyIsNotAdopted)
{
    const QString first = repository(QStringLiteral("abandoned"));
    const QString second = repository(QStringLiteral("asked-now"));
    fake.route("POST", "/v1/agent-runs", [](const HttpRequest& request) {
        const bool earlier = jsonOf(request.body).value("user_prompt").toString() == QLatin1String("please commit my changes");
        HttpResponse response(200, "application/json", earlier ? R"({"run_id":"rA"})" : R"({"run_id":"rB"})");
        // Both creations are held, so the two are out at the same time and the test can choose
        // which reply arrives first.
        response.hold = true;
        return response;
    });
    fake.routeStream("GET", "/v1/agent-runs/rA/events", [](const HttpRequest&) {
        // Were this run adopted, its stream would put a commit approval for the first repository
        // into a panel that now shows the second. The checks below look for the request to this
        // stream and for the card.
        return HttpStream()
            .add(sse(event("approval.requested", {{"approval_id", "ap-A"}, {"action", "commit_current_changes"},
                                                  {"commit_message", "feat: from A"}})))
            .add(sse(event("run.waiting_for_approval")));
    });
    fake.routeStream("GET", "/v1/agent-runs/rB/events", [](const HttpRequest&) {
        HttpStream stream;
        stream.end = HttpStream::End::StayOpen;
        return stream.add(sse(event("tool.started", {{"tool", "repository_get_status"}})));
    });
    AgentChatWidget panel;
    panel.setRepositoryPath(first);
    waitForHistory(panel);
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(fake.waitForHeld(1));
    panel.setRepositoryPath(second);
    waitForHistory(panel);
    ask(panel, QStringLiteral("What changed recently?"));
    ASSERT_TRUE(fake.waitForHeld(2));
    // The two requests may be held in either order. The repository path in the body tells them
    // apart, and the first repository's creation is released first.
    const bool firstIsA = jsonOf(fake.heldRequest(0).body).value("repo_path").toString() == first;
    QSignalSpy created(&AgentChatWidgetProbe::serverClient(panel), &Agentic::AgentServerClient::runCreatedFor);
    // The reply arrives while the panel still waits for its own creation and knows no run id to
    // compare it with. It must therefore be matched to the question that caused it and not to the
    // run being shown.
    ASSERT_TRUE(fake.release(firstIsA ? 0 : 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !created.isEmpty(); }, 20000)) << "the abandoned reply has reached the panel";
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(requestsTo("GET", "/v1/agent-runs/rA/events").isEmpty());
    EXPECT_TRUE(approvalCards(panel).isEmpty());
    // What is left at position 0 is the reply for the current question. Its run must start
    // normally, which shows that dropping the earlier reply did not end the wait.
    ASSERT_TRUE(fake.release(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(panel) == QStringLiteral("repository.get_status started"); }, 20000))
        << statusText(panel).toStdString();
    EXPECT_TRUE(requestsTo("GET", "/v1/agent-runs/rA/events").isEmpty());
    // One stream is opened, for the current run. The line above it repeats the check on the other
    // run, in case the second reply had set it going.
    EXPECT_EQ(requestsTo("GET", "/v1/agent-runs/rB/events").size(), 1);
    EXPECT_TRUE(approvalCards(panel).isEmpty());
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled()) << "B's run streams";
}

// The network layer's text of a failed reply names the address with the user-info the setting
// holds: neither the status line nor the saved answer keeps it.
TEST_F(AgentServerRunTest, FailureTextsNameTheServerWithoutItsUserInfo)
{
    const QString repo = repository(QStringLiteral("secret"));
    url.reset();
    url = std::make_unique<EnvGuard>("BRANTEL_AGENT_URL", fake.baseUrl().replace("://", "://alice:s3cret@").toUtf8());
    fake.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
    fake.routeStream("GET", "/v1/agent-runs/r1/events",
                     [](const HttpRequest&) { return HttpStream().add(sse(event("run.completed"))); });
    fake.route("GET", "/v1/agent-runs/r1", HttpResponse(200, "application/json", json(finishedRun(repo))));
    // The body is empty, so there is no error field to quote and the failure text falls back on
    // the network layer's own, which contains the address. The run has completed by then, so it is
    // still saved, with that text in its answer.
    fake.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(502, "text/plain", ""));
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("What changed recently?"));
    ASSERT_TRUE(waitIdle(panel));
    const QList<Agentic::AgentRunResult> runs = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
    ASSERT_EQ(runs.size(), 1);
    const QString answer = runs[0].answer_markdown;
    EXPECT_TRUE(answer.contains(QStringLiteral("fetchArtifacts failed (502): "))) << answer.toStdString();
    // The host must be in the text. This shows that the address is really there, so the missing
    // user information below is not just due to a missing address.
    EXPECT_TRUE(answer.contains(QStringLiteral("127.0.0.1"))) << answer.toStdString();
    // The file is read as raw bytes, so the check covers each field that was saved, not just those
    // the result type gives back.
    QFile saved(runs[0].run_directory + QStringLiteral("/result.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bundle = saved.readAll();
    for (const QString& shown : {statusText(panel), answer, QString::fromUtf8(bundle)}) {
        EXPECT_FALSE(shown.contains(QStringLiteral("s3cret"))) << shown.left(400).toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("alice"))) << shown.left(400).toStdString();
    }
}

TEST_F(AgentServerRunTest, TheDefaultAddressIsTheLoopbackPort8765)
{
    HttpFake onDefault;
    // The default port is fixed, unlike those of the other fakes, so it has to be free on the
    // machine. If something else holds it, the test stops here, before it could talk to that
    // server.
    ASSERT_TRUE(onDefault.listen(8765));
    onDefault.route("POST", "/v1/agent-runs", HttpResponse(503, "application/json", R"({"error":"busy"})"));
    EnvGuard unset("BRANTEL_AGENT_URL", QByteArray());
    const QString repo = repository(QStringLiteral("default"));
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("What changed recently?"));
    EXPECT_EQ(statusText(panel), QStringLiteral("Connecting to AgentServer at http://127.0.0.1:8765..."));
    ASSERT_TRUE(waitIdle(panel));
    // The refused creation is the one request. Answering the question locally afterwards sends
    // nothing more to the server.
    ASSERT_EQ(onDefault.requests().size(), 1);
    EXPECT_EQ(onDefault.requests()[0].path, "/v1/agent-runs");
}

} // namespace
