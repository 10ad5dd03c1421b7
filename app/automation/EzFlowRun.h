#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace brantel::automation {

// One automation run request and what came of it, as the run dispatcher deals in them.
struct AutomationRunRequest {
    QString target;   // a definition id or file path
    QString repoPath; // cleaned; may be empty
    QString trigger;  // who asked: "ezflow-panel", ...
};

struct AutomationRunOutcome {
    bool ok = false;
    QString runId;
    QString definitionName;
    QString text;
    QStringList warnings;
    QStringList errors;
};

using AutomationRunDispatcher = std::function<AutomationRunOutcome(const AutomationRunRequest&)>;

// The program's run dispatcher. Until one is installed every run is refused.
AutomationRunOutcome runAutomationCommand(const AutomationRunRequest& request);
void setAutomationRunDispatcher(AutomationRunDispatcher dispatcher);

// The EzFlow panel's Run: runs the saved flow file with the trigger "ezflow-panel" and reports
// the outcome in the status bar (when showStatus is given) and a message box.
void runEzFlowFromPanel(QWidget* window, const QString& flowPath, const QString& repositoryPath,
                        const std::function<void(const QString&, int)>& showStatus = {});

} // namespace brantel::automation
