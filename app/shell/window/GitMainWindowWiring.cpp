/*
 * Connects the main window to a repository tree and its explorer, and builds the dock panels and
 * window commands around them. attachTree is the centre: it places the widgets, connects buttons
 * and signals to the explorer or the window, and starts the timer that feeds the update thread's
 * snapshot. The two dock builders create their panel on first use, and the EzFlow commands reach
 * theirs through callbacks in a host object. Many of the remaining commands forward to the tree or
 * explorer and do nothing when it is absent.
 */
#include "GitMainWindow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <cstdio>

#include "AgentChatWidget.h"
#include "CommitInspectorWidget.h"
#include "Corvane.h"
#include "EzFlowCommands.h"
#include "EzFlowPanel.h"
#include "EzFlowRun.h"
#include "GitTree.h"
#include "GlobalSettingsDialog.h"
#include "GlobalSettingsDialogInstance.h"
#include "Log.h"
#include "MainWindowForm.h"
#include "RecentProjectsWindow.h"
#include "Themes.h"

using Vantorel::Log;
using Vantorel::Str;

namespace {

// Makes paths comparable as text: "/work//app/../lib/ " becomes "/work/lib". Blank input returns
// early as an empty string, which callers treat as no path. Symbolic links are not resolved.
QString cleanedPath(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
}

} // namespace

// A null tree is stored and nothing else happens; a snapshot timer that is already running then
// publishes the missing tree at its next tick. A tree without an explorer is still laid out and
// watched, but the buttons stay unconnected.
void GitMainWindow::attachTree(brantel::tree::GitTree* attached)
{
    tree = attached;
    if (!attached)
        return;
    Corvane* e = attached->explorer();

    attached->hideToolsBars();
    ui->verticalLayout_4->addWidget(attached);

    if (e) {
        ui->verticalLayout_2->addWidget(e);
        e->hideButtonBox();
        ui->widget->hide();
        e->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));

        // Comes before revisionGraphWidget is asked for below, as the graph may not exist until
        // the revision view has been shown.
        e->showRevisionGUI();

        inspectorSplitter = new QSplitter(Qt::Horizontal, this);
        auto* inspector = new brantel::ai::CommitInspectorWidget(inspectorSplitter);
        using Inspector = brantel::ai::CommitInspectorWidget;
        connect(inspector, &Inspector::commitMessageReady, e, &Corvane::commitMessage);
        connect(inspector, &Inspector::ammendMessageReady, e, &Corvane::ammendMessage);
        connect(inspector, &Inspector::stashReady, e, &Corvane::stash);
        connect(inspector, &Inspector::stashMessageReady, e, &Corvane::updateStashMessage);
        connect(inspector, &Inspector::undoCommitReady, e, &Corvane::undoCommit);
        connect(inspector, &Inspector::animationStartRequested, this, &GitMainWindow::startProcessingAnimation);
        connect(inspector, &Inspector::animationStopRequested, this, &GitMainWindow::stopProcessingAnimation);

        if (QWidget* graphWidget = Corvane::revisionGraphWidget())
            inspectorSplitter->addWidget(graphWidget);
        // The inspector already joined the splitter when it was constructed with it as parent.
        // Adding it again moves it to the end, which puts it to the right of the graph.
        inspectorSplitter->addWidget(inspector);
        ui->verticalLayout_3->addWidget(inspectorSplitter);

        // The signals above carry the inspector's results to the explorer; this call gives the
        // explorer its way back to the inspector.
        e->setCommitInspector(inspector);
        ui->widget_2->hide();

        connect(ui->toolButtonFetch, &QToolButton::clicked, e, &Corvane::fetch);
        connect(ui->toolButtonCheckout, &QToolButton::clicked, e, &Corvane::checkout);
        connect(ui->toolButtonRevert, &QToolButton::clicked, e, &Corvane::revert);
        connect(ui->toolButtonPush, &QToolButton::clicked, this, &GitMainWindow::push);
        // pull, commit and status are overloaded, so qOverload<>() names the version without
        // arguments; the checked flag of clicked is dropped.
        connect(ui->toolButtonPull, &QToolButton::clicked, e, qOverload<>(&Corvane::pull));
        connect(ui->toolButtonAdd, &QToolButton::clicked, e, &Corvane::add);
        connect(ui->toolButtonCommit, &QToolButton::clicked, e, qOverload<>(&Corvane::commit));
        connect(ui->toolButtonLog, &QToolButton::clicked, e, &Corvane::log);
        connect(ui->toolButtonStatus, &QToolButton::clicked, e, qOverload<>(&Corvane::status));
        connect(ui->toolButtonResetHard, &QToolButton::clicked, e, &Corvane::resetHard);
        connect(ui->toolButtonBranch, &QToolButton::clicked, this, &GitMainWindow::createBranch);
        connect(ui->toolButtonDiff, &QToolButton::clicked, e, &Corvane::diff);
        connect(ui->actionGit_Bash, &QAction::triggered, e, &Corvane::selectConfig);
        connect(ui->actionGit_Log, &QAction::triggered, this, &GitMainWindow::showGitLog);
        connect(ui->actionConsole_Log, &QAction::triggered, this, &GitMainWindow::showConsoleLog);
        connect(ui->actionPost_Commit_Review, &QAction::triggered, e, &Corvane::review);
        connect(ui->toolButtonUpdate_3, &QToolButton::clicked, e, &Corvane::update);

        // The explorer keeps lists of combo boxes and line edits, and the window's own controls
        // are added to them here and below.
        e->comboRemotes.append(ui->comboRemotes_3);
        connect(ui->comboRemotes_3, &QComboBox::currentIndexChanged, this, &GitMainWindow::remoteSelectedChanged);

        // Slots run in the order they were connected, so for this combo box the explorer handles a
        // branch change before the window does.
        connect(ui->comboBranches, &QComboBox::currentIndexChanged, e, &Corvane::branchChanged);
        connect(ui->comboBranches, &QComboBox::currentIndexChanged, this, &GitMainWindow::branchChanged);
        connect(ui->comboBranches_3, &QComboBox::currentIndexChanged, this, &GitMainWindow::branchChanged);

        e->comboBranches.append(ui->comboBranches_3);
        ui->lineEditPath_3->hide();

        connect(ui->toolButtonKeys_3, &QToolButton::clicked, e, &Corvane::keys);
        e->lineEditUrls.append(ui->lineEditUrl_3);
        e->lineEditPaths.append(ui->lineEditPath_3);
        connect(ui->toolButtonSelectPath_3, &QToolButton::clicked, e, &Corvane::selectPath);
    }

    // Publishes the new tree at once; otherwise the update thread would work with old data until
    // the first timeout.
    refreshTreeSnapshot();
    if (!snapshotTimer) {
        snapshotTimer = new QTimer(this);
        connect(snapshotTimer, &QTimer::timeout, this, &GitMainWindow::refreshTreeSnapshot);
    }
    // start also restarts a running timer, so attaching another tree begins a fresh interval with
    // the same single connection.
    snapshotTimer->start(intervals.snapshotRefresh);
}

// Builds the dock on the first call and afterwards returns early, so the signal connection is made
// once. Both pointers are tested because the dock is of no use without its widget.
bool GitMainWindow::ensureAgentChatDock()
{
    if (agentChatDock && agentChatWidget)
        return true;
    agentChatDock = new QDockWidget(tr("Ask Repository"), this);
    agentChatDock->setObjectName(QStringLiteral("AgentChatDock"));
    agentChatDock->setMinimumWidth(300);
    agentChatDock->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
    agentChatDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    agentChatDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                               QDockWidget::DockWidgetFloatable);

    agentChatWidget = new Agentic::AgentChatWidget(agentChatDock);
    agentChatWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(agentChatWidget, &Agentic::AgentChatWidget::repositoryMutationCompleted, this,
            [this](const QString& repoPath, const QString& action, const QString& resultId) {
                // Reloads just the repository that was changed, and does so before the message, so
                // the status line follows the refresh.
                refreshRepositoryInPlace(repoPath);
                statusBar()->showMessage(
                    tr("Repository mutation completed: %1 (%2)").arg(action, resultId.left(12)), 8000);
            });
    agentChatDock->setWidget(agentChatWidget);
    agentChatDock->resize(520, 720);
    addDockWidget(Qt::RightDockWidgetArea, agentChatDock);
    // resizeDocks works on docks that are already in the window's layout, so it has to follow
    // addDockWidget.
    resizeDocks({agentChatDock}, {520}, Qt::Horizontal);
    return true;
}

// Same create-once pattern as the chat dock. The panel does not act on the window itself: title,
// status text and run requests arrive as signals and are carried out here.
bool GitMainWindow::ensureEzFlowDock()
{
    if (ezFlowDock && ezFlowPanel)
        return true;
    ezFlowDock = new QDockWidget(tr("EzFlow"), this);
    ezFlowDock->setObjectName(QStringLiteral("EzFlowDock"));
    ezFlowDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    ezFlowDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);
    ezFlowPanel = new brantel::automation::EzFlowPanel(ezFlowDock);
    ezFlowDock->setWidget(ezFlowPanel);
    addDockWidget(Qt::RightDockWidgetArea, ezFlowDock);

    QDockWidget* dock = ezFlowDock;
    auto setTitle = [this, dock](const QString& title) {
        const QString trimmed = title.trimmed();
        // A blank title falls back to the default, so the dock never has an empty caption.
        dock->setWindowTitle(trimmed.isEmpty() ? tr("EzFlow") : trimmed);
    };
    using Panel = brantel::automation::EzFlowPanel;
    connect(ezFlowPanel, &Panel::titleChanged, this, setTitle);
    connect(ezFlowPanel, &Panel::statusMessageRequested, this,
            [this](const QString& text, int timeout) { statusBar()->showMessage(text, timeout); });
    connect(ezFlowPanel, &Panel::runRequested, this, [this](const QString& path) {
        runEzFlowFromPanel(path);
    });
    // Applies the title the panel already has, since a change signalled before the connection was
    // made went unseen.
    setTitle(ezFlowPanel->currentTitle());
    return true;
}

// Bundles what the EzFlow commands need from the window. The two paths are read when the host is
// built, so each command below asks for a new one. The callbacks capture this window and must not
// be called after it is gone.
brantel::automation::EzFlowHost GitMainWindow::ezFlowHost()
{
    brantel::automation::EzFlowHost host;
    host.window = this;
    host.repositoryPath = explorerRepositoryPath();
    host.treeRootPath = tree ? cleanedPath(tree->rootPathText()) : QString();
    host.label = &GitMainWindow::automationChoiceLabel;
    host.showPanel = [this]() -> brantel::automation::EzFlowPanel* {
        // Creates the dock on demand, so a command may ask for the panel before the user has ever
        // opened it.
        if (!ensureEzFlowDock())
            return nullptr;
        ezFlowDock->show();
        ezFlowDock->raise();
        return ezFlowPanel;
    };
    host.showStatus = [this](const QString& text, int timeout) { statusBar()->showMessage(text, timeout); };
    return host;
}

void GitMainWindow::exportAutomationToEzFlow()
{
    brantel::automation::exportAutomationToEzFlow(ezFlowHost());
}

void GitMainWindow::importAutomationFromEzFlow()
{
    brantel::automation::importAutomationFromEzFlow(ezFlowHost());
}

void GitMainWindow::openAutomationInEzFlow()
{
    brantel::automation::openAutomationInEzFlow(ezFlowHost());
}

void GitMainWindow::launchEzFlow()
{
    brantel::automation::launchEzFlow(ezFlowHost());
}

// Centres the window on the given screen. An index outside 0 to size - 1 centres it on the primary
// screen instead, or leaves it in place if there is none.
void GitMainWindow::moveToScreen(int screenIndex)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screenIndex < 0 || screenIndex >= screens.size()) {
        qDebug() << "Invalid screen index. Using primary screen.";
        if (QScreen* primary = QGuiApplication::primaryScreen()) {
            QRect frame = geometry();
            frame.moveCenter(primary->geometry().center());
            move(frame.topLeft());
        }
        return;
    }
    const QRect screen = screens.at(screenIndex)->geometry();
    // The screen's origin is added because positions span the whole virtual desktop. A 1000x800
    // window on a 1920x1080 screen at (1920, 0) goes to x = 460 + 1920 = 2380 and y = 140.
    move((screen.width() - width()) / 2 + screen.x(), (screen.height() - height()) / 2 + screen.y());
    qDebug() << "Moved to screen:" << screenIndex << "at position:" << pos();
}

void GitMainWindow::newWindow()
{
    auto* window = new GitMainWindow();
    auto* newExplorer = new Corvane(nullptr, true);
    newExplorer->setMainWindow(window);
    auto* newTree = new brantel::tree::GitTree();
    newTree->hideButtonBox();
    // Has to precede attachTree, which asks the tree for its explorer and would otherwise set up
    // the tree alone.
    newTree->setExplorer(newExplorer);
    window->attachTree(newTree);
    window->show();
}

void GitMainWindow::open()
{
    if (tree)
        tree->selectPath();
}

void GitMainWindow::onRecentFileClicked()
{
    // sender() is null unless a signal invoked this slot, and the cast also gives null for a
    // sender that is not an action; both end here.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString text = action->data().toString();
    // The entry that opens the project list is recognised by its data text, so this literal must
    // match the one stored in the action. Other texts are taken as a root path.
    if (text == QLatin1String("Recent Project List...")) {
        showRecentProjectsWindow();
        return;
    }
    if (tree)
        tree->openRootPath(text);
}

void GitMainWindow::onScreenChanged(QScreen*)
{
    Log::info("GitMainWindow::onScreenChanged\n");
    Log::print("GitMainWindow::onScreenChanged\n");
}

void GitMainWindow::graph()
{
    if (Corvane* e = explorer())
        e->newGraphWindow();
}

void GitMainWindow::hideGitUrls()
{
    ui->widget_git_urls->hide();
}

void GitMainWindow::setWhiteTheme()
{
    brantel::applyWhiteTheme();
}

void GitMainWindow::setDarkTheme()
{
    brantel::applyDarkTheme();
}

void GitMainWindow::setDarkXTheme()
{
    brantel::applyDarkXTheme();
}

void GitMainWindow::setBlackTheme()
{
    brantel::applyBlackTheme();
}

void GitMainWindow::setPrimaryRemote()
{
    // The update thread picks up the new remote with the next snapshot refresh, not immediately.
    // The same holds for the primary branch below.
    if (tree && tree->explorer())
        tree->setPrimaryRemote();
}

void GitMainWindow::setPrimaryBranch()
{
    if (tree && tree->explorer())
        tree->setPrimaryBranch();
}

void GitMainWindow::switchBranch()
{
    Corvane* e = explorer();
    if (!e)
        return;
    const QString name = e->switchBranch();
    // An empty name means there is no new branch to show, so the tree's entry keeps its label.
    if (!name.isEmpty())
        tree->setRepoBranch(QString::fromUtf8(e->repoPath().c_str()), name);
}

void GitMainWindow::update()
{
    // Both statics are shared by all main windows: a second window's first update does not open
    // the settings again, and it continues the common count. If the last count was 4, it passes 5
    // to updateRepo.
    static bool firstCall = true;
    static std::atomic<int> calls{0};
    if (firstCall) {
        firstCall = false;
        editSettings(); // the one shared Global Settings dialog
    }
    const int count = ++calls;
    std::printf("GitMainWindow::update %d\n", count);
    if (tree)
        tree->updateRepo(count);
}

// Refreshes one tree entry without changing the selected repository. The explorer reloads only
// when it shows that same repository.
void GitMainWindow::refreshRepositoryInPlace(const QString& path)
{
    if (!tree)
        return;
    const QString cleaned = cleanedPath(path);
    tree->refreshRepoStatusByPath(cleaned);
    Corvane* e = explorer();
    // Both sides are cleaned, so "/work/app/" matches "/work/app". The last test keeps two empty
    // paths from counting as a match.
    if (e && cleanedPath(QString::fromUtf8(e->repoPath().c_str())) == cleaned && !cleaned.isEmpty())
        e->update();
}

// Empty both when there is no explorer and when it has no repository path.
QString GitMainWindow::explorerRepositoryPath() const
{
    Corvane* e = explorer();
    return e ? cleanedPath(QString::fromUtf8(e->repoPath().c_str())) : QString();
}

void GitMainWindow::showRecentProjectsWindow()
{
    // A top-level window of its own, left to live after it closes.
    auto* window = new brantel::RecentProjectsWindow(nullptr);
    window->resize(1000, 900);
    window->show();
    window->raise();
}
