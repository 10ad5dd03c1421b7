// A repository whose remote is a Skellan server, pulled and pushed from the main window's tool
// buttons, as a user does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "EntryWindow.h"
#include "MainWindowForm.h"
#include "PushProgressWindow.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SkellanFake.h"
#include "TestPaths.h"
#include "TestCa.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;

// Trimmed because git ends its output with a newline, which would make a hash read here differ
// from one held without it.
QString gitText(const QString& folder, const QStringList& arguments)
{
    return runGit(folder, arguments).out.trimmed();
}

// Hidden windows are passed over, and the result is null when no transfer window is on screen, so
// callers check it before use.
brantel::hosting::PushProgressWindow* transferWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<brantel::hosting::PushProgressWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Deleting a window takes it out of the top-level widgets at once, so each search finds the next
// one and the loop ends at null.
void closeTransferWindows()
{
    while (brantel::hosting::PushProgressWindow* window = transferWindow())
        delete window;
}

TEST(SkellanWindow, PullAndPushFromTheToolButtons)
{
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    QTemporaryDir dir;
    brantel::test::TestCa ca(dir.filePath("ca"));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    ca.trustInClients();
    // The same key goes into both settings documents and into the fake server below; the three
    // have to agree.
    brantel::integrationsDocument.getVar("skellan")->get("api_key")->setString("window-key");
    brantel::serversDocument.getVar("skellan")->get("api_key")->setString("window-key");
    const QString bare = dir.filePath("server.git");
    brantel::test::SkellanFake server(ca.serverConfiguration(), bare, "window-key");
    ASSERT_TRUE(server.listen());

    RepoBuilder seed(dir.filePath("seed"));
    seed.file("a.txt", "1\n").commitAll("one");
    ASSERT_EQ(runGit(dir.path(), {"clone", "-q", "--bare", seed.path(), bare}).exitCode, 0);
    const QString work = dir.filePath("work");
    // Cloned while the server holds only "one", so the later push of "two" leaves this copy
    // exactly one commit behind, with b.txt for the pull to bring.
    ASSERT_EQ(runGit(dir.path(), {"clone", "-q", "--no-local", bare, work}).exitCode, 0);
    // The clone came from the folder; from here on origin is the server's URL, so the tool buttons
    // have to go through the server.
    ASSERT_EQ(runGit(work, {"remote", "set-url", "origin", server.remoteUrl()}).exitCode, 0);
    seed.file("b.txt", "2\n").commitAll("two");
    ASSERT_EQ(runGit(seed.path(), {"push", "-q", bare, "main"}).exitCode, 0);

    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1400, 900));
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(work, &error)) << error.toStdString();
    brantel::test::settleRefresh();
    Corvane* explorer = entry.runtime->explorer();
    ASSERT_EQ(explorer->ui->lineEditUrl->text(), server.remoteUrl());

    // Nothing waits after the click: the window and its final status are read as soon as click()
    // returns.
    entry.window->form()->toolButtonPull->click();
    brantel::hosting::PushProgressWindow* window = transferWindow();
    ASSERT_NE(window, nullptr);
    // A finished pull ends with the same status text as a push.
    EXPECT_EQ(window->statusText(), "Status: Push Complete") << window->logText().toStdString();
    EXPECT_EQ(gitText(work, {"rev-parse", "main"}), seed.head());
    // A picture of the finished pull's window, kept in the build folder.
    const QString artifacts = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(artifacts);
    EXPECT_TRUE(window->grab().save(artifacts + QStringLiteral("/skellan-pull-window.png")));
    // Had only the branch moved, b.txt would be listed here as deleted; empty output means index
    // and files followed.
    EXPECT_EQ(gitText(work, {"status", "--porcelain", "--untracked-files=no"}), QString());
    // Left open, the pull's window could be found after the push and pass its check with the old
    // "Push Complete".
    closeTransferWindows();

    QFile file(work + "/c.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("3\n");
    file.close();
    ASSERT_EQ(runGit(work, {"add", "c.txt"}).exitCode, 0);
    ASSERT_EQ(runGit(work, {"commit", "-q", "-m", "three"}).exitCode, 0);
    explorer->setTargetBranch(Vantorel::Str("main"));
    entry.window->form()->toolButtonPush->click();
    window = transferWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), "Status: Push Complete") << window->logText().toStdString();
    EXPECT_EQ(server.branchCommit("main"), gitText(work, {"rev-parse", "main"}));
    // Equal hashes show only that the branch moved; fsck also checks that the objects behind it
    // arrived whole.
    EXPECT_EQ(runGit(bare, {"fsck", "--full"}).exitCode, 0);
    closeTransferWindows();

    delete entry.window;
    delete entry.runtime;
}

} // namespace
