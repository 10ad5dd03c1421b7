#include "EzFlowRun.h"

#include <QDir>

#include "Prompts.h"

namespace brantel::automation {

namespace {

AutomationRunDispatcher& dispatcher() {
    static AutomationRunDispatcher installed;
    return installed;
}

} // namespace

void setAutomationRunDispatcher(AutomationRunDispatcher replacement) {
    dispatcher() = std::move(replacement);
}

AutomationRunOutcome runAutomationCommand(const AutomationRunRequest& request) {
    if (dispatcher())
        return dispatcher()(request);
    AutomationRunOutcome refused;
    refused.errors << QStringLiteral("Automation runs are not available in this build.");
    return refused;
}

void runEzFlowFromPanel(QWidget* window, const QString& flowPath, const QString& repositoryPath,
                        const std::function<void(const QString&, int)>& showStatus) {
    AutomationRunRequest request;
    request.target = flowPath;
    const QString repo = repositoryPath.trimmed();
    request.repoPath = repo.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(repo));
    request.trigger = QStringLiteral("ezflow-panel");
    const AutomationRunOutcome outcome = runAutomationCommand(request);

    QStringList details;
    if (!outcome.text.trimmed().isEmpty())
        details << outcome.text.trimmed();
    if (!outcome.warnings.isEmpty())
        details << QString() << QStringLiteral("Warnings:") << outcome.warnings;
    if (!outcome.errors.isEmpty())
        details << QString() << QStringLiteral("Errors:") << outcome.errors;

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

    // The prompts layer has no informative or detailed text: both follow the message.
    QString text = message;
    if (!outcome.definitionName.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + outcome.definitionName;
    if (!details.isEmpty())
        text += QStringLiteral("\n\n") + details.join(QLatin1Char('\n'));

    if (outcome.ok)
        prompts().message(window,
                          outcome.warnings.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                          QStringLiteral("EzFlow Run"), text);
    else
        prompts().message(window, QMessageBox::Critical, QStringLiteral("EzFlow Run Failed"), text);
}

} // namespace brantel::automation
