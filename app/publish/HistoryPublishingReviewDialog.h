#pragma once

#include "PrivacyAuditRecords.h"
#include "PublishingRecords.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCloseEvent;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QThread;

namespace brantel::ai {
class ModelUse;
class PrivacyAuditJob;
}

namespace brantel::publish {

struct RewriteJournal;

// The History Publishing Review of one local repository: readiness, the local history commit
// by commit, a plan of drops, new messages and file replacements, and one local rewrite behind a
// backup branch. It never contacts a remote. Its close is refused while the security preflight
// or a rewrite runs.
class HistoryPublishingReviewDialog : public QDialog {
    Q_OBJECT
public:
    using RewriteResult = brantel::publish::RewriteResult;

    HistoryPublishingReviewDialog(const QString& repositoryPath, QWidget* parent = nullptr);
    ~HistoryPublishingReviewDialog() override;

    QString repositoryPath() const { return repository; }
    bool isPreflightRunning() const { return auditRunning; }
    bool isRewriteRunning() const { return rewriteRunning; }
    bool isPreflightCancelRequested() const { return closeAfterAudit; }
    QString statusText() const;

    const QList<ReviewedCommit>& reviewedCommits() const { return commits; }
    const RewritePlan& rewritePlan() const { return plan; }
    const RewriteReadiness& rewriteReadiness() const { return readiness; }
    QStringList activityLines() const;
    // The sanitized plan document as "Export Plan" writes it.
    QJsonObject writePublishingPlanJson() const;

    // Where the preflight finds its local model and its audit; tests stand scripted ones in.
    // Empty members mean the real ones (the shared local model, PrivacyAuditWorker).
    struct PreflightServices {
        std::function<bool()> localModelAvailable;
        std::function<ai::PrivacyAuditJob*(const ai::PrivacyAuditOptions&)> createAudit;
    };
    static void setPreflightServicesForTesting(const PreflightServices& services);
    // Benchmarks: one finding as the audit would deliver it.
    void receiveFindingForTesting(const ai::PrivacyAuditFinding& finding);
    const QHash<QString, QList<ai::PrivacyAuditFinding>>& securityFindings() const { return findingsByCommit; }
    const QList<ai::PrivacyAuditFinding>& shownFindings() const { return visibleFindings; }

    // Called with the repository path when a rewrite or restore has ended that changed the
    // repository, so that the views showing it read it again.
    void setRepositoryChangedHandler(const std::function<void(const QString& repositoryPath)>& handler) {
        repositoryChanged = handler;
    }

    // Test-only: puts the dialog into the state of a running preflight or rewrite.
    void setOperationStateForTesting(bool preflight, bool rewrite);
    // Benchmarks and tests: shows these commits and this plan as a load would (no git runs).
    void setHistoryForTesting(const QList<ReviewedCommit>& history, const RewritePlan& queued);

public slots:
    void reloadHistory();
    void filterHistory(const QString& text);
    void commitSelectionChanged();
    void keepSelectedCommits();
    void dropSelectedCommits();
    void queueMessageEdit();
    void restoreOriginalMessage();
    void loadSecurityFile();
    void queueSecurityEdit();
    void removeSecurityEdit();
    void resetPlan();
    void exportPlan();
    void executePlan();
    void cancelPrivacyAudit();
    void privacyFindingSelectionChanged();
    void openPrivacyFindingInSecurityEditor();

public:
    // Not a slot: "Run Security Preflight" and the console's "privacy-audit" call it.
    void promptSecurityPreflight();
    void startSecurityPreflight(const QStringList& keywords, bool skipStored);
    // "Stop and Restore" of an interrupted rewrite, from its journal.
    void stopAndRestoreInterruptedRewrite();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool mayClose();
    void buildLayout();
    QWidget* buildMetricCard(const QString& caption, QWidget* parent, QLabel** value);
    void setBusy(bool on, const QString& status);
    void appendActivity(const QString& text);
    void updateReadinessCards();
    void showSelectedCommit();
    QList<int> selectedRows() const;
    const ReviewedCommit* currentCommit() const;
    const ReviewedCommit* commitByHash(const QString& hash) const;
    void refreshCommitTable();
    void refreshPlanSummary();
    void updateActionState();
    void refreshAfterPlanChange();
    void updateCommitSecurityCells(const QString& commit);
    void refreshSecurityFindings();
    void loadFindingsAfterHistoryLoad();
    void runPrivacyAuditWorker(bool runAnalysis, const QStringList& keywords, bool skipStored);
    void handleAuditProgress(int position, int total, const QString& commit, const QString& file);
    void handleAuditFinding(const ai::PrivacyAuditFinding& finding);
    void handleAuditFinished(const ai::PrivacyAuditSummary& summary);
    bool refusePreflightDuringRewrite();
    bool confirmRewrite(const RewriteReadiness& checked, const QString& backupBranch);
    void handleRewriteFinished(const RewriteResult& result);
    QString oldHistoryText(const RewriteResult& result) const;
    void handleRestoreFinished(const RewriteResult& result);
    void runStopAndRestore();
    void startInterruptedRestore(const RewriteJournal& journal, const RestoreConfirmation& confirmation);
    void askToRestoreOverLaterWork(const RewriteResult& inspected);
    void notifyRepositoryChanged();
    void startRewriteThread(const std::function<RewriteResult(const std::function<void(const QString&)>&)>& work,
                            void (HistoryPublishingReviewDialog::*finished)(const RewriteResult&));

    QString repository; // trimmed, "/" separators, cleaned
    std::function<void(const QString&)> repositoryChanged;
    QString gitExecutable;
    QList<ReviewedCommit> commits;
    QHash<QString, int> commitIndex;
    QHash<QString, int> commitRowById; // full id to its row of the commit table
    RewritePlan plan;
    RewriteReadiness readiness;

    QLabel* repositoryValue = nullptr;
    QLabel* branchValue = nullptr;
    QLabel* preflightValue = nullptr;
    // What blocks the rewrite, under the cards while it is blocked: the card's count alone says
    // nothing the user can act on.
    QLabel* preflightReasons = nullptr;
    QLabel* planValue = nullptr;
    QLineEdit* searchEdit = nullptr;
    QSpinBox* maxCommits = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* preflightButton = nullptr;
    QPushButton* cancelAuditButton = nullptr;
    QTableWidget* commitTable = nullptr;
    QPushButton* keepButton = nullptr;
    QPushButton* dropButton = nullptr;
    QLabel* commitTitle = nullptr;
    QLabel* commitMeta = nullptr;
    QTabWidget* detailTabs = nullptr;
    QPlainTextEdit* patchView = nullptr;
    QPlainTextEdit* messageEditor = nullptr;
    QPushButton* queueMessageButton = nullptr;
    QPushButton* restoreMessageButton = nullptr;
    QLabel* storedFindingsLabel = nullptr;
    QTableWidget* findingTable = nullptr;
    QPlainTextEdit* findingReport = nullptr;
    QPushButton* openFindingButton = nullptr;
    QComboBox* securityFileCombo = nullptr;
    QPushButton* loadSecurityButton = nullptr;
    QPlainTextEdit* securityEditor = nullptr;
    QLabel* securityStatus = nullptr;
    QPushButton* queueSecurityButton = nullptr;
    QPushButton* removeSecurityButton = nullptr;
    QPlainTextEdit* planPreview = nullptr;
    QPlainTextEdit* activityLog = nullptr;
    QLabel* statusLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* stopRestoreButton = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* rewriteButton = nullptr;

    QThread* rewriteThread = nullptr;
    bool rewriteRunning = false; // a rewrite or restore thread exists
    bool stopRestorePending = false; // Stop and Restore's checks and questions wait or run
    QThread* auditThread = nullptr;
    ai::PrivacyAuditJob* auditWorker = nullptr;
    std::unique_ptr<ai::ModelUse> modelUse;
    bool busy = false;
    bool auditRunning = false;
    bool preflightPending = false;
    bool preflightPendingSkipStored = false;
    bool closeAfterAudit = false;
    QStringList pendingPreflightKeywords;
    QHash<QString, QList<ai::PrivacyAuditFinding>> findingsByCommit;
    QList<ai::PrivacyAuditFinding> visibleFindings;
    int securityPreflightTab = -1;
    int securityEditTab = -1;
    QString loadedSecurityPath;
    QString loadedSecurityCommit;
    QByteArray loadedSecuritySha256;
    bool loadedSecurityCrlf = false;
};

} // namespace brantel::publish
