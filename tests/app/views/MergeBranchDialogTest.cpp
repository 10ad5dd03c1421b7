/*
 * MergeBranchDialog is run against real repositories and the real git program, in a temporary home
 * whose .gitconfig gives the identity. A click on Merge first runs checks off the GUI thread
 * (isChecking), and only then may the merge process start, so the tests wait in the event loop for
 * one or both of these steps. ScriptedPrompts records the message boxes and answers the questions.
 * Hooks hold a merge open at a known point, so that closing the dialog, stopping git or killing
 * the program happens in the middle of it. Results are then read from the output pane and from git
 * itself.
 */
#include "MergeBranchDialog.h"

#include "AppTestSupport.h"
#include "BlockingStep.h"
#include "ChildProcessRun.h"
#include "CommitIdentity.h"
#include "GitExecutable.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SlowGit.h"
#include "BackgroundThreads.h"
#include "TempHome.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

#include <unistd.h>

using namespace brantel;
using brantel::test::RepoBuilder;
using brantel::views::MergeBranchDialog;

namespace {

class MergeBranchDialogTest : public ::testing::Test {
protected:
    // The home member exists already, so this configuration is in place before a test makes a
    // repository or a dialog.
    void SetUp() override {
        QFile config(home.path() + "/.gitconfig");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[user]\n\tname = Tester\n\temail = tester@example.test\n");
    }

    QStringList branchNames(const MergeBranchDialog& dialog) const {
        QStringList names;
        for (int i = 0; i < dialog.branchBox()->count(); ++i)
            names << dialog.branchBox()->itemText(i);
        return names;
    }

    // Clicks Merge and waits for git to end. The spy is connected before the click so that the
    // signal cannot be missed, and its wait runs the event loop, through which the checks' answer
    // arrives. A merge that is refused never sends the signal: the result is then false, after the
    // full 20 seconds.
    bool runMerge(MergeBranchDialog& dialog) {
        QSignalSpy finished(dialog.mergeProcess(), &ChildProcessRun::finished);
        dialog.onMergeClicked();
        return finished.wait(20000);
    }

    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(MergeBranchDialogTest, ListsOtherBranchesAndPreviewsTheExactCommand) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first").branch("feature").branch("zeta");
    MergeBranchDialog dialog(repo.path());
    // The checked-out branch, main, is not offered.
    EXPECT_EQ(branchNames(dialog), QStringList({"feature", "zeta"}));
    EXPECT_EQ(dialog.messageEditor()->toPlainText(), "Merge branch 'feature'");
    const QString start = resolveGitExecutable() + " -C " + repo.path() + " merge feature";
    // The message box starts with a message for the selected branch, and the preview puts it in
    // quotes.
    EXPECT_EQ(dialog.previewLabel()->text(), start + " -m \"Merge branch 'feature'\"");

    dialog.findChildren<QRadioButton*>().at(2)->click(); // squash
    // The spaces at the ends are trimmed in the preview and the inner quotes escaped.
    dialog.messageEditor()->setPlainText("  Take \"feature\"  ");
    EXPECT_EQ(dialog.previewLabel()->text(), start + " --squash -m \"Take \\\"feature\\\"\"");
    // The preview's message is one shell word that the shell gives back unchanged.
    for (const QString& typed : {QStringLiteral("Merge \"feature\" $(touch x) `id` \\ end"), QStringLiteral("it's")}) {
        dialog.messageEditor()->setPlainText(typed);
        const QString preview = dialog.previewLabel()->text();
        // Takes all that follows " -m ", whose length is 4.
        const QString word = preview.mid(preview.indexOf(" -m ") + 4);
        QProcess shell;
        shell.setWorkingDirectory(home.path());
        // The shell expands the word as it would for a user who pastes the command; printf %s adds
        // no line feed, so the output can be compared as it is.
        shell.start("sh", {"-c", "printf %s " + word});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), typed);
        // Had the shell run the $(touch x) in the message, the file would be here, in its working
        // directory.
        EXPECT_FALSE(QFile::exists(home.path() + "/x"));
    }
    // Choosing another branch replaces the message, even one typed by hand.
    dialog.branchBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog.messageEditor()->toPlainText(), "Merge branch 'zeta'");
    EXPECT_FALSE(dialog.mergeStarted());
}

TEST_F(MergeBranchDialogTest, MergeRunsGitAndReportsConflicts) {
    RepoBuilder repo(home.folder("repo"));
    // Both branches start from the same commit. Afterwards "clean" only adds a file, while "clash"
    // and main change the same line of a.txt, so the first merge succeeds and the second
    // conflicts.
    repo.file("a.txt", "base\n").commitAll("base").branch("clean").branch("clash");
    repo.checkout("clean").file("b.txt", "b\n").commitAll("clean change");
    repo.checkout("clash").file("a.txt", "theirs\n").commitAll("their change");
    repo.checkout("main").file("a.txt", "ours\n").commitAll("our change");

    test::ScriptedPrompts prompts;
    MergeBranchDialog dialog(repo.path());
    // The radio buttons are found by position: 0 is the default, 1 --no-ff and 2 --squash.
    dialog.findChildren<QRadioButton*>().at(1)->click(); // --no-ff
    dialog.branchBox()->setCurrentText("clean");
    ASSERT_TRUE(runMerge(dialog));
    EXPECT_TRUE(dialog.mergeStarted());
    // The pane lists the arguments as git receives them, so the message has no quotes here, unlike
    // in the preview.
    EXPECT_TRUE(dialog.outputPane()->toPlainText().startsWith("Executing: " + resolveGitExecutable() +
                                                              " -C " + repo.path() +
                                                              " merge clean --no-ff -m Merge branch"));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Merge branch 'clean'");
    EXPECT_TRUE(prompts.shown.isEmpty());

    dialog.branchBox()->setCurrentText("clash");
    ASSERT_TRUE(runMerge(dialog));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Merge Conflict");
    EXPECT_EQ(prompts.shown[0].text, "Merge conflicts detected. Please resolve them.");
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Warning);
    // MERGE_HEAD stays in place while a merge waits to be concluded, so the user can resolve the
    // conflict and commit.
    EXPECT_TRUE(QFile::exists(repo.path() + "/.git/MERGE_HEAD"));
}

TEST_F(MergeBranchDialogTest, AConflictLeavesGitsMergeStateAndTheExitCodeIsShown) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "base\n").commitAll("base").branch("clash");
    repo.checkout("clash").file("a.txt", "theirs\n").commitAll("their change");
    repo.checkout("main").file("a.txt", "ours\n").commitAll("our change");

    test::ScriptedPrompts prompts;
    MergeBranchDialog dialog(repo.path());
    // "clash" is the only other branch and so already selected; nothing has to be chosen first.
    ASSERT_TRUE(runMerge(dialog));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown[0].title, "Merge Conflict");
    EXPECT_TRUE(dialog.outputPane()->toPlainText().contains("CONFLICT"));
    EXPECT_TRUE(dialog.outputPane()->toPlainText().endsWith("git merge finished with exit code 1"));
    // "UU" is git's mark for a file changed on both sides and not yet resolved.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "UU a.txt");
    EXPECT_TRUE(repo.git({"status"}).contains("You have unmerged paths."));
}

// A pre-merge-commit hook of the repository's, for a merge that needs a merge commit.
void writeHook(const RepoBuilder& repo, const QByteArray& script) {
    QFile hook(repo.path() + "/.git/hooks/pre-merge-commit");
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write("#!/bin/sh\n" + script);
    hook.close();
    // Git passes over a hook that is not executable, and the tests that rely on it would then
    // check nothing.
    hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Gives main and side one commit each that the other lacks, in different files: the merge has no
// conflict but cannot be a fast-forward, so git makes a merge commit and runs the pre-merge-commit
// hook.
void divergedBranches(RepoBuilder& repo) {
    repo.file("a.txt", "a\n").commitAll("base").branch("side");
    repo.checkout("side").file("b.txt", "b\n").commitAll("side change");
    repo.checkout("main").file("c.txt", "c\n").commitAll("main change");
}

// git gets no input: a hook that reads it gets its end and the merge goes on.
TEST_F(MergeBranchDialogTest, AHookThatReadsInputGetsItsEnd) {
    RepoBuilder repo(home.folder("repo"));
    divergedBranches(repo);
    // At the end of the input, read fails and the hook exits with 0. A line of input would make it
    // exit with 1, which stops the merge, and an input left open would hold it until the wait runs
    // out.
    writeHook(repo, "if read answer; then exit 1; fi\nexit 0\n");
    test::ScriptedPrompts prompts;
    MergeBranchDialog dialog(repo.path());
    ASSERT_TRUE(runMerge(dialog));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Merge branch 'side'");
    EXPECT_TRUE(dialog.outputPane()->toPlainText().endsWith("git merge finished with exit code 0"));
}

// Closing while git merges asks first; declined, the dialog stays; confirmed, git and its
// hook end, the dialog says so and closes.
TEST_F(MergeBranchDialogTest, CancelWhileGitMergesAsksThenEndsGit) {
    RepoBuilder repo(home.folder("repo"));
    divergedBranches(repo);
    // The output tells the test that the hook is running. The odd length of the sleep makes its
    // command line easy to find with pgrep later.
    writeHook(repo, "echo waiting\nsleep 117\n");

    test::ScriptedPrompts prompts;
    MergeBranchDialog dialog(repo.path());
    dialog.show();
    QSignalSpy finished(dialog.mergeProcess(), &ChildProcessRun::finished);
    dialog.onMergeClicked();
    // The process starts only after the checks, so asking isRunning straight after the click would
    // be too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isChecking(); }, 60000));
    ASSERT_TRUE(dialog.mergeProcess()->isRunning());
    // git passes a hook's output on through its standard error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outputPane()->toPlainText().contains("waiting"); }, 20000))
        << "the hook runs";

    // The answer has to be set before reject(), which asks its question while it runs.
    prompts.answer(int(QMessageBox::No));
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Merge Branch");
    EXPECT_TRUE(prompts.shown[0].text.contains("still running"));

    prompts.answer(int(QMessageBox::Yes));
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.mergeProcess()->isRunning());
    EXPECT_TRUE(dialog.outputPane()->toPlainText().contains("git merge was stopped"));
    // Two questions, one for each reject, and then the notice that git was stopped.
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_TRUE(prompts.shown[2].text.contains("git merge was stopped"));
    // The tip of main is still its own commit: the stopped merge made none.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "main change");
    QProcess pgrep;
    pgrep.start("pgrep", {"-f", "sleep 117"});
    ASSERT_TRUE(pgrep.waitForFinished(10000));
    // pgrep exits with 1 when no process matches, so the hook's sleep did not live on as an
    // orphan.
    EXPECT_EQ(pgrep.exitCode(), 1) << "the hook ended with git: " << pgrep.readAllStandardOutput().constData();
}

// The program killed (SIGKILL to its whole process group) while git merges: git, in a session
// of its own and with no pipe to die of, finishes the merge as if nothing had happened: the merge
// commit is made and its merge state cleared.
TEST_F(MergeBranchDialogTest, AKilledProgramsMergeFinishesOnItsOwn) {
    RepoBuilder repo(home.folder("repo"));
    divergedBranches(repo);
    // Holds the merge inside its hook until release() is called, so the kill surely falls in the
    // middle of the merge.
    const test::BlockingStep hook(home.path() + "/steps", "pre-merge-commit", "true");
    ASSERT_TRUE(QFile::copy(hook.path(), repo.path() + "/.git/hooks/pre-merge-commit"));
    QFile::setPermissions(repo.path() + "/.git/hooks/pre-merge-commit",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The dialog runs in a program of its own here, since killing it must not end the tests.
    QProcess driver;
    driver.setProgram(test::programDir() + "/brantel_merge_driver");
    driver.setArguments({repo.path()});
    // Run in the child before the program starts: setsid makes it the leader of a new process
    // group whose id is its process id. The kill below can then name that group without reaching
    // the test program.
    driver.setChildProcessModifier([] { ::setsid(); });
    driver.start();
    ASSERT_TRUE(driver.waitForStarted(10000));
    ASSERT_TRUE(hook.waitStarted()) << driver.readAllStandardError().toStdString();
    // A negative id sends the signal to the whole group, which takes in children that did not
    // leave it.
    ASSERT_EQ(::kill(-static_cast<pid_t>(driver.processId()), SIGKILL), 0);
    ASSERT_TRUE(driver.waitForFinished(10000));
    // Only after the driver is gone may the hook go on; what git does from here on, it does
    // without its parent.
    hook.release();
    // Both conditions are polled, because git is no child of this test and its end cannot be
    // waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(repo.path() + "/.git/MERGE_HEAD") &&
                                             repo.git({"log", "-1", "--format=%s"}) == "Merge branch 'side'"; },
                                30000))
        << repo.git({"status"}).toStdString();
    EXPECT_EQ(repo.git({"rev-list", "--count", "--merges", "HEAD"}), "1");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

// git ends on its own while the Stop question is open (a real box runs events meanwhile): the
// dialog reports git's outcome, not a stop that never happened.
TEST_F(MergeBranchDialogTest, GitEndingWhileStopIsAskedReportsItsOwnOutcome) {
    RepoBuilder repo(home.folder("repo"));
    divergedBranches(repo);
    // The hook loops until this file exists, which lets the test choose the moment at which git
    // ends.
    const QString go = home.path() + "/go";
    writeHook(repo, "echo waiting\nwhile [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done\nexit 0\n");

    test::ScriptedPrompts prompts;
    MergeBranchDialog dialog(repo.path());
    dialog.show();
    dialog.onMergeClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isChecking(); }, 60000));
    ASSERT_TRUE(dialog.mergeProcess()->isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outputPane()->toPlainText().contains("waiting"); }, 20000));
    // Runs while the question is open: it lets the hook go and waits until git has ended, so the
    // Yes arrives when there is nothing left to stop.
    prompts.onMessage = [&](const test::ScriptedPrompts::Shown& shown) {
        // The notice shown afterwards also comes through here and must pass without another wait.
        if (!shown.text.contains("still running"))
            return;
        // Opening the temporary QFile for writing creates the empty file; it is closed again at
        // the end of the statement.
        QFile(go).open(QIODevice::WriteOnly);
        ASSERT_TRUE(dialog.mergeProcess()->waitForFinished(20000));
    };
    prompts.answer(int(QMessageBox::Yes));
    dialog.reject();

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Merge branch 'side'");
    const QString output = dialog.outputPane()->toPlainText();
    EXPECT_FALSE(output.contains("git merge was stopped")) << output.toStdString();
    EXPECT_TRUE(output.contains("git merge finished with exit code 0")) << output.toStdString();
    // The question and the notice, and no message about a stop.
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].text, "git merge finished before it could be stopped.");
}

// With no identity at all, neither the program's nor git's, a merge that would commit is refused
// before git runs (a squash too: git asks for one); a fast-forward and a branch already merged
// make no commit and run, unless git's configuration turns the fast-forward into a merge commit.
TEST_F(MergeBranchDialogTest, WithoutAnyIdentityOnlyAMergeThatWouldCommitIsRefused) {
    {
        // git makes up no identity either.
        QFile config(home.path() + "/.gitconfig");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // Replaces the identity that SetUp wrote. With useConfigOnly, git does not derive a name
        // and address from the user and host names.
        config.write("[user]\n\tuseConfigOnly = true\n");
    }
    // "old" stays at the first commit, so main already contains it; "side" is one commit ahead,
    // and main has a commit of its own only in the diverged rows. Options of branch.main count
    // because main is checked out, those of branch.side do not. In "--no-ff --ff" the last one
    // wins, and it also overrides merge.ff, so that row fast-forwards.
    const struct {
        const char* name;
        int strategy; // the radio button: default, --no-ff, --squash
        bool diverged;
        const char* branch;
        bool runs;
        QStringList config; // key, value, ...: the repository's own git configuration
    } rows[] = {
        {"default, fast-forward", 0, false, "side", true, {}},
        {"default, already merged", 0, true, "old", true, {}},
        {"default, diverged", 0, true, "side", false, {}},
        {"no-ff, fast-forward", 1, false, "side", false, {}},
        {"squash, fast-forward", 2, false, "side", true, {}},
        {"squash, diverged", 2, true, "side", false, {}},
        {"merge.ff false, fast-forward", 0, false, "side", false, {"merge.ff", "false"}},
        {"merge.ff false, already merged", 0, true, "old", true, {"merge.ff", "false"}},
        {"merge.ff only, fast-forward", 0, false, "side", true, {"merge.ff", "only"}},
        {"mergeoptions no-ff, fast-forward", 0, false, "side", false, {"branch.main.mergeoptions", "--no-ff"}},
        {"mergeoptions ff over merge.ff false", 0, false, "side", true,
         {"merge.ff", "false", "branch.main.mergeoptions", "--no-ff --ff"}},
        {"another branch's mergeoptions", 0, false, "side", true, {"branch.side.mergeoptions", "--no-ff"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A repository for each row, since a merge that runs would change the history for the
        // next.
        RepoBuilder repo(home.folder(QString::fromLatin1(row.name).replace(QLatin1Char(' '), QLatin1Char('_'))));
        repo.file("a.txt", "a\n").commitAll("first").branch("old").branch("side");
        repo.checkout("side").file("b.txt", "b\n").commitAll("side change").checkout("main");
        if (row.diverged)
            repo.file("c.txt", "c\n").commitAll("main change");
        // Goes through the list two at a time, as key and value; an empty list sets nothing.
        for (qsizetype i = 0; i + 1 < row.config.size(); i += 2)
            repo.git({"config", row.config[i], row.config[i + 1]});
        const QString before = repo.head();
        test::ScriptedPrompts prompts;
        MergeBranchDialog dialog(repo.path());
        dialog.findChildren<QRadioButton*>().at(row.strategy)->click();
        dialog.branchBox()->setCurrentText(row.branch);
        if (row.runs) {
            ASSERT_TRUE(runMerge(dialog));
            EXPECT_TRUE(dialog.outputPane()->toPlainText().contains("git merge finished with exit code 0"))
                << dialog.outputPane()->toPlainText().toStdString();
            EXPECT_TRUE(prompts.shown.isEmpty());
        } else {
            // Not runMerge: git never starts, so the finished signal would not come. The end of
            // the checks is what to wait for.
            dialog.onMergeClicked();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isChecking(); }, 60000));
            EXPECT_FALSE(dialog.mergeStarted());
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown[0].title, "Merge Branch");
            EXPECT_EQ(prompts.shown[0].text, missingCommitIdentityText());
            // The refusal left main where it was.
            EXPECT_EQ(repo.head(), before);
        }
        // Holds for refused and for run rows alike: a fast-forward, a squash and an already merged
        // branch add no merge commit.
        EXPECT_EQ(repo.git({"rev-list", "--merges", "--count", "HEAD"}), "0");
        EXPECT_FALSE(QFile::exists(repo.path() + "/.git/MERGE_HEAD"));
    }
}

// A Merge click's checks (git var for the identity, git merge-base) may take seconds on a slow
// file system: the click returns at once and the checks go on off the GUI thread; their answer
// reaches the dialog when they end, and never a dialog closed meanwhile.
TEST_F(MergeBranchDialogTest, MergeChecksRunOffTheGuiThreadIntoAGuardedContinuation) {
    RepoBuilder repo(home.folder("repo"));
    divergedBranches(repo);
    loadSettingsStores();
    // Makes git's "var" command slow, which is the check for the identity.
    test::SlowGit slow(home.folder("slow"), {"var"}, 2);
    test::ScriptedPrompts prompts;
    {
        MergeBranchDialog dialog(repo.path());
        QElapsedTimer clock;
        clock.start();
        dialog.onMergeClicked();
        // Well below the time the checks take, so a click that ran them itself would exceed it;
        // isChecking shows that they are still under way.
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_TRUE(dialog.isChecking());
        // A second click during the checks must not start another round; the count of boxes below
        // proves it.
        dialog.onMergeClicked();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isChecking(); }, 60000));
        // git var fails after its wait: no identity, and the diverged branch needs a commit.
        ASSERT_EQ(prompts.shown.size(), 1) << "one click's answer, the second click waited for it";
        EXPECT_EQ(prompts.shown[0].title, "Merge Branch");
        EXPECT_FALSE(dialog.mergeStarted());
    }
    // On the heap, so that it can be destroyed while its checks are still running.
    auto* closed = new MergeBranchDialog(repo.path());
    closed->onMergeClicked();
    delete closed;
    ASSERT_TRUE(Vantorel::BackgroundThreads::waitForAll(std::chrono::seconds(60)));
    // The threads have ended, but an answer they posted to the GUI thread would still be queued;
    // it is delivered here, before the count is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown.size(), 1) << "the closed dialog gets no answer";
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "main change");
}

// With main as the only branch there is nothing to choose, so the preview shows the hint instead
// of a command and a click brings up the same words as an error.
TEST_F(MergeBranchDialogTest, NothingToMergeRunsNothing) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    test::ScriptedPrompts prompts;
    MergeBranchDialog dialog(repo.path());
    EXPECT_TRUE(branchNames(dialog).isEmpty());
    EXPECT_EQ(dialog.previewLabel()->text(), "Please select a branch to merge.");
    dialog.onMergeClicked();
    // Checked directly after the click: with no branch selected, the refusal comes at once and no
    // background check has to be awaited.
    EXPECT_FALSE(dialog.mergeStarted());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Error");
    EXPECT_EQ(prompts.shown[0].text, "Please select a branch to merge.");
}

} // namespace
