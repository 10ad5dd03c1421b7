#pragma once

#include "HttpFake.h"

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

namespace brantel::test {

// The collaboration server's kanban endpoints on an HttpFake, over a small in-memory board:
// projects with their columns, tasks and members. A create, move, update, archive or delete
// changes what the next query returns. Single requests can be refused (an error reply, nothing
// changed) or held (applied, the reply kept until HttpFake::release).
class KanbanBoardFake {
public:
    struct Task {
        QString uuid;
        QString title;
        QString description;
        QString priority;
        QString status;
        QString startDate;
        QString dueDate;
        bool archived = false;
    };
    struct Column {
        QString uuid;
        QString name;
        QList<Task> tasks; // in board order
    };
    struct Project {
        QString uuid;
        QString name;
        bool shared = false;
        QList<Column> columns;
        QJsonArray members;
    };

    // Installs the routes on fake, which must outlive this board.
    explicit KanbanBoardFake(HttpFake& fake);

    QString addProject(const QString& name, bool shared = false);
    QString addColumn(const QString& projectUuid, const QString& name);
    QString addTask(const QString& columnUuid, const QString& title, const QString& description = QString());

    // The titles of the column's tasks that are not archived, in order.
    QStringList titles(const QString& columnUuid) const;
    Column* column(const QString& uuid);
    Task* task(const QString& uuid);

    // The next request to path gets {"status": "error"} and changes nothing.
    void refuseNext(const QByteArray& path) { refused.insert(path); }
    // The next request to path is applied, its reply held by the HttpFake.
    void holdNext(const QByteArray& path) { heldPaths.insert(path); }

    QList<Project> projects;

private:
    using Handler = std::function<QJsonObject(const QJsonObject& body)>;
    void on(const QByteArray& method, const QByteArray& path, Handler handler);
    Project* projectByDisplayName(const QString& name);
    QString nextUuid(const char* prefix);

    HttpFake& fake;
    QSet<QByteArray> refused;
    QSet<QByteArray> heldPaths;
    int uuids = 0;
};

} // namespace brantel::test
