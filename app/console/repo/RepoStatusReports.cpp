/*
 * Turns a filled RepoStatusSnapshot into the console's status pages, its JSON object and the
 * phrases about the working tree. Nothing is read from the repository here, so the snapshot must
 * have been collected first, its sync state included. Two kinds of "unknown" run through the
 * reports: a non-empty status_error means the working-tree counts say nothing, and a negative
 * ahead or behind means no comparison was made. The working-tree wording and the clean or dirty
 * verdict both derive from workingTreeChanges(), which keeps the text and JSON forms in agreement.
 */
#include "RepoStatusReports.h"

#include "ConsoleResult.h"
#include "UrlText.h"

namespace brantel::console {

namespace {

// For ahead and behind, which collectRepositoryStatus sets to -1 until they are counted: -1 gives
// null, while 0 stays the number 0.
QJsonValue countOrNull(int32_t count)
{
    return count < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(count);
}

// The text pages' counterpart of countOrNull: -1 prints "-", 0 prints "0".
QString countText(int32_t count)
{
    return count < 0 ? QStringLiteral("-") : QString::number(count);
}

} // namespace

QString shortCommitId(const QString& id)
{
    // Trimming comes first, so an id of blanks alone gives "-" and leading blanks do not use up
    // the 8 characters.
    const QString trimmed = id.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed.left(8);
}

QStringList workingTreeChanges(const RepoStatusSnapshot& snapshot)
{
    // The order of this table is the order of the phrases. With modified 2, untracked 1 and the
    // rest 0, the result is "2 modified", "1 untracked".
    const std::pair<int32_t, const char*> counts[] = {
        {snapshot.modified, "%1 modified"},
        {snapshot.added, "%1 added"},
        {snapshot.deleted, "%1 deleted"},
        {snapshot.renamed, "%1 renamed"},
        {snapshot.untracked, "%1 untracked"},
        {snapshot.conflicts, "%1 conflicts"},
        {snapshot.staged_modified, "%1 staged modified"},
        {snapshot.staged_deleted, "%1 staged deleted"},
    };
    QStringList phrases;
    for (const auto& [count, format] : counts) {
        if (count > 0)
            phrases.append(QString::fromLatin1(format).arg(count));
    }
    // Any status entry makes the tree dirty: a change that only the tracked count holds (a
    // staged type change, say) is named by that count rather than passed over as clean.
    if (phrases.isEmpty() && snapshot.tracked > 0)
        phrases.append((snapshot.tracked == 1 ? QStringLiteral("%1 tracked change")
                                              : QStringLiteral("%1 tracked changes"))
                           .arg(snapshot.tracked));
    return phrases;
}

bool workingTreeKnown(const RepoStatusSnapshot& snapshot)
{
    // The error text doubles as the flag. A bare repository counts as unknown too, since
    // collectRepositoryStatus stores "no work tree" there.
    return snapshot.status_error.isEmpty();
}

bool workingTreeClean(const RepoStatusSnapshot& snapshot)
{
    // Both tests are needed: a failed read leaves the counts at their initial values, and an empty
    // change list alone would then pass for clean.
    return workingTreeKnown(snapshot) && workingTreeChanges(snapshot).isEmpty();
}

QString workingTreeStatusError(const RepoStatusSnapshot& snapshot)
{
    if (workingTreeKnown(snapshot))
        return QString();
    // Both values go into one arg() call, so a path that contains "%2" is not filled with the
    // error text.
    return QStringLiteral("Could not read the working-tree status of `%1`: %2")
        .arg(snapshot.repo_path, snapshot.status_error);
}

// The compared text must stay identical to the one collectRepositoryStatus stores for a bare
// repository, here and in workingTreeSummary(); a change in one place alone would turn the bare
// case into a reported read failure.
QString workingTreeStatusWarning(const RepoStatusSnapshot& snapshot)
{
    // A bare repository has no work tree to report on; only `repo status` says so.
    return snapshot.status_error == QLatin1String("no work tree") ? QString() : workingTreeStatusError(snapshot);
}

QString workingTreeSummary(const RepoStatusSnapshot& snapshot)
{
    // Tested before the phrases, because an unread status also has none and would be summed up as
    // "clean".
    if (!workingTreeKnown(snapshot))
        return snapshot.status_error == QLatin1String("no work tree")
                   ? snapshot.status_error
                   : QStringLiteral("status could not be read: %1").arg(snapshot.status_error);
    const QStringList phrases = workingTreeChanges(snapshot);
    return phrases.isEmpty() ? QStringLiteral("clean") : phrases.join(QStringLiteral(", "));
}

QJsonObject repoStatusToJson(const RepoStatusSnapshot& snapshot)
{
    // A status that could not be read counted nothing: every count is null, never a 0.
    const bool known = workingTreeKnown(snapshot);
    // These counts depend on `known` rather than on their sign, unlike ahead and behind, which
    // have their own -1 marker.
    const std::pair<const char*, int32_t> countFields[] = {
        {"tracked", snapshot.tracked}, {"modified", snapshot.modified},   {"added", snapshot.added},
        {"deleted", snapshot.deleted}, {"renamed", snapshot.renamed},     {"untracked", snapshot.untracked},
        {"conflicts", snapshot.conflicts},
    };
    QJsonObject counts;
    for (const auto& [key, count] : countFields)
        counts.insert(QLatin1String(key), known ? QJsonValue(count) : QJsonValue(QJsonValue::Null));

    // The order of the inserts does not shape the output: QJsonObject keeps its keys sorted.
    QJsonObject object;
    object.insert(QStringLiteral("repo_path"), snapshot.repo_path);
    object.insert(QStringLiteral("repo_name"), snapshot.repo_name);
    object.insert(QStringLiteral("branch"), jsonStringOrNull(snapshot.branch));
    object.insert(QStringLiteral("remote_name"), jsonStringOrNull(snapshot.remote_name));
    object.insert(QStringLiteral("remote_url"), jsonStringOrNull(snapshot.remote_url));
    object.insert(QStringLiteral("head"), jsonStringOrNull(snapshot.head));
    object.insert(QStringLiteral("remote_head"), jsonStringOrNull(snapshot.remote_head));
    object.insert(QStringLiteral("remote_configured"), snapshot.remote_configured);
    object.insert(QStringLiteral("remote_head_available"), snapshot.remote_head_available);
    object.insert(QStringLiteral("live_remote_accessible"), snapshot.live_remote_accessible);
    // A count that could not be made is null, not a number that reads as a divergence.
    object.insert(QStringLiteral("ahead"), countOrNull(snapshot.ahead));
    object.insert(QStringLiteral("behind"), countOrNull(snapshot.behind));
    // Taken as stored: computeSyncState() has to run again after a change to the fields it reads,
    // or state and counts disagree.
    object.insert(QStringLiteral("sync_state"), snapshot.sync_state);
    object.insert(QStringLiteral("sync_detail"), jsonStringOrNull(snapshot.sync_detail));
    // Unknown (null) when the status could not be read: a script must not take it for clean.
    object.insert(QStringLiteral("working_tree_clean"),
                  workingTreeKnown(snapshot) ? QJsonValue(workingTreeChanges(snapshot).isEmpty())
                                             : QJsonValue(QJsonValue::Null));
    // Holds the reason in words when working_tree_clean is null, so it is a text in every case.
    object.insert(QStringLiteral("working_tree_summary"), workingTreeSummary(snapshot));
    object.insert(QStringLiteral("status_counts"), counts);
    object.insert(QStringLiteral("total_bytes"), static_cast<qint64>(snapshot.total_bytes));
    return object;
}

QString repoStatusText(const RepoStatusSnapshot& snapshot, bool verbose)
{
    // Labels are padded to 10 characters, the length of "Remote URL", so the colons line up; a new
    // label has to fit that width.
    QStringList lines{
        QStringLiteral("Repo Status"),
        QStringLiteral("==========="),
        QStringLiteral("Repo      : ") + textOrDash(snapshot.repo_name),
        QStringLiteral("Path      : ") + textOrDash(snapshot.repo_path),
        QStringLiteral("Branch    : ") + textOrDash(snapshot.branch),
        QStringLiteral("Remote    : ") + textOrDash(snapshot.remote_name),
        QStringLiteral("Remote URL: ") + textOrDash(withoutUrlUserInfo(snapshot.remote_url)),
        QStringLiteral("Sync      : ") + textOrDash(snapshot.sync_state),
    };
    // computeSyncState() leaves the detail empty for states that need no explanation, such as
    // "Already up-to-date"; the line is then left out instead of showing a dash.
    if (!snapshot.sync_detail.isEmpty())
        lines.append(QStringLiteral("Detail    : ") + snapshot.sync_detail);
    // Unknown is decided first, since the change list is empty for an unread tree as well as for a
    // clean one.
    lines.append(QStringLiteral("Working   : ") + (!workingTreeKnown(snapshot)                ? QStringLiteral("unknown")
                                               : workingTreeChanges(snapshot).isEmpty() ? QStringLiteral("clean")
                                                                                        : QStringLiteral("dirty")));
    lines.append(QStringLiteral("Changes   : ") + workingTreeSummary(snapshot));
    if (verbose) {
        // Both ids are printed in full here; the sync page shortens them.
        lines.append(QStringLiteral("HEAD      : ") + textOrDash(snapshot.head));
        lines.append(QStringLiteral("RemoteHEAD: ") + textOrDash(snapshot.remote_head));
        lines.append(QStringLiteral("Ahead     : ") + countText(snapshot.ahead));
        lines.append(QStringLiteral("Behind    : ") + countText(snapshot.behind));
        // The sum of the sizes recorded in the index, not of the files on disk; 0 can also mean
        // that the index could not be read.
        lines.append(QStringLiteral("Bytes     : ") + QString::number(snapshot.total_bytes));
        lines.append(QStringLiteral("RemoteLive: ") +
                     (snapshot.live_remote_accessible ? QStringLiteral("yes") : QStringLiteral("no")));
    }
    return lines.join(QLatin1Char('\n'));
}

QString syncStatusText(const RepoStatusSnapshot& snapshot)
{
    // Padded to 11 characters for "Remote HEAD", one more than the status page, so lines cannot be
    // copied between the two unchanged.
    QStringList lines{
        QStringLiteral("Sync Status"),
        QStringLiteral("==========="),
        QStringLiteral("Repo       : ") + textOrDash(snapshot.repo_name),
        QStringLiteral("Path       : ") + textOrDash(snapshot.repo_path),
        QStringLiteral("Branch     : ") + textOrDash(snapshot.branch),
        QStringLiteral("Remote     : ") + textOrDash(snapshot.remote_name),
        QStringLiteral("Remote URL : ") + textOrDash(withoutUrlUserInfo(snapshot.remote_url)),
        QStringLiteral("State      : ") + textOrDash(snapshot.sync_state),
    };
    if (!snapshot.sync_detail.isEmpty())
        lines.append(QStringLiteral("Detail     : ") + snapshot.sync_detail);
    // Always shown here, where the status page has them only when verbose; "-" means not counted,
    // as for a detached HEAD.
    lines.append(QStringLiteral("Ahead      : ") + countText(snapshot.ahead));
    lines.append(QStringLiteral("Behind     : ") + countText(snapshot.behind));
    lines.append(QStringLiteral("HEAD       : ") + shortCommitId(snapshot.head));
    lines.append(QStringLiteral("Remote HEAD: ") + shortCommitId(snapshot.remote_head));
    // Also "yes" for the upstream ".", a branch of this same repository: the flag is set there
    // without any listing.
    lines.append(QStringLiteral("Remote Live: ") +
                 (snapshot.live_remote_accessible ? QStringLiteral("yes") : QStringLiteral("no")));
    return lines.join(QLatin1Char('\n'));
}

} // namespace brantel::console
