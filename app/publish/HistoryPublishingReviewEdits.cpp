// The review's historical security file edits (load at a commit, queue, remove) and the
// sanitized plan export. Replacement contents stay in memory; the export names them by size and
// SHA-256 only.
#include "HistoryPublishingReviewDialog.h"

#include "HistoricalFile.h"
#include "HistoryLog.h"
#include "Prompts.h"
#include "PublishingPlanExport.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>

namespace brantel::publish {

// Keeps the historical file edits of the rewrite plan and writes that plan to a JSON file. A load
// puts a file's text in the editor and records its path, commit, line-end style and original
// SHA-256 in the loadedSecurity fields. Queueing depends on that record, so a load for the same
// commit and path has to come first; the replacement then goes into the commit's plan entry.
// Removal takes one path out of the entry again, and the export reads the plan without changing
// it.
void HistoryPublishingReviewDialog::loadSecurityFile() {
    const ReviewedCommit* commit = currentCommit();
    if (!commit)
        return;
    if (commit->parents.size() >= 2) {
        prompts().information(this, tr("Protected merge commit"),
                              tr("Security edits must be attached to a non-merge commit. Select the commit that "
                                 "introduced or last changed the file."));
        return;
    }
    const QString hash = commit->hash;
    const HistoricalFileText file = loadHistoricalFileText(gitExecutable, repository, hash, securityFileCombo->currentText());
    if (!file.ok) {
        prompts().warning(this, tr("Historical file unavailable"), file.error);
        return;
    }
    // The hash covers the bytes stored at the commit, even when a queued replacement is shown
    // below. queueSecurityEdit therefore compares with the original content and not with an
    // earlier edit.
    loadedSecuritySha256 = QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256);
    loadedSecurityCrlf = file.crlf;
    QString text = file.editorText;
    const auto entry = plan.constFind(hash);
    if (entry != plan.constEnd()) {
        const auto queued = entry->fileEdits.constFind(file.path);
        if (queued != entry->fileEdits.constEnd()) {
            text = queued->content;
            // Queued content of a CRLF file carries CRLF, while the editor works with LF. "a\r\nb"
            // is shown as "a\nb" and gets its CRLF back when it is queued again.
            if (file.crlf)
                text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        }
    }
    // Path and commit are set only after the file was read. A failed load returns earlier and
    // leaves the previous record together with the editor text it belongs to.
    loadedSecurityPath = file.path;
    loadedSecurityCommit = hash;
    securityEditor->setPlainText(text);
    securityStatus->setText(tr("Loaded %1 from %2. Replacement content stays in memory until the rewrite runs.")
                                .arg(file.path, shortCommitId(hash)));
    updateActionState();
}

void HistoryPublishingReviewDialog::queueSecurityEdit() {
    const ReviewedCommit* commit = currentCommit();
    if (!commit)
        return;
    if (commit->parents.size() >= 2) {
        prompts().information(this, tr("Protected merge commit"), tr("Select a non-merge commit for a security edit."));
        return;
    }
    const QString path = normalizedSecurityPath(securityFileCombo->currentText());
    // Both parts must match: after loading one path, choosing another in the combo box is refused
    // until that one is loaded too. Selecting a commit clears the record, so an edit can't carry
    // over from the commit shown before.
    if (loadedSecurityCommit != commit->hash || loadedSecurityPath != path) {
        prompts().warning(this, tr("Load the historical file first"),
                          tr("Use Load at Commit before queuing an edit. This prevents a replacement from being attached "
                             "to the wrong commit or path."));
        return;
    }
    // The editor shows LF; a CRLF file gets its line ends back, so only edited lines differ.
    const QString content = replacementContent(securityEditor->toPlainText(), loadedSecurityCrlf);
    // This compares the UTF-8 bytes with line ends already restored, so a CRLF file that was only
    // viewed counts as unchanged. Typing the original text back in ends here as well and leaves an
    // earlier queued edit in the plan; removeSecurityEdit takes it out.
    if (QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha256) == loadedSecuritySha256) {
        prompts().information(this, tr("No content change"), tr("The replacement content is unchanged."));
        return;
    }
    const QString hash = commit->hash;
    // The index operator creates an entry if the commit has none, which is why it comes after all
    // the checks: a refused edit leaves no empty entry behind.
    CommitPlanEntry& entry = plan[hash];
    // Queueing an edit cancels a planned drop, since a dropped commit has no content to replace. A
    // second edit of the same path overwrites the first.
    entry.drop = false;
    entry.fileEdits.insert(path, SecurityFileEdit{path, content, loadedSecuritySha256});
    const QString text = tr("Queued security replacement for %1 at %2.").arg(path, shortCommitId(hash));
    securityStatus->setText(text);
    appendActivity(text);
    refreshAfterPlanChange();
}

void HistoryPublishingReviewDialog::removeSecurityEdit() {
    const ReviewedCommit* commit = currentCommit();
    if (!commit)
        return;
    const QString path = normalizedSecurityPath(securityFileCombo->currentText());
    const auto entry = plan.find(commit->hash);
    if (entry != plan.end()) {
        entry->fileEdits.remove(path);
        // The entry may still hold a new message or edits of other files, so it goes only when
        // nothing is left. An empty entry would keep plan.isEmpty() false, and exportPlan and
        // reloadHistory would treat it as queued work. The iterator is invalid after the erase.
        if (isEmptyPlanEntry(*entry))
            plan.erase(entry);
    }
    refreshAfterPlanChange();
}

QJsonObject HistoryPublishingReviewDialog::writePublishingPlanJson() const {
    return publishingPlanJson(commits, plan, repository, readiness);
}

void HistoryPublishingReviewDialog::exportPlan() {
    if (plan.isEmpty()) {
        prompts().information(this, tr("Nothing to export"), tr("Queue at least one rewrite action first."));
        return;
    }
    // Proposed outside the work tree: a file there would block the next rewrite and could be
    // committed and pushed with the history it describes.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder is only a proposal. Whatever the user picks is checked against the
    // repository again below.
    if (folder.isEmpty() || isInsideFolder(folder, repository))
        folder = QDir::homePath();
    const QString name = QStringLiteral("brantel-history-publishing-plan-%1.json")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString target = prompts().saveFileName(this, tr("Export Sanitized Rewrite Plan"), QDir(folder).filePath(name),
                                                  tr("JSON files (*.json)"));
    // An empty name means the file dialog was cancelled, so nothing is written or logged.
    if (target.isEmpty())
        return;
    if (isInsideFolder(target, repository)) {
        prompts().warning(this, tr("Choose a folder outside the repository"),
                          tr("A plan file inside the working tree would block the rewrite (the working tree must be "
                             "clean) and could be committed with the history. Choose a folder outside %1.")
                              .arg(QDir::toNativeSeparators(repository)));
        return;
    }
    QString reason;
    if (!writePlanFile(target, QJsonDocument(writePublishingPlanJson()).toJson(QJsonDocument::Indented), &reason)) {
        prompts().critical(this, tr("Plan export failed"), tr("Could not write %1.").arg(target));
        return;
    }
    appendActivity(tr("Exported sanitized rewrite plan to %1.").arg(target));
}

} // namespace brantel::publish
