#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>
#include <mutex>

#include "Str.h"

class Corvane;
class QAction;
class QActionGroup;
class QCloseEvent;
class QDialog;
class QDockWidget;
class QMenu;
class QScreen;
class QSplitter;
class QTextEdit;
class QTimer;

namespace Vantorel {
class GameThread;
class XmlDocument;
}
namespace brantel {
struct MainWindowForm;
}
namespace Agentic {
class AgentChatWidget;
}
namespace brantel::automation {
class EzFlowPanel;
class SchedulerDialog;
struct DiscoveredAutomationDefinition;
struct EzFlowHost;
struct AutomationRunRequest;
struct AutomationRunOutcome;
struct AutomationRunContext;
}
namespace brantel::collab {
class KanbanView;
}
namespace brantel::console {
class ConsoleExecutor;
}
namespace brantel::hosting {
class RemoteCommandRunner;
}
namespace brantel::publish {
class HistoryPublishingReviewDialog;
}
namespace brantel::tree {
class GitTree;
}

// The program's main window. It is built without a repository; attachTree places the tree, the
// explorer and the commit inspector into it. Every slot runs on the GUI thread; the two engine
// threads it starts read nothing of the GUI but the snapshot below. Global namespace: the
// window's meta-object class name is "GitMainWindow".
class GitMainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The product's intervals. Tests shorten them with setIntervalsForTesting, never by editing
    // these.
    static constexpr int deferredConfigurationMilliseconds = 2500;
    static constexpr int updateWaitMilliseconds = 25000;
    static constexpr int snapshotRefreshMilliseconds = 25000;
    static constexpr int watchdogWaitMilliseconds = 100000;
    static constexpr int unfinishedWritesWaitMilliseconds = 10000;

    struct Intervals {
        int deferredConfiguration = deferredConfigurationMilliseconds;
        int updateWait = updateWaitMilliseconds;
        int snapshotRefresh = snapshotRefreshMilliseconds;
        int watchdogWait = watchdogWaitMilliseconds;
        // How long Quit waits for a write it stopped (an index write-back, an SFTP import)
        // before it undoes what is left.
        int unfinishedWritesWait = unfinishedWritesWaitMilliseconds;
    };
    // Test-only: windows built afterwards use these; the default record restores the product's.
    static void setIntervalsForTesting(const Intervals& intervals);

    // A start that ends by itself (-exitaftercommands) has nobody to answer the deferred
    // configuration's credentials dialog: it is skipped as if declined.
    void setUnattended(bool value) { unattended = value; }

    // Settings keys of the remote build (settings.json).
    static constexpr const char* buildServerHostKey = "build_server_host";
    static constexpr const char* buildServerUserKey = "build_server_user";
    static constexpr const char* buildServerFolderKey = "build_server_folder";
    static constexpr int buildServerPort = 2222;
    // Test-only: the remote build reaches a test's server on this port; 0 restores the product's.
    static void setBuildServerPortForTesting(int port);
    // True while a compile on the server runs (from its start until its end has been logged).
    bool remoteBuildRunning() const;

    GitMainWindow();
    ~GitMainWindow() override;

    void attachTree(brantel::tree::GitTree* tree);
    bool ensureAgentChatDock();
    bool ensureEzFlowDock();
    void moveToScreen(int screenIndex);
    void populateRecentMenu();

    // Console lines go to the window's executor; command families register their handlers on it.
    bool executeConsoleCommand(const Vantorel::Str& line);
    brantel::console::ConsoleExecutor& consoleExecutor();
    void refreshRepositoryInPlace(const QString& path);
    // The review dialog, or null when none was opened (the reason was shown).
    brantel::publish::HistoryPublishingReviewDialog* openHistoryPublishingReview();

    brantel::MainWindowForm* form() const { return ui; }
    brantel::tree::GitTree* attachedTree() const;
    // The window's one scheduler, created hidden on first need and kept.
    brantel::automation::SchedulerDialog* scheduler();
    QMenu* pullModeMenu() const { return pullOptionsMenu; }
    const QStringList& processingFrames() const { return progressFrames; }
    int processingFrameIndex() const { return animationFrameIndex; }

    // The remote build's shell line for a server build folder; empty when the folder holds a
    // control character (it is quoted for the shell otherwise).
    static Vantorel::Str remoteBuildCommand(const Vantorel::Str& buildFolder);
    // "%1 (%2) [%3]" for the automation source chooser.
    static QString automationChoiceLabel(const brantel::automation::DiscoveredAutomationDefinition& discovered);

    // The run dispatcher over this window's explorer repository, tree, scheduler and in-place
    // refresh; returns once the run has ended.
    brantel::automation::AutomationRunOutcome runAutomationCommand(const brantel::automation::AutomationRunRequest& request);
    // The EzFlow panel's Run: runs the saved flow and reports the outcome.
    void runEzFlowFromPanel(const QString& flowPath);

    // The last window that built its tray icon sets it.
    static QPointer<QSystemTrayIcon> trayIcon;

public slots:
    void open();
    void openRemote();
    void clone();
    void init();
    void editConfig();
    void editIgnored();
    void saveConfig();
    void saveIgnored();
    void addRemote();
    void compileOnServer();
    void installOnServer();
    void updateDatabase();
    void updateDatabaseAll();
    void newWindow();
    void quit();
    void setWhiteTheme();
    void setDarkTheme();
    void setDarkXTheme();
    void setBlackTheme();
    void feedback();
    void support();
    void twitter();
    void instagram();
    void facebook();
    void showLog();
    void acknowledgments();
    void about();
    void consoleCommand(QString text);
    void consoleCommandActivated(int index);
    void hideGitUrls();
    void updateConfig();
    void editSettings();
    void editCredentialsManager();
    void editGitOptions();
    void editGitSelect();
    void editGitLabSetting();
    void editGitHubSetting();
    void editBitbucketSetting();
    void editGitGuardianSetting();
    void editSkellanSetting();
    void veritome();
    void projectDashboard();
    void viewKaban();
    void exportAutomationToEzFlow();
    void importAutomationFromEzFlow();
    void openAutomationInEzFlow();
    void launchEzFlow();
    void showAgentChat();
    void graph();
    void devStats();
    void showHistoryPublishingReview();
    void showUserGuide();
    void closeUserGuide();
    void remoteSelectedChanged(int index);
    void branchChanged(int index);
    void showScheduler();
    void showGitFsck();
    void onScreenChanged(QScreen* screen);
    void startProcessingAnimation();
    void updateAnimationFrame();
    void stopProcessingAnimation();
    void showMessage();
    void messageClicked();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void update();
    void selectAdd();
    void addFromFTP();
    void lsremote();
    void showConsoleLog();
    void showGitLog();
    void setPrimaryRemote();
    void setPrimaryBranch();
    void switchBranch();
    void createBranch();
    void mergeBranch();
    void push();
    void stash();
    void popStash();
    void onRecentFileClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    // What must be written before the process ends (the close and quit paths call it).
    void settleBeforeProcessEnd();

private:
    bool refuseQuitWhileRewriting();
    // While a push, pull, clone, commit or stash runs: says so and ends the process when it has
    // finished. True when the process must not end now.
    bool waitForGitWorkBeforeQuit();
    // The failures of the work a quit waited for, in a box; the process ends when it closes.
    void quitAfterSaying(const QStringList& failures);
    bool quitWhenGitWorkEnds = false;
    // Writes in a user's repository or folder (UnfinishedWrites) end, or are undone, before the
    // process does; true while Quit waits for them.
    bool waitForUnfinishedWritesBeforeQuit();
    bool quitWhenWritesEnd = false;
    // What the update thread may know of the tree; written by the GUI thread under the mutex.
    struct TreeSnapshot {
        bool hasTree = false;
        bool autoUpdateEnabled = false;
        Vantorel::Str cacheFilePath;
        bool cacheHasTags = false;
        Vantorel::Str primaryRemote;
        Vantorel::Str primaryBranch;
    };
    // Kept from one pass of the update thread to the next; the thread's alone.
    struct UpdateThreadState {
        unsigned int passCounter = 0;
        std::unique_ptr<Vantorel::XmlDocument> cacheDocument;
        int tagCursor = 0;
        Vantorel::Str name;
        Vantorel::Str remote;
        Vantorel::Str path;
    };

    static bool updateThreadMain(void* data);
    static bool watchdogThreadMain(void* data);
    void updateThreadPass();
    void checkRepository(const TreeSnapshot& snapshot);
    brantel::automation::EzFlowHost ezFlowHost();
    brantel::automation::AutomationRunContext automationRunContext();
    // Makes this window's dispatcher the process's run service (the scheduler's), or withdraws
    // it when this window holds it.
    void setRunServiceInstalled(bool installed);
    void refreshTreeSnapshot();
    TreeSnapshot treeSnapshot() const;

    void createTrayActions();
    void createTrayIcon();
    void connectFormActions();
    void buildPullModeMenu();
    void applyFeatureGates();
    void storePullMode(const char* value);
    void showPullModeMenu();
    void showKanbanWindow();
    void showProfilePopup();
    // Puts the identity of "Credentials" into the commit panel, which read it when it was built.
    void reloadCommitIdentity();
    void showAgreementWindow();
    void showSlackDialog();
    Corvane* explorer() const;
    QString explorerRepositoryPath() const;
    // Registers or updates one repository in the shared database; blocks while it is reached.
    void registerRepository(const Vantorel::Str& name, const Vantorel::Str& path);

    // Calls into the explorer and the shell's own windows; the explorer's push is not built yet.
    void pushToRemote(Corvane* explorer, const Vantorel::Str& remote);
    QString selectAddRepository(Corvane* explorer);
    QWidget* createUserGuideWindow();
    void showRecentProjectsWindow();

    brantel::MainWindowForm* ui = nullptr; // owned; the widgets belong to their Qt parents
    QPointer<brantel::tree::GitTree> tree; // not owned
    QMenu* trayIconMenu = nullptr;
    QAction* minimizeAction = nullptr;
    QAction* maximizeAction = nullptr;
    QAction* restoreAction = nullptr;
    QAction* quitAction = nullptr;
    Vantorel::Str configFilePath;
    Vantorel::Str ignoreFilePath;
    QWidget* configEditorWindow = nullptr;
    QTextEdit* configEditorText = nullptr;
    QWidget* ignoreEditorWindow = nullptr;
    QTextEdit* ignoreEditorText = nullptr;
    Vantorel::GameThread* updateThread = nullptr; // owned
    Vantorel::GameThread* watchdogThread = nullptr; // owned
    QWidget* userGuideWindow = nullptr;
    brantel::automation::SchedulerDialog* schedulerDialog = nullptr;
    QDockWidget* ezFlowDock = nullptr;
    brantel::automation::EzFlowPanel* ezFlowPanel = nullptr;
    QDockWidget* agentChatDock = nullptr;
    Agentic::AgentChatWidget* agentChatWidget = nullptr;
    QPointer<brantel::publish::HistoryPublishingReviewDialog> reviewDialog;
    QPointer<brantel::collab::KanbanView> kanbanWindow; // deletes itself when closed
    QTimer* animationTimer = nullptr;
    int animationFrameIndex = 0;
    QStringList progressFrames;

    QMenu* pullOptionsMenu = nullptr;
    QActionGroup* pullModeGroup = nullptr;
    QSplitter* inspectorSplitter = nullptr;
    QTimer* snapshotTimer = nullptr;
    std::unique_ptr<brantel::console::ConsoleExecutor> executor;
    // The compile on the server runs on its worker, one at a time.
    std::unique_ptr<brantel::hosting::RemoteCommandRunner> remoteBuild;
    Intervals intervals;
    bool unattended = false;

    mutable std::mutex snapshotMutex;
    TreeSnapshot snapshot;
    UpdateThreadState updateState; // the update thread's alone
};
