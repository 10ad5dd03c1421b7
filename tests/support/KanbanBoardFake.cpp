/*
 * Answers kanban requests from lists held in memory. The constructor installs a handler for each
 * endpoint; a handler reads or changes projects and returns a reply object, while on() does the
 * JSON parsing, the one-shot refusals and holds and the HTTP response for all of them. Tests and
 * handlers work on the same lists, and both add to them through addProject, addColumn and addTask.
 * The pointers from column(), task() and projectByDisplayName() lead into those lists, so they
 * must not be used after a change to the list that holds their target.
 */
#include "KanbanBoardFake.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace brantel::test {

namespace {

// Adds the status to whatever fields the handler passes, so a bare success() is just {"status":
// "success"}.
QJsonObject success(QJsonObject reply = {}) {
    reply.insert(QStringLiteral("status"), QStringLiteral("success"));
    return reply;
}

QJsonObject failure(const QString& message) {
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// A missing key or a value that is not a string gives an empty string, so handlers cannot tell an
// absent field from an empty one.
QString text(const QJsonObject& body, const char* key) {
    return body.value(QLatin1String(key)).toString();
}

} // namespace

KanbanBoardFake::KanbanBoardFake(HttpFake& fake) : fake(fake) {
    on("POST", "/api/projects/query_all", [this](const QJsonObject&) {
        QJsonArray list;
        for (const Project& project : projects) {
            QJsonArray columns;
            // The order is the position in the list and is stored nowhere: after the first of
            // three columns is deleted, the other two report 0 and 1.
            for (qsizetype i = 0; i < project.columns.size(); ++i)
                columns.append(QJsonObject{{QStringLiteral("name"), project.columns[i].name},
                                           {QStringLiteral("uuid"), project.columns[i].uuid},
                                           {QStringLiteral("order"), int(i)}});
            list.append(QJsonObject{{QStringLiteral("name"), project.name},
                                    {QStringLiteral("uuid"), project.uuid},
                                    {QStringLiteral("is_shared"), project.shared},
                                    {QStringLiteral("columns"), columns}});
        }
        return success({{QStringLiteral("projects"), list}});
    });
    on("POST", "/api/projects/create", [this](const QJsonObject& body) {
        addProject(text(body, "name"));
        return success();
    });
    on("POST", "/api/projects/delete", [this](const QJsonObject& body) {
        // Compares the plain stored name, without the suffix that projectByDisplayName adds for
        // shared projects, and drops each project that bears it.
        const auto gone = std::remove_if(projects.begin(), projects.end(),
                                         [&](const Project& p) { return p.name == text(body, "project_name"); });
        if (gone == projects.end())
            return failure(QStringLiteral("No such project"));
        projects.erase(gone, projects.end());
        return success();
    });
    on("POST", "/api/kanban/members", [this](const QJsonObject& body) {
        for (const Project& project : projects)
            if (project.uuid == text(body, "project_uuid"))
                return success({{QStringLiteral("members"), project.members}});
        return failure(QStringLiteral("No such project"));
    });
    on("POST", "/api/tasks/query", [this](const QJsonObject& body) {
        const Column* found = column(text(body, "uuid"));
        if (!found)
            return failure(QStringLiteral("No such column"));
        QJsonArray tasks;
        // Counts only the tasks that are sent: with the second of three archived, the first and
        // third get 0 and 1.
        int order = 0;
        for (const Task& t : found->tasks)
            if (!t.archived)
                tasks.append(QJsonObject{{QStringLiteral("uuid"), t.uuid},
                                         {QStringLiteral("title"), t.title},
                                         {QStringLiteral("description"), t.description},
                                         {QStringLiteral("priority"), t.priority},
                                         {QStringLiteral("status"), t.status},
                                         {QStringLiteral("start_date"), t.startDate},
                                         {QStringLiteral("due_date"), t.dueDate},
                                         {QStringLiteral("task_order"), order++}});
        return success({{QStringLiteral("tasks"), tasks}});
    });
    on("POST", "/api/tasks/create", [this](const QJsonObject& body) {
        // Checked before addTask, which then has a column to add to, so the lookup of the new uuid
        // below finds the task.
        if (!column(text(body, "uuid")))
            return failure(QStringLiteral("No such column"));
        const QString uuid = addTask(text(body, "uuid"), text(body, "title"), text(body, "description"));
        // addTask fills in only uuid, title and description; the rest is written into the stored
        // task through this pointer. The dates are read from startDate and dueDate here, but from
        // start_date and due_date in an update.
        Task* made = task(uuid);
        made->priority = text(body, "priority");
        made->status = text(body, "status");
        made->startDate = text(body, "startDate");
        made->dueDate = text(body, "dueDate");
        return success({{QStringLiteral("task"), QJsonObject{{QStringLiteral("uuid"), uuid}}}});
    });
    on("POST", "/api/tasks/move", [this](const QJsonObject& body) {
        Column* target = column(text(body, "column_uuid"));
        Task* moving = task(text(body, "uuid"));
        if (!target || !moving)
            return failure(QStringLiteral("No such task or column"));
        // A copy, because the removal below destroys the element that moving points to. target
        // stays valid, since only lists of tasks change and not the lists of columns.
        const Task moved = *moving;
        // The request names only the destination, so the old place is looked for in all columns.
        for (Project& project : projects)
            for (Column& c : project.columns)
                c.tasks.removeIf([&](const Task& t) { return t.uuid == moved.uuid; });
        // The position applies after the removal: moving a to 2 in [a, b, c] leaves [b, c] and
        // then gives [b, c, a]. The clamp makes a position past the end an append and a negative
        // one 0; a missing task_order also reads as 0, the front.
        const int order = body.value(QLatin1String("task_order")).toInt();
        target->tasks.insert(std::clamp<qsizetype>(order, 0, target->tasks.size()), moved);
        return success();
    });
    on("PUT", "/api/tasks/update", [this](const QJsonObject& body) {
        Task* found = task(text(body, "uuid"));
        if (!found)
            return failure(QStringLiteral("No such task"));
        // All six fields are replaced, so a key left out of the body empties its field. The
        // column, the position and the archived flag stay as they are.
        found->title = text(body, "title");
        found->description = text(body, "description");
        found->priority = text(body, "priority");
        found->status = text(body, "status");
        found->startDate = text(body, "start_date");
        found->dueDate = text(body, "due_date");
        return success();
    });
    on("PUT", "/api/tasks/archive", [this](const QJsonObject& body) {
        Task* found = task(text(body, "uuid"));
        if (!found)
            return failure(QStringLiteral("No such task"));
        // The task keeps its place in the column, and task() still finds it for an update, a move
        // or a delete; the query and titles() pass over it.
        found->archived = true;
        return success();
    });
    on("POST", "/api/tasks/delete", [this](const QJsonObject& body) {
        // Looked up first so that an unknown uuid gets an error; the loop below ignores how many
        // tasks removeIf took out.
        if (!task(text(body, "uuid")))
            return failure(QStringLiteral("No such task"));
        for (Project& project : projects)
            for (Column& c : project.columns)
                c.tasks.removeIf([&](const Task& t) { return t.uuid == text(body, "uuid"); });
        return success();
    });
    on("POST", "/api/kanban/columns/create", [this](const QJsonObject& body) {
        Project* project = projectByDisplayName(text(body, "project_name"));
        if (!project)
            return failure(QStringLiteral("No such project"));
        // addColumn appends to this same project, so the pointer stays valid and the new column is
        // the last one: a third column gets order 2.
        const QString uuid = addColumn(project->uuid, text(body, "column_name"));
        return success({{QStringLiteral("column"),
                         QJsonObject{{QStringLiteral("name"), text(body, "column_name")},
                                     {QStringLiteral("uuid"), uuid},
                                     {QStringLiteral("order"), int(project->columns.size() - 1)}}}});
    });
    on("POST", "/api/kanban/columns/delete", [this](const QJsonObject& body) {
        Project* project = projectByDisplayName(text(body, "project_name"));
        // removeIf returns the number of columns removed, so 0 means that no name matched. A
        // removed column takes its tasks with it.
        if (!project || !project->columns.removeIf([&](const Column& c) { return c.name == text(body, "column_name"); }))
            return failure(QStringLiteral("No such column"));
        return success();
    });
    on("PUT", "/api/kanban/columns/rename", [this](const QJsonObject& body) {
        Column* found = column(text(body, "uuid"));
        if (!found)
            return failure(QStringLiteral("No such column"));
        found->name = text(body, "name");
        return success();
    });
}

// Refusals and holds are keyed by the path alone, so the method plays no part in which request
// they hit.
void KanbanBoardFake::on(const QByteArray& method, const QByteArray& path, Handler handler) {
    fake.route(method, path, [this, path, handler = std::move(handler)](const HttpRequest& request) {
        QJsonObject reply;
        // remove() tests and clears the entry in one step, so a refusal hits one request. The
        // handler is not run, which is why the board stays unchanged.
        if (refused.remove(path))
            reply = failure(QStringLiteral("Refused"));
        else
            reply = handler(QJsonDocument::fromJson(request.body).object());
        // Errors go out with HTTP status 200 as well; a client learns of them from the status
        // field in the body.
        HttpResponse response(200, "application/json", QJsonDocument(reply).toJson(QJsonDocument::Compact));
        // The handler has run by now, so a held request has already changed the board. If the path
        // was also refused, it is the error reply that is held.
        response.hold = heldPaths.remove(path);
        return response;
    });
}

// One counter serves all kinds, so the first project, column and task made in that order are p-1,
// c-2 and t-3.
QString KanbanBoardFake::nextUuid(const char* prefix) {
    return QLatin1String(prefix) + QLatin1Char('-') + QString::number(++uuids);
}

QString KanbanBoardFake::addProject(const QString& name, bool shared) {
    Project project;
    project.uuid = nextUuid("p");
    project.name = name;
    project.shared = shared;
    projects.append(project);
    return project.uuid;
}

// An unknown project gives an empty string and uses up no number.
QString KanbanBoardFake::addColumn(const QString& projectUuid, const QString& name) {
    for (Project& project : projects) {
        if (project.uuid != projectUuid)
            continue;
        Column made;
        made.uuid = nextUuid("c");
        made.name = name;
        project.columns.append(made);
        return made.uuid;
    }
    return QString();
}

QString KanbanBoardFake::addTask(const QString& columnUuid, const QString& title, const QString& description) {
    Column* target = column(columnUuid);
    if (!target)
        return QString();
    Task made;
    made.uuid = nextUuid("t");
    made.title = title;
    made.description = description;
    target->tasks.append(made);
    return made.uuid;
}

// Walks the lists itself because column() is not const. An unknown column gives an empty list,
// just like a column with no visible tasks.
QStringList KanbanBoardFake::titles(const QString& columnUuid) const {
    QStringList found;
    for (const Project& project : projects)
        for (const Column& c : project.columns)
            if (c.uuid == columnUuid)
                for (const Task& t : c.tasks)
                    if (!t.archived)
                        found << t.title;
    return found;
}

KanbanBoardFake::Column* KanbanBoardFake::column(const QString& uuid) {
    for (Project& project : projects)
        for (Column& c : project.columns)
            if (c.uuid == uuid)
                return &c;
    return nullptr;
}

KanbanBoardFake::Task* KanbanBoardFake::task(const QString& uuid) {
    for (Project& project : projects)
        for (Column& c : project.columns)
            for (Task& t : c.tasks)
                if (t.uuid == uuid)
                    return &t;
    return nullptr;
}

// A shared project Team is found as "Team (Shared)" and not as "Team"; one that is not shared goes
// by its plain name. The first match wins.
KanbanBoardFake::Project* KanbanBoardFake::projectByDisplayName(const QString& name) {
    for (Project& project : projects)
        if ((project.shared ? project.name + QStringLiteral(" (Shared)") : project.name) == name)
            return &project;
    return nullptr;
}

} // namespace brantel::test
