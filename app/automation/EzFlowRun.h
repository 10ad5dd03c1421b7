#pragma once

#include <QString>

#include <functional>

#include "AutomationRunRequest.h"

class QWidget;

namespace brantel::automation {

// The run service: the main window installs its dispatcher (`GitMainWindow::runAutomationCommand`)
// here, so that windows below it (the scheduler) can start runs. Empty: none installed.
void installAutomationRunService(AutomationRunner runner);
bool automationRunServiceInstalled();
// Runs the request through the installed service; without one, an outcome that was not accepted.
AutomationRunOutcome runAutomationCommand(const AutomationRunRequest& request);

// The EzFlow panel's Run: hands the saved flow file to the run dispatcher with the trigger
// "ezflow-panel" and reports the outcome in the status bar (when showStatus is given) and a
// message box.
void runEzFlowFromPanel(QWidget* window, const QString& flowPath, const QString& repositoryPath,
                        const AutomationRunner& runner,
                        const std::function<void(const QString&, int)>& showStatus = {});

} // namespace brantel::automation
