/*
 * Holds one run service for the whole process and starts automation runs in two ways: through that
 * service, or through a runner passed in by the caller, as for the EzFlow panel. The panel's way
 * builds the request, calls the runner, and turns the returned outcome into a status message and a
 * message box.
 */
#include "EzFlowRun.h"

#include "AutomationRunStore.h"
#include "Prompts.h"

namespace brantel::automation {

namespace {

// A static inside the function is built on first use, so a service can be installed whatever the
// initialisation order of other sources. It starts empty, which tests as false.
AutomationRunner& installedRunService() {
    static AutomationRunner runner;
    return runner;
}

} // namespace

void installAutomationRunService(AutomationRunner runner) {
    installedRunService() = std::move(runner);
}

bool automationRunServiceInstalled() {
    return bool(installedRunService());
}

AutomationRunOutcome runAutomationCommand(const AutomationRunRequest& request) {
    // A copy: the run pumps events, and the window may install another service meanwhile.
    const AutomationRunner runner = installedRunService();
    // Calling an empty std::function throws, so a default outcome is returned instead.
    return runner ? runner(request) : AutomationRunOutcome();
}

void runEzFlowFromPanel(QWidget* window, const QString& flowPath, const QString& repositoryPath,
                        const AutomationRunner& runner, const std::function<void(const QString&, int)>& showStatus) {
    AutomationRunRequest request;
    request.target = flowPath;
    request.repoPath = cleanAutomationPath(repositoryPath);
    request.trigger = QStringLiteral("ezflow-panel");
    AutomationRunOutcome outcome;
    if (runner)
        outcome = runner(request);
    else
        outcome.errors << QStringLiteral("Automation runs are not available yet; they need the main window.");

    QStringList details;
    if (!outcome.text.trimmed().isEmpty())
        details << outcome.text.trimmed();
    // The empty string becomes a blank line before the heading once the list is joined with
    // newlines.
    if (!outcome.warnings.isEmpty())
        details << QString() << QStringLiteral("Warnings:") << outcome.warnings;
    if (!outcome.errors.isEmpty())
        details << QString() << QStringLiteral("Errors:") << outcome.errors;

    // A failed run shows its first error here; the complete list stays in the details.
    QString message;
    if (outcome.ok)
        message = outcome.runId.trimmed().isEmpty()
                      ? QStringLiteral("EzFlow automation completed successfully.")
                      : QStringLiteral("EzFlow automation completed: %1").arg(outcome.runId);
    else
        message = outcome.errors.isEmpty() ? QStringLiteral("The EzFlow automation could not be run.")
                                           : outcome.errors.first();
    if (showStatus)
        showStatus(message, 8000);

    MessageBoxSpec box;
    // Failure outranks warnings: a failed run that also has warnings is still Critical.
    box.icon = !outcome.ok                   ? QMessageBox::Critical
               : outcome.warnings.isEmpty() ? QMessageBox::Information
                                            : QMessageBox::Warning;
    box.title = outcome.ok ? QStringLiteral("EzFlow Run") : QStringLiteral("EzFlow Run Failed");
    box.text = message;
    if (!outcome.definitionName.trimmed().isEmpty())
        box.informativeText = outcome.definitionName;
    box.detailedText = details.join(QLatin1Char('\n'));
    prompts().messageBox(window, box);
}

} // namespace brantel::automation
