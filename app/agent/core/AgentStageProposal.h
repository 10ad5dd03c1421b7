#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "AgentRecords.h"
#include "AgentWorkflow.h"

// The stage and unstage proposals of in-process runs: the stage scope (what would be added to
// the index and why everything else stays out), its summary, the plans and the
// approval.requested events. Pure functions: the requested scope's inspection of the live
// repository is in app/agent/runtime and hands its states in.
namespace Agentic {

// The snapshot's untracked entries, normalised, empty ones dropped, distinct, in order.
QStringList untrackedPathsOf(const QJsonObject& snapshot);
// Whether the path equals, or lies below, one of the paths (all cleaned; case-sensitive).
bool isCoveredByAnyPath(const QString& path, const QStringList& paths);
// Each text trimmed, blank ones dropped.
QJsonArray toTrimmedJsonArray(const QStringList& texts);

// The untracked paths of the snapshot that are not generated (paths) and those that are
// (excluded_paths), with the snapshot's counts.
QJsonObject buildAutomaticStageScope(const QJsonObject& snapshot);
// The scope of a pasted `git add`: each requested entry's inspected state (in request order,
// one per non-empty distinct entry) puts its cleaned path into one bucket; the snapshot's
// untracked paths that no eligible path covers are excluded_paths.
QJsonObject requestedStageScope(const QJsonObject& snapshot, const QStringList& requested,
                                const QList<RequestedPathState>& inspected);
// The summary lines of a scope or of a stage approval's data, joined by line feeds.
QString stageScopeSummary(const QJsonObject& scope);
// The first 30 non-blank entries, one a line, then "... and %1 more"; the fallback when empty.
QString previewPathList(const QJsonArray& paths, const QString& fallback);
// The stage plan of the scope, filled in one pass.
QString stagePlanMarkdown(const AgentRunResult& result, const QJsonObject& scope);
// The status text that refuses a scope with no paths to stage.
QString stageRefusalText(const QJsonObject& scope);
// The approval.requested event for "stage_missing_files": the scope with the request's keys and
// the state the approval is checked against.
QJsonObject stageApprovalRequest(const AgentRunResult& result, const QString& prompt, const QJsonObject& scope,
                                 const QString& repositoryState);

// The unstage plan of the snapshot's staged new files.
QString unstageProposalMarkdown(const AgentRunResult& result, const QJsonArray& added, const QJsonObject& snapshot);
// The approval.requested event for "unstage_added_files", carrying the result's
// repository_state; an empty object when the run saw no file staged as new.
QJsonObject unstageApprovalRequest(const AgentRunResult& result, const QString& prompt);

} // namespace Agentic
