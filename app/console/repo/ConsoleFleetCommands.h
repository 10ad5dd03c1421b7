#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include "ConsoleExecutor.h"
#include "ConsoleInput.h"
#include "ConsoleRepoSupport.h"
#include "FleetReport.h"

namespace brantel::console {

// "dirty", "clean", "ahead", "behind", "offline", "conflicts": those whose switch is given, in
// that fixed order.
QStringList fleetFilterKeys(const ConsoleInvocation& invocation);
// True without filter switches; else only when every given filter holds.
bool matchesFleetFilters(const RepoStatusSnapshot& snapshot, const ConsoleInvocation& invocation);
// {"dirty", "ahead", "behind", "offline", "conflicts", "errors"} counted over the entries;
// an entry whose status was not collected counts only under "errors".
QJsonObject fleetSummaryJson(const QList<FleetRepoEntry>& entries);
QJsonArray fleetEntriesToJson(const QList<FleetRepoEntry>& entries);

// `fleet status`, `fleet find` and `fleet fetch`, one repository after another.
void installConsoleFleetCommands(ConsoleExecutor& executor, const ConsoleRepositoryContext& context);

} // namespace brantel::console
