// A new user's first day, on a home without ~/.gitconfig: every road of the main window that
// makes a commit, through libgit2 or through git, commits as the identity typed at first start,
// which git's log shows as author and committer (a history rewrite keeps each commit's author);
// the user's git configuration stays as it was. With no identity at all, neither typed nor in
// git's configuration, each road refuses before it starts and says where to set one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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
    QStringList boxes() const
    {
        QStringList texts;
        for (const auto& shown : prompts.shown)
            if (shown.kind == QLatin1String("message"))
                texts << shown.title + QStringLiteral(": ") + shown.text;
        return texts;
    }

    brantel::test::ScriptedPrompts prompts;
    QTemporaryDir dir;
    brantel::test::EntryWindow entry;
    QString repoPath;
    QString pullOutput;
    QString mergeOutput;
    QString agentStatus;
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
    // The panel shows the identity it commits with.
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("lineEditName"))->text(), brantel::commitIdentity().name);
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("lineEditEmail"))->text(), brantel::commitIdentity().email);
    panel->findChild<QTextEdit*>(QStringLiteral("textEditMessage"))->setPlainText(QStringLiteral("panel commit"));
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("toolButtonCommit")), Qt::LeftButton);
    brantel::test::settleRefresh();
}

void mergeSide(CommitIdentityWindow& window)
{
    window.prompts.onExec = [&window](QDialog* dialog) {
        auto* merge = qobject_cast<brantel::views::MergeBranchDialog*>(dialog);
        ASSERT_NE(merge, nullptr);
        merge->branchBox()->setCurrentText(QStringLiteral("side"));
        merge->findChildren<QRadioButton*>().at(1)->click(); // --no-ff
        QTest::mouseClick(buttonNamed(merge, QStringLiteral("Merge")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !merge->isChecking() && !merge->mergeProcess()->isRunning(); }, 60000));
        window.mergeOutput = merge->outputPane()->toPlainText();
    };
    window.entry.window->form()->actionMerge_Branch->trigger();
    window.prompts.onExec = nullptr;
    brantel::test::settleRefresh();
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
         mergeSide, headOnly, false,
         [](CommitIdentityWindow& window) {
             EXPECT_FALSE(QFile::exists(window.repoPath + "/.git/MERGE_HEAD"));
             return window.boxes().join('\n');
         }},
        {"pull that merges",
         [](CommitIdentityWindow& window, RepoBuilder& repo) {
             const QString origin = window.dir.filePath(QStringLiteral("origin.git"));
             RepoBuilder(origin, true);
             repo.remote("origin", origin).git({"push", "-q", "-u", "origin", "main"});
             const QString other = window.dir.filePath(QStringLiteral("other"));
             ASSERT_EQ(runGit(window.dir.path(), {"clone", "-q", origin, other}).exitCode, 0);
             RepoBuilder(other).file("b.txt", "theirs\n").commitAll("their change").git({"push", "-q", "origin", "main"});
             repo.file("c.txt", "ours\n").commitAll("our change");
         },
         pullOrigin, headOnly, false,
         [](CommitIdentityWindow& window) {
             // Fetched, and stopped before the merge.
             EXPECT_EQ(git(window.repoPath, {"rev-list", "--count", "HEAD..origin/main"}), QStringLiteral("1"));
             EXPECT_FALSE(QFile::exists(window.repoPath + "/.git/MERGE_HEAD"));
             EXPECT_EQ(git(window.repoPath, {"status", "--porcelain"}), QString());
             return window.pullOutput;
         }},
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
             return review->rewriteReadiness().blockers.join('\n');
         }},
    };
    return all;
}

TEST_F(CommitIdentityWindow, EveryRoadCommitsAsTheTypedIdentity)
{
    setIdentity(kTypedName, kTypedEmail);
    const QString typed = kTypedName + QLatin1Char('|') + kTypedEmail;
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        std::unique_ptr<RepoBuilder> repo = repository(road.name);
        road.prepare(*this, *repo);
        const QString before = repo->head();
        open(repo->path());
        prompts.shown.clear();
        road.take(*this);
        const QStringList made = road.made(repo->path(), before);
        EXPECT_FALSE(made.isEmpty()) << boxes().join('\n').toStdString() << mergeOutput.toStdString()
                                     << pullOutput.toStdString();
        for (const QString& commit : made) {
            const QString author = git(repo->path(), {"log", "-1", "--format=%an|%ae", commit});
            EXPECT_EQ(author, road.keepsAuthors ? kBuilder : typed) << commit.toStdString();
            EXPECT_EQ(git(repo->path(), {"log", "-1", "--format=%cn|%ce", commit}), typed) << commit.toStdString();
        }
        // -c, not a change of the user's configuration.
        EXPECT_NE(runGit(repo->path(), {"config", "user.name"}).exitCode, 0);
        EXPECT_FALSE(QFile::exists(qEnvironmentVariable("GIT_CONFIG_GLOBAL")));
        closeWindow();
    }
}

// The safety snapshot that Reset keeps of the work it replaces is a commit too: it is by the typed
// identity, not by a made-up one.
TEST_F(CommitIdentityWindow, TheSnapshotResetKeepsIsByTheTypedIdentity)
{
    setIdentity(kTypedName, kTypedEmail);
    std::unique_ptr<RepoBuilder> repo = repository("reset");
    repo->file("a.txt", "edited\n");
    open(repo->path());
    prompts.answer(QMessageBox::Yes);
    entry.window->form()->toolButtonResetHard->click();
    brantel::test::settleRefresh();
    const QString snapshot = git(repo->path(), {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"});
    ASSERT_FALSE(snapshot.isEmpty()) << boxes().join('\n').toStdString();
    const QString typed = kTypedName + QLatin1Char('|') + kTypedEmail;
    // The snapshot and the commit of the index it stands on.
    for (const QString& commit : newSince(repo->path(), repo->head(), snapshot)) {
        EXPECT_EQ(git(repo->path(), {"log", "-1", "--format=%an|%ae", commit}), typed);
        EXPECT_EQ(git(repo->path(), {"log", "-1", "--format=%cn|%ce", commit}), typed);
    }
    EXPECT_EQ(newSince(repo->path(), repo->head(), snapshot).size(), 2);
}

TEST_F(CommitIdentityWindow, WithoutAnyIdentityEveryRoadRefusesBeforeItStarts)
{
    setIdentity(QString(), QString());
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

} // namespace
