/*
 * Builds the widgets, layouts, menus and actions of a QMainWindow in code and gives them their
 * translated texts. setupUi creates the objects under the window and keeps plain pointers to them
 * in the form's members, so the window owns them and the pointers are good only while it lives.
 * Two constant tables tie members to texts: kActions drives both the creation and the labelling of
 * actions, while kButtons only labels buttons that setupUi has made one by one. setupUi finishes
 * with retranslateUi and then connects slots by object name, so the names and the combo box rows
 * must exist by then. retranslateUi may run again later, for instance after a language change, but
 * never before setupUi.
 */
#include "MainWindowForm.h"
#include "ProgramEntry.h"
#include "WrappingStatusBar.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMetaObject>

namespace brantel {

namespace {

using ActionMember = QAction* MainWindowForm::*;
using ButtonMember = QToolButton* MainWindowForm::*;

// Ties one QAction member of the form to its object name and source text. The pointer to member
// lets setupUi and retranslateUi loop over the actions instead of naming each one twice.
struct ActionEntry {
    // Names a slot in the class, not an object: it yields an action only when combined with a form
    // through this->*member, which is why the table can be constant and shared.
    ActionMember member;
    // Used for automatic slot connection, so actionOpen pairs with a slot such as
    // on_actionOpen_triggered. The compiler does not check this string against the member beside
    // it; keep the two in step.
    const char* objectName;
    // The untranslated source text. QT_TRANSLATE_NOOP only marks the literal for extraction and
    // leaves it as it is; the lookup happens in retranslateUi.
    const char* text;
};

// Every action of the form, in the order they are created; texts stay exactly as the product
// has always shown them.
const ActionEntry kActions[] = {
    {&MainWindowForm::actionOpen, "actionOpen", QT_TRANSLATE_NOOP("GitMainWindow", "Open Path")},
    {&MainWindowForm::actionOpen_Remote, "actionOpen_Remote",
     QT_TRANSLATE_NOOP("GitMainWindow", "Open Remote")},
    {&MainWindowForm::actionOpen_Recent, "actionOpen_Recent",
     QT_TRANSLATE_NOOP("GitMainWindow", "Open Recent")},
    {&MainWindowForm::actionClone, "actionClone", QT_TRANSLATE_NOOP("GitMainWindow", "Clone Repo")},
    {&MainWindowForm::actionInit, "actionInit", QT_TRANSLATE_NOOP("GitMainWindow", "Init Repo")},
    {&MainWindowForm::actionCreate_Repo, "actionCreate_Repo",
     QT_TRANSLATE_NOOP("GitMainWindow", "Create Repo")},
    {&MainWindowForm::actionSFTP, "actionSFTP", QT_TRANSLATE_NOOP("GitMainWindow", "SFTP")},
    {&MainWindowForm::actionRemotes, "actionRemotes", QT_TRANSLATE_NOOP("GitMainWindow", "Remotes")},
    {&MainWindowForm::actionEditConfig, "actionEditConfig",
     QT_TRANSLATE_NOOP("GitMainWindow", "Edit Config ...")},
    {&MainWindowForm::actionEditIgnored, "actionEditIgnored",
     QT_TRANSLATE_NOOP("GitMainWindow", "Edit Ignored ...")},
    {&MainWindowForm::actionAdd_Remote, "actionAdd_Remote",
     QT_TRANSLATE_NOOP("GitMainWindow", "Add Remote ...")},
    {&MainWindowForm::actionPrimary_Remote, "actionPrimary_Remote",
     QT_TRANSLATE_NOOP("GitMainWindow", "Primary Remote ...")},
    {&MainWindowForm::actionCreate_Branch, "actionCreate_Branch",
     QT_TRANSLATE_NOOP("GitMainWindow", "Create Branch ...")},
    {&MainWindowForm::actionMerge_Branch, "actionMerge_Branch",
     QT_TRANSLATE_NOOP("GitMainWindow", "Merge Branch ...")},
    {&MainWindowForm::actionSwitch_Branch, "actionSwitch_Branch",
     QT_TRANSLATE_NOOP("GitMainWindow", "Switch Branch ...")},
    {&MainWindowForm::actionPrimary_Branch, "actionPrimary_Branch",
     QT_TRANSLATE_NOOP("GitMainWindow", "Primary Branch ...")},
    {&MainWindowForm::actionCompile_on_Server, "actionCompile_on_Server",
     QT_TRANSLATE_NOOP("GitMainWindow", "Compile on Server")},
    {&MainWindowForm::actionInstall_on_Server, "actionInstall_on_Server",
     QT_TRANSLATE_NOOP("GitMainWindow", "Install on Server")},
    {&MainWindowForm::actionUpdate_DB, "actionUpdate_DB",
     QT_TRANSLATE_NOOP("GitMainWindow", "Update Database")},
    {&MainWindowForm::actionUpdate_DB_All_Repos, "actionUpdate_DB_All_Repos",
     QT_TRANSLATE_NOOP("GitMainWindow", "Update Database All Repos")},
    {&MainWindowForm::actionNew_Explorer_Window, "actionNew_Explorer_Window",
     QT_TRANSLATE_NOOP("GitMainWindow", "New Corvane Window")},
    {&MainWindowForm::actionQuit, "actionQuit", QT_TRANSLATE_NOOP("GitMainWindow", "Quit")},

    {&MainWindowForm::actionGit_Bash, "actionGit_Bash", QT_TRANSLATE_NOOP("GitMainWindow", "Git Bash ...")},
    {&MainWindowForm::actionGit_Log, "actionGit_Log", QT_TRANSLATE_NOOP("GitMainWindow", "Git Log ...")},
    {&MainWindowForm::actionGit_Fsck, "actionGit_Fsck", QT_TRANSLATE_NOOP("GitMainWindow", "Git Fsck...")},
    {&MainWindowForm::actionConsole_Log, "actionConsole_Log",
     QT_TRANSLATE_NOOP("GitMainWindow", "Console Log ...")},
    {&MainWindowForm::actionPost_Commit_Review, "actionPost_Commit_Review",
     QT_TRANSLATE_NOOP("GitMainWindow", "Post-Commit Review")},
    {&MainWindowForm::actionGraph, "actionGraph", QT_TRANSLATE_NOOP("GitMainWindow", "3D Graph ...")},
    {&MainWindowForm::actionDev_Stats, "actionDev_Stats", QT_TRANSLATE_NOOP("GitMainWindow", "Dev Stats...")},
    {&MainWindowForm::actionScheduler, "actionScheduler", QT_TRANSLATE_NOOP("GitMainWindow", "Scheduler...")},

    {&MainWindowForm::actionWhite, "actionWhite", QT_TRANSLATE_NOOP("GitMainWindow", "White")},
    {&MainWindowForm::actionDark, "actionDark", QT_TRANSLATE_NOOP("GitMainWindow", "Dark")},
    {&MainWindowForm::actionDarkX, "actionDarkX", QT_TRANSLATE_NOOP("GitMainWindow", "DarkX")},
    {&MainWindowForm::actionBlack, "actionBlack", QT_TRANSLATE_NOOP("GitMainWindow", "Black")},
    {&MainWindowForm::actionCredentials, "actionCredentials",
     QT_TRANSLATE_NOOP("GitMainWindow", "Credentials...")},
    {&MainWindowForm::actionGit_Options, "actionGit_Options",
     QT_TRANSLATE_NOOP("GitMainWindow", "Git Options...")},
    {&MainWindowForm::actionGit_Select, "actionGit_Select",
     QT_TRANSLATE_NOOP("GitMainWindow", "Git Select...")},
    {&MainWindowForm::actionCredentials_Manager, "actionCredentials_Manager",
     QT_TRANSLATE_NOOP("GitMainWindow", "Credentials Manager...")},

    {&MainWindowForm::actionSlack_Webhooks, "actionSlack_Webhooks",
     QT_TRANSLATE_NOOP("GitMainWindow", "Slack Webhooks")},
    {&MainWindowForm::actionGitLab_Settings, "actionGitLab_Settings",
     QT_TRANSLATE_NOOP("GitMainWindow", "GitLab  Settings")},
    {&MainWindowForm::actionGitHub_Settings, "actionGitHub_Settings",
     QT_TRANSLATE_NOOP("GitMainWindow", "GitHub Settings")},
    {&MainWindowForm::actionBitbucket_Settings, "actionBitbucket_Settings",
     QT_TRANSLATE_NOOP("GitMainWindow", "Bitbucket Settings")},
    {&MainWindowForm::actionSkellan_Settings, "actionSkellan_Settings",
     QT_TRANSLATE_NOOP("GitMainWindow", "Skellan Settings")},
    {&MainWindowForm::actionGitGuardian_Settings, "actionGitGuardian_Settings",
     QT_TRANSLATE_NOOP("GitMainWindow", "GitGuardian Settings")},
    {&MainWindowForm::actionGitButler_Settings, "actionGitButler_Settings",
     QT_TRANSLATE_NOOP("GitMainWindow", "GitButler")},
    {&MainWindowForm::actionOpenAI, "actionOpenAI", QT_TRANSLATE_NOOP("GitMainWindow", "OpenAI")},

    {&MainWindowForm::actionManage_Projects, "actionManage_Projects",
     QT_TRANSLATE_NOOP("GitMainWindow", "Manage Projects...")},
    {&MainWindowForm::actionKanban_Task_Manager, "actionKanban_Task_Manager",
     QT_TRANSLATE_NOOP("GitMainWindow", "Kanban Task Manager...")},

    {&MainWindowForm::actionPublish, "actionPublish", QT_TRANSLATE_NOOP("GitMainWindow", "Publish")},

    {&MainWindowForm::actionFeedback, "actionFeedback", QT_TRANSLATE_NOOP("GitMainWindow", "Feedback")},
    {&MainWindowForm::actionSupport, "actionSupport", QT_TRANSLATE_NOOP("GitMainWindow", "Support")},
    {&MainWindowForm::actionChat, "actionChat", QT_TRANSLATE_NOOP("GitMainWindow", "Chat")},
    {&MainWindowForm::actionTwitter, "actionTwitter", QT_TRANSLATE_NOOP("GitMainWindow", "Twitter")},
    {&MainWindowForm::actionInstagram, "actionInstagram", QT_TRANSLATE_NOOP("GitMainWindow", "Instagram")},
    {&MainWindowForm::actionFacebook, "actionFacebook", QT_TRANSLATE_NOOP("GitMainWindow", "Facebook")},
    {&MainWindowForm::actionQuick_Start_Guide, "actionQuick_Start_Guide",
     QT_TRANSLATE_NOOP("GitMainWindow", "Quick Start Guide")},
    {&MainWindowForm::actionAcknowledgments, "actionAcknowledgments",
     QT_TRANSLATE_NOOP("GitMainWindow", "Acknowledgments")},
    {&MainWindowForm::actionEULA, "actionEULA", QT_TRANSLATE_NOOP("GitMainWindow", "EULA")},
    {&MainWindowForm::actionAbout, "actionAbout", QT_TRANSLATE_NOOP("GitMainWindow", "About")},

    {&MainWindowForm::actionLog, "actionLog", QT_TRANSLATE_NOOP("GitMainWindow", "Log")},
    {&MainWindowForm::actionProject_Dashboard, "actionProject_Dashboard",
     QT_TRANSLATE_NOOP("GitMainWindow", "Project Dashboard...")},
    {&MainWindowForm::actionCreate_Project, "actionCreate_Project",
     QT_TRANSLATE_NOOP("GitMainWindow", "New Project...")},
    {&MainWindowForm::actionCreate_Task, "actionCreate_Task",
     QT_TRANSLATE_NOOP("GitMainWindow", "Kanban Task Manager...")},
    {&MainWindowForm::actionManage_Tasks, "actionManage_Tasks",
     QT_TRANSLATE_NOOP("GitMainWindow", "Manage Tasks...")},
    {&MainWindowForm::actionCreate_Pipeline, "actionCreate_Pipeline",
     QT_TRANSLATE_NOOP("GitMainWindow", "Create Pipeline...")},
    {&MainWindowForm::actionManage_Pipelines, "actionManage_Pipelines",
     QT_TRANSLATE_NOOP("GitMainWindow", "Manage Pipelines...")},
    {&MainWindowForm::actionCreate_Pipeline_Step, "actionCreate_Pipeline_Step",
     QT_TRANSLATE_NOOP("GitMainWindow", "Create Pipeline Step...")},
    {&MainWindowForm::actionManage_Pipelines_Steps, "actionManage_Pipelines_Steps",
     QT_TRANSLATE_NOOP("GitMainWindow", "Manage Pipelines & Steps...")},
    {&MainWindowForm::actionCreate_Pipeline_Script, "actionCreate_Pipeline_Script",
     QT_TRANSLATE_NOOP("GitMainWindow", "Create Pipeline Script")},
    {&MainWindowForm::actionExecute_Pipeline_Script, "actionExecute_Pipeline_Script",
     QT_TRANSLATE_NOOP("GitMainWindow", "Execute Pipeline Script")},
    {&MainWindowForm::actionPipeline_Manager, "actionPipeline_Manager",
     QT_TRANSLATE_NOOP("GitMainWindow", "Pipeline Manager...")},
    {&MainWindowForm::actionNew_Pipeline, "actionNew_Pipeline",
     QT_TRANSLATE_NOOP("GitMainWindow", "New Pipeline...")},
};

// The counterpart of ActionEntry for tool buttons. It holds no object name because makeButton sets
// that when the button is created.
struct ButtonEntry {
    ButtonMember member;
    // Passed through tr like the others, even for entries such as "..." that are not marked for
    // extraction; a text without a translation comes back unchanged.
    const char* text;
    const char* toolTip; // null: none
};

// Read only by retranslateUi, which dereferences each member without a null check. A button listed
// here must therefore be created in setupUi before retranslateUi is called, and a new button left
// out of the table gets no text.
const ButtonEntry kButtons[] = {
    {&MainWindowForm::toolButtonUpdate, QT_TRANSLATE_NOOP("GitMainWindow", "Update"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Reload Repository")},
    {&MainWindowForm::toolButtonKeys, "...",
     QT_TRANSLATE_NOOP("GitMainWindow", "Select remote security key ...")},
    {&MainWindowForm::toolButtonSelectPath, "...",
     QT_TRANSLATE_NOOP("GitMainWindow", "Select repository folder ...")},
    {&MainWindowForm::toolButtonConfig, "...",
     QT_TRANSLATE_NOOP("GitMainWindow", "Open console at repository ...")},
    {&MainWindowForm::toolButtonFetch, QT_TRANSLATE_NOOP("GitMainWindow", "Fetch"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Fetch & Update from remote")},
    {&MainWindowForm::toolButtonCheckout, QT_TRANSLATE_NOOP("GitMainWindow", "Checkout"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Merge & checkout feched head ...")},
    {&MainWindowForm::toolButtonRevert, QT_TRANSLATE_NOOP("GitMainWindow", "Revert "),
     QT_TRANSLATE_NOOP("GitMainWindow", "Revert to prior commit ...")},
    {&MainWindowForm::toolButtonPull, QT_TRANSLATE_NOOP("GitMainWindow", "Pull"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Pull")},
    {&MainWindowForm::toolButtonPullOptions, ".", nullptr},
    {&MainWindowForm::toolButtonPush, QT_TRANSLATE_NOOP("GitMainWindow", "Push"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Push")},
    {&MainWindowForm::toolButtonAdd, QT_TRANSLATE_NOOP("GitMainWindow", "Add"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Add local files to repository index ...")},
    {&MainWindowForm::toolButtonCommit, QT_TRANSLATE_NOOP("GitMainWindow", "Commit"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Commit ...")},
    {&MainWindowForm::toolButtonLog, QT_TRANSLATE_NOOP("GitMainWindow", "History"),
     QT_TRANSLATE_NOOP("GitMainWindow", "History ...")},
    {&MainWindowForm::toolButtonStatus, QT_TRANSLATE_NOOP("GitMainWindow", "Status"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Status ...")},
    {&MainWindowForm::toolButtonStash, QT_TRANSLATE_NOOP("GitMainWindow", "Stash"), nullptr},
    {&MainWindowForm::toolButtonPop, QT_TRANSLATE_NOOP("GitMainWindow", "Unstash"), nullptr},
    {&MainWindowForm::toolButtonResetHard, QT_TRANSLATE_NOOP("GitMainWindow", "Reset"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Rest (--hard)")},
    {&MainWindowForm::toolButtonDiff, QT_TRANSLATE_NOOP("GitMainWindow", "Diff"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Diff ...")},
    {&MainWindowForm::toolButtonBranch, QT_TRANSLATE_NOOP("GitMainWindow", "Branch"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Branch ...")},
    {&MainWindowForm::toolButtonKanban, QT_TRANSLATE_NOOP("GitMainWindow", "Kanban"), nullptr},
    {&MainWindowForm::toolButtonProfile, QT_TRANSLATE_NOOP("GitMainWindow", "Profile"), nullptr},
    {&MainWindowForm::toolButtonUpdate_3, QT_TRANSLATE_NOOP("GitMainWindow", "Update"),
     QT_TRANSLATE_NOOP("GitMainWindow", "Reload Repository")},
    {&MainWindowForm::toolButtonKeys_3, "...",
     QT_TRANSLATE_NOOP("GitMainWindow", "Select remote security key ...")},
    {&MainWindowForm::toolButtonSelectPath_3, "...",
     QT_TRANSLATE_NOOP("GitMainWindow", "Select repository folder ...")},
};

// These three resource paths have constants because two buttons use each of them: one in the top
// URL row and one in the row above the graph pane. Icons used once are written where the button is
// made.
const char kSyncIcon[] = ":/SVG-flaticons/synchronization-button-with-two-arrows.svg";
const char kKeyIcon[] = ":/SVG-flaticons/house-door-key.svg";
const char kFolderIcon[] = ":/SVG-symbols/folder.svg";

// Looks a text up at run time. The context must be the same "GitMainWindow" that the
// QT_TRANSLATE_NOOP marks use, since a different one would miss the translations and return the
// source text.
QString tr(const char* text) {
    return QCoreApplication::translate("GitMainWindow", text);
}

// Sets the object name and hands back the same pointer with its own type, so creating, naming and
// storing fit in one expression. Ownership is untouched: it stays with the parent given to the
// constructor, if there was one.
template <typename T> T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Creates a named button owned by parent, but neither places it in a layout nor sets its text; the
// caller does the first and the kButtons loop the second. A null icon leaves the button without
// one.
QToolButton* makeButton(QWidget* parent, const char* name, const char* icon = nullptr) {
    auto* button = named(new QToolButton(parent), name);
    if (icon)
        setIconWhenShown(button, QString::fromLatin1(icon));
    return button;
}

// A button of the tool row: text under its icon, raised only on hover.
QToolButton* makeRowButton(QWidget* parent, const char* name, const char* icon) {
    QToolButton* button = makeButton(parent, name, icon);
    // Overrides QToolButton's default icon-only style. Buttons that come straight from makeButton
    // keep that default, so those with an icon do not display the text that retranslateUi gives
    // them.
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    return button;
}

// The layout has no parent yet, so the caller has to hand it over with setLayout or addLayout,
// which then owns it. Spacing and margins are zero so that nesting one row in another adds no
// gaps.
QHBoxLayout* makeRowLayout(const char* name) {
    auto* layout = named(new QHBoxLayout(), name);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// Meant to run once per form and window, on the GUI thread. The order matters: parents come before
// their children, combo box rows before their texts, and object names before the automatic
// connections at the end.
void MainWindowForm::setupUi(QMainWindow* window) {
    // A name the window already has is kept, so code that finds or styles it by that name goes on
    // working.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("GitMainWindow"));

    // The member access in entry.member binds tighter than ->*, so this assigns to the form's
    // member that the entry points at. The window is the parent of each action; menus added later
    // only refer to the actions and do not own them.
    for (const ActionEntry& entry : kActions)
        this->*entry.member = named(new QAction(window), entry.objectName);
    // A new QAction is enabled, so these two are switched off explicitly. Nothing in this form
    // switches them on again.
    actionPipeline_Manager->setEnabled(false);
    actionNew_Pipeline->setEnabled(false);

    centralwidget = named(new QWidget(window), "centralwidget");
    // Passing the widget to the constructor installs the layout on it at once, so no setLayout
    // call is needed, unlike for layouts made by makeRowLayout.
    verticalLayout = named(new QVBoxLayout(centralwidget), "verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // The URL row.
    widget_git_urls = named(new QWidget(centralwidget), "widget_git_urls");
    horizontalLayout_4 = named(new QHBoxLayout(widget_git_urls), "horizontalLayout_4");
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    toolButtonUpdate = makeButton(widget_git_urls, "toolButtonUpdate", kSyncIcon);
    comboRemotes = named(new QComboBox(widget_git_urls), "comboRemotes");
    // The three blank rows are placeholders that retranslateUi fills by index: 0, 1 and 2. Adding
    // or removing a row here means changing the indexes there too, because setItemText on a row
    // that does not exist does nothing.
    comboRemotes->addItem(QString());
    comboRemotes->addItem(QString());
    comboRemotes->addItem(QString());
    // Concerns only entries a user types into an editable box; rows added by code may repeat
    // either way.
    comboRemotes->setDuplicatesEnabled(true);
    comboBranches = named(new QComboBox(widget_git_urls), "comboBranches");
    comboBranches->addItem(QString());
    // Starts greyed out with a single placeholder row, and this form never enables it.
    comboBranches->setEnabled(false);
    comboBranches->setFrame(false);
    lineEditUrl = named(new QLineEdit(widget_git_urls), "lineEditUrl");
    toolButtonKeys = makeButton(widget_git_urls, "toolButtonKeys", kKeyIcon);
    lineEditPath = named(new QLineEdit(widget_git_urls), "lineEditPath");
    toolButtonSelectPath = makeButton(widget_git_urls, "toolButtonSelectPath", kFolderIcon);
    toolButtonConfig = makeButton(widget_git_urls, "toolButtonConfig");
    // With an arrow type set, the default icon-only style draws the arrow, so the "..." text from
    // kButtons is stored but not displayed.
    toolButtonConfig->setArrowType(Qt::DownArrow);
    // The casts are needed because a braced list in a range-based for must have one element type,
    // and these are different widget classes. The order of the list is the order from left to
    // right on screen.
    for (QWidget* item :
         {static_cast<QWidget*>(toolButtonUpdate), static_cast<QWidget*>(comboRemotes),
          static_cast<QWidget*>(comboBranches), static_cast<QWidget*>(lineEditUrl),
          static_cast<QWidget*>(toolButtonKeys), static_cast<QWidget*>(lineEditPath),
          static_cast<QWidget*>(toolButtonSelectPath), static_cast<QWidget*>(toolButtonConfig)})
        horizontalLayout_4->addWidget(item);
    verticalLayout->addWidget(widget_git_urls);

    // The tool row: three groups kept apart by expanding spacers.
    frame = named(new QFrame(centralwidget), "frame");
    frame->setFrameShape(QFrame::NoFrame);
    horizontalLayout_5 = makeRowLayout("horizontalLayout_5");
    // Installed before it has any content. The group layouts added to it below become its
    // children, and through it they manage widgets that already have frame as their parent.
    frame->setLayout(horizontalLayout_5);

    // The numbers in the layout names do not follow the screen. horizontalLayout_5 is the whole
    // row, and from left to right it holds horizontalLayout_3, horizontalLayout_2 and
    // horizontalLayout, with horizontalLayout_6 nested at the start of the middle one.
    horizontalLayout_3 = makeRowLayout("horizontalLayout_3");
    toolButtonFetch = makeRowButton(frame, "toolButtonFetch", ":/SVG-flaticons/forward-arrow.svg");
    toolButtonCheckout = makeRowButton(frame, "toolButtonCheckout", ":/SVG-flaticons/merge-calls-arrow.svg");
    toolButtonRevert = makeRowButton(frame, "toolButtonRevert", ":/SVG-flaticons/back-arrow.svg");
    horizontalLayout_3->addWidget(toolButtonFetch);
    horizontalLayout_3->addWidget(toolButtonCheckout);
    horizontalLayout_3->addWidget(toolButtonRevert);
    horizontalLayout_5->addLayout(horizontalLayout_3);

    // Asks for 40 pixels of width but may grow. It has an identical twin after the middle group,
    // so the two share spare width equally: a row 280 pixels wider than its contents ask for gives
    // each about 40 + 140 = 180. The layout takes ownership in addItem, as a spacer is not a
    // QObject.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer);

    horizontalLayout_2 = makeRowLayout("horizontalLayout_2");
    horizontalLayout_6 = makeRowLayout("horizontalLayout_6");
    toolButtonPull = makeRowButton(frame, "toolButtonPull", ":/SVG-flaticons/download-button.svg");
    // Made with makeButton rather than makeRowButton because it is a narrow text-only companion to
    // Pull. The two share horizontalLayout_6, so they stay side by side as one unit at the head of
    // the middle group.
    toolButtonPullOptions = makeButton(frame, "toolButtonPullOptions");
    toolButtonPullOptions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // In this mode a short click acts as a normal click, and a menu, if the button is given one,
    // opens only when the button is held down.
    toolButtonPullOptions->setPopupMode(QToolButton::DelayedPopup);
    toolButtonPullOptions->setAutoRaise(true);
    horizontalLayout_6->addWidget(toolButtonPull);
    horizontalLayout_6->addWidget(toolButtonPullOptions);
    horizontalLayout_2->addLayout(horizontalLayout_6);
    toolButtonPush = makeRowButton(frame, "toolButtonPush", ":/SVG-flaticons/upload-button.svg");
    toolButtonAdd =
        makeRowButton(frame, "toolButtonAdd", ":/SVG-flaticons/add-button-inside-black-circle.svg");
    toolButtonCommit = makeRowButton(frame, "toolButtonCommit", ":/SVG-flaticons/tick-inside-circle.svg");
    toolButtonLog = makeRowButton(frame, "toolButtonLog", ":/SVG-flaticons/history-clock-button.svg");
    toolButtonStatus = makeRowButton(frame, "toolButtonStatus",
                                     ":/SVG-flaticons/help-button-speech-bubble-with-question-mark.svg");
    // The window gives these two their glyph icons.
    toolButtonStash = makeRowButton(frame, "toolButtonStash", nullptr);
    toolButtonPop = makeRowButton(frame, "toolButtonPop", nullptr);
    // Pull and its options button are absent here because they have already entered
    // horizontalLayout_2 through the nested layout. The elements share one type, so no casts are
    // needed.
    for (QToolButton* button : {toolButtonPush, toolButtonAdd, toolButtonCommit, toolButtonLog,
                                toolButtonStatus, toolButtonStash, toolButtonPop})
        horizontalLayout_2->addWidget(button);
    horizontalLayout_5->addLayout(horizontalLayout_2);

    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer_2);

    horizontalLayout = makeRowLayout("horizontalLayout");
    toolButtonResetHard =
        makeRowButton(frame, "toolButtonResetHard", ":/SVG-flaticons/do-not-disturb-rounded-sign.svg");
    // Undoes the setting from makeRowButton, so Reset keeps a visible button frame even when the
    // pointer is elsewhere.
    toolButtonResetHard->setAutoRaise(false);
    toolButtonDiff = makeRowButton(frame, "toolButtonDiff", ":/SVG-flaticons/black-bubble-speech.svg");
    toolButtonBranch = makeRowButton(frame, "toolButtonBranch", ":/SVG-flaticons/split-call-arrows.svg");
    // No icon is passed, so unless one is set later QToolButton falls back to showing the text
    // alone, despite the text-under-icon style.
    toolButtonKanban = makeRowButton(frame, "toolButtonKanban", nullptr);
    toolButtonProfile = makeRowButton(frame, "toolButtonProfile",
                                      ":/SVG-flaticons/round-account-button-with-user-inside.svg");
    for (QToolButton* button :
         {toolButtonResetHard, toolButtonDiff, toolButtonBranch, toolButtonKanban, toolButtonProfile})
        horizontalLayout->addWidget(button);
    horizontalLayout_5->addLayout(horizontalLayout);
    verticalLayout->addWidget(frame);

    // The panes: tree on the left; graph over explorer on the right.
    splitter_2 = named(new QSplitter(centralwidget), "splitter_2");
    splitter_2->setOrientation(Qt::Horizontal);
    frame_tree = named(new QFrame(splitter_2), "frame_tree");
    verticalLayout_4 = named(new QVBoxLayout(frame_tree), "verticalLayout_4");
    widget_3 = named(new QWidget(frame_tree), "widget_3");
    verticalLayout_4->addWidget(widget_3);
    // A QSplitter already adopts a widget created with it as parent; addWidget then moves it to
    // the end. The explicit calls fix the positions: in splitter_2 the tree frame is index 0 and
    // the inner splitter index 1, and in splitter the graph frame is 0 and the repository frame 1.
    splitter_2->addWidget(frame_tree);

    splitter = named(new QSplitter(splitter_2), "splitter");
    splitter->setOrientation(Qt::Vertical);
    frame_graph = named(new QFrame(splitter), "frame_graph");
    verticalLayout_3 = named(new QVBoxLayout(frame_graph), "verticalLayout_3");

    frame_git_urls = named(new QFrame(frame_graph), "frame_git_urls");
    horizontalLayout_7 = named(new QHBoxLayout(frame_git_urls), "horizontalLayout_7");
    comboRemotes_3 = named(new QComboBox(frame_git_urls), "comboRemotes_3");
    // Two rows, one fewer than comboRemotes, since this box has no "ORIGIN" entry. "Add Remote
    // ..." is therefore row 0 here but row 1 there, so code that acts on a row index cannot treat
    // the two boxes alike.
    comboRemotes_3->addItem(QString());
    comboRemotes_3->addItem(QString());
    comboRemotes_3->setDuplicatesEnabled(true);
    line = named(new QFrame(frame_git_urls), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    comboBranches_3 = named(new QComboBox(frame_git_urls), "comboBranches_3");
    comboBranches_3->addItem(QString());
    toolButtonUpdate_3 = makeButton(frame_git_urls, "toolButtonUpdate_3", kSyncIcon);
    lineEditUrl_3 = named(new QLineEdit(frame_git_urls), "lineEditUrl_3");
    toolButtonKeys_3 = makeButton(frame_git_urls, "toolButtonKeys_3", kKeyIcon);
    lineEditPath_3 = named(new QLineEdit(frame_git_urls), "lineEditPath_3");
    toolButtonSelectPath_3 = makeButton(frame_git_urls, "toolButtonSelectPath_3", kFolderIcon);
    for (QWidget* item :
         {static_cast<QWidget*>(comboRemotes_3), static_cast<QWidget*>(line),
          static_cast<QWidget*>(comboBranches_3), static_cast<QWidget*>(toolButtonUpdate_3),
          static_cast<QWidget*>(lineEditUrl_3), static_cast<QWidget*>(toolButtonKeys_3),
          static_cast<QWidget*>(lineEditPath_3), static_cast<QWidget*>(toolButtonSelectPath_3)})
        horizontalLayout_7->addWidget(item);
    verticalLayout_3->addWidget(frame_git_urls);
    // Created empty, like widget_3 in the tree frame and widget in the repository frame; the
    // frame's layout gives it the space left in the pane.
    widget_2 = named(new QWidget(frame_graph), "widget_2");
    verticalLayout_3->addWidget(widget_2);
    splitter->addWidget(frame_graph);

    frame_repo = named(new QFrame(splitter), "frame_repo");
    verticalLayout_2 = named(new QVBoxLayout(frame_repo), "verticalLayout_2");
    widget = named(new QWidget(frame_repo), "widget");
    verticalLayout_2->addWidget(widget);
    splitter->addWidget(frame_repo);
    splitter_2->addWidget(splitter);
    verticalLayout->addWidget(splitter_2);

    // The window takes ownership and would delete a central widget set earlier, so pointers to a
    // previous one must not be used after this.
    window->setCentralWidget(centralwidget);

    menubar = named(new QMenuBar(window), "menubar");
    menuFile = named(new QMenu(menubar), "menuFile");
    menuWindows = named(new QMenu(menubar), "menuWindows");
    menuSettings = named(new QMenu(menubar), "menuSettings");
    // Its parent is menuSettings, not the menu bar, because it is a submenu. Being a child does
    // not make a menu appear anywhere; its menuAction has to be added to a menu or bar as well.
    menuTheme = named(new QMenu(menuSettings), "menuTheme");
    menuIntegrations = named(new QMenu(menubar), "menuIntegrations");
    menuProjects_and_Tasks = named(new QMenu(menubar), "menuProjects_and_Tasks");
    menuBlockchain = named(new QMenu(menubar), "menuBlockchain");
    menuHlp = named(new QMenu(menubar), "menuHlp");
    window->setMenuBar(menubar);
    statusbar = named(new brantel::window::WrappingStatusBar(window), "statusbar");
    window->setStatusBar(statusbar);

    // This list sets the order of the titles in the bar. menuTheme is left out on purpose of
    // structure: it is reached through Settings.
    for (QMenu* menu : {menuFile, menuWindows, menuSettings, menuIntegrations, menuProjects_and_Tasks,
                        menuBlockchain, menuHlp})
        menubar->addAction(menu->menuAction());

    // An action appears in a menu only through calls like this one; creating it from kActions
    // merely makes it a child of the window. The order within each list is the order on screen.
    menuFile->addActions({actionOpen, actionOpen_Remote, actionOpen_Recent, actionClone, actionInit});
    menuFile->addSeparator();
    menuFile->addActions({actionCreate_Repo, actionSFTP, actionRemotes});
    menuFile->addSeparator();
    menuFile->addActions({actionEditConfig, actionEditIgnored, actionAdd_Remote, actionPrimary_Remote});
    menuFile->addSeparator();
    menuFile->addActions({actionCreate_Branch, actionMerge_Branch, actionSwitch_Branch, actionPrimary_Branch,
                          actionCompile_on_Server, actionInstall_on_Server, actionUpdate_DB,
                          actionUpdate_DB_All_Repos});
    menuFile->addSeparator();
    menuFile->addAction(actionNew_Explorer_Window);
    menuFile->addSeparator();
    menuFile->addAction(actionQuit);

    menuWindows->addActions({actionGit_Bash, actionGit_Log, actionGit_Fsck, actionConsole_Log,
                             actionPost_Commit_Review, actionGraph, actionDev_Stats, actionScheduler});

    // Added before the other entries so that the Theme submenu stands first in Settings.
    menuSettings->addAction(menuTheme->menuAction());
    menuSettings->addActions(
        {actionCredentials, actionGit_Options, actionGit_Select, actionCredentials_Manager});
    menuTheme->addActions({actionWhite, actionDark, actionDarkX, actionBlack});

    menuIntegrations->addActions({actionSlack_Webhooks, actionGitLab_Settings, actionGitHub_Settings,
                                  actionBitbucket_Settings, actionSkellan_Settings,
                                  actionGitGuardian_Settings, actionGitButler_Settings, actionOpenAI});

    menuProjects_and_Tasks->addActions({actionManage_Projects, actionKanban_Task_Manager});
    // By default QMenu hides a separator that has nothing after it, so this one shows only once
    // another entry is appended to the menu.
    menuProjects_and_Tasks->addSeparator();

    menuBlockchain->addAction(actionPublish);

    menuHlp->addActions({actionFeedback, actionSupport, actionChat});
    menuHlp->addSeparator();
    menuHlp->addActions({actionTwitter, actionInstagram, actionFacebook});
    menuHlp->addSeparator();
    menuHlp->addAction(actionQuick_Start_Guide);
    menuHlp->addSeparator();
    menuHlp->addActions({actionAcknowledgments, actionEULA, actionAbout});

    // Texts are set before any slot is connected by name, so signals that combo boxes emit while
    // being filled and labelled do not reach those slots during setup.
    retranslateUi(window);
    // Matches slots of the window named on_<object name>_<signal> with its child objects, so it
    // has to follow the creation and naming of them all. Renaming an object without its slot still
    // compiles, but the connection is no longer made.
    QMetaObject::connectSlotsByName(window);
}

// Works from the source literals, not from the texts currently shown, so it can be repeated for a
// new language without translating a translation.
void MainWindowForm::retranslateUi(QMainWindow* window) {
    // Each call puts this title back, so a caller that shows something else in the title bar has
    // to set it again afterwards.
    window->setWindowTitle(tr("MainWindow"));
    // The parentheses are required: without them the -> of the call would bind to entry.member
    // before ->* is applied.
    for (const ActionEntry& entry : kActions)
        (this->*entry.member)->setText(tr(entry.text));
    for (const ButtonEntry& entry : kButtons) {
        QToolButton* button = this->*entry.member;
        button->setText(tr(entry.text));
        // Translating null would give an empty string and erase the tooltip. Skipping it leaves
        // whatever tooltip the button has been given elsewhere.
        if (entry.toolTip)
            button->setToolTip(tr(entry.toolTip));
    }

    // Rows are addressed by position, so a repeated call assumes that the fixed entries still
    // occupy rows 0 to 2. If an entry had been inserted at the top, it would be renamed to
    // "ORIGIN".
    comboRemotes->setItemText(0, tr("ORIGIN"));
    comboRemotes->setItemText(1, tr("Add Remote ..."));
    comboRemotes->setItemText(2, tr("Create & Add Remote ..."));
    comboRemotes->setToolTip(tr("Select active remote"));
    comboBranches->setItemText(0, tr("branches"));
    comboBranches->setToolTip(tr("Select current branch"));
    lineEditUrl->setToolTip(tr("Remote repository path"));
    lineEditPath->setToolTip(tr("Local repository path"));

    // The second set of controls has rows and indexes of its own, as created in setupUi, but
    // shares most of its source texts with the first set and so their translations.
    comboRemotes_3->setItemText(0, tr("Add Remote ..."));
    comboRemotes_3->setItemText(1, tr("Create & Add Remote ..."));
    comboRemotes_3->setToolTip(tr("Select active remote"));
    comboBranches_3->setItemText(0, tr("Add Branch ..."));
    comboBranches_3->setToolTip(tr("Select current branch"));
    lineEditUrl_3->setToolTip(tr("Remote repository path"));
    lineEditPath_3->setToolTip(tr("Local repository path"));

    // Menu titles are set directly because menus have no table like kActions; a new menu needs a
    // line here or its title stays blank.
    menuFile->setTitle(tr("File"));
    menuWindows->setTitle(tr("Window"));
    menuSettings->setTitle(tr("Settings"));
    menuTheme->setTitle(tr("Theme"));
    menuIntegrations->setTitle(tr("Integrations"));
    menuProjects_and_Tasks->setTitle(tr("Projects and Tasks"));
    menuBlockchain->setTitle(tr("Blockchain"));
    menuHlp->setTitle(tr("Help"));
}

} // namespace brantel
