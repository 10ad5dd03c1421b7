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
    // The members of the current project (sent empty when none is set); a failure leaves the list
    // empty and says why in lastMembersFailure. The failure flag is not touched.
    const QList<KanbanMember>& fetchProjectMembers();
    // Why the last member fetch failed (the server's message, or the transport's, without the
    // address's user-info); empty after a fetch that succeeded.
    QString lastMembersFailure() const { return membersFailure; }

    bool lastRequestFailed() const { return failed; }
    QString currentProjectUuid() const { return currentUuid; }
    void setCurrentProjectUuid(const QString& uuid) { currentUuid = uuid; }

private:
    bool failed = false;
    QList<KanbanProject> projects;
    QList<KanbanMember> members;
    QString membersFailure;
    QString currentUuid;
};

} // namespace brantel::collab
