#pragma once

#include <QJsonObject>
#include <QString>

#include "AutomationIr.h"

namespace brantel::automation {

// The scene of a definition: one definition node, Start, one action node per IR node and End,
// left to right. Warnings for nodes and connections that cannot be exported go into validation.
QJsonObject exportAutomationIrToEzFlow(const AutomationDefinition& definition, AutomationValidation& validation);
// Exports and writes the scene; nothing is written when validation holds an error. The file is
// replaced in one step, so a failed write leaves the previous file whole.
bool writeEzFlowFile(const AutomationDefinition& definition, const QString& path, AutomationValidation& validation);

// Reads an EzFlow file into a definition; true when it was read, converted and validation holds
// no error. A file that cannot be read leaves the definition untouched.
bool loadEzFlowDefinition(const QString& path, AutomationDefinition& definition, AutomationValidation& validation);
// Converts a scene root into a definition and checks it with the IR's own parser.
bool importEzFlowToAutomationIr(const QJsonObject& root, AutomationDefinition& definition,
                                AutomationValidation& validation, const QString& sourcePath);

// "<base>.automation.flow" beside the source (or the definition's file), else in the current
// folder by the definition id ("workflow" when blank).
QString defaultEzFlowExportPath(const AutomationDefinition& definition, const QString& sourcePath);
// "<base>.automation.json" beside the EzFlow file.
QString defaultAutomationImportPath(const QString& ezFlowPath, const AutomationDefinition& definition);
// The definition id a file name gives: blanks become "-", "workflow" when nothing is left.
QString automationIdFromPath(const QString& path);
// The display name of an id: "-" and "_" become blanks, "Workflow" when nothing is left.
QString automationNameFromId(const QString& id);
// The complete base name less a trailing ".automation", trimmed; "workflow" when blank.
QString automationImportBaseName(const QString& path);

// A node's config text as an object; empty (with a warning under field) when it is not one.
QJsonObject parseConfigJsonText(const QString& text, AutomationValidation& validation, const QString& field);

} // namespace brantel::automation
