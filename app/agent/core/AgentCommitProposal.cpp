/*
 * Turns a finished run into a request to approve a commit. commitApprovalRequest decides from the
 * prompt whether new files are included, settles the message, and passes both to
 * commitProposalMarkdown for the readable plan. One summary object feeds the plan and the event
 * data, so the text a user reads and the counts beside it agree. Nothing is committed here; the
 * result is only an event.
 */
#include "AgentCommitProposal.h"

#include "AgentApprovals.h"
#include "AgentChangeSummaries.h"
#include "AgentCommitMessage.h"
#include "AgentIntent.h"
#include "AgentPolicy.h"

namespace Agentic {

QString commitProposalMarkdown(const AgentRunResult& result, const QString& message, const QJsonObject& summary,
                               const QString& style) {
    const QString rationale = result.answer_markdown.trimmed();
    const bool include = summary.value(QLatin1String("include_untracked")).toBool(false);
    // The fence is measured on the message alone, since the message is the only text placed inside
    // the code block; the same value opens and closes it.
    const QString fence = codeFenceFor(message);
    return QStringLiteral("# Commit Proposal\n\n## Proposed Commit Message\n\n%1text\n%2\n%1\n\n## Staging Scope\n\n%3\n\n"
                          "## Commit Message Style\n\n%4\n\n## Agent Rationale\n\n%5\n\n## Approval Boundary\n\n"
                          "- Native Direct did not commit anything.\n"
                          "- If approved, Brantel Desktop will %6 with fixed Git arguments and create the commit "
                          "locally.\n")
        .arg(fence, message, commitChangeSummaryText(summary), agentCommitStyleInstruction(style),
             rationale.isEmpty() ? QStringLiteral("The native agent did not return additional rationale.") : rationale,
             include ? QStringLiteral("stage tracked changes and explicitly included new files")
                     : QStringLiteral("stage tracked changes only"));
}

QJsonObject commitApprovalRequest(const AgentRunResult& result, const QString& prompt, const QString& style) {
    const bool includeUntracked = requestIncludesUntrackedFiles(prompt);
    const QJsonObject summary = readCommitStagingSummary(result.tool_results, includeUntracked);
    QString message = commitMessageFromAnswer(result.answer_markdown);
    // The message has to be final before the event data is built, because it goes both into
    // commit_message and into the plan's code block.
    if (isUnusableCommitMessage(message))
        message = synthesizeCommitMessage(result.tool_results, style, includeUntracked);
    QJsonObject data{{"approval_id", "commit_current_changes"},
                     {"action", "commit_current_changes"},
                     {"source", "native_direct"},
                     {"artifact_filename", "Native Direct commit proposal"},
                     {"original_prompt", prompt},
                     {"commit_message", message},
                     {"proposal_markdown", commitProposalMarkdown(result, message, summary, style)},
                     {"risk", "live_repository_commit"},
                     {"repository_state", result.repository_state}};
    // The summary is laid flat into the data, where commitChangeSummaryText and holdsCommitCounts
    // look for its keys. None of them equals a key set above, so insert replaces nothing.
    for (auto it = summary.begin(); it != summary.end(); ++it)
        data.insert(it.key(), it.value());
    return newApprovalEvent(result.run.id, QStringLiteral("approval.requested"),
                            QStringLiteral("Review the proposed commit before creating it."), data);
}

} // namespace Agentic
