#pragma once

#include <QList>
#include <QString>

#include "ProjectRecords.h"

namespace brantel::collab {

// The account's projects and a project's members on the collaboration server. Each request makes
// its own ServerClient and waits for the reply in its local event loop (the GUI goes on
// meanwhile). The kanban board keeps one for its life and holds the uuid of the project it shows;
// other users make one per action. GUI thread only.
class ProjectClient {
public:
    // A box says so on failure.
    bool createProject(const QString& name, const QString& description);
    // By name, not uuid; a box says how it went.
    bool deleteProject(const QString& projectName);
    // Replaced by the server's list; a reply without "projects" is a failure with a box.
    const QList<KanbanProject>& fetchProjects();
    // The members of the current project (sent empty when none is set); a failure only logs and
    // leaves the list empty. The failure flag is not touched.
    const QList<KanbanMember>& fetchProjectMembers();

    bool lastRequestFailed() const { return failed; }
    QString currentProjectUuid() const { return currentUuid; }
    void setCurrentProjectUuid(const QString& uuid) { currentUuid = uuid; }

private:
    bool failed = false;
    QList<KanbanProject> projects;
    QList<KanbanMember> members;
    QString currentUuid;
};

} // namespace brantel::collab
