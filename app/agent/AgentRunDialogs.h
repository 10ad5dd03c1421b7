#pragma once

#include <QByteArray>
#include <QString>

#include "AgentRecords.h"

class QLabel;
class QWidget;

namespace Agentic {

// "Repository Agent Run Details": the run's overview, one Tools row per tool trace and its whole
// JSON form, with "Copy Evidence Path". Modal, through the prompts layer; changes nothing.
void showAgentRunDetailsDialog(QWidget* parent, const AgentRunResult& run);

// The review of an approval artifact: a patch (the label holds "patch" in any case) as plain
// text, anything else as Markdown with no HTML, no images and no links followed. Sets the
// panel's status line before it runs modally; applies nothing.
void showApprovalArtifactDialog(QWidget* panel, QLabel* panelStatus, const QString& label, const QByteArray& content);

} // namespace Agentic
