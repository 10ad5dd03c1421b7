#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "RepoStatusSnapshot.h"

namespace brantel::automation {

// One call of a host action from an Ez program.
struct AutomationHostRequest {
    QString repoPath; // cleaned; never empty when a host function is called
    bool dryRun = false;
    bool confirmed = false;
};

// What a host action gives back to the Ez program. Empty on entry.
struct AutomationHostResult {
    QJsonObject output;
    QString summary;
    QStringList warnings;
    QStringList errors;
};

// True when the action succeeded. The host context is the run's AutomationRunContext (or null);
// fetch and pull use it for the in-place refresh.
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

bool hostRepoStatus(const AutomationHostRequest& request, AutomationHostResult& result, const void* hostContext);
bool hostSyncStatus(const AutomationHostRequest& request, AutomationHostResult& result, const void* hostContext);
// git fetch of the upstream remote ("--all" without one), 60 s; refreshes and re-reads the status after a real fetch.
bool hostSyncFetch(const AutomationHostRequest& request, AutomationHostResult& result, const void* hostContext);
// The guarded action: git pull --ff-only of the upstream remote and branch, 90 s; needs
// `confirmed` unless it is a dry run, which runs no git.
bool hostSyncPullFfOnly(const AutomationHostRequest& request, AutomationHostResult& result, const void* hostContext);
bool hostRemoteList(const AutomationHostRequest& request, AutomationHostResult& result, const void* hostContext);
bool hostBranchList(const AutomationHostRequest& request, AutomationHostResult& result, const void* hostContext);

// The output and summary of a read-only repository action ("repo.status", "sync.status",
// "remote.list", "branch.list") over a status read that succeeded. The branch listing runs git
// and may add a warning. Ez runs and JSON runs share it.
void readRepositoryAction(const QString& actionId, const console::RepoStatusSnapshot& snapshot, QJsonObject& output,
                          QString& summary, QStringList& warnings);

// The bindings with all six functions and the run's repository and flags.
AutomationHostBindings automationHostBindings(const QString& repoPath, bool dryRun, bool confirmed,
                                              const void* hostContext);

} // namespace brantel::automation
