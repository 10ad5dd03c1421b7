// The Ask Repository dock switched between two repositories through "Ask this Repository..."
// while a question of the first is still being answered (the model's reply held by the fake):
// the second repository's own server run keeps its input when the first run ends, and back on
// the first repository its question waits with its input held until the answer comes.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "AgentChatProbe.h"
#include "AppTestSupport.h"
#include "Corvane.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "GitMainWindow.h"
#include "GitTree.h"
#include "HttpFake.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

namespace {

using namespace brantel::test;

// Changes the loaded document in memory only; nothing here saves it. The UTF-8 bytes live until
// the end of the statement, long enough for the call.
void setAgentSetting(Vantorel::DicDocument& document, const char* group, const char* key, const QString& value)
{
    document.getVar(group)->get(key)->setString(value.toUtf8().constData());
}

// The questions the conversation shows (cards of a history shown before are deleted first).
QString questionTexts(QWidget& panel)
{
    // Widgets given to deleteLater() stay children of the panel until their deferred delete is
    // delivered, so without this the labels of the repository shown before would be found too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList texts;
    for (QLabel* label : panel.findChildren<QLabel*>(QStringLiteral("QuestionText")))
        texts << label->text();
    // Two questions give "What changed in the first one?|And now?", and a conversation without
    // questions gives an empty string.
    return texts.join(QLatin1Char('|'));
}

TEST(AgentDockSwitch, ARunOfTheFirstRepositoryHoldsOnlyItsOwnInput)
{
    TempHome home;
    ScriptedPrompts prompts;
    EnvGuard noServerUrl("BRANTEL_AGENT_URL", QByteArray());
    GitMainWindow::Intervals intervals;
    // Set before the window is built, and far beyond the waits below, so that the deferred
    // configuration does not run in the middle of the test.
    intervals.deferredConfiguration = 3600 * 1000;
    GitMainWindow::setIntervalsForTesting(intervals);
    brantel::setProcessEndHook([](int) {});
    brantel::loadSettingsStores();
    QTemporaryDir dir;
    RepoBuilder first(dir.filePath(QStringLiteral("first")));
    first.file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
    RepoBuilder second(dir.filePath(QStringLiteral("second")));
    second.file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("first"));

    // The model's reply to the first question is held; the agent server's run streams on.
    HttpFake model;
    ASSERT_TRUE(model.listen());
    HttpResponse answer(200, "application/json",
                        QJsonDocument(QJsonObject{{"id", "resp_1"}, {"output_text", "### Direct Answer\nHeld answer."}})
                            .toJson(QJsonDocument::Compact));
    // Must be set before the route's lambda copies the answer. Each request to the model gets such
    // a copy, so the later question is held as well.
    answer.hold = true;
    model.routePrefix("/", [answer](const HttpRequest&) { return answer; });
    HttpFake server;
    ASSERT_TRUE(server.listen());
    // The run id has to match the one in the path of the events route below.
    server.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r2"})"));
    server.routeStream("GET", "/v1/agent-runs/r2/events", [](const HttpRequest&) {
        HttpStream stream;
        // One event and no end: the second repository's run is still going whenever the first
        // one's finishes.
        stream.end = HttpStream::End::StayOpen;
        return stream.add("data: {\"type\":\"tool.started\",\"data\":{\"tool\":\"repository_get_status\"}}\n\n");
    });
    // The runtime decides who is asked: the model directly now, the agent server once this is
    // switched below. Both addresses are set up front, so that only this value changes later.
    setAgentSetting(brantel::settingsDocument, "agentic_ai", "runtime", QStringLiteral("native_direct"));
    setAgentSetting(brantel::settingsDocument, "agentic_ai", "server_url", server.baseUrl());
    setAgentSetting(brantel::credentialsDocument, "AI", "ai_model", QStringLiteral("OpenAI"));
    setAgentSetting(brantel::credentialsDocument, "AI", "openai_key", QStringLiteral("dock-key"));
    brantel::settingsDocument.setString("openai_base_url", Vantorel::Str(model.baseUrl().toUtf8().constData()));

    auto window = std::make_unique<GitMainWindow>();
    auto* explorer = new Corvane(nullptr, false);
    explorer->setAutomaticRemoteAccess(false);
    auto* tree = new brantel::tree::GitTree();
    tree->setExplorer(explorer);
    window->attachTree(tree);
    // The path is set before the chat is shown, so that the panel opens on that repository, and
    // its history is awaited before anything is checked.
    const auto showFor = [&](const RepoBuilder& repo) {
        explorer->setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
        window->showAgentChat();
        if (auto* dock = window->findChild<QDockWidget*>(QStringLiteral("AgentChatDock")))
            waitForHistory(*dock->widget());
    };
    showFor(first);
    auto* panel = qobject_cast<Agentic::AgentChatWidget*>(
        window->findChild<QDockWidget*>(QStringLiteral("AgentChatDock"))->widget());
    ASSERT_NE(panel, nullptr);
    // The panel and its button are looked up once and used across every switch, so the button's
    // state is that of the repository shown at the time.
    auto* ask = child<QPushButton>(*panel, "AskButton");
    child<QPlainTextEdit>(*panel, "PromptEdit")->setPlainText(QStringLiteral("What changed in the first one?"));
    QTest::mouseClick(ask, Qt::LeftButton);
    // The question has to reach the model before the switch, or there would be no run of the first
    // repository to leave behind.
    ASSERT_TRUE(model.waitForHeld(1));

    // The second repository asks its agent server; the first run then ends.
    showFor(second);
    EXPECT_TRUE(ask->isEnabled()) << "the first repository's run is not the second's";
    setAgentSetting(brantel::settingsDocument, "agentic_ai", "runtime", QStringLiteral("agent_server"));
    child<QPlainTextEdit>(*panel, "PromptEdit")->setPlainText(QStringLiteral("What changed in the second one?"));
    QTest::mouseClick(ask, Qt::LeftButton);
    // Either spelling of the tool's name will do. The status proves that the second run's event
    // has arrived, so that run is under way before the first is released.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(*panel) == QStringLiteral("repository_get_status started") ||
                                             statusText(*panel) == QStringLiteral("repository.get_status started"); },
                                20000))
        << statusText(*panel).toStdString();
    ASSERT_TRUE(model.release(0));
    // Without this delivery the checks below could pass merely because the first answer had not
    // arrived yet.
    ASSERT_TRUE(deliverEndedAgentJobs()) << "the first run's answer has reached the panel";
    EXPECT_FALSE(ask->isEnabled()) << "the second repository's server run still streams";
    EXPECT_EQ(questionTexts(*panel), QStringLiteral("What changed in the second one?"));

    // A third question of the first repository, held again; away to the second and back.
    setAgentSetting(brantel::settingsDocument, "agentic_ai", "runtime", QStringLiteral("native_direct"));
    showFor(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isEnabled(); }, 20000));
    EXPECT_EQ(conversationCards(*panel), QStringList({"QuestionCard", "AssistantCard"})) << "the saved first answer";
    child<QPlainTextEdit>(*panel, "PromptEdit")->setPlainText(QStringLiteral("And now?"));
    QTest::mouseClick(ask, Qt::LeftButton);
    // One held reply is awaited, and index 0 released below, as before: the earlier reply has
    // already gone out.
    ASSERT_TRUE(model.waitForHeld(1));
    showFor(second);
    showFor(first);
    // The saved question comes from the history; the second has no answer yet and must still be
    // there after the round trip.
    EXPECT_EQ(questionTexts(*panel), QStringLiteral("What changed in the first one?|And now?"))
        << "the question still being answered is shown";
    EXPECT_FALSE(ask->isEnabled()) << "its run holds the first repository's input";
    ASSERT_TRUE(model.release(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isEnabled(); }, 60000));
    EXPECT_EQ(conversationCards(*panel),
              QStringList({"QuestionCard", "AssistantCard", "QuestionCard", "AssistantCard"}));

    // The window goes first, while the second run's stream is still open, so that it is destroyed
    // with the test's intervals and process end hook still in place.
    window.reset();
    GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals());
    brantel::setProcessEndHook({});
}

} // namespace
