#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include "AutomationRunRecord.h"

namespace brantel::automation {

// The "Automation Run" block: the run's fields and one line per step.
QString automationRunHeaderText(const AutomationRunRecord& record);
// The header, the steps' digests under "Interesting Results:", then the run's warnings and errors.
QString automationRunReportText(const AutomationRunRecord& record);
// One-line digests of what a step produced, read from its output by the known output shapes.
QStringList interestingStepResultLines(const AutomationStepRecord& step);
// The first `limit` texts joined by ", ", with ", ..." when more were left out.
QString joinLimited(const QStringList& texts, int limit);
// The trimmed, non-empty texts under `key` of the array's objects, in order.
QStringList collectObjectStrings(const QJsonArray& array, const QString& key);

} // namespace brantel::automation
