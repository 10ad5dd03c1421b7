#pragma once

#include <QDialog>
#include <QString>

class QCloseEvent;
class QLabel;

namespace brantel::publish {

// The History Publishing Review of one local repository. Its close is refused while the
// security preflight or a history rewrite runs.
class HistoryPublishingReviewDialog : public QDialog {
    Q_OBJECT
public:
    HistoryPublishingReviewDialog(const QString& repoPath, QWidget* parent = nullptr);

    QString repositoryPath() const { return repoPath; }
    bool isPreflightRunning() const { return preflightRunning; }
    bool isRewriteRunning() const { return rewriteRunning; }
    bool isPreflightCancelRequested() const { return preflightCancelRequested; }
    QString statusText() const;

    // Test-only: puts the dialog into the state of a running preflight or rewrite.
    void setOperationStateForTesting(bool preflight, bool rewrite);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool mayClose();

    QString repoPath;
    QLabel* status = nullptr;
    bool preflightRunning = false;
    bool rewriteRunning = false;
    bool preflightCancelRequested = false;
};

} // namespace brantel::publish
