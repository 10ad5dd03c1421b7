#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include "AutomationRunHistory.h"

namespace brantel::automation {

QString automationRunLayoutText(const QString& runId);
// emptyText replaces "No automation runs have been recorded yet." for an empty list.
QString automationRunsText(const QList<AutomationRunSummary>& runs, const QString& emptyText = QString());
QString automationTraceText(const AutomationRunInspection& inspection, bool verbose);
QString joinWithChar(const QStringList& texts, QChar separator);

} // namespace brantel::automation
