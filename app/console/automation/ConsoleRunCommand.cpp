#include "AutomationRunReports.h"
#include "ConsoleAutomationSupport.h"

namespace brantel::console {

using namespace automation;

namespace {

bool runRun(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    AutomationCommandState state = automationCommandState(call, context, false);
    if (call.invocation.arguments.size() > 1)
        state.warnings.append(QStringLiteral("Only the first positional argument is used as the automation target."));
    AutomationRunRequest request;
    request.target = firstArgument(call);
    request.repoPath = state.repoPath;
    request.engine = call.invocation.optionValue(QStringLiteral("engine"), QStringLiteral("auto"));
    request.entry = call.invocation.optionValue(QStringLiteral("entry"), QString()).trimmed();
    request.trigger = QStringLiteral("console");
    request.dryRun = call.invocation.hasFlag(QStringLiteral("dry-run"));
    request.confirmed = call.invocation.hasFlag(QStringLiteral("yes"));
    request.timeoutSec = resolveTimeoutOption(call.invocation, 60, state.warnings);

    if (!context.runAutomation) {
        state.errors.append(QStringLiteral("Automation runs are not available yet; they need the main window."));
        emitCommandResult(call, state.repoPath, QJsonObject(), QString(), state.warnings, state.errors, false);
        return true;
    }
    const AutomationRunOutcome outcome = context.runAutomation(request);
    state.warnings.append(outcome.warnings);
    state.errors.append(outcome.errors);
    QString text = outcome.text;
    if (!outcome.runId.isEmpty() && verboseFlag(call))
        text += QStringLiteral("\n\n") + automationRunLayoutText(outcome.runId);
    emitCommandResult(call, state.repoPath, outcome.data, text, state.warnings, state.errors, outcome.ok);
    return true;
}

} // namespace

void installRunCommand(ConsoleExecutor& executor, const ConsoleAutomationContext& context) {
    bindAutomationHandler(executor, context, "automation run", runRun);
}

} // namespace brantel::console
