#pragma once

#include <QString>

#include "AutomationHostActions.h"
#include "AutomationRunRecord.h"

namespace brantel::automation {

// Runs an Ez source's entry on the Ez virtual machine inside a started run. The Ez session
// runner is not part of this build yet: the run gets a failed compile step saying so, and the
// call returns true (the session was handled; the outcome is in the record).
bool runEzAutomationSession(const QString& sourcePath, const QString& entry, AutomationRunRecord& record,
                            const AutomationHostBindings& bindings, QString& error);

} // namespace brantel::automation
