// The main window's clone, its bottom panel under keys it does not take, and the small windows
// it opens, met as a user meets them: File > Clone twice and a clone cancelled part-way over a
// paced TLS peer; Escape and Return with the X server's key events; History, Blame and the
// toolbar's Diff on a clean tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

#include "AppTestSupport.h"
#include "CloneDialog.h"
#include "CloneProgress.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "CredentialCallback.h"
#include "EntryWindow.h"
#include "GitHttpsServer.h"
#include "MainWindowForm.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestCa.h"
#include "XInput.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;

class ClonePanelWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        brantel::remote::installCredentialCallbacks();
        repo = std::make_unique<RepoBuilder>(home.folder("work"));
        repo->file("a.txt", "a\n").commitAll("first");
        repo->file("a.txt", "a\nb\n").commitAll("second");
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("tab_2") || widget->objectName() == QLatin1String("fileTextWindow"))
                delete widget;
        delete entry.window;
        delete entry.runtime;
        brantel::setProcessEndHook(nullptr);
    }
    void open()
    {
        QString error;
        ASSERT_TRUE(brantel::test::openEntryWindowOn(entry, repo->path(), error)) << error.toStdString();
        prompts.shown.clear();
    }
    brantel::MainWindowForm* form() const { return entry.window->form(); }
    Corvane* explorer() const { return entry.runtime->explorer(); }
    QStringList boxes() { return prompts.takeMessages(); }
    // File > Clone with the dialog given remote and root; what the dialog proposed as Local Path.
    QTreeWidgetItem* fileItem(const QString& name) const
    {
        for (QTreeWidgetItemIterator it(explorer()->ui->treeWidget); *it; ++it)
            if ((*it)->text(0) == name)
                return *it;
        return nullptr;
    }
    QString cloneFromTheMenu(const QString& remote, const QString& root)
    {
        QString proposed;
        prompts.onExec = [&](QDialog* dialog) {
            if (auto* clone = qobject_cast<brantel::remote::CloneDialog*>(dialog)) {
                proposed = clone->localRootField()->text();
                clone->setRemote(remote);
                if (!root.isEmpty())
                    clone->setLocalRoot(root);
            }
        };
        prompts.answer(int(QDialog::Accepted));
        form()->actionClone->trigger();
        prompts.onExec = nullptr;
        return proposed;
    }

    brantel::test::TempHome home;
    brantel::test::ScriptedPrompts prompts;
    std::unique_ptr<RepoBuilder> repo;
    brantel::test::EntryWindow entry;
};

// The second clone's dialog starts in the folder the first clone was made in, not inside it: two
// clones in a row land side by side.
TEST_F(ClonePanelWindows, TheCloneDialogStartsWhereTheLastCloneWasMade)
{
    runGit(home.path(), {"clone", "-q", "--bare", repo->path(), home.path() + "/proj.git"});
    runGit(home.path(), {"clone", "-q", "--bare", repo->path(), home.path() + "/big.git"});
    open();
    const QString root = home.folder("clones");
    cloneFromTheMenu(home.path() + "/proj.git", root);
    ASSERT_TRUE(brantel::test::cloneEnded(*explorer()));
    EXPECT_EQ(boxes(), QStringList());
    ASSERT_TRUE(QFileInfo::exists(root + "/proj/a.txt"));

    const QString proposed = cloneFromTheMenu(home.path() + "/big.git", QString());
    ASSERT_TRUE(brantel::test::cloneEnded(*explorer()));
    EXPECT_EQ(proposed, root);
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(root + "/big/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/proj/big")) << "one level deeper";
}

// The first clone of a session starts in the home folder, not at the filesystem's root; after a
// restart, where the last clone was made.
TEST_F(ClonePanelWindows, TheFirstCloneStartsAtHomeAndAfterARestartWhereTheLastWasMade)
{
    runGit(home.path(), {"clone", "-q", "--bare", repo->path(), home.path() + "/proj.git"});
    runGit(home.path(), {"clone", "-q", "--bare", repo->path(), home.path() + "/big.git"});
    open();
    const QString root = home.folder("clones");
    EXPECT_EQ(cloneFromTheMenu(home.path() + "/proj.git", root), QDir::homePath());
    ASSERT_TRUE(brantel::test::cloneEnded(*explorer()));
    EXPECT_EQ(boxes(), QStringList());
    ASSERT_TRUE(QFileInfo::exists(root + "/proj/a.txt"));

    delete entry.window;
    delete entry.runtime;
    entry = {};
    open();
    EXPECT_EQ(cloneFromTheMenu(home.path() + "/big.git", QString()), root);
    ASSERT_TRUE(brantel::test::cloneEnded(*explorer()));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(root + "/big/a.txt"));
}

// Abort during a transfer that the server paces to take a minute: the window answers at once, the
// clone stops soon after, leaves no folder, and says so in one box.
TEST_F(ClonePanelWindows, AbortStopsTheCloneSoonAndSaysSoOnce)
{
    // Big random files: libgit2 reports such a transfer only every 100 KiB.
    RepoBuilder big(home.folder("big"));
    QByteArray blob(4 * 1024 * 1024, '\0');
    for (int i = 0; i < 2; ++i) {
        QRandomGenerator(i + 7).fillRange(reinterpret_cast<quint32*>(blob.data()), blob.size() / 4);
        big.file(QStringLiteral("blob%1.bin").arg(i), blob);
    }
    big.commitAll("big");
    const QString served = home.folder("served");
    runGit(home.path(), {"clone", "-q", "--bare", big.path(), served + "/big.git"});
    brantel::test::TestCa ca(home.folder("ca"));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    brantel::test::EnvGuard caInfo("GIT_SSL_CAINFO", ca.caFile().toUtf8());
    brantel::test::GitHttpsServer server(served, ca, QByteArray(), QByteArray());
    ASSERT_TRUE(server.listening());
    // 8 MiB in 64 KiB steps, one each half second: about a minute.
    server.pace("big.git", 64 * 1024, 500);
    open();
    QStringList announced;
    QObject::connect(explorer(), &Corvane::repoClonedSignal, [&](char* path) { announced << QString::fromUtf8(path); });
    const QString root = home.folder("clones");

    cloneFromTheMenu(server.url("big.git"), root);
    brantel::remote::CloneProgressDialog* window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window = explorer()->findChild<brantel::remote::CloneProgressDialog*>();
            return window && window->isVisible() && window->networkBar->value() > 0;
        },
        60000))
        << "the transfer began";
    QElapsedTimer sinceAbort;
    sinceAbort.start();
    window->findChild<QPushButton*>("abortClone")->click();
    ASSERT_TRUE(brantel::test::cloneEnded(*explorer()));
    const qint64 stopped = sinceAbort.elapsed();
    std::printf("the clone stopped %lld ms after Abort\n", static_cast<long long>(stopped));
    EXPECT_LT(stopped, 20000) << "long before the paced transfer would have ended";
    EXPECT_EQ(boxes(), QStringList{"Clone Aborted: The clone process has been aborted."});
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + "/big"));
}

// Key events as the application delivers them to any widget, counted.
struct KeyCount : QObject {
    KeyCount() { qApp->installEventFilter(this); }
    ~KeyCount() override { qApp->removeEventFilter(this); }
    int releases = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        releases += event->type() == QEvent::KeyRelease;
        return false;
    }
};

constexpr std::uint8_t escapeKey = 9, returnKey = 36; // the X server's keycodes

// Escape in the main window while a Blame window is open, as the X server delivers it: the
// bottom panel (the explorer with LOCAL/REMOTE/STASHES and the file list) stays; a dialog's Escape
// is not the panel's.
TEST_F(ClonePanelWindows, EscapeLeavesTheBottomPanelShown)
{
    brantel::test::XInput input;
    if (!input.ok() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the suite's X display";
    open();
    Corvane* panel = explorer();
    ASSERT_TRUE(panel->isVisible());
    repo->file("a.txt", "a\nb\nc\n");
    ASSERT_TRUE(brantel::test::updated(*panel));
    QTreeWidget* files = panel->ui->treeWidget;
    QTreeWidgetItem* file = fileItem("a.txt");
    ASSERT_NE(file, nullptr);
    prompts.answer(QStringLiteral("Blame"));
    emit files->customContextMenuRequested(files->visualItemRect(file).center());
    // The blame runs on a worker; its window opens once it is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->findChildren<QWidget*>("fileTextWindow").isEmpty(); }, 20000))
        << "the Blame window";

    KeyCount keys;
    // The window's focus child takes its keys, active or not (other tests share the display).
    files->setFocus();
    ASSERT_EQ(entry.window->focusWidget(), files);
    input.key(xcb_window_t(entry.window->winId()), escapeKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.releases >= 1; }, 20000));
    EXPECT_TRUE(panel->isVisible()) << "Escape hid the bottom panel";
}

// Return on the real "Branch Switch" success box, as the X server delivers it: the bottom panel
// stays.
TEST_F(ClonePanelWindows, ReturnOnTheBranchSwitchBoxLeavesTheBottomPanelShown)
{
    brantel::test::XInput input;
    if (!input.ok() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the suite's X display";
    repo->git({"branch", "side"});
    open();
    Corvane* panel = explorer();
    ASSERT_TRUE(panel->isVisible());
    panel->ui->treeWidget->setFocus();

    // Return is sent to the box until it has gone; one the X server never gets to is closed after
    // the wait, failing the test.
    KeyCount keys;
    brantel::setPrompts(nullptr);
    QElapsedTimer waited;
    waited.start();
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (waited.elapsed() > 20000) {
            box->done(QMessageBox::Ok);
            return;
        }
        input.key(xcb_window_t(box->winId()), returnKey);
    });
    press.start(200);
    form()->comboBranches_3->setCurrentIndex(form()->comboBranches_3->findText("side"));
    press.stop();
    brantel::setPrompts(&prompts);
    EXPECT_LT(waited.elapsed(), 20000) << "the box did not take Return";
    // The key's release goes to the window under the key, if the box has left one (the box may
    // take it itself, so its arrival is not asserted).
    static_cast<void>(QTest::qWaitFor([&] { return keys.releases >= 1; }, 5000));
    EXPECT_EQ(repo->git({"rev-parse", "--abbrev-ref", "HEAD"}), "side");
    EXPECT_TRUE(panel->isVisible()) << "Return hid the bottom panel";
}

// History and Blame open at a size that shows their text; the toolbar's Diff on a clean tree says
// that there is nothing to show instead of opening an empty window.
TEST_F(ClonePanelWindows, HistoryAndBlameOpenAtAUsableSizeAndAnEmptyDiffSaysSo)
{
    open();
    const int windowsBefore = QApplication::topLevelWidgets().size();
    form()->toolButtonDiff->click();
    EXPECT_EQ(boxes(), QStringList{"Diff: There is nothing to show: no file of the working tree has changes that are "
                                   "not staged."});
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->objectName() == QLatin1String("tab_2") && widget->isVisible()) << "an empty diff window";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);

    // The file list shows the changed file, whose menu opens its History and its Blame.
    repo->file("a.txt", "a\nb\nc\n");
    ASSERT_TRUE(brantel::test::updated(*explorer()));
    QTreeWidgetItem* file = fileItem("a.txt");
    ASSERT_NE(file, nullptr) << "the file list shows a.txt";
    QTreeWidget* files = explorer()->ui->treeWidget;
    for (const char* entryName : {"History", "Blame"}) {
        SCOPED_TRACE(entryName);
        prompts.answer(QString::fromLatin1(entryName));
        files->scrollToItem(file);
        emit files->customContextMenuRequested(files->visualItemRect(file).center());
        QWidget* window = nullptr;
        const auto found = [&] {
            for (QWidget* widget : explorer()->findChildren<QWidget*>("fileTextWindow"))
                if (widget->windowTitle() == QString::fromLatin1(entryName) + ": a.txt" && widget->isVisible())
                    window = widget;
            return window != nullptr;
        };
        ASSERT_TRUE(QTest::qWaitFor(found, 20000));
        EXPECT_GE(window->width(), 600);
        EXPECT_GE(window->height(), 400);
        window->close();
    }
}

} // namespace
