#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <vector>

#include "RepoStatusSnapshot.h"
#include "Stash.h"

namespace brantel::console {

// One local branch as the console lists it.
struct ConsoleBranchEntry {
    QString name;     // short name
    QString upstream; // short name of its upstream; empty when none
    bool current = false;
};

// One remote as the console lists it.
struct ConsoleRemoteEntry {
    QString name;
    QString url; // trimmed; empty when the remote has none
    bool isDefault = false; // JSON key "default"
};

// "Branches" page: "* main -> origin/main", "  topic", or "No local branches were found.".
QString branchListText(const RepoStatusSnapshot& snapshot, const QList<ConsoleBranchEntry>& branches);
// "Remotes" page: "* origin  <url>" (user-info removed from the URL), or "No remotes are configured.".
QString remoteListText(const RepoStatusSnapshot& snapshot, const QList<ConsoleRemoteEntry>& remotes);
// "Stashes" page: two lines per entry, or "No stash entries were found.".
QString stashListText(const RepoStatusSnapshot& snapshot, const std::vector<explorer::Stash>& stashes);
// One object per entry, every text as stored (UTF-8), empty texts as "" (never null).
QJsonArray stashesToJson(const std::vector<explorer::Stash>& stashes);

} // namespace brantel::console
