#pragma once

#include <QJsonObject>
#include <QString>

// What a commit or unstage request will take, condensed from the analyst's status snapshot into
// counts, and the short fixed texts the plans and approval cards show of them. Pure functions.
namespace Agentic {

// {"include_untracked", "staging_policy", "staged_count", "added_count", "modified_count",
// "deleted_count", "untracked_count", "conflict_count"}: the counts are the status snapshot's
// (0 when the snapshot or a count is missing or not a whole number); the policy is
// "tracked_and_new_files" with new files included, else "tracked_changes_only".
QJsonObject readCommitStagingSummary(const QJsonObject& toolResults, bool includeUntracked);

// The policy line, the counts line and, without new files, the warnings for already-staged and
// untracked new files; joined by line feeds. Reads only the summary's keys, so an approval
// event's data object gives the same text.
QString commitChangeSummaryText(const QJsonObject& summary);
// Whether an approval's data carries any of the five counts a commit card summarises.
bool holdsCommitCounts(const QJsonObject& data);

// The three lines of an unstage request: the target count (target_count, else added_count),
// what is preserved and the current counts.
QString unstageScopeSummary(const QJsonObject& scope);

} // namespace Agentic
