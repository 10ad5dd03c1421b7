#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace brantel::collab {

// One card of a kanban board as the collaboration server keeps it. The two cleaned texts are an
// AI suggestion kept with the task; no request reads or writes them.
struct KanbanTask {
    QString uuid;
    QString title;
    QString description;
    QString priority; // free text ("Low", "Medium", "High" offered)
    QString status;   // free text ("To Do", "In Progress", "Done" offered)
    QDate startDate;
    QDate dueDate;
    int order = 0;
    QString createdBy;
    QString updatedBy;
    QDate createdAt;
    QDate updatedAt;
    bool archived = false;
    QString cleanedTitle;
    QString cleanedDescription;

    bool operator==(const KanbanTask&) const = default;
};

// A task holding only the six values the task details form edits.
KanbanTask kanbanTaskOfDetails(const QString& title, const QString& description, const QString& priority,
                               const QString& status, const QDate& startDate, const QDate& dueDate);

// One column of a project's board.
struct KanbanColumn {
    QString name;
    QString uuid;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString createdByUserEmail;
    QString createdByUsername;
    int order = 0;

    bool operator==(const KanbanColumn&) const = default;
};

// The outcome of creating a column: error is set only when a successful reply lacked the column.
struct KanbanColumnResult {
    KanbanColumn column;
    QString error;
    bool ok = false;
};

// A task of a query reply. Every key is read; a missing key or one of another type gives the
// field's default (empty text, null date, 0, false).
KanbanTask readKanbanTask(const QJsonObject& object);

// The date of a task reply: at least ten characters, punctuation at positions 5 and 8, the first
// ten read as year-month-day, a longer text only when its eleventh character is no digit
// ("2024-05-01" and "2024-05-01T09:30:00Z" give 1 May 2024); anything else gives a null date.
QDate readKanbanDate(const QJsonValue& value);
// yyyy-MM-dd, or the empty text for a null date.
QString kanbanDateText(const QDate& date);

// A column object: "name", "uuid" and "order" always read; the time stamps (ISO 8601) and the
// creator only when present.
KanbanColumn parseKanbanColumn(const QJsonObject& object);

// The task's keys of a creation request (camelCase dates) and of an update request (snake_case
// dates), every value a JSON string.
QJsonObject kanbanTaskCreateFields(const KanbanTask& task);
QJsonObject kanbanTaskUpdateFields(const KanbanTask& task);

// The media type of a card moved by drag and drop.
inline constexpr char kanbanDragMediaType[] = "application/json";
// The drag payload of a card: the task's texts, dates as yyyy-MM-dd (empty when null), its order
// and the dragged row's height, in indented JSON. Archived and the cleaned texts stay out.
QByteArray kanbanTaskDragPayload(const KanbanTask& task, int height);
// The placeholder height a payload asks for: its "height" when it is a JSON object holding one,
// otherwise 10.
int kanbanDragPayloadHeight(const QByteArray& payload);
// The task a dropped payload carries, ordered at order; false when the payload is no JSON object.
// A missing key gives an empty text or a null date; "task_order" and "height" are not read.
bool readKanbanTaskDragPayload(const QByteArray& payload, int order, KanbanTask* task);

} // namespace brantel::collab
