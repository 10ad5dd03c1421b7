/*
 * Turns a rewrite plan into the text a user reads before it runs, and derives the backup branch's
 * name. planCellText words the plan for one commit, while summarizePlan builds the counts, the
 * card and the preview for all of them in a single walk. Both pass over empty plan entries, so an
 * entry without an action reads like no entry. Nothing here runs Git or changes the plan, and no
 * state is kept between calls.
 */
#include "RewritePlanText.h"

#include "HistoryLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>

namespace brantel::publish {
namespace {

QString planText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

} // namespace

QString planCellText(const ReviewedCommit& commit, const RewritePlan& plan) {
    const auto entry = plan.constFind(commit.hash);
    if (entry != plan.constEnd() && !isEmptyPlanEntry(*entry)) {
        // A drop hides whatever else is queued for the commit in this cell.
        if (entry->drop)
            return planText("Drop");
        QStringList parts;
        if (!entry->message.isEmpty())
            parts << planText("Message");
        if (!entry->fileEdits.isEmpty())
            parts << planText("%1 file edit(s)").arg(entry->fileEdits.size());
        return parts.join(QStringLiteral(" + "));
    }
    // Fewer than two parents covers a root commit as well as an ordinary one.
    return commit.parents.size() < 2 ? planText("Keep") : planText("Protected merge");
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

PlanSummary summarizePlan(const QList<ReviewedCommit>& commits, const QHash<QString, int>& commitIndex,
                          const RewritePlan& plan, const QString& reviewedHead) {
    PlanSummary summary;
    QStringList blocks;
    const ReviewedCommit* oldestTouched = nullptr;
    // The list holds the newest commit first, so the walk starts at its end; an empty plan skips
    // the walk altogether.
    for (qsizetype i = commits.size() - 1; i >= 0 && !plan.isEmpty(); --i) {
        const ReviewedCommit& commit = commits.at(i);
        const auto entry = plan.constFind(commit.hash);
        if (entry == plan.constEnd() || isEmptyPlanEntry(*entry))
            continue;
        if (!oldestTouched)
            oldestTouched = &commit;
        QStringList lines;
        if (entry->drop) {
            ++summary.drops;
            lines << planText("DROP commit");
        }
        if (!entry->message.isEmpty()) {
            ++summary.messageEdits;
            lines << planText("REWORD to: %1").arg(commitSubject(entry->message));
        }
        for (const SecurityFileEdit& edit : entry->fileEdits) {
            ++summary.fileEdits;
            // Size and digest are those of the UTF-8 bytes, not of the characters: "é" counts as 2
            // bytes.
            const QByteArray bytes = edit.content.toUtf8();
            lines << planText("SECURITY EDIT %1 (%2 bytes, SHA-256 %3)")
                         .arg(edit.path, QString::number(bytes.size()), sha256Hex(bytes).left(12));
        }
        // One arg call with three values fills the places in a single pass, so a "%3" inside a
        // commit subject stays as it is.
        blocks << QStringLiteral("%1  %2\n    %3")
                      .arg(shortCommitId(commit.hash), commit.subject, lines.join(QStringLiteral("\n    ")));
    }
    // Counts actions, not commits: a commit with a new message and two file edits adds 3.
    const int total = summary.drops + summary.messageEdits + summary.fileEdits;
    summary.cardText = total > 0 ? planText("%1 action(s)").arg(total) : planText("No actions");
    summary.cardToolTip = planText("%1 drop(s), %2 message edit(s), %3 security file edit(s)")
                              .arg(summary.drops)
                              .arg(summary.messageEdits)
                              .arg(summary.fileEdits);
    // No blocks also means that oldestTouched is still null, so this return has to stay ahead of
    // the range, which dereferences it.
    if (blocks.isEmpty()) {
        summary.preview = planText("No rewrite actions are queued.\n\nSelect commits on the left, then queue a drop, "
                                   "message moderation, or historical security edit.");
        return summary;
    }
    QString range;
    const ReviewedCommit* oldest = commitIndex.contains(oldestTouched->hash)
                                       ? &commits.at(commitIndex.value(oldestTouched->hash))
                                       : oldestTouched;
    // The range excludes the commit it names first: the parent of the oldest touched commit keeps
    // its id.
    if (!oldest->parents.isEmpty())
        range = planText("Rewrite range: after %1 through %2")
                    .arg(shortCommitId(oldest->parents.first()), shortCommitId(reviewedHead));
    else
        range = planText("Rewrite range: repository root through %1").arg(shortCommitId(reviewedHead));
    summary.preview = planText("LOCAL REWRITE PLAN\n%1\n\n%2\n\nA backup branch will be created before Git starts. No "
                               "remote reference will be changed.")
                          .arg(range, blocks.join(QStringLiteral("\n\n")));
    return summary;
}

QString sanitizeBranchNameForRef(const QString& branch) {
    QString safe = branch.trimmed();
    for (const QChar c : {QLatin1Char(' '), QLatin1Char('~'), QLatin1Char('^'), QLatin1Char(':'), QLatin1Char('?'),
                          QLatin1Char('*'), QLatin1Char('['), QLatin1Char('\\')})
        safe.replace(c, QLatin1Char('-'));
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("-"));
    // Runs after the collapse of "..", which can leave a final dot: "a..." becomes "a-." and then
    // "a-".
    while (safe.endsWith(QLatin1Char('.')))
        safe.chop(1);
    return safe;
}

QString makeBackupBranchName(const QString& branch, const QDateTime& now) {
    QString safe = sanitizeBranchNameForRef(branch);
    // A name of blanks or a lone "." has nothing left by now.
    if (safe.isEmpty())
        safe = QStringLiteral("branch");
    // The time counts whole seconds, so two calls for one branch within the same second give the
    // same name.
    return QStringLiteral("brantel/history-backup-%1-%2").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")), safe);
}

} // namespace brantel::publish
