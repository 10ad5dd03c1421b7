// The review's security preflight: the privacy audit on a thread of its own, its findings kept
// per commit and file, the Security and Issues cells, the finding table with its report, and
// the road from a finding to the security editor. Findings carry the secret itself (the patch
// and the model's report): they stay in memory and in the report view; status texts, activity
// lines and logs name files and counts only, and the user's keywords are never logged.
#include "HistoryPublishingReviewDialog.h"

#include "HistoryLog.h"
#include "KeywordDialog.h"
#include "LlamaClient.h"
#include "PrivacyAuditWorker.h"
#include "Prompts.h"
#include "SecurityFindings.h"
#include "SharedLlamaModel.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace brantel::publish {

namespace {

// The single set of replacement services lives for the whole process and starts empty. Callers
// test each function before calling it and fall back to the real model check and the real worker
// when it is unset.
HistoryPublishingReviewDialog::PreflightServices& preflightServices() {
    static HistoryPublishingReviewDialog::PreflightServices services;
    return services;
}

} // namespace

// Replaces the whole set at once, so a function left empty in the new set goes back to the real
// implementation, and a default-constructed set undoes an earlier call. The set is read when a
// preflight starts; an audit already running keeps the worker it was given.
void HistoryPublishingReviewDialog::setPreflightServicesForTesting(const PreflightServices& services) {
    preflightServices() = services;
}

// Returns true when the caller must stop, after telling the user why. Either sign of a rewrite is
// enough: the running flag, or a thread object that has not been cleared yet.
bool HistoryPublishingReviewDialog::refusePreflightDuringRewrite() {
    // The console's "privacy-audit" reaches the preflight whatever the buttons show; a preflight
    // that ended during a rewrite would overwrite its outcome and reload under it.
    if (!rewriteRunning && !rewriteThread)
        return false;
    prompts().information(this, tr("Rewrite in progress"),
                          tr("The security preflight cannot start while a history rewrite or restore runs. Start it "
                             "again once that has finished."));
    return true;
}

void HistoryPublishingReviewDialog::promptSecurityPreflight() {
    // A second request during an audit is dropped without a message, because auditRunning is
    // tested first; a request during a rewrite gets the explanation. The test runs before the
    // options dialog opens and again in startSecurityPreflight, since a rewrite may have begun
    // while the dialog was open.
    if (auditRunning || refusePreflightDuringRewrite())
        return;
    ai::KeywordDialog options(this);
    options.setWindowTitle(tr("Security Preflight Options"));
    if (prompts().exec(&options) != QDialog::Accepted)
        return;
    startSecurityPreflight(options.keywords(), options.skipExisting());
}

void HistoryPublishingReviewDialog::startSecurityPreflight(const QStringList& keywords, bool skipStored) {
    if (auditRunning || refusePreflightDuringRewrite())
        return;
    if (commits.isEmpty()) {
        // With no commits loaded yet the request is parked with its keywords and skip flag, and
        // the history is loaded first. loadFindingsAfterHistoryLoad takes the request up again.
        preflightPending = true;
        pendingPreflightKeywords = keywords;
        preflightPendingSkipStored = skipStored;
        reloadHistory();
        return;
    }
    const auto& services = preflightServices();
    // The shared model is obtained here, before runPrivacyAuditWorker clears the findings and
    // creates a thread, so a missing model leaves the table and cells as they were.
    const bool modelReady = services.localModelAvailable ? services.localModelAvailable() : loadSharedLlamaModel() != nullptr;
    if (!modelReady) {
        prompts().warning(this, tr("Privacy model unavailable"),
                          tr("Security preflight uses the configured local Llama model. Configure and load it under "
                             "Settings > Credentials > AI, then try again."));
        statusLabel->setText(tr("Security preflight was not started because the local privacy model is unavailable."));
        return;
    }
    runPrivacyAuditWorker(true, keywords, skipStored);
}

void HistoryPublishingReviewDialog::loadFindingsAfterHistoryLoad() {
    if (preflightPending) {
        // The parked request is copied out and cleared before the restart, because
        // startSecurityPreflight can park a request in the same members again; clearing them
        // afterwards would wipe that one.
        const QStringList keywords = pendingPreflightKeywords;
        const bool skip = preflightPendingSkipStored;
        preflightPending = false;
        pendingPreflightKeywords.clear();
        startSecurityPreflight(keywords, skip);
        return;
    }
    // Without a parked request the worker runs with analysis off and no keywords, which fills the
    // cells from the stored reports.
    runPrivacyAuditWorker(false, {}, true);
}

// Serves two modes: a full analysis (runAnalysis true), and a plain load of stored reports that
// takes no hold on the model and offers no Cancel button. Both clear the old findings, stream new
// ones through handleAuditFinding and end in handleAuditFinished. A call while an audit or rewrite
// is alive does nothing.
void HistoryPublishingReviewDialog::runPrivacyAuditWorker(bool runAnalysis, const QStringList& keywords, bool skipStored) {
    // The stored findings' load queued by a history load waits for the next load after a rewrite.
    if (auditRunning || auditThread || rewriteRunning || rewriteThread)
        return;
    // handleAuditFinding merges into whatever the map holds, so the findings of the previous run
    // must go first. The cells are redrawn after the map is empty and therefore show the state
    // without a report.
    findingsByCommit.clear();
    visibleFindings.clear();
    findingTable->setRowCount(0);
    findingReport->clear();
    for (const ReviewedCommit& commit : commits)
        updateCommitSecurityCells(commit.hash);

    ai::PrivacyAuditOptions options;
    options.repositoryPath = repository;
    options.gitProgram = gitExecutable;
    // The id is the last part of the path: "/work/project" gives "project". A path ending in a
    // slash would give an empty name.
    options.repositoryId = QFileInfo(repository).fileName();
    options.keywords = keywords;
    options.maximumCommits = maxCommits->value();
    options.skipExisting = skipStored;
    options.analyseCommits = runAnalysis;

    const auto& services = preflightServices();
    // The dialog owns the thread object, but the worker is created without a parent, because Qt
    // refuses to move an object that has one to another thread. A createAudit service has to
    // return a parentless object as well.
    auditThread = new QThread(this);
    auditWorker = services.createAudit ? services.createAudit(options) : new ai::PrivacyAuditWorker(options);
    auditWorker->moveToThread(auditThread);
    auditRunning = true;
    // The model stays where it is while the analysis runs: eject and load refuse meanwhile.
    if (runAnalysis)
        modelUse = std::make_unique<ai::ModelUse>(tr("the security preflight"));

    QThread* thread = auditThread;
    // The worker lives on the new thread, so run executes there, while the connections with the
    // dialog as receiver are queued to the dialog's thread, where widgets may be touched.
    connect(thread, &QThread::started, auditWorker, &ai::PrivacyAuditJob::run);
    connect(auditWorker, &ai::PrivacyAuditJob::progress, this, &HistoryPublishingReviewDialog::handleAuditProgress);
    connect(auditWorker, &ai::PrivacyAuditJob::auditWarning, this, [this](const QString& message) {
        appendActivity(tr("Security preflight warning: %1").arg(message));
    });
    connect(auditWorker, &ai::PrivacyAuditJob::findingReady, this, &HistoryPublishingReviewDialog::handleAuditFinding);
    connect(auditWorker, &ai::PrivacyAuditJob::finished, this, &HistoryPublishingReviewDialog::handleAuditFinished);
    // Ends the thread's event loop after the run. Between handleAuditFinished and the thread's own
    // finished signal auditRunning is already false but auditThread is still set, which is why the
    // guard at the top of this method tests both.
    connect(auditWorker, &ai::PrivacyAuditJob::finished, thread, &QThread::quit);
    // The worker is deleted only once its thread has ended, here or in the dialog's destructor:
    // deleted on its own thread at its end, it could go while the dialog still asked it to cancel.
    ai::PrivacyAuditJob* worker = auditWorker;
    connect(thread, &QThread::finished, this, [this, thread, worker] {
        // QThread emits finished from the ending thread itself, so the wait makes sure it is
        // really over before the worker is deleted. The members are cleared only if they still
        // name this thread, and the thread object goes last.
        thread->wait();
        delete worker;
        if (thread == auditThread) {
            auditThread = nullptr;
            auditWorker = nullptr;
        }
        thread->deleteLater();
        updateActionState();
    });

    preflightButton->setEnabled(false);
    cancelAuditButton->setVisible(runAnalysis);
    cancelAuditButton->setEnabled(runAnalysis);
    // A range of 0 to 0 makes Qt show a busy bar; it turns into a counted one with the first
    // progress signal.
    progressBar->setRange(0, 0);
    progressBar->setFormat(runAnalysis ? tr("Starting...") : tr("Loading..."));
    progressBar->show();
    if (runAnalysis) {
        storedFindingsLabel->setText(
            tr("Security preflight is running. Findings will stream into this tab as each file is analyzed."));
        statusLabel->setText(tr("Starting security preflight..."));
        appendActivity(tr("Started privacy-audit security preflight for up to %1 commits.").arg(options.maximumCommits));
    } else {
        storedFindingsLabel->setText(tr("Loading stored security findings for this repository..."));
        statusLabel->setText(tr("Loading stored security findings..."));
        appendActivity(tr("Loading cached privacy-audit findings into History Publishing Review."));
    }
    updateActionState();
    thread->start(QThread::InheritPriority);
}

void HistoryPublishingReviewDialog::handleAuditProgress(int position, int total, const QString& commit, const QString& file) {
    // With a total of 0 the range becomes 0 to 1, because 0 to 0 would switch the bar back to the
    // busy display. The text still shows the real total, as in "0 / 0".
    const int count = std::max(total, 1);
    progressBar->setRange(0, count);
    progressBar->setValue(position);
    progressBar->setFormat(QStringLiteral("%1 / %2").arg(position).arg(total));
    if (file.isEmpty())
        statusLabel->setText(tr("Auditing commit %1 (%2 of %3)...").arg(shortCommitId(commit)).arg(position).arg(total));
    else
        statusLabel->setText(tr("Auditing %1 at %2...").arg(file, shortCommitId(commit)));
}

void HistoryPublishingReviewDialog::handleAuditFinding(const ai::PrivacyAuditFinding& finding) {
    // The index operator creates an empty list for a commit's first finding, so the merge needs no
    // special case. The table is rebuilt only when the finding belongs to the selected commit; for
    // another commit just its cells change.
    mergeFinding(findingsByCommit[finding.commitHash], finding);
    updateCommitSecurityCells(finding.commitHash);
    const ReviewedCommit* current = currentCommit();
    if (current && current->hash == finding.commitHash)
        refreshSecurityFindings();
}

void HistoryPublishingReviewDialog::handleAuditFinished(const ai::PrivacyAuditSummary& summary) {
    // The running flag and the hold on the model are released before anything else, so that
    // updateActionState further down sees the audit as ended.
    auditRunning = false;
    modelUse.reset();
    progressBar->hide();
    cancelAuditButton->hide();
    // The totals are counted from the collected findings, stored ones included, and not from the
    // summary: two commits with 2 and 3 file reports give 5 reports.
    int reports = 0;
    int issues = 0;
    for (const QList<ai::PrivacyAuditFinding>& list : std::as_const(findingsByCommit)) {
        reports += static_cast<int>(list.size());
        for (const ai::PrivacyAuditFinding& finding : list)
            issues += findingIssues(finding);
    }
    // The order of the cases matters: a failure message wins over a cancellation, and a
    // cancellation over the counts. Zero analysed files reads as "Loaded", which covers the plain
    // load and also a preflight that found nothing new to analyse.
    QString text;
    if (!summary.message.isEmpty())
        text = tr("Security preflight failed: %1").arg(summary.message);
    else if (summary.cancelled)
        text = tr("Security preflight cancelled after %1 commit(s) and %2 analyzed file(s). %3 stored report(s) remain "
                  "available.")
                   .arg(summary.commits)
                   .arg(summary.analysed)
                   .arg(reports);
    else if (summary.analysed < 1)
        text = tr("Loaded %1 stored security report(s) covering %2 commit(s).").arg(reports).arg(findingsByCommit.size());
    else
        text = tr("Security preflight complete: %1 commit(s) visited, %2 file(s) analyzed, %3 stored report(s), %4 "
                  "issue(s), %5 processing error(s).")
                   .arg(summary.commits)
                   .arg(summary.analysed)
                   .arg(reports)
                   .arg(issues)
                   .arg(summary.errors);
    statusLabel->setText(text);
    appendActivity(text);
    refreshSecurityFindings();
    updateActionState();
    // A close that had to wait for the audit is carried out now. The zero timer lets this handler
    // return to the event loop before the dialog closes.
    if (closeAfterAudit) {
        closeAfterAudit = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void HistoryPublishingReviewDialog::cancelPrivacyAudit() {
    // Cancelling only asks. The worker is called directly, because a queued call would wait until
    // run gives its thread back to the event loop. auditRunning stays true until
    // handleAuditFinished, so no second audit can start in between, and the button is disabled
    // against repeated requests.
    if (!auditRunning || !auditWorker)
        return;
    auditWorker->requestCancel();
    cancelAuditButton->setEnabled(false);
    statusLabel->setText(tr("Cancel requested. Waiting for the current file analysis to stop safely..."));
    appendActivity(tr("Security preflight cancellation requested."));
}

void HistoryPublishingReviewDialog::updateCommitSecurityCells(const QString& commit) {
    // Findings can name a commit that has no row in the table; that is no error, and the finding
    // stays in the map. A commit without an entry passes a null pointer to commitSecurityCells,
    // which is distinct from an empty list.
    const auto row = commitRowById.constFind(commit);
    if (row == commitRowById.constEnd())
        return;
    QTableWidgetItem* security = commitTable->item(*row, 1);
    QTableWidgetItem* issues = commitTable->item(*row, 2);
    if (!security || !issues)
        return;
    const auto found = findingsByCommit.constFind(commit);
    const CommitSecurityCells cells = commitSecurityCells(found == findingsByCommit.constEnd() ? nullptr : &*found);
    security->setText(cells.label);
    security->setForeground(QBrush(QColor(cells.color)));
    issues->setText(cells.issues);
    issues->setToolTip(cells.toolTip);
}

void HistoryPublishingReviewDialog::refreshSecurityFindings() {
    visibleFindings.clear();
    {
        // The table's signals are held back while its rows are replaced, so no selection handler
        // runs against rows that do not yet match visibleFindings.
        const QSignalBlocker blocker(findingTable);
        findingTable->setRowCount(0);
        findingReport->clear();
        const ReviewedCommit* commit = currentCommit();
        if (!commit) {
            storedFindingsLabel->setText(tr("Select a commit to inspect its security findings."));
            updateActionState();
            return;
        }
        // A sorted copy is shown and the map keeps its own order. From here on table row n is
        // visibleFindings[n], which the report view and the editor jump rely on; sorting one
        // without the other would open the wrong file.
        visibleFindings = findingsByCommit.value(commit->hash);
        sortFindingsForTable(visibleFindings);
        int issues = 0;
        for (const ai::PrivacyAuditFinding& finding : std::as_const(visibleFindings))
            issues += findingIssues(finding);
        storedFindingsLabel->setText(
            visibleFindings.isEmpty()
                ? tr("No stored security report exists for commit %1. Run Security Preflight to analyze it.")
                      .arg(shortCommitId(commit->hash))
                : tr("%1 file report(s), %2 issue(s) for commit %3.")
                      .arg(visibleFindings.size())
                      .arg(issues)
                      .arg(shortCommitId(commit->hash)));
        findingTable->setRowCount(static_cast<int>(visibleFindings.size()));
        for (int row = 0; row < visibleFindings.size(); ++row) {
            const ai::PrivacyAuditFinding& finding = visibleFindings.at(row);
            auto* risk = new QTableWidgetItem(finding.riskLevel.isEmpty() ? tr("Unknown") : finding.riskLevel);
            risk->setData(Qt::UserRole, row);
            // A negative score means there is none and shows as "-"; a score of 0 is a real value
            // and shows as "0".
            auto* score = new QTableWidgetItem(finding.score < 0 ? QStringLiteral("-") : QString::number(finding.score));
            score->setTextAlignment(Qt::AlignCenter);
            auto* count = new QTableWidgetItem(QString::number(findingIssues(finding)));
            count->setTextAlignment(Qt::AlignCenter);
            findingTable->setItem(row, 0, risk);
            findingTable->setItem(row, 1, score);
            findingTable->setItem(row, 2, count);
            findingTable->setItem(row, 3, new QTableWidgetItem(finding.filename));
            findingTable->setItem(row, 4, new QTableWidgetItem(finding.cached ? tr("Stored") : tr("New")));
        }
    }
    if (findingTable->rowCount() > 0) {
        // The first row is selected with the signals blocked, and the handler is then called once
        // by hand. The report is thus built a single time instead of once per selection signal.
        const QSignalBlocker blocker(findingTable);
        findingTable->selectRow(0);
        findingTable->setCurrentCell(0, 0);
    }
    if (findingTable->rowCount() > 0)
        privacyFindingSelectionChanged();
    updateActionState();
}

void HistoryPublishingReviewDialog::privacyFindingSelectionChanged() {
    const int row = findingTable->currentRow();
    // currentRow is -1 when nothing is selected; the report is emptied then, so that the text of
    // an earlier finding does not stay on view.
    if (row < 0 || row >= visibleFindings.size()) {
        findingReport->clear();
        updateActionState();
        return;
    }
    const ai::PrivacyAuditFinding& finding = visibleFindings.at(row);
    QString report = finding.jsonReport;
    // A report that parses as JSON is indented for reading. Anything else is shown as it came, so
    // a malformed answer of the model can still be read.
    QJsonParseError parseError{};
    const QJsonDocument parsed = QJsonDocument::fromJson(report.toUtf8(), &parseError);
    if (parseError.error == QJsonParseError::NoError)
        report = QString::fromUtf8(parsed.toJson(QJsonDocument::Indented));
    QStringList sections{tr("SECURITY REPORT\n%1").arg(report.trimmed())};
    if (!finding.recommendedAction.trimmed().isEmpty())
        sections << tr("RECOMMENDED ACTION\n%1").arg(finding.recommendedAction.trimmed());
    if (!finding.parseNote.trimmed().isEmpty())
        sections << tr("ANALYSIS / STORAGE WARNING\n%1").arg(finding.parseNote.trimmed());
    // The three values go into one arg call, which fills the markers in a single pass. With
    // chained calls a "%2" inside a file name would be taken for a marker.
    sections << tr("HISTORICAL PATCH\nCommit: %1\nFile: %2\n\n%3").arg(finding.commitHash, finding.filename, finding.diff);
    findingReport->setPlainText(sections.join(QStringLiteral("\n\n")));
    updateActionState();
}

void HistoryPublishingReviewDialog::openPrivacyFindingInSecurityEditor() {
    const int row = findingTable->currentRow();
    if (row < 0 || row >= visibleFindings.size())
        return;
    const QString file = visibleFindings.at(row).filename;
    // The match is exact and keeps case, so "Readme" and "README" are two entries. A file missing
    // from the list, such as one known only from an old commit, is added instead of refused.
    int index = securityFileCombo->findText(file, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        securityFileCombo->addItem(file);
        index = securityFileCombo->count() - 1;
    }
    // The file has to be chosen before loadSecurityFile runs, since that call gets no argument.
    securityFileCombo->setCurrentIndex(index);
    detailTabs->setCurrentIndex(securityEditTab);
    loadSecurityFile();
}

// Takes the same path as a signal from the worker, so the cells and the table react as they do in
// a real audit.
void HistoryPublishingReviewDialog::receiveFindingForTesting(const ai::PrivacyAuditFinding& finding) {
    handleAuditFinding(finding);
}

} // namespace brantel::publish
