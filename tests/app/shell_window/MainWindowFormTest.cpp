/*
 * Builds the main window's form in a fresh window and checks its structure against literal tables:
 * menus, actions, nested layouts, splitters, tool buttons, combo boxes and path fields. The
 * helpers in the unnamed namespace flatten Qt objects into strings or string lists, so one
 * comparison covers names, texts and order together, and a failure prints both lists. Nothing is
 * clicked or triggered; the tests read the state that setupUi leaves behind. Adding, renaming or
 * moving a form item means editing the matching table here, and a new action also changes the
 * total count.
 */
#include "MainWindowForm.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMainWindow>

#include <vector>

using namespace brantel;

namespace {

// Stands for a separator in both the expected and the actual lists. It cannot be mistaken for
// another entry, because describe puts quotes around the text of everything else.
const char* const kSeparator = "—";

// One menu entry as the user sees it: a separator, a submenu's title, or an action's text,
// each with its object name.
QString describe(const QAction* action) {
    // Tested first, so a separator never reaches the name and text forms below.
    if (action->isSeparator())
        return kSeparator;
    // A submenu sits in its parent as an action. The object name is taken from the menu itself and
    // the title from that action, giving for example: menuTheme "Theme" (submenu).
    if (action->menu())
        return action->menu()->objectName() + " \"" + action->text() + "\" (submenu)";
    return action->objectName() + " \"" + action->text() + "\"";
}

// Goes one level deep: a submenu counts as a single entry and its own actions are not listed. That
// is why the theme menu gets a separate check. Separators are kept, including one at the very end
// of a menu, as in "Projects and Tasks".
QStringList entries(const QMenu* menu) {
    QStringList result;
    for (const QAction* action : menu->actions())
        result << describe(action);
    return result;
}

// Names a layout's direct items in layout order. A nested layout appears only by its name, so its
// content needs a row of its own in the expected table. Spacers have no object name to show and
// are told apart by whether they expand horizontally; one that expands only vertically comes out
// as "<spacer>".
QStringList layoutItems(const QLayout* layout) {
    QStringList names;
    for (int i = 0; i < layout->count(); ++i) {
        // The index stays below count(), so an item is there to be dereferenced.
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget())
            names << item->widget()->objectName();
        else if (item->layout())
            names << item->layout()->objectName();
        else if (item->spacerItem())
            names << (item->spacerItem()->expandingDirections() & Qt::Horizontal ? "<expanding>"
                                                                                 : "<spacer>");
    }
    return names;
}

// A missing resource leaves an icon that draws nothing (a null or a transparent pixmap).
bool drawsSomething(const QIcon& icon) {
    // A null pixmap becomes a null image of height 0, so the loops below do not run and the result
    // is false. The loops take their bounds from the image, because the pixmap need not be exactly
    // 24 pixels wide and high.
    const QImage image = icon.pixmap(24).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Collects the item texts in display order, so that a whole combo box compares as one list.
QStringList comboItems(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The binary's one application object is made by its test environment.
class MainWindowFormTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so showing the window in one test does
    // not carry over to another.
    MainWindowFormTest() {
        window.setObjectName("GitMainWindow");
        form.setupUi(&window);
    }

    QMainWindow window;
    // Gives access to the widgets that setupUi created for the window above. It is declared after
    // the window, so it is destroyed before it.
    MainWindowForm form;
};

// Menus are matched by their position in the menu bar, so the table's order is part of what is
// checked. Texts are compared exactly, including spaces and trailing dots.
TEST_F(MainWindowFormTest, MenusListTheirEntriesInOrder) {
    struct Menu {
        QString name;
        QString title;
        QStringList entries;
    };
    const QString sep = kSeparator;
    const std::vector<Menu> menus = {
        {"menuFile",
         "File",
         {"actionOpen \"Open Path\"",
          "actionOpen_Remote \"Open Remote\"",
          "actionOpen_Recent \"Open Recent\"",
          "actionClone \"Clone Repo\"",
          "actionInit \"Init Repo\"",
          sep,
          "actionCreate_Repo \"Create Repo\"",
          "actionSFTP \"SFTP\"",
          "actionRemotes \"Remotes\"",
          sep,
          "actionEditConfig \"Edit Config ...\"",
          "actionEditIgnored \"Edit Ignored ...\"",
          "actionAdd_Remote \"Add Remote ...\"",
          "actionPrimary_Remote \"Primary Remote ...\"",
          sep,
          "actionCreate_Branch \"Create Branch ...\"",
          "actionMerge_Branch \"Merge Branch ...\"",
          "actionSwitch_Branch \"Switch Branch ...\"",
          "actionPrimary_Branch \"Primary Branch ...\"",
          "actionCompile_on_Server \"Compile on Server\"",
          "actionInstall_on_Server \"Install on Server\"",
          "actionUpdate_DB \"Update Database\"",
          "actionUpdate_DB_All_Repos \"Update Database All Repos\"",
          sep,
          "actionNew_Explorer_Window \"New Corvane Window\"",
          sep,
          "actionQuit \"Quit\""}},
        {"menuWindows",
         "Window",
         {"actionGit_Bash \"Git Bash ...\"", "actionGit_Log \"Git Log ...\"",
          "actionGit_Fsck \"Git Fsck...\"", "actionConsole_Log \"Console Log ...\"",
          "actionPost_Commit_Review \"Post-Commit Review\"", "actionGraph \"3D Graph ...\"",
          "actionDev_Stats \"Dev Stats...\"", "actionScheduler \"Scheduler...\""}},
        {"menuSettings",
         "Settings",
         {"menuTheme \"Theme\" (submenu)", "actionCredentials \"Credentials...\"",
          "actionGit_Options \"Git Options...\"", "actionGit_Select \"Git Select...\"",
          "actionCredentials_Manager \"Credentials Manager...\""}},
        {"menuIntegrations",
         "Integrations",
         {"actionSlack_Webhooks \"Slack Webhooks\"", "actionGitLab_Settings \"GitLab  Settings\"",
          "actionGitHub_Settings \"GitHub Settings\"", "actionBitbucket_Settings \"Bitbucket Settings\"",
          "actionSkellan_Settings \"Skellan Settings\"",
          "actionGitGuardian_Settings \"GitGuardian Settings\"", "actionGitButler_Settings \"GitButler\"",
          "actionOpenAI \"OpenAI\""}},
        {"menuProjects_and_Tasks",
         "Projects and Tasks",
         {"actionManage_Projects \"Manage Projects...\"",
          "actionKanban_Task_Manager \"Kanban Task Manager...\"", sep}},
        {"menuBlockchain", "Blockchain", {"actionPublish \"Publish\""}},
        {"menuHlp",
         "Help",
         {"actionFeedback \"Feedback\"", "actionSupport \"Support\"", "actionChat \"Chat\"", sep,
          "actionTwitter \"Twitter\"", "actionInstagram \"Instagram\"", "actionFacebook \"Facebook\"", sep,
          "actionQuick_Start_Guide \"Quick Start Guide\"", sep, "actionAcknowledgments \"Acknowledgments\"",
          "actionEULA \"EULA\"", "actionAbout \"About\""}},
    };

    // menuBar() creates an empty bar when none is installed, so comparing pointers shows that the
    // form's own bar is the one in the window.
    ASSERT_EQ(window.menuBar(), form.menubar);
    const QList<QAction*> bar = form.menubar->actions();
    // Fatal on a mismatch, because the loop indexes the bar by table position and would run past
    // its end if the bar were shorter.
    ASSERT_EQ(bar.size(), int(menus.size()));
    for (size_t i = 0; i < menus.size(); ++i) {
        SCOPED_TRACE(menus[i].title.toStdString());
        const QMenu* menu = bar[int(i)]->menu();
        // A bar entry may be a plain action without a menu; stopping here keeps the lines below
        // from dereferencing null.
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), menus[i].name);
        EXPECT_EQ(menu->title(), menus[i].title);
        EXPECT_EQ(entries(menu), menus[i].entries);
    }
    EXPECT_EQ(entries(form.menuTheme), QStringList({"actionWhite \"White\"", "actionDark \"Dark\"",
                                                    "actionDarkX \"DarkX\"", "actionBlack \"Black\""}));
    // Compares the object rather than its name: the first Settings entry must open the very menu
    // whose four themes were just listed.
    EXPECT_EQ(form.menuSettings->actions().first()->menu(), form.menuTheme);
}

// The total ties in with the menu tables: 55 plain actions in the menu bar's menus, 4 themes and
// the 13 listed here as belonging to no menu make 72.
TEST_F(MainWindowFormTest, FormOwnsSeventyTwoActionsWithoutShortcuts) {
    const QStringList outsideMenus = {
        "actionLog \"Log\"",
        "actionProject_Dashboard \"Project Dashboard...\"",
        "actionCreate_Project \"New Project...\"",
        "actionCreate_Task \"Kanban Task Manager...\"",
        "actionManage_Tasks \"Manage Tasks...\"",
        "actionCreate_Pipeline \"Create Pipeline...\"",
        "actionManage_Pipelines \"Manage Pipelines...\"",
        "actionCreate_Pipeline_Step \"Create Pipeline Step...\"",
        "actionManage_Pipelines_Steps \"Manage Pipelines & Steps...\"",
        "actionCreate_Pipeline_Script \"Create Pipeline Script\"",
        "actionExecute_Pipeline_Script \"Execute Pipeline Script\"",
        "actionPipeline_Manager \"Pipeline Manager...\"",
        "actionNew_Pipeline \"New Pipeline...\"",
    };
    QStringList formActions, unplaced, disabled;
    // Only direct children of the window are visited, which leaves out actions owned by menus or
    // by other widgets. The order is that in which they became children, so the list of unplaced
    // actions depends on it too.
    for (QAction* action : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Separators and the actions that stand for menus are not commands and must not enter the
        // count.
        if (action->isSeparator() || action->menu())
            continue;
        formActions << action->objectName();
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->objectName().toStdString();
        // Adding an action to a menu or another widget associates it with that object, so an empty
        // list means the user finds it nowhere in the form.
        if (action->associatedObjects().isEmpty())
            unplaced << describe(action);
        if (!action->isEnabled())
            disabled << action->objectName();
    }
    EXPECT_EQ(formActions.size(), 72);
    // removeDuplicates returns how many entries it removed, so 0 means the names are unique. It
    // also shortens the list, hence the size check comes before it.
    EXPECT_EQ(formActions.removeDuplicates(), 0);
    EXPECT_EQ(unplaced, outsideMenus);
    // Both disabled actions are also in the unplaced list, so every action that a menu offers
    // starts out enabled.
    EXPECT_EQ(disabled, QStringList({"actionPipeline_Manager", "actionNew_Pipeline"}));
}

TEST_F(MainWindowFormTest, WidgetTreeFollowsTheLayout) {
    struct Row {
        const QLayout* layout;
        QStringList items;
    };
    // Read this as a tree: a layout named among one row's items has its own row further down. For
    // example, horizontalLayout_5 holds three groups with an expanding spacer between neighbours,
    // and horizontalLayout_2 starts with horizontalLayout_6, which holds the pull button and its
    // options button.
    const std::vector<Row> rows = {
        {form.verticalLayout, {"widget_git_urls", "frame", "splitter_2"}},
        {form.horizontalLayout_4,
         {"toolButtonUpdate", "comboRemotes", "comboBranches", "lineEditUrl", "toolButtonKeys",
          "lineEditPath", "toolButtonSelectPath", "toolButtonConfig"}},
        {form.horizontalLayout_5,
         {"horizontalLayout_3", "<expanding>", "horizontalLayout_2", "<expanding>", "horizontalLayout"}},
        {form.horizontalLayout_3, {"toolButtonFetch", "toolButtonCheckout", "toolButtonRevert"}},
        {form.horizontalLayout_2,
         {"horizontalLayout_6", "toolButtonPush", "toolButtonAdd", "toolButtonCommit", "toolButtonLog",
          "toolButtonStatus", "toolButtonStash", "toolButtonPop"}},
        {form.horizontalLayout_6, {"toolButtonPull", "toolButtonPullOptions"}},
        {form.horizontalLayout,
         {"toolButtonResetHard", "toolButtonDiff", "toolButtonBranch", "toolButtonKanban",
          "toolButtonProfile"}},
        {form.verticalLayout_4, {"widget_3"}},
        {form.verticalLayout_3, {"frame_git_urls", "widget_2"}},
        {form.verticalLayout_2, {"widget"}},
        {form.horizontalLayout_7,
         {"comboRemotes_3", "line", "comboBranches_3", "toolButtonUpdate_3", "lineEditUrl_3",
          "toolButtonKeys_3", "lineEditPath_3", "toolButtonSelectPath_3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.layout->objectName().toStdString());
        EXPECT_EQ(layoutItems(row.layout), row.items);
    }
    // A braced range needs a single element type, so the pointers are cast to their common base
    // class.
    for (const QLayout* layout : {static_cast<const QLayout*>(form.verticalLayout),
                                  static_cast<const QLayout*>(form.horizontalLayout_4),
                                  static_cast<const QLayout*>(form.horizontalLayout_5)}) {
        // Values that are not set explicitly can come from the widget style; these checks require
        // explicit zeros, whatever the style. A default QMargins is zero on all four sides.
        EXPECT_EQ(layout->spacing(), 0) << layout->objectName().toStdString();
        EXPECT_EQ(layout->contentsMargins(), QMargins()) << layout->objectName().toStdString();
    }

    EXPECT_EQ(window.centralWidget(), form.centralwidget);
    EXPECT_EQ(window.statusBar(), form.statusbar);
    EXPECT_EQ(form.frame->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(form.line->frameShape(), QFrame::HLine);
    EXPECT_EQ(form.line->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(form.splitter_2->orientation(), Qt::Horizontal);
    // Index order is screen order: the tree frame comes first and the inner splitter beside it,
    // and the inner one stacks the graph frame above the repository frame.
    ASSERT_EQ(form.splitter_2->count(), 2);
    EXPECT_EQ(form.splitter_2->widget(0), form.frame_tree);
    EXPECT_EQ(form.splitter_2->widget(1), form.splitter);
    EXPECT_EQ(form.splitter->orientation(), Qt::Vertical);
    ASSERT_EQ(form.splitter->count(), 2);
    EXPECT_EQ(form.splitter->widget(0), form.frame_graph);
    EXPECT_EQ(form.splitter->widget(1), form.frame_repo);

    // The program entry hides the URL row later; the form leaves it up.
    window.show();
    // isVisible() is false while any ancestor is hidden, so this check means something only after
    // the window has been shown.
    EXPECT_TRUE(form.widget_git_urls->isVisible());
    EXPECT_EQ(window.windowTitle(), "MainWindow");
}

// The icon column says whether anything is painted, not whether an icon was assigned, so an icon
// whose image fails to load counts as false.
TEST_F(MainWindowFormTest, ToolButtonsCarryTheirTextsTooltipsAndIcons) {
    struct Row {
        QToolButton* button;
        QString text;
        QString toolTip;
        bool icon;
        Qt::ToolButtonStyle style;
        bool autoRaise;
    };
    const auto under = Qt::ToolButtonTextUnderIcon;
    const auto iconOnly = Qt::ToolButtonIconOnly;
    const std::vector<Row> rows = {
        {form.toolButtonFetch, "Fetch", "Fetch & Update from remote", true, under, true},
        {form.toolButtonCheckout, "Checkout", "Merge & checkout feched head ...", true, under, true},
        {form.toolButtonRevert, "Revert ", "Revert to prior commit ...", true, under, true},
        {form.toolButtonPull, "Pull", "Pull", true, under, true},
        {form.toolButtonPullOptions, ".", "", false, Qt::ToolButtonTextOnly, true},
        {form.toolButtonPush, "Push", "Push", true, under, true},
        {form.toolButtonAdd, "Add", "Add local files to repository index ...", true, under, true},
        {form.toolButtonCommit, "Commit", "Commit ...", true, under, true},
        {form.toolButtonLog, "History", "History ...", true, under, true},
        {form.toolButtonStatus, "Status", "Status ...", true, under, true},
        {form.toolButtonStash, "Stash", "", false, under, true},
        {form.toolButtonPop, "Unstash", "", false, under, true},
        {form.toolButtonResetHard, "Reset", "Rest (--hard)", true, under, false},
        {form.toolButtonDiff, "Diff", "Diff ...", true, under, true},
        {form.toolButtonBranch, "Branch", "Branch ...", true, under, true},
        {form.toolButtonKanban, "Kanban", "", false, under, true},
        {form.toolButtonProfile, "Profile", "", true, under, true},
        {form.toolButtonUpdate, "Update", "Reload Repository", true, iconOnly, false},
        {form.toolButtonKeys, "...", "Select remote security key ...", true, iconOnly, false},
        {form.toolButtonSelectPath, "...", "Select repository folder ...", true, iconOnly, false},
        {form.toolButtonConfig, "...", "Open console at repository ...", false, iconOnly, false},
        {form.toolButtonUpdate_3, "Update", "Reload Repository", true, iconOnly, false},
        {form.toolButtonKeys_3, "...", "Select remote security key ...", true, iconOnly, false},
        {form.toolButtonSelectPath_3, "...", "Select repository folder ...", true, iconOnly, false},
    };
    for (const Row& row : rows) {
        // Must come before the trace line, which already dereferences the button. A null button
        // ends the whole test, while the mismatches below are reported and the loop goes on.
        ASSERT_NE(row.button, nullptr);
        SCOPED_TRACE(row.button->objectName().toStdString());
        EXPECT_EQ(row.button->text(), row.text);
        EXPECT_EQ(row.button->toolTip(), row.toolTip);
        EXPECT_EQ(drawsSomething(row.button->icon()), row.icon);
        EXPECT_EQ(row.button->toolButtonStyle(), row.style);
        EXPECT_EQ(row.button->autoRaise(), row.autoRaise);
    }
    // With a delayed popup a short click acts as an ordinary click, and an attached menu opens
    // only when the button is held down.
    EXPECT_EQ(form.toolButtonPullOptions->popupMode(), QToolButton::DelayedPopup);
    // The arrow is drawn in place of an icon, which fits the table's false in the icon column for
    // this button.
    EXPECT_EQ(form.toolButtonConfig->arrowType(), Qt::DownArrow);
}

// The two URL rows differ in their starting items: only the first remote box begins with "ORIGIN",
// and only the first branch box is disabled, holding a single "branches" item.
TEST_F(MainWindowFormTest, UrlRowsOfferTheirRemotesAndBranches) {
    struct Row {
        QComboBox* combo;
        QStringList items;
        QString toolTip;
        bool enabled;
        bool duplicates;
    };
    const std::vector<Row> rows = {
        {form.comboRemotes,
         {"ORIGIN", "Add Remote ...", "Create & Add Remote ..."},
         "Select active remote",
         true,
         true},
        {form.comboBranches, {"branches"}, "Select current branch", false, false},
        {form.comboRemotes_3,
         {"Add Remote ...", "Create & Add Remote ..."},
         "Select active remote",
         true,
         true},
        {form.comboBranches_3, {"Add Branch ..."}, "Select current branch", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.combo->objectName().toStdString());
        EXPECT_EQ(comboItems(row.combo), row.items);
        EXPECT_EQ(row.combo->toolTip(), row.toolTip);
        EXPECT_EQ(row.combo->isEnabled(), row.enabled);
        // This property limits only what a user types into an editable box; code can insert equal
        // items either way.
        EXPECT_EQ(row.combo->duplicatesEnabled(), row.duplicates);
    }
    EXPECT_FALSE(form.comboBranches->hasFrame());
    // std::pair deduces a plain character pointer from each literal, so the four pairs share one
    // type although the texts differ in length; the braced list needs that.
    for (const auto& [edit, toolTip] : {std::pair{form.lineEditUrl, "Remote repository path"},
                                        std::pair{form.lineEditPath, "Local repository path"},
                                        std::pair{form.lineEditUrl_3, "Remote repository path"},
                                        std::pair{form.lineEditPath_3, "Local repository path"}})
        EXPECT_EQ(edit->toolTip(), toolTip) << edit->objectName().toStdString();
}

} // namespace
