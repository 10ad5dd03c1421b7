/*
 * Runs the stash functions against real repositories in a temporary folder and compares the
 * outcome with what the git command line and the files on disk show. The earlier tests call the
 * free functions with a repository path; the later ones drive a Corvane window, which works on the
 * path typed into its line edit. Stash indexes count from the newest entry, while the reflog file
 * lists the oldest first, so the rename tests translate between the two. Where a window test goes
 * on to use git or the file tree after a pop, it first waits for the window's refreshes to end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTemporaryDir>

#include <git2.h>

#include <string>
#include <vector>

#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "Stash.h"
#include "TempHome.h"

namespace {

using brantel::explorer::Stash;
using brantel::explorer::test::LogCapture;
using brantel::explorer::test::readFile;
using brantel::test::RepoBuilder;
using ::testing::Contains;
using ::testing::HasSubstr;
using Vantorel::Str;

// Gives each test its own repository with one commit, in which a.txt holds "base". The expected
// texts rely on the branch being main and on that commit's subject, "first".
class StashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs git in a
        // folder that was never created.
        ASSERT_TRUE(dir.isValid());
        repo = std::make_unique<RepoBuilder>(dir.path() + QStringLiteral("/repo"));
        // libgit2 takes the stasher from the repository's configuration.
        git({"config", "user.name", "Stash Tester"});
        git({"config", "user.email", "stash@example.com"});
        repo->file("a.txt", "base\n").commitAll("first");
        // The same folder as repo->path(), in the string type the stash functions take.
        path = Str(repo->path().toUtf8().constData());
    }

    // The output comes back without its surrounding white space, so expected texts carry no final
    // line feed.
    QString git(const QStringList& arguments) const { return repo->git(arguments); }
    // Returns one formatted line per stash, newest first, so position i in the list is stash@{i}.
    // The default format %gs is the reflog message, which is what a rename changes.
    QStringList stashList(const QString& format = QStringLiteral("%gs")) const
    {
        const QString out = git({"stash", "list", "--format=" + format});
        // Splitting an empty string would give a list with one empty entry, and a repository
        // without stashes would then seem to have one.
        return out.isEmpty() ? QStringList() : out.split('\n');
    }
    // Git keeps the stash list in this reflog: one line per stash, the message after a tab, the
    // newest last.
    QString reflogPath() const { return repo->path() + QStringLiteral("/.git/logs/refs/stash"); }
    // Three stashes made by real git, oldest "one".
    void makeThreeStashes()
    {
        for (const char* message : {"one", "two", "three"}) {
            // Each stash needs a change of its own, since git stashes nothing in an unchanged work
            // tree. The content equals the message, so a.txt later tells which stash was applied.
            repo->file("a.txt", QByteArray(message) + "\n");
            git({"stash", "push", "-q", "-m", message});
        }
    }

    brantel::test::TempHome home;
    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    Str path;
};

TEST_F(StashTest, CreatedStashesAreListedAsGitListsThem)
{
    const QString head = repo->head();
    repo->file("a.txt", "first change\n").file("untracked.txt", "stays\n");
    ASSERT_TRUE(brantel::explorer::createStash(path, "first stash"));
    EXPECT_EQ(git({"status", "--porcelain"}), "?? untracked.txt");
    // The first stash came from an unstaged change, this one from a staged change; both must be
    // taken.
    repo->file("a.txt", "second change\n").stage({"a.txt"});
    ASSERT_TRUE(brantel::explorer::createStash(path, "second stash"));
    // Only untracked.txt is left now, and an untracked file does not count as something to stash.
    EXPECT_FALSE(brantel::explorer::createStash(path, "nothing to stash"));

    // Starts after the stashes are made, so that the count of two below covers the listing's own
    // messages, one for each stash.
    LogCapture capture;
    const std::vector<Stash> stashes = brantel::explorer::readStashList(path);
    // The fields are commit, reflog message, parents, committer name and committer email. The
    // split on '|' below works because none of the messages holds that character.
    const QStringList expected = stashList(QStringLiteral("%H|%gs|%P|%cn|%ce"));
    ASSERT_EQ(expected.size(), 2);
    ASSERT_EQ(stashes.size(), 2u);
    for (size_t i = 0; i < stashes.size(); ++i) {
        SCOPED_TRACE(i);
        const Stash& entry = stashes[i];
        EXPECT_EQ(entry.index, static_cast<int>(i));
        const QStringList fields = expected[static_cast<int>(i)].split('|');
        EXPECT_EQ(entry.stashId, fields[0].toStdString());
        EXPECT_EQ(entry.commitId, entry.stashId);
        EXPECT_EQ(entry.message, fields[1].toStdString());
        EXPECT_EQ(entry.parentCommitId, head.toStdString());
        // A stash commit has more than one parent, and %P separates them with spaces. The first is
        // the commit that was HEAD, which is what parentCommitId must hold.
        EXPECT_EQ(fields[2].split(' ').value(0), head);
        EXPECT_EQ(entry.committerName, "Stash Tester");
        EXPECT_EQ(entry.committerEmail, "stash@example.com");
        EXPECT_THAT(entry.commitMessage, HasSubstr(i == 0 ? "second stash" : "first stash"));
    }
    EXPECT_THAT(stashes[0].message, HasSubstr("second stash"));
    ASSERT_EQ(capture.info().size(), 2u);
    EXPECT_THAT(capture.info()[0], HasSubstr("Stash Index: 0\n" + stashes[0].message + "\nStash ID: " +
                                           stashes[0].stashId + "\nCommit ID: " + stashes[0].commitId +
                                           "\nHead Commit ID: " + head.toStdString() + "\n"));
    EXPECT_THAT(capture.info()[0], HasSubstr("Committer Email: stash@example.com\n" + std::string(29, '-') + "\n"));

    // A path without a repository gives an empty list instead of a failure.
    EXPECT_TRUE(brantel::explorer::readStashList(Str((dir.path() + "/none").toUtf8().constData())).empty());
}

TEST_F(StashTest, ApplyKeepsDropDeletesAndPopDoesBoth)
{
    makeThreeStashes();
    ASSERT_EQ(stashList(), (QStringList{"On main: three", "On main: two", "On main: one"}));

    // Index 1 is the middle stash, "two". The list still has three entries afterwards, as applying
    // does not drop.
    EXPECT_TRUE(brantel::explorer::applyStash(path, 1));
    EXPECT_EQ(readFile(repo->path() + "/a.txt"), "two\n");
    EXPECT_EQ(stashList().size(), 3);
    // Takes the applied change out again, because the pop further down would be refused over a
    // local change to a.txt.
    git({"checkout", "-q", "--", "a.txt"});

    // Dropping the newest renumbers the rest: "two" moves from 1 to 0 and "one" from 2 to 1. That
    // is why the pop at index 1 below brings back "one".
    EXPECT_TRUE(brantel::explorer::dropStash(path, 0));
    EXPECT_EQ(stashList(), (QStringList{"On main: two", "On main: one"}));
    EXPECT_FALSE(brantel::explorer::dropStash(path, 7));
    EXPECT_FALSE(brantel::explorer::applyStash(path, 7));

    brantel::explorer::popStashAt(path, 1);
    EXPECT_EQ(readFile(repo->path() + "/a.txt"), "one\n");
    EXPECT_EQ(stashList(), (QStringList{"On main: two"}));

    // A stash that would overwrite a local change is neither applied nor dropped.
    repo->file("a.txt", "local edit\n");
    brantel::explorer::popStashAt(path, 0);
    EXPECT_EQ(stashList(), (QStringList{"On main: two"}));
    EXPECT_EQ(readFile(repo->path() + "/a.txt"), "local edit\n");
}

// The toolbar's Stash resets the work tree, so nothing may be missing from what it keeps: a file
// the index no longer tracks (taken out with rm --cached, then edited) that HEAD writes back is
// in the stash, and `git stash apply --index` gives it back with the other changes.
TEST_F(StashTest, AStashKeepsTheFileAResetWritesOver)
{
    repo->file("b.txt", "base\n").file("c.txt", "base\n").commitAll("second");
    repo->file("a.txt", "staged\n").stage({"a.txt"}).file("b.txt", "unstaged\n");
    // Leaves c.txt on disk but out of the index, so status shows it twice: as a staged removal and
    // as an untracked file.
    git({"rm", "-q", "--cached", "c.txt"});
    repo->file("c.txt", "mine, untracked now\n");
    const QString before = git({"status", "--porcelain"});

    ASSERT_TRUE(brantel::explorer::createStash(path, Str("kept")));
    EXPECT_EQ(git({"status", "--porcelain"}), QString());
    // The reset wrote HEAD's version over the edited file, so the stash now holds the sole copy of
    // the edit.
    EXPECT_EQ(readFile(repo->path() + "/c.txt"), "base\n");
    EXPECT_EQ(git({"show", "stash@{0}:c.txt"}), "mine, untracked now");

    // Applied with real git, which shows that the stash has the form git expects, including the
    // index part that --index restores. Going through runGit keeps the exit code and the error
    // text for the failure message.
    const brantel::test::GitOutput applied = brantel::test::runGit(repo->path(), {"stash", "apply", "--index"});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    EXPECT_EQ(readFile(repo->path() + "/c.txt"), "mine, untracked now\n");
    EXPECT_EQ(git({"status", "--porcelain"}), before);
}

TEST_F(StashTest, RewriteChangesOnlyTheChosenReflogLine)
{
    makeThreeStashes();
    const std::string before = readFile(reflogPath());
    const QStringList beforeLines = QString::fromStdString(before).split('\n');
    ASSERT_EQ(beforeLines.size(), 4); // three lines and the empty piece after the final line feed

    const QFile::Permissions permissions = QFile::permissions(reflogPath());
    LogCapture capture;
    // The ends are trimmed, and the carriage return and the line feed inside each become one
    // space, hence the two spaces in "new  name". A raw line feed would split the reflog entry in
    // two.
    ASSERT_TRUE(brantel::explorer::rewriteStashMessage(path, 0, "  new\r\nname  "));
    // Replaced through a temporary file, with the old file's permissions and nothing left beside it.
    EXPECT_EQ(QFile::permissions(reflogPath()), permissions);
    EXPECT_EQ(QDir(repo->path() + "/.git/logs/refs").entryList(QDir::Files), QStringList{"stash"});
    EXPECT_THAT(capture.info(), Contains("Updated stash message for stash 0: new  name\n"));
    const std::string after = readFile(reflogPath());
    const QStringList afterLines = QString::fromStdString(after).split('\n');
    ASSERT_EQ(afterLines.size(), 4);
    EXPECT_EQ(afterLines[0], beforeLines[0]);
    EXPECT_EQ(afterLines[1], beforeLines[1]);
    // Stash 0 of three is the last reflog line, at position 2. Everything before the tab, the two
    // object ids and the identity, must stay as it was; only the message after it changes.
    EXPECT_EQ(afterLines[2], beforeLines[2].section('\t', 0, 0) + "\tnew  name");
    EXPECT_EQ(afterLines[3], "");
    EXPECT_EQ(stashList(), (QStringList{"new  name", "On main: two", "On main: one"}));

    // The other end of the range: stash 2 of three is the first line of the file.
    ASSERT_TRUE(brantel::explorer::rewriteStashMessage(path, 2, "oldest"));
    EXPECT_EQ(stashList(), (QStringList{"new  name", "On main: two", "oldest"}));
}

TEST_F(StashTest, RewriteKeepsAMissingFinalLineFeedMissing)
{
    makeThreeStashes();
    std::string content = readFile(reflogPath());
    // Removes the line feed that ends the last line, the one for the newest stash.
    content.pop_back();
    {
        // The inner block closes the file, and so flushes it, before the rename reads it.
        QFile out(reflogPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content.data(), static_cast<qint64>(content.size()));
    }
    ASSERT_TRUE(brantel::explorer::rewriteStashMessage(path, 1, "middle"));
    const std::string after = readFile(reflogPath());
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after.back(), '\n');
    // git itself skips a last reflog line without its line feed, so the file is read directly.
    const QStringList lines = QString::fromStdString(after).split('\n');
    // Three pieces instead of four: without a final line feed there is no empty piece at the end.
    // Stash 1 is the middle line either way, so a missing line feed must not shift the count.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("\tOn main: one"));
    EXPECT_TRUE(lines[1].endsWith("\tmiddle"));
    EXPECT_TRUE(lines[2].endsWith("\tOn main: three"));
    EXPECT_EQ(after.substr(0, after.find('\n')), content.substr(0, content.find('\n')));
}

TEST_F(StashTest, RewriteRefusesBadRequestsAndLeavesTheReflogAlone)
{
    makeThreeStashes();
    const std::string before = readFile(reflogPath());
    struct Case {
        int index;
        const char* message;
        const char* warning;
    };
    // With three stashes, 5 is past the end, and -1 and the empty message are turned down as
    // invalid requests. The last message is not empty as passed, but nothing is left of it after
    // trimming, so it gets a warning of its own.
    const std::vector<Case> cases = {
        {5, "x", "Cannot update stash message; stash index is out of range: 5\n"},
        {-1, "x", "Invalid stash message update request.\n"},
        {0, "", "Invalid stash message update request.\n"},
        {0, " \r\n\t ", "Refusing to update stash with an empty message.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // A new capture for each case, so the comparison proves that exactly one warning was
        // logged.
        LogCapture capture;
        EXPECT_FALSE(brantel::explorer::rewriteStashMessage(path, c.index, c.message));
        EXPECT_EQ(capture.warning(), std::vector<std::string>{c.warning});
    }
    LogCapture capture;
    EXPECT_FALSE(brantel::explorer::rewriteStashMessage(Str((dir.path() + "/none").toUtf8().constData()), 0, "x"));
    EXPECT_THAT(capture.warning(), Contains(HasSubstr("Failed to open repository for stash message update: ")));
    // Compared once at the end, which covers all the refused calls above.
    EXPECT_EQ(readFile(reflogPath()), before);
}

TEST_F(StashTest, ExplorerStashesWithAWipMessageAndPopsTheNewest)
{
    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(repo->path());
    const QString head = repo->head();
    repo->file("a.txt", "work\n");

    LogCapture capture;
    explorer.stash();
    EXPECT_THAT(capture.info(), Contains("Created stash for repository: " + repo->path().toStdString() + "\n"));
    // The window makes up the message itself: the first eight digits of HEAD's id, then the
    // subject of its commit, "first".
    EXPECT_EQ(stashList(), (QStringList{"On main: WIP on " + head.left(8) + ": first"}));
    EXPECT_EQ(readFile(repo->path() + "/a.txt"), "base\n");
    EXPECT_EQ(explorer.repoDepth, 0);

    explorer.popStash();
    EXPECT_TRUE(stashList().isEmpty());
    EXPECT_EQ(readFile(repo->path() + "/a.txt"), "work\n");
}

// Unstash without a stash says so and changes nothing; a pop refreshes the explorer's views, so
// that its file list shows the popped change.
TEST_F(StashTest, ExplorerUnstashSaysWhenThereIsNoStashAndRefreshesAfterAPop)
{
    brantel::test::ScriptedPrompts prompts;
    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(repo->path());
    // Popped while the list is still empty; the box this shows is the one counted here and again
    // after the real pop.
    explorer.popStash();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Unstash");
    EXPECT_EQ(prompts.shown[0].text, "No stash to apply");
    EXPECT_EQ(git({"status", "--porcelain"}), QString());

    repo->file("a.txt", "work\n");
    explorer.stash();
    explorer.popStash();
    // The file tree is filled by a refresh that may still be running when popStash returns, so
    // reading it earlier could miss the row.
    ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    EXPECT_EQ(prompts.shown.size(), 1);
    // An unstaged change, " M a.txt" in git's own output, whose leading space is trimmed. A staged
    // one would read "M  a.txt", with two spaces.
    EXPECT_EQ(git({"status", "--porcelain"}), QString("M a.txt"));
    bool listed = false;
    for (QTreeWidgetItemIterator it(explorer.ui->treeWidget); *it; ++it)
        listed = listed || (*it)->text(0).contains("a.txt");
    EXPECT_TRUE(listed) << "the file list was refreshed after the pop";
}

// An Unstash libgit2 refuses names the files its reason means and what to do next; the step
// named works.
TEST_F(StashTest, ExplorerUnstashRefusedNamesTheFilesAndTheNextStep)
{
    brantel::test::ScriptedPrompts prompts;
    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(repo->path());
    repo->file("a.txt", "stashed\n");
    git({"stash", "push", "-q"});

    repo->file("a.txt", "mine\n");
    explorer.popStash();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Unstash");
    EXPECT_EQ(prompts.shown[0].text.toStdString(),
              "Failed to apply stash: 1 conflict prevents checkout (a.txt): the stash would overwrite your changes to "
              "them. Commit or stash those changes first, then try again.\nThe stash is kept.");
    EXPECT_EQ(readFile(repo->path() + "/a.txt"), "mine\n");
    // The refresh that follows a step may write the index back: git waits for it to end.
    ASSERT_TRUE(brantel::test::refreshesEnded(explorer));

    // Removes the conflicting edit, so that the next refusal can come only from the staged file.
    git({"checkout", "--", "a.txt"});
    // The stash does not touch b.txt; a staged change alone is enough for the refusal.
    repo->file("b.txt", "staged\n").stage({"b.txt"});
    // Forgets the first box, so that the count below is for this pop alone.
    prompts.shown.clear();
    explorer.popStash();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text.toStdString(),
              "Failed to apply stash: 1 uncommitted changes exist in the index (staged: b.txt). A stash applies only "
              "where nothing is staged: commit those changes, or unstage them (git restore --staged -- 'b.txt' keeps "
              "them in the work tree), then try again.\nThe stash is kept.");
    ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    // Follows the advice in the box. b.txt is not in HEAD, so it becomes an untracked file, and
    // the pop after it succeeds with b.txt still in the work tree.
    EXPECT_EQ(brantel::test::runGit(repo->path(), {"restore", "--staged", "--", "b.txt"}).exitCode, 0);
    prompts.shown.clear();
    explorer.popStash();
    ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    EXPECT_EQ(readFile(repo->path() + "/a.txt"), "stashed\n");
    EXPECT_EQ(stashList(), QStringList());
}

TEST_F(StashTest, ExplorerStashOnAnUnbornBranchStashesNothing)
{
    brantel::test::ScriptedPrompts prompts;
    // Has a staged file but no commit, so HEAD names a branch that does not exist yet and a stash
    // has no commit to build on.
    RepoBuilder unborn(dir.path() + QStringLiteral("/unborn"));
    unborn.file("a.txt", "staged\n").stage({"a.txt"});
    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(unborn.path());

    // Static because qInstallMessageHandler takes a plain function pointer: the lambda cannot
    // capture, and so can reach only variables of static lifetime. For the same reason it is
    // cleared before use, as it would keep its messages if the test ran again in the same process.
    static std::vector<std::string> debug;
    debug.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { debug.push_back(message.toStdString()); });
    explorer.stash();
    // Put back before the first check, so a fatal failure cannot leave the handler installed for
    // later tests.
    qInstallMessageHandler(previous);

    EXPECT_THAT(debug, Contains("Error: Unable to retrieve HEAD reference"));
    // The window says why nothing was stashed.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Stash");
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(prompts.shown[0].text.startsWith("Unable to retrieve HEAD reference: ")) << prompts.shown[0].text.toStdString();
    EXPECT_EQ(brantel::test::runGit(unborn.path(), {"stash", "list"}).out, "");
    // The staged file is still staged, so the refused stash did not touch the index.
    EXPECT_EQ(unborn.git({"status", "--porcelain"}), "A  a.txt");
    EXPECT_EQ(explorer.repoDepth, 0);
}

TEST_F(StashTest, ExplorerRenamesAStashAfterCheckingItsArguments)
{
    makeThreeStashes();
    Corvane explorer(nullptr, false);
    {
        LogCapture capture;
        // Called before the line edit has a path, which is what the first warning is about.
        explorer.updateStashMessage(0, "name");
        explorer.ui->lineEditPath->setText(repo->path());
        explorer.updateStashMessage(0, "   ");
        // Logs two warnings, so three calls give four: first the range check, in the same words
        // rewriteStashMessage uses, then the report that the update failed.
        explorer.updateStashMessage(9, "name");
        EXPECT_EQ(capture.warning(),
                  (std::vector<std::string>{"Cannot update stash message; repository path is empty.\n",
                                            "Cannot update stash message; message is empty.\n",
                                            "Cannot update stash message; stash index is out of range: 9\n",
                                            "Failed to update stash message for stash 9\n"}));
    }
    // Index 1 is "two"; the spaces around the new name are trimmed, and the neighbours keep their
    // messages.
    explorer.updateStashMessage(1, "  renamed  ");
    EXPECT_EQ(stashList(), (QStringList{"On main: three", "renamed", "On main: one"}));
}

} // namespace
