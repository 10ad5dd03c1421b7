// Approvals of the Ask Repository dock in the main window, on real repositories: a decided card
// keeps its outcome when a newer request comes, an approved commit drawn again while it runs
// (the dock switched away and back) shows it approved, Quit and the window's close wait for it,
// say so and keep its decision, and a decision the agent server did not take is offered again
// after a switch and on a new window.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStatusBar>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "AgentChatProbe.h"
#include "AgentRuntimeService.h"
#include "AppTestSupport.h"
#include "Corvane.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "GitMainWindow.h"
#include "GitTree.h"
#include "HttpFake.h"
#include "MainWindowForm.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

// A namespace of its own: the test sources of this program are compiled in unity batches.
namespace agent_approval_window {

using namespace brantel::test;

void setAgentSetting(Vantorel::DicDocument& document, const char* group, const char* key, const QString& value)
{
    document.getVar(group)->get(key)->setString(value.toUtf8().constData());
}

QString trimmedGit(const QString& repo, const QStringList& arguments)
{
    return runGit(repo, arguments).out.trimmed();
}

QPushButton* cardButton(QWidget* card, const QString& text)
{
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

QString cardTitle(QWidget* card)
{
    return card->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text();
}

QString cardStatus(QWidget* card)
{
    return card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).value(0)->text();
}

class AgentApprovalWindow : public ::testing::Test {
protected:
    AgentApprovalWindow()
    {
        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000;
        GitMainWindow::setIntervalsForTesting(intervals);
        brantel::setProcessEndHook([this](int code) {
            ++ends;
            endedWith = code;
            if (onEnd)
                onEnd();
        });
        brantel::loadSettingsStores();
        setAgentSetting(brantel::settingsDocument, "agentic_ai", "runtime", QStringLiteral("native_direct"));
        setAgentSetting(brantel::credentialsDocument, "AI", "ai_model", QStringLiteral("OpenAI"));
        setAgentSetting(brantel::credentialsDocument, "AI", "openai_key", QString());
        setAgentSetting(brantel::credentialsDocument, "Credentials", "name", QStringLiteral("Approver"));
        setAgentSetting(brantel::credentialsDocument, "Credentials", "email", QStringLiteral("approver@example.com"));
        openWindow();
    }
    ~AgentApprovalWindow() override
    {
        window.reset();
        GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals());
        brantel::setProcessEndHook([](int) {});
    }

    // The window as the program has it, on no repository yet; a second call is a restart.
    void openWindow()
    {
        window.reset();
        window = std::make_unique<GitMainWindow>();
        explorer = new Corvane(nullptr, false);
        explorer->setAutomaticRemoteAccess(false);
        auto* tree = new brantel::tree::GitTree();
        tree->setExplorer(explorer);
        window->attachTree(tree);
    }

    // "Ask this Repository..." on the repository, once its saved runs are shown.
    Agentic::AgentChatWidget& askAbout(const QString& repo)
    {
        explorer->setLocalPath(Vantorel::Str(repo.toUtf8().constData()));
        window->showAgentChat();
        auto* panel = qobject_cast<Agentic::AgentChatWidget*>(
            window->findChild<QDockWidget*>(QStringLiteral("AgentChatDock"))->widget());
        EXPECT_NE(panel, nullptr);
        waitForHistory(*panel);
        return *panel;
    }

    static void ask(QWidget& panel, const QString& prompt)
    {
        child<QPlainTextEdit>(panel, "PromptEdit")->setPlainText(prompt);
        QTest::mouseClick(child<QPushButton>(panel, "AskButton"), Qt::LeftButton);
    }

    static bool waitIdle(QWidget& panel)
    {
        return QTest::qWaitFor([&] { return child<QPushButton>(panel, "AskButton")->isEnabled(); }, 120000);
    }

    static QList<QFrame*> approvalCards(QWidget& panel)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return child<QWidget>(panel, "ConversationContainer")->findChildren<QFrame*>(QStringLiteral("ApprovalCard"));
    }

    // A modified and an untracked file on one commit; with a gate, a pre-commit hook that waits
    // for the gate file (at most a minute).
    QString commitFixture(const QString& name, const QString& gate = QString())
    {
        RepoBuilder repo(dir.filePath(name));
        repo.file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
        repo.git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Approver")});
        repo.git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("approver@example.com")});
        repo.file(QStringLiteral("a.txt"), "a\nmore\n").file(QStringLiteral("new.txt"), "n\n");
        if (!gate.isEmpty())
            writeExecutable(repo.path() + QStringLiteral("/.git/hooks/pre-commit"),
                            "i=0\nwhile [ ! -e '" + gate.toUtf8() +
                                "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
        return repo.path();
    }

    static void open(const QString& gate)
    {
        QFile file(gate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // The approval events of the repository's newest saved run.
    static QJsonArray savedEvents(const QString& repo)
    {
        const QList<Agentic::AgentRunResult> runs = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
        return runs.isEmpty() ? QJsonArray() : runs.last().approval_events;
    }

    static QJsonObject dataOf(const QJsonValue& event) { return event.toObject().value(QStringLiteral("data")).toObject(); }

    // Asks for a commit in the repository and approves its card.
    QFrame* approveCommit(QWidget& panel)
    {
        ask(panel, QStringLiteral("please commit my changes"));
        EXPECT_TRUE(waitIdle(panel));
        QFrame* card = approvalCards(panel).value(0);
        if (!card)
            return nullptr;
        QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
        return card;
    }

    TempHome home;
    ScriptedPrompts prompts;
    EnvGuard noServerUrl{"BRANTEL_AGENT_URL", QByteArray()};
    QTemporaryDir dir;
    std::unique_ptr<GitMainWindow> window;
    Corvane* explorer = nullptr;
    int ends = 0;
    int endedWith = -1;
    std::function<void()> onEnd;
};

// The approved card says what its Approve made when the next question brings a card; only the
// undecided card is retired by a newer one.
TEST_F(AgentApprovalWindow, ADecidedCardKeepsItsOutcomeWhenANewerRequestArrives)
{
    const QString repo = commitFixture(QStringLiteral("kept"));
    Agentic::AgentChatWidget& panel = askAbout(repo);
    QFrame* approved = approveCommit(panel);
    ASSERT_NE(approved, nullptr);
    ASSERT_TRUE(waitIdle(panel));
    const QString head = trimmedGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    const QString outcome = QStringLiteral("Commit created: ") + head.left(12);
    ASSERT_EQ(cardStatus(approved), outcome);

    {
        QFile file(repo + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("again\n");
    }
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(panel));
    ASSERT_EQ(approvalCards(panel).size(), 2);
    QFrame* open = approvalCards(panel).last();
    EXPECT_EQ(cardStatus(approved), outcome) << "a decided card keeps its outcome";
    EXPECT_FALSE(cardButton(approved, QStringLiteral("Approve"))->isEnabled());
    EXPECT_FALSE(cardButton(approved, QStringLiteral("Reject"))->isEnabled());

    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(panel));
    ASSERT_EQ(approvalCards(panel).size(), 3);
    EXPECT_EQ(cardStatus(open), QStringLiteral("Superseded by a newer approval request.")) << "the undecided one";
    EXPECT_EQ(cardStatus(approved), outcome);
}

// The dock switched to another repository and back while the approved commit's hook holds it:
// the request is drawn again from the store as approved and running, with nothing to decide;
// when the commit is made the card shows it, and the store holds the one decision.
TEST_F(AgentApprovalWindow, AnApprovedCommitDrawnAgainWhileItRunsIsShownApprovedAndThenMade)
{
    const QString gate = dir.filePath(QStringLiteral("switch.gate"));
    const QString repo = commitFixture(QStringLiteral("switch"), gate);
    const QString other = commitFixture(QStringLiteral("other"));
    const QString oldHead = trimmedGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    Agentic::AgentChatWidget& panel = askAbout(repo);
    ASSERT_NE(approveCommit(panel), nullptr);
    ASSERT_EQ(cardStatus(approvalCards(panel).value(0)), QStringLiteral("Creating approved local commit..."));

    askAbout(other);
    askAbout(repo);
    ASSERT_EQ(approvalCards(panel).size(), 1);
    QFrame* card = approvalCards(panel).first();
    EXPECT_EQ(cardTitle(card), QStringLiteral("Commit Approved"));
    EXPECT_EQ(cardStatus(card), QStringLiteral("Approved by user. Creating approved local commit..."));
    EXPECT_EQ(cardButton(card, QStringLiteral("Reject")), nullptr) << "a running commit cannot be rejected";
    EXPECT_EQ(cardButton(card, QStringLiteral("Approve")), nullptr);
    ASSERT_NE(cardButton(card, QStringLiteral("Running")), nullptr);
    EXPECT_FALSE(cardButton(card, QStringLiteral("Running"))->isEnabled());
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled()) << "the input waits for the commit";

    open(gate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(panel).startsWith(QStringLiteral("Approved commit created: ")); },
                                120000))
        << statusText(panel).toStdString();
    ASSERT_TRUE(waitIdle(panel));
    const QString head = trimmedGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    EXPECT_EQ(trimmedGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}), oldHead);
    EXPECT_EQ(statusText(panel), QStringLiteral("Approved commit created: ") + head.left(12));
    ASSERT_EQ(approvalCards(panel).size(), 1);
    card = approvalCards(panel).first();
    EXPECT_EQ(cardStatus(card), QStringLiteral("Approved by user and committed locally as %1.").arg(head.left(12)));
    EXPECT_FALSE(cardButton(card, QStringLiteral("Approved"))->isEnabled());

    const QJsonArray events = savedEvents(repo);
    ASSERT_EQ(events.size(), 2);
    const QJsonObject decided = dataOf(events[1]);
    EXPECT_EQ(decided.value(QStringLiteral("decision")).toObject().value(QStringLiteral("commit_sha")).toString(), head);
    EXPECT_TRUE(decided.value(QStringLiteral("apply_live_commit")).toBool());
    EXPECT_FALSE(decided.contains(QStringLiteral("live_action_state")));
}

// Quit (File > Quit, or the window's close) while the approved commit's hook holds it: the window
// says that it waits, the process ends only once the commit is made, and its decision is saved by
// then. A question being answered is only read: Quit does not wait for it.
TEST_F(AgentApprovalWindow, QuitDuringAnApprovedCommitWaitsSaysSoAndKeepsTheDecision)
{
    const struct {
        const char* road;
        std::function<void(GitMainWindow&)> quit;
    } roads[] = {
        {"File > Quit", [](GitMainWindow& window) { window.form()->actionQuit->trigger(); }},
        {"the window's close", [](GitMainWindow& window) { window.close(); }},
    };
    int serial = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const QString gate = dir.filePath(QStringLiteral("quit-%1.gate").arg(++serial));
        const QString repo = commitFixture(QStringLiteral("quit-%1").arg(serial), gate);
        const QString oldHead = trimmedGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
        Agentic::AgentChatWidget& panel = askAbout(repo);
        ASSERT_NE(approveCommit(panel), nullptr);
        ends = 0;
        QString headAtEnd;
        QJsonArray eventsAtEnd;
        onEnd = [&] {
            headAtEnd = trimmedGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
            eventsAtEnd = savedEvents(repo);
        };
        prompts.shown.clear();
        road.quit(*window);
        EXPECT_EQ(ends, 0) << "the process waits for the commit";
        EXPECT_EQ(window->statusBar()->currentMessage(),
                  QStringLiteral("Brantel quits when the agent's approved commit has finished."));
        ASSERT_FALSE(prompts.shown.isEmpty());
        EXPECT_EQ(prompts.shown.first().title, QStringLiteral("Git work in progress"));
        EXPECT_EQ(prompts.shown.first().text,
                  QStringLiteral("The agent's approved commit is still running. Brantel quits when it has finished, so "
                                 "that nothing is left half done."));

        // Held at its hook, the commit is still under way once what the quit posted is delivered.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(Agentic::agentGitWorkRunning());
        EXPECT_EQ(ends, 0);
        open(gate);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 120000));
        EXPECT_EQ(endedWith, 0);
        EXPECT_EQ(ends, 1);
        EXPECT_NE(headAtEnd, oldHead) << "the commit was made before the end";
        EXPECT_EQ(trimmedGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}), oldHead);
        ASSERT_EQ(eventsAtEnd.size(), 2) << "the decision was saved before the end";
        EXPECT_EQ(dataOf(eventsAtEnd[1]).value(QStringLiteral("decision")).toObject().value(QStringLiteral("commit_sha")).toString(),
                  headAtEnd);
        onEnd = nullptr;
        openWindow(); // the ended program's window is not used again
    }

    // A question held by the model's silence: Quit ends at once.
    HttpFake model;
    ASSERT_TRUE(model.listen());
    HttpResponse held(200, "application/json", R"({"id":"resp_1","output_text":"### Direct Answer\nLate."})");
    held.hold = true;
    model.routePrefix("/", [held](const HttpRequest&) { return held; });
    setAgentSetting(brantel::credentialsDocument, "AI", "openai_key", QStringLiteral("quit-key"));
    brantel::settingsDocument.setString("openai_base_url", Vantorel::Str(model.baseUrl().toUtf8().constData()));
    const QString repo = commitFixture(QStringLiteral("question"));
    Agentic::AgentChatWidget& panel = askAbout(repo);
    ask(panel, QStringLiteral("What should I do next?"));
    ASSERT_TRUE(model.waitForHeld(1, 60000));
    ends = 0;
    prompts.shown.clear();
    window->form()->actionQuit->trigger();
    EXPECT_EQ(ends, 1) << "nothing of the repository waits";
    EXPECT_TRUE(prompts.shown.isEmpty());
    ASSERT_TRUE(model.release(0));
    EXPECT_TRUE(waitIdle(panel));
    setAgentSetting(brantel::credentialsDocument, "AI", "openai_key", QString());
}

// The commit is made, and the agent server fails to take the decision. The decision waits in the
// store: the card drawn again after a switch, and on a new window, offers to send it again; once
// the server takes it, no card offers it any more.
TEST_F(AgentApprovalWindow, ADecisionTheServerDidNotTakeIsOfferedAgainAfterASwitchAndARestart)
{
    const QString repo = commitFixture(QStringLiteral("unsent"));
    const QString other = commitFixture(QStringLiteral("elsewhere"));
    HttpFake server;
    ASSERT_TRUE(server.listen());
    const auto sse = [](const QJsonObject& event) {
        return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    };
    const QByteArray request = sse(QJsonObject{
        {"id", "evt-ask"},
        {"type", "approval.requested"},
        {"timestamp", "2026-03-04T10:20:30.000Z"},
        {"data", QJsonObject{{"approval_id", "ap-1"}, {"action", "commit_current_changes"}, {"commit_message", "feat: unsent"}}}});
    const QByteArray waiting = sse(QJsonObject{{"id", "evt-wait"}, {"type", "run.waiting_for_approval"}, {"data", QJsonObject()}});
    server.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1"})"));
    server.routeStream("GET", "/v1/agent-runs/r1/events",
                       [request, waiting](const HttpRequest&) { return HttpStream().add(request).add(waiting); });
    const QJsonObject run{{"id", "r1"},
                          {"status", "waiting_for_approval"},
                          {"repo_path", repo},
                          {"created_at", "2026-03-04T10:20:00.000Z"},
                          {"updated_at", "2026-03-04T10:20:05.000Z"},
                          {"workspace_mode", "local_worktree"}};
    server.route("GET", "/v1/agent-runs/r1", HttpResponse(200, "application/json", QJsonDocument(run).toJson()));
    server.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[]})"));
    auto submissions = std::make_shared<int>(0);
    server.route("POST", "/v1/agent-runs/r1/approvals/ap-1", [submissions](const HttpRequest&) {
        return ++*submissions == 1 ? HttpResponse(500, "application/json", R"({"error":"store down"})")
                                   : HttpResponse(200, "application/json", R"({"apply_live_commit":true})");
    });
    setAgentSetting(brantel::settingsDocument, "agentic_ai", "runtime", QStringLiteral("agent_server"));
    setAgentSetting(brantel::settingsDocument, "agentic_ai", "server_url", server.baseUrl());
    const auto sent = [&server] {
        QList<QByteArray> bodies;
        for (const HttpRequest& request : server.requests())
            if (request.method == "POST" && request.path == "/v1/agent-runs/r1/approvals/ap-1")
                bodies << request.body;
        return bodies;
    };

    Agentic::AgentChatWidget* panel = &askAbout(repo);
    ask(*panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(*panel));
    QFrame* card = approvalCards(*panel).value(0);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardButton(card, QStringLiteral("Approve"))->isEnabled(); }, 20000));
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardButton(card, QStringLiteral("Send Decision Again")) != nullptr; }, 60000))
        << cardStatus(card).toStdString();
    const QString head = trimmedGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    EXPECT_EQ(trimmedGit(repo, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}),
              QStringLiteral("feat: unsent"));
    ASSERT_EQ(sent().size(), 1);
    const QString unsent = QStringLiteral("Approved by user and committed locally as %1. AgentServer has not recorded "
                                          "this decision yet.")
                               .arg(head.left(12));

    // Away and back: the card drawn from the store offers the decision again.
    askAbout(other);
    askAbout(repo);
    ASSERT_EQ(approvalCards(*panel).size(), 1);
    card = approvalCards(*panel).first();
    EXPECT_EQ(cardTitle(card), QStringLiteral("Commit Approved"));
    EXPECT_EQ(cardStatus(card), unsent);
    ASSERT_NE(cardButton(card, QStringLiteral("Send Decision Again")), nullptr);

    // A restart: a new window, a new panel.
    openWindow();
    panel = &askAbout(repo);
    ASSERT_EQ(approvalCards(*panel).size(), 1);
    card = approvalCards(*panel).first();
    EXPECT_EQ(cardStatus(card), unsent);
    QPushButton* resend = cardButton(card, QStringLiteral("Send Decision Again"));
    ASSERT_NE(resend, nullptr);
    QTest::mouseClick(resend, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return statusText(*panel) == QStringLiteral("Commit approval decision recorded on AgentServer."); }, 20000))
        << statusText(*panel).toStdString();
    ASSERT_EQ(sent().size(), 2);
    EXPECT_EQ(sent()[1], sent()[0]) << "the same decision, sent again";
    EXPECT_EQ(cardStatus(card), QStringLiteral("Approved by user and committed locally as %1. AgentServer recorded the "
                                               "commit approval.")
                                    .arg(head.left(12)));
    EXPECT_TRUE(resend->isHidden());
    EXPECT_EQ(trimmedGit(repo, {QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")}),
              QStringLiteral("2"))
        << "sending again commits nothing";

    askAbout(other);
    askAbout(repo);
    card = approvalCards(*panel).value(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(cardButton(card, QStringLiteral("Send Decision Again")), nullptr);
    EXPECT_EQ(cardStatus(card), QStringLiteral("Approved by user and committed locally as %1.").arg(head.left(12)));
    const QJsonArray events = savedEvents(repo);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(dataOf(events[1]).value(QStringLiteral("server_submission")).toString(), QStringLiteral("sent"));
}

} // namespace agent_approval_window
