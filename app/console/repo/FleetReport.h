#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "RepoStatusSnapshot.h"

namespace brantel::console {

// One repository of a fleet command.
struct FleetRepoEntry {
    bool ok = false; // collectRepositoryStatus succeeded
    RepoStatusSnapshot snapshot;
    QStringList warnings;
    QStringList errors;
};

// "dirty", "ahead", "behind", "offline", "conflicts" as they apply, in that order, or "clean".
QStringList repoStatusBadges(const RepoStatusSnapshot& snapshot);

// The fleet page: header, counts over the shown entries, one row per shown entry.
QString fleetStatusText(const QString& title, const QString& rootPath, const QList<FleetRepoEntry>& shown,
                        const QStringList& filters, int total, bool verbose);

} // namespace brantel::console
