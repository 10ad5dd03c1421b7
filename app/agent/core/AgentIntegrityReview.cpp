/*
 * Condenses the results of four earlier tools into warnings, recommendations, findings and a
 * one-line summary by fixed tests, without running anything itself. The counts and flags are read
 * first; the tests then append to the three lists, so their order is the order of the entries in
 * the report. The fallback recommendation has to stay the last test, because it depends on what
 * the others have added.
 */
#include "AgentIntegrityReview.h"

#include <QJsonArray>

#include "AgentToolResults.h"

namespace Agentic {

namespace {

QJsonObject finding(const char* severity, const char* title, const QString& detail) {
    return QJsonObject{{"severity", QLatin1String(severity)}, {"title", QLatin1String(title)}, {"detail", detail}};
}

} // namespace

QJsonObject executeRepositoryIntegrityReview(const QJsonObject& toolResults) {
    const QJsonObject summary = toolResultOf(toolResults, "repository.get_summary");
    const QJsonObject status = toolResultOf(toolResults, "repository.get_status_snapshot");
    const qint64 ahead = jsonCountOf(summary, "ahead");
    const qint64 behind = jsonCountOf(summary, "behind");
    // The type is tested because toString alone would turn a missing or mistyped label into empty
    // text, and the summary would then begin with a bare semicolon.
    const QJsonValue syncValue = summary.value(QLatin1String("sync_label"));
    const QString syncLabel = syncValue.isString() ? syncValue.toString() : QStringLiteral("Sync state unknown");
    const qint64 conflicts = jsonCountOf(status, "conflict_count");
    const qint64 untracked = jsonCountOf(status, "untracked_count");
    const qint64 modified = jsonCountOf(status, "modified_count");
    // Without a status result the flag is false, so absent evidence is reported as a tree that
    // needs review and not as a clean one.
    const bool clean = status.value(QLatin1String("clean_worktree")).toBool(false);
    const QString remoteError =
        toolResultOf(toolResults, "repository.get_remote_heads").value(QLatin1String("remote_error")).toString().trimmed();
    const bool truncated =
        toolResultOf(toolResults, "repository.get_live_diff").value(QLatin1String("truncated")).toBool(false);

    QJsonArray warnings, recommendations, findings;
    // The error was trimmed when read, so one made only of white space counts as no error.
    if (!remoteError.isEmpty()) {
        warnings.append(QStringLiteral("Remote head evidence is unavailable: %1").arg(remoteError));
        recommendations.append(
            QStringLiteral("Verify remote connectivity and credentials before relying on remote comparisons."));
    }
    if (conflicts > 0) {
        warnings.append(QStringLiteral("%1 conflict file(s) detected in the working tree.").arg(conflicts));
        recommendations.append(QStringLiteral("Resolve conflicts before synchronization or further review."));
    }
    if (untracked > 0)
        recommendations.append(
            QStringLiteral("Review untracked files before assuming the repository is ready to publish."));
    if (ahead > 0) {
        findings.append(finding("info", "Repository has unpublished commits",
                                QStringLiteral("Branch is ahead by %1 commit(s).").arg(ahead)));
        recommendations.append(QStringLiteral("Push local commits when branch policy allows."));
    }
    if (behind > 0) {
        findings.append(finding("warning", "Repository is behind remote",
                                QStringLiteral("Branch is behind by %1 commit(s).").arg(behind)));
        recommendations.append(QStringLiteral("Fetch or pull upstream changes after reviewing branch policy."));
    }
    // Comes on top of the two findings above and does not replace them: ahead 2 and behind 3 give
    // an info, a warning and a danger entry.
    if (ahead > 0 && behind > 0)
        findings.append(finding("danger", "Local and remote histories diverged", QStringLiteral("The branch is both ahead and behind.")));
    if (clean)
        findings.append(finding("success", "Working tree is clean",
                                QStringLiteral("No changed paths were detected by the read-only status snapshot.")));
    else
        findings.append(finding("warning", "Working tree needs review",
                                QStringLiteral("%1 modified, %2 untracked, %3 conflict(s).")
                                    .arg(modified)
                                    .arg(untracked)
                                    .arg(conflicts)));
    if (truncated)
        warnings.append(QStringLiteral("The live diff evidence was truncated for prompt safety."));
    // Only these two lists are tested. A truncated diff alone leaves a warning and so suppresses
    // this line, although it brings no recommendation of its own.
    if (warnings.isEmpty() && recommendations.isEmpty())
        recommendations.append(
            QStringLiteral("Repository evidence looks healthy. Continue normal work or monitor as needed."));
    // Both texts go into a single arg call, so a "%2" inside the sync label is not taken for a
    // placeholder. With no tool results at all the summary reads "Sync state unknown; working tree
    // needs review".
    return QJsonObject{{"warnings", warnings},
                       {"recommendations", recommendations},
                       {"findings", findings},
                       {"summary", QStringLiteral("%1; working tree %2")
                                       .arg(syncLabel, clean ? QStringLiteral("clean") : QStringLiteral("needs review"))}};
}

} // namespace Agentic
