#pragma once

#include <QJsonObject>
#include <QString>

// The texts of a recorded approval card: what a saved run proposed and how the user decided, read
// from its approval.requested event and its approval.received event (an empty object when the
// request was never decided). Lenient: a missing or mistyped field reads as empty text or false.
// Pure: any thread.
namespace Agentic {

// The action the texts name: data.action as text, or data.approval_id when that is empty.
QString recordedApprovalTextAction(const QJsonObject& request);
// The action the card's body shows: data.action when it is a JSON string (so "" is the patch
// action), else data.approval_id when that is a live action, else "apply_proposed_patch"; any
// action outside the four live ones is the patch action.
QString recordedApprovalBodyAction(const QJsonObject& request);

// "Commit Approved", "Push Rejected", "Stage Approval Pending", "Patch Approval Recorded", ...
QString recordedApprovalTitle(const QJsonObject& request, const QJsonObject& decision);
// The pending or rejected sentence, or the result the approval carries ("... committed locally as
// <12 characters>.").
QString recordedApprovalStatusText(const QJsonObject& request, const QJsonObject& decision);
// The sentence of an approval whose action was running when its decision was last saved: still
// running in this process, or cut off by the end of the program before its outcome was saved.
QString recordedApprovalRunningText(const QJsonObject& request, bool stillRunning);
// data.artifact_filename trimmed, else the action's plan file ("proposed.patch" for a patch).
QString approvalArtifactFileName(const QJsonObject& data);
// The decision's commit message, trimmed, when not empty; else the request's, trimmed.
QString recordedCommitMessage(const QJsonObject& request, const QJsonObject& decision);
// data.approval_id as text, unchanged.
QString approvalIdOf(const QJsonObject& event);
// data.risk when it is a JSON string (even empty), else the body action's default risk.
QString recordedApprovalRisk(const QJsonObject& request);

} // namespace Agentic
