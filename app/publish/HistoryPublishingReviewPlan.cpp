// The review's plan: drops and message edits with the rules that protect the root and merge
// commits, the commit table, the REWRITE PLAN card with its preview, and the buttons' states.
#include "HistoryPublishingReviewDialog.h"

#include "HistoryLog.h"
#include "Prompts.h"
#include "RewritePlanText.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>

namespace brantel::publish {

// The selection model gives no promised order, so the rows are sorted ascending. selectedRows(0)
// reports a row only when its whole width is selected, which is why refreshCommitTable restores
// selections across columns 0 to 7.
QList<int> HistoryPublishingReviewDialog::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : commitTable->selectionModel()->selectedRows(0))
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The pointer goes into the commits list, so it must not be kept past the next replacement of that
// list. An unknown hash gives null.
const ReviewedCommit* HistoryPublishingReviewDialog::commitByHash(const QString& hash) const {
    const auto found = commitIndex.constFind(hash);
    return found == commitIndex.constEnd() ? nullptr : &commits.at(*found);
}

// Finds the commit through the hash stored in column 0 instead of using the row as an index into
// commits. Null when no row is current or the row has no item, so callers test the result first.
const ReviewedCommit* HistoryPublishingReviewDialog::currentCommit() const {
    const int row = commitTable->currentRow();
    if (row < 0 || row >= commitTable->rowCount())
        return nullptr;
    const QTableWidgetItem* item = commitTable->item(row, 0);
    return item ? commitByHash(item->data(Qt::UserRole).toString()) : nullptr;
}

void HistoryPublishingReviewDialog::refreshAfterPlanChange() {
    refreshCommitTable();
    refreshPlanSummary();
    showSelectedCommit();
}

// Queues a drop for selected commits with exactly one parent and collects the rest for a single
// message. Selecting the root, one merge and two ordinary commits queues two drops and names two
// protected commits.
void HistoryPublishingReviewDialog::dropSelectedCommits() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QStringList protectedCommits;
    int dropped = 0;
    for (const int row : rows) {
        const QTableWidgetItem* item = commitTable->item(row, 0);
        const ReviewedCommit* commit = item ? commitByHash(item->data(Qt::UserRole).toString()) : nullptr;
        if (!commit)
            continue;
        if (commit->parents.size() == 1) {
            CommitPlanEntry entry;
            entry.drop = true;
            // insert replaces an entry that is already there, so a message edit queued earlier for
            // this commit is discarded by the drop.
            plan.insert(commit->hash, entry);
            ++dropped;
        } else if (commit->parents.isEmpty()) {
            protectedCommits << shortCommitId(commit->hash) + tr(" (root)");
        } else {
            protectedCommits << shortCommitId(commit->hash);
        }
    }
    if (!protectedCommits.isEmpty())
        prompts().information(this, tr("Protected commits"),
                              tr("Brantel did not queue these commits for deletion: %1. Merge commits and the root "
                                 "commit remain protected in this release.")
                                  .arg(protectedCommits.join(QStringLiteral(", "))));
    if (dropped > 0)
        appendActivity(tr("Queued %1 commit(s) for removal.").arg(dropped));
    refreshAfterPlanChange();
}

// Removes the whole entry, so a queued message edit goes together with a queued drop.
void HistoryPublishingReviewDialog::keepSelectedCommits() {
    for (const int row : selectedRows()) {
        const QTableWidgetItem* item = commitTable->item(row, 0);
        if (item)
            plan.remove(item->data(Qt::UserRole).toString());
    }
    refreshAfterPlanChange();
}

// Takes the message from the editor for the current commit, not for the whole selection. The root
// commit is accepted here, although dropSelectedCommits refuses it; merges are turned away.
void HistoryPublishingReviewDialog::queueMessageEdit() {
    const ReviewedCommit* commit = currentCommit();
    if (!commit)
        return;
    if (commit->parents.size() > 1) {
        prompts().information(this, tr("Protected merge commit"),
                              tr("Directly editing merge commits is not supported in this release. The merge topology "
                                 "will still be preserved when surrounding commits are rewritten."));
        return;
    }
    const QString text = messageEditor->toPlainText().trimmed();
    if (text.isEmpty()) {
        prompts().warning(this, tr("Commit message required"), tr("A rewritten commit message cannot be empty."));
        return;
    }
    // Text that differs from the commit's message only in surrounding whitespace is no edit. Going
    // through the restore also removes a message queued before, so the plan does not gain an entry
    // that changes nothing.
    if (text == commit->message.trimmed()) {
        restoreOriginalMessage();
        return;
    }
    const QString hash = commit->hash;
    // operator[] creates the entry if needed and otherwise keeps what else it holds. Clearing drop
    // means that editing the message of a commit queued for removal keeps that commit after all.
    CommitPlanEntry& entry = plan[hash];
    entry.drop = false;
    entry.message = text;
    appendActivity(tr("Queued message moderation for %1.").arg(shortCommitId(hash)));
    refreshAfterPlanChange();
}

void HistoryPublishingReviewDialog::restoreOriginalMessage() {
    const ReviewedCommit* commit = currentCommit();
    if (!commit)
        return;
    const auto entry = plan.find(commit->hash);
    if (entry != plan.end()) {
        entry->message.clear();
        // The entry goes only if nothing else is queued in it; a drop, for example, survives. An
        // empty entry left behind would keep plan.isEmpty() false, and with it the reset, export
        // and rewrite buttons enabled.
        if (isEmptyPlanEntry(*entry))
            plan.erase(entry);
    }
    messageEditor->setPlainText(commit->message);
    refreshAfterPlanChange();
}

void HistoryPublishingReviewDialog::resetPlan() {
    if (plan.isEmpty())
        return;
    if (prompts().question(this, tr("Reset rewrite plan?"),
                           tr("Clear every queued history action? No Git history has been changed yet."),
                           QMessageBox::Reset | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Reset)
        return;
    plan.clear();
    // The loaded file belongs to the discarded work. With its path empty, updateActionState
    // disables queueSecurityButton until another file is loaded.
    loadedSecurityPath.clear();
    loadedSecurityCommit.clear();
    loadedSecuritySha256.clear();
    appendActivity(tr("Rewrite plan reset."));
    refreshAfterPlanChange();
}

void HistoryPublishingReviewDialog::setHistoryForTesting(const QList<ReviewedCommit>& history, const RewritePlan& queued) {
    commits = history;
    // The index maps a hash to its position in commits, so it has to be rebuilt whenever that list
    // is replaced; old positions could point at another commit or past the end.
    commitIndex.clear();
    for (int i = 0; i < commits.size(); ++i)
        commitIndex.insert(commits.at(i).hash, i);
    plan = queued;
    refreshCommitTable();
    refreshPlanSummary();
}

// Rebuilds the rows from commits and plan, then puts back the selection and the current row. Both
// are remembered as hashes, because a row number may stand for another commit after the rebuild. A
// remembered commit that is gone is simply not selected again.
void HistoryPublishingReviewDialog::refreshCommitTable() {
    const ReviewedCommit* current = currentCommit();
    const QString currentHash = current ? current->hash : QString();
    QSet<QString> selected;
    for (const int row : selectedRows())
        if (const QTableWidgetItem* item = commitTable->item(row, 0))
            selected.insert(item->data(Qt::UserRole).toString());

    // Holds back the table widget's own signals until the function returns, so handlers connected
    // to them do not run against half-filled rows.
    const QSignalBlocker blocker(commitTable);
    // With sorting on, setItem could move a row while it is being filled and later cells would
    // land in another commit's row. The code below relies on row i showing commits.at(i).
    commitTable->setSortingEnabled(false);
    commitTable->setUpdatesEnabled(false);
    commitTable->clearSelection();
    commitTable->setRowCount(static_cast<int>(commits.size()));
    commitRowById.clear();
    for (int row = 0; row < commits.size(); ++row) {
        const ReviewedCommit& commit = commits.at(row);
        commitRowById.insert(commit.hash, row);
        // Zero or one parent shows as the bare number, two as "2 (merge)".
        const QString parents = commit.parents.size() < 2 ? QString::number(commit.parents.size())
                                                          : tr("%1 (merge)").arg(commit.parents.size());
        const QString texts[8] = {planCellText(commit, plan), tr("Not scanned"), QStringLiteral("-"),
                                  shortCommitId(commit.hash), commit.authorDate.left(10), commit.authorName,
                                  commit.subject, parents};
        for (int column = 0; column < 8; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            // Column 0 carries the full hash that selection and lookup code reads back; the
            // visible text is only the short id.
            if (column == 0 || column == 3)
                item->setData(Qt::UserRole, commit.hash);
            if (column == 1 || column == 2)
                item->setTextAlignment(Qt::AlignCenter);
            commitTable->setItem(row, column, item);
        }
        // Called once the row is registered in commitRowById and its cells exist, so the
        // placeholders in columns 1 and 2 can be replaced.
        updateCommitSecurityCells(commit.hash);
    }
    filterHistory(searchEdit->text());
    int currentRow = -1;
    if (!selected.isEmpty() || !currentHash.isEmpty()) {
        // The ranges are gathered first and applied in one call, instead of changing the selection
        // model once per row.
        QItemSelection selection;
        for (int row = 0; row < commits.size(); ++row) {
            const QString& hash = commits.at(row).hash;
            if (selected.contains(hash))
                selection.select(commitTable->model()->index(row, 0), commitTable->model()->index(row, 7));
            if (hash == currentHash)
                currentRow = row;
        }
        commitTable->selectionModel()->select(selection, QItemSelectionModel::Select);
    }
    // NoUpdate moves the current index without touching the selection just restored; the two may
    // differ when several rows are selected.
    if (currentRow >= 0)
        commitTable->selectionModel()->setCurrentIndex(commitTable->model()->index(currentRow, 0),
                                                       QItemSelectionModel::NoUpdate);
    commitTable->setUpdatesEnabled(true);
}

// Ends with the buttons, since several of them depend on whether the plan is empty.
void HistoryPublishingReviewDialog::refreshPlanSummary() {
    const PlanSummary summary = summarizePlan(commits, commitIndex, plan, readiness.head);
    planValue->setText(summary.cardText);
    planValue->setToolTip(summary.cardToolTip);
    planPreview->setPlainText(summary.preview);
    updateActionState();
}

// Derives the buttons' states afresh from the dialog's fields, so it has to run again after a
// change to the plan, the selection, readiness or the running work.
void HistoryPublishingReviewDialog::updateActionState() {
    const bool idle = !busy && !auditRunning;
    const ReviewedCommit* current = currentCommit();
    // Fewer than two parents covers ordinary commits and the root; a merge has two or more and
    // stays closed to edits.
    const bool editable = idle && current && current->parents.size() < 2;
    const bool hasPlan = !plan.isEmpty();
    const bool hasSelection = idle && commitTable->selectionModel()->hasSelection();
    searchEdit->setEnabled(idle);
    maxCommits->setEnabled(idle);
    refreshButton->setEnabled(idle);
    preflightButton->setEnabled(idle && !auditThread && !commits.isEmpty());
    // The reverse of the others: usable while an audit runs, when idle is false.
    cancelAuditButton->setEnabled(auditRunning && auditWorker);
    keepButton->setEnabled(hasSelection);
    dropButton->setEnabled(hasSelection);
    queueMessageButton->setEnabled(editable);
    restoreMessageButton->setEnabled(editable);
    loadSecurityButton->setEnabled(editable);
    removeSecurityButton->setEnabled(editable);
    queueSecurityButton->setEnabled(editable && !loadedSecurityPath.isEmpty());
    openFindingButton->setEnabled(idle && findingTable->currentRow() >= 0);
    resetButton->setEnabled(idle && hasPlan);
    exportButton->setEnabled(idle && hasPlan);
    rewriteButton->setEnabled(idle && readiness.ready && hasPlan);
    stopRestoreButton->setEnabled(idle && readiness.interruptedRewrite);
    // Written only when idle, so that it does not replace the progress text of running work.
    if (idle && current && current->parents.size() > 1)
        statusLabel->setText(tr("Merge commits are protected from direct edits; surrounding history can still be rewritten."));
    // dropButton stays enabled for the root, because a selection may include other commits;
    // dropSelectedCommits does the refusing.
    dropButton->setToolTip(current && current->parents.isEmpty()
                               ? tr("The root commit cannot be dropped, but its message and files can be edited.")
                               : QString());
}

} // namespace brantel::publish
