#pragma once

#include <QString>

#include <functional>

#include "AutomationRunRequest.h"

class QWidget;

namespace brantel::automation {

// The EzFlow panel's Run: hands the saved flow file to the run dispatcher with the trigger
// "ezflow-panel" and reports the outcome in the status bar (when showStatus is given) and a
// message box.
void runEzFlowFromPanel(QWidget* window, const QString& flowPath, const QString& repositoryPath,
                        const AutomationRunner& runner,
                        const std::function<void(const QString&, int)>& showStatus = {});

} // namespace brantel::automation
