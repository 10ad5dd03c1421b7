#include "GitMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <chrono>

#include "ConsoleExecutor.h"
#include "DicDocument.h"
#include "GitWorkInProgress.h"
#include "GlobalSettingsDialog.h"
#include "UnfinishedWrites.h"
#include "ChatNotifier.h"
#include "DiscussionChatWidget.h"
#include "GameThread.h"
#include "GitTree.h"
#include "IconFont.h"
#include "KanbanView.h"
#include "LicenseAgreementWindow.h"
#include "Log.h"
#include "MainWindowForm.h"
#include "ProcessEnd.h"
#include "ProgramEntry.h"
#include "SchedulerDialog.h"
#include "ProfilePopup.h"
#include "Prompts.h"
#include "RemoteCommandRunner.h"
#include "RewriteJournal.h"
#include "SettingsStores.h"
#include "SlackIntegrationDialog.h"
#include "XmlDocument.h"

#include "Corvane.h"
#include "CommitInspectorWidget.h"

using Vantorel::GameThread;
using Vantorel::Log;
using Vantorel::Str;

QPointer<QSystemTrayIcon> GitMainWindow::trayIcon;

namespace {

// Written by tests before they build a window, read by the constructor on the same thread.
GitMainWindow::Intervals& configuredIntervals()
{
    static GitMainWindow::Intervals intervals;
    return intervals;
}

// Frame k of 64: k "=" then bullets while k climbs to 32, then bullets then "=" back down.
QStringList buildProgressFrames()
{
    const QChar bullet(0x2022);
    QStringList frames;
    frames.reserve(64);
    for (int k = 0; k < 64; ++k) {
        QString frame(QStringLiteral("["));
        if (k <= 32) {
            frame += QString(k, QLatin1Char('='));
            frame += QString(32 - k, bullet);
        } else {
            frame += QString(k - 32, bullet);
            frame += QString(64 - k, QLatin1Char('='));
        }
        frame += QLatin1Char(']');
        frames.append(frame);
    }
    return frames;
}

struct PullMode {
    const char* text;
    const char* value;
};

constexpr PullMode pullModes[] = {
    {"Default (Fast-forward if possible)", "default"},
    {"Fast-forward Only", "fast-forward"},
    {"Rebase", "rebase"},
    {"Legacy (Fetch + Merge)", "legacy"},
    {"Display Differences Before Pull", "display"},
    {"Dry Run (Preview Pull)", "dry-run"},
};

// Missing key hides the actions; a present key enables them only when it reads exactly "Enable".
void applyGate(const char* key, std::initializer_list<QAction*> actions)
{
    if (!brantel::settingsDocument.has(key)) {
        for (QAction* action : actions)
            action->setVisible(false);
        return;
    }
    const bool enabled = brantel::settingsDocument.getString(key, Str()) == "Enable";
    for (QAction* action : actions)
        action->setEnabled(enabled);
}

bool gateEnabled(const char* key)
{
    return brantel::settingsDocument.has(key) && brantel::settingsDocument.getString(key, Str()) == "Enable";
}

} // namespace

void GitMainWindow::setIntervalsForTesting(const Intervals& intervals)
{
    configuredIntervals() = intervals;
}

GitMainWindow::GitMainWindow()
    : QMainWindow(nullptr), ui(new brantel::MainWindowForm), executor(std::make_unique<brantel::console::ConsoleExecutor>()),
      remoteBuild(std::make_unique<brantel::hosting::RemoteCommandRunner>()), intervals(configuredIntervals())
{
    qRegisterMetaType<QScreen*>("QScreen*");
    progressFrames = buildProgressFrames();

    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Brantel 2026"));

    auto* recentMenu = new QMenu(tr("Open Recent"), this);
    ui->actionOpen_Recent->setMenu(recentMenu);
    connect(recentMenu, &QMenu::aboutToShow, this, &GitMainWindow::populateRecentMenu);

    tree = nullptr;

    createTrayActions();
    // The tray icon, the two threads and the glyph icons serve a window that is seen.
    brantel::whenShown(this, [this] { createTrayIcon(); });

    // The deferred configuration is for the user at this window: its dialog, the identity it
    // saves, the guide, the session it restores, the scheduler. A start that shows no window
    // has none of these, and writes none of the user's files that it only read.
    if (!brantel::windowlessStart()) {
        auto* deferred = new QTimer(this);
        deferred->setSingleShot(true);
        connect(deferred, &QTimer::timeout, this, &GitMainWindow::updateConfig);
        deferred->start(intervals.deferredConfiguration);
    }

    const bool discussion = gateEnabled("experimental_features");
    if (discussion)
        ui->splitter_2->addWidget(new brantel::collab::DiscussionChatWidget(this, QString(), QString()));
    ui->splitter_2->setSizes(discussion ? QList<int>{300, 1500, 0} : QList<int>{300, 1500});
    ui->splitter->setSizes({1000, 150});

    connectFormActions();

    ui->menuFile->removeAction(ui->actionNew_Explorer_Window);

    brantel::whenShown(this, [this] {
        updateThread = new GameThread(&GitMainWindow::updateThreadMain, this);
        updateThread->run();
        watchdogThread = new GameThread(&GitMainWindow::watchdogThreadMain, this);
        watchdogThread->run();
    });

    brantel::whenShown(this, [this] {
        QFont iconFont = brantel::loadFontAwesomeFont();
        iconFont.setPointSize(14);
        ui->toolButtonPullOptions->setFont(iconFont);
        brantel::setButtonGlyphIcon(ui->toolButtonStash, 0xF187);
        brantel::setButtonGlyphIcon(ui->toolButtonPop, 0xF01C);
        brantel::setButtonGlyphIcon(ui->toolButtonKanban, 0xF0DB);
    });
    ui->toolButtonPullOptions->setIcon(QIcon());
    ui->toolButtonPullOptions->setStyleSheet(QStringLiteral("border: none; padding: 0;  text-align: left; "));
    ui->toolButtonPullOptions->setText(QString(QChar(0xF0D7)));
    ui->toolButtonPull->setStyleSheet(
        QStringLiteral("border: none; padding: 0;  text-align: right; padding-right: 0px;"));

    buildPullModeMenu();

    connect(ui->toolButtonStash, &QToolButton::clicked, this, [this] {
        if (Corvane* e = explorer())
            e->stash();
    });
    connect(ui->toolButtonPop, &QToolButton::clicked, this, [this] {
        if (Corvane* e = explorer())
            e->popStash();
    });
    connect(ui->toolButtonKanban, &QToolButton::clicked, this, &GitMainWindow::showKanbanWindow);
    connect(ui->toolButtonProfile, &QToolButton::clicked, this, &GitMainWindow::showProfilePopup);
    connect(ui->toolButtonPullOptions, &QToolButton::clicked, this, &GitMainWindow::showPullModeMenu);

    applyFeatureGates();
    setRunServiceInstalled(true);

    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &GitMainWindow::onScreenChanged);
}

GitMainWindow::~GitMainWindow()
{
    setRunServiceInstalled(false);
    brantel::collab::setChatNotifier({});
    remoteBuild.reset();
    // The threads read this window's snapshot and state: they end before anything else goes.
    if (updateThread)
        updateThread->stop();
    if (watchdogThread)
        watchdogThread->stop();
    delete updateThread;
    delete watchdogThread;
    updateThread = nullptr;
    watchdogThread = nullptr;
    delete ui;
    ui = nullptr;
}

brantel::tree::GitTree* GitMainWindow::attachedTree() const
{
    return tree.data();
}

brantel::console::ConsoleExecutor& GitMainWindow::consoleExecutor()
{
    return *executor;
}

bool GitMainWindow::executeConsoleCommand(const Str& line)
{
    return executor->executeConsoleCommand(line);
}

void GitMainWindow::connectFormActions()
{
    brantel::MainWindowForm& f = *ui;
    auto on = [this](QAction* action, void (GitMainWindow::*slot)()) {
        connect(action, &QAction::triggered, this, slot);
    };

    on(f.actionOpen, &GitMainWindow::open);
    on(f.actionOpen_Remote, &GitMainWindow::openRemote);
    on(f.actionClone, &GitMainWindow::clone);
    on(f.actionInit, &GitMainWindow::init);
    on(f.actionCreate_Repo, &GitMainWindow::selectAdd);
    on(f.actionSFTP, &GitMainWindow::addFromFTP);
    on(f.actionRemotes, &GitMainWindow::lsremote);
    on(f.actionEditConfig, &GitMainWindow::editConfig);
    on(f.actionEditIgnored, &GitMainWindow::editIgnored);
    on(f.actionAdd_Remote, &GitMainWindow::addRemote);
    on(f.actionPrimary_Remote, &GitMainWindow::setPrimaryRemote);
    on(f.actionCreate_Branch, &GitMainWindow::createBranch);
    on(f.actionMerge_Branch, &GitMainWindow::mergeBranch);
    on(f.actionSwitch_Branch, &GitMainWindow::switchBranch);
    on(f.actionPrimary_Branch, &GitMainWindow::setPrimaryBranch);
    on(f.actionCompile_on_Server, &GitMainWindow::compileOnServer);
    on(f.actionInstall_on_Server, &GitMainWindow::installOnServer);
    on(f.actionUpdate_DB, &GitMainWindow::updateDatabase);
    on(f.actionUpdate_DB_All_Repos, &GitMainWindow::updateDatabaseAll);
    on(f.actionNew_Explorer_Window, &GitMainWindow::newWindow);
    on(f.actionQuit, &GitMainWindow::quit);

    on(f.actionGit_Fsck, &GitMainWindow::showGitFsck);
    on(f.actionGraph, &GitMainWindow::graph);
    on(f.actionDev_Stats, &GitMainWindow::devStats);
    auto* review = new QAction(tr("History Publishing Review..."), this);
    review->setToolTip(tr("Review and safely rewrite local history before publishing a repository."));
    f.menuWindows->insertAction(f.actionScheduler, review);
    on(review, &GitMainWindow::showHistoryPublishingReview);
    on(f.actionScheduler, &GitMainWindow::showScheduler);

    on(f.actionWhite, &GitMainWindow::setWhiteTheme);
    on(f.actionDark, &GitMainWindow::setDarkTheme);
    on(f.actionDarkX, &GitMainWindow::setDarkXTheme);
    on(f.actionBlack, &GitMainWindow::setBlackTheme);
    on(f.actionCredentials, &GitMainWindow::editSettings);
    on(f.actionGit_Options, &GitMainWindow::editGitOptions);
    on(f.actionGit_Select, &GitMainWindow::editGitSelect);
    on(f.actionCredentials_Manager, &GitMainWindow::editCredentialsManager);

    on(f.actionSlack_Webhooks, &GitMainWindow::showSlackDialog);
    on(f.actionGitLab_Settings, &GitMainWindow::editGitLabSetting);
    on(f.actionGitHub_Settings, &GitMainWindow::editGitHubSetting);
    on(f.actionBitbucket_Settings, &GitMainWindow::editBitbucketSetting);
    on(f.actionSkellan_Settings, &GitMainWindow::editSkellanSetting);
    on(f.actionGitGuardian_Settings, &GitMainWindow::editGitGuardianSetting);

    on(f.actionManage_Projects, &GitMainWindow::projectDashboard);
    on(f.actionKanban_Task_Manager, &GitMainWindow::viewKaban);
    QAction* ask = f.menuProjects_and_Tasks->addAction(tr("Ask this Repository..."));
    on(ask, &GitMainWindow::showAgentChat);
    auto* automation = new QMenu(tr("Automation"), this);
    on(automation->addAction(tr("Open Automation in EzFlow...")), &GitMainWindow::openAutomationInEzFlow);
    on(automation->addAction(tr("Export Definition to EzFlow...")), &GitMainWindow::exportAutomationToEzFlow);
    on(automation->addAction(tr("Import EzFlow File...")), &GitMainWindow::importAutomationFromEzFlow);
    automation->addSeparator();
    on(automation->addAction(tr("Show EzFlow")), &GitMainWindow::launchEzFlow);
    const QList<QAction*> projectActions = f.menuProjects_and_Tasks->actions();
    if (projectActions.isEmpty())
        f.menuProjects_and_Tasks->addMenu(automation);
    else
        f.menuProjects_and_Tasks->insertMenu(projectActions.last(), automation);

    on(f.actionPublish, &GitMainWindow::veritome);

    on(f.actionFeedback, &GitMainWindow::feedback);
    on(f.actionSupport, &GitMainWindow::support);
    on(f.actionTwitter, &GitMainWindow::twitter);
    on(f.actionInstagram, &GitMainWindow::instagram);
    on(f.actionFacebook, &GitMainWindow::facebook);
    on(f.actionQuick_Start_Guide, &GitMainWindow::showUserGuide);
    on(f.actionAcknowledgments, &GitMainWindow::acknowledgments);
    on(f.actionEULA, &GitMainWindow::showAgreementWindow);
    on(f.actionAbout, &GitMainWindow::about);
    on(f.actionLog, &GitMainWindow::showLog);
}

void GitMainWindow::buildPullModeMenu()
{
    pullOptionsMenu = new QMenu(this);
    pullModeGroup = new QActionGroup(this);
    pullModeGroup->setExclusive(true);
    for (const PullMode& mode : pullModes) {
        QAction* action = pullOptionsMenu->addAction(tr(mode.text));
        action->setCheckable(true);
        pullModeGroup->addAction(action);
        const char* value = mode.value;
        connect(action, &QAction::triggered, this, [this, value] { storePullMode(value); });
    }
    pullOptionsMenu->actions().first()->setChecked(true);
}

void GitMainWindow::storePullMode(const char* value)
{
    Vantorel::DicVar* mode = brantel::settingsDocument.getVar("pull_mode");
    mode->reset();
    mode->setValue(Str(value));
    mode->setType(Vantorel::GameVar::TypeStr);
    brantel::settingsDocument.save();
}

void GitMainWindow::showPullModeMenu()
{
    QToolButton* button = ui->toolButtonPullOptions;
    pullOptionsMenu->exec(button->mapToGlobal(QPoint(0, button->height())));
}

void GitMainWindow::applyFeatureGates()
{
    const brantel::MainWindowForm& f = *ui;
    applyGate("experimental_features", {f.actionOpen_Remote, f.actionExecute_Pipeline_Script});
    applyGate("preview_features",
              {f.actionSFTP, f.actionCompile_on_Server, f.actionInstall_on_Server, f.actionUpdate_DB,
               f.actionUpdate_DB_All_Repos, f.actionGitGuardian_Settings, f.actionGitButler_Settings, f.actionOpenAI,
               f.actionTwitter, f.actionInstagram, f.actionFacebook, f.actionPost_Commit_Review});
}

void GitMainWindow::showKanbanWindow()
{
    if (kanbanWindow) {
        kanbanWindow->show();
        kanbanWindow->raise();
        kanbanWindow->activateWindow();
        return;
    }
    kanbanWindow = new brantel::collab::KanbanView(nullptr);
    kanbanWindow->setAttribute(Qt::WA_DeleteOnClose);
    kanbanWindow->setWindowTitle(tr("Kanban Task Manager"));
    kanbanWindow->resize(1400, 800);
    kanbanWindow->show();
}

void GitMainWindow::viewKaban()
{
    showKanbanWindow();
}

void GitMainWindow::showProfilePopup()
{
    // One popup at a time, freed when it closes (a click outside closes it).
    for (auto* shown : findChildren<brantel::collab::ProfilePopup*>(QString(), Qt::FindDirectChildrenOnly))
        if (shown->isVisible()) {
            shown->raise();
            return;
        }
    auto* popup = new brantel::collab::ProfilePopup(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    brantel::collab::positionPopupBelow(popup, ui->toolButtonProfile);
    connect(popup, &brantel::collab::ProfilePopup::updateCurrentProfile, this, &GitMainWindow::reloadCommitIdentity);
    connect(popup, &brantel::collab::ProfilePopup::manageProfilesRequested, this, [] {
        brantel::settings::GlobalSettingsDialog dialog(nullptr);
        brantel::prompts().exec(&dialog);
    });
}

void GitMainWindow::reloadCommitIdentity()
{
    if (Corvane* e = explorer())
        if (brantel::ai::CommitInspectorWidget* inspector = e->inspector())
            inspector->loadIdentityFromCredentials();
}

void GitMainWindow::showAgreementWindow()
{
    brantel::LicenseAgreementWindow window(nullptr, true, false);
    brantel::prompts().exec(&window);
}

void GitMainWindow::showSlackDialog()
{
    brantel::collab::SlackIntegrationDialog dialog(this);
    brantel::prompts().exec(&dialog);
}

void GitMainWindow::populateRecentMenu()
{
    QMenu* menu = ui->actionOpen_Recent->menu();
    if (!menu)
        return;
    menu->clear();
    // The actions belong to the menu, so that clear() frees the previous ones on the next show.
    for (Vantorel::DicVar& entry : brantel::recentPathsDocument.getRoot().getChildren()) {
        const QString path = QString::fromUtf8(entry.get("repo_path")->getValue().c_str());
        auto* action = new QAction(path, menu);
        action->setData(path);
        connect(action, &QAction::triggered, this, &GitMainWindow::onRecentFileClicked);
        menu->addAction(action);
    }
    menu->addSeparator();
    const QString list = QStringLiteral("Recent Project List...");
    auto* action = new QAction(list, menu);
    action->setData(list);
    connect(action, &QAction::triggered, this, &GitMainWindow::onRecentFileClicked);
    menu->addAction(action);
}

void GitMainWindow::quit()
{
    if (refuseQuitWhileRewriting() || waitForGitWorkBeforeQuit() || waitForUnfinishedWritesBeforeQuit())
        return;
    settleBeforeProcessEnd();
    brantel::endProcess(0);
    // Only a test's end returns: the process goes on, and writes may begin again.
    brantel::git::UnfinishedWrites::reopen();
}

void GitMainWindow::closeEvent(QCloseEvent* event)
{
    if (refuseQuitWhileRewriting() || waitForGitWorkBeforeQuit() || waitForUnfinishedWritesBeforeQuit()) {
        event->ignore();
        return;
    }
    settleBeforeProcessEnd();
    brantel::endProcess(0);
    brantel::git::UnfinishedWrites::reopen();
    event->accept();
}

void GitMainWindow::settleBeforeProcessEnd()
{
    // The process ends at once, without unwinding: a task the scheduler is still running (a
    // background pull, an automation run) gets its history entry now, or it would be lost.
    if (schedulerDialog)
        schedulerDialog->recordInterruptedRuns();
    // A compile on the server is cancelled: its worker must not run into the teardown.
    remoteBuild->stop(brantel::hosting::RemoteCommandRunner::stopWait);
}

// Ending the process in the middle of a push leaves a half-sent pack in the origin, in a commit
// a half-written index, in a clone's checkout an empty index: the process ends after the work.
bool GitMainWindow::waitForGitWorkBeforeQuit()
{
    const QStringList running = brantel::GitWorkInProgress::running();
    if (running.isEmpty())
        return false;
    if (quitWhenGitWorkEnds)
        return true;
    quitWhenGitWorkEnds = true;
    const QString names = running.join(QStringLiteral(", "));
    if (statusBar())
        statusBar()->showMessage(tr("Brantel quits when the %1 has finished.").arg(names));
    // The box does not wait for OK: a box's own event loop would hold up the work under it (the
    // push waits for its thread in the events below this call). It goes when the work ends.
    QPointer<QMessageBox> notice = brantel::prompts().notice(
        this, QMessageBox::Information, tr("Git work in progress"),
        tr("The %1 is still running. Brantel quits when it has finished, so that nothing is left half done.")
            .arg(names));
    // Queued: the work's last step (its refresh, its window) runs before the process ends.
    QPointer<GitMainWindow> window(this);
    brantel::GitWorkInProgress::whenIdle([window, notice] {
        if (notice)
            notice->close();
        const QStringList failures = brantel::GitWorkInProgress::takeFailures();
        QTimer::singleShot(0, qApp, [window, failures] {
            if (window && failures.isEmpty())
                window->quit();
            else if (window)
                window->quitAfterSaying(failures);
        });
    });
    return true;
}

// The work's own window goes with the process: what went wrong is said here, and the process
// waits for the box (which has no event loop of its own) to close.
void GitMainWindow::quitAfterSaying(const QStringList& failures)
{
    const QPointer<QMessageBox> box = brantel::prompts().notice(
        this, QMessageBox::Warning, tr("Git work failed"),
        failures.join(QStringLiteral("\n\n")) + tr("\n\nBrantel quits when you close this message."));
    if (statusBar())
        statusBar()->showMessage(failures.first());
    if (!box) {
        quit();
        return;
    }
    QPointer<GitMainWindow> window(this);
    connect(box, &QObject::destroyed, qApp, [window] {
        if (window)
            window->quit();
    });
}

// Ending the process in the middle of a write leaves index.lock behind (git then refuses every
// command) or a half-copied folder: each write is asked to stop and waited for, and what is still
// unfinished then is undone before the process ends, all within the bound the user is told of.
// Once the process is to end, no write begins.
bool GitMainWindow::waitForUnfinishedWritesBeforeQuit()
{
    if (quitWhenWritesEnd)
        return true;
    std::vector<std::string> running;
    while (!brantel::git::UnfinishedWrites::closeWhenNoneRunning()) {
        running = brantel::git::UnfinishedWrites::running();
        if (!running.empty())
            break;
    }
    if (running.empty())
        return false;
    quitWhenWritesEnd = true;
    brantel::git::UnfinishedWrites::stopAll();
    QStringList names;
    for (const std::string& name : running)
        if (!names.contains(QString::fromStdString(name)))
            names << QString::fromStdString(name);
    const QString joined = names.join(QStringLiteral(", "));
    const int seconds = (intervals.unfinishedWritesWait + 999) / 1000;
    if (statusBar())
        statusBar()->showMessage(tr("Brantel quits when the %1 has ended, in at most %2 seconds.").arg(joined).arg(seconds));
    // Not waited on: the writes end through the events below this call.
    QPointer<QMessageBox> notice = brantel::prompts().notice(
        this, QMessageBox::Information, tr("Writing in progress"),
        tr("The %1 is still writing. Brantel quits when it has ended, in at most %2 seconds; what is left unfinished "
           "then is undone.")
            .arg(joined)
            .arg(seconds));
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    const std::chrono::milliseconds bound(intervals.unfinishedWritesWait);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The undo has the last tenth of the bound: it may wait for a write's last step (two renames).
    const auto undoFrom = deadline - bound / 10;
    connect(poll, &QTimer::timeout, this, [this, poll, notice, deadline, undoFrom] {
        if (!brantel::git::UnfinishedWrites::running().empty() && std::chrono::steady_clock::now() < undoFrom)
            return;
        poll->stop();
        poll->deleteLater();
        brantel::git::UnfinishedWrites::undoAll(deadline);
        if (notice)
            notice->close();
        quitWhenWritesEnd = false;
        quit();
    });
    poll->start();
    return true;
}

// Ending the process while a history rewrite runs would leave a rebase half done.
bool GitMainWindow::refuseQuitWhileRewriting()
{
    if (!brantel::publish::anyRewriteActive())
        return false;
    brantel::prompts().information(this, tr("Rewrite in progress"),
                                   tr("The history rewrite is still running. This window will remain open until Git "
                                      "finishes or the operation is safely aborted."));
    return true;
}

Corvane* GitMainWindow::explorer() const
{
    return tree ? tree->explorer() : nullptr;
}
