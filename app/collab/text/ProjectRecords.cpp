/*
 * Turns JSON objects into KanbanProject and KanbanMember records. The two readers take each field
 * through text, flag or stamp, so a missing or mistyped key leaves an empty or false value and
 * does not stop the read. Board columns go on to parseKanbanColumn.
 */
#include "ProjectRecords.h"

#include <QJsonArray>
#include <QJsonValue>

namespace brantel::collab {

namespace {

QString text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

// Only a JSON true gives true; 1 or "true" counts as mistyped and gives false.
bool flag(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toBool(false);
}

// An invalid date-time for anything but an ISO 8601 text.
QDateTime stamp(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return {};
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

} // namespace

KanbanProject readKanbanProject(const QJsonObject& object) {
    KanbanProject project;
    project.name = text(object, "name");
    project.description = text(object, "description");
    project.uuid = text(object, "uuid");
    project.archived = flag(object, "archived");
    project.deleted = flag(object, "deleted");
    project.status = text(object, "status");
    const QJsonValue progress = object.value(QLatin1String("progress"));
    // A quoted number such as "0.5" is not a JSON number and gives 0.
    project.progress = progress.isDouble() ? float(progress.toDouble()) : 0.0f;
    project.created_at = stamp(object, "created_at");
    project.updated_at = stamp(object, "updated_at");
    project.is_shared = flag(object, "is_shared");
    // A missing or non-array value loops zero times; a non-object element still reaches
    // parseKanbanColumn, as an empty object.
    for (const QJsonValue& column : object.value(QLatin1String("columns")).toArray())
        project.columns.append(parseKanbanColumn(column.toObject()));
    return project;
}

KanbanMember readKanbanMember(const QJsonObject& object) {
    KanbanMember member;
    member.user_name = text(object, "user_name");
    member.user_email = text(object, "user_email");
    member.role = text(object, "role");
    member.status = text(object, "status");
    member.is_active = flag(object, "is_active");
    member.invitation_date = stamp(object, "invitation_date");
    member.accepted_date = stamp(object, "accepted_date");
    return member;
}

} // namespace brantel::collab
