#include "KanbanManager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "ChatReplies.h"
#include "CollabLog.h"
#include "CollaborationRequests.h"
#include "Log.h"
#include "Prompts.h"
#include "StrText.h"

namespace brantel::collab {

namespace {

QString compact(const QJsonObject& reply) {
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// A request that was never sent says why instead of "try again later".
void failureBox(const QString& title, const QString& text) {
    prompts().critical(nullptr, title, collaborationFailureText(text));
}

} // namespace

KanbanManager::KanbanManager(QObject* parent) : QObject(parent) {}

QJsonObject KanbanManager::requestBody(QJsonObject keys) const {
    QJsonObject body = accountIdentity();
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

QJsonObject KanbanManager::send(Verb verb, const char* path, QJsonObject keys) {
    const QJsonObject body = requestBody(std::move(keys));
    const QString url = collaborationUrl(QLatin1String(path));
    return verb == Verb::Put ? client.put(url, body) : client.post(url, body);
}

bool KanbanManager::createTask(const QString& columnUuid, KanbanTask& task) {
    logLine(QStringLiteral("Adding task to column with uuid ") + columnUuid + QStringLiteral(" Title: ") + task.title);
    QJsonObject keys = kanbanTaskCreateFields(task);
    keys.insert(QStringLiteral("uuid"), columnUuid);
    const QJsonObject reply = send(Verb::Post, "/api/tasks/create", keys);
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to add task:" << reply;
        logLine(QStringLiteral("Failed to add task: ") + compact(reply));
        failureBox(QStringLiteral("Task Create Failed"), QStringLiteral("Could not create new task. Please try again later."));
        failed = true;
        return false;
    }
    qDebug() << "Task created successfully:" << reply;
    const QJsonValue created = reply.value(QLatin1String("task"));
    const QJsonValue uuid = created.toObject().value(QLatin1String("uuid"));
    if (created.isObject() && uuid.isString()) {
        task.uuid = uuid.toString();
        logLine(QStringLiteral("Task UUID set to: ") + task.uuid);
    }
    failed = false;
    return true;
}

QList<KanbanTask> KanbanManager::queryTasks(const QString& columnUuid) {
    const QJsonObject reply = send(Verb::Post, "/api/tasks/query", {{QStringLiteral("uuid"), columnUuid}});
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to query tasks:" << reply;
        logLine(QStringLiteral("Task query failed: ") + compact(reply));
        failureBox(QStringLiteral("Task query Failed"), QStringLiteral("Could not query task. Please try again later."));
        failed = true;
        return {};
    }
    qDebug() << "Task query successfully:" << reply;
    qDebug() << "Tasks fetched successfully:";
    QList<KanbanTask> tasks;
    for (const QJsonValue& value : reply.value(QLatin1String("tasks")).toArray()) {
        const KanbanTask task = readKanbanTask(value.toObject());
        logLine(QStringLiteral("Title:") + task.title + QStringLiteral("Description:") + task.description +
                QStringLiteral("Priority:") + task.priority + QStringLiteral("Status:") + task.status +
                QStringLiteral("Start Date:") + task.startDate.toString(Qt::TextDate) + QStringLiteral("Due Date:") +
                task.dueDate.toString(Qt::TextDate));
        tasks.append(task);
    }
    logLine(QStringLiteral("Total tasks fetched:") + QString::number(tasks.size()));
    failed = false;
    return tasks;
}

bool KanbanManager::moveTask(const QString& taskUuid, const QString& columnUuid, int order) {
    const QJsonObject reply = send(Verb::Post, "/api/tasks/move",
                                   {{QStringLiteral("uuid"), taskUuid},
                                    {QStringLiteral("column_uuid"), columnUuid},
                                    {QStringLiteral("task_order"), order}});
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to move task:" << reply;
        return false;
    }
    qDebug() << "Task moved successfully:" << reply;
    return true;
}

bool KanbanManager::updateTask(const QString& taskUuid, const KanbanTask& task) {
    QJsonObject keys = kanbanTaskUpdateFields(task);
    keys.insert(QStringLiteral("uuid"), taskUuid);
    return updateSucceeded(send(Verb::Put, "/api/tasks/update", keys));
}

void KanbanManager::updateTaskAsync(const QString& taskUuid, const KanbanTask& task, std::function<void(bool)> done) {
    QJsonObject keys = kanbanTaskUpdateFields(task);
    keys.insert(QStringLiteral("uuid"), taskUuid);
    client.putAsync(collaborationUrl(QLatin1String("/api/tasks/update")), requestBody(keys),
                    [this, done = std::move(done)](const QJsonObject& reply) {
                        // The failure box waits for its close; whoever owns this manager may go meanwhile.
                        const QPointer<KanbanManager> self(this);
                        const bool ok = updateSucceeded(reply);
                        if (self)
                            done(ok);
                    });
}

bool KanbanManager::updateSucceeded(const QJsonObject& reply) {
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to update task:" << reply;
        failureBox(QStringLiteral("Update Task Failed"), reply.contains(QLatin1String("message"))
                                                             ? reply.value(QLatin1String("message")).toString()
                                                             : QStringLiteral("An unknown error occurred."));
        return false;
    }
    qDebug() << "Task updated successfully:" << reply;
    return true;
}

bool KanbanManager::archiveTask(const QString& taskUuid) {
    const QJsonObject reply = send(Verb::Put, "/api/tasks/archive", {{QStringLiteral("uuid"), taskUuid}});
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to archive task:" << reply;
        failureBox(QStringLiteral("Archive Task Failed"), QStringLiteral("Could not archive the task. Please try again later."));
        failed = true;
        return false;
    }
    qDebug() << "Task archived successfully:" << reply;
    failed = false;
    return true;
}

bool KanbanManager::deleteTask(const QString& taskUuid) {
    const QJsonObject reply = send(Verb::Post, "/api/tasks/delete", {{QStringLiteral("uuid"), taskUuid}});
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to delete task:" << reply;
        failureBox(QStringLiteral("Delete Task Failed"), QStringLiteral("Could not delete the task. Please try again later."));
        failed = true;
        return false;
    }
    qDebug() << "Task deleted successfully:" << reply;
    failed = false;
    return true;
}

KanbanColumnResult KanbanManager::createColumn(const QString& projectName, const QString& columnName) {
    const QJsonObject reply = send(Verb::Post, "/api/kanban/columns/create",
                                   {{QStringLiteral("project_name"), projectName},
                                    {QStringLiteral("column_name"), columnName}});
    KanbanColumnResult result;
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to create column:" << reply;
        failureBox(QStringLiteral("Create Column Failed"), QStringLiteral("Could not create the column. Please try again later."));
        failed = true;
        return result;
    }
    qDebug() << "Column created successfully:" << reply;
    failed = false;
    if (reply.contains(QLatin1String("column"))) {
        result.column = parseKanbanColumn(reply.value(QLatin1String("column")).toObject());
        result.ok = true;
    } else {
        result.error = QStringLiteral("Missing kanban column info");
    }
    return result;
}

bool KanbanManager::deleteColumn(const QString& projectName, const QString& columnName) {
    const QJsonObject reply = send(Verb::Post, "/api/kanban/columns/delete",
                                   {{QStringLiteral("project_name"), projectName},
                                    {QStringLiteral("column_name"), columnName}});
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to delete column:" << reply;
        failureBox(QStringLiteral("Delete Column Failed"), QStringLiteral("Could not delete the column. Please try again later."));
        failed = true;
        return false;
    }
    qDebug() << "Column deleted successfully:" << reply;
    failed = false;
    return true;
}

bool KanbanManager::renameColumn(const QString& columnUuid, const QString& newName) {
    logLine(QStringLiteral("Renaming column with uuid ") + columnUuid + QStringLiteral(" to ") + newName);
    const QJsonObject reply = send(Verb::Put, "/api/kanban/columns/rename",
                                   {{QStringLiteral("uuid"), columnUuid}, {QStringLiteral("name"), newName}});
    if (!replySucceeded(reply)) {
        qDebug() << "Failed to rename column:" << reply;
        logLine(QStringLiteral("Failed to rename column"));
        logLine(QStringLiteral("Failed to rename column: ") + compact(reply));
        failureBox(QStringLiteral("Rename Culumn Failed"), QStringLiteral("Could not rename the column. Please try again later."));
        failed = true;
        return false;
    }
    qDebug() << "Column renamed successfully:" << reply;
    failed = false;
    return true;
}

} // namespace brantel::collab
