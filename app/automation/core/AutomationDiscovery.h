#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "AutomationIr.h"

namespace brantel::automation {

QStringList automationSearchRoots(const QString& selectedRepoPath, const QString& treeRootPath);
// Every definition file under the search roots, loaded, valid or not. Within one root the files
// come in path order.
QList<DiscoveredAutomationDefinition> discoverAutomationDefinitions(const QString& selectedRepoPath,
                                                                    const QString& treeRootPath);
// ".flow" through the EzFlow import, anything else as IR JSON.
bool loadAutomationDefinitionFromPath(const QString& path, AutomationDefinition& definition,
                                      AutomationValidation& validation);
const DiscoveredAutomationDefinition* findDiscoveredDefinition(const QList<DiscoveredAutomationDefinition>& definitions,
                                                               const QString& id);
// "Definition id `%1` is declared by %2 discovered files; using `%3`." when more than one
// discovered file declares the id a lookup finds; empty otherwise.
QString duplicateDefinitionIdWarning(const QList<DiscoveredAutomationDefinition>& definitions, const QString& id);

qint32 countValidDefinitions(const QList<DiscoveredAutomationDefinition>& definitions);
qint32 countInvalidDefinitions(const QList<DiscoveredAutomationDefinition>& definitions);
QJsonArray discoveredDefinitionsToJson(const QList<DiscoveredAutomationDefinition>& definitions);
QJsonObject automationStatusJson(const QList<DiscoveredAutomationDefinition>& definitions,
                                 const QString& selectedRepoPath, const QString& treeRootPath);
QString automationDefinitionsText(const QList<DiscoveredAutomationDefinition>& definitions,
                                  const QString& selectedRepoPath, const QString& treeRootPath);

} // namespace brantel::automation
