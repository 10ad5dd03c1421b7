// The review's history: readiness and the log on every load, the filter, one commit in detail.
#include "HistoryPublishingReviewDialog.h"

#include "HistoryLog.h"
#include "Prompts.h"
#include "PublishingGit.h"
#include "RewriteReadinessCheck.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>


namespace brantel::publish {

namespace {

// Loads the local history together with the rewrite readiness, filters the commit table and fills
// the detail panes for the selected commit. A reload reads everything into local values first,
// settles what happens to the queued plan, and only then clears and refills the shared commit
// list, index, plan and views. Selecting a row afterwards reads that commit's changed files and
// patch from git and lays any queued plan entry over them.
bool sameCommitIds(const QList<ReviewedCommit>& a, const QList<ReviewedCommit>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).hash != b.at(i).hash)
            return false;
    return true;
}

} // namespace

void HistoryPublishingReviewDialog::reloadHistory() {
    if (busy || auditRunning)
        return;
    // Checking again (after fixing a blocker) keeps the plan while the reviewed commits are the
    // same; only a changed history asks to discard it, and cancelling keeps everything as it was.
    setBusy(true, tr("Reading local history..."));
    // Both results stay local until the question below is answered, so cancelling leaves the
    // lists, the plan and the views untouched.
    const RewriteReadiness checked = checkRewriteReadiness(gitExecutable, repository);
    const HistoryLoad load = loadReviewedHistory(gitExecutable, repository, maxCommits->value());
    // Ids are compared position by position, so a different commit limit can count as a change:
    // with 150 commits, going from 100 to 200 loads 150 instead of 100 and the plan is not kept.
    // With 80 commits both loads give 80 and it is. A failed load does not count as the same
    // history either.
    const bool keepPlan = !plan.isEmpty() && load.ok && sameCommitIds(load.commits, commits);
    if (!plan.isEmpty() && !keepPlan &&
        prompts().question(this, tr("Discard rewrite plan?"),
                           tr("Refreshing history clears the current rewrite plan. Continue?"),
                           QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Discard) {
        setBusy(false, tr("History was not refreshed; the rewrite plan is unchanged."));
        return;
    }
    // The copy has to be taken before plan.clear() below. It goes back in once the new commits are
    // in place.
    const RewritePlan queued = keepPlan ? plan : RewritePlan();
    commits.clear();
    commitIndex.clear();
    plan.clear();
    findingsByCommit.clear();
    visibleFindings.clear();
    commitTable->setRowCount(0);
    commitRowById.clear();
    patchView->clear();
    messageEditor->clear();
    securityFileCombo->clear();
    securityEditor->clear();
    planPreview->clear();
    findingTable->setRowCount(0);
    findingReport->clear();
    storedFindingsLabel->setText(tr("Loading stored security findings..."));

    // Readiness is stored even if the log could not be read, so the cards and the activity log
    // still name the blockers.
    readiness = checked;
    updateReadinessCards();
    for (const QString& blocker : readiness.blockers)
        appendActivity(tr("Preflight blocked: %1").arg(blocker));
    for (const QString& note : readiness.notes)
        appendActivity(tr("Preflight note: %1").arg(note));

    // A blocked repository can still be reviewed; the rewrite itself is refused later.
    if (!load.ok) {
        // From here the commit list, the table and the plan stay empty until a later reload
        // succeeds.
        setBusy(false, tr("Unable to load history."));
        prompts().critical(this, tr("History unavailable"),
                           tr("Brantel could not read local commit history.\n\n%1").arg(load.error));
        return;
    }
    commits = load.commits;
    // Maps each id to its position in commits, so the index has to be rebuilt whenever that list
    // is replaced.
    for (int i = 0; i < commits.size(); ++i)
        commitIndex.insert(commits.at(i).hash, i);
    // The plan is restored before the table and the summary are refreshed, so both run with the
    // kept entries in place.
    plan = queued;
    refreshCommitTable();
    refreshPlanSummary();
    setBusy(false, tr("Loaded %1 local commit(s). Select a row to review it.").arg(commits.size()));
    appendActivity(tr("Loaded %1 commits from %2 at %3.")
                       .arg(QString::number(commits.size()),
                            readiness.branch.isEmpty() ? tr("detached HEAD") : readiness.branch,
                            shortCommitId(readiness.head)));
    if (keepPlan)
        appendActivity(tr("The reviewed commits are unchanged; the rewrite plan was kept."));
    if (commitTable->rowCount() > 0) {
        commitTable->selectRow(0);
        commitTable->setCurrentCell(0, 0);
    }
    // Stored findings are loaded from the event loop after this method has returned. With the
    // dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { loadFindingsAfterHistoryLoad(); });
}

void HistoryPublishingReviewDialog::filterHistory(const QString& text) {
    const QString needle = text.trimmed();
    // Rows are hidden and not removed, so row numbers stay valid while a filter is set. Blank text
    // shows every row; otherwise one matching cell is enough, and a column without an item doesn't
    // match.
    for (int row = 0; row < commitTable->rowCount(); ++row) {
        bool shown = needle.isEmpty();
        for (int column = 0; column < commitTable->columnCount() && !shown; ++column) {
            const QTableWidgetItem* item = commitTable->item(row, column);
            shown = item && item->text().contains(needle, Qt::CaseInsensitive);
        }
        commitTable->setRowHidden(row, !shown);
    }
}

void HistoryPublishingReviewDialog::showSelectedCommit() {
    const ReviewedCommit* commit = currentCommit();
    // Forgetting the loaded file first makes queueSecurityEdit refuse until a file is loaded for
    // the commit now shown. Text in the security editor that was not queued is lost here.
    loadedSecurityPath.clear();
    loadedSecurityCommit.clear();
    loadedSecuritySha256.clear();
    securityEditor->clear();
    securityStatus->clear();
    securityFileCombo->clear();
    if (!commit) {
        commitTitle->setText(tr("Select a commit to review"));
        commitMeta->clear();
        patchView->clear();
        messageEditor->clear();
        return;
    }
    commitTitle->setText(commit->subject);
    commitMeta->setText(tr("%1 | %2 <%3> | authored %4 | %5 parent(s)")
                            .arg(shortCommitId(commit->hash), commit->authorName, commit->authorEmail, commit->authorDate,
                                 QString::number(commit->parents.size())));
    const auto entry = plan.constFind(commit->hash);
    // An empty message in the entry means that none is queued, so a commit with only file edits
    // still shows its original message.
    messageEditor->setPlainText(entry != plan.constEnd() && !entry->message.isEmpty() ? entry->message : commit->message);

    QString failure;
    QStringList files = changedFilesAtCommit(gitExecutable, repository, commit->hash, &failure);
    // Without this, a queued path outside the commit's own changes would be missing from the list.
    // Each one is put in front, so queued x and then y give y, x and then the changed files, and
    // the combo box starts on the first.
    if (entry != plan.constEnd()) {
        // Queued paths the commit itself did not touch come first.
        for (const QString& path : entry->fileEdits.keys())
            if (!files.contains(path))
                files.prepend(path);
    }
    securityFileCombo->addItems(files);
    // A failed file list doesn't end the method: queued paths are still offered and the patch is
    // still read.
    if (!failure.isEmpty())
        securityStatus->setText(tr("Changed-file list unavailable: %1").arg(failure));

    patchView->setPlainText(tr("Loading patch..."));
    // --no-ext-diff and --no-color override the user's git configuration, so no external diff
    // program runs and no colour codes end up in the plain text view. The closing "--" makes git
    // read the id as a revision and not as a path.
    const PublishingGitResult patch = runPublishingGit(
        gitExecutable, repository,
        {QStringLiteral("show"), QStringLiteral("--format=fuller"), QStringLiteral("--stat"), QStringLiteral("--patch"),
         QStringLiteral("--no-ext-diff"), QStringLiteral("--no-color"), QStringLiteral("--find-renames"), commit->hash,
         QStringLiteral("--")},
        90);
    if (patch.ok)
        patchView->setPlainText(patchPreviewText(patch.standardOutput));
    else
        patchView->setPlainText(tr("Unable to load patch:\n%1").arg(gitRunFailureText(patch)));
}

} // namespace brantel::publish
