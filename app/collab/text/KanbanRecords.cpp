/*
 * Converts kanban tasks and columns between structs and three JSON shapes: server replies, request
 * bodies and drag payloads. Each shape has its own key names, so a payload written for dragging
 * must be read back by its matching reader and not by the reply reader. Dates leave through one
 * formatter, which writes a null date as empty text. Readers fall back to defaults for missing
 * fields.
 */
#include "KanbanRecords.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace brantel::collab {

namespace {

QString textOf(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Both request bodies are built here, so a field added to this list reaches creation and update
// alike. The uuid, order and archived flag are not part of it; a caller that needs them in a
// request has to supply them separately.
QJsonObject taskFields(const KanbanTask& task, const char* startKey, const char* dueKey) {
    return QJsonObject{{QStringLiteral("title"), task.title},
                       {QStringLiteral("description"), task.description},
                       {QStringLiteral("priority"), task.priority},
                       {QStringLiteral("status"), task.status},
                       {QLatin1String(startKey), kanbanDateText(task.startDate)},
                       {QLatin1String(dueKey), kanbanDateText(task.dueDate)}};
}

} // namespace

QDate readKanbanDate(const QJsonValue& value) {
    const QString text = value.toString();
    // The length test must come first, because at() requires an index inside the text; a value
    // that is no string reads as empty and stops here. Any punctuation separates, so "2024/05/01"
    // passes, while "2024-05-011" fails on its eleventh character.
    if (text.size() < 10 || !text.at(4).isPunct() || !text.at(7).isPunct() || (text.size() > 10 && isDigit(text.at(10))))
        return QDate();
    // These are the zero-based places of the year, month and day digits; 4 and 7 are the
    // separators tested above.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(text.at(i)))
            return QDate();
    // Digits alone do not make a date: "2024-02-30" passes the checks, and QDate turns it into an
    // invalid date.
    return QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
}

QString kanbanDateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

KanbanTask readKanbanTask(const QJsonObject& object) {
    KanbanTask task;
    task.uuid = textOf(object, "uuid");
    task.title = textOf(object, "title");
    task.description = textOf(object, "description");
    task.priority = textOf(object, "priority");
    task.status = textOf(object, "status");
    task.startDate = readKanbanDate(object.value(QLatin1String("start_date")));
    task.dueDate = readKanbanDate(object.value(QLatin1String("due_date")));
    const QJsonValue order = object.value(QLatin1String("task_order"));
    // toInt yields 0 for a number with a fraction too, so 2.5 gives order 0.
    task.order = order.isDouble() ? order.toInt() : 0;
    task.createdBy = textOf(object, "created_by_username");
    task.updatedBy = textOf(object, "updated_by_username");
    // Only the day is kept; the time of day in the reply is dropped, unlike in a column's time
    // stamps.
    task.createdAt = readKanbanDate(object.value(QLatin1String("created_at")));
    task.updatedAt = readKanbanDate(object.value(QLatin1String("updated_at")));
    task.archived = object.value(QLatin1String("archived")).toBool(false);
    return task;
}

KanbanColumn parseKanbanColumn(const QJsonObject& object) {
    KanbanColumn column;
    column.name = textOf(object, "name");
    column.uuid = textOf(object, "uuid");
    const QJsonValue order = object.value(QLatin1String("order"));
    column.order = order.isDouble() ? order.toInt() : 0;
    // An absent key leaves the null QDateTime of a new column, and a text that is not ISO 8601
    // gives an invalid one, so isValid covers both.
    if (object.contains(QLatin1String("created_at")))
        column.createdAt = QDateTime::fromString(textOf(object, "created_at"), Qt::ISODateWithMs);
    if (object.contains(QLatin1String("updated_at")))
        column.updatedAt = QDateTime::fromString(textOf(object, "updated_at"), Qt::ISODateWithMs);
    if (object.contains(QLatin1String("created_by_user_email")))
        column.createdByUserEmail = textOf(object, "created_by_user_email");
    if (object.contains(QLatin1String("created_by_username")))
        column.createdByUsername = textOf(object, "created_by_username");
    return column;
}

QJsonObject kanbanTaskCreateFields(const KanbanTask& task) {
    return taskFields(task, "startDate", "dueDate");
}

QJsonObject kanbanTaskUpdateFields(const KanbanTask& task) {
    return taskFields(task, "start_date", "due_date");
}

QByteArray kanbanTaskDragPayload(const KanbanTask& task, int height) {
    // The keys here are a contract with readKanbanTaskDragPayload and kanbanDragPayloadHeight.
    // Several differ from the server's: "creation_date" for "created_at", "last_modified" for
    // "updated_at", "created_by_user" for "created_by_username". Renaming one on this side only
    // would silently empty that field on drop.
    const QJsonObject payload{{QStringLiteral("title"), task.title},
                              {QStringLiteral("description"), task.description},
                              {QStringLiteral("priority"), task.priority},
                              {QStringLiteral("status"), task.status},
                              {QStringLiteral("start_date"), kanbanDateText(task.startDate)},
                              {QStringLiteral("due_date"), kanbanDateText(task.dueDate)},
                              {QStringLiteral("creation_date"), kanbanDateText(task.createdAt)},
                              {QStringLiteral("created_by_user"), task.createdBy},
                              {QStringLiteral("updated_by_user"), task.updatedBy},
                              {QStringLiteral("task_order"), task.order},
                              {QStringLiteral("last_modified"), kanbanDateText(task.updatedAt)},
                              {QStringLiteral("uuid"), task.uuid},
                              {QStringLiteral("height"), height}};
    return QJsonDocument(payload).toJson(QJsonDocument::Indented);
}

int kanbanDragPayloadHeight(const QByteArray& payload) {
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    // The 10 applies only when no height is given; a "height" that is no number reads as 0.0 and
    // ends as 0 below.
    if (!document.isObject() || !document.object().contains(QLatin1String("height")))
        return 10;
    // A foreign payload may carry any number: kept within what a widget's height can be.
    const double height = document.object().value(QLatin1String("height")).toDouble();
    // The limit is applied before the cast, because converting a double beyond int's range is
    // undefined behaviour. 1e12 gives 16777215, -5 gives 0, and 42.7 is cut to 42.
    return height > 0 ? int(std::min(height, 16777215.0)) : 0;
}

bool readKanbanTaskDragPayload(const QByteArray& payload, int order, KanbanTask* task) {
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    // On failure the caller's task stays untouched. On success it is overwritten entirely, so task
    // must point to a valid object.
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // Payload dates are plain yyyy-MM-dd, so Qt's ISO parser is enough here; the empty text
    // written for a null date comes back as a null date.
    const auto date = [&object](const char* key) {
        return QDate::fromString(textOf(object, key), Qt::ISODate);
    };
    *task = KanbanTask();
    // After the reset above, fields the payload does not carry, such as archived and the cleaned
    // texts, hold defaults and not leftovers from the caller's object.
    task->uuid = textOf(object, "uuid");
    task->title = textOf(object, "title");
    task->description = textOf(object, "description");
    task->priority = textOf(object, "priority");
    task->status = textOf(object, "status");
    task->startDate = date("start_date");
    task->dueDate = date("due_date");
    task->createdAt = date("creation_date");
    task->updatedAt = date("last_modified");
    task->createdBy = textOf(object, "created_by_user");
    task->updatedBy = textOf(object, "updated_by_user");
    // The place comes from the caller, since the payload's own order describes where the card was
    // when the payload was built.
    task->order = order;
    return true;
}

KanbanTask kanbanTaskOfDetails(const QString& title, const QString& description, const QString& priority,
                               const QString& status, const QDate& startDate, const QDate& dueDate) {
    // The six values set here are exactly those taskFields sends. The uuid stays empty, so the
    // result does not say which existing card it belongs to.
    KanbanTask task;
    task.title = title;
    task.description = description;
    task.priority = priority;
    task.status = status;
    task.startDate = startDate;
    task.dueDate = dueDate;
    return task;
}

} // namespace brantel::collab
