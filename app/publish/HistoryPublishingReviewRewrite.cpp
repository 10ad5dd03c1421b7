// The review's rewrite: the last checks, the typed confirmation, the worker thread, the outcome;
// and Stop and Restore of a rewrite whose program was killed.
#include "HistoryPublishingReviewDialog.h"

#include "HistoryLog.h"
#include "HistoryRewriteEngine.h"
#include "Prompts.h"
#include "PublishingGit.h"
#include "QueuedCall.h"
#include "RewriteConfirmationDialog.h"
#include "RewriteJournal.h"
#include "RewritePlanText.h"
#include "RewriteReadinessCheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace brantel::publish {

// Passes a series of gates, each of which returns before the repository is touched, and then hands
// the job to the worker thread. The outcome arrives later in handleRewriteFinished, so nothing
// after the start may assume that the rewrite is done.
void HistoryPublishingReviewDialog::executePlan() {
    // As the button: not while a preflight or the stored findings' load runs, whose end would
    // overwrite the rewrite's outcome.
    if (busy || auditRunning || plan.isEmpty())
        return;
    // Looks at the repository anew, because the stored readiness dates from an earlier check and
    // the user may have worked in a terminal since.
    const RewriteReadiness checked = checkRewriteReadiness(gitExecutable, repository);
    if (!checked.ready) {
        readiness = checked;
        readiness.ready = false;
        updateReadinessCards();
        prompts().critical(this, tr("Repository is not ready"),
                           tr("Brantel will not rewrite this repository:\n\n%1").arg(checked.blockers.join(QLatin1Char('\n'))));
        return;
    }
    // The commits and the plan describe the history seen at readiness.head. If HEAD has moved, say
    // by one new commit, the job's commit list would no longer match the branch.
    if (checked.branch != readiness.branch || checked.head != readiness.head) {
        prompts().warning(this, tr("History changed since review"),
                          tr("The checked-out branch or HEAD changed while this plan was open. Refresh history and "
                             "review the plan again."));
        return;
    }
    // Two tests per entry: the hash must be in the loaded list, and Git must still have the
    // object. This starts one Git process per planned commit and waits for it here, before the
    // confirmation is shown.
    for (auto entry = plan.cbegin(); entry != plan.cend(); ++entry) {
        if (!commitIndex.contains(entry.key())) {
            prompts().warning(this, tr("Plan is stale"),
                              tr("Commit %1 is no longer in the reviewed history. Refresh before rewriting.")
                                  .arg(shortCommitId(entry.key())));
            return;
        }
        // The ^{commit} suffix makes rev-parse fail unless the name leads to a commit. Without it,
        // --verify accepts a full-length hash even when the object does not exist.
        const PublishingGitResult exists = runPublishingGit(
            gitExecutable, repository, {QStringLiteral("rev-parse"), QStringLiteral("--verify"), entry.key() + QStringLiteral("^{commit}")},
            30);
        if (!exists.ok) {
            prompts().warning(this, tr("Plan is stale"),
                              tr("Commit %1 is no longer available locally. Refresh before rewriting.")
                                  .arg(shortCommitId(entry.key())));
            return;
        }
    }
    // Named once, before the confirmation, so that the dialog, the activity log and the job all
    // use the same branch name. Building it again later could give another one, as the time goes
    // into it.
    const QString backup = makeBackupBranchName(readiness.branch, QDateTime::currentDateTime());
    if (!confirmRewrite(checked, backup))
        return;
    // The stored findings' load may have started while the confirmation was open.
    if (busy || auditRunning) {
        prompts().information(this, tr("Security preflight is running"),
                              tr("The security findings are loading. Start the rewrite again once they have loaded; "
                                 "nothing was changed."));
        return;
    }
    appendActivity(tr("Confirmed local rewrite of %1. Backup target: %2.").arg(checked.branch, backup));
    // Set before the thread starts, so that a further call to executePlan returns at its first
    // test.
    setBusy(true, tr("Creating backup branch and rewriting local history..."));

    // The job is filled here on the GUI thread and captured by value, so the worker reads its own
    // job and not the dialog's members, which the window may change meanwhile.
    RewriteJob job;
    job.repositoryPath = repository;
    job.gitExecutable = gitExecutable;
    job.branch = checked.branch;
    job.originalHead = checked.head;
    job.gitDir = checked.gitDir;
    job.commits = commits;
    job.plan = plan;
    startRewriteThread([job, backup](const RewriteProgress& progress) { return runHistoryRewrite(job, backup, progress); },
                       &HistoryPublishingReviewDialog::handleRewriteFinished);
}

// Anything but an accepted dialog counts as a refusal, including closing the window.
bool HistoryPublishingReviewDialog::confirmRewrite(const RewriteReadiness& checked, const QString& backupBranch) {
    RewriteConfirmationDialog confirmation(checked.branch, backupBranch, checked.head, this);
    return prompts().exec(&confirmation) == QDialog::Accepted;
}

// Shared by the rewrite and the restore: work runs on a new thread, and finished is called on the
// GUI thread with its result. Callers call setBusy(true) first; the finished handlers release it.
void HistoryPublishingReviewDialog::startRewriteThread(
    const std::function<RewriteResult(const RewriteProgress&)>& work,
    void (HistoryPublishingReviewDialog::*finished)(const RewriteResult&)) {
    // Owned jointly by the worker's lambda and the finished handler. The worker writes it before
    // the thread ends and the handler reads it after the finished signal, so no lock is needed.
    auto result = std::make_shared<RewriteResult>();
    const QPointer<HistoryPublishingReviewDialog> guarded(this);
    // Progress reaches the window as a call posted to the GUI thread; the guard is read there
    // only, so a message that arrives after the window has gone is dropped.
    const RewriteProgress progress = [guarded](const QString& message) {
        brantel::invokeQueued(
            QCoreApplication::instance(),
            [guarded, message] {
                if (guarded) {
                    guarded->appendActivity(message);
                    guarded->statusLabel->setText(message);
                }
            });
    };
    // Copied because readiness may be replaced before the thread ends. The begin and end calls
    // must name the same directory, or the activity would stay registered.
    const QString activeGitDir = readiness.gitDir;
    beginRewriteActivity(activeGitDir);
    rewriteRunning = true;
    rewriteThread = QThread::create([work, progress, result] { *result = work(progress); });
    // With the dialog as context object, the lambda runs in the dialog's thread and is not called
    // once the dialog is destroyed.
    connect(rewriteThread, &QThread::finished, this, [this, result, finished, activeGitDir] {
        // The running state is cleared before the outcome is handled, because the handlers check
        // readiness again and open boxes whose event loops can start other actions. The pointer
        // goes first, since the thread object deletes itself through the connection below.
        rewriteThread = nullptr;
        rewriteRunning = false;
        endRewriteActivity(activeGitDir);
        (this->*finished)(*result);
    });
    connect(rewriteThread, &QThread::finished, rewriteThread, &QObject::deleteLater);
    rewriteThread->start(QThread::InheritPriority);
}

// The refs that would still publish the old commits, and that the backups hold them.
QString HistoryPublishingReviewDialog::oldHistoryText(const RewriteResult& result) const {
    const QString backupPrefix = QStringLiteral("refs/heads/brantel/history-backup-");
    // Starts with the backup this rewrite made, then adds those found among the old refs. The list
    // is therefore not empty and the closing advice is always shown, while the paragraph on other
    // refs appears only when there are some.
    QStringList backups{result.backupBranch};
    QStringList others;
    for (const QString& ref : result.oldHistoryRefs) {
        if (ref.startsWith(backupPrefix)) {
            // Cuts "refs/heads/" so that names compare in short form:
            // refs/heads/brantel/history-backup-1 becomes brantel/history-backup-1 and is listed
            // once. A tag such as refs/tags/v1 fails the prefix test and goes to the others in
            // full.
            const QString name = ref.mid(QStringLiteral("refs/heads/").size());
            if (!backups.contains(name))
                backups << name;
        } else {
            others << ref;
        }
    }
    QString text;
    if (!others.isEmpty())
        text += tr("\n\nThese other local refs still reach rewritten or dropped commits; pushing them would publish the old "
                   "history:\n%1")
                    .arg(others.join(QLatin1Char('\n')));
    text += tr("\n\nBackup branches hold the old history: %1. Delete them before pushing all branches.")
                .arg(backups.join(QStringLiteral(", ")));
    return text;
}

// The order of the tests matters: success, then a restore that needs an answer, then a failure
// that changed nothing, then a failure with a verified restoration; what remains is the unverified
// case. Only success clears the plan, so after a failure the queued work is still there.
void HistoryPublishingReviewDialog::handleRewriteFinished(const RewriteResult& result) {
    // The main window's views first, so that they no longer show the old ids under the box.
    if (result.ok || result.repositoryChanged)
        notifyRepositoryChanged();
    if (result.ok) {
        setBusy(false, tr("Local history rewrite completed."));
        appendActivity(tr("Rewrite complete: %1 -> %2. Audit: %3")
                           .arg(shortCommitId(result.originalHead), shortCommitId(result.newHead), result.auditPath));
        // The plan is keyed by the hashes from before the rewrite, so it no longer fits the
        // branch. It is emptied before the box opens, whose event loop could let other code see
        // it.
        plan.clear();
        prompts().information(this, tr("Publishing history prepared"),
                              tr("Local history was rewritten and validated.\n\nOriginal HEAD: %1\nNew HEAD: %2\nBackup "
                                 "branch: %3\nAudit record: %4\n\nNo remote was changed. Review the complete branch "
                                 "before publishing. If required, publish with --force-with-lease, never a blind force "
                                 "push.")
                                  .arg(result.originalHead, result.newHead, result.backupBranch, result.auditPath) +
                                  oldHistoryText(result));
        reloadHistory();
        return;
    }
    if (result.needsConfirmation) {
        // The rewrite stopped without a reset, so that work done while it ran stays; the restore
        // asks first. The question waits for the event loop, outside this handler.
        setBusy(false, tr("Rewrite stopped; nothing was reset. Waiting for your answer."));
        appendActivity(tr("Rewrite failed: %1").arg(result.error));
        // Read again so that the cards and stopRestoreButton follow the repository as the stopped
        // rewrite left it; askToRestoreOverLaterWork also takes the Git directory from readiness.
        readiness = checkRewriteReadiness(gitExecutable, repository);
        updateReadinessCards();
        updateActionState();
        // The result is captured by value, because the reference passed to this handler need not
        // outlive it. With the dialog as context, the question is dropped if the window goes
        // first.
        QTimer::singleShot(0, this, [this, result] { askToRestoreOverLaterWork(result); });
        return;
    }
    if (!result.repositoryChanged) {
        setBusy(false, tr("Rewrite not started. Nothing in the repository was changed."));
        appendActivity(tr("Rewrite failed safely: %1").arg(result.error));
        prompts().critical(this, tr("History rewrite aborted"),
                           tr("Nothing in the repository was changed.\n\n%1").arg(result.error));
    } else if (result.restoreVerified) {
        setBusy(false, tr("Rewrite aborted; original branch restored."));
        appendActivity(tr("Rewrite failed safely: %1").arg(result.error));
        // A rewrite can fail before its backup branch exists; the name is then empty and the text
        // says so.
        prompts().critical(this, tr("History rewrite aborted"),
                           tr("Brantel stopped the rewrite and restored the original branch state.\n\n%1\n\nBackup "
                              "branch: %2")
                               .arg(result.error, result.backupBranch.isEmpty() ? tr("not created") : result.backupBranch));
    } else {
        setBusy(false, tr("Restoration not verified — inspect the repository"));
        appendActivity(tr("Rewrite failed and the restoration was not verified: %1").arg(result.error));
        prompts().critical(this, tr("History rewrite not restored"), result.error);
        // The journal stays: the readiness now offers Stop and Restore.
        readiness = checkRewriteReadiness(gitExecutable, repository);
        updateReadinessCards();
    }
    // Reached by the three failures above; the success and confirmation paths have returned
    // already.
    updateActionState();
}

void HistoryPublishingReviewDialog::stopAndRestoreInterruptedRewrite() {
    if (busy || auditRunning || stopRestorePending)
        return;
    // Its boxes wait for the event loop, outside the button's click.
    stopRestorePending = true;
    // The pending flag stays set while runStopAndRestore shows its boxes, so a second click during
    // them is ignored. Once a restore has started, busy takes over that role.
    QTimer::singleShot(0, this, [this] {
        runStopAndRestore();
        stopRestorePending = false;
    });
}

// Goes from the journal to the owner check, then to the lock files, and starts the restore last.
// The state is tested again because the event loop ran between the click and this call.
void HistoryPublishingReviewDialog::runStopAndRestore() {
    if (busy || rewriteRunning)
        return;
    const QString title = tr("Stop and Restore");
    // The stored findings' load may have started since the click.
    if (auditRunning) {
        prompts().information(this, tr("Security preflight is running"),
                              tr("The security findings are loading. Use Stop and Restore again once they have loaded; "
                                 "nothing was changed."));
        return;
    }
    QString damage;
    // No journal has two meanings: an empty damage text means there is no record, a filled one
    // that a record exists but could not be read.
    const std::optional<RewriteJournal> journal = readRewriteJournal(readiness.gitDir, &damage);
    if (!journal) {
        prompts().critical(this, title,
                           damage.isEmpty() ? tr("No interrupted history rewrite was found in this repository.")
                                            : tr("The record of the interrupted rewrite cannot be read: %1").arg(damage));
        return;
    }
    // A living process blocks the restore, with one exception: if the journal names this very
    // process but no rewrite is active here, the record was left by an earlier attempt and may be
    // restored. Without the exception the user would have to restart the program first.
    if (isJournalOwnerAlive(*journal) && (journal->pid != currentProcessId() || isRewriteActive(readiness.gitDir))) {
        prompts().information(this, title,
                              tr("A history rewrite is running in this repository (process %1).").arg(journal->pid));
        return;
    }
    // A lock that a running program holds, or one in a repository where git works, is that
    // program's: never removed. The look is repeated once the user has answered.
    auto lockInUse = [this, &title](const GitLockCheck& check) {
        if (!check.gitProcess)
            return false;
        prompts().information(this, tr("Git is working in this repository"), lockUserText(check, title));
        return true;
    };
    const GitLockCheck locks = rewriteLockCheck(repository, readiness.gitDir);
    if (lockInUse(locks))
        return;
    if (!locks.locks.isEmpty()) {
        QStringList names;
        for (const QString& lock : locks.locks)
            names << QDir::toNativeSeparators(lock);
        if (prompts().question(this, tr("Git lock files left behind"),
                               tr("A stopped Git program left these lock files:\n%1\n\nRemove them only when no other Git "
                                  "program (a terminal, an editor, another client) is working in this repository. "
                                  "Remove them and restore the branch?")
                                   .arg(names.join(QLatin1Char('\n'))),
                               QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes)
            return;
        // The question may have stood open for minutes, in which a rewrite or another Git program
        // could have started. The lock check comes last in the condition, so it is skipped when
        // the dialog itself is already occupied.
        if (busy || rewriteRunning || lockInUse(rewriteLockCheck(repository, readiness.gitDir)))
            return;
        // Goes through the list the user agreed to, not the locks found by the second look, so a
        // lock that appeared in between is left alone.
        for (const QString& lock : locks.locks) {
            QFile file(lock);
            // A lock that has vanished since counts as done. One that cannot be removed ends the
            // attempt before the restore starts; those removed earlier in the loop are not put
            // back.
            if (file.exists() && !file.remove()) {
                prompts().critical(this, title, tr("Could not remove %1: %2").arg(QDir::toNativeSeparators(lock), file.errorString()));
                return;
            }
        }
        appendActivity(tr("Removed lock files left by a stopped Git program: %1.").arg(names.join(QStringLiteral(", "))));
    }
    appendActivity(tr("Stop and Restore of the interrupted rewrite of %1 (backup %2).").arg(journal->branch, journal->backupBranch));
    // The empty confirmation says that the user has agreed to nothing yet. If the restore then
    // asks for consent, handleRestoreFinished leads to the question and to a second start with a
    // filled one.
    startInterruptedRestore(*journal, RestoreConfirmation());
}

// Used for the first attempt and for the confirmed one; they differ only in the confirmation. The
// executable and repository paths are copied so that the worker does not read the dialog's
// members.
void HistoryPublishingReviewDialog::startInterruptedRestore(const RewriteJournal& journal,
                                                           const RestoreConfirmation& confirmation) {
    setBusy(true, tr("Restoring the branch from the interrupted rewrite..."));
    const QString git = gitExecutable;
    const QString path = repository;
    startRewriteThread(
        [git, path, journal, confirmation](const RewriteProgress& progress) {
            return restoreInterruptedRewrite(git, path, journal, progress, confirmation);
        },
        &HistoryPublishingReviewDialog::handleRestoreFinished);
}

// A request for consent returns early and leaves the plan as it is. The other outcomes end by
// clearing the plan and reloading, including the one that changed nothing.
void HistoryPublishingReviewDialog::handleRestoreFinished(const RewriteResult& result) {
    if (result.needsConfirmation) {
        // Nothing was changed. The question waits for the event loop, outside this handler.
        setBusy(false, tr("Stop and Restore is waiting for your answer; nothing was changed."));
        appendActivity(result.error);
        QTimer::singleShot(0, this, [this, result] { askToRestoreOverLaterWork(result); });
        return;
    }
    if (result.repositoryChanged)
        notifyRepositoryChanged();
    // Tested before repositoryChanged, so a restoration that is verified without having changed
    // anything is still reported as a success.
    if (result.restoreVerified) {
        setBusy(false, tr("Interrupted rewrite restored."));
        // The branches that now keep later commits are named with the verified restoration.
        QStringList lines = result.notes;
        // last() must not be called on an empty list, hence the test.
        if (!result.log.isEmpty())
            lines << result.log.last();
        prompts().information(this, tr("History restored"),
                              tr("The interrupted rewrite was stopped and the branch put back as it was.\n\n%1")
                                  .arg(lines.join(QLatin1Char('\n'))));
    } else if (!result.repositoryChanged) {
        setBusy(false, tr("Stop and Restore changed nothing."));
        appendActivity(result.error);
        prompts().critical(this, tr("Stop and Restore"), result.error);
    } else {
        setBusy(false, tr("Restoration not verified — inspect the repository"));
        appendActivity(tr("Stop and Restore was not verified: %1").arg(result.error));
        prompts().critical(this, tr("History rewrite not restored"), result.error);
    }
    plan.clear();
    reloadHistory();
}

void HistoryPublishingReviewDialog::notifyRepositoryChanged() {
    // The callback is optional; without one the change is simply not announced.
    if (repositoryChanged)
        repositoryChanged(repository);
}

// Runs from the event loop after either handler, so other work may have begun in the meantime; it
// then gives up without asking.
void HistoryPublishingReviewDialog::askToRestoreOverLaterWork(const RewriteResult& inspected) {
    if (busy || auditRunning || rewriteRunning)
        return;
    QString damage;
    // Read again instead of being carried over in the result, because the record may have been
    // removed or damaged since. If it is gone, the history is reloaded so that the window shows
    // the present state.
    const std::optional<RewriteJournal> journal = readRewriteJournal(readiness.gitDir, &damage);
    if (!journal) {
        prompts().critical(this, tr("Stop and Restore"),
                           damage.isEmpty() ? tr("No interrupted history rewrite was found in this repository.")
                                            : tr("The record of the interrupted rewrite cannot be read: %1").arg(damage));
        reloadHistory();
        return;
    }
    // Cancel is the default button, so pressing Enter does not discard later work. Refusing starts
    // no restore and keeps the journal, and the text tells the user where it lies.
    if (prompts().question(this, tr("Later work would be lost"), inspected.confirmationText,
                           QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes) {
        const QString kept = tr("Stop and Restore cancelled; nothing was changed. The record of the rewrite stays at %1 "
                                "and keeps the review blocked until Stop and Restore runs, or until you delete it once "
                                "the repository is as it should be.")
                                 .arg(QDir::toNativeSeparators(rewriteJournalPath(readiness.gitDir)));
        appendActivity(kept);
        statusLabel->setText(kept);
        return;
    }
    appendActivity(tr("Stop and Restore confirmed over later work."));
    // Passes on the state and ref reported by the inspection the user was asked about, so the
    // consent is tied to that inspection and not given for whatever is there now.
    startInterruptedRestore(*journal, RestoreConfirmation{inspected.inspectedState, inspected.restoreRef});
}

} // namespace brantel::publish
