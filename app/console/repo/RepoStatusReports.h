#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "RepoStatusSnapshot.h"

#include "AutomationCatalog.h"

namespace brantel::console {

// The reports share the automation reports' dash rule.
using automation::textOrDash;

// The first 8 characters of the trimmed id (all of a shorter one), or "-" when blank.
QString shortCommitId(const QString& id);

// "%1 modified", "%1 added", "%1 deleted", "%1 renamed", "%1 untracked", "%1 conflicts",
// "%1 staged modified", "%1 staged deleted" for the counts above 0, in that order; with none of
// them but tracked changes, "%1 tracked change(s)". Empty means clean (no status entry besides
// ignored files) when the status was read; the one rule for "dirty".
QStringList workingTreeChanges(const RepoStatusSnapshot& snapshot);
// False when the status could not be read: the tree is then neither clean nor dirty.
bool workingTreeKnown(const RepoStatusSnapshot& snapshot);
// Read and without changes.
bool workingTreeClean(const RepoStatusSnapshot& snapshot);
// "Could not read the working-tree status of `%1`: %2" with git's reason; empty when read.
QString workingTreeStatusError(const RepoStatusSnapshot& snapshot);
// The same for the commands that do not report the working tree, empty for a bare repository.
QString workingTreeStatusWarning(const RepoStatusSnapshot& snapshot);
// The phrases joined by ", ", or "clean"; "no work tree", or "status could not be read: %1".
QString workingTreeSummary(const RepoStatusSnapshot& snapshot);

QJsonObject repoStatusToJson(const RepoStatusSnapshot& snapshot);
// "Repo Status" page; verbose adds HEAD, RemoteHEAD, Ahead, Behind, Bytes and RemoteLive.
QString repoStatusText(const RepoStatusSnapshot& snapshot, bool verbose);
// "Sync Status" page.
QString syncStatusText(const RepoStatusSnapshot& snapshot);

} // namespace brantel::console
