/*
 * Runs the pull dialog against real git repositories in a temporary home and checks the command it
 * builds, the text and status it shows and the state of the clone afterwards. The base fixture
 * leaves the clone one commit behind its origin, so a pull that worked shows as equal heads. A
 * dialog starts its pull from the constructor and goes on through the event loop, so settings and
 * identity must be in place before it is built, and a test waits for it before judging the result.
 * Derived fixtures hold git in the middle of a transfer or a checkout, or give the clone to
 * another user.
 */
#include "GitPullDialog.h"
#include "GitPullDialogForm.h"

#include "AppTestSupport.h"
#include "BlockingStep.h"
#include "CommitIdentity.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QElapsedTimer>

#include "BackgroundThreads.h"
#include "SlowGit.h"

#include <csignal>

#include <unistd.h>

using namespace brantel;
using brantel::test::RepoBuilder;

namespace {

class GitPullDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded before the identity is set, because setIdentity() writes into the Credentials
        // group of the loaded document.
        loadSettingsStores();
        // The identity a user types at the first start; without one a pull only fast-forwards.
        setIdentity("Pull Typist", "pull@typed.example");
        origin.file("a.txt", "a\n").commitAll("first");
        // Cloned between the two commits: the clone has a.txt, lacks b.txt and can be
        // fast-forwarded.
        test::runGit(home.path(), {"clone", "-q", origin.path(), clonePath});
        origin.file("b.txt", "b\n").commitAll("second");
    }

    // Holds the dialog's parameters. The dialog takes a pointer to them, so each test keeps the
    // returned object in a local declared before the dialog, which therefore outlives it.
    Vantorel::GameScript script(const QString& path) const
    {
        Vantorel::GameScript values;
        values.addString(Vantorel::Str("path"), path.toUtf8().constData());
        values.addString(Vantorel::Str("remote"), "origin");
        values.addString(Vantorel::Str("branch"), "main");
        return values;
    }

    // The document outlives the fixture, so the typed identity is cleared before another test can
    // meet it.
    void TearDown() override { credentialsDocument.clear(); }

    // Changes the loaded document in memory and saves nothing. Two empty strings stand for a user
    // without an identity.
    static void setIdentity(const char* name, const char* email)
    {
        credentialsDocument.getVar("Credentials")->get("name")->setString(name);
        credentialsDocument.getVar("Credentials")->get("email")->setString(email);
    }

    QString cloneHead() const { return test::runGit(clonePath, {"rev-parse", "HEAD"}).out.trimmed(); }

    // Waits until git's probes are back and the pull has started (or was refused).
    static void started(GitPullDialog& dialog)
    {
        // qWaitFor() keeps the event loop running, which the dialog needs to get on with its work;
        // a plain sleep would stall it. If the 60000 ms run out, the ASSERT leaves this helper but
        // not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isStarting(); }, 60000));
    }

    // Waits for the pull to end and the queued output to be shown.
    static void settle(GitPullDialog& dialog)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isCompleted(); }, 60000));
        QTest::qWait(100);
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    // The initialisers of origin and clonePath use home, so home has to stay declared above them.
    RepoBuilder origin{home.folder("origin")};
    QString clonePath = home.path() + "/clone";
};

TEST_F(GitPullDialogTest, BackgroundPullCompletesOnceAndFastForwards)
{
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
    // Attached after construction, so the count of one also shows that completion is not signalled
    // from inside the constructor.
    QSignalSpy completed(&dialog, &GitPullDialog::completed);
    settle(dialog);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(dialog.executionError(), QString());
    EXPECT_EQ(cloneHead(), origin.head());
    // The mode option is at index 3, after "-C", the path and "pull". Other tests read
    // arguments().at(3) for it.
    EXPECT_EQ(dialog.arguments(), (QStringList{"-C", clonePath, "pull", "--no-rebase", "origin", "main"}));
    EXPECT_TRUE(dialog.outputText().contains("Pull operation completed successfully."));
    EXPECT_TRUE(dialog.pullSucceeded());
    EXPECT_TRUE(prompts.shown.isEmpty());
    // The first start's "Bundled" is no choice of the user's: nothing is said of it.
    EXPECT_FALSE(dialog.outputText().contains("Bundled Git is selected")) << dialog.outputText().toStdString();
    // The status line shows the outcome, not "Running" under it.
    EXPECT_EQ(dialog.findChild<QLabel*>("label_status")->text(), QStringLiteral("Completed"));
}

// The dialog's own git runs (the version probe, the identity) may take seconds on a slow file
// system: the constructor returns at once and the pull starts when they are back; a dialog
// closed meanwhile starts nothing.
TEST_F(GitPullDialogTest, ProbesRunOffTheGuiThreadAndAClosedDialogStartsNothing)
{
    test::SlowGit slow(home.folder("slow"), {"--version"}, 2);
    Vantorel::GameScript values = script(clonePath);
    {
        QElapsedTimer clock;
        clock.start();
        GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
        // This bound has to stay below the delay that SlowGit puts on the version probe; otherwise
        // a constructor that waited for the probe could pass too.
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_FALSE(dialog.isCompleted());
        settle(dialog);
        EXPECT_TRUE(dialog.pullSucceeded()) << dialog.outputText().toStdString();
        EXPECT_EQ(cloneHead(), origin.head());
    }
    // The first pull brought the clone up to date. A new commit puts it behind again, so that a
    // stray pull would move its head.
    origin.file("c.txt", "c\n").commitAll("third");
    const QString before = cloneHead();
    // On the heap, so that it can be deleted at once, before the event loop has delivered any
    // probe result.
    auto* closed = new GitPullDialog(&values, nullptr, GitPullDialog::Background);
    delete closed;
    // Comparing heads right after the delete would prove little. The background threads have to
    // end first, and processEvents() then delivers what they queued, so a late start would have
    // had its chance.
    ASSERT_TRUE(Vantorel::BackgroundThreads::waitForAll(std::chrono::seconds(60)));
    QCoreApplication::processEvents();
    EXPECT_EQ(cloneHead(), before) << "the closed dialog pulled nothing";
}

// A remote or branch that begins with "-" never reaches git, where it would be an option.
TEST_F(GitPullDialogTest, DashNamesAreRefusedBeforeGitRuns)
{
    // If git took the name as an option, it would run touch and create this file. Its absence
    // shows that the option was not acted on.
    const QString marker = home.path() + "/ran";
    for (const char* key : {"remote", "branch"}) {
        SCOPED_TRACE(key);
        const QByteArray option = ("--upload-pack=touch " + marker).toUtf8();
        Vantorel::GameScript values;
        values.addString(Vantorel::Str("path"), clonePath.toUtf8().constData());
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address. In each round one of the two values is the bad name and the other stays valid.
        values.addString(Vantorel::Str("remote"), std::string(key) == "remote" ? option.constData() : "origin");
        values.addString(Vantorel::Str("branch"), std::string(key) == "branch" ? option.constData() : "main");
        GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
        settle(dialog);
        EXPECT_TRUE(dialog.executionError().contains("begins with `-` and is refused")) << dialog.executionError().toStdString();
        EXPECT_FALSE(dialog.pullSucceeded());
        EXPECT_FALSE(QFile::exists(marker));
        EXPECT_NE(cloneHead(), origin.head());
    }
}

TEST_F(GitPullDialogTest, FastForwardOnDivergedHistoryFails)
{
    settingsDocument.setString("pull_mode", Vantorel::Str("fast-forward"));
    RepoBuilder clone(clonePath);
    // Origin's second commit is missing here and this one is missing there, so the histories have
    // diverged and --ff-only cannot succeed.
    clone.file("c.txt", "c\n").commitAll("local");
    const QString before = cloneHead();
    Vantorel::GameScript values = script(clonePath);
    // git's last words come as it ends, too late for any read of its output but the last.
    QFile lastWords(home.path() + "/last-words-git");
    ASSERT_TRUE(lastWords.open(QIODevice::WriteOnly));
    // The wrapper runs the real git with the same arguments. It saves the status at once, since
    // echo would overwrite $?, and returns it at the end so that the dialog still sees git's own
    // failure.
    lastWords.write("#!/bin/sh\n'" + QFile::encodeName(QStandardPaths::findExecutable("git")) +
                    "' \"$@\"\nstatus=$?\necho 'the last words' >&2\nexit $status\n");
    // Closed before use: that writes out the buffered script, and Linux refuses to execute a file
    // that is still open for writing.
    lastWords.close();
    lastWords.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settingsDocument.setString("git_select", Vantorel::Str("Custom"));
    settingsDocument.setString("custom_git_path", Vantorel::Str(lastWords.fileName().toUtf8().constData()));
    // The refresh comes after the git settings are changed and before the dialog is built. The
    // same pair of steps undoes the choice further down.
    refreshGitSettingsSnapshot();
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
    // When it says it has ended, the dialog shows git's words above the verdict that points at them.
    QString atTheEnd;
    // Read inside the signal on purpose. settle() waits a little longer, so text read after it
    // could include words that arrived after completion was announced.
    QObject::connect(&dialog, &GitPullDialog::completed, [&] { atTheEnd = dialog.outputText(); });
    settle(dialog);
    settingsDocument.setString("git_select", Vantorel::Str(""));
    refreshGitSettingsSnapshot();
    EXPECT_TRUE(atTheEnd.contains("fatal: Not possible to fast-forward")) << atTheEnd.toStdString();
    const qsizetype gitSaid = atTheEnd.indexOf("the last words");
    // Ruling out -1 gives the next comparison its meaning: git's words were found, and the verdict
    // has to come at a later position.
    EXPECT_NE(gitSaid, -1) << atTheEnd.toStdString();
    EXPECT_LT(gitSaid, atTheEnd.indexOf("Pull operation failed. Please check the error messages above."));
    EXPECT_EQ(dialog.arguments().at(3), QStringLiteral("--ff-only"));
    EXPECT_TRUE(dialog.outputText().contains("Pull operation failed. Please check the error messages above."));
    EXPECT_FALSE(dialog.pullSucceeded());
    EXPECT_EQ(cloneHead(), before);
    EXPECT_EQ(dialog.findChild<QLabel*>("label_status")->text(), QStringLiteral("Failed"));
}

// A merge or a rebase commits as the typed identity (a rebase keeps each commit's author). With
// no identity at all, neither the program's nor git's, the pull only fast-forwards: a pull that
// would commit stops before it touches the branch or the work tree and says where to set one.
TEST_F(GitPullDialogTest, APullThatCommitsTakesTheTypedIdentityOrWithoutAnyOnlyFastForwards)
{
    const QString typed = QStringLiteral("Pull Typist|pull@typed.example");
    const QString builder = QStringLiteral("Test Author|author@example.com");
    // Two rows commit under the typed identity, two can fast-forward without one, and two would
    // need a commit without one and must stop. An empty mode stands for a merge.
    const struct {
        const char* name;
        const char* mode;
        bool identity;
        bool diverged;
        bool pulls;
        QString author; // of the new tip; empty when the tip is origin's
    } rows[] = {
        {"merge, typed", "", true, true, true, typed},
        {"rebase, typed", "rebase", true, true, true, builder},
        {"merge, none, behind", "", false, false, true, QString()},
        {"rebase, none, behind", "rebase", false, false, true, QString()},
        {"merge, none, diverged", "", false, true, false, QString()},
        {"rebase, none, diverged", "rebase", false, true, false, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row name becomes the folder name: "merge, typed" gives "merge,_typed". Each row thus
        // gets a fresh clone.
        const QString path = home.folder(QString::fromLatin1(row.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        ASSERT_EQ(test::runGit(home.path(), {"clone", "-q", origin.path(), path}).exitCode, 0);
        RepoBuilder clone(path);
        // The fresh clone has both of origin's commits. Dropping the last puts it one behind, and
        // the commit below then makes it diverge.
        clone.git({"reset", "-q", "--hard", "HEAD~1"});
        if (row.diverged)
            clone.file("c.txt", "c\n").commitAll("local");
        const QString before = clone.head();
        settingsDocument.setString("pull_mode", Vantorel::Str(row.mode));
        setIdentity(row.identity ? "Pull Typist" : "", row.identity ? "pull@typed.example" : "");

        Vantorel::GameScript values = script(path);
        GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
        settle(dialog);
        // Without an identity, --ff-only is used whatever pull_mode says, in the rebase rows as
        // well.
        EXPECT_EQ(dialog.arguments().contains("--ff-only"), !row.identity);
        EXPECT_EQ(dialog.pullSucceeded(), row.pulls) << dialog.outputText().toStdString();
        EXPECT_EQ(dialog.outputText().contains(missingCommitIdentityText()), !row.pulls);
        if (!row.pulls) {
            // A refused pull must leave the branch where it was.
            EXPECT_EQ(clone.head(), before);
        } else if (row.author.isEmpty()) {
            EXPECT_EQ(clone.head(), origin.head());
        } else {
            // %an and %ae name the author, %cn and %ce the committer. In the rebase row the two
            // differ.
            EXPECT_EQ(clone.git({"log", "-1", "--format=%an|%ae"}), row.author);
            EXPECT_EQ(clone.git({"log", "-1", "--format=%cn|%ce"}), typed);
            EXPECT_EQ(clone.git({"merge-base", "--is-ancestor", origin.head(), "HEAD"}), QString());
        }
        // These entries in .git mark a merge or rebase that was begun and not ended. None may
        // remain, whether the pull worked or was refused.
        for (const char* state : {"MERGE_HEAD", "rebase-merge", "rebase-apply"})
            EXPECT_FALSE(QFileInfo::exists(path + "/.git/" + state)) << state;
        // Empty output means that no file is changed, staged or untracked.
        EXPECT_EQ(clone.git({"status", "--porcelain"}), QString());
    }
}

TEST_F(GitPullDialogTest, PullModesAndKeysShapeTheCommand)
{
    const struct {
        const char* mode;
        const char* option;
    } rows[] = {{"default", "--no-rebase"}, {"rebase", "--rebase"}, {"", "--no-rebase"},
                {"bogus", "--no-rebase"}, {"dry-run", "--dry-run"}};
    // All rows share one clone. The first round can bring it up to date, which does not matter
    // here: the command is what is checked.
    for (const auto& row : rows) {
        settingsDocument.setString("pull_mode", Vantorel::Str(row.mode));
        Vantorel::GameScript values = script(clonePath);
        GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
        started(dialog);
        EXPECT_EQ(dialog.arguments().at(3), QString::fromLatin1(row.option)) << row.mode;
        // With no key named, the environment variable stays unset and git uses ssh as it is
        // configured.
        EXPECT_FALSE(dialog.environment().contains("GIT_SSH_COMMAND")) << row.mode;
        // Waits for the end, so that two rounds never pull into the same clone at once.
        settle(dialog);
    }

    // A named key that does not exist refuses the pull before git runs.
    Vantorel::GameScript missing = script(clonePath);
    missing.addString(Vantorel::Str("key"), (home.path() + "/none.pub").toUtf8().constData());
    GitPullDialog refused(&missing, nullptr, GitPullDialog::Background);
    // Checked with no wait in between, so this refusal happens within the constructor. No
    // arguments have been built by then.
    EXPECT_TRUE(refused.isCompleted());
    EXPECT_TRUE(refused.executionError().startsWith("Error: public key file not found: "));
    EXPECT_TRUE(refused.arguments().isEmpty());

    // An existing key is handed to ssh as one quoted word, spaces and all.
    QDir().mkpath(home.path() + "/my keys");
    const QString key = home.path() + "/my keys/id_ed25519";
    // Both halves of the pair are needed: the script names the .pub file, while ssh is given the
    // path without that suffix.
    for (const QString& file : {key, key + ".pub"}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("k\n");
    }
    Vantorel::GameScript keyed = script(clonePath);
    keyed.addString(Vantorel::Str("key"), (key + ".pub").toUtf8().constData());
    GitPullDialog withKey(&keyed, nullptr, GitPullDialog::Background);
    started(withKey);
    // For this key the value reads ssh -i '<home>/my keys/id_ed25519' -o IdentitiesOnly=yes.
    // Without the quotes the space would split the path into two words.
    EXPECT_EQ(withKey.environment().value("GIT_SSH_COMMAND"),
              QStringLiteral("ssh -i '%1' -o IdentitiesOnly=yes").arg(key));
    // QFile also reports permission bits for the current user, which would spoil an exact
    // comparison. The mask keeps the owner, group and other bits.
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                        QFile::ExeOther;
    // The private key must end up readable and writable by its owner alone, as ssh ignores a
    // private key that others can read.
    EXPECT_EQ(QFile::permissions(key) & modeBits, QFile::ReadOwner | QFile::WriteOwner);
    settle(withKey);
}

// A pull stopped at a chosen step: the origin's last commit brings a file that a filter checks
// out, so that the checkout can be held; the transfer is held in the origin's upload-pack.
class PullStepTest : public GitPullDialogTest {
protected:
    void SetUp() override
    {
        // The base setup makes the clone. The commit after it is therefore missing there, which
        // leaves the clone two commits behind.
        GitPullDialogTest::SetUp();
        origin.file(".gitattributes", "*.dat filter=slow\n").file("big.dat", "data\n").commitAll("third");
        // git runs the smudge command when it writes big.dat into the work tree, which is where
        // the checkout can be held. The clean command is a plain cat, so the file compares equal
        // to its committed content and status stays empty.
        test::runGit(clonePath, {"config", "filter.slow.smudge", checkout.path()});
        test::runGit(clonePath, {"config", "filter.slow.clean", "cat"});
        // Names the program that git runs on the origin's side of a fetch, so the transfer goes
        // through the blocking step.
        test::runGit(clonePath, {"config", "remote.origin.uploadpack", transfer.path()});
        before = cloneHead();
    }

    QString status() const
    {
        return test::runGit(clonePath, {"status", "--porcelain", "--untracked-files=all"}).out.trimmed();
    }

    // Finds the button by its visible text and returns null when there is none.
    static QPushButton* cancelButton(GitPullDialog& dialog)
    {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Cancel"))
                return button;
        return nullptr;
    }

    // The base class is complete before these members are built, so home can be used here. Each
    // step keeps its .started and .release files in the steps folder under the name given second.
    test::BlockingStep transfer{home.path() + "/steps", "upload-pack", "git upload-pack"};
    test::BlockingStep checkout{home.path() + "/steps", "smudge", "cat"};
    QString before;
};

TEST_F(PullStepTest, CancelDuringTheTransferStopsGitAndChangesNothing)
{
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
    started(dialog);
    // Makes sure that git is inside the transfer when Cancel is clicked, not still on its way
    // there.
    ASSERT_TRUE(transfer.waitStarted());
    ASSERT_NE(cancelButton(dialog), nullptr);
    cancelButton(dialog)->click();
    // No wait after the click: during a transfer, canceling has to complete the dialog at once.
    EXPECT_TRUE(dialog.isCompleted());
    EXPECT_EQ(dialog.form()->label_status->text(), "Canceled");
    EXPECT_EQ(dialog.executionError(), "Pull operation canceled.");
    // Released after the cancel, so that the held step can end. The checks below then show that
    // nothing was changed by it.
    transfer.release();
    EXPECT_EQ(cloneHead(), before);
    EXPECT_EQ(status(), QString());
    // A lock file left behind would make later git commands on this clone fail.
    EXPECT_FALSE(QFile::exists(clonePath + "/.git/index.lock"));
    EXPECT_EQ(test::runGit(clonePath, {"fsck", "--full"}).exitCode, 0);
}

TEST_F(PullStepTest, CancelDuringTheCheckoutLetsGitFinishThePull)
{
    // Lets the transfer through beforehand, so that the pull gets as far as the checkout and is
    // held there.
    transfer.release();
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
    started(dialog);
    ASSERT_TRUE(checkout.waitStarted());
    cancelButton(dialog)->click();
    // In contrast to a cancel during the transfer, the dialog stays open and reports "Finishing",
    // because the work tree is already being written.
    EXPECT_FALSE(dialog.isCompleted());
    EXPECT_EQ(dialog.form()->label_status->text(), "Finishing");
    EXPECT_TRUE(dialog.outputText().contains("stopping it now would leave them half done"));
    dialog.close(); // refused while git works
    EXPECT_FALSE(dialog.isCompleted());
    checkout.release();
    settle(dialog);
    // The pull counts as a success although Cancel was clicked, while the dialog's own result is
    // Rejected.
    EXPECT_TRUE(dialog.pullSucceeded());
    EXPECT_TRUE(dialog.outputText().contains("Pull operation completed successfully."));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(cloneHead(), origin.head());
    EXPECT_EQ(status(), QString());
}

// The program killed (SIGKILL to its whole process group) while its pull transfers or checks out:
// git goes on by itself and finishes the pull, as if nothing had happened.
TEST_F(PullStepTest, AKilledProgramsPullFinishesOnItsOwn)
{
    const struct {
        const char* name;
        test::BlockingStep* step;
    } rows[] = {{"during the transfer", &transfer}, {"during the checkout", &checkout}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rounds use the same two steps. A leftover .release file would let the next round
        // run straight through, and a leftover .started file would look like a step already
        // reached.
        QFile::remove(home.path() + "/steps/upload-pack.release");
        QFile::remove(home.path() + "/steps/smudge.release");
        QFile::remove(home.path() + "/steps/upload-pack.started");
        QFile::remove(home.path() + "/steps/smudge.started");
        // The checkout comes after the transfer, so the transfer has to be open in that row. In
        // the other row it stays held until the kill.
        if (row.step == &checkout)
            transfer.release();
        // Takes back the pull of the round before, so that each round has something to bring in.
        test::runGit(clonePath, {"reset", "-q", "--hard", before});
        QProcess driver;
        driver.setProgram(test::programDir() + "/brantel_pull_driver");
        driver.setArguments({clonePath});
        // Runs in the child before the driver starts and makes it the leader of a new session and
        // process group. The kill below can then hit that group without hitting the test.
        driver.setChildProcessModifier([] { ::setsid(); });
        driver.start();
        ASSERT_TRUE(driver.waitForStarted(10000));
        ASSERT_TRUE(row.step->waitStarted()) << driver.readAllStandardError().toStdString();
        // A negative id addresses a whole process group, here the one whose id is the driver's
        // pid. A git process survives this just if it was started outside that group.
        ASSERT_EQ(::kill(-static_cast<pid_t>(driver.processId()), SIGKILL), 0);
        ASSERT_TRUE(driver.waitForFinished(10000));
        // Both steps open after the driver is dead, so what follows is git's work with no program
        // watching it.
        transfer.release();
        checkout.release();
        // The remaining git is no child of this test and cannot be waited for, so its results are
        // polled: equal heads, an empty status and no index lock.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cloneHead() == origin.head() && status().isEmpty() &&
                                                 !QFile::exists(clonePath + "/.git/index.lock"); },
                                    30000))
            << status().toStdString();
        EXPECT_EQ(test::runGit(clonePath, {"fsck", "--full"}).exitCode, 0);
    }
}

// git refuses a repository that another user owns; the dialog offers the safe.directory fix.
class PullTrustTest : public GitPullDialogTest {
protected:
    void SetUp() override
    {
        // Comes before the base setup, so that nothing is built in vain. A skip in SetUp() also
        // keeps the test body from running.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give the clone to another user";
        GitPullDialogTest::SetUp();
        QProcess chown;
        // The test runs as root while the clone now belongs to nobody. That difference in owner is
        // what git refuses.
        chown.start("chown", {"-R", "nobody", clonePath});
        ASSERT_TRUE(chown.waitForFinished(30000));
        ASSERT_EQ(chown.exitCode(), 0);
    }
    QString safeDirectories() const
    {
        // With no entry, git config prints nothing and the result is empty. Several entries would
        // come back as several lines.
        return test::runGit(home.path(), {"config", "--global", "--get-all", "safe.directory"}).out.trimmed();
    }
};

TEST_F(PullTrustTest, BackgroundReportsTheFixWithoutAsking)
{
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
    QSignalSpy texts(&dialog, &GitPullDialog::updateTextSignal);
    settle(dialog);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(dialog.outputText().contains(
        "Background pull will not open the trust prompt. Run a manual pull or execute: git config --global --add "
        "safe.directory " + clonePath));
    // Each emission carries the text first and a flag second. One of them has to have the flag set
    // and begin with the advice, so the advice must arrive as a notice of its own and not just
    // somewhere in the output.
    bool noticed = false;
    for (const QList<QVariant>& emitted : texts)
        noticed = noticed || (emitted.at(1).toBool() && emitted.at(0).toString().startsWith("Background pull will not"));
    EXPECT_TRUE(noticed);
    // A background pull may suggest the command but must not change the configuration itself.
    EXPECT_EQ(safeDirectories(), QString());
    EXPECT_NE(cloneHead(), origin.head());
}

TEST_F(PullTrustTest, InteractiveYesTrustsAndTheRetrySucceeds)
{
    // Queued before the dialog exists, so that the answer is ready whenever the question comes.
    prompts.answer(int(QMessageBox::Yes));
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Interactive);
    QSignalSpy completed(&dialog, &GitPullDialog::completed);
    // Waits for the success text because the first attempt is refused by git; success can be
    // reported just by the retry after the Yes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outputText().contains("Pull operation completed successfully."); },
                                60000))
        << dialog.outputText().toStdString();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Trust Repository"));
    // The clone's path has to be the one and only entry, so trust is given to this repository and
    // no wider.
    EXPECT_EQ(safeDirectories(), clonePath);
    EXPECT_EQ(dialog.trustButton()->text(), QStringLiteral("Trusted"));
    EXPECT_EQ(cloneHead(), origin.head());
    // The refused attempt and its retry count as one pull: completed is emitted once for both.
    EXPECT_EQ(completed.count(), 1);
}

} // namespace
