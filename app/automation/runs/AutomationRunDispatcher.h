#pragma once

#include <QString>

#include "AutomationIr.h"
#include "AutomationRunContext.h"
#include "AutomationRunRequest.h"

namespace brantel::automation {

// Every automation run goes through here: finds the definition or Ez source the request names,
// chooses the engine, refuses what cannot run, creates the run and its bundle, runs it to its
// end on the calling (GUI) thread and settles it. Synchronous; the engines keep events flowing.
AutomationRunOutcome dispatchAutomationRun(const AutomationRunContext& context, const AutomationRunRequest& request);

// The definition an Ez source file stands for: id from its base name, entry "MAIN" by default.
AutomationDefinition implicitEzSourceDefinition(const QString& sourcePath, const QString& entry);
// Letters, digits, "_", "-" and "." lower-cased; any other run of characters one "-"; trailing
// "-" dropped; "automation-ez-run" when nothing is left.
QString automationIdFromFileName(const QString& text);

} // namespace brantel::automation
