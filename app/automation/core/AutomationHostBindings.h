#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace brantel::automation {

// One call of a host action from an Ez program.
struct AutomationHostRequest {
    QString repoPath; // cleaned; never empty when a host function is called
    bool dryRun = false;
    bool confirmed = false;
    // The run's own check, asked while a long action waits (it serves the user interface
    // meanwhile): true when the run was cancelled or ran out of time, and the action must end
    // now. Empty when nothing stops the action.
    std::function<bool()> stopRequested;
};

// What a host action gives back to the Ez program. Empty on entry.
struct AutomationHostResult {
    QJsonObject output;
    QString summary;
    QStringList warnings;
    QStringList errors;
};

// True when the action succeeded. The host context is handed through unchanged: the run's
// AutomationRunContext (or null), which fetch and pull use for the in-place refresh.
using HostActionFunction = bool (*)(const AutomationHostRequest& request, AutomationHostResult& result,
                                    const void* hostContext);

// The six repository actions an Ez run reaches, in the order the session binds them.
struct AutomationHostBindings {
    HostActionFunction repoStatus = nullptr;
    HostActionFunction syncStatus = nullptr;
    HostActionFunction syncFetch = nullptr;
    HostActionFunction syncPullFfOnly = nullptr;
    HostActionFunction remoteList = nullptr;
    HostActionFunction branchList = nullptr;
    QString repoPath;
    bool dryRun = false;
    bool confirmed = false;
    const void* hostContext = nullptr;
    // The repository tree's root: an Ez program may name its repositories without `--yes`.
    QString treeRootPath;
};

} // namespace brantel::automation
