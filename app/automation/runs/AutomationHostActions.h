#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "AutomationHostBindings.h"
#include "RepoStatusSnapshot.h"

namespace brantel::automation {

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
