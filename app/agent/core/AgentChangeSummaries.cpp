/*
 * Condenses the status snapshot of a run into a flat JSON object of counts and turns such an
 * object into the fixed texts shown with a commit or unstage request. Data goes one way:
 * readCommitStagingSummary builds the object, commitChangeSummaryText words it, and
 * holdsCommitCounts tells whether another object has counts worth wording. The functions share
 * only the key names, so a key renamed in one place has to be renamed in the others.
 */
#include "AgentChangeSummaries.h"

#include <QStringList>

#include "AgentToolResults.h"

namespace Agentic {

namespace {

// Each key has the same name in the snapshot and in the summary, which lets one loop copy them
// all; a key added here reaches the summary but appears in the text only when a placeholder is
// added for it.
const char* const commitCountKeys[] = {"staged_count",    "added_count",    "modified_count",
                                       "deleted_count",   "untracked_count", "conflict_count"};


} // namespace

QJsonObject readCommitStagingSummary(const QJsonObject& toolResults, bool includeUntracked) {
    const QJsonObject snapshot = toolResultOf(toolResults, "repository.get_status_snapshot");
    QJsonObject summary{{"include_untracked", includeUntracked},
                        {"staging_policy", includeUntracked ? QStringLiteral("tracked_and_new_files")
                                                            : QStringLiteral("tracked_changes_only")}};
    for (const char* key : commitCountKeys)
        summary.insert(QLatin1String(key), jsonCountOr(snapshot, key, 0));
    return summary;
}

QString commitChangeSummaryText(const QJsonObject& summary) {
    const bool include = summary.value(QLatin1String("include_untracked")).toBool(false);
    const qint64 added = jsonCountOr(summary, "added_count", 0);
    const qint64 untracked = jsonCountOr(summary, "untracked_count", 0);
    QStringList lines;
    lines << (include ? QStringLiteral("Staging policy: tracked changes and new/untracked files explicitly included.")
                      : QStringLiteral("Staging policy: tracked changes only. New/untracked files are excluded unless "
                                       "explicitly requested."));
    // With no untracked files the suffix is empty and the line reads "0 new/untracked"; with 3 of
    // them and new files left out it reads "3 new/untracked excluded".
    const QString suffix = untracked < 1 ? QString() : include ? QStringLiteral(" included") : QStringLiteral(" excluded");
    lines << QStringLiteral("Change summary: %1 staged, %2 added/new staged, %3 modified, %4 deleted, %5 new/untracked%6, "
                            "%7 conflicts.")
                 .arg(QString::number(jsonCountOr(summary, "staged_count", 0)), QString::number(added),
                      QString::number(jsonCountOr(summary, "modified_count", 0)),
                      QString::number(jsonCountOr(summary, "deleted_count", 0)), QString::number(untracked), suffix,
                      QString::number(jsonCountOr(summary, "conflict_count", 0)));
    // Added files are already in the index, so leaving untracked files out does not keep them out
    // of a commit; they get a warning apart from the untracked ones.
    if (!include && added > 0)
        lines << QStringLiteral("Already-staged new files detected: %1. Approval will stop before committing them unless "
                                "new files were explicitly requested.")
                     .arg(added);
    if (!include && untracked > 0)
        lines << QStringLiteral("New files detected: %1 will not be added to this commit.").arg(untracked);
    return lines.join(QLatin1Char('\n'));
}

QString unstageScopeSummary(const QJsonObject& scope) {
    // The inner call is the fallback of the outer one: a scope with only added_count 2 gives 2,
    // and one with neither key gives 0.
    const qint64 target = jsonCountOr(scope, "target_count", jsonCountOr(scope, "added_count", 0));
    return QStringLiteral("Index change: unstage %1 newly added file(s). No files will be deleted.\n"
                          "Preserved scope: modified tracked files stay staged/untouched; working tree files remain on "
                          "disk.\n"
                          "Current summary: %2 staged, %3 modified, %4 deleted, %5 untracked, %6 conflicts.")
        .arg(QString::number(target), QString::number(jsonCountOr(scope, "staged_count", 0)),
             QString::number(jsonCountOr(scope, "modified_count", 0)), QString::number(jsonCountOr(scope, "deleted_count", 0)),
             QString::number(jsonCountOr(scope, "untracked_count", 0)), QString::number(jsonCountOr(scope, "conflict_count", 0)));
}

// Only the presence of a key matters, so a count of 0 still gives true, while conflict_count on
// its own gives false.
bool holdsCommitCounts(const QJsonObject& data) {
    for (const char* key : {"staged_count", "added_count", "modified_count", "deleted_count", "untracked_count"})
        if (data.contains(QLatin1String(key)))
            return true;
    return false;
}

} // namespace Agentic
