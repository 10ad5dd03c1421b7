#include <gtest/gtest.h>

#include <QListView>
#include <QPlainTextEdit>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QDockWidget>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QStatusBar>
#include <QRegularExpression>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <thread>
#include <iostream>
#include <map>
#include <ostream>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "AppData.h"
#include "AutomationIr.h"
#include "CertificateManager.h"
#include "CommitInspectorWidget.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "DiscussionChatWidget.h"
#include "GitCredentials.h"
#include "GitLabSetupDialog.h"
#include "CustomTreeWidget.h"
#include "HttpFake.h"
#include "KanbanBoardFake.h"
#include "KanbanView.h"
#include "PdfViewer.h"
#include "TaskCardWidget.h"
#include "TempHome.h"
#include "AppTestSupport.h"
#include "DroppingPort.h"
#include "SshLibrary.h"
#include "SshServer.h"
#include "TcpRelay.h"
#include "ProfilePopup.h"
#include "ProjectViewWindow.h"
#include "PushProgressWindow.h"
#include "TestCa.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "GitMainWindow.h"
#include "GitExecutable.h"
#include "GitTree.h"
#include "HistoryPublishingReviewDialog.h"
#include "PrivacyAuditJob.h"
#include "WindowConsoleCommands.h"
#include "ConsoleExecutor.h"
#include "RewriteJournal.h"
#include "Log.h"
#include "MainWindowForm.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TestPaths.h"

using brantel::test::RepoBuilder;
using brantel::test::ScriptedPrompts;

namespace {

void removeSettingsFiles()
{
    const QString folder = QString::fromUtf8(brantel::appDataFolder().c_str());
    for (const char* name : {"settings.json", "session.json", "credentials.json", "account.json", "recent_paths.json"})
        QFile::remove(folder + QLatin1String(name));
}

void writeSettingsFile(const char* name, const QByteArray& content)
{
    QFile file(QString::fromUtf8(brantel::appDataFolder().c_str()) + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A missing value removes the key.
void setGate(const char* key, const char* value)
{
    if (value)
        brantel::settingsDocument.setString(key, Vantorel::Str(value));
    else
        brantel::settingsDocument.remove(Vantorel::Str(key));
}

QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000; // never during these tests
        GitMainWindow::setIntervalsForTesting(intervals);
        brantel::setProcessEndHook([this](int status) { ended.push_back(status); });
        removeSettingsFiles();
        brantel::loadSettingsStores();
    }
    void TearDown() override
    {
        GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals());
        brantel::setProcessEndHook({});
    }

    ScriptedPrompts prompts;
    std::vector<int> ended;
};

TEST_F(MainWindowTest, MetaObjectDeclaresTheSlotsInOrderAndNoSignals)
{
    const QStringList expected = {
        "open()", "openRemote()", "clone()", "init()", "editConfig()", "editIgnored()", "saveConfig()",
        "saveIgnored()", "addRemote()", "compileOnServer()", "installOnServer()", "updateDatabase()",
        "updateDatabaseAll()", "newWindow()", "quit()", "setWhiteTheme()", "setDarkTheme()", "setDarkXTheme()",
        "setBlackTheme()", "feedback()", "support()", "twitter()", "instagram()", "facebook()", "showLog()",
        "acknowledgments()", "about()", "consoleCommand(QString)", "consoleCommandActivated(int)", "hideGitUrls()",
        "updateConfig()", "editSettings()", "editCredentialsManager()", "editGitOptions()", "editGitSelect()",
        "editGitLabSetting()", "editGitHubSetting()", "editBitbucketSetting()", "editGitGuardianSetting()",
        "editSkellanSetting()", "veritome()", "projectDashboard()", "viewKaban()", "exportAutomationToEzFlow()",
        "importAutomationFromEzFlow()", "openAutomationInEzFlow()", "launchEzFlow()", "showAgentChat()", "graph()",
        "devStats()", "showHistoryPublishingReview()", "showUserGuide()", "closeUserGuide()",
        "remoteSelectedChanged(int)", "branchChanged(int)", "showScheduler()", "showGitFsck()",
        "onScreenChanged(QScreen*)", "startProcessingAnimation()", "updateAnimationFrame()",
        "stopProcessingAnimation()", "showMessage()", "messageClicked()",
        "iconActivated(QSystemTrayIcon::ActivationReason)", "update()", "selectAdd()", "addFromFTP()", "lsremote()",
        "showConsoleLog()", "showGitLog()", "setPrimaryRemote()", "setPrimaryBranch()", "switchBranch()",
        "createBranch()", "mergeBranch()", "push()", "stash()", "popStash()", "onRecentFileClicked()"};
    ASSERT_EQ(expected.size(), 79);

    const QMetaObject& meta = GitMainWindow::staticMetaObject;
    EXPECT_STREQ(meta.className(), "GitMainWindow");
    QStringList actual;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        EXPECT_EQ(method.methodType(), QMetaMethod::Slot) << method.methodSignature().constData();
        actual << QString::fromLatin1(method.methodSignature());
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(MainWindowTest, FreshWindowHasItsTitleDefaultPullModeAndInsertedMenus)
{
    brantel::settingsDocument.setString("pull_mode", Vantorel::Str("rebase"));
    GitMainWindow window;
    brantel::MainWindowForm& form = *window.form();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brantel 2026"));
    EXPECT_EQ(window.objectName(), QStringLiteral("GitMainWindow"));

    const QList<QAction*> modes = window.pullModeMenu()->actions();
    ASSERT_EQ(modes.size(), 6);
    for (int i = 0; i < modes.size(); ++i)
        EXPECT_EQ(modes[i]->isChecked(), i == 0) << modes[i]->text().toStdString();
    EXPECT_EQ(modes[0]->text(), QStringLiteral("Default (Fast-forward if possible)"));

    EXPECT_FALSE(form.menuFile->actions().contains(form.actionNew_Explorer_Window));

    const QStringList windowMenu = menuTexts(form.menuWindows);
    const int scheduler = windowMenu.indexOf(QStringLiteral("Scheduler..."));
    ASSERT_GT(scheduler, 0);
    EXPECT_EQ(windowMenu[scheduler - 1], QStringLiteral("History Publishing Review..."));

    const QList<QAction*> projects = form.menuProjects_and_Tasks->actions();
    ASSERT_GE(projects.size(), 2);
    EXPECT_EQ(projects.last()->text(), QStringLiteral("Ask this Repository..."));
    QMenu* automation = projects[projects.size() - 2]->menu();
    ASSERT_NE(automation, nullptr);
    EXPECT_EQ(automation->title(), QStringLiteral("Automation"));
    EXPECT_EQ(menuTexts(automation),
              QStringList({"Open Automation in EzFlow...", "Export Definition to EzFlow...", "Import EzFlow File...",
                           "—", "Show EzFlow"}));

    EXPECT_EQ(form.toolButtonPullOptions->text(), QString(QChar(0xF0D7)));
}

// "Enable" exactly enables; any other value disables; a missing key hides.
TEST_F(MainWindowTest, FeatureGatesHideOrDisableTheirActions)
{
    struct Case {
        const char* value;
        bool visible;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {nullptr, false, false}, // Qt reports a hidden action as disabled
        {"Enable", true, true},
        {"Disable", true, false},
        {"enable", true, false},
        {"", true, false},
    };
    for (const char* gate : {"experimental_features", "preview_features"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(gate) + " = " + (c.value ? c.value : "(missing)"));
            setGate("experimental_features", nullptr);
            setGate("preview_features", nullptr);
            setGate(gate, c.value);
            GitMainWindow window;
            brantel::MainWindowForm& f = *window.form();
            const bool experimental = std::string(gate) == "experimental_features";
            const std::vector<QAction*> gated =
                experimental ? std::vector<QAction*>{f.actionOpen_Remote, f.actionExecute_Pipeline_Script}
                             : std::vector<QAction*>{f.actionSFTP, f.actionCompile_on_Server,
                                                     f.actionInstall_on_Server, f.actionUpdate_DB,
                                                     f.actionUpdate_DB_All_Repos, f.actionGitGuardian_Settings,
                                                     f.actionGitButler_Settings, f.actionOpenAI, f.actionTwitter,
                                                     f.actionInstagram, f.actionFacebook, f.actionPost_Commit_Review};
            for (QAction* action : gated) {
                EXPECT_EQ(action->isVisible(), c.visible) << action->objectName().toStdString();
                EXPECT_EQ(action->isEnabled(), c.enabled) << action->objectName().toStdString();
            }
            const bool discussion = experimental && c.value && std::string(c.value) == "Enable";
            EXPECT_EQ(f.splitter_2->count(), discussion ? 3 : 2);
        }
    }
}

// The main window's discussion panel, with no server set, says so and keeps Send disabled.
TEST_F(MainWindowTest, TheDiscussionPanelSaysThatNoServerIsConfigured)
{
    setGate("experimental_features", "Enable");
    GitMainWindow window;
    auto* chat = window.findChild<brantel::collab::DiscussionChatWidget*>();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->findChild<QLabel*>("serverStateLabel")->text(), "No collaboration server is configured.");
    EXPECT_FALSE(chat->findChild<QPushButton*>("sendButton")->isEnabled());
    EXPECT_TRUE(chat->commitId().isEmpty());
    setGate("experimental_features", nullptr);
}

// The Projects menu's "Manage Projects..." opens the project window, which asks the server and,
// with none set, says so in its box.
TEST_F(MainWindowTest, ManageProjectsOpensTheProjectWindow)
{
    GitMainWindow window;
    auto* action = window.findChild<QAction*>("actionManage_Projects");
    ASSERT_NE(action, nullptr);
    action->trigger();
    auto* projects = window.findChild<brantel::collab::ProjectViewWindow*>();
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(projects->windowTitle(), "Project View");
    EXPECT_EQ(projects->projectTree()->topLevelItemCount(), 0);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Fetch Projects Failed");
    EXPECT_EQ(prompts.shown[0].text, "No collaboration server is configured.");
}

// Publish opens the certificate manager: the service's certificates follow the window's own rows,
// and View opens the document stored for a commit.
TEST_F(MainWindowTest, PublishListsTheServiceCertificatesAndViewsAStoredDocument)
{
    QTemporaryDir folder;
    brantel::test::TestCa ca(folder.filePath("ca"));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    ca.trustInClients();
    brantel::test::HttpFake fake(ca.serverConfiguration(), true);
    ASSERT_TRUE(fake.listen());
    const QString commit(40, QLatin1Char('c'));
    fake.route("POST", "/api/get_certificates",
               brantel::test::HttpResponse(200, "application/json",
                                           "[{\"commit_id\":\"" + commit.toUtf8() +
                                               "\",\"message\":\"Signed\",\"status\":\"Verified\",\"date\":\"2024-10-01\"}]"));
    brantel::credentialsDocument.getVar("Blockchain")->get("certificate_server")->setString(fake.baseUrl().toUtf8().constData());
    const QString documents = QString::fromUtf8(brantel::appDataFolder().c_str()) + "certificates";
    QDir().mkpath(documents);
    {
        QPdfWriter writer(documents + "/" + commit + ".pdf");
        QPainter painter(&writer);
        painter.drawText(100, 100, "Certificate");
    }

    // The viewer's module lies beside the program.
    brantel::setProgramFolder(brantel::test::binaryDir() + "/app");
    struct ProgramFolderReset {
        ~ProgramFolderReset() { brantel::setProgramFolder(QString()); }
    } programFolderReset;
    GitMainWindow window;
    window.findChild<QAction*>("actionPublish")->trigger();
    brantel::publish::CertificateManager* manager = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::publish::CertificateManager*>(widget))
            manager = found;
    ASSERT_NE(manager, nullptr);
    std::unique_ptr<brantel::publish::CertificateManager> owned(manager);
    QStandardItemModel* model = manager->certificateModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 11; }, 20000));
    EXPECT_EQ(model->item(0, 0)->text(), "e1f0b5a");
    EXPECT_EQ(model->item(10, 0)->text(), commit);
    QWidget* actions = manager->certificateTable()->indexWidget(model->index(10, 4));
    ASSERT_NE(actions, nullptr);
    actions->findChild<QPushButton*>("viewButton")->click();
    brantel::publish::PdfViewer* viewer = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::publish::PdfViewer*>(widget))
            viewer = found;
    ASSERT_NE(viewer, nullptr);
    std::unique_ptr<brantel::publish::PdfViewer> ownedViewer(viewer);
    ASSERT_EQ(viewer->pageButtons().size(), 1);
    EXPECT_EQ(viewer->pageButtons()[0]->text(), "Page 1");
    brantel::credentialsDocument.remove("Blockchain");
    QDir(documents).removeRecursively();
}

// Each click on Profile or Publish shows the one window of its kind, and a closed one is freed.
TEST_F(MainWindowTest, ProfileAndPublishKeepOneWindowEachAndFreeItWhenClosed)
{
    GitMainWindow window;
    window.show();
    const auto certificateManagers = [] {
        QList<brantel::publish::CertificateManager*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* manager = qobject_cast<brantel::publish::CertificateManager*>(widget))
                found << manager;
        return found;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* profile = window.findChild<QToolButton*>("toolButtonProfile");
        profile->click();
        profile->click();
        QList<brantel::collab::ProfilePopup*> popups = window.findChildren<brantel::collab::ProfilePopup*>();
        ASSERT_EQ(popups.size(), 1);
        EXPECT_TRUE(popups[0]->isVisible());
        popups[0]->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.findChildren<brantel::collab::ProfilePopup*>().isEmpty());

        window.findChild<QAction*>("actionPublish")->trigger();
        window.findChild<QAction*>("actionPublish")->trigger();
        QList<brantel::publish::CertificateManager*> managers = certificateManagers();
        ASSERT_EQ(managers.size(), 1);
        EXPECT_TRUE(managers[0]->isVisible());
        managers[0]->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(certificateManagers().isEmpty());
    }
}

// The Profile button opens the profile popup under itself, and the popup's profile button the
// switcher with "Manage Profiles...".
TEST_F(MainWindowTest, TheProfileButtonOpensThePopupAndItsSwitcher)
{
    GitMainWindow window;
    window.show();
    window.findChild<QToolButton*>("toolButtonProfile")->click();
    auto* popup = window.findChild<brantel::collab::ProfilePopup*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->windowTitle(), "Profile Information");
    popup->profileButton()->click();
    brantel::collab::ProfileSwitcher* switcher = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::collab::ProfileSwitcher*>(top); found && found->isVisible())
            switcher = found;
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->names(), QStringList({"Manage Profiles..."}));
    switcher->onProfileSelected(switcher->listView()->model()->index(0, 0));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Global Settings");
    popup->close();
}

// The GitLab setting action runs the setup dialog; Authenticate with no token says so and sends nothing.
TEST_F(MainWindowTest, TheGitLabSettingsActionRunsTheSetupDialog)
{
    GitMainWindow window;
    QString logged;
    prompts.onExec = [&](QDialog* dialog) {
        if (auto* setup = qobject_cast<brantel::hosting::GitLabSetupDialog*>(dialog)) {
            EXPECT_EQ(setup->size(), QSize(700, 550));
            setup->authenticate();
            logged = setup->logPane()->toPlainText();
        }
    };
    window.findChild<QAction*>("actionGitLab_Settings")->trigger();
    EXPECT_EQ(logged, "Error: No access token provided.");
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].title, "GitLab Setup");
    EXPECT_EQ(prompts.shown[1].text, "Please enter an access token.");
}

// The Kanban button opens the board as a window of its own, which asks the server for projects.
TEST_F(MainWindowTest, TheKanbanButtonOpensTheBoard)
{
    GitMainWindow window;
    window.findChild<QToolButton*>("toolButtonKanban")->click();
    brantel::collab::KanbanView* board = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::collab::KanbanView*>(top))
            board = found;
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->windowTitle(), "Kanban Task Manager");
    EXPECT_TRUE(board->columnWidgets().isEmpty());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Fetch Projects Failed");
    EXPECT_EQ(prompts.shown[0].text, "No collaboration server is configured.");
    // With no server set the board says so, and where to set one.
    auto* hint = board->findChild<QLabel*>("serverHintLabel");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().startsWith("No collaboration server is configured.")) << hint->text().toStdString();
    EXPECT_TRUE(hint->text().contains("\"collaboration_server_url\" in settings.json"));
    // A request refused for that reason says so, not "try again later".
    prompts.answer(QString("Later"));
    board->findChild<QPushButton*>("addColumnButton")->click();
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.shown[2].title, "Create Column Failed");
    EXPECT_EQ(prompts.shown[2].text, "No collaboration server is configured.");
    delete board;
}

// Each Kanban click shows the one board, and a closed board is freed.
TEST_F(MainWindowTest, TheKanbanButtonKeepsOneBoardAndFreesItWhenClosed)
{
    GitMainWindow window;
    const auto boards = [] {
        QList<brantel::collab::KanbanView*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* board = qobject_cast<brantel::collab::KanbanView*>(widget))
                found << board;
        return found;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window.findChild<QToolButton*>("toolButtonKanban")->click();
        window.findChild<QToolButton*>("toolButtonKanban")->click();
        const QList<brantel::collab::KanbanView*> shown = boards();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0]->isVisible());
        shown[0]->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(boards().isEmpty());
    }
}

// Through the Kanban button: a card dragged to another column moves on the server, its AI
// Review button opens the review, and the settings menu's CSV export lands in the download folder.
TEST_F(MainWindowTest, TheBoardsCardsMoveAreReviewedAndExportFromTheKanbanButton)
{
    brantel::test::TempHome home;
    brantel::test::HttpFake fake;
    ASSERT_TRUE(fake.listen());
    brantel::test::KanbanBoardFake server(fake);
    const QString project = server.addProject("Alpha");
    const QString todo = server.addColumn(project, "To Do");
    const QString done = server.addColumn(project, "Done");
    server.addTask(todo, "write the notes");
    brantel::collaborationServerBaseUrl = Vantorel::Str(fake.baseUrl().toUtf8().constData());
    brantel::accountSettings.setString("email", "dev@example.com");
    brantel::accountSettings.setString("activation_code", "CODE-7");
    brantel::credentialsDocument.getVar("AI")->get("ai_model")->setString("OpenAI");

    GitMainWindow window;
    window.findChild<QToolButton*>("toolButtonKanban")->click();
    std::unique_ptr<brantel::collab::KanbanView> board;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::collab::KanbanView*>(top))
            board.reset(found);
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->columnWidgets().size(), 2);
    brantel::collab::CustomTreeWidget* target = board->columnWidgets()[1];
    brantel::collab::setKanbanDragRunner([target](QDrag* drag, Qt::DropActions actions) {
        QDragEnterEvent enter(QPoint(20, 20), actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &enter);
        QDragMoveEvent move(QPoint(20, 20), actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        move.setAccepted(true);
        QApplication::sendEvent(target->viewport(), &move);
        QDropEvent drop(QPointF(20, 20), actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &drop);
        drag->deleteLater();
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    });
    QTest::mousePress(board->columnWidgets()[0]->cardAt(0)->findChild<QPushButton*>("dragHandle"), Qt::LeftButton);
    brantel::collab::setKanbanDragRunner({});
    EXPECT_EQ(server.titles(done), QStringList({"write the notes"}));
    ASSERT_EQ(target->topLevelItemCount(), 1);

    QString reviewed;
    prompts.onExec = [&reviewed](QDialog* dialog) {
        if (auto* title = dialog->findChild<QLineEdit*>("originalTitleEdit"))
            reviewed = dialog->windowTitle() + ": " + title->text();
    };
    target->cardAt(0)->findChild<QPushButton*>("aiReviewButton")->click();
    EXPECT_EQ(reviewed, "AI Review Suggestions: write the notes");

    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(QDir().mkpath(downloads));
    prompts.answer(QString("Export to CSV"));
    board->findChild<QPushButton*>("settingsButton")->click();
    const QStringList files = QDir(downloads).entryList({"Alpha_Kanban_*.csv"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile csv(downloads + '/' + files[0]);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("\"Done\",\"write the notes\""));
    brantel::collaborationServerBaseUrl = Vantorel::Str();
    brantel::accountSettings.clear();
}

TEST_F(MainWindowTest, ChoosingAPullModeStoresItOnDisk)
{
    GitMainWindow window;
    const QList<QAction*> modes = window.pullModeMenu()->actions();
    ASSERT_EQ(modes.size(), 6);
    modes[2]->trigger();

    for (int i = 0; i < modes.size(); ++i)
        EXPECT_EQ(modes[i]->isChecked(), i == 2);
    Vantorel::DicDocument onDisk;
    ASSERT_TRUE(onDisk.load(brantel::settingsDocument.getPath()));
    EXPECT_EQ(QString::fromUtf8(onDisk.getString("pull_mode", Vantorel::Str()).c_str()), QStringLiteral("rebase"));

    modes[5]->trigger();
    ASSERT_TRUE(onDisk.load(brantel::settingsDocument.getPath()));
    EXPECT_EQ(QString::fromUtf8(onDisk.getString("pull_mode", Vantorel::Str()).c_str()), QStringLiteral("dry-run"));
}

TEST_F(MainWindowTest, OpenRecentMenuListsTheRecentPathsThenTheProjectList)
{
    struct Case {
        const char* name;
        QByteArray file;
        QStringList entries;
    };
    const std::vector<Case> cases = {
        {"empty", "{\n}\n", {"—", "Recent Project List..."}},
        {"two entries, one without a path",
         "{\n\t\"a\" : {\n\t\t\"repo_path\" : \"/work/alpha\"\n\t},\n\t\"b\" : {\n\t\t\"starred\" : \"true\"\n\t}\n}\n",
         {"/work/alpha", "", "—", "Recent Project List..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettingsFile("recent_paths.json", c.file);
        brantel::loadSettingsStores();
        GitMainWindow window;
        window.populateRecentMenu();
        window.populateRecentMenu(); // the second show replaces the first one's entries
        QMenu* menu = window.form()->actionOpen_Recent->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menuTexts(menu), c.entries);
        EXPECT_EQ(menu->actions().last()->data().toString(), QStringLiteral("Recent Project List..."));
    }
}

TEST_F(MainWindowTest, ProcessingAnimationTurnsThroughItsFramesAndStops)
{
    GitMainWindow window;
    const QStringList& frames = window.processingFrames();
    ASSERT_EQ(frames.size(), 64);
    const QString bullets = QString(32, QChar(0x2022));
    const QString equals = QString(32, QLatin1Char('='));
    EXPECT_EQ(frames[0], "[" + bullets + "]");
    EXPECT_EQ(frames[32], "[" + equals + "]");
    EXPECT_EQ(frames[33], "[" + QString(QChar(0x2022)) + QString(31, QLatin1Char('=')) + "]");
    EXPECT_EQ(frames[63], "[" + QString(31, QChar(0x2022)) + "=]");

    window.stopProcessingAnimation(); // without a start
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Processing completed"));

    window.startProcessingAnimation();
    EXPECT_EQ(window.statusBar()->currentMessage(), "Processing " + frames[0]);
    for (int i = 0; i < 5; ++i)
        window.updateAnimationFrame();
    EXPECT_EQ(window.statusBar()->currentMessage(), "Processing " + frames[5]);
    EXPECT_EQ(window.statusBar()->styleSheet(), QColor::fromHsv(25, 255, 255).name().prepend("color: ") + ";");
    for (int i = 5; i < 64; ++i)
        window.updateAnimationFrame();
    EXPECT_EQ(window.processingFrameIndex(), 0);

    window.stopProcessingAnimation();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Processing completed"));
    EXPECT_TRUE(window.statusBar()->styleSheet().isEmpty());
}

TEST_F(MainWindowTest, QuitAndClosingEndTheProcessThroughTheHook)
{
    GitMainWindow window;
    window.quit();
    EXPECT_EQ(ended, std::vector<int>{0});
    window.show();
    window.close();
    EXPECT_EQ(ended, (std::vector<int>{0, 0}));
    EXPECT_TRUE(prompts.shown.isEmpty());

    // While a history rewrite runs, neither ends the process.
    brantel::publish::beginRewriteActivity(QStringLiteral("/tmp/rewriting/.git"));
    window.show();
    window.quit();
    window.close();
    brantel::publish::endRewriteActivity(QStringLiteral("/tmp/rewriting/.git"));
    EXPECT_EQ(ended, (std::vector<int>{0, 0}));
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Rewrite in progress"));
    EXPECT_EQ(prompts.shown[1].title, QStringLiteral("Rewrite in progress"));
    window.close();
    EXPECT_EQ(ended, (std::vector<int>{0, 0, 0}));
}

TEST(RemoteBuildCommandTest, QuotesTheFolderAndRefusesControlCharacters)
{
    struct Case {
        const char* folder;
        const char* quoted; // null: refused
    };
    const std::vector<Case> cases = {
        {"/srv/build", "'/srv/build'"},
        {"/srv/it's here", "'/srv/it'\\''s here'"},
        {"$(touch /tmp/x); `id`", "'$(touch /tmp/x); `id`'"},
        {"-rf", "'-rf'"},
        {"/srv/a\nmake install", nullptr},
        {"/srv/a\tb", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const Vantorel::Str built = GitMainWindow::remoteBuildCommand(Vantorel::Str(c.folder));
        const std::string command = built.c_str() ? built.c_str() : "";
        if (!c.quoted) {
            EXPECT_TRUE(command.empty());
            continue;
        }
        EXPECT_EQ(command, std::string("whoami; export COMPILER=LinuxGCC; cd ~; source .bashrc; pwd; cd -- ") +
                               c.quoted + " && pwd && ls && export BUILD_FLAGS=-g && cd LinuxGCC && make");
    }
}

TEST(AutomationLabelTest, NamesTheDefinitionWithDashesForMissingFields)
{
    struct Case {
        const char* path;
        const char* name;
        const char* id;
        const char* backend;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"/r/.brantel/automation/build.automation.json", " Build all ", "build", "ez", "Build all (build) [ez]"},
        {"/r/.brantel/automation/build.automation.json", "  ", " ", "", "build.automation.json (-) [-]"},
    };
    for (const Case& c : cases) {
        brantel::automation::DiscoveredAutomationDefinition discovered;
        discovered.path = QString::fromUtf8(c.path);
        discovered.definition.name = QString::fromUtf8(c.name);
        discovered.definition.id = QString::fromUtf8(c.id);
        discovered.definition.authoringBackend = QString::fromUtf8(c.backend);
        EXPECT_EQ(GitMainWindow::automationChoiceLabel(discovered), QString::fromUtf8(c.label));
    }
}

// A window with a tree and explorer attached on a repository with the branches main and feature.
class AttachedWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        repo = std::make_unique<RepoBuilder>(dir.filePath(QStringLiteral("repo")));
        repo->file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first")).branch(QStringLiteral("feature"));
        window = std::make_unique<GitMainWindow>();
        explorer = new Corvane(nullptr, false);
        explorer->setAutomaticRemoteAccess(false);
        tree = new brantel::tree::GitTree();
        tree->setExplorer(explorer);
        window->attachTree(tree);
        explorer->setLocalPath(Vantorel::Str(repo->path().toUtf8().constData()));
        prompts.shown.clear();
    }

    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    std::unique_ptr<GitMainWindow> window; // owns the tree and the explorer once attached
    Corvane* explorer = nullptr;
    brantel::tree::GitTree* tree = nullptr;
};

enum class ImportHost {
    Dropping, // never answers the connection: Cancel ends the worker's wait at once
    Silent,   // accepts and never speaks: the worker waits in the handshake until the stall limit
};

void PrintTo(ImportHost host, std::ostream* out)
{
    *out << (host == ImportHost::Dropping ? "Dropping" : "Silent");
}

// File -> SFTP of the window, the import dialog filled as a user would, for this user at the
// loopback host.
void startSftpImport(ScriptedPrompts& prompts, GitMainWindow& window, const QString& password, const QString& remotePath,
                     const QString& localPath)
{
    prompts.onExec = [password, remotePath, localPath](QDialog* dialog) {
        if (dialog->objectName() != QLatin1String("sftpImportDialog"))
            return;
        const auto set = [dialog](const char* name, const QString& value) {
            dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(value);
        };
        set("lineEditHost", QStringLiteral("127.0.0.1"));
        set("lineEditUser", brantel::test::currentUserName());
        set("lineEditPassword", password);
        set("lineEditRemotePath", remotePath);
        set("lineEditLocalPath", localPath);
    };
    prompts.answer(int(QDialog::Accepted));
    window.addFromFTP();
}

class SftpImportStalls : public AttachedWindowTest, public ::testing::WithParamInterface<ImportHost> {
protected:
    void TearDown() override
    {
        brantel::hosting::setSshStallLimit(std::chrono::seconds(30));
        AttachedWindowTest::TearDown();
    }
    void startImport() { startSftpImport(prompts, *window, QStringLiteral("pw"), QStringLiteral("/srv/export"), imports); }
    QDialog* importWindow() const { return explorer->findChild<QDialog*>(QStringLiteral("sftpImportProgress")); }
    // Starts the host of the case and points the import at it; 0 when it could not start.
    int startHost()
    {
        int port = 0;
        if (GetParam() == ImportHost::Dropping)
            port = dropping.start() ? dropping.port() : 0;
        else
            port = silent.start(0) ? silent.port() : 0;
        brantel::settingsDocument.getVar("sftp_import")->get("port")->setString(QByteArray::number(port).constData());
        return port;
    }

    brantel::test::DroppingPort dropping;
    brantel::test::TcpRelay silent;

    QString imports = dir.filePath(QStringLiteral("imports"));
};

// The import's connect, login and copy run on a worker: the window goes on serving its events
// while the host keeps the import waiting; Cancel closes the import window at once, and the
// worker ends on its own, leaving nothing behind. Until it has ended, a second import into the
// same folder is refused.
TEST_P(SftpImportStalls, TheWindowAnswersWhileTheImportWaitsAndCancelLeavesNothing)
{
    ASSERT_GT(startHost(), 0);
    brantel::hosting::setSshStallLimit(std::chrono::seconds(GetParam() == ImportHost::Dropping ? 30 : 4));
    ASSERT_TRUE(QDir().mkpath(imports));
    const QString destination = imports + QStringLiteral("/export");

    QElapsedTimer clock;
    QList<qint64> ticks;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks << clock.elapsed(); });
    clock.start();
    timer.start(10);
    startImport();
    const qint64 returnedAfter = clock.elapsed();
    QDialog* progress = importWindow();
    ASSERT_NE(progress, nullptr) << "the import ran on the GUI thread for " << returnedAfter << " ms";
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(QFileInfo(destination).isDir());
    QTest::qWait(1500);
    ASSERT_EQ(importWindow(), progress) << "the import ended by itself";

    QPushButton* cancel = progress->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(progress->isHidden());
    if (GetParam() == ImportHost::Silent) {
        prompts.shown.clear();
        startImport();
        // The cancelled import's window is hidden and goes at the next turn of the event loop.
        for (const QDialog* shown : explorer->findChildren<QDialog*>(QStringLiteral("sftpImportProgress")))
            EXPECT_FALSE(shown->isVisible()) << "a second import started";
        ASSERT_EQ(prompts.shown.size(), 2) << "the import dialog and the refusal";
        EXPECT_EQ(prompts.shown[1].title, QStringLiteral("SFTP Import"));
        EXPECT_EQ(prompts.shown[1].text,
                  QStringLiteral("The earlier import into \"%1\" has not stopped yet. Try again once it has ended.")
                      .arg(destination));
    }
    // The worker ends on its own and takes the empty folder it made with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(destination); }, 60000));
    timer.stop();
    qint64 largest = 0;
    for (qsizetype i = 1; i < ticks.size(); ++i)
        largest = std::max(largest, ticks[i] - ticks[i - 1]);
    std::cout << "[ figure ] " << ::testing::PrintToString(GetParam()) << ": File -> SFTP returned after "
              << returnedAfter << " ms; largest GUI-thread gap " << largest << " ms over " << ticks.size() << " ticks"
              << std::endl;
    // A hang check with room: the connect's own wait is the stall limit (30 s), or the kernel's.
    EXPECT_LT(largest, 5000);
    EXPECT_EQ(QString::fromUtf8(explorer->repoPath().c_str()), repo->path()) << "the explorer moved to the cancelled import";
}

// File > Quit while the import waits on its host: the process ends only once the import has
// stopped and taken its half-made folder with it, within the bound the status bar names.
TEST_P(SftpImportStalls, QuitStopsTheImportAndEndsWithoutItsFolder)
{
    ASSERT_GT(startHost(), 0);
    brantel::hosting::setSshStallLimit(std::chrono::seconds(4));
    ASSERT_TRUE(QDir().mkpath(imports));
    const QString destination = imports + QStringLiteral("/export");
    bool folderAtEnd = true;
    brantel::setProcessEndHook([&](int status) {
        ended.push_back(status);
        folderAtEnd = QFileInfo::exists(destination);
    });
    startImport();
    ASSERT_NE(importWindow(), nullptr);
    ASSERT_TRUE(QFileInfo(destination).isDir());

    window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger();
    EXPECT_TRUE(ended.empty()) << "the process waits for the import to stop";
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(QLatin1String("SFTP import")))
        << window->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(QLatin1String("in at most 10 seconds")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 60000));
    EXPECT_FALSE(folderAtEnd);
}

// File -> SFTP against a real sshd that takes the user's key, known to the user, serving one file.
class SftpImportOnSshd : public AttachedWindowTest {
protected:
    void SetUp() override
    {
        AttachedWindowTest::SetUp();
        brantel::credentialsDocument.getVar("Credentials")->get("ssh_key")->setString("");
        ASSERT_TRUE(QDir().mkpath(home.path() + "/.ssh"));
        ASSERT_TRUE(brantel::test::sshKeygen(QStringLiteral("ed25519"), home.path() + "/.ssh/id_ed25519"));
        ASSERT_TRUE(server.start(home.folder("server"), brantel::test::readWholeFile(home.path() + "/.ssh/id_ed25519.pub")))
            << server.errors().constData();
        ASSERT_TRUE(brantel::test::writeWholeFile(home.path() + "/.ssh/known_hosts", server.knownHostsLine() + '\n'));
        ASSERT_TRUE(brantel::test::writeWholeFile(exported + "/a.txt", "a\n"));
        ASSERT_TRUE(QDir().mkpath(imports));
        brantel::settingsDocument.getVar("sftp_import")->get("port")->setString(QByteArray::number(server.port()).constData());
    }
    void startImport() { startSftpImport(prompts, *window, QString(), exported, imports); }

    brantel::test::TempHome home;
    brantel::test::SshServer server;
    QString exported = home.folder("export");
    QString imports = dir.filePath(QStringLiteral("imports"));
};

// File > Quit once the import has copied its last file, before the window has heard that its
// worker ended: Quit's stop reaches a worker with nothing left to stop, and the whole copy stays,
// made a repository.
TEST_F(SftpImportOnSshd, QuitAfterTheCopyIsWholeKeepsTheImport)
{
    const QString destination = imports + QStringLiteral("/export");
    bool fileAtEnd = false;
    bool repositoryAtEnd = false;
    brantel::setProcessEndHook([&](int status) {
        ended.push_back(status);
        fileAtEnd = QFileInfo::exists(destination + "/a.txt");
        repositoryAtEnd = QFileInfo::exists(destination + "/.git");
    });
    startImport();
    ASSERT_NE(explorer->findChild<QDialog*>(QStringLiteral("sftpImportProgress")), nullptr);
    // The GUI thread serves no event meanwhile: the worker's end waits in its queue when Quit comes.
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(destination + "/a.txt") && waited.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(QFileInfo::exists(destination + "/a.txt"));

    window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger();
    EXPECT_TRUE(ended.empty()) << "the process waits for the import's end";
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(QLatin1String("SFTP import")))
        << window->statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 60000));
    EXPECT_TRUE(fileAtEnd);
    EXPECT_TRUE(repositoryAtEnd);
    EXPECT_EQ(brantel::test::readWholeFile(destination + "/a.txt"), QByteArray("a\n"));
}

INSTANTIATE_TEST_SUITE_P(File, SftpImportStalls, ::testing::Values(ImportHost::Dropping, ImportHost::Silent),
                         [](const ::testing::TestParamInfo<ImportHost>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// The remote choice changes its key in the session file as it is now: the root the tree wrote
// after the process-wide copy was loaded survives, and so does every other writer's key.
TEST_F(AttachedWindowTest, RemoteChoiceKeepsTheRootTheTreeWroteSinceStart)
{
    const QString sessionPath = QString::fromUtf8(brantel::appDataFolder().c_str()) + QStringLiteral("session.json");
    writeSettingsFile("session.json", "{\n\t\"root\": \"/old/root\",\n\t\"repoPath\": \"/old/root/r\"\n}\n");
    brantel::loadSettingsStores();
    // The tree switches roots: it writes the file itself, not the process-wide copy.
    const QString newRoot = dir.path();
    writeSettingsFile("session.json", QStringLiteral("{\n\t\"root\": \"%1\",\n\t\"repoPath\": \"%2\",\n\t"
                                                     "\"last_skellan\": \"lab\"\n}\n")
                                          .arg(newRoot, repo->path())
                                          .toUtf8());

    QComboBox* remotes = window->form()->comboRemotes_3;
    remotes->blockSignals(true);
    remotes->clear();
    remotes->addItem(QStringLiteral("origin"));
    remotes->blockSignals(false);
    window->remoteSelectedChanged(0);

    Vantorel::DicDocument session;
    ASSERT_TRUE(session.load(Vantorel::Str(sessionPath.toUtf8().constData())));
    EXPECT_EQ(QString::fromUtf8(session.getString("root", Vantorel::Str()).c_str()), newRoot);
    EXPECT_EQ(QString::fromUtf8(session.getString("repoPath", Vantorel::Str()).c_str()), repo->path());
    EXPECT_EQ(QString::fromUtf8(session.getString("remoteName", Vantorel::Str()).c_str()), QStringLiteral("origin"));
    EXPECT_EQ(QString::fromUtf8(session.getString("last_skellan", Vantorel::Str()).c_str()), QStringLiteral("lab"));
    // The process-wide copy now holds what the file holds.
    EXPECT_EQ(QString::fromUtf8(brantel::sessionDocument.getString("root", Vantorel::Str()).c_str()), newRoot);
    EXPECT_EQ(QDir(QString::fromUtf8(brantel::appDataFolder().c_str())).entryList({QStringLiteral("session.json*")}),
              QStringList{QStringLiteral("session.json")});
}

TEST_F(AttachedWindowTest, AttachTreePlacesTheTreeExplorerAndInspector)
{
    brantel::MainWindowForm& f = *window->form();
    EXPECT_EQ(tree->parentWidget(), f.frame_tree);
    EXPECT_EQ(explorer->parentWidget(), f.frame_repo);
    EXPECT_TRUE(f.widget->isHidden());
    EXPECT_TRUE(f.widget_2->isHidden());
    EXPECT_TRUE(f.lineEditPath_3->isHidden());
    EXPECT_NE(explorer->inspector(), nullptr);
    auto* splitter = qobject_cast<QSplitter*>(explorer->inspector()->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->parentWidget(), f.frame_graph);
    EXPECT_EQ(splitter->widget(splitter->count() - 1), explorer->inspector());
    EXPECT_TRUE(explorer->comboBranches.getCount() > 0);
}

// Right after the first-run setup saves the identity, the commit panel holds it and the first
// commit goes through with it, without a restart.
TEST_F(AttachedWindowTest, TheIdentityOfTheFirstRunSetupReachesTheCommitPanelAtOnce)
{
    brantel::ai::CommitInspectorWidget* inspector = explorer->inspector();
    ASSERT_NE(inspector, nullptr);
    inspector->showCommitEditor(true);
    auto* name = inspector->findChild<QLineEdit*>("lineEditName");
    auto* email = inspector->findChild<QLineEdit*>("lineEditEmail");
    ASSERT_TRUE(name && email);
    EXPECT_TRUE(name->text().isEmpty());
    prompts.onExec = [](QDialog* dialog) {
        if (auto* setup = qobject_cast<brantel::remote::GitCredentials*>(dialog)) {
            setup->setName("Ada Lovelace");
            setup->setEmail("ada@example.org");
        }
    };
    prompts.answer(QDialog::Accepted);
    window->updateConfig();
    EXPECT_EQ(name->text(), "Ada Lovelace");
    EXPECT_EQ(email->text(), "ada@example.org");

    const QString before = repo->head();
    repo->file(QStringLiteral("b.txt"), "new\n").stage({QStringLiteral("b.txt")});
    inspector->findChild<QTextEdit*>("textEditMessage")->setPlainText("First commit of the day");
    QTest::mouseClick(inspector->findChild<QToolButton*>("toolButtonCommit"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->head() != before; }, 20000));
    EXPECT_EQ(repo->git({"log", "-1", "--format=%an <%ae>"}).trimmed(), "Ada Lovelace <ada@example.org>");
    for (const auto& shown : prompts.shown)
        EXPECT_FALSE(shown.text.contains("Both name and email are required")) << shown.text.toStdString();
}

// The tree is told of a branch only when the switch happened; the tree (which has no row for
// this repository) answers with its "Error" box, which shows that it was asked.
TEST_F(AttachedWindowTest, BranchChoiceUpdatesTheTreeOnlyAfterASuccessfulSwitch)
{
    struct Case {
        const char* text;
        QStringList titles;
        const char* head; // the branch checked out afterwards
    };
    const std::vector<Case> cases = {
        {"nosuch", {"Branch Switch Failed"}, "main"},
        {"", {}, "main"},
        {"feature", {"Branch Switch", "Error"}, "feature"},
        {"Create Branch ...", {"Create New Branch"}, "feature"},
    };
    QComboBox* box = window->form()->comboBranches_3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompts.shown.clear();
        box->blockSignals(true);
        box->clear();
        box->addItem(QString::fromUtf8(c.text));
        box->blockSignals(false);
        window->branchChanged(0);

        QStringList titles;
        for (const ScriptedPrompts::Shown& shown : prompts.shown)
            titles << shown.title;
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(repo->git({QStringLiteral("branch"), QStringLiteral("--show-current")}), QString::fromUtf8(c.head));
    }
}

TEST_F(MainWindowTest, ReviewAndAnalystWithoutARepositorySayWhatIsMissing)
{
    GitMainWindow window;
    EXPECT_EQ(window.openHistoryPublishingReview(), nullptr);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("No repository selected"));

    window.showAgentChat();
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Select a repository before asking the repository analyst."));
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("AgentChatDock"));
    ASSERT_NE(dock, nullptr);
    window.showAgentChat();
    EXPECT_EQ(window.findChildren<QDockWidget*>(QStringLiteral("AgentChatDock")).size(), 1);
}

// One review dialog at a time: the same repository brings it back; another one waits while the
// running preflight refuses to close.
TEST_F(AttachedWindowTest, ReviewDialogIsKeptPerRepository)
{
    brantel::publish::HistoryPublishingReviewDialog* first = window->openHistoryPublishingReview();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->property("repositoryPath").toString(), repo->path());
    EXPECT_EQ(window->openHistoryPublishingReview(), first);

    RepoBuilder other(dir.filePath(QStringLiteral("other")));
    other.file(QStringLiteral("o.txt"), "o\n").commitAll(QStringLiteral("first"));
    first->setOperationStateForTesting(true, false);
    explorer->setLocalPath(Vantorel::Str(other.path().toUtf8().constData()));
    prompts.shown.clear();
    EXPECT_EQ(window->openHistoryPublishingReview(), nullptr);
    QStringList titles;
    for (const ScriptedPrompts::Shown& shown : prompts.shown)
        titles << shown.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("Security preflight is stopping")));
    EXPECT_EQ(first->property("repositoryPath").toString(), repo->path());

    first->setOperationStateForTesting(false, false);
    brantel::publish::HistoryPublishingReviewDialog* second = window->openHistoryPublishingReview();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->property("repositoryPath").toString(), other.path());

    window->showAgentChat();
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Opened repository analyst for ") + other.path());
}

// A load-only audit that finds nothing, so that the review needs no audit database.
class EmptyAudit : public brantel::ai::PrivacyAuditJob {
public:
    void requestCancel() override {}
    void run() override { emit finished(brantel::ai::PrivacyAuditSummary()); }
};

// Another repository's review while a rewrite or restore runs: one box, titled for the rewrite,
// and the running review stays.
TEST_F(AttachedWindowTest, AnotherReviewWhileARewriteRunsSaysTheRewriteRuns)
{
    brantel::publish::HistoryPublishingReviewDialog* first = window->openHistoryPublishingReview();
    ASSERT_NE(first, nullptr);
    RepoBuilder other(dir.filePath(QStringLiteral("other")));
    other.file(QStringLiteral("o.txt"), "o\n").commitAll(QStringLiteral("first"));
    first->setOperationStateForTesting(false, true);
    explorer->setLocalPath(Vantorel::Str(other.path().toUtf8().constData()));
    prompts.shown.clear();
    EXPECT_EQ(window->openHistoryPublishingReview(), nullptr);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("History rewrite is running"));
    EXPECT_TRUE(prompts.shown[0].text.contains(repo->path())) << prompts.shown[0].text.toStdString();
    EXPECT_TRUE(first->isVisible());
    first->setOperationStateForTesting(false, false);
    first->close();
}

// A rewrite started from the review reads the repository into the main window's views again
// when it ends, so that the graph shows the new ids.
TEST_F(AttachedWindowTest, ARewriteRefreshesTheRepositoryViewsWhenItEnds)
{
    brantel::setProgramFolder(brantel::test::binaryDir() + QStringLiteral("/app"));
    repo->git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Test Author")});
    repo->git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("author@example.com")});
    brantel::publish::HistoryPublishingReviewDialog::setPreflightServicesForTesting(
        {[] { return true; }, [](const brantel::ai::PrivacyAuditOptions&) { return new EmptyAudit; }});
    brantel::publish::HistoryPublishingReviewDialog* review = window->openHistoryPublishingReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->reviewedCommits().isEmpty() && !review->isPreflightRunning(); }, 60000));
    QStringList refreshed;
    QObject::connect(explorer, &Corvane::updateRepoSignal, explorer,
                     [&](char* path) { refreshed << QString::fromUtf8(path); });
    auto* editor = review->findChild<QPlainTextEdit*>(QStringLiteral("MessageEditor"));
    ASSERT_NE(editor, nullptr);
    editor->setPlainText(QStringLiteral("first, reworded"));
    QPushButton* queue = nullptr;
    for (QPushButton* button : review->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Queue Message Edit"))
            queue = button;
    ASSERT_NE(queue, nullptr);
    queue->click();
    ASSERT_EQ(review->rewritePlan().size(), 1);
    const QString original = repo->head();
    prompts.shown.clear();
    prompts.answer(QDialog::Accepted);
    review->executePlan();
    ASSERT_TRUE(review->isRewriteRunning());
    EXPECT_TRUE(refreshed.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->isRewriteRunning(); }, 120000));
    EXPECT_NE(repo->head(), original);
    // The refresh runs on the explorer's workers and says so when it ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed.contains(repo->path()); }, 60000))
        << refreshed.join(QStringLiteral(", ")).toStdString();
    review->close();
    brantel::publish::HistoryPublishingReviewDialog::setPreflightServicesForTesting({});
    brantel::setProgramFolder(QString());
}

// The user adds a line to a tracked file while a rewrite started from the main window runs: the
// review asks before anything is reset and names the file; Cancel leaves the line where it is
// and the interrupted rewrite for Stop and Restore.
TEST_F(AttachedWindowTest, ARewriteThatMeetsTheUsersEditAsksBeforeAnythingIsReset)
{
    brantel::setProgramFolder(brantel::test::binaryDir() + QStringLiteral("/app"));
    repo->git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Test Author")});
    repo->git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("author@example.com")});
    repo->file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("second"));
    repo->file(QStringLiteral("c.txt"), "c\n").commitAll(QStringLiteral("third"));
    const QString file = repo->path() + QStringLiteral("/a.txt");
    // The settings' git: after the rewrite's first amend the user's line lands in a.txt.
    const QString git = brantel::test::writeExecutable(
        dir.filePath(QStringLiteral("git")),
        "real='" + QStandardPaths::findExecutable(QStringLiteral("git")).toUtf8() + "'\n"
        "case \"$*\" in *\"commit --amend\"*)\n"
        "  \"$real\" \"$@\"; s=$?\n"
        "  [ -e '" + file.toUtf8() + ".done' ] || { echo 'added by the user' >> '" + file.toUtf8() + "'; : > '" + file.toUtf8() + ".done'; }\n"
        "  exit $s;;\n"
        "esac\n"
        "exec \"$real\" \"$@\"\n");
    brantel::settingsDocument.setString("git_select", Vantorel::Str("Custom"));
    brantel::settingsDocument.setString("custom_git_path", Vantorel::Str(git.toUtf8().constData()));
    brantel::refreshGitSettingsSnapshot();
    brantel::publish::HistoryPublishingReviewDialog::setPreflightServicesForTesting(
        {[] { return true; }, [](const brantel::ai::PrivacyAuditOptions&) { return new EmptyAudit; }});
    brantel::publish::HistoryPublishingReviewDialog* review = window->openHistoryPublishingReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->reviewedCommits().isEmpty() && !review->isPreflightRunning(); }, 60000));
    auto* table = review->findChild<QTableWidget*>(QStringLiteral("CommitTable"));
    auto* editor = review->findChild<QPlainTextEdit*>(QStringLiteral("MessageEditor"));
    QPushButton* queue = brantel::test::buttonWithText(*review, QStringLiteral("Queue Message Edit"));
    ASSERT_TRUE(table && editor && queue);
    for (const QString& subject : {QStringLiteral("second"), QStringLiteral("third")}) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 6)->text() == subject)
                table->selectRow(row);
        editor->setPlainText(subject + QStringLiteral(", reworded"));
        queue->click();
    }
    ASSERT_EQ(review->rewritePlan().size(), 2);
    const QString original = repo->head();
    prompts.shown.clear();
    prompts.answer(QDialog::Accepted);
    prompts.answer(QMessageBox::Cancel);
    review->executePlan();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !review->isRewriteRunning() && !prompts.shown.isEmpty() && prompts.shown.last().kind != QStringLiteral("exec"); },
        120000));
    EXPECT_EQ(prompts.shown.last().title, QStringLiteral("Later work would be lost"));
    EXPECT_TRUE(prompts.shown.last().text.contains(QStringLiteral("\n  a.txt\n"))) << prompts.shown.last().text.toStdString();
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    EXPECT_TRUE(edited.readAll().endsWith("added by the user\n"));
    EXPECT_TRUE(QFileInfo::exists(brantel::publish::rewriteJournalPath(repo->path() + QStringLiteral("/.git"))));
    EXPECT_TRUE(review->rewriteReadiness().interruptedRewrite);
    EXPECT_NE(repo->git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), original) << "nothing was reset";
    review->close();
    brantel::publish::HistoryPublishingReviewDialog::setPreflightServicesForTesting({});
    brantel::settingsDocument.setString("git_select", Vantorel::Str());
    brantel::settingsDocument.setString("custom_git_path", Vantorel::Str());
    brantel::refreshGitSettingsSnapshot();
    brantel::setProgramFolder(QString());
}

// The console's "privacy-audit" opens the review and then its preflight options.
TEST_F(AttachedWindowTest, PrivacyAuditCommandOpensTheReviewWithItsOptions)
{
    brantel::publish::HistoryPublishingReviewDialog::setPreflightServicesForTesting(
        {[] { return true; }, [](const brantel::ai::PrivacyAuditOptions&) { return new EmptyAudit; }});
    brantel::installWindowConsoleCommands(window.get());
    prompts.answer(QDialog::Rejected);
    EXPECT_TRUE(window->consoleExecutor().executeConsoleCommand(Vantorel::Str("privacy-audit")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !prompts.shown.isEmpty() && prompts.shown.last().title == QStringLiteral("Security Preflight Options"); },
        30000));
    auto* review = window->findChild<brantel::publish::HistoryPublishingReviewDialog*>();
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(review->isVisible());
    EXPECT_EQ(review->property("repositoryPath").toString(), repo->path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->isPreflightRunning() && !review->reviewedCommits().isEmpty(); }, 30000));
    review->close();
    brantel::publish::HistoryPublishingReviewDialog::setPreflightServicesForTesting({});
}

} // namespace

namespace {

// What triggering one action left behind: the prompts it asked, the top-level windows it
// opened (closed again here), the docks it showed, its log lines and a changed style sheet.
class ActionObserver {
public:
    ActionObserver(GitMainWindow& window, ScriptedPrompts& prompts) : window(window), prompts(prompts)
    {
        for (int type : channels)
            Vantorel::Log::registerCallback(&ActionObserver::receive, type);
    }
    ~ActionObserver()
    {
        for (int type : channels)
            Vantorel::Log::registerCallback(nullptr, type);
    }

    QStringList trigger(QAction* action)
    {
        const QWidgetList windowsBefore = QApplication::topLevelWidgets();
        QList<QDockWidget*> docksBefore;
        for (QDockWidget* dock : window.findChildren<QDockWidget*>())
            if (!dock->isHidden())
                docksBefore << dock;
        prompts.shown.clear();
        {
            std::lock_guard<std::mutex> guard(mutex);
            lines.clear();
        }
        const QString sentinel = QStringLiteral("/* before */");
        qApp->setStyleSheet(sentinel);

        action->trigger();
        QCoreApplication::processEvents();
        // A refresh the action started ends on the explorer's workers; what it shows counts.
        EXPECT_TRUE(brantel::test::everyRefreshEnded());

        QStringList seen;
        for (const ScriptedPrompts::Shown& shown : prompts.shown)
            seen << shown.kind + " '" + shown.title + "' " + shown.text;
        for (QWidget* opened : QApplication::topLevelWidgets()) {
            if (windowsBefore.contains(opened) || !opened->isVisible())
                continue;
            seen << QStringLiteral("window %1 '%2'").arg(opened->metaObject()->className(), opened->windowTitle());
            opened->close();
            opened->deleteLater();
        }
        for (QDockWidget* dock : window.findChildren<QDockWidget*>())
            if (!dock->isHidden() && !docksBefore.contains(dock))
                seen << "dock " + dock->windowTitle();
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (const QString& line : lines)
                seen << "log " + line;
        }
        if (qApp->styleSheet() != sentinel)
            seen << QStringLiteral("style");
        QCoreApplication::processEvents();
        return seen;
    }

private:
    static void receive(Vantorel::Str message)
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines << QString::fromUtf8(message.c_str()).trimmed();
    }

    static constexpr int channels[] = {Vantorel::Log::Info, Vantorel::Log::Warning, Vantorel::Log::Error};
    static inline std::mutex mutex;
    static inline QStringList lines;
    GitMainWindow& window;
    ScriptedPrompts& prompts;
};

} // namespace

// Every action of the window is either triggered here and shown to reach its own slot, or
// named below with the reason it is not; an action added without either fails the walk.
TEST_F(AttachedWindowTest, EachActionReachesItsSlot)
{
    const std::map<QString, QString> reaches = {
        {"actionOpen", "folder 'Open Directory'"},
        {"actionInit", "folder 'Open Directory'"},
        {"actionCreate_Repo", "folder 'Open Directory'"},
        {"actionEditConfig", "window QWidget 'Edit Config " + repo->path()},
        {"actionEditIgnored", "/.gitignore"},
        {"actionPrimary_Remote", "Primary remote sync server"},
        {"actionCreate_Branch", "exec 'Create New Branch'"},
        {"actionMerge_Branch", "exec 'Merge Branch'"},
        {"actionSwitch_Branch", "item 'Switch Branch'"},
        {"actionPrimary_Branch", "text 'Set Primary Branch (deprecated)'"},
        {"actionInstall_on_Server", "log Install on server"},
        {"actionGit_Log", "window QPlainTextEdit 'Git Log'"},
        {"actionGit_Fsck", "window GitFsckChecker 'Git Integrity Checker'"},
        {"actionGraph", "window GLWidget"},
        {"actionDev_Stats", "window brantel::stats::CommitStatsWidget 'Dev Stats'"},
        {"actionScheduler", "exec 'Scheduler'"},
        {"actionWhite", "style"},
        {"actionDark", "style"},
        {"actionDarkX", "style"},
        {"actionBlack", "style"},
        {"actionCredentials", "window brantel::settings::GlobalSettingsDialog 'Global Settings'"},
        {"actionGit_Options", "exec 'Git Options'"},
        {"actionGit_Select", "exec 'Enhance Your Brantel Experience with Git'"},
        {"actionCredentials_Manager", "exec 'Credential Manager'"},
        {"actionSlack_Webhooks", "exec 'Slack Integration'"},
        {"actionGitLab_Settings", "exec 'GitLab Setup'"},
        {"actionGitHub_Settings", "exec 'GitHub Setup'"},
        {"actionBitbucket_Settings", "exec 'Bitbucket Setup'"},
        {"actionSkellan_Settings", "exec 'Skellan Setup'"},
        {"actionPublish", "window brantel::publish::CertificateManager"},
        {"actionFeedback", "Not available in this pre-release version"},
        {"actionSupport", "Not available in this pre-release version"},
        {"actionTwitter", "Not available in this pre-release version"},
        {"actionInstagram", "Not available in this pre-release version"},
        {"actionFacebook", "Not available in this pre-release version"},
        {"actionQuick_Start_Guide", "window brantel::FirstLoginDialog 'Brantel Quick Start Guide'"},
        {"actionAcknowledgments", "exec ''"},
        {"actionEULA", "exec 'Brantel License Agreement'"},
        {"actionAbout", "message 'About'"},
        {"History Publishing Review...", "window brantel::publish::HistoryPublishingReviewDialog"},
        {"Open Automation in EzFlow...", "open 'Select Automation or EzFlow File'"},
        {"Export Definition to EzFlow...", "open 'Select Automation Definition'"},
        {"Import EzFlow File...", "open 'Import EzFlow File'"},
        {"Show EzFlow", "dock EzFlow"},
        {"Ask this Repository...", "dock Ask Repository"},
    };
    const QStringList notWalked = {
        // They end the process or open another main window: tests of their own.
        "actionQuit", "&Quit", "actionNew_Explorer_Window",
        // They reach out to servers or start a terminal.
        "actionCompile_on_Server", "actionUpdate_DB", "actionGit_Bash", "actionManage_Projects",
        "actionKanban_Task_Manager",
        // The explorer's and tree's calls that show nothing for a local repository, and the
        // console windows this fixture does not have.
        "actionOpen_Remote", "actionClone", "actionSFTP", "actionRemotes", "actionAdd_Remote",
        "actionUpdate_DB_All_Repos", "actionConsole_Log", "actionPost_Commit_Review", "actionLog",
        // Menu entries without a slot.
        "actionGitGuardian_Settings", "actionGitButler_Settings", "actionOpenAI", "actionChat",
        "actionProject_Dashboard", "actionCreate_Project", "actionCreate_Task", "actionManage_Tasks",
        "actionCreate_Pipeline", "actionManage_Pipelines", "actionCreate_Pipeline_Step",
        "actionManage_Pipelines_Steps", "actionCreate_Pipeline_Script", "actionExecute_Pipeline_Script",
        "actionPipeline_Manager", "actionNew_Pipeline",
        // The commit panel's Stash entry (the panel's tests).
        "actionCommitPanelStash",
        // The tray's window-state entries and the pull modes (a test of their own).
        "Mi&nimize", "Ma&ximize", "&Restore", "Default (Fast-forward if possible)", "Fast-forward Only", "Rebase",
        "Legacy (Fetch + Merge)", "Display Differences Before Pull", "Dry Run (Preview Pull)",
    };

    ActionObserver observer(*window, prompts);
    std::set<QString> walked;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->isSeparator() || action->menu())
            continue;
        const QString name = action->objectName().isEmpty() ? action->text() : action->objectName();
        SCOPED_TRACE(name.toStdString());
        const auto expected = reaches.find(name);
        if (expected == reaches.end()) {
            EXPECT_TRUE(notWalked.contains(name)) << "an action nobody checks";
            continue;
        }
        walked.insert(name);
        const QStringList seen = observer.trigger(action);
        EXPECT_TRUE(seen.join('\n').contains(expected->second)) << seen.join('\n').toStdString();
    }
    EXPECT_EQ(walked.size(), reaches.size());
}

namespace {

// A push that cannot reach its remote names the remote chosen in the box and the cause, in the
// push window and the main window's status bar: from the window's push button, and from the
// explorer's own before any remote was chosen (the box shows the first remote).
TEST_F(AttachedWindowTest, FailedPushNamesTheChosenRemoteAndTheCause)
{
    struct Case {
        const char* url;
        bool windowButton; // else the explorer's push slot with no remote chosen yet
        const char* failure;
    };
    // A server that wants credentials nobody has (git may not ask on a terminal either).
    brantel::test::HttpFake server;
    ASSERT_TRUE(server.listen());
    server.routePrefix("/", [](const brantel::test::HttpRequest&) {
        brantel::test::HttpResponse denied(401, "text/plain", "denied");
        denied.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"x\"")));
        return denied;
    });
    struct NoTerminalPrompt {
        NoTerminalPrompt() { qputenv("GIT_TERMINAL_PROMPT", "0"); }
        ~NoTerminalPrompt() { qunsetenv("GIT_TERMINAL_PROMPT"); }
    } noTerminalPrompt;
    const QByteArray guarded = (server.baseUrl() + QStringLiteral("/x.git")).toUtf8();
    const Case cases[] = {
        {"http://127.0.0.1:9/x.git", true, "Push to 'origin' failed: connection refused"},
        {"http://127.0.0.1:9/x.git", false, "Push to 'origin' failed: connection refused"},
        {"http://nowhere.invalid/x.git", true, "Push to 'origin' failed: host not found"},
        {guarded.constData(), true, "Push to 'origin' failed: authentication failed"},
    };
    explorer->setMainWindow(window.get());
    repo->remote(QStringLiteral("origin"), QStringLiteral("http://127.0.0.1:9/x.git"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.windowButton ? " window" : " explorer"));
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
                delete widget;
        repo->git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"), QString::fromUtf8(c.url)});
        explorer->updateRemotes(Vantorel::Str(repo->path().toUtf8().constData()), Vantorel::Str("main"));
        ASSERT_EQ(window->form()->comboRemotes_3->currentText(), QStringLiteral("origin"));
        explorer->targetRemote = "";
        prompts.shown.clear();
        if (c.windowButton)
            window->form()->toolButtonPush->click();
        else
            explorer->push();

        brantel::hosting::PushProgressWindow* pushWindow = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<brantel::hosting::PushProgressWindow*>(widget))
                pushWindow = found;
        ASSERT_NE(pushWindow, nullptr);
        EXPECT_TRUE(pushWindow->isVisible());
        EXPECT_EQ(pushWindow->statusText(), QStringLiteral("Status: Push operation incomplete"));
        EXPECT_TRUE(pushWindow->transferDetails().startsWith(QString::fromUtf8(c.failure)))
            << pushWindow->transferDetails().toStdString();
        EXPECT_TRUE(pushWindow->logText().contains(QString::fromUtf8(c.failure))) << pushWindow->logText().toStdString();
        EXPECT_EQ(window->statusBar()->currentMessage(), QString::fromUtf8(c.failure));
    }
}

int linesStartingWith(const QStringList& lines, const QString& start)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

// The main window's Compile on Server, as a user starts it from the menu: against a server that
// never answers, a host that drops the connection and a real sshd.
class RemoteBuildWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        setGate("preview_features", "Enable");
        setGate(GitMainWindow::buildServerHostKey, "127.0.0.1");
        setGate(GitMainWindow::buildServerUserKey, brantel::test::currentUserName().toUtf8().constData());
        setGate(GitMainWindow::buildServerFolderKey, home.folder("build").toUtf8().constData());
        brantel::credentialsDocument.getVar("Credentials")->get("ssh_key")->setString("");
        brantel::hosting::setSshStallLimit(std::chrono::seconds(30));
    }
    void TearDown() override
    {
        GitMainWindow::setBuildServerPortForTesting(0);
        MainWindowTest::TearDown();
    }

    QAction* compileAction(GitMainWindow& window) { return window.form()->actionCompile_on_Server; }

    // sshd that takes the user's key, known to the user, and a build folder whose make runs
    // makeCommand.
    void startServer(const QByteArray& makeCommand)
    {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/.ssh"));
        ASSERT_TRUE(brantel::test::sshKeygen(QStringLiteral("ed25519"), home.path() + "/.ssh/id_ed25519"));
        ASSERT_TRUE(server.start(home.folder("server"), brantel::test::readWholeFile(home.path() + "/.ssh/id_ed25519.pub")))
            << server.errors().constData();
        ASSERT_TRUE(brantel::test::writeWholeFile(home.path() + "/.ssh/known_hosts", server.knownHostsLine() + '\n'));
        ASSERT_TRUE(QDir().mkpath(home.path() + "/build/LinuxGCC"));
        ASSERT_TRUE(brantel::test::writeWholeFile(home.path() + "/build/LinuxGCC/Makefile", "all:\n\t" + makeCommand + "\n"));
        GitMainWindow::setBuildServerPortForTesting(server.port());
    }

    brantel::test::TempHome home;
    brantel::test::SshServer server;
};

enum class Host {
    Silent,    // accepts the connection and never speaks
    Dropping,  // never answers the connection
    LongBuild, // sshd, whose make runs for half a minute
};

void PrintTo(Host host, std::ostream* out)
{
    *out << (host == Host::Silent ? "Silent" : host == Host::Dropping ? "Dropping" : "LongBuild");
}

class RemoteBuildStalls : public RemoteBuildWindow, public ::testing::WithParamInterface<Host> {};

// While the server keeps the build waiting (before the login, or in a long make), the window goes
// on serving its events, a second click starts no second build, and closing the window cancels
// the build and waits for its worker.
TEST_P(RemoteBuildStalls, TheWindowAnswersWhileTheBuildWaitsAndClosesWithTheWorkerEnded)
{
    brantel::test::TcpRelay silent;
    brantel::test::DroppingPort dropping;
    if (GetParam() == Host::Silent) {
        ASSERT_TRUE(silent.start(0));
        GitMainWindow::setBuildServerPortForTesting(silent.port());
    } else if (GetParam() == Host::Dropping) {
        ASSERT_TRUE(dropping.start());
        GitMainWindow::setBuildServerPortForTesting(dropping.port());
    } else {
        ASSERT_NO_FATAL_FAILURE(startServer("@echo make started; sleep 30"));
    }
    GitMainWindow window;
    window.show();
    ASSERT_TRUE(compileAction(window)->isEnabled());
    brantel::test::InfoLogCapture log;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);

    compileAction(window)->trigger();
    EXPECT_EQ(log.count(QStringLiteral("Compile on server\n")), 1);
    EXPECT_EQ(linesStartingWith(log.lines(), QStringLiteral("Compile time: ")), 0) << "the build is not pending";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 20000));
    if (GetParam() == Host::LongBuild) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.count(QStringLiteral("make started\n")) == 1; }, 20000))
            << log.lines().join("|").toStdString();
    }
    EXPECT_EQ(linesStartingWith(log.lines(), QStringLiteral("Compile time: ")), 0)
        << log.lines().join("|").toStdString();
    EXPECT_TRUE(window.remoteBuildRunning());

    compileAction(window)->trigger();
    EXPECT_EQ(log.count(QStringLiteral("Compile on server\n")), 1);
    EXPECT_EQ(log.count(QStringLiteral("A compile on the server is already running.\n")), 1);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("A compile on the server is already running."));

    window.close();
    EXPECT_EQ(ended, std::vector<int>{0});
    EXPECT_FALSE(window.remoteBuildRunning());
    EXPECT_EQ(log.count(QStringLiteral("remote command cancelled\n")), 1) << log.lines().join("|").toStdString();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(linesStartingWith(log.lines(), QStringLiteral("Compile time: ")), 0) << "a cancelled build logs no time";
}

INSTANTIATE_TEST_SUITE_P(Server, RemoteBuildStalls, ::testing::Values(Host::Silent, Host::Dropping, Host::LongBuild),
                         [](const ::testing::TestParamInfo<Host>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// Against sshd the build command runs make in the build folder; its output streams into the
// log, and the time is logged once it has ended.
TEST_F(RemoteBuildWindow, ABuildOnSshdRunsMakeAndLogsItsTimeWhenItEnds)
{
    ASSERT_NO_FATAL_FAILURE(startServer("@echo built with $$BUILD_FLAGS for $$COMPILER"));

    GitMainWindow window;
    window.show();
    brantel::test::InfoLogCapture log;
    compileAction(window)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.remoteBuildRunning(); }, 30000))
        << log.lines().join("|").toStdString();

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("built with -g for LinuxGCC\n"))) << lines.join("|").toStdString();
    const int exit = int(lines.indexOf(QRegularExpression(QStringLiteral("^\nEXIT: 0 bytecount: \\d+\n$"))));
    const int time = int(lines.indexOf(QRegularExpression(QStringLiteral("^Compile time: \\d+\\.\\d{4}sec\n$"))));
    EXPECT_GE(exit, 0) << lines.join("|").toStdString();
    EXPECT_GT(time, exit) << lines.join("|").toStdString();
    EXPECT_EQ(lines.first(), QStringLiteral("Compile on server\n"));
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("Compile time: ")), 1);
    window.close();
    EXPECT_EQ(ended, std::vector<int>{0});
}

} // namespace
