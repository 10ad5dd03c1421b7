#pragma once

#include <QString>

#include "AutomationIr.h"

namespace brantel::automation {

// "info", "warning"; every other value "error".
QString automationSeverityName(qint32 severity);

// The "Automation Definition" report.
QString automationDefinitionText(const AutomationDefinition& definition);
// The "Validation" report.
QString automationValidationText(const AutomationValidation& validation);

} // namespace brantel::automation
