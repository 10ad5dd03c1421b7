#pragma once

#include <QString>

#include "AutomationIr.h"

namespace brantel::automation {

// Reads an EzFlow file for conversion into a definition. The file checks give their messages;
// the conversion itself is not built yet, so a readable scene ends with an error saying so.
bool loadEzFlowDefinition(const QString& path, AutomationDefinition& definition, AutomationValidation& validation);
// Converting a definition into a scene is not built yet: refused with an error, nothing written.
bool writeEzFlowFile(const AutomationDefinition& definition, const QString& path, AutomationValidation& validation);

// "<base>.automation.flow" beside the source (or the definition's file), else in the current
// folder by the definition id ("workflow" when blank).
QString defaultEzFlowExportPath(const AutomationDefinition& definition, const QString& sourcePath);
// "<base>.automation.json" beside the EzFlow file.
QString defaultAutomationImportPath(const QString& ezFlowPath, const AutomationDefinition& definition);

} // namespace brantel::automation
