#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "KanbanRecords.h"
#include "ServerClient.h"

namespace brantel::collab {

// Every task and column request of the kanban board: one manager per request, made as a local
// object, used once and let go. Each operation adds the account's e-mail address and account
// code, waits for the reply in ServerClient's local event loop (the GUI goes on meanwhile) and
// succeeds only when the reply's "status" is the text "success". Most failures show a critical
// box (through the prompts) and wait until it is closed. GUI thread only.
class KanbanManager : public QObject {
    Q_OBJECT
public:
    explicit KanbanManager(QObject* parent = nullptr);

    // On success the reply's "task"."uuid", when there is one, becomes task.uuid.
    bool createTask(const QString& columnUuid, KanbanTask& task);
    QList<KanbanTask> queryTasks(const QString& columnUuid);
    // No box on failure; the failure flag is not touched.
    bool moveTask(const QString& taskUuid, const QString& columnUuid, int order);
    // The box shows the reply's "message" when it has one; the failure flag is not touched.
    bool updateTask(const QString& taskUuid, const KanbanTask& task);
    // As updateTask, but returns at once and handles no event meanwhile; done runs once with the
    // outcome, never after this manager is gone.
    void updateTaskAsync(const QString& taskUuid, const KanbanTask& task, std::function<void(bool)> done);
    bool archiveTask(const QString& taskUuid);
    bool deleteTask(const QString& taskUuid);
    KanbanColumnResult createColumn(const QString& projectName, const QString& columnName);
    bool deleteColumn(const QString& projectName, const QString& columnName);
    bool renameColumn(const QString& columnUuid, const QString& newName);

    bool lastRequestFailed() const { return failed; }

private:
    enum class Verb { Post, Put };
    QJsonObject send(Verb verb, const char* path, QJsonObject keys);
    QJsonObject requestBody(QJsonObject keys) const;
    // The outcome of an update's reply, with its box on failure.
    bool updateSucceeded(const QJsonObject& reply);

    bool failed = false;
    ServerClient client;
};

} // namespace brantel::collab
