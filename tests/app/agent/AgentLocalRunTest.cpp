// Questions asked in the panel run the real analyst in process: on fixture repositories, with
// OpenAI's Responses interface served by llama-server behind the loopback proxy (a grammar fixes
// the answer), without a key from local evidence, across a repository switch held by a slow git,
// and with the panel closed while the run goes on.
#include "AgentChatProbe.h"

#include "AgentRuntimeService.h"
#include "AgentStore.h"
#include "AppTestSupport.h"
#include "GitExecutable.h"
#include "HttpFake.h"
#include "LlamaServer.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TinyGguf.h"
#include "Str.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <memory>

using namespace brantel;
using namespace brantel::test;
using Agentic::AgentChatWidget;

namespace {

// The contract's four sections with a list, inline code, bold, a fence, an HTML tag and a link.
const QString fixedAnswer = QStringLiteral(
    "direct_answer: The branch has local work: one modified file, one staged rename and one untracked file.\n"
    "evidence_checked\n- `git status` lists **notes.txt** as untracked\n- <b>tag</b> and [site](https://example.com)\n"
    "```\ngit status --short\n```\n"
    "risks_or_uncertainties\n- nothing is pushed yet\n"
    "recommended_next_actions\n- review, then commit");

QString grammarFor(const QString& text)
{
    QString escaped = text;
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("\""), QStringLiteral("\\\""));
    escaped.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    return QStringLiteral("root ::= \"") + escaped + QLatin1Char('"');
}

void setSetting(Vantorel::DicDocument& document, const char* group, const char* key, const QString& value)
{
    document.getVar(group)->get(key)->setString(toStr(value));
}

class AgentLocalRunTest : public ::testing::Test {
protected:
    AgentLocalRunTest() : home(std::make_unique<TempHome>()), app(std::make_unique<OffscreenApp>())
    {
        loadSettingsStores();
        setSetting(settingsDocument, "agentic_ai", "runtime", QStringLiteral("native_direct"));
        setSetting(credentialsDocument, "AI", "ai_model", QStringLiteral("OpenAI"));
        setSetting(credentialsDocument, "AI", "openai_key", QString());
    }

    // Modified file, staged rename, untracked file and a bare origin it was pushed to.
    QString fixture(const QString& name)
    {
        const QString origin = home->folder(name + QStringLiteral("-origin.git"));
        RepoBuilder(origin, true);
        auto repo = std::make_unique<RepoBuilder>(home->folder(name));
        repo->file(QStringLiteral("a.txt"), "a\n").file(QStringLiteral("old.txt"), "old\n").commitAll(QStringLiteral("first"));
        repo->remote(QStringLiteral("origin"), origin);
        repo->git({QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("origin"), QStringLiteral("HEAD")});
        repo->file(QStringLiteral("a.txt"), "changed\n");
        repo->git({QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("new.txt")});
        repo->file(QStringLiteral("notes.txt"), "todo\n");
        return repo->path();
    }

    static void ask(AgentChatWidget& panel, const QString& prompt)
    {
        child<QPlainTextEdit>(panel, "PromptEdit")->setPlainText(prompt);
        QTest::mouseClick(child<QPushButton>(panel, "AskButton"), Qt::LeftButton);
    }

    static bool waitIdle(AgentChatWidget& panel)
    {
        return QTest::qWaitFor([&] { return child<QPushButton>(panel, "AskButton")->isEnabled(); }, 120000);
    }

    // A git that waits, before doing anything for the repository, until the gate file exists.
    QString holdingGit(const QStringList& held)
    {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("git"));
        QByteArray body = "for arg in \"$@\"; do\n  case \"$arg\" in\n";
        for (const QString& repo : held)
            body += "    " + shellQuoted(repo) + ") gate=" + shellQuoted(repo + QStringLiteral(".gate")) + ";;\n";
        body += "  esac\ndone\nif [ -n \"$gate\" ]; then\n  i=0\n  while [ ! -e \"$gate\" ] && [ $i -lt 1200 ]; do sleep 0.05; "
                "i=$((i+1)); done\nfi\nexec " + shellQuoted(real) + " \"$@\"\n";
        const QString shim = writeExecutable(home->folder(QStringLiteral("bin")) + QStringLiteral("/git"), body);
        settingsDocument.setString("git_select", "Custom");
        settingsDocument.setString("custom_git_path", toStr(shim));
        (void)resolveGitExecutable(); // the workers read the settings' copy taken here
        return shim;
    }

    static QByteArray shellQuoted(const QString& text)
    {
        QString quoted = text;
        quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        return "'" + quoted.toUtf8() + "'";
    }

    static void open(const QString& gate)
    {
        QFile file(gate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<OffscreenApp> app;
};

TEST_F(AgentLocalRunTest, AnswerFromTheServedModelWithDetailsAndOutsideTextShownAsText)
{
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("tiny.gguf"));
    std::string failure;
    ASSERT_TRUE(tools::writeTinyGguf(model.toStdString(), tools::TinyGgufOptions{}, &failure)) << failure;
    LlamaServer server;
    QString error;
    ASSERT_TRUE(server.start(model,
                             {"--api-key", "panel-key", "--seed", "7", "--grammar", grammarFor(fixedAnswer), "-c",
                              "65536", "--override-kv", "llama.context_length=int:65536"},
                             &error))
        << error.toStdString();
    HttpFake proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.routePassThrough("/", server.baseUrl());
    setSetting(credentialsDocument, "AI", "openai_key", QStringLiteral("panel-key"));
    settingsDocument.setString("openai_base_url", toStr(proxy.baseUrl()));

    const QString repo = fixture(QStringLiteral("demo"));
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    ask(panel, QStringLiteral("What is the state of this repository?"));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("QuestionMeta"))->text(), QStringLiteral("You asked just now"));
    ASSERT_TRUE(waitIdle(panel));
    const QString status = statusText(panel);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Run completed: openai_responses"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("6 tools"))) << status.toStdString();

    auto* answer = panel.findChild<QTextBrowser*>(QStringLiteral("AgentAnswer"));
    ASSERT_NE(answer, nullptr);
    const QString html = answer->toHtml().toLower();
    for (const char* colour : {"#f0f6fc", "#8ed1fc", "#ffd166", "#7ee787"})
        EXPECT_TRUE(html.contains(QStringLiteral("color:%1").arg(QLatin1String(colour)))) << colour;
    EXPECT_TRUE(answer->toPlainText().contains(QStringLiteral("<b>tag</b> and [site](https://example.com)")));
    EXPECT_TRUE(answer->toPlainText().contains(QStringLiteral("```")));

    const QList<Agentic::AgentRunResult> saved = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
    ASSERT_EQ(saved.size(), 1);
    const QString folder = saved[0].run_directory;
    ScriptedPrompts prompts;
    bool looked = false;
    prompts.onExec = [&](QDialog* dialog) {
        looked = true;
        auto* tabs = dialog->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(qobject_cast<QTableWidget*>(tabs->widget(1))->rowCount(), saved[0].tool_traces.size());
        EXPECT_EQ(saved[0].tool_traces.size(), 6);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Copy Evidence Path"))
                button->click();
        EXPECT_EQ(dialog->result(), 0);
        const QString copied = QApplication::clipboard()->text();
        EXPECT_EQ(QFileInfo(copied).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        EXPECT_TRUE(QFileInfo::exists(copied + QStringLiteral("/result.json")));
        QJsonObject shown = QJsonDocument::fromJson(qobject_cast<QTextBrowser*>(tabs->widget(2))->toPlainText().toUtf8()).object();
        QJsonObject stored = Agentic::AgentRunResult::fromJson(shown, QString()).toJson();
        EXPECT_EQ(shown, stored);
        EXPECT_EQ(shown.value(QStringLiteral("answer_markdown")).toString(), fixedAnswer);
    };
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("DetailsButton")), Qt::LeftButton);
    EXPECT_TRUE(looked);
}

TEST_F(AgentLocalRunTest, WithoutAKeyTheRunAnswersFromLocalEvidence)
{
    const QString repo = fixture(QStringLiteral("plain"));
    setSetting(settingsDocument, "agentic_ai", "runtime", QStringLiteral("agent_server"));
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    ask(panel, QStringLiteral("Is this repository healthy?"));
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Run completed: local_evidence"))) << statusText(panel).toStdString();
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard"}));
}

TEST_F(AgentLocalRunTest, ARunOfAnotherRepositoryLeavesTheShownConversationAndItsRunAlone)
{
    const QString a = fixture(QStringLiteral("a"));
    const QString b = fixture(QStringLiteral("b"));
    holdingGit({a, b});
    AgentChatWidget panel;
    panel.setRepositoryPath(a);
    ask(panel, QStringLiteral("What changed recently?"));
    panel.setRepositoryPath(b);
    ask(panel, QStringLiteral("Is this branch behind remote?"));
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled());

    open(a + QStringLiteral(".gate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Agentic::AgentRuntimeService::listSavedRuns(a, 12).size() == 1; }, 120000));
    QTest::qWait(300); // the finished run's call back reaches the panel meanwhile
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard"}));
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled());

    open(b + QStringLiteral(".gate"));
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard"}));
    panel.setRepositoryPath(a);
    EXPECT_EQ(statusText(panel), QStringLiteral("Loaded 1 saved repository run."));
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard"}));
}

TEST_F(AgentLocalRunTest, ClosingThePanelMidRunLosesOnlyTheCard)
{
    const QString repo = fixture(QStringLiteral("closed"));
    holdingGit({repo});
    auto* panel = new AgentChatWidget();
    panel->setRepositoryPath(repo);
    ask(*panel, QStringLiteral("What should I do next?"));
    delete panel;
    open(repo + QStringLiteral(".gate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Agentic::AgentRuntimeService::listSavedRuns(repo, 12).size() == 1; }, 120000));
    QTest::qWait(300); // the call back arrives and finds no panel
    EXPECT_TRUE(QFileInfo::exists(Agentic::AgentRuntimeService::listSavedRuns(repo, 12)[0].run_directory +
                                  QStringLiteral("/result.json")));
}

} // namespace
