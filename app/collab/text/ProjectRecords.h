#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "KanbanRecords.h"

namespace brantel::collab {

// One project of the account on the collaboration server. is_shared is true for a project that
// another account shared with this one.
struct KanbanProject {
    QString name;
    QString description;
    QString uuid;
    bool archived = false;
    bool deleted = false;
    QString status;
    float progress = 0;
    QDateTime created_at;
    QDateTime updated_at;
    bool is_shared = false;
    QList<KanbanColumn> columns;

    bool operator==(const KanbanProject&) const = default;
};

// One member of a project; status "Pending" marks an invitation not answered yet.
struct KanbanMember {
    QString user_name;
    QString user_email;
    QString role;
    QString status;
    bool is_active = false;
    QDateTime invitation_date;
    QDateTime accepted_date;

    bool operator==(const KanbanMember&) const = default;
};

// A project object of "/api/projects/query_all": a missing or mistyped key gives the field's
// default; "progress" must be a JSON number; the time stamps are ISO 8601 texts.
KanbanProject readKanbanProject(const QJsonObject& object);
// A member object of "/api/kanban/members"; "accepted_date" is read only when it is a text.
KanbanMember readKanbanMember(const QJsonObject& object);

} // namespace brantel::collab
