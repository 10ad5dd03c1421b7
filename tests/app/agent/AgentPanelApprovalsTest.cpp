// Push, stage and unstage requests asked in the panel run the real analyst in process on real
// repositories (a bare origin by file path): each ends in an approval card whose Approve changes
// exactly what the card named, whose Reject changes nothing (refs, index bytes and the remote's
// refs), and which goes stale when the repository moved on since the proposal.
#include "AgentChatProbe.h"

#include "AgentRuntimeService.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "GitExecutable.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

using namespace brantel;
using namespace brantel::test;
using Agentic::AgentChatWidget;

namespace {

// Most tests here follow one path: build a repository, point a panel at it, ask a question, wait
// until idle, take the last card, press a button and compare the repository with what was
// expected. The helpers are static and hold no state. The fixtures put their repositories under
// home, so names must differ within a test.
class AgentPanelApprovalsTest : public ::testing::Test {
protected:
    AgentPanelApprovalsTest() : home(std::make_unique<TempHome>()), app(std::make_unique<OffscreenApp>())
    {
        loadSettingsStores();
        settingsDocument.getVar("agentic_ai")->get("runtime")->setString("native_direct");
        credentialsDocument.getVar("AI")->get("openai_key")->setString("");
        settingsDocument.setString("git_select", "System");
        // Must come after git_select is set, since a snapshot taken earlier would not carry that
        // choice.
        refreshGitSettingsSnapshot();
    }

    // Returns trimmed standard output and drops the rest of the result, so a failing command shows
    // up as an empty or unexpected string. Trimming also removes leading blanks: porcelain status
    // whose first line began with a space would lose its first column.
    static QString git(const QString& repo, const QStringList& arguments) { return runGit(repo, arguments).out.trimmed(); }

    // A missing or unreadable file gives an empty array, the same as an empty file, so a
    // comparison with expected content fails instead of crashing.
    static QByteArray bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Everything a question, a proposal and a Reject must leave as it was.
    static QString refsAndIndex(const QString& repo, const QString& remote = QString())
    {
        // The index is binary, so it is hex encoded to be compared as text. Comparing raw bytes is
        // stricter than comparing staged names: even a rewrite that stages the same content can
        // show up. The path assumes .git is a directory, as in an ordinary non-bare repository.
        // for-each-ref does not report HEAD itself, so switching to a branch at the same commit
        // would go unnoticed.
        return git(repo, {"for-each-ref"}) + '\n' + QString::fromLatin1(bytes(repo + "/.git/index").toHex()) + '\n' +
               (remote.isEmpty() ? QString() : git(remote, {"for-each-ref"}));
    }

    static QStringList cached(const QString& repo)
    {
        // With quotePath on, git would print é.txt as a quoted octal escape and the comparison
        // would fail. Git lists paths in byte order, so expected lists must be written that way,
        // with é.txt after the ASCII names.
        return git(repo, {"-c", "core.quotePath=false", "diff", "--cached", "--name-only"}).split('\n', Qt::SkipEmptyParts);
    }

    // Returns once the click has been delivered, not when the answer is there. Follow it with
    // waitIdle before reading the status, the card or the repository.
    static void ask(AgentChatWidget& panel, const QString& prompt)
    {
        child<QPlainTextEdit>(panel, "PromptEdit")->setPlainText(prompt);
        QTest::mouseClick(child<QPushButton>(panel, "AskButton"), Qt::LeftButton);
    }

    // Uses the Ask button being enabled as the sign that work has ended, and runs the event loop
    // meanwhile so that results can reach the panel. The condition is tested at once, so this
    // relies on the click having already disabled the button. Gives up and returns false after
    // 120000 ms, two minutes.
    static bool waitIdle(AgentChatWidget& panel)
    {
        return QTest::qWaitFor([&] { return child<QPushButton>(panel, "AskButton")->isEnabled(); }, 120000);
    }

    // Takes the last match in child order, and returns null when the conversation holds no card,
    // which is how a refused request is recognised. The panel's widget tree owns the card, so the
    // pointer must not outlive the panel.
    static QFrame* lastCard(AgentChatWidget& panel)
    {
        const QList<QFrame*> cards =
            child<QWidget>(panel, "ConversationContainer")->findChildren<QFrame*>(QStringLiteral("ApprovalCard"));
        return cards.isEmpty() ? nullptr : cards.last();
    }

    // Texts come in child order, and the tests rely on the positions: 0 is the title, 1 the
    // message, 3 the summary of the index change. Adding or moving a label in the card shifts
    // these. The list is a copy, so call this again after Approve to see the updated text.
    static QStringList cardLines(QFrame* card)
    {
        QStringList lines;
        for (QLabel* label : card->findChildren<QLabel*>())
            lines << label->text();
        return lines;
    }

    // Matches the exact button text and clicks the first hit. When nothing matches, the failure is
    // non-fatal: the test goes on, and later checks may fail as a consequence.
    static void press(QFrame* card, const QString& text)
    {
        for (QPushButton* button : card->findChildren<QPushButton*>())
            if (button->text() == text)
                return QTest::mouseClick(button, Qt::LeftButton);
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    // Reads the events of the last run listed, out of at most 12. The tests call this after a
    // single question to the repository, so they do not depend on how several runs are ordered.
    static QJsonArray savedEvents(const QString& repo)
    {
        const QList<Agentic::AgentRunResult> runs = Agentic::AgentRuntimeService::listSavedRuns(repo, 12);
        if (runs.isEmpty())
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(bytes(runs.last().run_directory + "/approval_events.json"));
        // Accepts either a bare array or an object with an "events" array. A missing or unparsable
        // file gives a null document and so ends as an empty array.
        return document.isArray() ? document.array() : document.object().value("events").toArray();
    }

    // Safe on an empty list: last() then gives an undefined value and each further lookup an empty
    // one. A missing decision therefore fails the string comparison in the test instead of
    // crashing.
    static QJsonObject lastDecision(const QString& repo)
    {
        const QJsonArray events = savedEvents(repo);
        return events.last().toObject().value("data").toObject().value("decision").toObject();
    }

    // main tracking a bare origin by path, two commits ahead of it.
    QString pushFixture(const QString& name)
    {
        RepoBuilder origin(home->folder(name + "-origin.git"), true);
        RepoBuilder repo(home->folder(name));
        repo.file("a.txt", "a\n").commitAll("first");
        repo.remote("origin", origin.path());
        // Publishes "first" and sets the upstream. The two commits that follow are never pushed,
        // which is what leaves main ahead by two.
        repo.git({"push", "-q", "-u", "origin", "main"});
        repo.file("b.txt", "b\n").commitAll("second").file("c.txt", "c\n").commitAll("third");
        return repo.path();
    }

    // One commit, then untracked a.txt, secret.env, build/out.log, node_modules/x and "é.txt".
    QString stageFixture(const QString& name)
    {
        RepoBuilder repo(home->folder(name));
        // Committed before the other files exist, so those stay untracked.
        repo.file("tracked.txt", "t\n").commitAll("first");
        repo.file("a.txt", "a\n").file("secret.env", "KEY=1\n").file("build/out.log", "log\n");
        repo.file("node_modules/x", "x\n").file(QString::fromUtf8("é.txt"), "e\n");
        return repo.path();
    }

    // Three staged new files and a staged modification.
    QString unstageFixture(const QString& name)
    {
        RepoBuilder repo(home->folder(name));
        // tracked.txt has to be in a commit first; otherwise staging it below would count as a
        // fourth new file and not as a modification.
        repo.file("tracked.txt", "t\n").commitAll("first");
        repo.file("n1.txt", "1\n").file("n2.txt", "2\n").file(QString::fromUtf8("é.txt"), "e\n").file("tracked.txt", "t2\n");
        repo.stage({"n1.txt", "n2.txt", QString::fromUtf8("é.txt"), "tracked.txt"});
        return repo.path();
    }

    // Declared before app, so it is created first and destroyed last.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<OffscreenApp> app;
};

TEST_F(AgentPanelApprovalsTest, PushApprovedPublishesHeadToTheUpstream)
{
    const QString repo = pushFixture("push");
    const QString origin = home->folder("push-origin.git");
    AgentChatWidget panel;
    QStringList mutation;
    QObject::connect(&panel, &AgentChatWidget::repositoryMutationCompleted, &panel,
                     [&](const QString& path, const QString& action, const QString& id) { mutation = {path, action, id}; });
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, "push");
    ASSERT_TRUE(waitIdle(panel));
    QFrame* card = lastCard(panel);
    // The status line is printed on failure because a refusal gives its reason there.
    ASSERT_NE(card, nullptr) << statusText(panel).toStdString();
    EXPECT_EQ(cardLines(card).mid(0, 2),
              QStringList({"Push Approval Required",
                           "Review `push_plan.md`, then approve to push local commits to `origin/main`."}));
    EXPECT_EQ(statusText(panel), "Push approval requested. Review the target before publishing commits.");

    press(card, "Approve");
    ASSERT_TRUE(waitIdle(panel));
    const QString shortHead = git(repo, {"rev-parse", "--short", "HEAD"});
    EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "HEAD"}));
    EXPECT_EQ(statusText(panel), "Approved push completed: origin/main @ " + shortHead);
    // The same card pointer is read again: the result replaces the message in the existing card.
    EXPECT_EQ(cardLines(card)[1], "Push completed: origin/main @ " + shortHead);
    EXPECT_EQ(mutation, QStringList({repo, "push_current_branch", "origin/main @ " + shortHead}));
    const QJsonObject decision = lastDecision(repo);
    EXPECT_EQ(decision.value("mode").toString(), "native_direct_applied");
    EXPECT_EQ(decision.value("push_result").toString(), "origin/main @ " + shortHead);
    EXPECT_TRUE(decision.value("apply_live_push").toBool());

    // Level with the upstream now: a second request is refused on the status line.
    ask(panel, "push");
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(statusText(panel), "Push approval was not requested: There are no unpublished commits to push.");
}

TEST_F(AgentPanelApprovalsTest, AFailedPushApprovedAgainRecordsOneDecision)
{
    const QString repo = pushFixture("retry");
    const QString origin = home->folder("retry-origin.git");
    // Points origin at a path that does not exist. The upstream setting and the origin/main
    // tracking ref stay in place, so a push can still be proposed and fails only when approved.
    git(repo, {"remote", "set-url", "origin", home->folder("retry") + "/gone.git"});
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, "push my changes");
    ASSERT_TRUE(waitIdle(panel));
    QFrame* card = lastCard(panel);
    ASSERT_NE(card, nullptr) << statusText(panel).toStdString();
    press(card, "Approve");
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_TRUE(statusText(panel).startsWith("Approved push failed: ")) << statusText(panel).toStdString();
    // This wording is git's own error, passed through to the card.
    EXPECT_TRUE(cardLines(card)[1].contains("does not appear to be a git repository")) << cardLines(card)[1].toStdString();
    // The one event is the request, saved when the card was proposed.
    EXPECT_EQ(savedEvents(repo).size(), 1) << "a failed push records nothing";

    git(repo, {"remote", "set-url", "origin", origin});
    // Presses the same card again, so a failed attempt has to leave its Approve button usable.
    // Restoring the remote's URL in between must not make the proposal stale.
    press(card, "Approve");
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_TRUE(statusText(panel).startsWith("Approved push completed: origin/main @ ")) << statusText(panel).toStdString();
    EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "HEAD"}));
    const QJsonArray events = savedEvents(repo);
    // Fatal, because the next line indexes the second event.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].toObject().value("type").toString(), "approval.received");
}

TEST_F(AgentPanelApprovalsTest, StageTheMissingFilesStagesThePlansPathsOnly)
{
    const QString repo = stageFixture("stage");
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, "stage the missing files");
    ASSERT_TRUE(waitIdle(panel));
    QFrame* card = lastCard(panel);
    ASSERT_NE(card, nullptr) << statusText(panel).toStdString();
    const QStringList lines = cardLines(card);
    EXPECT_EQ(lines[0], "Stage Approval Required");
    // Five files are untracked. build/out.log and node_modules/x are left out as generated, which
    // leaves 3; secret.env is not treated as generated and stays in the plan.
    EXPECT_EQ(lines[1], "Review `stage_plan.md`, then approve to stage 3 approved path(s). No commit will be created.");
    EXPECT_TRUE(lines[3].startsWith("Index change: stage 3 approved path(s).")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith("Excluded from automatic staging: 2 generated/cache/build path(s).")) << lines[3].toStdString();
    // The first event is the request, whose "paths" list should match what Approve later stages.
    const QJsonObject request = savedEvents(repo).first().toObject().value("data").toObject();
    QStringList planned;
    for (const QJsonValue& path : request.value("paths").toArray())
        planned << path.toString();
    EXPECT_EQ(planned, QStringList({"a.txt", "secret.env", QString::fromUtf8("é.txt")}));

    press(card, "Approve");
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(statusText(panel), "Approved stage completed: 3 approved path(s) staged; no commit created");
    EXPECT_EQ(cached(repo), QStringList({"a.txt", "secret.env", QString::fromUtf8("é.txt")}));
    EXPECT_EQ(lastDecision(repo).value("stage_result").toString(), "3 approved path(s) staged; no commit created");
}

// A path named outright is staged even under node_modules, which the general request leaves out.
// The star is taken as a file name, not expanded: without such a file it drops out and two paths
// remain, with one there are three. secret.env, which a shell's expansion would have added, stays
// unstaged in both cases.
TEST_F(AgentPanelApprovalsTest, APastedGitAddStagesTheNamedPathsAndWildcardsNameThemselves)
{
    struct Case {
        const char* name;
        bool starFile;
        QStringList staged;
    } cases[] = {
        {"pasted", false, {"a.txt", "node_modules/x"}},
        {"pasted-star", true, {"*", "a.txt", "node_modules/x"}},
    };
    for (const Case& c : cases) {
        const QString repo = stageFixture(c.name);
        if (c.starFile) {
            // Needs a file system that allows a star in file names. The file is closed at the end
            // of this block, so its content is written before the panel looks at the repository.
            QFile star(repo + "/*");
            ASSERT_TRUE(star.open(QIODevice::WriteOnly));
            star.write("star\n");
        }
        AgentChatWidget panel;
        panel.setRepositoryPath(repo);
        waitForHistory(panel);
        ask(panel, "git add a.txt * node_modules/x");
        ASSERT_TRUE(waitIdle(panel));
        QFrame* card = lastCard(panel);
        ASSERT_NE(card, nullptr) << statusText(panel).toStdString();
        EXPECT_TRUE(cardLines(card)[3].startsWith("Index change: stage " + QString::number(c.staged.size()) +
                                                  " explicitly requested path(s) from the pasted `git add` command."))
            << cardLines(card)[3].toStdString();
        press(card, "Approve");
        ASSERT_TRUE(waitIdle(panel));
        EXPECT_EQ(cached(repo), c.staged) << c.name;
    }

    // "../x" anywhere refuses the whole proposal; nothing is recorded or changed.
    const QString repo = stageFixture("climbing");
    const QString before = refsAndIndex(repo);
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, "git add a.txt ../x node_modules/x");
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(statusText(panel), "Stage approval was not requested: Refusing to stage unsafe path `../x`.");
    EXPECT_EQ(lastCard(panel), nullptr);
    // Even the request event is absent, unlike a failed approval, which leaves that one event
    // behind.
    EXPECT_TRUE(savedEvents(repo).isEmpty());
    EXPECT_EQ(refsAndIndex(repo), before);
}

TEST_F(AgentPanelApprovalsTest, UnstageTheNewlyAddedFilesKeepsTheirBytesAndTheModification)
{
    const QString repo = unstageFixture("unstage");
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    ask(panel, "unstage the newly added files");
    ASSERT_TRUE(waitIdle(panel));
    QFrame* card = lastCard(panel);
    ASSERT_NE(card, nullptr) << statusText(panel).toStdString();
    EXPECT_EQ(cardLines(card)[1],
              "Review `unstage_plan.md`, then approve to unstage 3 newly added file(s). No files will be deleted.");
    press(card, "Approve");
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(statusText(panel), "Approved unstage completed: 3 newly added file(s) removed from staging; files remain "
                                 "in the working tree");
    // The modification was staged too but is not newly added, so it must remain in the index.
    EXPECT_EQ(cached(repo), QStringList({"tracked.txt"}));
    EXPECT_EQ(bytes(repo + "/n1.txt"), "1\n");
    EXPECT_EQ(bytes(repo + QString::fromUtf8("/é.txt")), "e\n");
    EXPECT_EQ(git(repo, {"-c", "core.quotePath=false", "status", "--porcelain=v1"}),
              QString::fromUtf8("M  tracked.txt\n?? n1.txt\n?? n2.txt\n?? é.txt"));

    // Nothing staged as new any more: the next request is refused.
    ask(panel, "unstage the newly added files");
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(statusText(panel), "Unstage approval was not requested: no staged newly added files were found.");
}

TEST_F(AgentPanelApprovalsTest, RejectChangesNothingFromTheQuestionOn)
{
    struct Case {
        const char* name;
        QString prompt;
        QString panelText;
    } cases[] = {
        {"push", "push", "Push approval rejected."},
        {"stage", "stage the missing files", "Stage approval rejected."},
        {"requested", "git add a.txt secret.env", "Stage approval rejected."},
        {"unstage", "unstage the newly added files", "Unstage approval rejected."},
    };
    for (const Case& c : cases) {
        // The case name also picks the fixture: "push" and "unstage" have their own, while "stage"
        // and "requested" both fall through to the stage fixture.
        const QString name = QString::fromLatin1(c.name);
        const QString repo = name == "push"      ? pushFixture(name)
                             : name == "unstage" ? unstageFixture(name)
                                                 : stageFixture(name);
        const QString remote = name == "push" ? home->folder("push-origin.git") : QString();
        // Taken before the panel exists, so the comparison covers loading, asking and proposing as
        // well as the Reject.
        const QString before = refsAndIndex(repo, remote);
        AgentChatWidget panel;
        panel.setRepositoryPath(repo);
        waitForHistory(panel);
        ask(panel, c.prompt);
        ASSERT_TRUE(waitIdle(panel)) << c.name;
        QFrame* card = lastCard(panel);
        ASSERT_NE(card, nullptr) << statusText(panel).toStdString();
        press(card, "Reject");
        // There is no wait after Reject: the status must already be set when the click returns.
        EXPECT_EQ(statusText(panel), c.panelText) << c.name;
        EXPECT_EQ(refsAndIndex(repo, remote), before) << c.name;
        // A rejection is still recorded as a decision in the saved run, although the repository is
        // untouched.
        EXPECT_EQ(lastDecision(repo).value("mode").toString(), "rejected_by_user") << c.name;
    }
}

TEST_F(AgentPanelApprovalsTest, ARepositoryMovedOnSinceTheCardMakesApproveStale)
{
    const QString stale = "The repository changed since this approval was proposed. Nothing was changed; re-run the "
                          "request to refresh the plan.";
    const QString pushRepo = pushFixture("push");
    const QString origin = home->folder("push-origin.git");
    {
        AgentChatWidget panel;
        panel.setRepositoryPath(pushRepo);
        waitForHistory(panel);
        ask(panel, "push");
        ASSERT_TRUE(waitIdle(panel));
        QFrame* card = lastCard(panel);
        ASSERT_NE(card, nullptr);
        // Moves HEAD after the proposal, so approving would publish a commit the card never
        // covered.
        RepoBuilder(pushRepo).file("d.txt", "d\n").commitAll("after the card");
        // Taken after the extra commit, so that a difference can come only from pressing Approve.
        const QString before = refsAndIndex(pushRepo, origin);
        press(card, "Approve");
        ASSERT_TRUE(waitIdle(panel));
        EXPECT_EQ(statusText(panel), "Approved push failed: " + stale);
        EXPECT_EQ(refsAndIndex(pushRepo, origin), before);
        EXPECT_EQ(savedEvents(pushRepo).size(), 1) << "a failed approval records nothing";
    }
    const QString stageRepo = stageFixture("stage");
    AgentChatWidget panel;
    panel.setRepositoryPath(stageRepo);
    waitForHistory(panel);
    ask(panel, "stage the missing files");
    ASSERT_TRUE(waitIdle(panel));
    QFrame* card = lastCard(panel);
    ASSERT_NE(card, nullptr);
    // Changes the content of a planned file while refs and index stay as they were, so the stale
    // check has to notice the working tree too.
    QFile edited(stageRepo + "/a.txt");
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("edited after the card\n");
    // Writes out the buffered text; without it Approve could still see the old a.txt.
    edited.close();
    const QString before = refsAndIndex(stageRepo);
    press(card, "Approve");
    ASSERT_TRUE(waitIdle(panel));
    EXPECT_EQ(statusText(panel), "Approved stage failed: " + stale);
    EXPECT_EQ(refsAndIndex(stageRepo), before);
}

} // namespace
