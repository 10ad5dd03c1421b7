/*
 * Reads, builds and filters the events by which a run asks for approval and records the decision.
 * readPendingApproval flattens a request event into a PendingApproval, filling gaps from the run's
 * id and prompt and from defaults that depend on the action. The event helpers work on plain JSON
 * and return new values, leaving the caller's objects unchanged.
 */
#include "AgentApprovals.h"

#include <QRegularExpression>

#include "AgentIdentifiers.h"
#include "AgentPathRules.h"
#include "AgentRecords.h"

namespace Agentic {

namespace {

// The text of a key, or the fallback when it is absent or not a string.
QString textOr(const QJsonObject& object, const char* key, const QString& fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    // Empty text is still a string and is returned as it is, so callers that need real text test
    // the result for blankness afterwards.
    return value.isString() ? value.toString() : fallback;
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

QString codeFenceFor(const QString& text) {
    static const QRegularExpression backticks(QStringLiteral("`+"));
    qsizetype longest = 0;
    for (QRegularExpressionMatchIterator it = backticks.globalMatch(text); it.hasNext();)
        longest = qMax(longest, it.next().capturedLength());
    // One longer than the longest run of backticks, but at least three: text without any gets 3,
    // text holding a run of 3 gets 4, so nothing inside can close the fence.
    return QString(qMax<qsizetype>(3, longest + 1), QLatin1Char('`'));
}

bool isLiveApprovalAction(const QString& action) {
    return action == QLatin1String(commitCurrentChangesAction) || action == QLatin1String(pushCurrentBranchAction) ||
           action == QLatin1String(stageMissingFilesAction) || action == QLatin1String(unstageAddedFilesAction);
}

QString defaultApprovalArtifactFile(const QString& action) {
    if (action == QLatin1String(commitCurrentChangesAction))
        return QStringLiteral("commit_plan.md");
    if (action == QLatin1String(pushCurrentBranchAction))
        return QStringLiteral("push_plan.md");
    if (action == QLatin1String(stageMissingFilesAction))
        return QStringLiteral("stage_plan.md");
    if (action == QLatin1String(unstageAddedFilesAction))
        return QStringLiteral("unstage_plan.md");
    // Also the answer for an unknown or empty action, which is thereby treated as a patch.
    return QStringLiteral("proposed.patch");
}

PendingApproval readPendingApproval(const QJsonObject& event, const QString& serverRunId, const QString& serverPrompt) {
    const QJsonObject data = serverEventData(event);
    PendingApproval approval;
    approval.run_id = textOr(event, "run_id", serverRunId);
    approval.approval_id = textOr(data, "approval_id", QString::fromLatin1(applyProposedPatchAction));
    approval.action = textOr(data, "action", QString());
    // Without an action, the approval id is tried as one: an id equal to pushCurrentBranchAction
    // makes the action that push, while an id that is no live action leaves the patch action.
    if (isBlank(approval.action))
        approval.action = isLiveApprovalAction(approval.approval_id) ? approval.approval_id
                                                                     : QString::fromLatin1(applyProposedPatchAction);
    approval.source = textOr(data, "source", QStringLiteral("agent_server"));
    approval.original_prompt = textOr(data, "original_prompt", QString()).trimmed();
    if (approval.original_prompt.isEmpty())
        approval.original_prompt = serverPrompt.trimmed();
    approval.commit_message = cleanCommitMessage(textOr(data, "commit_message", QString()));
    approval.proposal_markdown = textOr(data, "proposal_markdown", QString());
    approval.include_untracked = data.value(QLatin1String("include_untracked")).toBool(false);
    approval.paths = jsonStringList(data.value(QLatin1String("paths")).toArray());
    approval.remote = textOr(data, "remote", QString());
    // An absent or non-string key falls through to the next one, but a branch sent as empty text
    // is kept and ends the search.
    approval.branch = textOr(data, "branch", textOr(data, "target_branch", textOr(data, "current_branch", QString())));
    approval.upstream = textOr(data, "upstream", QString());
    approval.repository_state = textOr(data, "repository_state", QString());
    approval.artifact_id = textOr(data, "artifact_id", QString());
    // Must come after the action is settled, because the last fallback picks the file name by
    // action.
    if (isBlank(approval.artifact_id))
        approval.artifact_id = textOr(data, "artifact_filename", defaultApprovalArtifactFile(approval.action));
    return approval;
}

// Uses the field layout that serverEventType and serverEventData read, so events made here pass
// through the same helpers as the server's. An empty timestamp means the current time.
QJsonObject newApprovalEvent(const QString& runId, const QString& type, const QString& message,
                             const QJsonObject& data, const QString& timestamp) {
    return QJsonObject{{"id", QStringLiteral("evt-") + newLowerUuid()},
                       {"run_id", runId},
                       {"type", type},
                       {"timestamp", timestamp.isEmpty() ? currentUtcTimestamp() : timestamp},
                       {"message", message},
                       {"data", data}};
}

QString serverEventType(const QJsonObject& event) {
    return event.value(QLatin1String("type")).toString();
}

QJsonObject serverEventData(const QJsonObject& event) {
    return event.value(QLatin1String("data")).toObject();
}

QJsonArray approvalEventsOf(const QJsonArray& events) {
    QJsonArray approvals;
    for (const QJsonValue& value : events) {
        const QString type = serverEventType(value.toObject());
        if (type == QLatin1String(approvalRequestedType) || type == QLatin1String(approvalReceivedType))
            approvals.append(value);
    }
    return approvals;
}

QJsonObject withOriginalPrompt(const QJsonObject& event, const QString& prompt) {
    const QString trimmed = prompt.trimmed();
    QJsonObject data = serverEventData(event);
    // A blank prompt never erases a recorded one, and a prompt that differs only in outer spaces
    // changes nothing; any other replaces it.
    if (trimmed.isEmpty() || trimmed == data.value(QLatin1String("original_prompt")).toString().trimmed())
        return event;
    data.insert(QStringLiteral("original_prompt"), trimmed);
    // The edited data is a separate copy of the nested object, so it has to be put back for the
    // change to show in the returned event.
    QJsonObject copy = event;
    copy.insert(QStringLiteral("data"), data);
    return copy;
}

} // namespace Agentic
