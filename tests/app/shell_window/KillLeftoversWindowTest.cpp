// What a killed run leaves where the user would not look, met from the main window: a safety
// snapshot named before its step writes and, never reported, named at the next opening; a merge
// state whose merge is committed; a typed resolution left in the writer's temporary file; a
// clone into a folder outside the opened tree, which the tree follows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <mutex>

#include "CloneDialog.h"
#include "CommitDialog.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "EntryWindow.h"
#include "FileContents.h"
#include "GitTree.h"
#include "GUIGraph.h"
#include "Log.h"
#include "MainWindowForm.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "ScriptedPrompts.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::HasSubstr;

using brantel::test::readWholeFile;

void writeLeftover(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(brantel::test::writeWholeFile(path, bytes)) << path.toStdString();
}

QString leftoverGit(const QString& folder, const QStringList& arguments)
{
    return runGit(folder, arguments).out.trimmed();
}

// The moment the info log first names a safety snapshot: what the work tree and the git folder
// held then. The log's callback is a plain function, hence the statics.
struct SnapshotNaming {
    static inline std::mutex lock;
    static inline QString watchedFile;
    static inline QString markFile;
    static inline bool named = false;
    static inline QByteArray fileThen;
    static inline QByteArray markThen;

    static void receive(Vantorel::Str message)
    {
        const QString line = QString::fromUtf8(message.c_str());
        std::lock_guard guard(lock);
        if (named || !line.contains(QLatin1String("kept in refs/brantel/safety/")))
            return;
        named = true;
        fileThen = readWholeFile(watchedFile);
        markThen = readWholeFile(markFile);
    }
};

class KillLeftoversWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
    }
    void TearDown() override
    {
        closeWindow();
    }

    void openWindow(const QString& root)
    {
        entry = brantel::test::showEntryWindow(QSize(1400, 900));
        QString error;
        ASSERT_TRUE(entry.runtime->openProjectRoot(root, &error)) << error.toStdString();
        brantel::test::settleRefresh();
    }
    void closeWindow()
    {
        delete entry.window;
        delete entry.runtime;
        entry = {};
    }
    // The box the opening showed for what a stopped run left; empty when none came.
    QString leftoversBox() const
    {
        for (const auto& shown : prompts.shown)
            if (shown.title == "Left by a stopped run")
                return shown.text;
        return QString();
    }

    QTemporaryDir dir;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::EntryWindow entry;
};

// Reset and Checkout from the tool bar: the log names the snapshot while the user's edit is still
// on disk and the mark of an unreported snapshot is in the git folder; the step reports it and
// the mark goes. A kill between the two leaves the mark: the next opening then names the
// snapshot with the command that brings the work back from wherever the step stopped (HEAD's
// files first), and that command does.
class UnreportedSnapshot : public KillLeftoversWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreportedSnapshot, IsNamedBeforeTheStepWritesAndAtTheNextOpening)
{
    const QString step = GetParam();
    RepoBuilder repo(dir.filePath("work"));
    repo.file("a.txt", "committed\n").file("b.txt", "b\n").commitAll("base");
    repo.file("a.txt", "edited\n");
    const QString mark = repo.path() + "/.git/brantel-unreported-snapshot";
    SnapshotNaming::watchedFile = repo.path() + "/a.txt";
    SnapshotNaming::markFile = mark;
    SnapshotNaming::named = false;
    openWindow(repo.path());

    Vantorel::Log::registerCallback(SnapshotNaming::receive, Vantorel::Log::Info);
    prompts.answer(QMessageBox::Yes);
    if (step == "Reset")
        entry.window->form()->toolButtonResetHard->click();
    else
        entry.window->form()->toolButtonCheckout->click();
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
    brantel::test::settleRefresh();

    ASSERT_TRUE(SnapshotNaming::named) << "the log never named the snapshot";
    EXPECT_EQ(SnapshotNaming::fileThen, "edited\n") << "named after the step wrote";
    const QString ref = leftoverGit(repo.path(), {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"});
    ASSERT_FALSE(ref.isEmpty());
    // What the step reports once it ran, the same words the mark keeps.
    const QString reported = entry.window->statusBar()->currentMessage();
    EXPECT_THAT(reported.toStdString(), HasSubstr(step.toStdString() + ": the replaced changes are kept in " +
                                                  ref.toStdString()));
    // The mark names the command for a step stopped while it wrote: from HEAD's files first.
    ASSERT_THAT(reported.toStdString(), HasSubstr("(git stash apply --index " + ref.toStdString()));
    const QString stopped =
        QString(reported).replace("(git stash apply", "(git reset -q --hard && git stash apply");
    EXPECT_EQ(SnapshotNaming::markThen, (ref + "\n" + stopped + "\n").toUtf8());
    EXPECT_EQ(readWholeFile(repo.path() + "/a.txt"), "committed\n");
    EXPECT_FALSE(QFile::exists(mark)) << "a reported snapshot keeps its mark";
    const QRegularExpressionMatch command = QRegularExpression("\\((git .*) brings them back\\)").match(stopped);
    ASSERT_TRUE(command.hasMatch()) << stopped.toStdString();

    // What a kill between the naming and the report leaves: the mark.
    writeLeftover(mark, SnapshotNaming::markThen);
    closeWindow();
    prompts.shown.clear();
    openWindow(repo.path());
    EXPECT_EQ(leftoversBox(), stopped + "\nBrantel stopped during the step, before it could say so.");
    EXPECT_FALSE(QFile::exists(mark)) << "named once";
    QProcess shell;
    shell.setWorkingDirectory(repo.path());
    shell.start("sh", {"-c", command.captured(1)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(readWholeFile(repo.path() + "/a.txt"), "edited\n");

    // Named once: the opening after does not name it again.
    closeWindow();
    prompts.shown.clear();
    openWindow(repo.path());
    EXPECT_EQ(leftoversBox(), QString());
}

INSTANTIATE_TEST_SUITE_P(Steps, UnreportedSnapshot, ::testing::Values("Reset", "Checkout"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A merge committed by a git that stopped before it removed MERGE_HEAD: the opening and the
// graph's pending row say that the merge is committed, and the next commit is an ordinary one
// that clears the state (no second merge commit).
TEST_F(KillLeftoversWindow, AMergeStateOfACommittedMergeIsNamedAndCommitsNoSecondMerge)
{
    RepoBuilder repo(dir.filePath("work"));
    repo.file("a.txt", "a\n").commitAll("base").branch("side");
    repo.checkout("side").file("b.txt", "b\n").commitAll("side change");
    repo.checkout("main").file("c.txt", "c\n").commitAll("main change");
    for (const char* key : {"user.name", "user.email"})
        repo.git({"config", key, "someone@example.com"});
    repo.git({"merge", "-q", "--no-ff", "side", "-m", "Merge branch 'side'"});
    const QString side = repo.git({"rev-parse", "side"});
    writeLeftover(repo.path() + "/.git/MERGE_HEAD", side.toUtf8() + "\n");
    writeLeftover(repo.path() + "/.git/MERGE_MSG", "Merge branch 'side'\n");
    repo.file("a.txt", "edited after the merge\n");
    ASSERT_TRUE(repo.git({"status"}).contains("All conflicts fixed but you are still merging."));

    openWindow(repo.path());
    const std::string said = "MERGE_HEAD names " + side.left(7).toStdString() + ", a commit HEAD already has";
    EXPECT_THAT(leftoversBox().toStdString(), HasSubstr(said));
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_FALSE(graph->commits.empty());
    EXPECT_THAT(graph->commits.back().message, HasSubstr(said));

    prompts.onExec = [](QDialog* dialog) {
        if (auto* commit = qobject_cast<brantel::views::CommitDialog*>(dialog)) {
            commit->setMessage("After the merge");
            commit->setName("Grace Hopper");
            commit->setEmail("grace@example.com");
        }
    };
    prompts.answer(int(QDialog::Accepted));
    entry.window->form()->toolButtonCommit->click();
    brantel::test::settleRefresh();
    QStringList shownTitles;
    for (const auto& shown : prompts.shown)
        shownTitles << shown.title + ": " + shown.text;
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "After the merge") << shownTitles.join("\n").toStdString();
    EXPECT_EQ(repo.git({"log", "-1", "--format=%P"}).split(' ').size(), 1) << "a second merge commit";
    EXPECT_FALSE(QFile::exists(repo.path() + "/.git/MERGE_HEAD"));
    EXPECT_EQ(repo.git({"rev-list", "--count", "--merges", "HEAD"}), "1");
}

// "Save and mark as resolved" killed at its rename leaves the typed resolution only in the
// writer's temporary file beside the conflicted file: the opening names it and the command that
// puts it in place.
TEST_F(KillLeftoversWindow, AResolutionLeftInTheWritersTemporaryFileIsNamed)
{
    RepoBuilder repo(dir.filePath("work"));
    repo.file("conflict.txt", "base\n").commitAll("base").branch("other");
    repo.checkout("other").file("conflict.txt", "theirs\n").commitAll("theirs");
    repo.checkout("main").file("conflict.txt", "ours\n").commitAll("ours");
    runGit(repo.path(), {"merge", "-q", "other"});
    ASSERT_EQ(repo.git({"status", "--porcelain"}), "UU conflict.txt");
    // A process id no process has.
    const QString left = "conflict.txt.tmp2000000000.0";
    writeLeftover(repo.path() + "/" + left, "the typed resolution\n");

    openWindow(repo.path());
    const QString command = "mv -- '" + left + "' 'conflict.txt'";
    EXPECT_THAT(leftoversBox().toStdString(), HasSubstr("The resolution of conflict.txt that Brantel was saving when it "
                                                        "stopped is in " + left.toStdString()));
    EXPECT_THAT(leftoversBox().toStdString(), HasSubstr(command.toStdString()));
    QProcess shell;
    shell.setWorkingDirectory(repo.path());
    shell.start("sh", {"-c", command});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(readWholeFile(repo.path() + "/conflict.txt"), "the typed resolution\n");
}

// File > Clone Repo into a folder outside the opened tree: the tree and its path box follow the
// clone, whose row is there for the branch switch that follows.
TEST_F(KillLeftoversWindow, TheTreeFollowsACloneOutsideIt)
{
    RepoBuilder opened(dir.filePath("opened"));
    opened.file("a.txt", "a\n").commitAll("opened");
    RepoBuilder seed(dir.filePath("seed"));
    seed.file("s.txt", "s\n").commitAll("seed");
    const QString origin = dir.filePath("project.git");
    ASSERT_EQ(runGit(dir.path(), {"clone", "-q", "--bare", seed.path(), origin}).exitCode, 0);
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    openWindow(opened.path());

    prompts.onExec = [&](QDialog* dialog) {
        auto* clone = qobject_cast<brantel::remote::CloneDialog*>(dialog);
        ASSERT_NE(clone, nullptr);
        clone->setRemote(origin);
        clone->setLocalRoot(elsewhere);
    };
    prompts.answer(int(QDialog::Accepted));
    entry.window->form()->actionClone->trigger();
    const QString clone = elsewhere + "/project";
    brantel::tree::GitTree* tree = entry.runtime->tree();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir::cleanPath(tree->rootPathText()) == clone; }, 30000))
        << tree->rootPathText().toStdString();
    brantel::test::settleRefresh();
    EXPECT_EQ(entry.runtime->explorer()->ui->lineEditPath->text(), clone);
    EXPECT_TRUE(tree->repositoryPaths().contains(clone)) << tree->repositoryPaths().join(", ").toStdString();
    prompts.shown.clear();
    tree->setRepoBranch(clone, "main");
    for (const auto& shown : prompts.shown)
        EXPECT_NE(shown.title, "Error") << shown.text.toStdString();
}

} // namespace
