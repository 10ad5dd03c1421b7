// A new user's first day, on a home without ~/.gitconfig: every road of the main window that
// makes a commit, through libgit2 or through git, commits as the identity typed at first start,
// which git's log shows as author and committer (a rebase and a history rewrite keep each
// commit's author); the user's git configuration stays as it was. A repository with an identity
// of its own in its git configuration gets its commits by that one, as git would make them, and
// the commit panel says so. With no identity at all, neither typed nor in git's configuration,
// each road refuses before it starts and says where to set one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

#include "AgentChatProbe.h"
#include "AppData.h"
#include "ChildProcessRun.h"
#include "CommitIdentity.h"
#include "CommitInspectorWidget.h"
#include "DicVar.h"
#include "EntryWindow.h"
#include "GitExecutable.h"
#include "GitPullDialog.h"
#include "GlobalSettingsDialog.h"
#include "HistoryPublishingReviewDialog.h"
#include "MainWindowForm.h"
#include "MergeBranchDialog.h"
#include "PrivacyAuditWorker.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TestPaths.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::HasSubstr;

const QString kTypedName = QStringLiteral("Ada Typed");
const QString kTypedEmail = QStringLiteral("ada@typed.example");
// RepoBuilder's fixed identity, which the commits made before the road carry.
const QString kBuilder = QStringLiteral("Test Author|author@example.com");
// The identity a repository's own configuration holds.
const QString kOwnerName = QStringLiteral("Repo Owner");
const QString kOwnerEmail = QStringLiteral("owner@work.example");

QString git(const QString& repo, const QStringList& arguments)
{
    return runGit(repo, arguments).out.trimmed();
}

void setIdentity(const QString& name, const QString& email)
{
    Vantorel::DicVar* group = brantel::credentialsDocument.getVar("Credentials");
    group->get("name")->setString(name.toUtf8().constData());
    group->get("email")->setString(email.toUtf8().constData());
    brantel::credentialsDocument.getVar("AI")->get("auto_commit_ai_on_diff")->setString("false");
    brantel::credentialsDocument.save();
    brantel::refreshCommitIdentitySnapshot();
}

// A load-only audit that finds nothing, so that the review needs no audit database.
class NoFindingsAudit : public brantel::ai::PrivacyAuditJob {
public:
    void requestCancel() override {}
    void run() override { emit finished(brantel::ai::PrivacyAuditSummary()); }
};

class CommitIdentityWindow;

QPushButton* buttonNamed(QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// One road of the window that makes commits.
struct Road {
    const char* name;
    // The repository before the road, on branch main of a repository with "first" committed.
    std::function<void(CommitIdentityWindow&, RepoBuilder&)> prepare;
    // The user's steps in the window.
    std::function<void(CommitIdentityWindow&)> take;
    // The commits the road made, given the HEAD before it.
    std::function<QStringList(const QString& repo, const QString& headBefore)> made;
    // A history rewrite keeps each commit's author; every other road is the author itself.
    bool keepsAuthors = false;
    // After a refusal: what the window said.
    std::function<QString(CommitIdentityWindow&)> refusal;
};

class CommitIdentityWindow : public ::testing::Test {
public:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        brantel::setProgramFolder(brantel::test::binaryDir() + QStringLiteral("/app"));
        brantel::settingsDocument.setString("git_select", "System");
        brantel::settingsDocument.setString("pull_mode", "merge");
        brantel::settingsDocument.getVar("agentic_ai")->get("runtime")->setString("native_direct");
        brantel::credentialsDocument.getVar("AI")->get("ai_model")->setString("OpenAI");
        brantel::credentialsDocument.getVar("AI")->get("openai_key")->setString("");
        brantel::refreshGitSettingsSnapshot();
        brantel::publish::HistoryPublishingReviewDialog::setPreflightServicesForTesting(
            {[] { return true; }, [](const brantel::ai::PrivacyAuditOptions&) { return new NoFindingsAudit; }});
        // No ~/.gitconfig: the home's global file does not exist.
        ASSERT_FALSE(QFile::exists(qEnvironmentVariable("GIT_CONFIG_GLOBAL")));
    }
    void TearDown() override
    {
        closeWindow();
        setIdentity(QString(), QString());
        brantel::publish::HistoryPublishingReviewDialog::setPreflightServicesForTesting({});
        brantel::setProgramFolder(QString());
    }

    // The repository of a road: "first" committed by RepoBuilder; git there makes up no
    // identity from the host name, so that without one it has none at all.
    std::unique_ptr<RepoBuilder> repository(const char* name)
    {
        auto repo = std::make_unique<RepoBuilder>(dir.filePath(QLatin1String(name)));
        repo->file("a.txt", "a\n").commitAll("first");
        repo->git({"config", "user.useConfigOnly", "true"});
        return repo;
    }

    void open(const QString& path)
    {
        entry = brantel::test::showEntryWindow(QSize(1400, 900), true);
        QString error;
        ASSERT_TRUE(entry.runtime->openProjectRoot(path, &error)) << error.toStdString();
        brantel::test::settleRefresh();
        repoPath = path;
    }
    void closeWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<brantel::publish::HistoryPublishingReviewDialog*>(widget))
                widget->close();
        delete entry.window;
        delete entry.runtime;
        entry = {};
    }

    QAction* windowsAction(const QString& text) const
    {
        for (QAction* action : entry.window->form()->menuWindows->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    Agentic::AgentChatWidget* agentPanel()
    {
        entry.window->showAgentChat();
        auto* dock = entry.window->findChild<QDockWidget*>(QStringLiteral("AgentChatDock"));
        return dock ? qobject_cast<Agentic::AgentChatWidget*>(dock->widget()) : nullptr;
    }

    brantel::publish::HistoryPublishingReviewDialog* openReview()
    {
        QAction* action = windowsAction(QStringLiteral("History Publishing Review..."));
        if (!action)
            return nullptr;
        action->trigger();
        auto* review = entry.window->findChild<brantel::publish::HistoryPublishingReviewDialog*>();
        if (review && !QTest::qWaitFor([&] { return !review->reviewedCommits().isEmpty() && !review->isPreflightRunning(); },
                                       60000))
            ADD_FAILURE() << "the review did not load the history";
        return review;
    }

    // The texts of the boxes the window showed, "title: text" each.
    QStringList boxes() const { return prompts.messages(); }

    brantel::test::ScriptedPrompts prompts;
    QTemporaryDir dir;
    brantel::test::EntryWindow entry;
    QString repoPath;
    QString pullOutput;
    QString mergeOutput;
    QString agentStatus;
    // What the commit panel shows, "name|email", and whether it says the repository gives it.
    QString panelIdentity;
    bool panelSaysRepository = false;
};

QStringList headOnly(const QString& repo, const QString& before)
{
    const QString head = git(repo, {"rev-parse", "HEAD"});
    return head == before ? QStringList() : QStringList{head};
}

QStringList newSince(const QString& repo, const QString& before, const QString& tip)
{
    return git(repo, {"rev-list", tip, "^" + before}).split('\n', Qt::SkipEmptyParts);
}

void commitInThePanel(CommitIdentityWindow& window)
{
    // The panel beside the graph.
    auto* panel = window.entry.window->findChild<brantel::ai::CommitInspectorWidget*>();
    ASSERT_NE(panel, nullptr);
    // The panel shows the identity it commits with, and whether the repository gives it.
    const QString shown = panel->findChild<QLineEdit*>(QStringLiteral("lineEditName"))->text() + QLatin1Char('|') +
                          panel->findChild<QLineEdit*>(QStringLiteral("lineEditEmail"))->text();
    EXPECT_EQ(shown.toStdString(), window.panelIdentity.toStdString());
    auto* source = panel->findChild<QLabel*>(QStringLiteral("labelIdentitySource"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->isVisible(), window.panelSaysRepository);
    if (window.panelSaysRepository) {
        EXPECT_EQ(source->text(), QStringLiteral("Name and email from this repository's git configuration"));
    }
    panel->findChild<QTextEdit*>(QStringLiteral("textEditMessage"))->setPlainText(QStringLiteral("panel commit"));
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("toolButtonCommit")), Qt::LeftButton);
    brantel::test::settleRefresh();
}

// The merge dialog merges "side" with the strategy of that radio button (0 the default, 1 --no-ff).
void mergeSide(CommitIdentityWindow& window, int strategy)
{
    window.prompts.onExec = [&window, strategy](QDialog* dialog) {
        auto* merge = qobject_cast<brantel::views::MergeBranchDialog*>(dialog);
        ASSERT_NE(merge, nullptr);
        merge->branchBox()->setCurrentText(QStringLiteral("side"));
        merge->findChildren<QRadioButton*>().at(strategy)->click();
        QTest::mouseClick(buttonNamed(merge, QStringLiteral("Merge")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !merge->isChecking() && !merge->mergeProcess()->isRunning(); }, 60000));
        window.mergeOutput = merge->outputPane()->toPlainText();
    };
    window.entry.window->form()->actionMerge_Branch->trigger();
    window.prompts.onExec = nullptr;
    brantel::test::settleRefresh();
}

void pullOrigin(CommitIdentityWindow& window);

QString mergeRefusal(CommitIdentityWindow& window)
{
    EXPECT_FALSE(QFile::exists(window.repoPath + "/.git/MERGE_HEAD"));
    EXPECT_EQ(git(window.repoPath, {"rev-parse", "HEAD"}), git(window.repoPath, {"rev-parse", "main"}));
    EXPECT_TRUE(window.mergeOutput.isEmpty()) << "git ran: " << window.mergeOutput.toStdString();
    return window.boxes().join('\n');
}

// A pull with "rebase" as the pull mode.
void pullRebasing(CommitIdentityWindow& window)
{
    brantel::settingsDocument.setString("pull_mode", "rebase");
    const auto back = qScopeGuard([] { brantel::settingsDocument.setString("pull_mode", "merge"); });
    pullOrigin(window);
}

// Our branch ahead of origin by one commit, origin ahead by another: a pull merges or rebases.
void divergeFromOrigin(CommitIdentityWindow& window, RepoBuilder& repo)
{
    const QString origin = window.dir.filePath(QStringLiteral("origin-%1").arg(QFileInfo(repo.path()).fileName()));
    RepoBuilder(origin, true);
    repo.remote("origin", origin).git({"push", "-q", "-u", "origin", "main"});
    const QString other = origin + QStringLiteral("-other");
    ASSERT_EQ(runGit(window.dir.path(), {"clone", "-q", origin, other}).exitCode, 0);
    RepoBuilder(other).file("b.txt", "theirs\n").commitAll("their change").git({"push", "-q", "origin", "main"});
    repo.file("c.txt", "ours\n").commitAll("our change");
}

// Fetched, and stopped before the merge or the rebase.
QString pullRefusal(CommitIdentityWindow& window)
{
    EXPECT_EQ(git(window.repoPath, {"rev-list", "--count", "HEAD..origin/main"}), QStringLiteral("1"));
    EXPECT_FALSE(QFile::exists(window.repoPath + "/.git/MERGE_HEAD"));
    EXPECT_FALSE(QFile::exists(window.repoPath + "/.git/rebase-merge"));
    EXPECT_EQ(git(window.repoPath, {"status", "--porcelain"}), QString());
    return window.pullOutput;
}

void pullOrigin(CommitIdentityWindow& window)
{
    window.prompts.onExec = [&window](QDialog* dialog) {
        auto* pull = qobject_cast<GitPullDialog*>(dialog);
        ASSERT_NE(pull, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pull->isCompleted(); }, 60000)) << pull->outputText().toStdString();
        window.pullOutput = pull->outputText();
    };
    window.prompts.answer(int(QDialog::Accepted));
    window.entry.window->form()->toolButtonPull->click();
    window.prompts.onExec = nullptr;
    brantel::test::settleRefresh();
}

void approveAgentCommit(CommitIdentityWindow& window)
{
    Agentic::AgentChatWidget* panel = window.agentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(brantel::test::waitForHistory(*panel));
    auto* ask = brantel::test::child<QPushButton>(*panel, "AskButton");
    brantel::test::child<QPlainTextEdit>(*panel, "PromptEdit")->setPlainText(QStringLiteral("please commit my changes"));
    QTest::mouseClick(ask, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isEnabled(); }, 120000));
    const QList<QFrame*> cards = brantel::test::child<QWidget>(*panel, "ConversationContainer")
                                     ->findChildren<QFrame*>(QStringLiteral("ApprovalCard"));
    ASSERT_EQ(cards.size(), 1) << brantel::test::statusText(*panel).toStdString();
    QTest::mouseClick(buttonNamed(cards.first(), QStringLiteral("Approve")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isEnabled(); }, 120000));
    window.agentStatus = brantel::test::statusText(*panel);
}

void rewordFirstCommit(CommitIdentityWindow& window)
{
    brantel::publish::HistoryPublishingReviewDialog* review = window.openReview();
    ASSERT_NE(review, nullptr);
    ASSERT_FALSE(review->reviewedCommits().isEmpty());
    // A repository that is not ready shows its blockers, and the user goes no further.
    if (!review->rewriteReadiness().ready)
        return;
    review->findChild<QPlainTextEdit*>(QStringLiteral("MessageEditor"))->setPlainText(QStringLiteral("reworded"));
    QTest::mouseClick(buttonNamed(review, QStringLiteral("Queue Message Edit")), Qt::LeftButton);
    ASSERT_EQ(review->rewritePlan().size(), 1);
    window.prompts.answer(int(QDialog::Accepted)); // the confirmation
    QTest::mouseClick(review->findChild<QPushButton*>(QStringLiteral("RewriteButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->isRewriteRunning(); }, 120000));
}

const QList<Road>& roads()
{
    static const QList<Road> all = {
        {"commit panel", [](CommitIdentityWindow&, RepoBuilder& repo) { repo.file("a.txt", "panel\n"); },
         commitInThePanel, headOnly, false,
         [](CommitIdentityWindow& window) { return window.boxes().join('\n'); }},
        {"merge dialog",
         [](CommitIdentityWindow&, RepoBuilder& repo) {
             repo.branch("side").checkout("side").file("b.txt", "b\n").commitAll("side change");
             repo.checkout("main").file("c.txt", "c\n").commitAll("main change");
         },
         [](CommitIdentityWindow& window) { mergeSide(window, 1); }, headOnly, false, mergeRefusal},
        // A branch main only trails: git makes a merge commit all the same when its configuration
        // asks for one.
        {"merge dialog, merge.ff false",
         [](CommitIdentityWindow&, RepoBuilder& repo) {
             repo.branch("side").checkout("side").file("b.txt", "b\n").commitAll("side change").checkout("main");
             repo.git({"config", "merge.ff", "false"});
         },
         [](CommitIdentityWindow& window) { mergeSide(window, 0); }, headOnly, false, mergeRefusal},
        {"merge dialog, the branch's mergeoptions",
         [](CommitIdentityWindow&, RepoBuilder& repo) {
             repo.branch("side").checkout("side").file("b.txt", "b\n").commitAll("side change").checkout("main");
             repo.git({"config", "branch.main.mergeoptions", "--no-ff"});
         },
         [](CommitIdentityWindow& window) { mergeSide(window, 0); }, headOnly, false, mergeRefusal},
        {"pull that merges", divergeFromOrigin, pullOrigin, headOnly, false, pullRefusal},
        {"pull that rebases", divergeFromOrigin, pullRebasing,
         [](const QString& repo, const QString&) {
             // Our commit, replayed on theirs.
             return git(repo, {"rev-parse", "HEAD~1"}) == git(repo, {"rev-parse", "origin/main"})
                        ? newSince(repo, QStringLiteral("origin/main"), QStringLiteral("HEAD"))
                        : QStringList();
         },
         true, pullRefusal},
        {"stash", [](CommitIdentityWindow&, RepoBuilder& repo) { repo.file("a.txt", "stashed\n"); },
         [](CommitIdentityWindow& window) {
             window.entry.window->form()->toolButtonStash->click();
             brantel::test::settleRefresh();
         },
         [](const QString& repo, const QString& before) {
             // The stash commit and the commit of its index.
             return runGit(repo, {"rev-parse", "-q", "--verify", "refs/stash"}).exitCode == 0
                        ? newSince(repo, before, QStringLiteral("refs/stash"))
                        : QStringList();
         },
         false,
         [](CommitIdentityWindow& window) {
             EXPECT_EQ(git(window.repoPath, {"stash", "list"}), QString());
             EXPECT_EQ(git(window.repoPath, {"status", "--porcelain", "--untracked-files=no"}), QStringLiteral("M a.txt"));
             return window.boxes().join('\n');
         }},
        {"agent's approved commit", [](CommitIdentityWindow&, RepoBuilder& repo) { repo.file("a.txt", "agent\n"); },
         approveAgentCommit, headOnly, false,
         [](CommitIdentityWindow& window) {
             EXPECT_EQ(git(window.repoPath, {"diff", "--cached", "--name-only"}), QString()) << "nothing was staged";
             return window.agentStatus;
         }},
        {"history rewrite's reword",
         [](CommitIdentityWindow&, RepoBuilder& repo) { repo.file("a.txt", "second\n").commitAll("second"); },
         rewordFirstCommit,
         [](const QString& repo, const QString& before) {
             // The reworded commit and every commit replayed on it.
             return git(repo, {"rev-parse", "HEAD"}) == before ? QStringList() : newSince(repo, before, "HEAD");
         },
         true,
         [](CommitIdentityWindow& window) {
             auto* review = window.entry.window->findChild<brantel::publish::HistoryPublishingReviewDialog*>();
             if (!review)
                 return QString();
             EXPECT_FALSE(review->rewriteReadiness().ready);
             // What blocks it is shown, not only counted on the card.
             const QString blockers = review->rewriteReadiness().blockers.join('\n');
             auto* reasons = review->findChild<QLabel*>(QStringLiteral("PreflightReasons"));
             EXPECT_TRUE(reasons && reasons->isVisible());
             EXPECT_EQ(reasons ? reasons->text() : QString(), blockers);
             return blockers;
         }},
    };
    return all;
}

// Takes the road in the window on the repository: it made commits, each committed by the identity
// ("name|email"), and authored by it too unless the road keeps its commits' authors.
void roadCommitsAs(CommitIdentityWindow& window, const Road& road, RepoBuilder& repo, const QString& identity)
{
    road.prepare(window, repo);
    const QString before = repo.head();
    window.open(repo.path());
    window.prompts.shown.clear();
    road.take(window);
    const QStringList made = road.made(repo.path(), before);
    EXPECT_FALSE(made.isEmpty()) << window.boxes().join('\n').toStdString() << window.mergeOutput.toStdString()
                                 << window.pullOutput.toStdString() << window.agentStatus.toStdString();
    for (const QString& commit : made) {
        const QString author = git(repo.path(), {"log", "-1", "--format=%an|%ae", commit});
        EXPECT_EQ(author, road.keepsAuthors ? kBuilder : identity) << commit.toStdString();
        EXPECT_EQ(git(repo.path(), {"log", "-1", "--format=%cn|%ce", commit}), identity) << commit.toStdString();
    }
}

TEST_F(CommitIdentityWindow, EveryRoadCommitsAsTheTypedIdentity)
{
    setIdentity(kTypedName, kTypedEmail);
    const QString typed = kTypedName + QLatin1Char('|') + kTypedEmail;
    panelIdentity = typed;
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        std::unique_ptr<RepoBuilder> repo = repository(road.name);
        roadCommitsAs(*this, road, *repo, typed);
        // -c, not a change of the user's configuration.
        EXPECT_NE(runGit(repo->path(), {"config", "user.name"}).exitCode, 0);
        EXPECT_FALSE(QFile::exists(qEnvironmentVariable("GIT_CONFIG_GLOBAL")));
        closeWindow();
    }
}

// The safety snapshot that Reset keeps of the work it replaces is a commit too: it is by the typed
// identity, or the repository's own where it has one, not by a made-up one.
TEST_F(CommitIdentityWindow, TheSnapshotResetKeepsIsByTheIdentityGitWouldUse)
{
    setIdentity(kTypedName, kTypedEmail);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the repository's own identity" : "the typed identity");
        std::unique_ptr<RepoBuilder> repo = repository(own ? "reset-own" : "reset");
        if (own) {
            repo->git({"config", "user.name", kOwnerName});
            repo->git({"config", "user.email", kOwnerEmail});
        }
        repo->file("a.txt", "edited\n");
        open(repo->path());
        prompts.answer(QMessageBox::Yes);
        entry.window->form()->toolButtonResetHard->click();
        brantel::test::settleRefresh();
        const QString snapshot = git(repo->path(), {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"});
        ASSERT_FALSE(snapshot.isEmpty()) << boxes().join('\n').toStdString();
        const QString expected =
            own ? kOwnerName + QLatin1Char('|') + kOwnerEmail : kTypedName + QLatin1Char('|') + kTypedEmail;
        // The snapshot and the commit of the index it stands on.
        for (const QString& commit : newSince(repo->path(), repo->head(), snapshot)) {
            EXPECT_EQ(git(repo->path(), {"log", "-1", "--format=%an|%ae", commit}), expected);
            EXPECT_EQ(git(repo->path(), {"log", "-1", "--format=%cn|%ce", commit}), expected);
        }
        EXPECT_EQ(newSince(repo->path(), repo->head(), snapshot).size(), 2);
        closeWindow();
    }
}

// A repository's own user.name and user.email rank above the typed identity, and stand without
// one: each commit is by them, and what the repository gives is not copied into the program's
// identity.
TEST_F(CommitIdentityWindow, EveryRoadCommitsAsTheRepositorysOwnIdentity)
{
    const QString owner = kOwnerName + QLatin1Char('|') + kOwnerEmail;
    panelIdentity = owner;
    panelSaysRepository = true;
    for (const bool typedToo : {true, false}) {
        setIdentity(typedToo ? kTypedName : QString(), typedToo ? kTypedEmail : QString());
        for (const Road& road : roads()) {
            SCOPED_TRACE(std::string(road.name) + (typedToo ? ", typed identity too" : ", nothing typed"));
            std::unique_ptr<RepoBuilder> repo =
                repository((road.name + std::string(typedToo ? "-typed" : "-own")).c_str());
            repo->git({"config", "user.name", kOwnerName});
            repo->git({"config", "user.email", kOwnerEmail});
            roadCommitsAs(*this, road, *repo, owner);
            EXPECT_EQ(brantel::commitIdentity().name, typedToo ? kTypedName : QString());
            EXPECT_EQ(brantel::commitIdentity().email, typedToo ? kTypedEmail : QString());
            EXPECT_EQ(git(repo->path(), {"config", "--local", "user.email"}), kOwnerEmail);
            closeWindow();
        }
    }
}

TEST_F(CommitIdentityWindow, WithoutAnyIdentityEveryRoadRefusesBeforeItStarts)
{
    setIdentity(QString(), QString());
    panelIdentity = QStringLiteral("|");
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        std::unique_ptr<RepoBuilder> repo = repository(road.name);
        road.prepare(*this, *repo);
        // git itself has none either, in the environment the program runs it with.
        QProcess var;
        var.start(QStringLiteral("git"), {QStringLiteral("-C"), repo->path(), QStringLiteral("var"),
                                          QStringLiteral("GIT_COMMITTER_IDENT")});
        ASSERT_TRUE(var.waitForFinished(30000));
        ASSERT_NE(var.exitCode(), 0) << var.readAllStandardOutput().constData();
        const QString before = repo->head();
        open(repo->path());
        prompts.shown.clear();
        road.take(*this);
        EXPECT_EQ(road.made(repo->path(), before), QStringList());
        EXPECT_EQ(repo->head(), before);
        const QString said = road.refusal(*this);
        // The commit panel has the fields where the identity is typed and asks for both.
        const QString expected = road.name == std::string("commit panel")
                                     ? QStringLiteral("Both name and email are required to proceed with the commit.")
                                     : brantel::missingCommitIdentityText();
        EXPECT_THAT(said.toStdString(), HasSubstr(expected.toStdString()));
        closeWindow();
    }
}

// The agent's approved commit refused for want of an identity says "then try again": once an
// identity is set, Approve on the same card makes the commit.
TEST_F(CommitIdentityWindow, ARefusedApprovalCanBeTriedAgainOnceThereIsAnIdentity)
{
    setIdentity(QString(), QString());
    std::unique_ptr<RepoBuilder> repo = repository("agent again");
    repo->file("a.txt", "agent\n");
    const QString before = repo->head();
    open(repo->path());
    approveAgentCommit(*this);
    EXPECT_THAT(agentStatus.toStdString(), HasSubstr(brantel::missingCommitIdentityText().toStdString()));
    ASSERT_EQ(repo->head(), before);

    // As the refusal says: a profile with the Author Name and Email in Settings.
    const auto forget = qScopeGuard([] {
        // One at a time: deleting one takes its own windows along.
        for (bool found = true; found;) {
            found = false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<brantel::settings::GlobalSettingsDialog*>(widget)) {
                    delete widget;
                    found = true;
                    break;
                }
        }
        brantel::credentialsDocument.remove("Profiles");
        brantel::credentialsDocument.remove("CurrentProfile");
        brantel::credentialsDocument.save();
    });
    entry.window->form()->actionCredentials->trigger();
    QApplication::processEvents();
    brantel::settings::GlobalSettingsDialog* settings = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::settings::GlobalSettingsDialog*>(widget))
            settings = found;
    ASSERT_NE(settings, nullptr);
    settings->pageList()->setCurrentRow(
        static_cast<int>(brantel::settings::GlobalSettingsDialog::pageNames().indexOf("Profile")));
    prompts.answer(QStringLiteral("mine"));
    QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("AddProfile")), Qt::LeftButton);
    QTest::keyClicks(settings->findChild<QLineEdit*>(QStringLiteral("Profile_name")), kTypedName);
    QTest::keyClicks(settings->findChild<QLineEdit*>(QStringLiteral("Profile_email")), kTypedEmail);
    settings->close();
    QApplication::processEvents();
    Agentic::AgentChatWidget* panel = agentPanel();
    ASSERT_NE(panel, nullptr);
    const QList<QFrame*> cards = brantel::test::child<QWidget>(*panel, "ConversationContainer")
                                     ->findChildren<QFrame*>(QStringLiteral("ApprovalCard"));
    ASSERT_EQ(cards.size(), 1);
    QPushButton* approve = buttonNamed(cards.first(), QStringLiteral("Approve"));
    ASSERT_NE(approve, nullptr);
    ASSERT_TRUE(approve->isEnabled()) << brantel::test::statusText(*panel).toStdString();
    QTest::mouseClick(approve, Qt::LeftButton);
    auto* ask = brantel::test::child<QPushButton>(*panel, "AskButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->head() != before && ask->isEnabled(); }, 120000))
        << brantel::test::statusText(*panel).toStdString();
    EXPECT_EQ(git(repo->path(), {"log", "-1", "--format=%an|%ae|%cn|%ce"}),
              kTypedName + '|' + kTypedEmail + '|' + kTypedName + '|' + kTypedEmail);
}

} // namespace
