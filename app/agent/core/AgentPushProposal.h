#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "AgentRecords.h"

// Whether the analyst's read-only evidence shows a branch that can be pushed, and the push
// proposal built from it: its plan and its approval.requested event. Pure functions; the live
// push re-checks everything against the repository after approval.
namespace Agentic {

struct PushReadiness {
    QString remote;       // the summary's remote, else the remote heads' canonical one, else "origin"
    QString branch;       // the local branch ("HEAD" or "unknown" when there is none)
    QString targetBranch; // the branch on the remote a push updates
    QString upstream;     // remote/branch, or empty
    QString headShort;
    qint32 ahead = 0;
    qint32 behind = 0;
    bool cleanWorktree = false;
    qint32 conflictCount = 0;
    qint32 stagedCount = 0;
    qint32 modifiedCount = 0;
    qint32 deletedCount = 0;
    qint32 untrackedCount = 0;
};

// From repository.get_summary, repository.get_remote_heads and repository.get_status_snapshot;
// a missing tool or key takes its fallback, a count that is not a whole number reads as 0.
PushReadiness readPushReadiness(const QJsonObject& toolResults);
// Detached or unknown branch, no upstream, conflicts, nothing ahead: each that holds, in order.
QStringList pushBlockingReasons(const PushReadiness& readiness);
// A work tree that is not clean, a branch behind its upstream.
QStringList pushWarnings(const PushReadiness& readiness);
// "- Blocked: " lines or the ready line, then "- Warning: " lines; no line feed at the end.
QString pushReadinessMarkdown(const QStringList& blockingReasons, const QStringList& warnings);

// The 23-line push plan, filled in one pass.
QString buildPushPlanMarkdown(const AgentRunResult& result, const PushReadiness& readiness);
// The approval.requested event for "push_current_branch" (branch: the target branch on the
// remote; current_branch: the local one), carrying the result's repository_state.
QJsonObject pushApprovalRequest(const AgentRunResult& result, const QString& prompt, const PushReadiness& readiness);

} // namespace Agentic
