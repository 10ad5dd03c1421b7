/*
 * Holds what the automation handlers share: working out the paths a command applies to, reading
 * its arguments and registering it. A handler first calls automationCommandState, then adds its
 * own warnings and errors to the returned state.
 */
#include "ConsoleAutomationCommands.h"

#include "AutomationDiscovery.h"
#include "AutomationRunStore.h"
#include "ConsoleAutomationSupport.h"

namespace brantel::console {

using namespace automation;

AutomationCommandState automationCommandState(const ConsoleCommandCall& call, const ConsoleAutomationContext& context,
                                              bool discover) {
    AutomationCommandState state;
    // `--repo` is a path here, not a repository name.
    state.repoPath = cleanAutomationPath(call.invocation.optionValue(QStringLiteral("repo"), QString()));
    // The explorer's path is only a fallback, used when the option is absent or cleans to nothing.
    if (state.repoPath.isEmpty() && context.explorerRepoPath)
        state.repoPath = cleanAutomationPath(context.explorerRepoPath());
    if (context.treeRootPath)
        state.treeRootPath = cleanAutomationPath(context.treeRootPath());
    // Discovery comes last because it needs both paths. Handlers that pass false get an empty
    // definitions list.
    if (discover)
        state.definitions = discoverAutomationDefinitions(state.repoPath, state.treeRootPath);
    return state;
}

bool verboseFlag(const ConsoleCommandCall& call) {
    return call.invocation.hasFlag(QStringLiteral("verbose"));
}

QString firstArgument(const ConsoleCommandCall& call) {
    return call.invocation.arguments.isEmpty() ? QString() : call.invocation.arguments.first().trimmed();
}

bool hasIdentity(const AutomationDefinition& definition) {
    return !definition.id.trimmed().isEmpty() || !definition.name.trimmed().isEmpty();
}

void bindAutomationHandler(ConsoleExecutor& executor, const ConsoleAutomationContext& context, const char* name,
                           AutomationHandler handler) {
    // The context is captured by value because the handler outlives this call; whatever its
    // callbacks refer to must live as long as the executor can run them.
    executor.setHandler(QLatin1String(name),
                        [context, handler](const ConsoleCommandCall& call) { return handler(call, context); });
}

void installConsoleAutomationCommands(ConsoleExecutor& executor, const ConsoleAutomationContext& context) {
    installDefinitionCommands(executor, context);
    installRunCommand(executor, context);
    installRunHistoryCommands(executor, context);
    installSchedulerAndOnboardingCommands(executor, context);
}

} // namespace brantel::console
