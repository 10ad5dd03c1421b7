/*
 * Words the recorded history of an approval: its title, status, running text, risk, artifact name
 * and commit message. Each function takes the request event and, where the outcome matters, the
 * decision event, with an empty decision object standing for one not yet made. The request's
 * action is first reduced to one of five kinds, and pick then chooses the sentence for that kind.
 * Two readings of the action exist, one for wording and one for the body, and they differ in how
 * they treat empty and unknown names. Everything is computed from the JSON passed in, and nothing
 * is stored.
 */
#include "AgentRecordedApprovals.h"

#include "AgentApprovals.h"

namespace Agentic {

namespace {

// A new kind needs a branch in kindOf, a case and parameter in pick, and a text in each call of
// pick.
enum class Kind { Commit, Push, Unstage, Stage, Patch };

// Patch is the catch-all: an empty or unrecognised action gets the patch wording.
Kind kindOf(const QString& action) {
    if (action == QLatin1String(commitCurrentChangesAction))
        return Kind::Commit;
    if (action == QLatin1String(pushCurrentBranchAction))
        return Kind::Push;
    if (action == QLatin1String(unstageAddedFilesAction))
        return Kind::Unstage;
    if (action == QLatin1String(stageMissingFilesAction))
        return Kind::Stage;
    return Kind::Patch;
}

// Texts per kind, in the order Commit, Push, Unstage, Stage, Patch.
const char* pick(Kind kind, const char* commit, const char* push, const char* unstage, const char* stage,
                 const char* patch) {
    // There is no default label, so a compiler can warn when a new kind is not handled. Patch
    // leaves the switch to share the return below it, which also gives every path a value.
    switch (kind) {
    case Kind::Commit: return commit;
    case Kind::Push: return push;
    case Kind::Unstage: return unstage;
    case Kind::Stage: return stage;
    case Kind::Patch: break;
    }
    return patch;
}

// A missing or malformed "decision" gives an empty object, so a non-empty event without one has no
// approval in it and reads as rejected.
QJsonObject decisionOf(const QJsonObject& decisionEvent) {
    return serverEventData(decisionEvent).value(QLatin1String("decision")).toObject();
}

// Missing, non-text and empty values all come back as an empty text, so callers need a single
// isEmpty test.
QString fieldText(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

} // namespace

QString approvalIdOf(const QJsonObject& event) {
    return fieldText(serverEventData(event), "approval_id");
}

// An empty action counts as missing here and gives way to approval_id.
QString recordedApprovalTextAction(const QJsonObject& request) {
    const QJsonObject data = serverEventData(request);
    const QString action = fieldText(data, "action");
    return action.isEmpty() ? fieldText(data, "approval_id") : action;
}

// The approval_id is used only when action is not a text at all; an empty action is kept, unlike
// in recordedApprovalTextAction. Whatever is not a live action then becomes the patch action, so
// callers never see an unknown name.
QString recordedApprovalBodyAction(const QJsonObject& request) {
    const QJsonObject data = serverEventData(request);
    const QJsonValue action = data.value(QLatin1String("action"));
    const QString named = action.isString() ? action.toString() : fieldText(data, "approval_id");
    return isLiveApprovalAction(named) ? named : QString::fromLatin1(applyProposedPatchAction);
}

// Three states in a fixed order: no decision event is pending, an approved flag of true is
// approved, the rest is rejected. The pending test has to come first, as an empty object would
// otherwise read as rejected.
QString recordedApprovalTitle(const QJsonObject& request, const QJsonObject& decision) {
    const Kind kind = kindOf(recordedApprovalTextAction(request));
    if (decision.isEmpty())
        return QString::fromLatin1(pick(kind, "Commit Approval Pending", "Push Approval Pending",
                                        "Unstage Approval Pending", "Stage Approval Pending",
                                        "Patch Approval Pending"));
    // Only a JSON true approves; a text such as "true" falls back to false.
    if (decisionOf(decision).value(QLatin1String("approved")).toBool(false))
        return QString::fromLatin1(
            pick(kind, "Commit Approved", "Push Approved", "Unstage Approved", "Stage Approved", "Patch Approval Recorded"));
    return QString::fromLatin1(
        pick(kind, "Commit Rejected", "Push Rejected", "Unstage Rejected", "Stage Rejected", "Patch Rejected"));
}

// Follows the same three states as the title, then prefers a sentence naming the recorded result
// over a general one.
QString recordedApprovalStatusText(const QJsonObject& request, const QJsonObject& decision) {
    const Kind kind = kindOf(recordedApprovalTextAction(request));
    if (decision.isEmpty())
        return QString::fromLatin1(pick(kind, "Approval is still pending. No commit has been created.",
                                        "Approval is still pending. No commits have been pushed.",
                                        "Approval is still pending. The Git index has not been changed.",
                                        "Approval is still pending. No approved paths have been staged.",
                                        "Approval is still pending. No patch has been applied."));
    const QJsonObject decided = decisionOf(decision);
    if (!decided.value(QLatin1String("approved")).toBool(false))
        return QString::fromLatin1(pick(kind, "Rejected by user. No files were changed.",
                                        "Rejected by user. No commits were pushed.",
                                        "Rejected by user. The Git index was not changed.",
                                        "Rejected by user. No new files were staged.",
                                        "Rejected by user. No live patch was applied."));
    const QString sha = fieldText(decided, "commit_sha");
    const QString pushed = fieldText(decided, "push_result");
    const QString unstaged = fieldText(decided, "unstage_result");
    const QString staged = fieldText(decided, "stage_result");
    // Kind and result must both match, so a result field belonging to another kind is ignored. The
    // id is shortened for display: a 40-digit one shows its first 12 digits, a shorter one stays
    // whole.
    if (kind == Kind::Commit && !sha.isEmpty())
        return QStringLiteral("Approved by user and committed locally as %1.").arg(sha.left(12));
    if (kind == Kind::Push && !pushed.isEmpty())
        return QStringLiteral("Approved by user and pushed %1.").arg(pushed);
    if (kind == Kind::Unstage && !unstaged.isEmpty())
        return QStringLiteral("Approved by user and unstaged %1.").arg(unstaged);
    if (kind == Kind::Stage && !staged.isEmpty())
        return QStringLiteral("Approved by user and staged %1.").arg(staged);
    // Reached when the approved decision has no result text for its kind, and by every approved
    // patch.
    return QString::fromLatin1(pick(kind, "Approved by user. Commit execution was recorded.",
                                    "Approved by user. Push execution was recorded.",
                                    "Approved by user. Unstage execution was recorded.",
                                    "Approved by user. Stage execution was recorded.",
                                    "Approved by user as record-only. No live patch was applied."));
}

// Covers an approval whose outcome is not recorded yet. The flag separates work in progress from a
// run that ended too early to save its outcome.
QString recordedApprovalRunningText(const QJsonObject& request, bool stillRunning) {
    const Kind kind = kindOf(recordedApprovalTextAction(request));
    if (stillRunning)
        return QString::fromLatin1(pick(kind, "Approved by user. Creating approved local commit...",
                                        "Approved by user. Publishing approved commits after safety checks...",
                                        "Approved by user. Unstaging approved newly added files...",
                                        "Approved by user. Staging approved paths...",
                                        "Approved by user. Recording approval only."));
    // The action may or may not have taken effect, so the first four texts send the user to the
    // place that shows it: repository, remote or index. A patch approval is only recorded, so it
    // has nothing to check.
    return QString::fromLatin1(
        pick(kind, "Approved by user. Brantel ended before the commit's outcome was saved: check the repository.",
             "Approved by user. Brantel ended before the push's outcome was saved: check the remote.",
             "Approved by user. Brantel ended before the unstage's outcome was saved: check the index.",
             "Approved by user. Brantel ended before the stage's outcome was saved: check the index.",
             "Approved by user as record-only. No live patch was applied."));
}

// Takes the event's data object, not the event. A name of blanks counts as missing; the default is
// then looked up by action, or by approval_id when the action is empty.
QString approvalArtifactFileName(const QJsonObject& data) {
    const QString named = fieldText(data, "artifact_filename").trimmed();
    if (!named.isEmpty())
        return named;
    const QString action = fieldText(data, "action");
    return defaultApprovalArtifactFile(action.isEmpty() ? fieldText(data, "approval_id") : action);
}

QString recordedCommitMessage(const QJsonObject& request, const QJsonObject& decision) {
    const QString decided = fieldText(decisionOf(decision), "commit_message").trimmed();
    // The message stored with the decision wins over the proposed one. A blank one falls through
    // to the request, and the result is empty when neither has a text.
    if (!decision.isEmpty() && !decided.isEmpty())
        return decided;
    return fieldText(serverEventData(request), "commit_message").trimmed();
}

// A recorded risk is returned unchanged, even when empty; only a missing or non-text one is
// derived. The body action is used for that, so an action that is not live is first replaced by
// the patch action. Unstage and stage share one text because both change only the index.
QString recordedApprovalRisk(const QJsonObject& request) {
    const QJsonValue risk = serverEventData(request).value(QLatin1String("risk"));
    if (risk.isString())
        return risk.toString();
    return QString::fromLatin1(pick(kindOf(recordedApprovalBodyAction(request)), "live_repository_commit",
                                    "live_repository_push", "live_repository_index_mutation",
                                    "live_repository_index_mutation", "live_repository_mutation"));
}

} // namespace Agentic
