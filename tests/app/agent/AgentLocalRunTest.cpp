// Questions asked in the panel run the real analyst in process: on fixture repositories, with
// OpenAI's Responses interface served by llama-server behind the loopback proxy (a grammar fixes
// the answer), without a key from local evidence, across a repository switch held by a slow git,
// and with the panel closed while the run goes on; commit requests end in an approval card whose
// Approve makes one commit and whose Reject, or a repository changed since, changes nothing.
#include "AgentChatProbe.h"

#include "AgentRuntimeService.h"
#include "AgentStore.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "GitExecutable.h"
#include "HttpFake.h"
#include "LlamaServer.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"
#include "TinyGguf.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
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
    document.getVar(group)->get(key)->setString(value.toUtf8().constData());
}

class AgentLocalRunTest : public ::testing::Test {
protected:
    AgentLocalRunTest() : home(std::make_unique<TempHome>()), app(std::make_unique<OffscreenApp>())
    {
        loadSettingsStores();
        setSetting(settingsDocument, "agentic_ai", "runtime", QStringLiteral("native_direct"));
        setSetting(credentialsDocument, "AI", "ai_model", QStringLiteral("OpenAI"));
        setSetting(credentialsDocument, "AI", "openai_key", QString());
        settingsDocument.setString("git_select", "System");
        refreshGitSettingsSnapshot();
    }
    ~AgentLocalRunTest() override
    {
        settingsDocument.setString("git_select", "System");
        settingsDocument.setString("custom_git_path", "");
        refreshGitSettingsSnapshot();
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
        refreshGitSettingsSnapshot(); // the workers read this copy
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
    EnvGuard server("BRANTEL_AGENT_URL", "http://127.0.0.1:9"); // nothing listens: answered in process
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    ask(panel, QStringLiteral("Is this repository healthy?"));
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Run completed: local_evidence"))) << statusText(panel).toStdString();
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard", "AssistantCard"}));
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

namespace {

class AgentCommitApprovalTest : public AgentLocalRunTest {
protected:
    // A modified, a deleted and an untracked file on one commit, with the repository's identity.
    QString commitFixture(const QString& name)
    {
        RepoBuilder repo(home->folder(name));
        repo.file(QStringLiteral("a.txt"), "a\n").file(QStringLiteral("gone.txt"), "g\n").commitAll(QStringLiteral("first"));
        repo.git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Approver")});
        repo.git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("approver@example.com")});
        repo.file(QStringLiteral("a.txt"), "a\nmore\n").remove(QStringLiteral("gone.txt")).file(QStringLiteral("new.txt"), "n\n");
        return repo.path();
    }

    static QString git(const QString& repo, const QStringList& arguments) { return runGit(repo, arguments).out.trimmed(); }

    static QString refsIndexAndStatus(const QString& repo)
    {
        QFile index(repo + QStringLiteral("/.git/index"));
        EXPECT_TRUE(index.open(QIODevice::ReadOnly));
        return git(repo, {QStringLiteral("for-each-ref")}) + QString::fromLatin1(index.readAll().toHex()) +
               git(repo, {QStringLiteral("status"), QStringLiteral("--porcelain=v2")});
    }

    static QPushButton* cardButton(QWidget* card, const QString& text)
    {
        for (QPushButton* button : card->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    static QList<QFrame*> approvalCards(AgentChatWidget& panel)
    {
        return child<QWidget>(panel, "ConversationContainer")->findChildren<QFrame*>(QStringLiteral("ApprovalCard"));
    }

    static QJsonArray savedEvents(const QString& repo)
    {
        const QList<Agentic::AgentRunResult> runs = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
        if (runs.isEmpty())
            return {};
        QFile file(runs.last().run_directory + QStringLiteral("/approval_events.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        return document.isArray() ? document.array() : document.object().value(QStringLiteral("events")).toArray();
    }
};

TEST_F(AgentCommitApprovalTest, ApproveCommitsTheEditedMessageOnce)
{
    const QString repo = commitFixture(QStringLiteral("approve"));
    const QString oldHead = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    AgentChatWidget panel;
    QStringList mutation;
    QObject::connect(&panel, &AgentChatWidget::repositoryMutationCompleted, &panel,
                     [&](const QString& path, const QString& action, const QString& id) { mutation = {path, action, id}; });
    panel.setRepositoryPath(repo);
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(panel));
    ASSERT_EQ(approvalCards(panel).size(), 1);
    QFrame* card = approvalCards(panel).first();
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text(), QStringLiteral("Commit Approval Required"));
    EXPECT_EQ(statusText(panel), QStringLiteral("Commit approval requested. Review the message before creating the commit."));
    const QList<QLabel*> statusLines = card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus"));
    ASSERT_EQ(statusLines.size(), 2);
    EXPECT_TRUE(statusLines[1]->text().contains(QStringLiteral("1 modified, 1 deleted, 1 new/untracked excluded")))
        << statusLines[1]->text().toStdString();
    auto* editor = card->findChild<QPlainTextEdit*>(QStringLiteral("ApprovalCommitMessage"));
    ASSERT_NE(editor, nullptr);
    // Local evidence holds no message: one written from the evidence, cleaned as every request's is.
    EXPECT_TRUE(editor->toPlainText().startsWith(QStringLiteral("chore: update repository changes\nUpdate a.txt\nRemove gone.txt")))
        << editor->toPlainText().toStdString();

    editor->setPlainText(QStringLiteral("- feat: approved change\n"));
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled()) << "the input waits for the commit";
    ASSERT_TRUE(waitIdle(panel));
    const QString head = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    EXPECT_EQ(statusText(panel), QStringLiteral("Approved commit created: ") + head.left(12));
    EXPECT_EQ(statusLines[0]->text(), QStringLiteral("Commit created: ") + head.left(12));
    EXPECT_EQ(git(repo, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}),
              QStringLiteral("feat: approved change"));
    EXPECT_EQ(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}), oldHead);
    EXPECT_EQ(git(repo, {QStringLiteral("status"), QStringLiteral("--porcelain=v1")}), QStringLiteral("?? new.txt"));
    EXPECT_EQ(runGit(repo, {QStringLiteral("fsck"), QStringLiteral("--strict")}).exitCode, 0);
    EXPECT_EQ(mutation, (QStringList{repo, QStringLiteral("commit_current_changes"), head}));
    EXPECT_FALSE(cardButton(card, QStringLiteral("Approve"))->isEnabled());

    const QJsonArray events = savedEvents(repo);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("approval.requested"));
    const QJsonObject decision = events[1].toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("decision")).toObject();
    EXPECT_EQ(decision.value(QStringLiteral("mode")).toString(), QStringLiteral("native_direct_applied"));
    EXPECT_EQ(decision.value(QStringLiteral("commit_sha")).toString(), head);
    EXPECT_EQ(decision.value(QStringLiteral("commit_message")).toString(), QStringLiteral("feat: approved change"));
}

TEST_F(AgentCommitApprovalTest, RejectAndStaleApprovalsChangeNothing)
{
    const QString repo = commitFixture(QStringLiteral("reject"));
    const QString before = refsIndexAndStatus(repo);
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(panel));
    QFrame* first = approvalCards(panel).value(0);
    ASSERT_NE(first, nullptr);

    // A tracked file edited after the card appeared: refused, nothing changed, the buttons back.
    QFile edited(repo + QStringLiteral("/a.txt"));
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("edited after the proposal\n");
    edited.close();
    const QString afterEdit = refsIndexAndStatus(repo);
    QTest::mouseClick(cardButton(first, QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(statusText(panel), QStringLiteral("Approved commit failed: The repository changed since this approval was "
                                                "proposed. Nothing was changed; re-run the request to refresh the plan."));
    EXPECT_EQ(refsIndexAndStatus(repo), afterEdit);
    EXPECT_TRUE(cardButton(first, QStringLiteral("Approve"))->isEnabled());
    EXPECT_EQ(savedEvents(repo).size(), 1) << "a failed approval records nothing";

    // A second request supersedes the first card; Reject on it changes nothing.
    QTest::mouseClick(cardButton(first, QStringLiteral("Re-run")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(panel));
    ASSERT_EQ(approvalCards(panel).size(), 2);
    EXPECT_EQ(first->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).value(0)->text(),
              QStringLiteral("Superseded by a newer approval request."));
    EXPECT_FALSE(cardButton(first, QStringLiteral("Approve"))->isEnabled());
    QFrame* second = approvalCards(panel).value(1);
    QTest::mouseClick(cardButton(second, QStringLiteral("Reject")), Qt::LeftButton);
    EXPECT_EQ(statusText(panel), QStringLiteral("Commit approval rejected."));
    EXPECT_EQ(refsIndexAndStatus(repo), afterEdit);
    EXPECT_EQ(afterEdit, before) << "the edit was to an already modified file";
    EXPECT_FALSE(cardButton(second, QStringLiteral("Approve"))->isEnabled());
    EXPECT_FALSE(cardButton(second, QStringLiteral("Reject"))->isEnabled());
    const QJsonArray events = savedEvents(repo);
    ASSERT_EQ(events.size(), 2);
    const QJsonObject decision = events[1].toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("decision")).toObject();
    EXPECT_EQ(decision.value(QStringLiteral("mode")).toString(), QStringLiteral("rejected_by_user"));
    EXPECT_FALSE(decision.value(QStringLiteral("apply_live_commit")).toBool(true));
}

} // namespace
