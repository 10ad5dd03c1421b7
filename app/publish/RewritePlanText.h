#pragma once

#include "PublishingRecords.h"

#include <QDateTime>

// What the review shows of a plan: the Plan cells, the REWRITE PLAN card and the preview, and
// the backup branch's name. Plain functions over the records, used by the window and the bench.
namespace brantel::publish {

// "Drop", "Message", "%1 file edit(s)" joined with " + ", else "Keep" or "Protected merge".
QString planCellText(const ReviewedCommit& commit, const RewritePlan& plan);

struct PlanSummary {
    int drops = 0;
    int messageEdits = 0;
    int fileEdits = 0;
    QString cardText;    // "%1 action(s)" or "No actions"
    QString cardToolTip; // the three counts
    QString preview;     // the plan preview
};

// Walks the commits oldest first; reviewedHead names the end of the rewrite range.
PlanSummary summarizePlan(const QList<ReviewedCommit>& commits, const QHash<QString, int>& commitIndex,
                          const RewritePlan& plan, const QString& reviewedHead);

// Lower-case hexadecimal SHA-256 of the bytes.
QString sha256Hex(const QByteArray& bytes);

// Made safe inside a ref name: blanks and ~^:?*[\ become "-", ".." runs collapse, no final ".".
QString sanitizeBranchNameForRef(const QString& branch);
// "brantel/history-backup-<yyyyMMdd-HHmmss>-<safe branch>".
QString makeBackupBranchName(const QString& branch, const QDateTime& now);

} // namespace brantel::publish
