/*
 * Turns repository snapshots that were collected beforehand into badges and into the text page of
 * a fleet command. The page passes over the shown entries twice: once to count, because the
 * summary stands above the rows, and once to write the rows. An entry that failed counts only as
 * an error, and its row gives the reasons instead of badges.
 */
#include "FleetReport.h"

#include "RepoStatusReports.h"

namespace brantel::console {

QStringList repoStatusBadges(const RepoStatusSnapshot& snapshot)
{
    QStringList badges;
    // Tested first, so that a working tree that could not be read is not taken for an unchanged
    // one.
    if (!workingTreeKnown(snapshot))
        badges.append(QStringLiteral("unknown"));
    else if (!workingTreeChanges(snapshot).isEmpty())
        badges.append(QStringLiteral("dirty"));
    if (snapshot.ahead > 0)
        badges.append(QStringLiteral("ahead"));
    if (snapshot.behind > 0)
        badges.append(QStringLiteral("behind"));
    // Needs a configured remote: a purely local repository is not offline.
    if (snapshot.remote_configured && !snapshot.live_remote_accessible)
        badges.append(QStringLiteral("offline"));
    if (snapshot.conflicts > 0)
        badges.append(QStringLiteral("conflicts"));
    // Means that no other badge applies: an unchanged tree one commit ahead is "ahead", not
    // "clean".
    if (badges.isEmpty())
        badges.append(QStringLiteral("clean"));
    return badges;
}

QString fleetStatusText(const QString& title, const QString& rootPath, const QList<FleetRepoEntry>& shown,
                        const QStringList& filters, int total, bool verbose)
{
    int dirty = 0, ahead = 0, behind = 0, offline = 0, conflicts = 0, errors = 0;
    // The counts overlap: a repository with changed files and two commits ahead adds one to dirty
    // and one to ahead.
    for (const FleetRepoEntry& entry : shown) {
        if (!entry.ok) {
            ++errors;
            continue;
        }
        const RepoStatusSnapshot& s = entry.snapshot;
        dirty += workingTreeChanges(s).isEmpty() ? 0 : 1;
        ahead += s.ahead > 0 ? 1 : 0;
        behind += s.behind > 0 ? 1 : 0;
        offline += s.remote_configured && !s.live_remote_accessible ? 1 : 0;
        conflicts += s.conflicts > 0 ? 1 : 0;
    }

    QStringList lines{
        title,
        QString(title.size(), QLatin1Char('=')),
        QStringLiteral("Root    : ") + textOrDash(rootPath),
        QStringLiteral("Repos   : %1 shown / %2 total").arg(shown.size()).arg(total),
        QStringLiteral("Filters : ") + (filters.isEmpty() ? QStringLiteral("none") : filters.join(QStringLiteral(", "))),
        QStringLiteral("Summary : %1 dirty, %2 ahead, %3 behind, %4 offline, %5 conflicts, %6 errors")
            .arg(dirty)
            .arg(ahead)
            .arg(behind)
            .arg(offline)
            .arg(conflicts)
            .arg(errors),
    };
    if (shown.isEmpty())
        lines.append(QStringLiteral("No repositories matched the current fleet selection."));
    for (const FleetRepoEntry& entry : shown) {
        const RepoStatusSnapshot& s = entry.snapshot;
        if (!entry.ok) {
            const QString reasons =
                entry.errors.isEmpty() ? QStringLiteral("Unknown error") : entry.errors.join(QStringLiteral(" | "));
            lines.append(QStringLiteral("error  ") + textOrDash(s.repo_name) + QStringLiteral("  ") + reasons);
            continue;
        }
        // Pads or cuts the badges to 16 characters to keep the columns aligned:
        // "dirty,ahead,behind" has 18 and is shown as "dirty,ahead,behi".
        QString line = repoStatusBadges(s).join(QLatin1Char(',')).leftJustified(16, QLatin1Char(' '), true) +
                       QStringLiteral("  ") + textOrDash(s.repo_name) + QStringLiteral("  ") + textOrDash(s.branch) +
                       QStringLiteral("  ") + textOrDash(s.sync_state);
        if (verbose)
            line += QStringLiteral("  ") + s.repo_path;
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace brantel::console
