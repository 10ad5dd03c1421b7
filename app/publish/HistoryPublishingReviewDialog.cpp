#include "HistoryPublishingReviewDialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "Prompts.h"

namespace brantel::publish {

HistoryPublishingReviewDialog::HistoryPublishingReviewDialog(const QString& path, QWidget* parent)
    : QDialog(parent), repoPath(path) {
    setObjectName(QStringLiteral("HistoryPublishingReviewDialog"));
    setWindowTitle(tr("History Publishing Review"));
    setWindowFlag(Qt::Window);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Repository: %1").arg(QDir::toNativeSeparators(repoPath)), this));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("statusLabel"));
    layout->addWidget(status);
    layout->addStretch(1);
}

QString HistoryPublishingReviewDialog::statusText() const {
    return status->text();
}

void HistoryPublishingReviewDialog::setOperationStateForTesting(bool preflight, bool rewrite) {
    preflightRunning = preflight;
    rewriteRunning = rewrite;
    if (!preflight)
        preflightCancelRequested = false;
}

bool HistoryPublishingReviewDialog::mayClose() {
    if (preflightRunning) {
        // The preflight stops at its next check point; the window stays until then.
        preflightCancelRequested = true;
        status->setText(tr("Cancelling the security preflight before closing..."));
        return false;
    }
    if (rewriteRunning) {
        prompts().information(
            this, tr("Rewrite in progress"),
            tr("The history rewrite is still running. This window will remain open until Git "
               "finishes or the operation is safely aborted."));
        return false;
    }
    return true;
}

void HistoryPublishingReviewDialog::closeEvent(QCloseEvent* event) {
    if (mayClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void HistoryPublishingReviewDialog::reject() {
    // Escape must obey the same rules as the window's close button.
    if (mayClose())
        QDialog::reject();
}

} // namespace brantel::publish
