#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Approval events: the envelope that carries every proposed change and every decision, read
// leniently, and the one pending approval a request is read into. Pure: any thread.
namespace Agentic {

inline constexpr const char* approvalRequestedType = "approval.requested";
inline constexpr const char* approvalReceivedType = "approval.received";

// Keys the desktop adds to the data of its own approval.received events (older readers ignore
// them): "live_action_state" is "running" while the approved action runs and gone once it ran
// (a failed action takes its event out again); "server_submission" is "pending" until the agent
// server took the decision, then "sent".
inline constexpr const char* liveActionStateKey = "live_action_state";
inline constexpr const char* serverSubmissionKey = "server_submission";

inline constexpr const char* commitCurrentChangesAction = "commit_current_changes";
inline constexpr const char* pushCurrentBranchAction = "push_current_branch";
inline constexpr const char* stageMissingFilesAction = "stage_missing_files";
inline constexpr const char* unstageAddedFilesAction = "unstage_added_files";
inline constexpr const char* applyProposedPatchAction = "apply_proposed_patch";

// The four actions applied to the repository after approval; any other id is record-only.
bool isLiveApprovalAction(const QString& action);
// "commit_plan.md", "push_plan.md", "stage_plan.md", "unstage_plan.md"; else "proposed.patch".
QString defaultApprovalArtifactFile(const QString& action);

// The approval a request asks for, as the panel holds it. Every field is written from one
// request; see readPendingApproval for the fallbacks.
struct PendingApproval {
    QString run_id;
    QString approval_id;
    QString action;
    QString source;
    QString original_prompt;
    QString commit_message;
    QString proposal_markdown;
    bool include_untracked = false;
    QStringList paths;
    QString remote;
    QString branch;
    QString upstream;
    QString artifact_id;
    // What the evidence showed of the repository for this action (see commitRepositoryState);
    // an approval whose state no longer matches is refused.
    QString repository_state;

    bool operator==(const PendingApproval&) const = default;
};

// Reads an approval.requested event. A key that is absent or of another JSON type takes its
// fallback (a present empty text is kept): run_id the agent-server run in progress; approval_id
// "apply_proposed_patch"; a blank action the approval_id when that is a live action, else the
// patch; source "agent_server"; a blank original_prompt the server run's prompt (both trimmed);
// commit_message always cleaned; branch target_branch, then current_branch; a blank
// artifact_id artifact_filename, then the action's default artifact file.
PendingApproval readPendingApproval(const QJsonObject& event, const QString& serverRunId, const QString& serverPrompt);

// A new event envelope: id "evt-" and a fresh lower-case UUID, the run id, type, message and
// data, and the timestamp given or, when that is empty, now.
QJsonObject newApprovalEvent(const QString& runId, const QString& type, const QString& message,
                             const QJsonObject& data, const QString& timestamp = QString());

// The event's "type" as text and its "data" as an object (empty when missing or mistyped).
QString serverEventType(const QJsonObject& event);
QJsonObject serverEventData(const QJsonObject& event);
// The approval.requested and approval.received objects of a list of events, in their order.
QJsonArray approvalEventsOf(const QJsonArray& events);
// A copy whose data.original_prompt is the trimmed prompt, when that is not blank and differs
// from the trimmed prompt the event holds; otherwise an unchanged copy.
QJsonObject withOriginalPrompt(const QJsonObject& event, const QString& prompt);

// The fence of a plan's code block around the text: one backtick longer than the longest run of
// backticks in it (three at least), so that nothing inside can close the block early.
QString codeFenceFor(const QString& text);

} // namespace Agentic
