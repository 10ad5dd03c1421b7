#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QHeaderView>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommitInspectorWidget.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "DroppingPort.h"
#include "EntryWindow.h"
#include "ExplorerRefresh.h"
#include "FakeConnectionClock.h"
#include "GLWidget.h"
#include "GUIProxy.h"
#include "GitTree.h"
#include "GraphWindow3D.h"
#include "Log.h"
#include "MainWindowForm.h"
#include "NetworkStep.h"
#include "RevisionGraph.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "TcpRelay.h"
#include "TreeRows.h"
#include "XInput.h"

namespace {

using brantel::test::RepoBuilder;

// A named pipe in place of a work tree's .gitattributes: whoever opens it to read its attributes
// (libgit2 before it hashes or diffs a file whose filters it must know) waits there until the
// pipe is released, which opens it for writing and takes it away. Released at the latest at the
// deadline, so that a refresh that holds the GUI thread ends and its test fails instead of hanging.
class HeldAttributes {
public:
    explicit HeldAttributes(const QString& workTree, int deadlineMs = 30000)
        : path(QFile::encodeName(workTree + "/.gitattributes").toStdString())
    {
        made = ::mkfifo(path.c_str(), 0600) == 0;
        releaser = std::thread([this, deadlineMs] {
            const QDeadlineTimer deadline(deadlineMs);
            int writer = -1;
            while (!deadline.hasExpired()) {
                // Succeeds only while someone waits to read. Close-on-exec: a git started
                // meanwhile would hold the writing end too and never read the pipe's end.
                if (writer < 0 && (writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0)
                    held = true;
                if (releasing && (writer >= 0 || held))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Nobody finds the pipe any more; the ones waiting on it read nothing and go on.
            ::unlink(path.c_str());
            if (writer >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ::close(writer);
            }
        });
    }
    ~HeldAttributes()
    {
        release();
        releaser.join();
    }
    bool made = false;
    // True once someone waited on the pipe.
    std::atomic<bool> held{false};
    void release() { releasing = true; }

private:
    std::string path;
    std::atomic<bool> releasing{false};
    std::thread releaser;
};

// The window's File menu opened by a click as the X server delivers it; what `whenShown` notes
// at the moment the menu shows is what was true while the click was handled.
bool clickFileMenu(GitMainWindow* window, const std::function<void()>& whenShown)
{
    brantel::test::XInput input;
    if (!input.ok())
        return false;
    QMenu* file = window->form()->menuFile;
    bool shown = false;
    const QMetaObject::Connection noted = QObject::connect(file, &QMenu::aboutToShow, [&] {
        shown = true;
        whenShown();
    });
    QMenuBar* bar = window->menuBar();
    input.click(bar, bar->actionGeometry(file->menuAction()).center());
    const bool opened = QTest::qWaitFor([&] { return shown; }, 20000);
    QObject::disconnect(noted);
    file->close();
    return opened;
}

// The timeout lines of the connection manager so far.
class ConnectTimeouts {
public:
    ConnectTimeouts() { Vantorel::Log::registerCallback(receive, Vantorel::Log::Error); }
    ~ConnectTimeouts() { Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error); }
    static int count()
    {
        std::lock_guard guard(lock);
        return timeouts;
    }

private:
    static void receive(Vantorel::Str message)
    {
        if (std::string(Vantorel::orEmpty(message)).find("timed out after") == std::string::npos)
            return;
        std::lock_guard guard(lock);
        ++timeouts;
    }
    static inline std::mutex lock;
    static inline int timeouts = 0;
};

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!brantel::test::XInput().ok() || QGuiApplication::platformName() != QLatin1String("xcb")) {
            // scripts/test names the X platform: there a missing display is a failure, not a skip
            // that passes unseen.
            if (qgetenv("QT_QPA_PLATFORM") == "xcb")
                FAIL() << "the X display of the suite cannot be reached: no real input";
            GTEST_SKIP() << "needs the suite's X display";
        }
        brantel::test::prepareEntryWindow();
    }
    void TearDown() override
    {
        delete entry.window;
        delete entry.runtime;
        brantel::setProcessEndHook(nullptr);
    }
    void show(bool automaticRemoteAccess)
    {
        entry = brantel::test::showEntryWindow(QSize(1400, 900), true, automaticRemoteAccess);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(entry.window));
    }

    brantel::test::ScriptedPrompts prompts;
    brantel::test::EntryWindow entry;
};

// Opening a repository whose index refresh waits on its work tree (a file whose attributes are
// read before it is hashed): the File menu opens on a click meanwhile, and once the work tree
// answers the tree shows the file with its line counts.
TEST_F(WindowInput, TheMenuOpensWhileTheIndexRefreshWaitsOnTheWorkTree)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("held"));
    repo.file("a.txt", "one\n").file("b.txt", "b\n").commitAll("first");
    // The same size, so that only its content tells it changed.
    repo.file("a.txt", "two\n");
    HeldAttributes attributes(repo.path());
    ASSERT_TRUE(attributes.made);
    show(false);

    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo.path(), &error)) << error.toStdString();
    Corvane* explorer = entry.runtime->explorer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return attributes.held.load(); }, 20000)) << "nobody read the attributes";
    bool refreshing = false;
    ASSERT_TRUE(clickFileMenu(entry.window, [&] { refreshing = explorer->isUpdateInProgress(); }));
    EXPECT_TRUE(refreshing) << "the click waited for the refresh";

    attributes.release();
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    const QList<QTreeWidgetItem*> found = explorer->ui->treeWidget->findItems(
        QStringLiteral("a.txt"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->text(6), QStringLiteral("modified"));
    EXPECT_EQ(found[0]->text(7), QStringLiteral("+1"));
    EXPECT_EQ(found[0]->text(8), QStringLiteral("-1"));
}

// A repository chosen in the tree while the refresh of the one opened waits on its work tree is
// not lost: its refresh follows that one, and the explorer shows it.
TEST_F(WindowInput, ARepositoryChosenWhileARefreshWaitsIsShownAfterIt)
{
    QTemporaryDir dir;
    RepoBuilder held(dir.filePath("held"));
    held.file("a.txt", "one\n").commitAll("first");
    held.file("a.txt", "two\n");
    RepoBuilder chosen(dir.filePath("held/chosen"));
    chosen.file("c.txt", "c\n").commitAll("first");
    chosen.file("c.txt", "c\nmore\n");
    HeldAttributes attributes(held.path());
    ASSERT_TRUE(attributes.made);
    show(false);

    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(held.path(), &error)) << error.toStdString();
    Corvane* explorer = entry.runtime->explorer();
    QTreeWidget* repositories = entry.runtime->tree()->treeWidget();
    QTreeWidgetItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<QTreeWidgetItem*> rows =
                repositories->findItems(chosen.path(), Qt::MatchExactly | Qt::MatchRecursive, 5);
            row = rows.value(0);
            return row != nullptr;
        },
        20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return attributes.held.load(); }, 20000)) << "nobody read the attributes";
    ASSERT_TRUE(explorer->isUpdateInProgress());
    repositories->scrollToItem(row);
    const QPoint onName(repositories->header()->sectionViewportPosition(0) + 8,
                        repositories->visualItemRect(row).center().y());
    QSignalSpy clicked(repositories, &QTreeWidget::itemClicked);
    QTest::mouseClick(repositories->viewport(), Qt::LeftButton, {}, onName);
    ASSERT_EQ(clicked.count(), 1);
    ASSERT_EQ(clicked[0][0].value<QTreeWidgetItem*>(), row);

    attributes.release();
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    EXPECT_EQ(explorer->ui->lineEditPath->text(), chosen.path());
    const QList<QTreeWidgetItem*> files =
        explorer->ui->treeWidget->findItems(QStringLiteral("c.txt"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0]->text(7), QStringLiteral("+1"));
    EXPECT_TRUE(explorer->ui->treeWidget->findItems(QStringLiteral("a.txt"), Qt::MatchExactly | Qt::MatchRecursive, 0)
                    .isEmpty());
}

// A work tree with thousands of changed files: the rows get their line counts (git's), and the
// commit panel shows the diff up to 256 KiB with a last line that names the rest, while the
// panel keeps the whole diff, which Copy Diff copies.
TEST_F(WindowInput, AWorkTreeDiffOfThousandsOfFilesIsCountedAndShownInPart)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("many"));
    constexpr int files = 3000;
    for (int i = 0; i < files; ++i)
        repo.file(QStringLiteral("d%1/f%2.txt").arg(i / 100).arg(i), QStringLiteral("file %1\n").arg(i).toUtf8());
    repo.commitAll("first");
    for (int i = 0; i < files; ++i)
        repo.file(QStringLiteral("d%1/f%2.txt").arg(i / 100).arg(i),
                  QStringLiteral("file %1\nchanged\n").arg(i).toUtf8());
    const QString whole = repo.git({"diff"}) + QLatin1Char('\n');
    ASSERT_GT(whole.size(), 300 * 1024);
    show(false);

    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo.path(), &error)) << error.toStdString();
    Corvane* explorer = entry.runtime->explorer();
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    EXPECT_EQ(explorer->fileTreeState.lineCounts.size(), size_t(files));
    for (const char* path : {"d0/f0.txt", "d29/f2999.txt"}) {
        const QList<QTreeWidgetItem*> found = explorer->ui->treeWidget->findItems(
            QString::fromLatin1(path), Qt::MatchEndsWith | Qt::MatchRecursive, 0);
        ASSERT_EQ(found.size(), 1) << path;
        EXPECT_EQ(found[0]->text(7), QStringLiteral("+1")) << path;
        EXPECT_EQ(found[0]->text(8), QString()) << path;
    }

    auto* view = explorer->inspector()->findChild<QTextEdit*>(QStringLiteral("textEditDiff"));
    ASSERT_NE(view, nullptr);
    const QString shown = view->toPlainText();
    const qsizetype lastLine = shown.lastIndexOf(QLatin1Char('\n')) + 1;
    const QString kept = shown.left(lastLine);
    EXPECT_TRUE(whole.startsWith(kept));
    EXPECT_LE(kept.size(), 256 * 1024);
    EXPECT_EQ(shown.mid(lastLine),
              QStringLiteral("[%1 more lines of this diff not shown here; Copy Diff copies the whole diff.]")
                  .arg(whole.count(QLatin1Char('\n')) - kept.count(QLatin1Char('\n'))));
    QTest::mouseClick(explorer->inspector()->findChild<QPushButton*>(QStringLiteral("pushButtonCopyDiff")),
                      Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), whole);
}

// At the end of a refresh the repository tree's row takes the counts the explorer has just read:
// it does not read the whole work tree again on the GUI thread (a second read of a large one
// held the window for a third of a second). Attributes held from the moment the explorer's
// status refresh ended show any later read of the work tree.
TEST_F(WindowInput, TheTreeRowTakesTheRefreshsCountsWithoutReadingTheWorkTreeAgain)
{
    // Nothing else reads the repository meanwhile: the window's own update round waits.
    GitMainWindow::Intervals intervals;
    intervals.deferredConfiguration = 3600 * 1000;
    intervals.updateWait = 3600 * 1000;
    intervals.snapshotRefresh = 3600 * 1000;
    GitMainWindow::setIntervalsForTesting(intervals);
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("counted"));
    repo.file("a.txt", "one\n").file("b.txt", "b\n").commitAll("first");
    // The same size, so that only its content tells it changed: a status read opens the
    // attributes to hash it.
    repo.file("a.txt", "two\n");
    show(false);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo.path(), &error)) << error.toStdString();
    Corvane* explorer = entry.runtime->explorer();
    brantel::tree::GitTree* tree = entry.runtime->tree();
    auto* treeButton = tree->findChild<QPushButton*>(QStringLiteral("pushButton"));
    ASSERT_NE(treeButton, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->isDeepScanRunning() && treeButton->isEnabled(); }, 20000));
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));

    std::unique_ptr<HeldAttributes> attributes;
    const QMetaObject::Connection hold = QObject::connect(explorer, &Corvane::statusFinished, [&] {
        if (!attributes)
            attributes = std::make_unique<HeldAttributes>(repo.path(), 2000);
    });
    explorer->update();
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    QObject::disconnect(hold);
    ASSERT_TRUE(attributes && attributes->made);
    EXPECT_FALSE(attributes->held.load()) << "the work tree was read again after the refresh";
    const QList<QTreeWidgetItem*> rows =
        tree->treeWidget()->findItems(repo.path(), Qt::MatchExactly | Qt::MatchRecursive, brantel::tree::ColumnPath);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]->text(brantel::tree::ColumnStatus).contains(QStringLiteral("1 modified")))
        << rows[0]->text(brantel::tree::ColumnStatus).toStdString();
}

// An origin that drops every packet holds its first connect until the connection manager gives
// up: through the refresh that opens the repository and through Remotes, the File menu opens on
// a click before that.
TEST_F(WindowInput, TheMenuOpensWhileTheFirstConnectToASilentOriginHangs)
{
    brantel::test::DroppingPort silent;
    ASSERT_TRUE(silent.start());
    brantel::test::FakeConnectionClock clock;
    ConnectTimeouts timeouts;
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("silent"));
    repo.file("a.txt", "1\n").commitAll("first");
    repo.remote("origin", QStringLiteral("http://127.0.0.1:%1/x.git").arg(silent.port()));
    show(true);

    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo.path(), &error)) << error.toStdString();
    Corvane* explorer = entry.runtime->explorer();
    bool refreshing = false;
    int timeoutsWhenShown = -1;
    ASSERT_TRUE(clickFileMenu(entry.window, [&] {
        refreshing = explorer->isUpdateInProgress();
        timeoutsWhenShown = ConnectTimeouts::count();
    }));
    EXPECT_TRUE(refreshing) << "the click waited for the refresh";
    EXPECT_EQ(timeoutsWhenShown, 0) << "the click waited for the connect";
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    EXPECT_TRUE(explorer->remoteUnavailable);
    const int afterRefresh = ConnectTimeouts::count();
    EXPECT_GE(afterRefresh, 1);

    // The failed connect is not kept: Remotes connects again (after any other connect to the
    // same remote, such as the tree's, which the connection manager lets go first).
    entry.window->form()->actionRemotes->trigger();
    ASSERT_TRUE(clickFileMenu(entry.window, [&] { timeoutsWhenShown = ConnectTimeouts::count(); }));
    EXPECT_EQ(timeoutsWhenShown, afterRefresh) << "the click waited for the connect";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer->isRemoteListingRunning(); }, 60000));
    EXPECT_GT(ConnectTimeouts::count(), afterRefresh);
}

// The time from a real click on the File menu to the menu's showing, in milliseconds; -1 when it
// did not show within the wait.
qint64 fileMenuDelay(GitMainWindow* window)
{
    QElapsedTimer clicked;
    qint64 delay = -1;
    clicked.start();
    if (!clickFileMenu(window, [&] { delay = clicked.elapsed(); }))
        return -1;
    return delay;
}

// A TLS port that accepts and never answers. A watchdog cuts its connections after a minute, so
// that a step that holds the GUI thread ends and its test fails instead of hanging. Restores the
// product's network bounds when it goes.
class SilentServer {
public:
    SilentServer()
    {
        started = relay.start(0);
        watchdog = std::thread([this] {
            const QDeadlineTimer deadline(60000);
            while (!ended && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            relay.faultNow(brantel::test::TcpRelay::Fault::Close);
        });
    }
    ~SilentServer()
    {
        ended = true;
        watchdog.join();
        brantel::git::setNetworkBoundsForTesting({});
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    bool started = false;
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/r.git").arg(relay.port()); }

private:
    brantel::test::TcpRelay relay;
    std::atomic<bool> ended{false};
    std::thread watchdog;
};

void shortenSilenceBound()
{
    brantel::git::NetworkBounds bounds;
    bounds.silence = std::chrono::seconds(1);
    brantel::git::setNetworkBoundsForTesting(bounds);
}

// A Fetch from a server that accepts and never answers (a TLS port): it waits on a worker, the
// window answers real clicks meanwhile, Cancel in its progress window ends it, and with the
// silence bound shortened it ends by itself, saying which server did not answer.
TEST_F(WindowInput, AFetchFromASilentServerLeavesTheWindowAnsweringAndEndsOnCancelOrSilence)
{
    SilentServer silent;
    ASSERT_TRUE(silent.started);
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("work"));
    repo.file("a.txt", "1\n").commitAll("first");
    repo.remote("origin", silent.url());
    show(false);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo.path(), &error)) << error.toStdString();
    brantel::test::settleRefresh();
    Corvane* explorer = entry.runtime->explorer();
    QToolButton* fetch = entry.window->form()->toolButtonFetch;
    brantel::test::XInput input;
    const auto clickFetch = [&] {
        if (fetch->isVisible())
            input.click(fetch, fetch->rect().center());
        else
            QMetaObject::invokeMethod(fetch, "click", Qt::QueuedConnection);
    };
    const auto progressWindow = [explorer]() -> QProgressDialog* {
        auto* shown = explorer->findChild<QProgressDialog*>(QStringLiteral("fetchProgress"));
        return shown && shown->isVisible() ? shown : nullptr;
    };

    // The fetch waits in the TLS handshake, off the GUI thread: its window shows, with Cancel.
    clickFetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return progressWindow() != nullptr; }, 20000)) << "no fetch window";
    ASSERT_TRUE(explorer->isFetchRunning());
    qint64 slowest = 0;
    for (int i = 0; i < 5; ++i) {
        const qint64 delay = fileMenuDelay(entry.window);
        ASSERT_GE(delay, 0) << "the File menu did not open";
        slowest = std::max(slowest, delay);
        QTest::qWait(100);
    }
    std::printf("While the fetch waited: the slowest of 5 clicks took %lld ms\n", static_cast<long long>(slowest));
    EXPECT_LT(slowest, 1500) << "the window did not answer a click while the fetch waited";
    ASSERT_TRUE(explorer->isFetchRunning()) << "the fetch ended without an answer";

    QPushButton* cancel = progressWindow()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QElapsedTimer canceled;
    canceled.start();
    input.click(cancel, cancel->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer->isFetchRunning(); }, 10000)) << "Cancel did not end the fetch";
    std::printf("Cancel ended the fetch in %lld ms\n", static_cast<long long>(canceled.elapsed()));
    for (const auto& shown : prompts.shown)
        EXPECT_NE(shown.title, QStringLiteral("Fetch error")) << shown.text.toStdString();

    // With the silence bound at a second the fetch ends by itself and says why.
    shortenSilenceBound();
    const int shownBefore = prompts.shown.size();
    QElapsedTimer started;
    started.start();
    clickFetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return explorer->isFetchRunning(); }, 20000));
    const qint64 during = fileMenuDelay(entry.window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer->isFetchRunning(); }, 30000)) << "the silence bound did not end it";
    std::printf("The silent fetch ended by itself after %lld ms; a click meanwhile took %lld ms\n",
                static_cast<long long>(started.elapsed()), static_cast<long long>(during));
    EXPECT_GE(during, 0);
    EXPECT_LT(during, 1500);
    ASSERT_EQ(prompts.shown.size(), shownBefore + 1);
    EXPECT_EQ(prompts.shown.last().title, QStringLiteral("Fetch error"));
    EXPECT_EQ(prompts.shown.last().text,
              QStringLiteral("Fetching origin failed: The server at 127.0.0.1 did not answer within 1 s"));
}

// "Switch Branch" to a branch only a silent origin has: the branch is fetched on a worker while
// the window answers clicks, and the switch ends by itself once the server has been silent past the
// bound, saying so; HEAD stays.
TEST_F(WindowInput, ASwitchToABranchOnlyASilentOriginHasFetchesOffTheGuiThreadAndSaysWhyItEnded)
{
    SilentServer silent;
    ASSERT_TRUE(silent.started);
    shortenSilenceBound();
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("work"));
    repo.file("a.txt", "1\n").commitAll("first");
    repo.remote("origin", silent.url());
    repo.git({"update-ref", "refs/remotes/origin/feat", "HEAD"});
    show(false);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo.path(), &error)) << error.toStdString();
    brantel::test::settleRefresh();
    Corvane* explorer = entry.runtime->explorer();
    prompts.answer(QStringLiteral("feat")); // the branch chosen in "Switch Branch"
    const int shownBefore = prompts.shown.size();

    entry.window->form()->actionSwitch_Branch->trigger();
    ASSERT_TRUE(explorer->isFetchRunning()) << "the switch waited for the fetch inside the menu's action";
    const qint64 during = fileMenuDelay(entry.window);
    std::printf("While the switch's fetch waited a click took %lld ms\n", static_cast<long long>(during));
    EXPECT_GE(during, 0);
    EXPECT_LT(during, 1500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer->isFetchRunning(); }, 30000));
    ASSERT_EQ(prompts.shown.size(), shownBefore + 2); // the choice, then the outcome
    EXPECT_EQ(prompts.shown.last().title, QStringLiteral("Branch Switch Failed"));
    EXPECT_EQ(prompts.shown.last().text,
              QStringLiteral("Failed to switch to branch: feat\n\nThere is no branch of that name here, and fetching it "
                             "from origin failed: The server at 127.0.0.1 did not answer within 1 s"));
    EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main");
}

// The 3D graph window over a repository's graph: it opens beside the main window with a title,
// leaving the File menu in reach, and a click on either window is handled while the camera flies
// and once the flight has ended. After the flight it draws only when something changed: nothing
// is asked for while it is left alone, and a click draws a frame.
TEST_F(WindowInput, BothWindowsAnswerClicksWithThe3DGraphOpen)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("flown"));
    for (int i = 0; i < 40; ++i)
        repo.file("a.txt", QByteArray::number(i) + "\n").commitAll(QStringLiteral("Commit %1").arg(i));
    show(false);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo.path(), &error)) << error.toStdString();
    ASSERT_TRUE(brantel::test::refreshesEnded(*entry.runtime->explorer()));
    ASSERT_TRUE(QTest::qWaitFor([] { return brantel::graph::shownGraph() != nullptr; }, 20000));

    entry.window->form()->actionGraph->trigger();
    ASSERT_EQ(brantel::graph::GraphWindow3D::liveCount(), 1);
    brantel::graph::GraphWindow3D* graph = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* host = qobject_cast<GLWidget*>(w))
            if (auto* found = host->findChild<brantel::graph::GraphWindow3D*>())
                graph = found;
    ASSERT_NE(graph, nullptr);
    GLWidget* host = graph->widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    EXPECT_FALSE(host->windowTitle().isEmpty());
    QMenuBar* bar = entry.window->menuBar();
    const QPoint fileMenu = bar->mapToGlobal(bar->actionGeometry(entry.window->form()->menuFile->menuAction()).center());
    EXPECT_FALSE(host->frameGeometry().contains(fileMenu)) << "the 3D window covers the File menu";

    const auto clickGraph = [&] {
        const int framesBefore = graph->proxy()->framesDrawn();
        brantel::test::XInput input;
        input.click(host, host->rect().center());
        return QTest::qWaitFor([&] { return host->lastPress().button == 1; }, 20000) &&
               QTest::qWaitFor([&] { return graph->proxy()->framesDrawn() > framesBefore; }, 20000);
    };

    // While the camera flies.
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph->proxy()->framesDrawn() >= 2; }, 20000));
    EXPECT_TRUE(graph->animating());
    bool flying = false;
    ASSERT_TRUE(clickFileMenu(entry.window, [&] { flying = graph->animating(); }));
    EXPECT_TRUE(flying);
    EXPECT_TRUE(clickGraph());

    // After the flight: nothing is drawn or asked for until something changes.
    graph->proxy()->clockOffset = brantel::graph::GraphWindow3D::flightEndMilliseconds;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !graph->animating() && !graph->frameScheduled(); }, 20000));
    ASSERT_TRUE(clickFileMenu(entry.window, [] {}));
    EXPECT_TRUE(clickGraph());
    EXPECT_FALSE(graph->frameScheduled()) << "a click draws one frame, the flight does not start again";

    host->close();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(brantel::graph::GraphWindow3D::liveCount(), 0);
}

// Typing in the commit panel while a refresh waits on the work tree: the refresh's end leaves the
// message with its cursor and undo history, and an author typed in, as they are.
TEST_F(WindowInput, TheEndOfARefreshLeavesWhatIsTypedInTheCommitPanel)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("typed"));
    repo.file("a.txt", "one\n").commitAll("first");
    repo.file("a.txt", "two\n");
    show(false);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo.path(), &error)) << error.toStdString();
    Corvane* explorer = entry.runtime->explorer();
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));
    auto* message = explorer->inspector()->findChild<QTextEdit*>(QStringLiteral("textEditMessage"));
    auto* author = explorer->inspector()->findChild<QLineEdit*>(QStringLiteral("lineEditName"));
    ASSERT_TRUE(message && author);
    ASSERT_FALSE(message->isReadOnly()) << "no new-commit form";

    HeldAttributes attributes(repo.path());
    ASSERT_TRUE(attributes.made);
    ASSERT_TRUE(explorer->update());
    ASSERT_TRUE(QTest::qWaitFor([&] { return attributes.held.load(); }, 20000)) << "nobody read the attributes";
    message->setFocus();
    QTest::keyClicks(message, QStringLiteral("fix the"));
    author->setFocus();
    author->selectAll();
    QTest::keyClicks(author, QStringLiteral("Ada Typed"));
    ASSERT_TRUE(explorer->isUpdateInProgress()) << "the typing waited for the refresh";
    attributes.release();
    ASSERT_TRUE(brantel::test::refreshesEnded(*explorer));

    message->setFocus();
    QTest::keyClicks(message, QStringLiteral(" parser"));
    EXPECT_EQ(message->toPlainText(), QStringLiteral("fix the parser"));
    EXPECT_EQ(message->textCursor().position(), 14);
    EXPECT_EQ(author->text(), QStringLiteral("Ada Typed"));
    // Undo takes back everything typed, down to the empty form.
    for (int i = 0; i < 50 && message->document()->isUndoAvailable(); ++i)
        QTest::keyClick(message, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(message->toPlainText(), QString());
}

} // namespace
