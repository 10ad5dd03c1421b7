// Refused, interrupted and leftover Git work met from the main window's tool buttons, as a user
// meets it: a push the origin refused, a pull cancelled in its checkout, lock files a kill left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "BlockingStep.h"
#include "CommitDialog.h"
#include "Corvane.h"
#include "EntryWindow.h"
#include "GitDaemon.h"
#include "GitPullDialog.h"
#include "GitTree.h"
#include "GitWorkInProgress.h"
#include "MainWindowForm.h"
#include "ProcessEnd.h"
#include "PushProgressWindow.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::HasSubstr;

QString trimmedGit(const QString& folder, const QStringList& arguments)
{
    return runGit(folder, arguments).out.trimmed();
}

// The window the last push opened.
brantel::hosting::PushProgressWindow* shownPushWindow()
{
    brantel::hosting::PushProgressWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
            window = found;
    return window;
}

void installHook(const QString& origin, const QString& name, const QByteArray& script)
{
    QFile hook(origin + "/hooks/" + name);
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write(script);
    hook.close();
    hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int linesIn(const QString& file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? int(read.readAll().count('\n')) : 0;
}

class InterruptedOperationsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        RepoBuilder seed(dir.filePath("seed"));
        seed.file("a.txt", "1\n").commitAll("one");
        ASSERT_EQ(runGit(dir.path(), {"clone", "-q", "--bare", seed.path(), bare}).exitCode, 0);
        ASSERT_EQ(runGit(dir.path(), {"clone", "-q", bare, work}).exitCode, 0);
        for (const char* key : {"user.name", "user.email"})
            runGit(work, {"config", key, "someone@example.com"});
    }
    void TearDown() override
    {
        brantel::setProcessEndHook([](int) {});
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
                delete widget;
        delete entry.window;
        delete entry.runtime;
    }

    void open()
    {
        entry = brantel::test::showEntryWindow(QSize(1400, 900));
        QString error;
        ASSERT_TRUE(entry.runtime->openProjectRoot(work, &error)) << error.toStdString();
        brantel::test::settleRefresh();
    }

    // Points the work tree's origin at the git daemon, which serves the bare origin.
    void serveOverGitProtocol()
    {
        ASSERT_TRUE(daemon.start(dir.path()));
        runGit(work, {"remote", "set-url", "origin", daemon.url("origin.git")});
    }

    // A commit to push, and a pre-receive hook in the origin that holds the push until the test
    // releases it, then runs thenRun.
    std::unique_ptr<brantel::test::BlockingStep> commitAndHoldThePush(const QByteArray& thenRun)
    {
        RepoBuilder(work).file("b.txt", "2\n").commitAll("two");
        auto receive = std::make_unique<brantel::test::BlockingStep>(dir.filePath("steps"), "pre-receive", thenRun);
        EXPECT_TRUE(QFile::copy(receive->path(), bare + "/hooks/pre-receive"));
        QFile::setPermissions(bare + "/hooks/pre-receive", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return receive;
    }

    // Opens the work tree in the window (its origin served by the daemon when asked), clicks
    // Push and gives the push's window once the push has ended.
    brantel::hosting::PushProgressWindow* openAndPush(bool overGitProtocol)
    {
        if (overGitProtocol)
            serveOverGitProtocol();
        open();
        entry.window->form()->toolButtonPush->click();
        return shownPushWindow();
    }

    // Records the process's end in place of ending it: its code, and whether gitRunning was set.
    void recordProcessEnd(const bool& gitRunning)
    {
        brantel::setProcessEndHook([this, &gitRunning](int code) {
            endedWith = code;
            endedDuringGit = gitRunning;
        });
    }

    brantel::test::ScriptedPrompts prompts;
    int endedWith = -1;
    bool endedDuringGit = false;
    QTemporaryDir dir;
    QString bare = dir.filePath("origin.git");
    QString work = dir.filePath("work");
    brantel::test::EntryWindow entry;
    brantel::test::GitDaemon daemon; // started by serveOverGitProtocol
};

// A push the origin refuses, from the Push button, by each road: the window and the status bar
// headline the remote's reason for the refused reference (not git's last hint line), the bar
// does not stand full, the reference is not pushed again through git (the origin's hook runs
// once), and the origin's branch stays. A local path is pushed by git's receive-pack, so that
// the origin's own hooks run.
struct WindowRefusal {
    const char* name;
    bool overGitDaemon;
    bool someoneElsePushedFirst;
    bool hookDeclines; // a pre-receive hook that counts its runs and exits 1
    const char* reason;
};

class RefusedPushWindow : public InterruptedOperationsWindow, public ::testing::WithParamInterface<WindowRefusal> {};

TEST_P(RefusedPushWindow, HeadlinesTheRemotesReasonOnceAndTheOriginStays)
{
    const WindowRefusal& row = GetParam();
    RepoBuilder(work).file("b.txt", "2\n").commitAll("two");
    if (row.someoneElsePushedFirst) {
        const QString other = dir.filePath("other");
        ASSERT_EQ(runGit(dir.path(), {"clone", "-q", bare, other}).exitCode, 0);
        RepoBuilder(other).file("o.txt", "o\n").commitAll("elsewhere");
        ASSERT_EQ(runGit(other, {"push", "-q", "origin", "main"}).exitCode, 0);
    }
    const QString runs = dir.filePath("hook-runs");
    if (row.hookDeclines)
        installHook(bare, "pre-receive",
                    "#!/bin/sh\necho run >> '" + runs.toUtf8() + "'\necho 'no pushes today' >&2\nexit 1\n");
    const QString originBefore = trimmedGit(bare, {"rev-parse", "main"});
    const QString trackingBefore = trimmedGit(work, {"rev-parse", "refs/remotes/origin/main"});
    brantel::hosting::PushProgressWindow* window = openAndPush(row.overGitDaemon);
    ASSERT_NE(window, nullptr);
    const QString headline = QStringLiteral("Push to 'origin' failed: The remote refused refs/heads/main: ") + row.reason;
    EXPECT_EQ(window->statusText(), "Status: Push operation incomplete") << window->logText().toStdString();
    EXPECT_TRUE(window->transferDetails().startsWith(headline + "\n")) << window->transferDetails().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return entry.window->statusBar()->currentMessage() == headline; }, 5000))
        << entry.window->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(window->progress(), 0);
    EXPECT_THAT(window->logText().toStdString(), ::testing::Not(HasSubstr("PUSH FALLBACK")));
    if (row.hookDeclines) {
        EXPECT_EQ(linesIn(runs), 1);
    }
    EXPECT_EQ(trimmedGit(bare, {"rev-parse", "main"}), originBefore);
    EXPECT_EQ(trimmedGit(work, {"rev-parse", "refs/remotes/origin/main"}), trackingBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, RefusedPushWindow,
    ::testing::Values(WindowRefusal{"HookOfALocalOrigin", false, false, true, "pre-receive hook declined"},
                      WindowRefusal{"HookOverGitProtocol", true, false, true, "pre-receive hook declined"},
                      WindowRefusal{"OriginAheadOnALocalPath", false, true, false, "fetch first"},
                      WindowRefusal{"OriginAheadOverGitProtocol", true, true, false, "fetch first"}),
    [](const ::testing::TestParamInfo<WindowRefusal>& info) { return std::string(info.param.name); });

// A push refused for a lock in the origin (what a kill at its reference update leaves) names the
// lock and what to do: for a local origin whether a git program works there now, for one
// reached over the network who can remove it.
struct OriginLock {
    const char* name;
    bool overGitDaemon;
    bool gitWorksInTheOrigin;
    const char* advice; // %1: the lock, quoted for a shell; %2: the working git's process id
};

class OriginLockWindow : public InterruptedOperationsWindow, public ::testing::WithParamInterface<OriginLock> {};

TEST_P(OriginLockWindow, RefusalNamesTheLockAndWhatToDo)
{
    const OriginLock& row = GetParam();
    RepoBuilder(work).file("b.txt", "2\n").commitAll("two");
    const QString lock = QDir(bare).canonicalPath() + "/refs/heads/main.lock";
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess working;
    if (row.gitWorksInTheOrigin) {
        working.setWorkingDirectory(bare);
        working.start("git", {"cat-file", "--batch"});
        ASSERT_TRUE(working.waitForStarted(10000));
    }
    brantel::hosting::PushProgressWindow* window = openAndPush(row.overGitDaemon);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), "Status: Push operation incomplete");
    EXPECT_TRUE(window->transferDetails().startsWith(
        "Push to 'origin' failed: The remote refused refs/heads/main: failed to update ref (the lock file " + lock +
        " is in the way)\n\n" +
        QString::fromUtf8(row.advice).replace("%1", "'" + lock + "'").replace("%2", QString::number(working.processId()))))
        << window->transferDetails().toStdString();
    EXPECT_TRUE(QFile::exists(lock));
    if (row.gitWorksInTheOrigin) {
        working.closeWriteChannel();
        EXPECT_TRUE(working.waitForFinished(10000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Origins, OriginLockWindow,
    ::testing::Values(OriginLock{"LeftInALocalOrigin", false, false,
                                 "No Git program is working in the origin now, so a stopped one left the lock file "
                                 "behind. Remove it and push again:\n  rm %1"},
                      OriginLock{"HeldByAGitInALocalOrigin", false, true,
                                 "A Git program (process %2) is working in the origin now: push again when it has "
                                 "finished."},
                      OriginLock{"LeftInAnOriginOverGitProtocol", true, false,
                                 "If no Git program is working in the origin, a stopped one left the lock file behind: "
                                 "whoever keeps the origin removes it (rm %1), then push again."}),
    [](const ::testing::TestParamInfo<OriginLock>& info) { return std::string(info.param.name); });

// Several locks in a local origin (a push killed at its reference updates): the refusal names
// them all at once, and the one command that removes them.
TEST_F(InterruptedOperationsWindow, EveryLockInALocalOriginIsNamedAtOnce)
{
    RepoBuilder(work).file("b.txt", "2\n").commitAll("two");
    const QString origin = QDir(bare).canonicalPath();
    const QStringList locks{origin + "/HEAD.lock", origin + "/refs/heads/main.lock"};
    for (const QString& lock : locks) {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    brantel::hosting::PushProgressWindow* window = openAndPush(false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->transferDetails().startsWith(
        "Push to 'origin' failed: The remote refused refs/heads/main: failed to update ref (the lock files " +
        locks.join(", ") + " are in the way)\n\nNo Git program is working in the origin now, so a stopped one left "
        "the lock files behind. Remove them and push again:\n  rm '" + locks.join("' '") + "'"))
        << window->transferDetails().toStdString();
    for (const QString& lock : locks)
        EXPECT_TRUE(QFile::exists(lock));
}

// A push cut while a local origin received it leaves git's quarantine of the objects there; the
// next push names it, with its size and the command that removes it.
TEST_F(InterruptedOperationsWindow, ObjectsACutPushLeftInTheOriginAreNamedAtTheNextPush)
{
    RepoBuilder(work).file("b.txt", "2\n").commitAll("two");
    const QString left = QDir(bare).canonicalPath() + "/objects/tmp_objdir-incoming-Xy12Ab";
    ASSERT_TRUE(QDir().mkpath(left + "/pack"));
    QFile pack(left + "/pack/tmp_pack_123");
    ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
    pack.write(QByteArray(3 * 1024 * 1024, 'x'));
    pack.close();
    brantel::hosting::PushProgressWindow* window = openAndPush(false);
    ASSERT_NE(window, nullptr);
    EXPECT_THAT(window->transferDetails().toStdString(),
                HasSubstr("The origin holds " + left.toStdString() + " (3.0 MB): the objects of a push that was cut "
                          "while the origin received them. No Git program works in the origin now; rm -rf '" +
                          left.toStdString() + "' removes them."));
    EXPECT_EQ(window->statusText(), "Status: Push Complete") << window->logText().toStdString();
}

// Cancel pressed once the pack is sent, while the origin's hook decides: the origin's verdict
// stands, by either road (libgit2 over the git protocol, git itself to a folder on this machine).
// A refusal is a failure with its reason, never "Push Complete"; a push the hook lets through
// has landed, says so and moves the tracking ref.
struct CancelWhileDeciding {
    const char* name;
    const char* hookEndsWith; // what the pre-receive hook runs once released
    bool lands;
    bool overGitProtocol = true;
};

class CancelledPushWindow : public InterruptedOperationsWindow,
                            public ::testing::WithParamInterface<CancelWhileDeciding> {};

TEST_P(CancelledPushWindow, TheOriginsVerdictStands)
{
    const std::unique_ptr<brantel::test::BlockingStep> hook = commitAndHoldThePush(GetParam().hookEndsWith);
    const brantel::test::BlockingStep& receive = *hook;
    const QString originBefore = trimmedGit(bare, {"rev-parse", "main"});
    const QString trackingBefore = trimmedGit(work, {"rev-parse", "refs/remotes/origin/main"});
    if (GetParam().overGitProtocol)
        serveOverGitProtocol();
    open();

    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        brantel::hosting::PushProgressWindow* window = shownPushWindow();
        if (!receive.started() || !window)
            return;
        poll.stop();
        prompts.answer(QMessageBox::Yes); // "Are you sure you want to cancel the push?"
        window->cancelButton()->click();
        receive.release();
    });
    poll.start();
    entry.window->form()->toolButtonPush->click();

    brantel::hosting::PushProgressWindow* window = shownPushWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isCancelRequested());
    if (GetParam().lands) {
        EXPECT_EQ(window->statusText(), "Status: Push Complete") << window->logText().toStdString();
        EXPECT_EQ(trimmedGit(bare, {"rev-parse", "main"}), trimmedGit(work, {"rev-parse", "HEAD"}));
        if (!GetParam().overGitProtocol) {
            EXPECT_EQ(trimmedGit(work, {"rev-parse", "refs/remotes/origin/main"}), trimmedGit(work, {"rev-parse", "HEAD"}));
        }
    } else {
        EXPECT_EQ(window->statusText(), "Status: Push operation incomplete") << window->logText().toStdString();
        EXPECT_TRUE(window->transferDetails().startsWith(
            "Push to 'origin' failed: The remote refused refs/heads/main: pre-receive hook declined"))
            << window->transferDetails().toStdString();
        EXPECT_EQ(trimmedGit(bare, {"rev-parse", "main"}), originBefore);
        EXPECT_EQ(trimmedGit(work, {"rev-parse", "refs/remotes/origin/main"}), trackingBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Hooks, CancelledPushWindow,
                         ::testing::Values(CancelWhileDeciding{"Refuses", "false", false},
                                           CancelWhileDeciding{"Accepts", "true", true},
                                           CancelWhileDeciding{"RefusesInALocalFolder", "false", false, false},
                                           CancelWhileDeciding{"AcceptsInALocalFolder", "true", true, false}),
                         [](const ::testing::TestParamInfo<CancelWhileDeciding>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(InterruptedOperationsWindow, PullCancelledInItsCheckoutFinishesFirst)
{
    const QString other = dir.filePath("other");
    ASSERT_EQ(runGit(dir.path(), {"clone", "-q", bare, other}).exitCode, 0);
    RepoBuilder(other).file(".gitattributes", "*.dat filter=slow\n").file("big.dat", "data\n").commitAll("two");
    ASSERT_EQ(runGit(other, {"push", "-q", "origin", "main"}).exitCode, 0);
    brantel::test::BlockingStep checkout(dir.filePath("steps"), "smudge", "cat");
    runGit(work, {"config", "filter.slow.smudge", checkout.path()});
    runGit(work, {"config", "filter.slow.clean", "cat"});
    open();

    QString shownWhileFinishing;
    bool completedWhenReleased = true;
    prompts.onExec = [&](QDialog* dialog) {
        auto* pull = qobject_cast<GitPullDialog*>(dialog);
        ASSERT_NE(pull, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return checkout.started(); }, 30000)) << pull->outputText().toStdString();
        for (QPushButton* button : pull->findChildren<QPushButton*>())
            if (button->text() == "Cancel")
                button->click();
        shownWhileFinishing = pull->outputText();
        completedWhenReleased = pull->isCompleted();
        checkout.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pull->isCompleted(); }, 30000));
    };
    entry.window->form()->toolButtonPull->click();

    EXPECT_FALSE(completedWhenReleased);
    EXPECT_THAT(shownWhileFinishing.toStdString(), HasSubstr("stopping it now would leave them half done"));
    EXPECT_EQ(trimmedGit(work, {"rev-parse", "HEAD"}), trimmedGit(bare, {"rev-parse", "main"}));
    // Untracked files apart: the repository tree keeps its ".gitree" file at the project root.
    EXPECT_EQ(trimmedGit(work, {"status", "--porcelain", "--untracked-files=no"}), QString());
}

TEST_F(InterruptedOperationsWindow, LeftLockIsNamedAtOpeningAndBeforeTheCommit)
{
    RepoBuilder(work).file("a.txt", "changed\n");
    const QString lock = work + "/.git/index.lock";
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    prompts.answer(QMessageBox::Cancel);
    open();
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().title, "Git lock files left behind");
    EXPECT_THAT(prompts.shown.first().text.toStdString(),
                HasSubstr("A stopped Git program left these lock files in this repository:\n" + lock.toStdString()));
    EXPECT_TRUE(QFile::exists(lock));

    prompts.shown.clear();
    prompts.answer(QMessageBox::Yes);
    entry.window->form()->toolButtonCommit->click();
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().title, "Git lock files left behind");
    EXPECT_THAT(prompts.shown.first().text.toStdString(), HasSubstr("Commit cannot start"));
    EXPECT_FALSE(QFile::exists(lock));
}

// File > Quit while a push runs: the window says that it waits, the process ends only once the
// push has finished, and the origin holds the whole push.
TEST_F(InterruptedOperationsWindow, QuitDuringAPushWaitsForIt)
{
    const std::unique_ptr<brantel::test::BlockingStep> hook = commitAndHoldThePush("true");
    const brantel::test::BlockingStep& receive = *hook;
    serveOverGitProtocol();
    open();
    bool pushRunning = false;
    recordProcessEnd(pushRunning);

    // Quit as soon as the origin's hook holds the push, from the events the push's wait serves.
    QString said;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!receive.started())
            return;
        poll.stop();
        prompts.shown.clear();
        entry.window->form()->actionQuit->trigger();
        said = entry.window->statusBar()->currentMessage();
        receive.release();
    });
    poll.start();
    pushRunning = true;
    entry.window->form()->toolButtonPush->click();
    pushRunning = false;

    EXPECT_EQ(said, "Brantel quits when the push has finished.");
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().title, "Git work in progress");
    EXPECT_TRUE(QTest::qWaitFor([&] { return endedWith == 0; }, 10000));
    EXPECT_FALSE(endedDuringGit);
    EXPECT_EQ(trimmedGit(bare, {"rev-parse", "main"}), trimmedGit(work, {"rev-parse", "HEAD"}));
    brantel::setProcessEndHook([](int) {});
}

// File > Quit while a push runs that the origin then refuses: before the process ends, the
// window says that the push failed and why, and the process ends once that box is closed.
TEST_F(InterruptedOperationsWindow, QuitDuringARefusedPushSaysTheOutcomeFirst)
{
    const std::unique_ptr<brantel::test::BlockingStep> hook = commitAndHoldThePush("false");
    const brantel::test::BlockingStep& receive = *hook;
    serveOverGitProtocol();
    open();
    bool pushRunning = false;
    recordProcessEnd(pushRunning);
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!receive.started())
            return;
        poll.stop();
        entry.window->form()->actionQuit->trigger();
        receive.release();
    });
    poll.start();
    pushRunning = true;
    entry.window->form()->toolButtonPush->click();
    pushRunning = false;

    QPointer<QMessageBox> said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() &&
                                                                    box->windowTitle() == "Git work failed")
                    said = box;
            return !said.isNull();
        },
        10000));
    EXPECT_THAT(said->text().toStdString(),
                HasSubstr("Push to 'origin' failed: The remote refused refs/heads/main: pre-receive hook declined"));
    EXPECT_EQ(endedWith, -1) << "the process ended before saying the push failed";
    said->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return endedWith == 0; }, 10000));
    EXPECT_FALSE(endedDuringGit);
    brantel::setProcessEndHook([](int) {});
}

// Quit during a push, and nobody presses OK: when the push ends, its box goes and the program
// quits. A box with an event loop of its own would hold the push's end under it.
TEST_F(InterruptedOperationsWindow, QuitDuringAPushEndsWithThePushWithoutWaitingForOk)
{
    const std::unique_ptr<brantel::test::BlockingStep> hook = commitAndHoldThePush("true");
    const brantel::test::BlockingStep& receive = *hook;
    serveOverGitProtocol();
    open();
    int endedWith = -1;
    brantel::setProcessEndHook([&](int code) { endedWith = code; });
    // A modal box is left open, as by a user who does not press OK, until the process has ended or
    // a generous deadline has passed.
    bool heldByAModalBox = false;
    prompts.onMessage = [&](const brantel::test::ScriptedPrompts::Shown& shown) {
        if (shown.title == "Git work in progress")
            heldByAModalBox = !QTest::qWaitFor([&] { return endedWith == 0; }, 5000);
    };

    QPointer<QMessageBox> box;
    bool boxShown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!receive.started())
            return;
        poll.stop();
        entry.window->form()->actionQuit->trigger();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->windowTitle() == "Git work in progress")
                box = shown;
        boxShown = box && box->isVisible();
        receive.release();
    });
    poll.start();
    entry.window->form()->toolButtonPush->click();

    EXPECT_FALSE(heldByAModalBox);
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return endedWith == 0; }, 10000));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().title, "Git work in progress");
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 10000)) << "the box stays up";
    EXPECT_EQ(endedWith, 0);
    EXPECT_EQ(trimmedGit(bare, {"rev-parse", "main"}), trimmedGit(work, {"rev-parse", "HEAD"}));
    brantel::setProcessEndHook([](int) {});
}

// The window closed while the commit button's worker commits (the close comes from the events
// its wait serves): the window stays until the commit has finished, then the process ends.
TEST_F(InterruptedOperationsWindow, ClosingTheWindowDuringACommitEndsTheProcessAfterIt)
{
    RepoBuilder(work).file("a.txt", "changed\n");
    Vantorel::DicVar* credentials = brantel::credentialsDocument.getVar("Credentials");
    credentials->get("name")->setValue("Grace Hopper");
    credentials->get("email")->setValue("grace@example.com");
    open();
    const QString before = trimmedGit(work, {"rev-parse", "HEAD"});
    bool commitRunning = false;
    recordProcessEnd(commitRunning);
    prompts.onExec = [](QDialog* dialog) {
        if (auto* commit = qobject_cast<brantel::views::CommitDialog*>(dialog))
            commit->setMessage("From the dialog");
    };
    prompts.answer(int(QDialog::Accepted));
    bool closedDuringCommit = false;
    bool stayedOpen = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!brantel::GitWorkInProgress::running().contains("commit"))
            return;
        poll.stop();
        prompts.shown.clear();
        entry.window->close();
        closedDuringCommit = trimmedGit(work, {"rev-parse", "HEAD"}) == before;
        stayedOpen = entry.window->isVisible();
    });
    poll.start();
    commitRunning = true;
    entry.window->form()->toolButtonCommit->click();
    commitRunning = false;

    EXPECT_TRUE(closedDuringCommit);
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().title, "Git work in progress");
    EXPECT_TRUE(QTest::qWaitFor([&] { return endedWith == 0; }, 10000));
    EXPECT_FALSE(endedDuringGit);
    EXPECT_EQ(trimmedGit(work, {"log", "-1", "--format=%s"}), "From the dialog");
    brantel::setProcessEndHook([](int) {});
}

// While the origin holds a push, the window keeps answering: its close, the push window's close
// and another root opened from the tree come in the push's wait. Each leaves the push whole and
// touches nothing that went: the main window closes once the push has finished, the push
// window asks first and goes once its push has ended, and a push during which another root
// opens ends complete on the repository it began on.
enum class DuringPush { CloseMainWindow, ClosePushWindow, OpenAnotherRoot };

class HeldPush : public InterruptedOperationsWindow, public ::testing::WithParamInterface<DuringPush> {};

TEST_P(HeldPush, WhatComesDuringThePushLeavesItWhole)
{
    const DuringPush during = GetParam();
    const std::unique_ptr<brantel::test::BlockingStep> hook = commitAndHoldThePush("true");
    const brantel::test::BlockingStep& receive = *hook;
    RepoBuilder other(dir.filePath("other"));
    other.file("c.txt", "3\n").commitAll("three");
    serveOverGitProtocol();
    open();
    bool pushRunning = false;
    recordProcessEnd(pushRunning);

    QPointer<brantel::hosting::PushProgressWindow> pushWindow;
    bool mainWindowShown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!receive.started())
            return;
        poll.stop();
        prompts.shown.clear();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
                pushWindow = found;
        switch (during) {
        case DuringPush::CloseMainWindow:
            entry.window->close();
            mainWindowShown = entry.window->isVisible();
            break;
        case DuringPush::ClosePushWindow:
            prompts.answer(QMessageBox::Yes);
            static_cast<QWidget*>(pushWindow.data())->close();
            break;
        case DuringPush::OpenAnotherRoot:
            entry.runtime->tree()->openRootPath(other.path());
            break;
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        receive.release();
    });
    poll.start();
    pushRunning = true;
    entry.window->form()->toolButtonPush->click();
    pushRunning = false;
    ASSERT_TRUE(receive.started());
    for (int round = 0; round < 50; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(10);
    }

    switch (during) {
    case DuringPush::CloseMainWindow:
        EXPECT_TRUE(mainWindowShown);
        ASSERT_FALSE(prompts.shown.isEmpty());
        EXPECT_EQ(prompts.shown.first().title, "Git work in progress");
        EXPECT_TRUE(QTest::qWaitFor([&] { return endedWith == 0; }, 10000));
        EXPECT_FALSE(endedDuringGit);
        break;
    case DuringPush::ClosePushWindow:
        ASSERT_FALSE(prompts.shown.isEmpty());
        EXPECT_EQ(prompts.shown.first().title, "Cancel Push");
        EXPECT_TRUE(QTest::qWaitFor([&] { return pushWindow.isNull(); }, 10000));
        EXPECT_EQ(endedWith, -1);
        break;
    case DuringPush::OpenAnotherRoot:
        ASSERT_FALSE(pushWindow.isNull());
        EXPECT_EQ(pushWindow->statusText(), "Status: Push Complete") << pushWindow->logText().toStdString();
        EXPECT_EQ(trimmedGit(bare, {"rev-parse", "main"}), trimmedGit(work, {"rev-parse", "HEAD"}));
        break;
    }
    // The origin holds the whole push, or none of it.
    const QString origin = trimmedGit(bare, {"rev-parse", "main"});
    EXPECT_TRUE(origin == trimmedGit(work, {"rev-parse", "HEAD"}) || origin == trimmedGit(work, {"rev-parse", "HEAD~1"}));
    brantel::setProcessEndHook([](int) {});
}

INSTANTIATE_TEST_SUITE_P(Window, HeldPush,
                         ::testing::Values(DuringPush::CloseMainWindow, DuringPush::ClosePushWindow,
                                           DuringPush::OpenAnotherRoot),
                         [](const ::testing::TestParamInfo<DuringPush>& info) {
                             switch (info.param) {
                             case DuringPush::CloseMainWindow:
                                 return std::string("MainWindowClosed");
                             case DuringPush::ClosePushWindow:
                                 return std::string("PushWindowClosed");
                             case DuringPush::OpenAnotherRoot:
                                 return std::string("AnotherRootOpened");
                             }
                             return std::string();
                         });

} // namespace
