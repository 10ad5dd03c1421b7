/*
 * Holds pointers to the main window's widgets, layouts, menus and actions, so that the window
 * reaches them as plain members instead of searching for them by name. Every pointer is null until
 * setupUi has run, so nothing may be used through the form before then. setupUi translates once
 * itself; retranslateUi writes through these members, so it must not be called ahead of it. The
 * objects belong to the Qt parent tree under the window and not to this struct: copying the form
 * copies only pointers, and they dangle once the window is destroyed.
 */
#pragma once

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSpacerItem>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace brantel {

// The main window's widgets, layouts, menus and actions, built in code. Every member is named
// after the object name it carries, so code written against the Designer names reads the same.
// The form builds and translates; the window makes every connection itself.
struct MainWindowForm {
    // File
    QAction* actionOpen = nullptr;
    // The underscores are part of the object name, and setupUi ends by connecting slots by name. A
    // window slot called on_actionOpen_Remote_triggered would therefore be connected without being
    // asked for, and would run twice per click if the window also connected it by hand.
    QAction* actionOpen_Remote = nullptr;
    QAction* actionOpen_Recent = nullptr;
    QAction* actionClone = nullptr;
    QAction* actionInit = nullptr;
    QAction* actionCreate_Repo = nullptr;
    QAction* actionSFTP = nullptr;
    // Adding an action takes three steps: a member here, its creation and any menu entry in
    // setupUi, and its text in retranslateUi. Without the last step the entry shows up blank.
    QAction* actionRemotes = nullptr;
    QAction* actionEditConfig = nullptr;
    QAction* actionEditIgnored = nullptr;
    QAction* actionAdd_Remote = nullptr;
    QAction* actionPrimary_Remote = nullptr;
    QAction* actionCreate_Branch = nullptr;
    QAction* actionMerge_Branch = nullptr;
    QAction* actionSwitch_Branch = nullptr;
    QAction* actionPrimary_Branch = nullptr;
    QAction* actionCompile_on_Server = nullptr;
    QAction* actionInstall_on_Server = nullptr;
    QAction* actionUpdate_DB = nullptr;
    QAction* actionUpdate_DB_All_Repos = nullptr;
    QAction* actionNew_Explorer_Window = nullptr;
    QAction* actionQuit = nullptr;
    // Window
    QAction* actionGit_Bash = nullptr;
    QAction* actionGit_Log = nullptr;
    QAction* actionGit_Fsck = nullptr;
    QAction* actionConsole_Log = nullptr;
    QAction* actionPost_Commit_Review = nullptr;
    QAction* actionGraph = nullptr;
    QAction* actionDev_Stats = nullptr;
    QAction* actionScheduler = nullptr;
    // Settings
    QAction* actionWhite = nullptr;
    QAction* actionDark = nullptr;
    QAction* actionDarkX = nullptr;
    QAction* actionBlack = nullptr;
    QAction* actionCredentials = nullptr;
    QAction* actionGit_Options = nullptr;
    QAction* actionGit_Select = nullptr;
    QAction* actionCredentials_Manager = nullptr;
    // Integrations
    QAction* actionSlack_Webhooks = nullptr;
    QAction* actionGitLab_Settings = nullptr;
    QAction* actionGitHub_Settings = nullptr;
    QAction* actionBitbucket_Settings = nullptr;
    QAction* actionSkellan_Settings = nullptr;
    QAction* actionGitGuardian_Settings = nullptr;
    QAction* actionGitButler_Settings = nullptr;
    QAction* actionOpenAI = nullptr;
    // Projects and Tasks
    QAction* actionManage_Projects = nullptr;
    QAction* actionKanban_Task_Manager = nullptr;
    // Blockchain
    QAction* actionPublish = nullptr;
    // Help
    QAction* actionFeedback = nullptr;
    QAction* actionSupport = nullptr;
    QAction* actionChat = nullptr;
    QAction* actionTwitter = nullptr;
    QAction* actionInstagram = nullptr;
    QAction* actionFacebook = nullptr;
    QAction* actionQuick_Start_Guide = nullptr;
    QAction* actionAcknowledgments = nullptr;
    QAction* actionEULA = nullptr;
    QAction* actionAbout = nullptr;
    // Actions that stand in no menu.
    QAction* actionLog = nullptr;
    // An action that has been added to no menu or other widget cannot be clicked, and its shortcut
    // does not fire. Code has to trigger it, or add it to a widget first.
    QAction* actionProject_Dashboard = nullptr;
    QAction* actionCreate_Project = nullptr;
    QAction* actionCreate_Task = nullptr;
    QAction* actionManage_Tasks = nullptr;
    QAction* actionCreate_Pipeline = nullptr;
    QAction* actionManage_Pipelines = nullptr;
    QAction* actionCreate_Pipeline_Step = nullptr;
    QAction* actionManage_Pipelines_Steps = nullptr;
    QAction* actionCreate_Pipeline_Script = nullptr;
    QAction* actionExecute_Pipeline_Script = nullptr;
    QAction* actionPipeline_Manager = nullptr;
    QAction* actionNew_Pipeline = nullptr;

    QWidget* centralwidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;

    // The URL row.
    QWidget* widget_git_urls = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QToolButton* toolButtonUpdate = nullptr;
    QComboBox* comboRemotes = nullptr;
    QComboBox* comboBranches = nullptr;
    QLineEdit* lineEditUrl = nullptr;
    QToolButton* toolButtonKeys = nullptr;
    QLineEdit* lineEditPath = nullptr;
    QToolButton* toolButtonSelectPath = nullptr;
    QToolButton* toolButtonConfig = nullptr;

    // The tool row.
    QFrame* frame = nullptr;
    // The numbers in the layout names say nothing about position: here horizontalLayout_5 is
    // followed by _3, _2, _6 and then the one without a number. Go by the member's place in the
    // form, and keep the names, since they double as object names.
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QToolButton* toolButtonFetch = nullptr;
    QToolButton* toolButtonCheckout = nullptr;
    QToolButton* toolButtonRevert = nullptr;
    // A spacer is a layout item and not a QObject, so findChild cannot find it and no signal can
    // be tied to it. The layout it is added to deletes it.
    QSpacerItem* horizontalSpacer = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QToolButton* toolButtonPull = nullptr;
    QToolButton* toolButtonPullOptions = nullptr;
    QToolButton* toolButtonPush = nullptr;
    QToolButton* toolButtonAdd = nullptr;
    QToolButton* toolButtonCommit = nullptr;
    QToolButton* toolButtonLog = nullptr;
    QToolButton* toolButtonStatus = nullptr;
    QToolButton* toolButtonStash = nullptr;
    QToolButton* toolButtonPop = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QToolButton* toolButtonResetHard = nullptr;
    QToolButton* toolButtonDiff = nullptr;
    QToolButton* toolButtonBranch = nullptr;
    QToolButton* toolButtonKanban = nullptr;
    QToolButton* toolButtonProfile = nullptr;

    // The panes.
    QSplitter* splitter_2 = nullptr;
    QFrame* frame_tree = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QWidget* widget_3 = nullptr;
    QSplitter* splitter = nullptr;
    QFrame* frame_graph = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QFrame* frame_git_urls = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    // The members ending in _3 from here on share their base names with the URL row but are
    // separate objects. Text put in comboRemotes or lineEditUrl does not reach comboRemotes_3 or
    // lineEditUrl_3 by itself, so check which of the two a piece of code means.
    QComboBox* comboRemotes_3 = nullptr;
    QFrame* line = nullptr;
    QComboBox* comboBranches_3 = nullptr;
    QToolButton* toolButtonUpdate_3 = nullptr;
    QLineEdit* lineEditUrl_3 = nullptr;
    QToolButton* toolButtonKeys_3 = nullptr;
    QLineEdit* lineEditPath_3 = nullptr;
    QToolButton* toolButtonSelectPath_3 = nullptr;
    QWidget* widget_2 = nullptr;
    QFrame* frame_repo = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* widget = nullptr;

    // The main window takes ownership of the menu bar and the status bar when they are installed.
    // Installing another one later deletes the old one and leaves this pointer dangling.
    QMenuBar* menubar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuWindows = nullptr;
    QMenu* menuSettings = nullptr;
    QMenu* menuTheme = nullptr;
    QMenu* menuIntegrations = nullptr;
    QMenu* menuProjects_and_Tasks = nullptr;
    QMenu* menuBlockchain = nullptr;
    QMenu* menuHlp = nullptr;
    // Declared as the base class, which can also point to a WrappingStatusBar. Painting and
    // resizing then still reach the derived class because they are virtual, but messageArea needs
    // a cast.
    QStatusBar* statusbar = nullptr;

    // Builds everything into the window (the top parent of every item), installs the menu and
    // status bars, fills the menus, translates, then runs the slot-by-name connection.
    void setupUi(QMainWindow* window);
    // Sets every text, tooltip, combo item text, menu title and the title "MainWindow".
    void retranslateUi(QMainWindow* window);
};

} // namespace brantel
