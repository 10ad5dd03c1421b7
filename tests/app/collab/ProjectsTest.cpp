#include "InviteDialog.h"
#include "ProjectClient.h"
#include "ProjectViewWindow.h"
#include "TeamManagementView.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace projects_test {

using brantel::collab::KanbanMember;
using brantel::collab::ProjectClient;
using brantel::collab::ProjectViewWindow;
using brantel::collab::TeamManagementView;
using brantel::test::CollabServer;
using brantel::test::HttpResponse;

const char* const twoProjects =
    R"({"projects": [{"name": "Board", "description": "Ours", "uuid": "p-1"},
                     {"name": "Theirs", "description": "Lent", "uuid": "p-2", "is_shared": true}]})";

const char* const members = R"({"status": "success", "members": [
    {"user_name": "ada", "user_email": "ada@x", "role": "write", "status": "Pending", "is_active": true,
     "invitation_date": "2024-05-01T09:30:00Z", "accepted_date": null},
    {"user_name": "bob", "user_email": "bob@x", "role": "owner", "status": "pending", "is_active": false,
     "accepted_date": "2024-05-03T08:00:00Z"}]})";

class ProjectsTest : public ::testing::Test {
protected:
    QJsonObject lastBody(const char* path) const {
        const auto sent = server.requestsTo(path);
        return sent.isEmpty() ? QJsonObject() : CollabServer::bodyOf(sent.last());
    }

    brantel::test::OffscreenApp app;
    CollabServer server;
    brantel::test::ScriptedPrompts prompts;
};

TEST_F(ProjectsTest, CreationAndDeletionSucceedOnlyOnTheTextSuccessAndSayHowTheyWent) {
    ASSERT_TRUE(server.valid());
    // Each row: the reply of both endpoints, the outcome, and the boxes of create then delete.
    struct Row {
        const char* reply;
        int status;
        bool ok;
        QStringList boxes;
    };
    const Row rows[] = {
        {R"({"status": "success"})", 200, true, {"Success: Project deleted successfully."}},
        {R"({"status": "Success"})", 200, false,
         {"Project Creation Failed: The project was not created. Please try again later.",
          "Delete Project Failed: Could not delete the project. Please try again later."}},
        {R"({"status": "error", "message": "no"})", 400, false,
         {"Project Creation Failed: The project was not created. Please try again later.",
          "Delete Project Failed: Could not delete the project. Please try again later."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        server.fake->route("POST", "/api/projects/create", CollabServer::json(row.reply, row.status));
        server.fake->route("POST", "/api/projects/delete", CollabServer::json(row.reply, row.status));
        prompts.shown.clear();
        ProjectClient client;
        EXPECT_EQ(client.createProject("Board", ""), row.ok);
        EXPECT_EQ(client.lastRequestFailed(), !row.ok);
        EXPECT_EQ(client.deleteProject("Board (Shared)"), row.ok);
        EXPECT_EQ(client.lastRequestFailed(), !row.ok);
        QStringList boxes;
        for (const auto& shown : prompts.shown)
            boxes << shown.title + ": " + shown.text;
        EXPECT_EQ(boxes, row.boxes);
    }
    const QJsonObject created = lastBody("/api/projects/create");
    EXPECT_EQ(created, QJsonObject({{"email", "dev@example.com"}, {"activation_code", "CODE-7"}, {"name", "Board"},
                                    {"description", ""}}));
    EXPECT_EQ(lastBody("/api/projects/delete").value("project_name"), "Board (Shared)");
}

TEST_F(ProjectsTest, TheProjectFetchNeedsItsListAndShowsWhyItFailed) {
    ASSERT_TRUE(server.valid());
    struct Row {
        const char* reply;
        int status;
        qsizetype count;
        bool failed;
        const char* box; // null: none
    };
    const Row rows[] = {
        {twoProjects, 200, 2, false, nullptr},
        {R"({"projects": []})", 200, 0, false, nullptr},
        // A reply without the list says so, in its own words where it has any; a URL's user
        // info in a reply is never shown.
        {R"({"status": "success"})", 200, 0, true, R"(The server's reply holds no "projects".)"},
        {R"({"message": "moved to https://ann:secret@collab.example/v2"})", 200, 0, true,
         R"(The server's reply holds no "projects": moved to https://collab.example/v2.)"},
        {R"({"error": "down"})", 500, 0, true, R"({"error": "down"})"},
        {R"({"error": "see https://ann:secret@collab.example/status"})", 500, 0, true,
         R"({"error": "see https://collab.example/status"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        server.fake->route("POST", "/api/projects/query_all", CollabServer::json(row.reply, row.status));
        prompts.shown.clear();
        ProjectClient client;
        EXPECT_EQ(client.fetchProjects().size(), row.count);
        EXPECT_EQ(client.lastRequestFailed(), row.failed);
        if (!row.box) {
            EXPECT_TRUE(prompts.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, "Fetch Projects Failed");
        EXPECT_EQ(prompts.shown[0].text, row.box);
    }
    EXPECT_EQ(lastBody("/api/projects/query_all"),
              QJsonObject({{"email", "dev@example.com"}, {"activation_code", "CODE-7"}}));

    // Without a server nothing is sent, and the box says why.
    CollabServer::useAddress(QString());
    const qsizetype before = server.fake->requests().size();
    prompts.shown.clear();
    ProjectClient offline;
    EXPECT_TRUE(offline.fetchProjects().isEmpty());
    EXPECT_TRUE(offline.lastRequestFailed());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "No collaboration server is configured.");
    EXPECT_EQ(server.fake->requests().size(), before);
}

TEST_F(ProjectsTest, MembersOfTheCurrentProjectAreReplacedByEachFetch) {
    ASSERT_TRUE(server.valid());
    server.fake->route("POST", "/api/kanban/members", CollabServer::json(members));
    ProjectClient client;
    // No project chosen yet: the request still goes, with an empty uuid.
    ASSERT_EQ(client.fetchProjectMembers().size(), 2);
    EXPECT_EQ(lastBody("/api/kanban/members").value("project_uuid"), QJsonValue(""));
    const KanbanMember first = client.fetchProjectMembers().first();
    EXPECT_EQ(first.user_name, "ada");
    EXPECT_FALSE(first.accepted_date.isValid());

    client.setCurrentProjectUuid("p-1");
    server.fake->route("POST", "/api/kanban/members", CollabServer::json(R"({"status": "Success", "members": []})"));
    EXPECT_TRUE(client.fetchProjectMembers().isEmpty());
    EXPECT_EQ(lastBody("/api/kanban/members").value("project_uuid"), "p-1");
    EXPECT_FALSE(client.lastRequestFailed()); // the member fetch leaves the flag alone
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(ProjectsTest, TheProjectWindowListsAddsAndDeletes) {
    ASSERT_TRUE(server.valid());
    server.fake->route("POST", "/api/projects/query_all", CollabServer::json(twoProjects));
    server.fake->route("POST", "/api/projects/create", CollabServer::json(R"({"status": "success"})"));
    server.fake->route("POST", "/api/projects/delete", CollabServer::json(R"({"status": "success"})"));
    ProjectViewWindow window;
    EXPECT_EQ(window.windowTitle(), "Project View");
    QTreeWidget* tree = window.projectTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // Sorting by header click is on, so rows are found by name.
    EXPECT_EQ(tree->findItems("Board", Qt::MatchExactly).value(0)->text(2), "Owner");
    EXPECT_EQ(tree->findItems("Theirs", Qt::MatchExactly).value(0)->text(2), "Shared");
    auto* add = window.findChild<QPushButton*>("addProjectButton");
    auto* remove = window.findChild<QPushButton*>("deleteProjectButton");

    // A cancelled or empty name sends nothing.
    add->click();
    prompts.answer(QString());
    add->click();
    EXPECT_TRUE(server.requestsTo("/api/projects/create").isEmpty());

    prompts.answer(QString("Fresh"));
    add->click();
    ASSERT_EQ(server.requestsTo("/api/projects/create").size(), 1);
    EXPECT_EQ(lastBody("/api/projects/create").value("description"), "No repositories linked");
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* fresh = tree->findItems("Fresh", Qt::MatchExactly).value(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->text(1), "No repositories linked");
    EXPECT_TRUE(fresh->text(2).isEmpty());

    // No selection: a notice, no question.
    prompts.shown.clear();
    remove->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "No Selection");
    EXPECT_EQ(prompts.shown[0].text, "Please select a project to delete.");

    // Answered No: nothing is sent; Yes: the name of column 0 goes and the row with it.
    tree->setCurrentItem(tree->findItems("Theirs", Qt::MatchExactly).value(0));
    prompts.answer(int(QMessageBox::No));
    remove->click();
    EXPECT_TRUE(server.requestsTo("/api/projects/delete").isEmpty());
    prompts.answer(int(QMessageBox::Yes));
    remove->click();
    EXPECT_EQ(lastBody("/api/projects/delete").value("project_name"), "Theirs");
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->findItems("Theirs", Qt::MatchExactly).isEmpty());
}

// A member fetch that fails says why above the empty table, without the user-info of the
// server's address; the next successful fetch takes the reason away.
TEST_F(ProjectsTest, TheTeamViewSaysWhyItsMemberFetchFailed) {
    ASSERT_TRUE(server.valid());
    const QString withUserInfo = server.fake->baseUrl().replace("https://", "https://alice:pw-Sec4et@");
    struct Row {
        const char* name;
        QString address;
        HttpResponse reply;
        QString shown;
    };
    const Row rows[] = {
        {"refused by the server", server.fake->baseUrl(),
         CollabServer::json(R"({"status": "error", "message": "You are not a member of this project."})"),
         "The team members could not be loaded: You are not a member of this project."},
        {"a reply that is no success", server.fake->baseUrl(), CollabServer::json(R"({"status": "Success"})"),
         "The team members could not be loaded: the server did not answer with a success."},
        {"an error status with a message", server.fake->baseUrl(),
         CollabServer::json(R"({"message": "database down"})", 500),
         "The team members could not be loaded: database down"},
        {"an error status without a body", withUserInfo, HttpResponse(503, "text/plain", ""), {}},
        {"no server", QString(), CollabServer::json(members),
         "The team members could not be loaded: No collaboration server is configured."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CollabServer::useAddress(row.address);
        server.fake->route("POST", "/api/kanban/members", row.reply);
        ProjectClient client;
        client.setCurrentProjectUuid("p-1");
        TeamManagementView view(&client);
        EXPECT_EQ(view.memberTree()->topLevelItemCount(), 0);
        auto* label = view.findChild<QLabel*>("memberFailureLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->isHidden());
        if (!row.shown.isEmpty()) {
            EXPECT_EQ(label->text(), row.shown);
        } else {
            EXPECT_TRUE(label->text().startsWith("The team members could not be loaded: ")) << label->text().toStdString();
            EXPECT_GT(label->text().size(), QString("The team members could not be loaded: ").size() + 5);
            EXPECT_FALSE(label->text().contains("pw-Sec4et")) << label->text().toStdString();
            EXPECT_FALSE(label->text().contains("alice")) << label->text().toStdString();
        }
        EXPECT_TRUE(prompts.shown.isEmpty());

        CollabServer::useAddress(server.fake->baseUrl());
        server.fake->route("POST", "/api/kanban/members", CollabServer::json(members));
        view.findChild<QPushButton*>("refreshMembersButton")->click();
        EXPECT_EQ(view.memberTree()->topLevelItemCount(), 2);
        EXPECT_TRUE(label->isHidden());
    }
}

TEST_F(ProjectsTest, TheTeamViewShowsEachMembersCellsAndInvitesForTheCurrentProject) {
    ASSERT_TRUE(server.valid());
    server.fake->route("POST", "/api/kanban/members", CollabServer::json(members));
    ProjectClient client;
    client.setCurrentProjectUuid("p-1");
    TeamManagementView view(&client);
    EXPECT_EQ(view.windowTitle(), "Team Management");
    QTreeWidget* tree = view.memberTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // Each row: name, the role shown, status, date cells, and the number of action buttons.
    struct Row {
        const char* name;
        const char* role;
        const char* status;
        bool invited;
        const char* accepted;
        qsizetype buttons;
    };
    const Row rows[] = {
        {"ada", "write", "Pending", true, "N/A", 3},
        {"bob", "admin", "pending", false, "2024-05-03T08:00:00Z", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sorting by header click is on, so rows are found by name.
        QTreeWidgetItem* item = tree->findItems(row.name, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(qobject_cast<QComboBox*>(tree->itemWidget(item, 2))->currentText(), row.role);
        EXPECT_EQ(item->text(3), row.status);
        EXPECT_EQ(item->text(5) != "N/A", row.invited);
        EXPECT_EQ(item->text(6), row.accepted);
        EXPECT_EQ(tree->itemWidget(item, 7)->findChildren<QPushButton*>().size(), row.buttons);
    }
    EXPECT_EQ(tree->columnWidth(1), 384);

    QSignalSpy selected(&view, &TeamManagementView::memberSelected);
    QTreeWidgetItem* ada = tree->findItems("ada", Qt::MatchExactly).value(0);
    emit tree->itemClicked(ada, 0);
    emit tree->itemClicked(ada, 0);
    EXPECT_EQ(selected.size(), 2);

    // Add Members runs the kanban invitation for the board's project, then reloads the table.
    server.fake->route("POST", "/api/kanban/invite", CollabServer::json(R"({"status": "success"})"));
    prompts.onExec = [&](QDialog* dialog) {
        ASSERT_NE(qobject_cast<brantel::collab::InviteDialog*>(dialog), nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Generate Invite Link");
        // The kanban form: no access combo beside the role combo.
        EXPECT_EQ(dialog->findChildren<QComboBox*>().size(), 1);
        const auto buttons = dialog->findChildren<QPushButton*>();
        for (QPushButton* button : buttons)
            if (button->text() == "Send Invite Link")
                button->click();
    };
    const qsizetype fetches = server.requestsTo("/api/kanban/members").size();
    view.findChild<QPushButton*>("addMembersButton")->click();
    ASSERT_EQ(server.requestsTo("/api/kanban/invite").size(), 1);
    EXPECT_EQ(lastBody("/api/kanban/invite").value("project_uuid"), "p-1");
    EXPECT_EQ(server.requestsTo("/api/kanban/members").size(), fetches + 1);
}

} // namespace projects_test
