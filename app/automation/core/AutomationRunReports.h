#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include "AutomationRunHistory.h"

namespace brantel::automation {

QString automationRunLayoutText(const QString& runId);
QString automationRunsText(const QList<AutomationRunSummary>& runs);
QString automationTraceText(const AutomationRunInspection& inspection, bool verbose);
QString joinWithChar(const QStringList& texts, QChar separator);

} // namespace brantel::automation
