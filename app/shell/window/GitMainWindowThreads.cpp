/*
 * Supplies the main window's background loops, its tray icon and menu, and the animated status-bar
 * text shown while work runs. refreshTreeSnapshot copies what the update loop needs from the tree
 * widget into a mutex-guarded snapshot, and a pass of that loop works from its own copy instead of
 * the widget. The pass steps a cursor through the tree's cached XML and hands at most one
 * repository to checkRepository, which prints the remote and local heads and how far apart they
 * are. The tray actions have to be created before the tray menu, which is built from them.
 */
#include "GitMainWindow.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

#include "ChatNotifier.h"
#include "Folder.h"
#include "GameThread.h"
#include "GitCommands.h"
#include "GitTree.h"
#include "Log.h"
#include "RemoteRefs.h"
#include "RepoHandles.h"
#include "TreeRows.h"
#include "XmlDocument.h"
#include "StrText.h"
#include "Str.h"

using Vantorel::orEmpty;

using brantel::toStr;

using Vantorel::GameThread;
using Vantorel::Log;
using Vantorel::Str;

namespace {

// An empty Str has no buffer; C interfaces get "" instead.
} // namespace

// The wait comes first, so a new thread checks nothing until one interval has gone by. Stop is
// tested after the wait and again after the pass, because a pass runs git work that can take a
// while. The window passed as data has to outlive the thread.
bool GitMainWindow::updateThreadMain(void* data)
{
    auto* window = static_cast<GitMainWindow*>(data);
    // Read once before the loop, so a later change of the interval does not reach a running
    // thread.
    const int wait = window->intervals.updateWait;
    for (;;) {
        GameThread::waitUnlessStopped(wait);
        if (GameThread::stopRequested())
            return true;
        window->updateThreadPass();
        if (GameThread::stopRequested())
            return true;
    }
}

// Unlike the update loop this one logs before it waits: counter 0 is logged at once, and each
// later number stands for one more completed wait.
bool GitMainWindow::watchdogThreadMain(void* data)
{
    auto* window = static_cast<GitMainWindow*>(data);
    const int wait = window->intervals.watchdogWait;
    for (int counter = 0;; ++counter) {
        Log::printf("watdogThread %d\n", counter);
        GameThread::waitUnlessStopped(wait);
        if (GameThread::stopRequested())
            return true;
    }
}

// Returns a copy made under the lock, so the caller can use it for a whole pass while the GUI
// thread publishes newer values.
GitMainWindow::TreeSnapshot GitMainWindow::treeSnapshot() const
{
    std::lock_guard<std::mutex> guard(snapshotMutex);
    return snapshot;
}

// Belongs on the GUI thread, since it reads the tree widget; attachTree calls it directly and from
// a QTimer. With no tree it publishes a snapshot holding only default values.
void GitMainWindow::refreshTreeSnapshot()
{
    TreeSnapshot fresh;
    if (tree) {
        fresh.hasTree = true;
        fresh.autoUpdateEnabled = tree->isAutoUpdateChecked();
        fresh.cacheFilePath = toStr(tree->cacheFilePath());
        fresh.cacheHasTags = tree->cacheDocument().getTagCount() > 0;
        fresh.primaryRemote = tree->primaryRemote();
        fresh.primaryBranch = tree->primaryBranch();
    }
    // Locked only for the assignment: the widget calls above run without the mutex, so the update
    // thread does not wait on them.
    std::lock_guard<std::mutex> guard(snapshotMutex);
    snapshot = fresh;
}

// One wake-up of the update thread: at most one repository of the tree's cache is checked.
void GitMainWindow::updateThreadPass()
{
    const TreeSnapshot current = treeSnapshot();
    if (!current.autoUpdateEnabled)
        return;
    // This state is used without a lock here and in checkRepository, so both have to stay on the
    // update thread.
    UpdateThreadState& state = updateState;
    Log::printf("updateThread %d\n", state.passCounter);
    ++state.passCounter;
    if (!current.hasTree)
        return;
    std::printf(" has a valid tree : \n");
    if (!current.cacheHasTags)
        return;

    // The cache file is read again only when the tree's root (and so its path) changes.
    if (!state.cacheDocument || state.cacheDocument->getPath() != current.cacheFilePath) {
        std::printf("repository has changed\n");
        state.cacheDocument = std::make_unique<Vantorel::XmlDocument>();
        if (Vantorel::fileExists(current.cacheFilePath) && state.cacheDocument->load(current.cacheFilePath))
            state.cacheDocument->parseAttributes(false);
        // The old position counted tags of the previous document and means nothing in the new one.
        state.tagCursor = 0;
    }

    Vantorel::XmlDocument& document = *state.cacheDocument;
    const int count = document.getTagCount();
    if (count == 0)
        return;
    // The wrap happens on the pass after the end was reached. With 7 tags and usable paths at
    // indexes 2 and 5, the first pass leaves the cursor at 3 and the second at 6; the third reads
    // tag 6 and checks nothing, and the fourth starts again at 0.
    if (state.tagCursor >= count)
        state.tagCursor = 0;
    while (state.tagCursor < count) {
        const Vantorel::XmlTag& tag = document.getTag(state.tagCursor);
        // Advanced before the tag is examined, so the return after a check leaves the cursor on
        // the tag where the next pass resumes.
        ++state.tagCursor;
        const Str& tagText = tag.getTagText();
        if (tagText == "<Name>") {
            state.name = brantel::tree::treeValue(tag);
        } else if (tagText == "<Remote>") {
            state.remote = brantel::tree::treeValue(tag);
        } else if (tagText == "<Path>") {
            const Str text = brantel::tree::treeValue(tag);
            // An entry without a usable path does not use up the pass; the scan goes on to the
            // next tag.
            if (text.isEmpty() || text == "(null)")
                continue;
            state.path = text;
            checkRepository(current);
            return;
        }
    }
}

// Uses the name, remote and path that updateThreadPass last stored. The remote and branch to query
// come from the snapshot's primary settings, while the stored remote is only printed.
void GitMainWindow::checkRepository(const TreeSnapshot& current)
{
    const UpdateThreadState& state = updateState;
    // A raw pointer used until the end of the function, so state.path must not be changed
    // meanwhile.
    const char* path = orEmpty(state.path);
    std::printf("Found repo %s with remote %s at path %s\n", orEmpty(state.name), orEmpty(state.remote), path);

    const Str remoteHead =
        brantel::remote::ls_remote_head(path, orEmpty(current.primaryRemote), orEmpty(current.primaryBranch));
    const Str localHead = brantel::explorer::headShaAtPath(state.path);
    std::printf("! remote head = %s\n", orEmpty(remoteHead));
    std::printf("! local head = %s\n", orEmpty(localHead));

    // The count passed below has to match the number of entries here.
    const char* const arguments[] = {"Corvane", "--git-dir", path};
    brantel::explorer::runStatusCommand(3, arguments, true);

    // A comparison needs both commits. If either lookup came back empty, the head lines above are
    // the only result.
    if (!remoteHead.isEmpty() && !localHead.isEmpty()) {
        int ahead = 0;
        int behind = 0;
        const Str summary =
            brantel::remote::getAheadBehind(path, orEmpty(localHead), orEmpty(remoteHead), ahead, behind);
        std::printf("----> ab %s ahead %d, behind %d\n", orEmpty(summary), ahead, behind);
    }
    // Pushes the lines out at once even when stdout is a pipe or file and therefore block
    // buffered.
    std::fflush(stdout);
}

// The window is parent and owner of the actions; the menu that createTrayIcon builds only refers
// to them, so this has to run first.
void GitMainWindow::createTrayActions()
{
    minimizeAction = new QAction(QCoreApplication::translate("GitMainWindow", "Mi&nimize"), this);
    connect(minimizeAction, &QAction::triggered, this, &QWidget::hide);
    maximizeAction = new QAction(QCoreApplication::translate("GitMainWindow", "Ma&ximize"), this);
    connect(maximizeAction, &QAction::triggered, this, &QWidget::showMaximized);
    restoreAction = new QAction(QCoreApplication::translate("GitMainWindow", "&Restore"), this);
    connect(restoreAction, &QAction::triggered, this, &QWidget::showNormal);
    quitAction = new QAction(QCoreApplication::translate("GitMainWindow", "&Quit"), this);
    // exit, not quit: a GUI application's quit closes every window first, and the main
    // window's close ends the process before the entry function returns.
    connect(quitAction, &QAction::triggered, qApp, [] { QCoreApplication::exit(0); });
}

void GitMainWindow::createTrayIcon()
{
    trayIconMenu = new QMenu(this);
    trayIconMenu->addAction(minimizeAction);
    trayIconMenu->addAction(maximizeAction);
    trayIconMenu->addAction(restoreAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(quitAction);

    const QIcon icon(QStringLiteral(":/resources/icon_256x256.png"));
    setWindowIcon(icon);
    // Some desktops (and Xvfb) have no tray; the menu and its actions exist all the same.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    auto* tray = new QSystemTrayIcon(this);
    trayIcon = tray;
    tray->setContextMenu(trayIconMenu);
    tray->setIcon(icon);
    connect(tray, &QSystemTrayIcon::messageClicked, this, &GitMainWindow::messageClicked);
    connect(tray, &QSystemTrayIcon::activated, this, &GitMainWindow::iconActivated);
    tray->setToolTip(QStringLiteral("Corvane/Brantel"));
    tray->setVisible(true);
    // The discussion chat's notices go to the tray while it exists; without one they are
    // info-log lines.
    brantel::collab::setChatNotifier([](const QString& title, const QString& text) {
        // The lambda captures nothing, so trayIcon is looked up at the time of each notice, not
        // when the notifier is installed. The last argument of showMessage is a time in
        // milliseconds, here ten seconds.
        if (trayIcon)
            trayIcon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
        else
            brantel::collab::logChatNotice(title, text);
    });
    showMessage();
}

void GitMainWindow::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    std::printf("iconActivated %d\n", static_cast<int>(reason));
    switch (reason) {
    case QSystemTrayIcon::Context:
        std::printf("Context\n");
        break;
    case QSystemTrayIcon::DoubleClick:
        std::printf("DoubleClick\n");
        break;
    case QSystemTrayIcon::Trigger:
        std::printf("Trigger\n");
        // Also brings back a window that the Minimize action hid, since that action calls hide;
        // raise then puts it above its siblings.
        showNormal();
        raise();
        break;
    case QSystemTrayIcon::MiddleClick:
        std::printf("MiddleClick\n");
        showMessage();
        break;
    default:
        std::printf("iconActivated::default\n");
        break;
    }
}

void GitMainWindow::startProcessingAnimation()
{
    animationFrameIndex = 0;
    // The timer is made and connected once and then reused. Connecting on every start would
    // advance several frames per tick.
    if (!animationTimer) {
        animationTimer = new QTimer(this);
        connect(animationTimer, &QTimer::timeout, this, &GitMainWindow::updateAnimationFrame);
    }
    statusBar()->showMessage(QStringLiteral("Processing ") + progressFrames.at(0));
    // One frame every 80 ms, about 12 a second. Starting a timer that is already running restarts
    // its interval.
    animationTimer->start(80);

    QFont font(QStringLiteral("Menlo"), 12);
    // Each test looks at the family set just before it, so the first installed one of the three
    // wins. If none is installed, the style hint leaves Qt to pick a fixed-width font.
    if (!font.exactMatch())
        font.setFamily(QStringLiteral("Monaco"));
    if (!font.exactMatch())
        font.setFamily(QStringLiteral("Courier"));
    if (!font.exactMatch())
        font.setStyleHint(QFont::Monospace);
    statusBar()->setFont(font);
}

void GitMainWindow::updateAnimationFrame()
{
    // The modulo wraps the index to 0 after the last frame, so progressFrames must not be empty.
    animationFrameIndex = (animationFrameIndex + 1) % progressFrames.size();
    // The hue moves 5 degrees per frame: frame 7 gives 35. The second modulo keeps the hue inside
    // the 0 to 359 range that fromHsv accepts, which matters from frame 72 on.
    const QColor colour = QColor::fromHsv((animationFrameIndex * 5) % 360, 255, 255, 255);
    QStatusBar* bar = statusBar();
    bar->clearMessage();
    bar->setStyleSheet(QStringLiteral("color: ") + colour.name() + QLatin1Char(';'));
    bar->showMessage(QStringLiteral("Processing ") + progressFrames.at(animationFrameIndex));
}

void GitMainWindow::stopProcessingAnimation()
{
    if (animationTimer && animationTimer->isActive())
        animationTimer->stop();
    // An empty sheet removes the colour set by the last frame, so the closing message appears in
    // the normal text colour.
    statusBar()->setStyleSheet(QString());
    statusBar()->showMessage(QStringLiteral("Processing completed"), 3000);
}
