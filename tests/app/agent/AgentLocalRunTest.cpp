// Questions asked in the panel run the real analyst in process: on fixture repositories, with
// OpenAI's Responses interface served by llama-server behind the loopback proxy (a grammar fixes
// the answer), without a key from local evidence, across a repository switch held by a slow git,
// and with the panel closed while the run goes on; commit requests end in an approval card whose
// Approve makes one commit (with the served model's message, from a new panel after a reload, past
// a slow hook and a closed panel) and whose Reject, or a repository changed since, changes nothing.
#include "AgentChatProbe.h"

#include "AgentJobRunner.h"

#include "AgentLiveCommit.h"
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
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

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

// Builds a grammar of one rule whose root is a single string literal, so the model can produce
// that text and nothing else. The tests can then compare answers word for word, whatever the
// weights of the model are.
QString grammarFor(const QString& text)
{
    QString escaped = text;
    // Backslashes are doubled first. Done later, this step would also double the backslashes that
    // the quote and newline steps put in, and the literal would end early or hold a backslash and
    // an n in place of a line break. For example, say "hi" becomes say \"hi\" inside the literal.
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("\""), QStringLiteral("\\\""));
    escaped.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    return QStringLiteral("root ::= \"") + escaped + QLatin1Char('"');
}

// Sets a value inside a named group of the document, such as openai_key in the AI group. Top-level
// entries such as git_select are set with the document's own setString instead.
void setSetting(Vantorel::DicDocument& document, const char* group, const char* key, const QString& value)
{
    document.getVar(group)->get(key)->setString(value.toUtf8().constData());
}

// Base fixture for runs in a temporary home. It sets a known baseline of settings, builds
// repositories with local work, and gives the tests two ways to hold a run at a chosen moment: a
// git that waits for a gate file, and a model server whose answer is known beforehand.
class AgentLocalRunTest : public ::testing::Test {
protected:
    // Each test starts from the in-process runtime, the OpenAI model with an empty key, and the
    // system's git. A test that needs a provider or a held git changes these afterwards, through
    // serve, holdingGit or its own settings.
    AgentLocalRunTest() : home(std::make_unique<TempHome>()), app(std::make_unique<OffscreenApp>())
    {
        // The member initialisers have run by now, so the stores are loaded with the temporary
        // home and the application already in place.
        loadSettingsStores();
        setSetting(settingsDocument, "agentic_ai", "runtime", QStringLiteral("native_direct"));
        setSetting(credentialsDocument, "AI", "ai_model", QStringLiteral("OpenAI"));
        // With an empty key a run answers from local evidence. Tests that want the provider path
        // must set a key as well as the base address.
        setSetting(credentialsDocument, "AI", "openai_key", QString());
        settingsDocument.setString("git_select", "System");
        refreshGitSettingsSnapshot();
    }
    // The settings documents are not members of the fixture, so a git choice made by holdingGit
    // would outlast the test while its script lies in the temporary home. The choice is put back
    // here, in the destructor's body, which runs before the home member is destroyed.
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
        // The temporary object is needed only to create the bare repository on disk, which has to
        // exist before the push below.
        RepoBuilder(origin, true);
        auto repo = std::make_unique<RepoBuilder>(home->folder(name));
        repo->file(QStringLiteral("a.txt"), "a\n").file(QStringLiteral("old.txt"), "old\n").commitAll(QStringLiteral("first"));
        repo->remote(QStringLiteral("origin"), origin);
        // The push comes before the edits, so the origin holds the first commit only and
        // everything after it is local work. The -u option records the upstream, which gives
        // questions about being ahead or behind something to compare with.
        repo->git({QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("origin"), QStringLiteral("HEAD")});
        repo->file(QStringLiteral("a.txt"), "changed\n");
        // git mv puts the rename into the index, while the change to a.txt stays unstaged and
        // notes.txt stays untracked. The fixture thus shows three different kinds of state.
        repo->git({QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("new.txt")});
        repo->file(QStringLiteral("notes.txt"), "todo\n");
        return repo->path();
    }

    // Types the prompt and presses the real button, so the run starts along the same path as for a
    // user. It returns while the run is still going; callers use waitIdle, or hold the run and
    // look at the panel in between.
    static void ask(AgentChatWidget& panel, const QString& prompt)
    {
        child<QPlainTextEdit>(panel, "PromptEdit")->setPlainText(prompt);
        QTest::mouseClick(child<QPushButton>(panel, "AskButton"), Qt::LeftButton);
    }

    // Takes an enabled Ask button as the sign that no turn is running. qWaitFor keeps processing
    // events, which lets posted results reach the panel meanwhile. Call it after an action that
    // has already switched the button off, otherwise it returns true at once. After two minutes it
    // gives up and returns false.
    static bool waitIdle(AgentChatWidget& panel)
    {
        return QTest::qWaitFor([&] { return child<QPushButton>(panel, "AskButton")->isEnabled(); }, 120000);
    }

    // A git that waits, before doing anything for the repository, until the gate file exists.
    QString holdingGit(const QStringList& held)
    {
        // The real git is looked up and written into the script by its full path, so the script
        // hands over to it and not to itself.
        const QString real = QStandardPaths::findExecutable(QStringLiteral("git"));
        // The script recognises a repository by an argument that equals its path exactly, and then
        // waits for the file of the same path with .gate added. Commands that name none of the
        // held repositories go straight through, and each held repository can be let go by itself.
        QByteArray body = "for arg in \"$@\"; do\n  case \"$arg\" in\n";
        for (const QString& repo : held)
            body += "    " + shellQuoted(repo) + ") gate=" + shellQuoted(repo + QStringLiteral(".gate")) + ";;\n";
        // The wait is bounded: 1200 rounds of 0.05 s make 60 s, after which the real git runs even
        // with the gate shut, so a failed test leaves no script waiting for ever. Because of exec,
        // git takes the place of the shell and its exit code and output reach the caller
        // unchanged.
        body += "  esac\ndone\nif [ -n \"$gate\" ]; then\n  i=0\n  while [ ! -e \"$gate\" ] && [ $i -lt 1200 ]; do sleep 0.05; "
                "i=$((i+1)); done\nfi\nexec " + shellQuoted(real) + " \"$@\"\n";
        const QString shim = writeExecutable(home->folder(QStringLiteral("bin")) + QStringLiteral("/git"), body);
        settingsDocument.setString("git_select", "Custom");
        settingsDocument.setString("custom_git_path", toStr(shim));
        refreshGitSettingsSnapshot(); // the workers read this copy
        return shim;
    }

    // Quotes text as one shell word. Inside single quotes only the single quote itself is special,
    // so each one closes the quoting, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    static QByteArray shellQuoted(const QString& text)
    {
        QString quoted = text;
        quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        return "'" + quoted.toUtf8() + "'";
    }

    // Creates the empty gate file; the scripts test only that it exists. The assertion leaves just
    // this function when it fails, so the test itself goes on and then fails at its next wait.
    static void open(const QString& gate)
    {
        QFile file(gate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // llama-server on a tiny model whose grammar fixes the answer, behind the loopback proxy
    // that the OpenAI setting names, with the key the server wants. The proxy hands the server a
    // short prompt in place of the panel's (its record keeps the panel's): the evidence's 23,000
    // tokens of the tiny vocabulary took the server 20 s, and past the panel's 45 s wait on two
    // busy cores, while the grammar fixes the answer anyway.
    struct ServedModel {
        // Members are destroyed in reverse order: the proxy goes first, then the server it
        // forwards to, and the folder with the model file last, when the server no longer uses it.
        QTemporaryDir models;
        LlamaServer server;
        HttpFake proxy;
    };
    // Starts the chain from its far end: model file, server, proxy, settings. Each step needs the
    // result of the one before it. The caller owns the served object and must keep it alive for as
    // long as the panel may ask. A failed assertion returns only from here, hence the
    // ASSERT_NO_FATAL_FAILURE around the calls.
    static void serve(ServedModel& served, const QString& answer)
    {
        const QString model = served.models.filePath(QStringLiteral("tiny.gguf"));
        std::string failure;
        ASSERT_TRUE(tools::writeTinyGguf(model.toStdString(), tools::TinyGgufOptions{}, &failure)) << failure;
        QString error;
        // The context size is given twice, as the size the server should use and as the length in
        // the model's own metadata, so that the two agree at 65536. The API key has to be the same
        // text that goes into the credentials below, or the server refuses the panel's requests.
        ASSERT_TRUE(served.server.start(model,
                                        {"--api-key", "panel-key", "--seed", "7", "--grammar", grammarFor(answer), "-c",
                                         "65536", "--override-kv", "llama.context_length=int:65536"},
                                        &error))
            << error.toStdString();
        ASSERT_TRUE(served.proxy.listen());
        served.proxy.routePassThrough("/", served.server.baseUrl(), withShortPrompt);
        // Only now does the run have a provider: the key turns it away from local evidence, and
        // the base address sends its requests to the proxy on this machine.
        setSetting(credentialsDocument, "AI", "openai_key", QStringLiteral("panel-key"));
        settingsDocument.setString("openai_base_url", toStr(served.proxy.baseUrl()));
    }

    // The home is declared before the application, so it is created first and destroyed last. The
    // application never outlives the folder its files lie in.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<OffscreenApp> app;
};

// Follows one answer through everything the user can see of it: the status line, the coloured
// answer, the saved run, and the details dialog opened from the card.
TEST_F(AgentLocalRunTest, AnswerFromTheServedModelWithDetailsAndOutsideTextShownAsText)
{
    ServedModel served;
    ASSERT_NO_FATAL_FAILURE(serve(served, fixedAnswer));

    const QString repo = fixture(QStringLiteral("demo"));
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("What is the state of this repository?"));
    // Read straight after the click, before any event is processed, so the question's card must be
    // put up by the click itself and not by the end of the run.
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("QuestionMeta"))->text(), QStringLiteral("You asked just now"));
    ASSERT_TRUE(waitIdle(panel));
    const QString status = statusText(panel);
    // The beginning and the end of the status line are checked separately, which leaves what
    // stands between them open.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Run completed: openai_responses"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("6 tools"))) << status.toStdString();

    auto* answer = panel.findChild<QTextBrowser*>(QStringLiteral("AgentAnswer"));
    ASSERT_NE(answer, nullptr);
    // Lowered in case, so the colour values match whichever way the HTML export spells them.
    const QString html = answer->toHtml().toLower();
    for (const char* colour : {"#f0f6fc", "#8ed1fc", "#ffd166", "#7ee787"})
        EXPECT_TRUE(html.contains(QStringLiteral("color:%1").arg(QLatin1String(colour)))) << colour;
    // The model's text is outside text. Were its tag or link interpreted, the plain text would
    // lose the angle brackets or the address; finding them letter for letter shows that they were
    // displayed as characters.
    EXPECT_TRUE(answer->toPlainText().contains(QStringLiteral("<b>tag</b> and [site](https://example.com)")));
    EXPECT_TRUE(answer->toPlainText().contains(QStringLiteral("```")));

    const QList<Agentic::AgentRunResult> saved = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
    ASSERT_EQ(saved.size(), 1);
    const QString folder = saved[0].run_directory;
    ScriptedPrompts prompts;
    // Guards the checks in the callback. If the dialog never opened, none of them would run and
    // the test would pass without having looked at anything.
    bool looked = false;
    // The callback has to be in place before the click on the details button, since it is called
    // with the dialog while that click is still being handled.
    prompts.onExec = [&](QDialog* dialog) {
        looked = true;
        auto* tabs = dialog->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        // The second tab is a table with one row for each tool trace of the saved run, so its row
        // count must agree with the stored result and with the 6 tools of the status line.
        EXPECT_EQ(qobject_cast<QTableWidget*>(tabs->widget(1))->rowCount(), saved[0].tool_traces.size());
        EXPECT_EQ(saved[0].tool_traces.size(), 6);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Copy Evidence Path"))
                button->click();
        // Copying must leave the dialog open: accepting it would have made the result 1.
        EXPECT_EQ(dialog->result(), 0);
        const QString copied = QApplication::clipboard()->text();
        // Compared in canonical form, because a temporary folder may be reached through a symbolic
        // link and then have two spellings.
        EXPECT_EQ(QFileInfo(copied).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        EXPECT_TRUE(QFileInfo::exists(copied + QStringLiteral("/result.json")));
        // The third tab shows the result as JSON. Parsing that text into a result and writing it
        // out again must give an equal object, so a field that only one of the two directions
        // knows would show up here.
        QJsonObject shown = QJsonDocument::fromJson(qobject_cast<QTextBrowser*>(tabs->widget(2))->toPlainText().toUtf8()).object();
        QJsonObject stored = Agentic::AgentRunResult::fromJson(shown, QString()).toJson();
        EXPECT_EQ(shown, stored);
        EXPECT_EQ(shown.value(QStringLiteral("answer_markdown")).toString(), fixedAnswer);
    };
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("DetailsButton")), Qt::LeftButton);
    EXPECT_TRUE(looked);
}

// Takes two steps down: the agent server cannot be reached, so the question is answered in
// process, and there the empty key leaves local evidence as the source.
TEST_F(AgentLocalRunTest, WithoutAKeyTheRunAnswersFromLocalEvidence)
{
    const QString repo = fixture(QStringLiteral("plain"));
    setSetting(settingsDocument, "agentic_ai", "runtime", QStringLiteral("agent_server"));
    EnvGuard server("BRANTEL_AGENT_URL", "http://127.0.0.1:9"); // nothing listens: answered in process
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("Is this repository healthy?"));
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Run completed: local_evidence"))) << statusText(panel).toStdString();
    // This path leaves two assistant cards after the question, where the native_direct runs in the
    // tests below leave one.
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard", "AssistantCard"}));
}

// Keeps two runs in flight on one panel, one for each repository, and ends them in a known order
// to see that each result goes only where it belongs.
TEST_F(AgentLocalRunTest, ARunOfAnotherRepositoryLeavesTheShownConversationAndItsRunAlone)
{
    const QString a = fixture(QStringLiteral("a"));
    const QString b = fixture(QStringLiteral("b"));
    // Both repositories are held, each by its own gate, so the test and not the speed of the
    // machine decides which run ends first.
    holdingGit({a, b});
    AgentChatWidget panel;
    panel.setRepositoryPath(a);
    waitForHistory(panel);
    ask(panel, QStringLiteral("What changed recently?"));
    // The switch comes while the first run is still held. The panel must accept a question for the
    // second repository all the same.
    panel.setRepositoryPath(b);
    waitForHistory(panel);
    ask(panel, QStringLiteral("Is this branch behind remote?"));
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled());

    // Counted while both gates are shut. Opening the gate of a lets just one run finish, so
    // waiting for one job fewer waits for that run and not for b, which is still held.
    const int running = Agentic::agentJobsRunning();
    open(a + QStringLiteral(".gate"));
    ASSERT_TRUE(deliverEndedAgentJobs(running - 1)) << "the finished run's call back has reached the panel";
    // The result is saved under the repository it was asked for, although the panel now shows the
    // other one.
    EXPECT_EQ(Agentic::AgentRuntimeService::listSavedRuns(a, 12).size(), 1);
    // The one card is b's question. The end of a's run must neither add its answer here nor, as
    // the next line checks, switch the input on while b is still being answered.
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard"}));
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled());

    open(b + QStringLiteral(".gate"));
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard"}));
    // Going back to a loads its conversation from the saved run, so the answer that was not shown
    // on arrival is found after all.
    panel.setRepositoryPath(a);
    waitForHistory(panel);
    EXPECT_EQ(statusText(panel), QStringLiteral("Loaded 1 saved repository run."));
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard"}));
}

// Quitting while a question is answered: the git the tools wait on, or the model's reply that
// never comes, is given up at once, the wait for the job ends well inside its bound, and the
// answer is never shown on a panel that is going away. No new job starts until resumed.
TEST_F(AgentLocalRunTest, QuittingMidRunStopsTheTurnAndShowsNothing)
{
    // Runs the same quit twice, once with the turn stuck in its tools and once with it stuck
    // waiting for the provider, since the two are interrupted in different places.
    for (const bool heldByGit : {true, false}) {
        SCOPED_TRACE(heldByGit ? "git held" : "reply held");
        const QString repo = fixture(heldByGit ? QStringLiteral("quit-git") : QStringLiteral("quit-model"));
        HttpFake model;
        ASSERT_TRUE(model.listen());
        if (heldByGit) {
            holdingGit({repo});
        } else {
            // The server takes the request and never replies. The response is captured by value
            // because the route is used after this block has ended.
            HttpResponse silence;
            silence.neverAnswer = true;
            model.routePrefix("/", [silence](const HttpRequest&) { return silence; });
            setSetting(credentialsDocument, "AI", "openai_key", QStringLiteral("panel-key"));
            settingsDocument.setString("openai_base_url", toStr(model.baseUrl()));
        }
        AgentChatWidget panel;
        panel.setRepositoryPath(repo);
        waitForHistory(panel);
        ask(panel, QStringLiteral("What should I do next?"));
        if (!heldByGit) {
            // Wait until the request has arrived. Without this the quit could hit the run while it
            // is still gathering evidence, and the held reply would not be tested at all.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model.requests().isEmpty(); }, 60000));
        }
        // Well inside the 60 s the git is held and the 45 s the reply is waited for.
        EXPECT_TRUE(Agentic::finishAgentJobs(20000));
        QCoreApplication::sendPostedEvents(); // a posted answer would arrive now
        EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard"})) << "no answer card";
        // The abandoned turn is not reported as finished either: the input stays off, as it was
        // during the run.
        EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled());

        // Quitting: a further job (here the history's listing) does not start.
        panel.setRepositoryPath(fixture(heldByGit ? QStringLiteral("quit-git-2") : QStringLiteral("quit-model-2")));
        // Checked directly after the repository change. The count stays at 0, so the listing was
        // never started, rather than started and quickly ended.
        EXPECT_EQ(Agentic::agentJobsRunning(), 0);
        QCoreApplication::sendPostedEvents();
        // The panel has announced the listing but no result follows, so the text stays as it was
        // set and the input stays off.
        EXPECT_EQ(statusText(panel), QStringLiteral("Loading saved repository runs..."));
        EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled());
        // The stop applies to all agent jobs of the process and not to this panel alone. If it
        // were not lifted, the next round and later tests could start no job.
        Agentic::resumeAgentJobsForTesting();
        // Undoes both variants, so the second round starts with the real git and the baseline's
        // empty key before it sets its own.
        settingsDocument.setString("git_select", "System");
        setSetting(credentialsDocument, "AI", "openai_key", QString());
        refreshGitSettingsSnapshot();
    }
}

// The run belongs to its repository and not to the panel: with the panel gone its result is still
// saved, and the late call back must not touch the deleted widget.
TEST_F(AgentLocalRunTest, ClosingThePanelMidRunLosesOnlyTheCard)
{
    const QString repo = fixture(QStringLiteral("closed"));
    holdingGit({repo});
    auto* panel = new AgentChatWidget();
    panel->setRepositoryPath(repo);
    waitForHistory(*panel);
    ask(*panel, QStringLiteral("What should I do next?"));
    // Deleted while the gate is still shut, so the run is certain to end after the panel has gone.
    delete panel;
    open(repo + QStringLiteral(".gate"));
    // Waits for the jobs to end and delivers their call backs, so a call back that used the
    // deleted panel would do so here, inside the test.
    ASSERT_TRUE(deliverEndedAgentJobs()) << "the call back has arrived and found no panel";
    ASSERT_EQ(Agentic::AgentRuntimeService::listSavedRuns(repo, 12).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(Agentic::AgentRuntimeService::listSavedRuns(repo, 12)[0].run_directory +
                                  QStringLiteral("/result.json")));
}

} // namespace

namespace {

// Adds what the commit requests need: a repository with changes to commit, snapshots to prove that
// nothing moved, access to the cards and their buttons, a hook that holds a commit, and the events
// saved with a run. The baseline has no key, so the proposed message comes from local evidence
// unless a test sets up a provider.
class AgentCommitApprovalTest : public AgentLocalRunTest {
protected:
    // A modified, a deleted and an untracked file on one commit, with the repository's identity.
    QString commitFixture(const QString& name)
    {
        RepoBuilder repo(home->folder(name));
        repo.file(QStringLiteral("a.txt"), "a\n").file(QStringLiteral("gone.txt"), "g\n").commitAll(QStringLiteral("first"));
        // The identity is put in the repository's own configuration, so the commit that Approve
        // makes has an author without depending on the machine's global settings.
        repo.git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Approver")});
        repo.git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("approver@example.com")});
        // One change of each kind: a.txt modified, gone.txt deleted, new.txt untracked. The first
        // two belong to the commit; the third must stay out of it.
        repo.file(QStringLiteral("a.txt"), "a\nmore\n").remove(QStringLiteral("gone.txt")).file(QStringLiteral("new.txt"), "n\n");
        return repo.path();
    }

    // Returns the trimmed output only and drops the exit code. Trimming also removes the line end
    // git prints after a commit message, so messages compare equal. Where success itself matters,
    // runGit is used directly.
    static QString git(const QString& repo, const QStringList& arguments) { return runGit(repo, arguments).out.trimmed(); }

    // A snapshot for proving that nothing changed: all refs, the index byte for byte, and the
    // status. The status gives the object ids of HEAD and of the index but none for the file on
    // disk, so a second edit of an already modified file leaves the snapshot the same.
    static QString refsIndexAndStatus(const QString& repo)
    {
        QFile index(repo + QStringLiteral("/.git/index"));
        EXPECT_TRUE(index.open(QIODevice::ReadOnly));
        return git(repo, {QStringLiteral("for-each-ref")}) + QString::fromLatin1(index.readAll().toHex()) +
               git(repo, {QStringLiteral("status"), QStringLiteral("--porcelain=v2")});
    }

    // Finds a button by the text it shows and returns null if the card has none with it. The text
    // depends on the state: on a card loaded after its commit, Approve is replaced by Approved, so
    // null also tells that an action is no longer offered.
    static QPushButton* cardButton(QWidget* card, const QString& text)
    {
        for (QPushButton* button : card->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // Looks only inside the conversation. The tests read the list as oldest card first.
    static QList<QFrame*> approvalCards(AgentChatWidget& panel)
    {
        return child<QWidget>(panel, "ConversationContainer")->findChildren<QFrame*>(QStringLiteral("ApprovalCard"));
    }

    // A pre-commit hook that runs `before`, waits for the gate file (at most a minute), then runs
    // `after`.
    static void holdCommits(const QString& repo, const QString& gate, const QByteArray& before = {},
                            const QByteArray& after = {})
    {
        // The parts are joined as they are, so a caller's text must end with a line break. The
        // loop allows 1200 rounds of 0.05 s, one minute, and then lets go. The hook's exit code
        // decides over the commit: with exit 1 in the last part git refuses it, and with nothing
        // there the commit goes through.
        writeExecutable(repo + QStringLiteral("/.git/hooks/pre-commit"),
                        before + "i=0\nwhile [ ! -e " + shellQuoted(gate) +
                            " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n" + after);
    }

    // The panel's card for "please commit my changes" in the repository, or null.
    static QFrame* askForACommit(AgentChatWidget& panel, const QString& repo)
    {
        panel.setRepositoryPath(repo);
        waitForHistory(panel);
        ask(panel, QStringLiteral("please commit my changes"));
        EXPECT_TRUE(waitIdle(panel));
        // On an empty list value(0) gives a null pointer, which the callers check with an
        // assertion.
        return approvalCards(panel).value(0);
    }

    // Reads the events stored beside the last run in the list, which is the newer one where a test
    // has asked twice. With no run, or with a file that cannot be opened, it returns an empty
    // array, so the callers' size checks fail before any event is read.
    static QJsonArray savedEvents(const QString& repo)
    {
        const QList<Agentic::AgentRunResult> runs = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
        if (runs.isEmpty())
            return {};
        QFile file(runs.last().run_directory + QStringLiteral("/approval_events.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // Accepts both a bare array and an object that holds the array under events.
        return document.isArray() ? document.array() : document.object().value(QStringLiteral("events")).toArray();
    }
};

// The whole way of an approval: request, edited message, commit, signal to the window, and the
// decision saved next to the request.
TEST_F(AgentCommitApprovalTest, ApproveCommitsTheEditedMessageOnce)
{
    const QString repo = commitFixture(QStringLiteral("approve"));
    const QString oldHead = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    AgentChatWidget panel;
    QStringList mutation;
    // The panel is also the context object, so the connection ends with it. The three values are
    // kept to be compared with the commit once it exists.
    QObject::connect(&panel, &AgentChatWidget::repositoryMutationCompleted, &panel,
                     [&](const QString& path, const QString& action, const QString& id) { mutation = {path, action, id}; });
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(panel));
    ASSERT_EQ(approvalCards(panel).size(), 1);
    QFrame* card = approvalCards(panel).first();
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text(), QStringLiteral("Commit Approval Required"));
    EXPECT_EQ(statusText(panel), QStringLiteral("Commit approval requested. Review the message before creating the commit."));
    // The labels are kept and read again after the commit: the first tells the state of the
    // request, the second counts the changes. The card must therefore be updated in place and not
    // built anew.
    const QList<QLabel*> statusLines = card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus"));
    ASSERT_EQ(statusLines.size(), 2);
    EXPECT_TRUE(statusLines[1]->text().contains(QStringLiteral("1 modified, 1 deleted, 1 new/untracked excluded")))
        << statusLines[1]->text().toStdString();
    auto* editor = card->findChild<QPlainTextEdit*>(QStringLiteral("ApprovalCommitMessage"));
    ASSERT_NE(editor, nullptr);
    // Local evidence holds no message: one written from the evidence, cleaned as every request's is.
    EXPECT_TRUE(editor->toPlainText().startsWith(QStringLiteral("chore: update repository changes\n\nUpdate a.txt\nRemove gone.txt")))
        << editor->toPlainText().toStdString();

    // The edited text is cleaned before it is committed: the bullet mark and the line break at the
    // end go, and the log below shows just feat: approved change.
    editor->setPlainText(QStringLiteral("- feat: approved change\n"));
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    // Tested right after the click, with no events processed, so the input is switched off before
    // the commit's outcome can arrive.
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled()) << "the input waits for the commit";
    ASSERT_TRUE(waitIdle(panel));
    const QString head = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    EXPECT_EQ(statusText(panel), QStringLiteral("Approved commit created: ") + head.left(12));
    EXPECT_EQ(statusLines[0]->text(), QStringLiteral("Commit created: ") + head.left(12));
    EXPECT_EQ(git(repo, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}),
              QStringLiteral("feat: approved change"));
    // The old HEAD is the direct parent of the new one, so exactly one commit was added and none
    // was rewritten.
    EXPECT_EQ(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}), oldHead);
    // The modified and the deleted file are gone from the status and only the untracked one is
    // left, so the commit took just what the card had announced.
    EXPECT_EQ(git(repo, {QStringLiteral("status"), QStringLiteral("--porcelain=v1")}), QStringLiteral("?? new.txt"));
    EXPECT_EQ(runGit(repo, {QStringLiteral("fsck"), QStringLiteral("--strict")}).exitCode, 0);
    // The signal carries the full commit id, while the status line and the card show its first 12
    // characters.
    EXPECT_EQ(mutation, (QStringList{repo, QStringLiteral("commit_current_changes"), head}));
    EXPECT_FALSE(cardButton(card, QStringLiteral("Approve"))->isEnabled());

    // The first event is the request and the second the decision. The saved decision must name the
    // commit really made and the message as cleaned, not as typed.
    const QJsonArray events = savedEvents(repo);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("approval.requested"));
    const QJsonObject decision = events[1].toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("decision")).toObject();
    EXPECT_EQ(decision.value(QStringLiteral("mode")).toString(), QStringLiteral("native_direct_applied"));
    EXPECT_EQ(decision.value(QStringLiteral("commit_sha")).toString(), head);
    EXPECT_EQ(decision.value(QStringLiteral("commit_message")).toString(), QStringLiteral("feat: approved change"));
}

// Three ways not to commit: a state that has changed since the proposal, a card replaced by a
// newer one, and a rejection. After each of them refs, index and status are compared with a
// snapshot.
TEST_F(AgentCommitApprovalTest, RejectAndStaleApprovalsChangeNothing)
{
    const QString repo = commitFixture(QStringLiteral("reject"));
    const QString before = refsIndexAndStatus(repo);
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(panel));
    QFrame* first = approvalCards(panel).value(0);
    ASSERT_NE(first, nullptr);

    // A tracked file edited after the card appeared: refused, nothing changed, the buttons back.
    QFile edited(repo + QStringLiteral("/a.txt"));
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("edited after the proposal\n");
    edited.close();
    // Taken after the edit, so the comparison below measures only what the refused approval did.
    const QString afterEdit = refsIndexAndStatus(repo);
    QTest::mouseClick(cardButton(first, QStringLiteral("Approve")), Qt::LeftButton);
    // The check of the repository ends like a commit would, with the input switched on again, so
    // the same wait serves for a refusal.
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(statusText(panel), QStringLiteral("Approved commit failed: The repository changed since this approval was "
                                                "proposed. Nothing was changed; re-run the request to refresh the plan."));
    EXPECT_EQ(refsIndexAndStatus(repo), afterEdit);
    EXPECT_TRUE(cardButton(first, QStringLiteral("Approve"))->isEnabled());
    // Only the request is on file. The refusal is not stored as a decision, so the request still
    // counts as undecided.
    EXPECT_EQ(savedEvents(repo).size(), 1) << "a failed approval records nothing";

    // A second request supersedes the first card; Reject on it changes nothing.
    QTest::mouseClick(cardButton(first, QStringLiteral("Re-run")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(panel));
    ASSERT_EQ(approvalCards(panel).size(), 2);
    EXPECT_EQ(first->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).value(0)->text(),
              QStringLiteral("Superseded by a newer approval request."));
    EXPECT_FALSE(cardButton(first, QStringLiteral("Approve"))->isEnabled());
    QFrame* second = approvalCards(panel).value(1);
    // The reject below is followed by its checks without any wait, as it is completed within the
    // click.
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
    // The default is true, so a decision that lacks the field fails the check instead of passing
    // as false.
    EXPECT_FALSE(decision.value(QStringLiteral("apply_live_commit")).toBool(true));
}

} // namespace

namespace {

// An answer whose "### Commit Message" section holds the message to commit.
const QString commitAnswer = QStringLiteral(
    "### Direct Answer\nThe work tree holds a modified, a deleted and a new file.\n\n"
    "### Commit Message\n```text\nfeat: message from the model\n\n- update a.txt\n```\n\n"
    "### Recommended Next Actions\n- approve the commit");
// That message as every request's is cleaned: no bullet marks, its blank line kept.
const QString modelMessage = QStringLiteral("feat: message from the model\n\nupdate a.txt");

// Takes the message all the way from the served model's answer to the commit in git's log.
TEST_F(AgentCommitApprovalTest, TheServedModelsCommitMessageIsCommitted)
{
    ServedModel served;
    ASSERT_NO_FATAL_FAILURE(serve(served, commitAnswer));

    const QString repo = commitFixture(QStringLiteral("model"));
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(panel));
    ASSERT_EQ(approvalCards(panel).size(), 1);
    QFrame* card = approvalCards(panel).first();
    // Only the content of the section's fence reaches the editor: the heading, the fence and the
    // language tag are taken off, and the line - update a.txt becomes update a.txt.
    EXPECT_EQ(card->findChild<QPlainTextEdit*>(QStringLiteral("ApprovalCommitMessage"))->toPlainText(),
              modelMessage);
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Approved commit created: "))) << statusText(panel).toStdString();
    EXPECT_EQ(git(repo, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}),
              modelMessage);
}

// The state that an approval is checked against must be the one from before the model answered.
// Had it been taken together with the card, the edit made during the answer would be part of it,
// and a change that the model never saw would be committed.
TEST_F(AgentCommitApprovalTest, AFileEditedWhileTheModelAnswersMakesTheProposalStale)
{
    const QString repo = commitFixture(QStringLiteral("answering"));
    HttpFake provider;
    ASSERT_TRUE(provider.listen());
    // The edit is made while the request is being handled, which places it after the evidence was
    // sent and before the card can appear, with no timing involved.
    provider.routePrefix("/", [repo](const HttpRequest&) {
        QFile edited(repo + QStringLiteral("/a.txt"));
        if (edited.open(QIODevice::Append))
            edited.write("edited while the model answers\n");
        const QJsonObject reply{{"id", "resp_edit"}, {"output_text", commitAnswer}};
        return HttpResponse(200, "application/json", QJsonDocument(reply).toJson(QJsonDocument::Compact));
    });
    setSetting(credentialsDocument, "AI", "openai_key", QStringLiteral("panel-key"));
    settingsDocument.setString("openai_base_url", toStr(provider.baseUrl()));

    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, QStringLiteral("please commit my changes"));
    ASSERT_TRUE(waitIdle(panel));
    ASSERT_EQ(approvalCards(panel).size(), 1);
    // Makes sure that the route above was used; with no request there would have been no edit
    // either, and nothing would be stale.
    ASSERT_FALSE(provider.requests().isEmpty()) << "the answer came from the provider";
    QFrame* card = approvalCards(panel).first();
    EXPECT_EQ(card->findChild<QPlainTextEdit*>(QStringLiteral("ApprovalCommitMessage"))->toPlainText(),
              modelMessage);
    // Taken with the edit already in the file, so it shows that the refused approval left index,
    // refs and status alone.
    const QString before = refsIndexAndStatus(repo);
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_TRUE(statusText(panel).endsWith(QStringLiteral("re-run the request to refresh the plan."))) << statusText(panel).toStdString();
    EXPECT_EQ(refsIndexAndStatus(repo), before);
    EXPECT_TRUE(cardButton(card, QStringLiteral("Approve"))->isEnabled());
}

// An approval has to outlast its panel. Three panels in turn make the request, decide it, and show
// the decision, with nothing but the saved run to connect them.
TEST_F(AgentCommitApprovalTest, AnUndecidedRequestIsApprovedOnANewPanelAndComesBackApproved)
{
    const QString repo = commitFixture(QStringLiteral("replayed"));
    const QString oldHead = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    {
        // The inner block destroys the first panel with its request undecided, so the next card
        // can come only from what was saved.
        AgentChatWidget asked;
        asked.setRepositoryPath(repo);
        waitForHistory(asked);
        ask(asked, QStringLiteral("please commit my changes"));
        ASSERT_TRUE(waitIdle(asked));
        ASSERT_EQ(approvalCards(asked).size(), 1);
    }
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ASSERT_EQ(approvalCards(panel).size(), 1);
    QFrame* card = approvalCards(panel).first();
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text(), QStringLiteral("Commit Approval Required"));
    auto* editor = card->findChild<QPlainTextEdit*>(QStringLiteral("ApprovalCommitMessage"));
    ASSERT_NE(editor, nullptr);
    // Noted before the approval, to show that the restored message is what gets committed and what
    // the last panel displays.
    const QString message = editor->toPlainText();
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(panel));
    const QString head = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    EXPECT_EQ(statusText(panel), QStringLiteral("Approved commit created: ") + head.left(12));
    EXPECT_EQ(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}), oldHead);
    EXPECT_EQ(git(repo, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}), message);

    // A further panel reads the history after the decision: the card must come back as approved
    // and name the commit, with no way to commit a second time.
    AgentChatWidget reloaded;
    reloaded.setRepositoryPath(repo);
    waitForHistory(reloaded);
    ASSERT_EQ(approvalCards(reloaded).size(), 1);
    QFrame* recorded = approvalCards(reloaded).first();
    EXPECT_EQ(recorded->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text(), QStringLiteral("Commit Approved"));
    EXPECT_EQ(recorded->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).value(0)->text(),
              QStringLiteral("Approved by user and committed locally as %1.").arg(head.left(12)));
    EXPECT_EQ(recorded->findChild<QPlainTextEdit*>(QStringLiteral("ApprovalCommitMessage"))->toPlainText(), message);
    EXPECT_EQ(cardButton(recorded, QStringLiteral("Approve")), nullptr);
    EXPECT_FALSE(cardButton(recorded, QStringLiteral("Approved"))->isEnabled());
}

// The commit runs away from the window's thread. The test first shows that the window still
// answers while the hook waits, and then removes the panel in the middle of the commit.
TEST_F(AgentCommitApprovalTest, ASlowHookKeepsTheWindowAnsweringAndAClosedPanelLeavesTheCommitAlone)
{
    const QString repo = commitFixture(QStringLiteral("slow"));
    const QString gate = repo + QStringLiteral(".gate");
    holdCommits(repo, gate);
    auto* panel = new AgentChatWidget();
    QFrame* card = askForACommit(*panel, repo);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    // The buttons and this line change within the click, so a second click cannot start the same
    // commit again.
    EXPECT_EQ(card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).value(0)->text(),
              QStringLiteral("Creating approved local commit..."));
    for (const char* held : {"Approve", "Reject", "Re-run"})
        EXPECT_FALSE(cardButton(card, QString::fromLatin1(held))->isEnabled()) << held;
    // The timer belongs to this thread and ticks only while its event loop turns. Five ticks of 50
    // ms could not arrive if the commit were blocking the thread.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 30000));
    // Still off after the ticks, so the commit was in fact going on while the window kept
    // answering.
    EXPECT_FALSE(child<QPushButton>(*panel, "AskButton")->isEnabled());
    EXPECT_FALSE(child<QPlainTextEdit>(*panel, "PromptEdit")->isEnabled());

    // The panel goes while the hook holds the commit; the commit is made all the same, and its
    // decision is saved by the commit's own thread.
    const QString oldHead = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // The panel goes before the gate is opened, so the commit cannot end while the panel still
    // exists.
    delete panel;
    open(gate);
    // The repository has one commit, so HEAD~1 names none until the approved commit exists. Only
    // then can the output equal the old HEAD.
    ASSERT_TRUE(QTest::qWaitFor([&] { return git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}) == oldHead; },
                                120000));
    // The commit can be seen in git before its job has ended. The saved decision is therefore read
    // only after the jobs are done.
    ASSERT_TRUE(deliverEndedAgentJobs()) << "the outcome has arrived and found no panel";
    ASSERT_EQ(savedEvents(repo).size(), 2) << "the decision is saved";
    const QString head = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    EXPECT_EQ(savedEvents(repo)[1].toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("decision"))
                  .toObject().value(QStringLiteral("commit_sha")).toString(),
              head);

    // On a new panel the request is approved: nothing to approve or reject again.
    AgentChatWidget revived;
    revived.setRepositoryPath(repo);
    waitForHistory(revived);
    QFrame* again = approvalCards(revived).value(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text(), QStringLiteral("Commit Approved"));
    EXPECT_EQ(again->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).value(0)->text(),
              QStringLiteral("Approved by user and committed locally as %1.").arg(head.left(12)));
    EXPECT_EQ(cardButton(again, QStringLiteral("Approve")), nullptr);
    EXPECT_EQ(cardButton(again, QStringLiteral("Reject")), nullptr);
    EXPECT_TRUE(cardButton(again, QStringLiteral("Re-run"))->isEnabled());
}

// The program's end after its event loop (the tray's Quit): the approved commit's git work is
// waited for past the bound the analyst's jobs get, and its thread saves the decision.
TEST_F(AgentCommitApprovalTest, TheEndOfTheProgramWaitsForAnApprovedCommitAndKeepsItsDecision)
{
    const QString repo = commitFixture(QStringLiteral("ending"));
    const QString gate = repo + QStringLiteral(".gate");
    const QString started = repo + QStringLiteral(".started");
    // The hook creates this file before it starts to wait, which tells the opener that the commit
    // has really reached the hook.
    holdCommits(repo, gate, ": > " + shellQuoted(started) + "\n");
    const QString oldHead = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    AgentChatWidget panel;
    QFrame* card = askForACommit(panel, repo);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(cardButton(card, QStringLiteral("Approve")), Qt::LeftButton);
    // The hook is let go well after the 100 ms the end gives the other jobs.
    std::thread opener([started, gate] {
        // Runs on a thread of its own because the test's thread is about to block in
        // finishAgentJobs and could not open the gate. It waits at most 1200 times 50 ms, one
        // minute, for the hook to start.
        for (int i = 0; i < 1200 && !QFileInfo::exists(started); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Starts counting once the hook is running, so the commit is held for at least half a
        // second, five times the bound passed below.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        QFile file(gate);
        (void)file.open(QIODevice::WriteOnly);
    });
    ASSERT_EQ(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), oldHead);
    // Returns true although the commit needs longer than the 100 ms given. For an approved commit
    // that bound does not apply.
    const bool finished = Agentic::finishAgentJobs(100);
    // The opener is joined before the results are judged, so it has ended when an assertion below
    // leaves the test.
    opener.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}), oldHead) << "the commit was made";
    const QJsonArray events = savedEvents(repo);
    ASSERT_EQ(events.size(), 2) << "its decision was saved";
    EXPECT_EQ(events[1].toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("decision")).toObject()
                  .value(QStringLiteral("commit_sha")).toString(),
              git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}));
    // Ending the jobs also stops new ones from starting, for the whole process. This is lifted so
    // that later tests can run.
    Agentic::resumeAgentJobsForTesting();
    ASSERT_TRUE(waitIdle(panel)); // the outcome still posted reaches the panel
}

// While an approved commit runs, a second request arrives (as from the agent server): its
// Approve waits for the first to end. The first fails; its card is no longer the live one, so
// its buttons stay off and a click on them only says so; its Review shows its own plan.
TEST_F(AgentCommitApprovalTest, OnlyTheLiveCardDecidesAndOneApprovedActionRunsAtATime)
{
    ScriptedPrompts prompts;
    const QString repo = commitFixture(QStringLiteral("two-cards"));
    const QString gate = repo + QStringLiteral(".gate");
    // The hook writes its reason to the error output and exits with 1, so git refuses the commit
    // once the gate is open.
    holdCommits(repo, gate, {}, "echo 'hook says no' >&2\nexit 1\n");
    const QString oldHead = git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    AgentChatWidget panel;
    QFrame* first = askForACommit(panel, repo);
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(cardButton(first, QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_FALSE(cardButton(first, QStringLiteral("Approve"))->isEnabled());

    // Built by hand in the same form as a saved request. Its repository state is the current one,
    // so the new card can be approved as far as the state goes, and only the running commit keeps
    // its button off.
    const QJsonObject second{{"id", "evt-second"},
                             {"run_id", "run-second"},
                             {"type", "approval.requested"},
                             {"data", QJsonObject{{"approval_id", "ap-second"},
                                                  {"action", "commit_current_changes"},
                                                  {"source", "native_direct"},
                                                  {"commit_message", "feat: second"},
                                                  {"proposal_markdown", "# Second plan"},
                                                  {"repository_state", Agentic::commitRepositoryState(repo, false)}}}};
    Agentic::AgentChatWidgetProbe::present(panel, second);
    ASSERT_EQ(approvalCards(panel).size(), 2);
    QFrame* newer = approvalCards(panel).last();
    // The running commit blocks only the approval. Rejecting starts no git work, so that button
    // stays on.
    EXPECT_FALSE(cardButton(newer, QStringLiteral("Approve"))->isEnabled()) << "one approved action at a time";
    EXPECT_TRUE(cardButton(newer, QStringLiteral("Reject"))->isEnabled());

    open(gate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(panel).startsWith(QStringLiteral("Approved commit failed: ")); },
                                120000))
        << statusText(panel).toStdString();
    // What the hook printed has to reach the user, who otherwise would not learn why the commit
    // was refused.
    EXPECT_TRUE(statusText(panel).contains(QStringLiteral("hook says no"))) << statusText(panel).toStdString();
    EXPECT_EQ(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), oldHead);
    EXPECT_FALSE(cardButton(first, QStringLiteral("Approve"))->isEnabled()) << "the superseded card stays off";
    EXPECT_FALSE(cardButton(first, QStringLiteral("Reject"))->isEnabled());
    EXPECT_TRUE(cardButton(newer, QStringLiteral("Approve"))->isEnabled()) << "the waiting card may now be approved";

    // Its buttons pressed all the same: nothing is decided for the newer request.
    const qsizetype events = savedEvents(repo).size();
    // The signal is emitted directly because a mouse click on a disabled button has no effect.
    // This reaches the handler itself, which must refuse on its own and not rely on the button's
    // state.
    emit cardButton(first, QStringLiteral("Reject"))->clicked();
    EXPECT_EQ(statusText(panel), QStringLiteral("This approval card was superseded by a newer approval request. Nothing "
                                                "was recorded or changed."));
    emit cardButton(first, QStringLiteral("Approve"))->clicked();
    EXPECT_EQ(statusText(panel), QStringLiteral("This approval card was superseded by a newer approval request. Nothing "
                                                "was recorded or changed."));
    // Neither press may add an event. The next line checks that the newer card is still open for a
    // decision too.
    EXPECT_EQ(savedEvents(repo).size(), events);
    EXPECT_TRUE(cardButton(newer, QStringLiteral("Approve"))->isEnabled());

    QStringList shown;
    // Each dialog's text is collected in the order of the clicks, and the size check below also
    // proves that both dialogs opened.
    prompts.onExec = [&](QDialog* dialog) {
        if (auto* browser = dialog->findChild<QTextBrowser*>(QStringLiteral("ApprovalArtifactMarkdown")))
            shown << browser->toPlainText();
    };
    QTest::mouseClick(cardButton(first, QStringLiteral("Review")), Qt::LeftButton);
    QTest::mouseClick(cardButton(newer, QStringLiteral("Review")), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Commit Proposal"))) << shown[0].toStdString();
    // The heading mark of # Second plan is gone in the plain text, so the proposal was rendered as
    // Markdown, and it is the newer card's own.
    EXPECT_EQ(shown[1], QStringLiteral("Second plan"));
}

} // namespace
