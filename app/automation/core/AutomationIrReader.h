#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "AutomationIr.h"

namespace brantel::automation {

// Definition files beyond this size are refused: discovery reads every file of a cloned
// repository on each command.
constexpr qint64 maxAutomationDefinitionFileBytes = 16 * 1024 * 1024;

// Reads and parses one file. On a file problem (missing, too large, unreadable, not JSON, not an
// object) the definition is left as given and the result is false.
bool loadAutomationDefinitionFile(const QString& path, AutomationDefinition& definition,
                                  AutomationValidation& validation);

// Replaces the definition with the one read from the root; true when the validation as a whole
// (earlier messages included) holds no error.
bool parseAutomationDefinition(const QJsonObject& root, AutomationDefinition& definition,
                               AutomationValidation& validation);

// Element readers: true when the element is accepted into its list.
bool parseAutomationPortSpec(const QJsonValue& value, AutomationPortSpec& port, AutomationValidation& validation,
                             const QString& field);
bool parseAutomationNode(const QJsonValue& value, AutomationNode& node, AutomationValidation& validation,
                         const QString& field);
bool parseAutomationConnection(const QJsonValue& value, AutomationConnection& connection,
                               AutomationValidation& validation, const QString& field);
AutomationPolicies parseAutomationPolicies(const QJsonObject& object, AutomationValidation& validation);
AutomationOutputs parseAutomationOutputs(const QJsonObject& object);

// A JSON number that is a whole number within the signed 32-bit range.
bool wholeInt32(const QJsonValue& value, qint32& out);

} // namespace brantel::automation
