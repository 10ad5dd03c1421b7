/*
 * Runs KanbanManager's operations against a fake HTTP server and compares the request sent, the
 * returned value, the message box and lastRequestFailed() with what is expected. A table from
 * operations() gives one row per operation, and the first test crosses each row with five kinds of
 * reply. The other two tests cover success replies that lack their object, and addresses for which
 * no request may go out. The fixture's server and prompts keep collecting within a test, so counts
 * are taken relative to an earlier size or the prompts are cleared, and the server address is set
 * before the manager under test is constructed.
 */
#include "KanbanManager.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTcpServer>

#include <functional>

namespace kanban_manager_test {

using brantel::collab::KanbanColumnResult;
using brantel::collab::KanbanManager;
using brantel::collab::KanbanTask;
using brantel::test::CollabServer;

// The values here are repeated in the bodies that operations() expects, so change both together.
// The uuid "kept" shows whether createTask replaced it, and the due date stays unset so that a
// null date is seen to be sent as "".
KanbanTask sampleTask() {
    KanbanTask task;
    task.uuid = "kept";
    task.title = "Write tests";
    task.description = "All nine";
    task.priority = "High";
    task.status = "To Do";
    task.startDate = QDate(2024, 5, 1);
    return task;
}

// One operation: how it is called, what it sends and how its outcome reads.
struct Operation {
    const char* name;
    const char* method;
    const char* path;
    QJsonObject keys; // besides "email" and "activation_code"
    const char* successReply;
    // Flattens the result into one string, so that operations returning a bool, a list or a struct
    // can share one table and one comparison.
    std::function<QString(KanbanManager&)> call;
    QString succeeded;
    QString failed;
    const char* boxTitle; // null: no box on failure
    const char* boxText;  // for updateTask, the text when the reply has no "message"
    // The value lastRequestFailed() must have after a failure. It is false for moveTask and
    // updateTask, which report failure without raising the flag.
    bool touchesFlag;
};

QString truth(bool value) {
    return value ? "true" : "false";
}

// The arg() overload with several strings fills all places in one pass, so a "%1" inside an error
// text would not be substituted again.
QString columnText(const KanbanColumnResult& result) {
    return QStringLiteral("ok=%1 error=%2 name=%3 uuid=%4")
        .arg(truth(result.ok), result.error, result.column.name, result.column.uuid);
}


// The two task bodies differ in more than their path: create sends the column's uuid with
// "startDate" and "dueDate", while update sends the task's own uuid with "start_date" and
// "due_date".
QList<Operation> operations() {
    const QJsonObject fields{{"title", "Write tests"}, {"description", "All nine"}, {"priority", "High"}, {"status", "To Do"}};
    QJsonObject create = fields, update = fields;
    create.insert("uuid", "col-1");
    create.insert("startDate", "2024-05-01");
    create.insert("dueDate", "");
    update.insert("uuid", "task-1");
    update.insert("start_date", "2024-05-01");
    update.insert("due_date", "");
    return {
        {"createTask", "POST", "/api/tasks/create", create, R"({"status": "success", "task": {"uuid": "new-1"}})",
         [](KanbanManager& m) {
             // A fresh task for each call, because createTask writes the reply's uuid into it:
             // "new-1" on success, still "kept" on failure.
             KanbanTask task = sampleTask();
             const bool ok = m.createTask("col-1", task);
             return truth(ok) + " " + task.uuid;
         },
         "true new-1", "false kept", "Task Create Failed", "Could not create new task. Please try again later.", true},
        {"queryTasks", "POST", "/api/tasks/query", {{"uuid", "col-1"}},
         R"({"status": "success", "tasks": [{"title": "A", "task_order": 1}, {"title": "B", "due_date": "2024-06-01"}]})",
         [](KanbanManager& m) {
             QStringList titles;
             // Order and due date are joined without a separator. Task A has order 1 and no date,
             // giving "A@1"; task B has no "task_order", which reads as 0, giving "B@0" followed
             // by "2024-06-01". A failed query gives an empty list and so "".
             for (const KanbanTask& task : m.queryTasks("col-1"))
                 titles << task.title + "@" + QString::number(task.order) + task.dueDate.toString(Qt::ISODate);
             return titles.join(',');
         },
         "A@1,B@02024-06-01", "", "Task query Failed", "Could not query task. Please try again later.", true},
        {"moveTask", "POST", "/api/tasks/move", {{"uuid", "task-1"}, {"column_uuid", "col-2"}, {"task_order", 3}},
         R"({"status": "success"})", [](KanbanManager& m) { return truth(m.moveTask("task-1", "col-2", 3)); }, "true",
         "false", nullptr, nullptr, false},
        {"updateTask", "PUT", "/api/tasks/update", update, R"({"status": "success"})",
         [](KanbanManager& m) { return truth(m.updateTask("task-1", sampleTask())); }, "true", "false",
         "Update Task Failed", "An unknown error occurred.", false},
        {"archiveTask", "PUT", "/api/tasks/archive", {{"uuid", "task-1"}}, R"({"status": "success"})",
         [](KanbanManager& m) { return truth(m.archiveTask("task-1")); }, "true", "false", "Archive Task Failed",
         "Could not archive the task. Please try again later.", true},
        {"deleteTask", "POST", "/api/tasks/delete", {{"uuid", "task-1"}}, R"({"status": "success"})",
         [](KanbanManager& m) { return truth(m.deleteTask("task-1")); }, "true", "false", "Delete Task Failed",
         "Could not delete the task. Please try again later.", true},
        {"createColumn", "POST", "/api/kanban/columns/create", {{"project_name", "Board"}, {"column_name", "Doing"}},
         R"({"status": "success", "column": {"name": "Doing", "uuid": "c-9", "order": 2}})",
         [](KanbanManager& m) { return columnText(m.createColumn("Board", "Doing")); }, "ok=true error= name=Doing uuid=c-9",
         "ok=false error= name= uuid=", "Create Column Failed", "Could not create the column. Please try again later.", true},
        {"deleteColumn", "POST", "/api/kanban/columns/delete", {{"project_name", "Board"}, {"column_name", "Doing"}},
         R"({"status": "success"})", [](KanbanManager& m) { return truth(m.deleteColumn("Board", "Doing")); }, "true",
         "false", "Delete Column Failed", "Could not delete the column. Please try again later.", true},
        {"renameColumn", "PUT", "/api/kanban/columns/rename", {{"uuid", "c-9"}, {"name", "Done"}},
         R"({"status": "success"})", [](KanbanManager& m) { return truth(m.renameColumn("c-9", "Done")); }, "true",
         "false", "Rename Culumn Failed", "Could not rename the column. Please try again later.", true},
    };
}

class KanbanManagerTest : public ::testing::Test {
protected:
    brantel::test::OffscreenApp app;
    CollabServer server;
    brantel::test::ScriptedPrompts prompts;
};

TEST_F(KanbanManagerTest, EveryOperationSendsItsBodyAndReadsEachOutcome) {
    ASSERT_TRUE(server.valid());
    // Listening briefly gets a free port from the system. The port must be read before close(),
    // since a closed server reports 0; afterwards a connection to it finds no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    // CapitalSuccess shows that the status is compared with case: "Success" counts as a failure.
    // The trace prints these as numbers, so "moveTask reply 3" means CapitalSuccess.
    enum Reply { Success, RefusedWithMessage, RefusedWithoutMessage, CapitalSuccess, RefusedPort };
    for (const Operation& op : operations()) {
        for (Reply reply : {Success, RefusedWithMessage, RefusedWithoutMessage, CapitalSuccess, RefusedPort}) {
            SCOPED_TRACE(std::string(op.name) + " reply " + std::to_string(int(reply)));
            const char* body = reply == Success                 ? op.successReply
                               : reply == RefusedWithMessage    ? R"({"status": "error", "message": "Server says no"})"
                               : reply == RefusedWithoutMessage ? R"({"status": "error"})"
                                                                : R"({"status": "Success"})";
            // The same method and path are routed again on each pass, and the test relies on the
            // latest body being the one served.
            server.fake->route(op.method, op.path, CollabServer::json(body));
            CollabServer::useAddress(reply == RefusedPort ? refused : server.fake->baseUrl());
            const qsizetype before = server.fake->requests().size();
            prompts.shown.clear();
            // A new manager for each pass, so a flag raised by an earlier failure cannot reach the
            // operations expected to leave it false.
            KanbanManager manager;
            const QString outcome = op.call(manager);

            if (reply == RefusedPort) {
                EXPECT_EQ(server.fake->requests().size(), before);
            } else {
                ASSERT_EQ(server.fake->requests().size(), before + 1);
                const brantel::test::HttpRequest& request = server.fake->requests().last();
                EXPECT_EQ(request.method, op.method);
                EXPECT_EQ(request.path, op.path);
                // The whole object is compared, so an extra key fails the test just as a missing
                // one does.
                QJsonObject expected = op.keys;
                expected.insert("email", "dev@example.com");
                expected.insert("activation_code", "CODE-7");
                EXPECT_EQ(CollabServer::bodyOf(request), expected); // "task_order" a number, all else text
            }
            if (reply == Success) {
                EXPECT_EQ(outcome, op.succeeded);
                EXPECT_TRUE(prompts.shown.isEmpty());
                EXPECT_FALSE(manager.lastRequestFailed());
                continue;
            }
            EXPECT_EQ(outcome, op.failed);
            EXPECT_EQ(manager.lastRequestFailed(), op.touchesFlag);
            if (!op.boxTitle) {
                EXPECT_TRUE(prompts.shown.isEmpty());
                continue;
            }
            // Guards the indexing below; a failure here ends the whole test, including the
            // operations still to come.
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Critical);
            EXPECT_EQ(prompts.shown[0].title, op.boxTitle);
            // Only updateTask shows the server's own message; the others keep their fixed text
            // even when the reply has one. QByteArray makes this a comparison of text, where two
            // plain char pointers would compare addresses.
            const bool serverWords = reply == RefusedWithMessage && QByteArray(op.name) == "updateTask";
            EXPECT_EQ(prompts.shown[0].text, serverWords ? "Server says no" : op.boxText);
        }
    }
}

// A missing object is not treated alike everywhere: createTask still succeeds and leaves the
// task's uuid alone, queryTasks gives an empty list without raising the flag, and createColumn
// fails with its reason in the result but opens no box.
TEST_F(KanbanManagerTest, SuccessfulRepliesWithoutTheirObjectsAreHandledAsThePartsSay) {
    ASSERT_TRUE(server.valid());
    server.fake->route("POST", "/api/tasks/create", CollabServer::json(R"({"status": "success"})"));
    server.fake->route("POST", "/api/tasks/query", CollabServer::json(R"({"status": "success"})"));
    server.fake->route("POST", "/api/kanban/columns/create", CollabServer::json(R"({"status": "success"})"));
    KanbanManager manager;
    KanbanTask task = sampleTask();
    EXPECT_TRUE(manager.createTask("col-1", task));
    EXPECT_EQ(task.uuid, "kept");
    EXPECT_TRUE(manager.queryTasks("col-1").isEmpty());
    EXPECT_FALSE(manager.lastRequestFailed());
    const KanbanColumnResult column = manager.createColumn("Board", "Doing");
    EXPECT_FALSE(column.ok);
    EXPECT_EQ(column.error, "Missing kanban column info");
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(KanbanManagerTest, WithoutAServerOrOverPlainHttpNothingIsSent) {
    ASSERT_TRUE(server.valid());
    // Created before the loop so that it gathers the lines of both addresses: each request error
    // is expected once, the query failure twice.
    brantel::test::InfoLogCapture log;
    for (const QString& address : {QString(), QStringLiteral("http://collab.invalid")}) {
        CollabServer::useAddress(address);
        prompts.shown.clear();
        KanbanManager manager;
        EXPECT_TRUE(manager.queryTasks("col-1").isEmpty());
        EXPECT_TRUE(manager.lastRequestFailed());
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, "Task query Failed");
    }
    EXPECT_TRUE(server.fake->requests().isEmpty());
    // With an empty address the logged URL is the bare path; with the second address it is the
    // full URL.
    EXPECT_EQ(log.count("Request error for /api/tasks/query:\nNo collaboration server is configured.\n"), 1)
        << log.lines().join("").toStdString();
    EXPECT_EQ(log.count("Request error for http://collab.invalid/api/tasks/query:\nThe collaboration server address "
                        "must use https.\n"),
              1);
    EXPECT_EQ(log.count("Task query failed: {}\n"), 2);
}

} // namespace kanban_manager_test
