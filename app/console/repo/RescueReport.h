#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "RescueState.h"

namespace brantel::console {

// The rescue command lines that apply, in the fixed order abort-rebase, abort-cherry-pick,
// "rescue undo-last-merge --dry-run".
QStringList rescueActions(const RescueState& state);
// "Rescue Status" page.
QString rescueStatusText(const RescueState& state);
QJsonObject rescueStateToJson(const RescueState& state);

} // namespace brantel::console
