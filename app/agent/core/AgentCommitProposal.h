#pragma once

#include <QJsonObject>
#include <QString>

#include "AgentRecords.h"

// The commit proposal of an in-process run that asks for a commit: its Markdown plan and its
// approval.requested event. Reads only the run's evidence; pure functions.
namespace Agentic {

// The 24-line plan: the message in a code block tagged text, the staging scope, the style's
// instruction, the answer as rationale and the approval boundary. The fence is one backtick
// longer than the longest run of backticks in the message (three at least), so no message can
// close it early; the placeholders are filled in one pass.
QString commitProposalMarkdown(const AgentRunResult& result, const QString& message, const QJsonObject& summary,
                               const QString& style);

// The approval.requested event for "commit_current_changes": new files included when the prompt
// asks for them, the staging summary's counts, the answer's message or, when it has no usable
// one, a synthesised message in the style, the plan, and the result's repository_state.
QJsonObject commitApprovalRequest(const AgentRunResult& result, const QString& prompt, const QString& style);

} // namespace Agentic
