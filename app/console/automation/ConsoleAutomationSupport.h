#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "AutomationIr.h"
#include "ConsoleAutomationCommands.h"

namespace brantel::console {

// The start every automation command shares.
struct AutomationCommandState {
    QStringList warnings;
    QStringList errors;
    QString repoPath;
    QString treeRootPath;
    QList<automation::DiscoveredAutomationDefinition> definitions;
};

AutomationCommandState automationCommandState(const ConsoleCommandCall& call, const ConsoleAutomationContext& context,
                                              bool discover);
bool verboseFlag(const ConsoleCommandCall& call);
QString firstArgument(const ConsoleCommandCall& call);
// A definition with a blank id and name is left out of data and text.
bool hasIdentity(const automation::AutomationDefinition& definition);

using AutomationHandler = bool (*)(const ConsoleCommandCall& call, const ConsoleAutomationContext& context);
// Registers the handler under the canonical command name with its own copy of the context.
void bindAutomationHandler(ConsoleExecutor& executor, const ConsoleAutomationContext& context, const char* name,
                           AutomationHandler handler);

void installDefinitionCommands(ConsoleExecutor& executor, const ConsoleAutomationContext& context);
void installRunCommand(ConsoleExecutor& executor, const ConsoleAutomationContext& context);
void installRunHistoryCommands(ConsoleExecutor& executor, const ConsoleAutomationContext& context);
void installSchedulerAndOnboardingCommands(ConsoleExecutor& executor, const ConsoleAutomationContext& context);

} // namespace brantel::console
