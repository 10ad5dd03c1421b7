/*
 * Builds the kanban board from a fake server's project list and checks its columns, its add
 * buttons and its settings menu. Constructing the view already loads the projects, selects the
 * first and queries the tasks of its columns, so routes that shape the first load must be set
 * before it. Later steps change the selector or click buttons, with scripted answers standing in
 * for the user, and compare column headers, row counts and recorded requests. The fixture makes
 * one column fail, so loading the first project leaves one error box behind.
 */
#include "CustomTreeWidget.h"
#include "InviteDialog.h"
#include "KanbanView.h"
#include "ProjectViewWindow.h"
#include "TaskCardWidget.h"
#include "TeamManagementView.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"
#include "ScriptedPrompts.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace kanban_board_test {

using brantel::collab::CustomTreeWidget;
using brantel::collab::KanbanView;
using brantel::test::CollabServer;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;

// Two projects named Alpha, one shared with the account, and one without columns.
const char* const board = R"({"projects": [
    {"name": "Alpha", "uuid": "p-1", "columns": [{"name": "To Do", "uuid": "c-1", "order": 0},
                                                 {"name": "Done", "uuid": "c-2", "order": 1}]},
    {"name": "Alpha", "uuid": "p-2", "is_shared": true, "columns": [{"name": "Inbox", "uuid": "c-3"}]},
    {"name": "Empty", "uuid": "p-3"}]})";

class KanbanBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.valid());
        server.fake->route("POST", "/api/projects/query_all", CollabServer::json(board));
        // The reply is computed from the column asked for: c-2 gets a 500, any other column two
        // tasks. For c-1 these are titled "c-1 first" and "c-1 second" with the uuids c-1first and
        // c-1second, so a card reveals which column it was loaded for.
        server.fake->route("POST", "/api/tasks/query", [](const HttpRequest& request) {
            const QString column = CollabServer::bodyOf(request).value("uuid").toString();
            if (column == "c-2")
                return CollabServer::json(R"({"status": "error"})", 500);
            QJsonArray tasks;
            for (const char* title : {"first", "second"})
                tasks.append(QJsonObject{{"title", column + ' ' + title}, {"uuid", column + title}});
            return HttpResponse(200, "application/json",
                                QJsonDocument(QJsonObject{{"status", "success"}, {"tasks", tasks}}).toJson());
        });
    }

    // Reduces a board to text such as "To Do:2", header and row count, so that one comparison
    // covers the columns' order, names and sizes.
    static QStringList columnNames(const KanbanView& view) {
        QStringList names;
        for (CustomTreeWidget* column : view.columnWidgets())
            names << column->headerItem()->text(0) + ':' + QString::number(column->topLevelItemCount());
        return names;
    }

    brantel::test::OffscreenApp app;
    CollabServer server;
    brantel::test::ScriptedPrompts prompts;
};

TEST_F(KanbanBoardTest, TheBoardListsProjectsByDisplayNameAndBuildsTheSelectedOnesColumns) {
    KanbanView view;
    auto* selector = view.findChild<QComboBox*>("projectSelector");
    ASSERT_EQ(selector->count(), 3);
    EXPECT_EQ(selector->itemText(0), "Alpha");
    EXPECT_EQ(selector->itemText(1), "Alpha (Shared)");
    EXPECT_EQ(view.currentProjectUuid(), "p-1");
    // The failing column shows its header without rows and its box; the others still load.
    EXPECT_EQ(columnNames(view), QStringList({"To Do:2", "Done:0"}));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Task query Failed");
    ASSERT_NE(view.columnWidgets()[0]->cardAt(0), nullptr);
    EXPECT_EQ(view.columnWidgets()[0]->cardAt(0)->task().title, "c-1 first");
    // The fixture board's picture, kept as tests/artifacts/kanban-board.png.
    view.resize(1200, 600);
    // grab() renders the view into a pixmap without showing it on a screen. save() does not create
    // folders, hence mkpath() first, which also succeeds when the folder exists.
    const QImage picture = view.grab().toImage();
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/kanban-board.png")));

    selector->setCurrentIndex(1);
    // No event loop runs between these steps, so objects queued with deleteLater() would linger;
    // this deletes them before the new columns are counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(columnNames(view), QStringList({"Inbox:2"}));
    EXPECT_EQ(view.currentProjectUuid(), "p-2");
    selector->setCurrentIndex(2);
    EXPECT_TRUE(view.columnWidgets().isEmpty());
    EXPECT_EQ(view.currentProjectUuid(), "p-3");

    // Typing in the search field changes nothing.
    view.findChild<QLineEdit*>("searchField")->setText("first");
    EXPECT_TRUE(view.columnWidgets().isEmpty());
}

TEST_F(KanbanBoardTest, AccountWithoutProjectsOrWithoutAServerShowsAnEmptyBoard) {
    server.fake->route("POST", "/api/projects/query_all", CollabServer::json(R"({"projects": []})"));
    KanbanView empty;
    EXPECT_EQ(empty.findChild<QComboBox*>("projectSelector")->count(), 0);
    EXPECT_TRUE(empty.columnWidgets().isEmpty());

    CollabServer::useAddress(QString());
    KanbanView offline;
    EXPECT_TRUE(offline.columnWidgets().isEmpty());
    // The prompts were not cleared, so a count of one also proves that the empty project list
    // raised no box.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "No collaboration server is configured.");
}

TEST_F(KanbanBoardTest, AddColumnAndAddProjectAskFirstAndSendNothingWhenCancelled) {
    server.fake->route("POST", "/api/kanban/columns/create",
                       CollabServer::json(R"({"status": "success", "column": {"name": "Later", "uuid": "c-9"}})"));
    server.fake->route("POST", "/api/projects/create", CollabServer::json(R"({"status": "success"})"));
    KanbanView view;
    prompts.shown.clear();
    auto* addColumn = view.findChild<QPushButton*>("addColumnButton");
    auto* addProject = view.findChild<QPushButton*>("addProjectButton");
    // Three ways to send nothing: a column prompt without a scripted answer, one answered with an
    // empty name, and a project prompt without an answer.
    addColumn->click();
    prompts.answer(QString());
    addColumn->click();
    addProject->click();
    EXPECT_TRUE(server.requestsTo("/api/kanban/columns/create").isEmpty());
    EXPECT_TRUE(server.requestsTo("/api/projects/create").isEmpty());

    prompts.answer(QString("Later"));
    addColumn->click();
    // value(0) yields a default request when none was recorded, so a missing one fails the
    // comparisons below instead of indexing past the end.
    const QJsonObject created = CollabServer::bodyOf(server.requestsTo("/api/kanban/columns/create").value(0));
    EXPECT_EQ(created.value("project_name"), "Alpha");
    EXPECT_EQ(created.value("column_name"), "Later");
    EXPECT_EQ(columnNames(view), QStringList({"To Do:2", "Done:0", "Later:0"}));
    EXPECT_EQ(view.columnWidgets().last()->column().uuid, "c-9");

    // Kept as the board has it: the map is not updated, so away and back drops the new column.
    auto* selector = view.findChild<QComboBox*>("projectSelector");
    // The detour over index 2 is needed because setting the index that is already current emits no
    // change signal and would not rebuild the columns.
    selector->setCurrentIndex(2);
    selector->setCurrentIndex(0);
    EXPECT_EQ(columnNames(view), QStringList({"To Do:2", "Done:0"}));

    prompts.answer(QString("Beta"));
    addProject->click();
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/projects/create").value(0)).value("description"), "");
    // Neither the create reply nor the project list mentions Beta, so the entry must come from the
    // typed name; it has no columns.
    EXPECT_EQ(selector->currentText(), "Beta");
    EXPECT_TRUE(view.columnWidgets().isEmpty());
}

TEST_F(KanbanBoardTest, TheSettingsMenuOpensItsWindowsAndAddUserInvitesToTheShownProject) {
    server.fake->route("POST", "/api/kanban/members", CollabServer::json(R"({"status": "success", "members": []})"));
    server.fake->route("POST", "/api/kanban/invite", CollabServer::json(R"({"status": "success"})"));
    KanbanView view;
    auto* settings = view.findChild<QPushButton*>("settingsButton");

    // Loading the board raised the box for column c-2; without clearing it, shown[0] would not be
    // the menu.
    prompts.shown.clear();
    prompts.answer(QString("Project Manager"));
    settings->click();
    ASSERT_GE(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].kind, "menu");
    EXPECT_EQ(prompts.shown[0].text.split('\n').filter(QRegularExpression("\\S")),
              QStringList({"Project Manager", "User Manager", "Export to PDF", "Export to LaTeX", "Export to CSV"}));
    brantel::collab::ProjectViewWindow* projects = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::collab::ProjectViewWindow*>(top))
            projects = found;
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(projects->projectTree()->topLevelItemCount(), 3);
    delete projects;

    prompts.answer(QString("User Manager"));
    settings->click();
    auto* team = view.findChild<brantel::collab::TeamManagementView*>();
    ASSERT_NE(team, nullptr);
    // The team view is both a child of the board, which therefore owns it, and a window of its
    // own.
    EXPECT_TRUE(team->isWindow());
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/kanban/members").last()).value("project_uuid"), "p-1");

    // Acts as the user while the dialog runs. A failed ASSERT inside returns from the lambda, not
    // from the test, so the request check after the click is still needed.
    prompts.onExec = [](QDialog* dialog) {
        ASSERT_NE(qobject_cast<brantel::collab::InviteDialog*>(dialog), nullptr);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Send Invite Link")
                button->click();
    };
    view.findChild<QPushButton*>("addUserButton")->click();
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/kanban/invite").value(0)).value("project_uuid"), "p-1");
}

} // namespace kanban_board_test
