// Refused, interrupted and leftover Git work met from the main window's tool buttons, as a user
// meets it: a push the origin refused, a pull cancelled in its checkout, lock files a kill left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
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

    // The origin served by git daemon, its pre-receive hook held until receive is released.
    void serveHeldOrigin(const brantel::test::BlockingStep& receive, brantel::test::GitDaemon& daemon)
    {
        ASSERT_TRUE(QFile::copy(receive.path(), bare + "/hooks/pre-receive"));
        QFile::setPermissions(bare + "/hooks/pre-receive", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(daemon.start(dir.path()));
        runGit(work, {"remote", "set-url", "origin", daemon.url("origin.git")});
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
};

TEST_F(InterruptedOperationsWindow, PushRefusedByTheOriginIsAFailureWithItsReason)
{
    RepoBuilder(work).file("b.txt", "2\n").commitAll("two");
    const QString originBefore = trimmedGit(bare, {"rev-parse", "main"});
    const QString trackingBefore = trimmedGit(work, {"rev-parse", "refs/remotes/origin/main"});
    // What a kill at the origin's reference update leaves.
    QFile lock(bare + "/refs/heads/main.lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    open();

    entry.window->form()->toolButtonPush->click();

    brantel::hosting::PushProgressWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
            window = found;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), "Status: Push operation incomplete") << window->logText().toStdString();
    EXPECT_THAT(window->transferDetails().toStdString(),
                HasSubstr("The remote refused refs/heads/main: failed to update ref"));
    EXPECT_EQ(trimmedGit(bare, {"rev-parse", "main"}), originBefore);
    EXPECT_EQ(trimmedGit(work, {"rev-parse", "refs/remotes/origin/main"}), trackingBefore);
}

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
    RepoBuilder(work).file("b.txt", "2\n").commitAll("two");
    brantel::test::BlockingStep receive(dir.filePath("steps"), "pre-receive", "true");
    brantel::test::GitDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(serveHeldOrigin(receive, daemon));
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
    RepoBuilder(work).file("b.txt", "2\n").commitAll("two");
    RepoBuilder other(dir.filePath("other"));
    other.file("c.txt", "3\n").commitAll("three");
    brantel::test::BlockingStep receive(dir.filePath("steps"), "pre-receive", "true");
    brantel::test::GitDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(serveHeldOrigin(receive, daemon));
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
