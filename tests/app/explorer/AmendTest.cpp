/*
 * Exercises amending, undoing, hard reset and unstaging on real repositories in a temporary
 * directory. Each test builds a history with RepoBuilder, calls the operation on the explorer or
 * on unstageNewFile(), then reads the outcome back through git commands, captured logs and
 * recorded message boxes. The box list grows over a whole test, so its indexes count from the
 * start of that test. Operations that refresh the explorer have to be followed by refreshesEnded()
 * before their logs are compared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "AmendOperations.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

namespace {

using brantel::explorer::test::LogCapture;
using brantel::test::RepoBuilder;
using brantel::test::ScriptedPrompts;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Collects qDebug lines while alive (the explorer's detail messages go there).
class DebugCapture {
public:
    // Clears the shared list, so lines from an earlier capture do not leak into this one. Nested
    // captures have to end in reverse order, because each puts back the handler it found.
    DebugCapture() { previous = qInstallMessageHandler(handle); lines().clear(); }
    ~DebugCapture() { qInstallMessageHandler(previous); }
    static std::vector<std::string>& lines()
    {
        // Qt takes a plain function pointer as its handler, which cannot carry an object, so the
        // lines live in a static that all instances share.
        static std::vector<std::string> collected;
        return collected;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // The message type is ignored, so warnings are collected along with debug lines. Nothing
        // is passed on to the previous handler.
        lines().push_back(message.toStdString());
    }
    QtMessageHandler previous = nullptr;
};

class AmendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // its directory. The repository and explorer are pointers so that they can be created
        // after this check.
        ASSERT_TRUE(dir.isValid());
        repo = std::make_unique<RepoBuilder>(dir.path() + QStringLiteral("/repo"));
        explorer = std::make_unique<Corvane>(nullptr, false);
        explorer->ui->lineEditPath->setText(repo->path());
    }

    QString git(const QStringList& arguments) const { return repo->git(arguments); }
    // The result comes back trimmed, which matters for status codes: an unstaged change, " M
    // a.txt" in git's own output, is compared as "M a.txt", while a staged one keeps two spaces,
    // "M  a.txt".
    QString porcelain() const { return git({"status", "--porcelain"}); }
    QString logLine(const QString& format, const QString& revision = QStringLiteral("HEAD")) const
    {
        return git({"log", "-1", "--format=" + format, revision});
    }

    brantel::test::TempHome home;
    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    std::unique_ptr<Corvane> explorer;
    ScriptedPrompts prompts;
};

TEST_F(AmendTest, AmendRewritesMessageAndIdentityButKeepsTreeParentsTimeAndStagedChanges)
{
    repo->file("a.txt", "one\n").commitAll("first");
    repo->file("a.txt", "two\n").commitAll("second");
    const QString oldHead = repo->head();
    // The tree id stands for the complete content of the commit, so comparing it later shows that
    // no file was added to or dropped from the commit.
    const QString oldTree = git({"rev-parse", "HEAD^{tree}"});
    const QString parent = git({"rev-parse", "HEAD~1"});
    const QString committerTime = logLine("%ct");
    // Staged after the second commit; the amend must leave it in the index instead of taking it
    // into the rewritten commit.
    repo->file("b.txt", "staged\n").stage({"b.txt"});

    explorer->ammendMessage("amended message", "New Name", "new@example.com");

    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Amend Commit");
    EXPECT_EQ(prompts.shown[0].text, "The last commit has been successfully amended.");
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Information);

    EXPECT_NE(repo->head(), oldHead);
    // On a branch, the branch has to move together with HEAD; the detached case below expects the
    // opposite.
    EXPECT_EQ(git({"rev-parse", "main"}), repo->head());
    EXPECT_EQ(git({"rev-parse", "HEAD^{tree}"}), oldTree);
    EXPECT_EQ(git({"rev-parse", "HEAD~1"}), parent);
    EXPECT_EQ(logLine("%an|%ae|%cn|%ce|%s"), "New Name|new@example.com|New Name|new@example.com|amended message");
    // Author time and committer time are both compared with the old committer time, so rewriting a
    // commit does not make it look newer.
    EXPECT_EQ(logLine("%at"), committerTime);
    EXPECT_EQ(logLine("%ct"), committerTime);
    EXPECT_EQ(porcelain(), "A  b.txt");
    EXPECT_EQ(git({"reflog", "-1", "--format=%gs", "main"}), "Amend commit");
    // The counter has to be back at zero when an operation ends; the failing cases below check the
    // same.
    EXPECT_EQ(explorer->repoDepth, 0);
}

TEST_F(AmendTest, AmendOnDetachedHeadMovesHeadItselfAndLeavesTheBranch)
{
    repo->file("a.txt", "one\n").commitAll("first");
    const QString oldHead = repo->head();
    git({"checkout", "-q", "--detach"});

    EXPECT_TRUE(explorer->amendCommit("Other", "other@example.com", "detached amend"));
    EXPECT_NE(repo->head(), oldHead);
    EXPECT_EQ(logLine("%s"), "detached amend");
    EXPECT_EQ(git({"rev-parse", "main"}), oldHead);
    // git prints the bare word HEAD here only while no branch is checked out, so this shows that
    // the amend did not reattach HEAD.
    EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "HEAD"}), "HEAD");
}

TEST_F(AmendTest, AmendRequestsWithMissingInputsAreRefusedThroughTheLogOnly)
{
    repo->file("a.txt", "one\n").commitAll("first");
    const QString head = repo->head();
    struct Case {
        const char* message;
        const char* author;
        const char* email;
        // Null means the real repository path; an empty string clears the path field.
        const char* path;
        std::vector<std::string> info, warning;
    };
    // The text "(null)" is refused just like an empty name or email. The row with the empty path
    // expects a warning but no info line, unlike the other five.
    const std::vector<Case> cases = {
        {"", "A", "a@x", nullptr, {"Commit message is empty\n"}, {"Commit message is empty\n"}},
        {"m", "A", "a@x", "", {}, {"Repository path is empty\n"}},
        {"m", "", "a@x", nullptr, {"Author name is empty\n"}, {"Authore name is empty\n"}},
        {"m", "(null)", "a@x", nullptr, {"Author name is empty\n"}, {"Authore name is empty\n"}},
        {"m", "A", "(null)", nullptr, {"Email is empty\n"}, {"Email is empty\n"}},
        {"m", "A", "", nullptr, {"Email is empty\n"}, {"Email is empty\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + "|" + c.author + "|" + c.email);
        explorer->ui->lineEditPath->setText(c.path ? QString::fromUtf8(c.path) : repo->path());
        // Created anew for each case, so the exact comparisons below see only the lines of one
        // call, and one extra line is enough to fail.
        LogCapture capture;
        explorer->ammendMessage(c.message, c.author, c.email);
        EXPECT_EQ(capture.info(), c.info);
        EXPECT_EQ(capture.warning(), c.warning);
    }
    // Checked after the loop, so it covers all the cases: a refused request shows no box.
    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(repo->head(), head);
}

TEST_F(AmendTest, AmendWithoutCommitsFailsWithAWarningBox)
{
    // The repository exists but has no commit, so HEAD points at a branch that is not there yet.
    LogCapture capture;
    EXPECT_FALSE(explorer->amendCommit("A", "a@example.com", "m"));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(prompts.shown[0].text, "Failed to amend the last commit.");
    EXPECT_THAT(capture.info(), Contains("Failed to get commit from HEAD\n"));
    EXPECT_EQ(explorer->repoDepth, 0);
}

TEST_F(AmendTest, UndoKeepsTheUndoneChangesStagedAndRefusesTheRootCommit)
{
    repo->file("a.txt", "one\n").commitAll("first");
    const QString first = repo->head();
    // One changed and one new file, so the undo has to bring back both kinds of staged entry.
    repo->file("a.txt", "two\n").file("b.txt", "new\n").commitAll("second");

    LogCapture undone;
    explorer->undoCommit();
    // The undo starts a refresh; its closing log line can be relied on only after this wait.
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    EXPECT_THAT(undone.info(), Contains(HasSubstr("Total update() took ")));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Undo Commit");
    EXPECT_EQ(prompts.shown[0].text, "The last commit has been successfully undone.");
    EXPECT_EQ(repo->head(), first);
    EXPECT_EQ(porcelain(), "M  a.txt\nA  b.txt");
    // ":a.txt" names the copy in the index. It still holds "two" although HEAD is back at the
    // commit with "one".
    EXPECT_EQ(git({"show", ":a.txt"}), "two");

    // HEAD is now the root commit.
    git({"reset", "-q", "--hard"});
    DebugCapture debug;
    LogCapture refused;
    explorer->undoCommit();
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    // A refused undo must not refresh, so the line seen after the successful undo has to be
    // missing here.
    EXPECT_THAT(refused.info(), Not(Contains(HasSubstr("Total update() took "))));
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].icon, QMessageBox::Warning);
    EXPECT_EQ(prompts.shown[1].text, "Failed to undo the last commit.");
    EXPECT_EQ(repo->head(), first);
    EXPECT_THAT(debug.lines(), Contains("Error: No parent commit found. Cannot undo the commit."));
    EXPECT_EQ(explorer->repoDepth, 0);
}

TEST_F(AmendTest, ResetHardRestoresHeadButKeepsUntrackedFiles)
{
    repo->file("a.txt", "one\n").file("b.txt", "bee\n").commitAll("first");
    const QString head = repo->head();
    // Sets up three states at once: a.txt changed but not staged, b.txt changed and staged,
    // new.txt unknown to git. The reset must revert the first two and leave the third.
    repo->file("a.txt", "changed\n").file("b.txt", "staged\n").stage({"b.txt"}).file("new.txt", "untracked\n");

    LogCapture capture;
    // Queued before the call, because the question is asked and answered inside resetHard().
    prompts.answer(QMessageBox::Yes);
    explorer->resetHard();
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    // The confirmation is the only box; a successful reset reports through the log.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Reset");
    EXPECT_EQ(repo->head(), head);
    EXPECT_EQ(porcelain(), "?? new.txt");
    EXPECT_EQ(brantel::explorer::test::readFile(repo->path() + "/a.txt"), "one\n");
    EXPECT_THAT(capture.info(), Contains("reset --hard\n"));
    EXPECT_THAT(capture.info(), Contains(HasSubstr("Total update() took ")));
    EXPECT_EQ(explorer->repoDepth, 0);
}

TEST_F(AmendTest, ResetHardWithoutCommitsOrInRemoteModeChangesNothing)
{
    // With no commit there is nothing to reset to, so the staged file must survive as it is.
    repo->file("a.txt", "staged\n").stage({"a.txt"});
    {
        LogCapture capture;
        explorer->resetHard();
        ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
        EXPECT_THAT(capture.warning(), Contains(HasSubstr("from repository head")));
        EXPECT_THAT(capture.info(), Not(Contains(HasSubstr("Total update() took "))));
        EXPECT_EQ(porcelain(), "A  a.txt");
        EXPECT_EQ(explorer->repoDepth, 0);
        EXPECT_EQ(explorer->repository, nullptr);
    }
    repo->commitAll("first");
    repo->file("a.txt", "changed\n");
    explorer->isRemoteMode = true;
    LogCapture capture;
    explorer->resetHard();
    // No box has been recorded since the start of the test, so the reset without commits did not
    // ask for confirmation either.
    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(capture.info(), (std::vector<std::string>{"reset --hard\n", "TODO implement skellan reset --hard\n"}));
    // The single space marks the change as unstaged, so the working copy still differs from the
    // commit.
    EXPECT_EQ(porcelain(), "M a.txt");
}

TEST_F(AmendTest, UnstageNewFileRefusesUnsafeAndNotNewPaths)
{
    repo->file("tracked.txt", "one\n").commitAll("first");
    // Staged, but as a change to a file that HEAD already has, so it does not count as newly
    // added.
    repo->file("tracked.txt", "two\n").stage({"tracked.txt"});
    struct Case {
        QString path;
        QString error;
    };
    // "sub/../tracked.txt" would resolve to a file inside the repository and is refused all the
    // same, so the path is judged by its parts and not by where it ends up. The error quotes the
    // path exactly as given, including the spaces around "./".
    const std::vector<Case> cases = {
        {"../outside.txt", "Refusing to unstage unsafe path: ../outside.txt"},
        {"sub/../../outside.txt", "Refusing to unstage unsafe path: sub/../../outside.txt"},
        {"sub/../tracked.txt", "Refusing to unstage unsafe path: sub/../tracked.txt"},
        {"/etc/passwd", "Refusing to unstage unsafe path: /etc/passwd"},
        {"", "Refusing to unstage unsafe path: "},
        {"  ./  ", "Refusing to unstage unsafe path:   ./  "},
        {"tracked.txt", "'tracked.txt' is not staged as a newly added file."},
        {"missing.txt", "'missing.txt' is not staged as a newly added file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The old text shows that the function replaces the message instead of adding to it.
        QString error = QStringLiteral("stale");
        EXPECT_FALSE(brantel::explorer::unstageNewFile(repo->path(), c.path, error));
        EXPECT_EQ(error, c.error);
    }
    QString error;
    EXPECT_FALSE(brantel::explorer::unstageNewFile(dir.path() + "/nothing", "a.txt", error));
    EXPECT_THAT(error.toStdString(), HasSubstr("Failed to open repository: "));
    // The staged change is still there after all the refusals.
    EXPECT_EQ(porcelain(), "M  tracked.txt");
}

TEST_F(AmendTest, UnstageActionAsksAndLeavesTheFileUntrackedOnDisk)
{
    repo->file("a.txt", "one\n").commitAll("first");
    // A backslash is part of a Linux file name, never a separator.
    repo->file("new.txt", "n\n").file("dir/we\\ird.txt", "w\n").stage();

    // Either condition is enough for a refusal: the first call names a folder, and the second
    // passes false for a file that really is staged.
    explorer->unstageTreeItem("dir", true, true);
    explorer->unstageTreeItem("new.txt", false, false);
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].title, "Unstage unavailable");
    EXPECT_EQ(prompts.shown[1].text, "Unstage is only available for staged files in the local working tree.");

    explorer->unstageTreeItem("new.txt", true, false); // unscripted: the default No
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.shown[2].title, "Unstage File");
    EXPECT_EQ(prompts.shown[2].text,
              "Remove this newly added file from staging?\n\nnew.txt\n\nThe file will remain on disk.");
    // git puts quotes around such a name and doubles its backslash; the C++ literal doubles it
    // again, so four characters here stand for one in the file name.
    EXPECT_EQ(porcelain(), "A  \"dir/we\\\\ird.txt\"\nA  new.txt");

    LogCapture capture;
    // Each scripted answer serves one question, so it is queued again before each call.
    prompts.answer(QMessageBox::Yes);
    explorer->unstageTreeItem("new.txt", true, false);
    prompts.answer(QMessageBox::Yes);
    explorer->unstageTreeItem("dir/we\\ird.txt", true, false);
    EXPECT_THAT(capture.info(), Contains("Unstaged newly added file: new.txt\n"));
    EXPECT_THAT(capture.info(), Contains("Unstaged newly added file: dir/we\\ird.txt\n"));
    // With -uall git lists the file itself; without it, the untracked folder would be collapsed to
    // "dir/".
    EXPECT_EQ(git({"status", "--porcelain", "-uall"}), "?? \"dir/we\\\\ird.txt\"\n?? new.txt");
    EXPECT_TRUE(QFile::exists(repo->path() + "/new.txt"));

    // The file is no longer staged, yet the question still comes first; the failure is found only
    // after the user has agreed.
    prompts.answer(QMessageBox::Yes);
    explorer->unstageTreeItem("new.txt", true, false);
    ASSERT_EQ(prompts.shown.size(), 7); // two refusals, four questions, one failure
    EXPECT_EQ(prompts.shown.last().title, "Unstage failed");
    EXPECT_EQ(prompts.shown.last().icon, QMessageBox::Critical);
    EXPECT_EQ(prompts.shown.last().text, "'new.txt' is not staged as a newly added file.");
}

} // namespace
