#pragma once

#include <QDialog>
#include <QString>

#include "ChildProcess.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace brantel {
class ChildProcessRun;
}

namespace brantel::views {

// Merges one local branch into the checked-out branch by running git; the dialog never touches
// libgit2. The constructor blocks while git lists the branches (at most 30 s per command).
class MergeBranchDialog : public QDialog {
    Q_OBJECT
public:
    MergeBranchDialog(const QString& repoPath, QWidget* parent = nullptr);
    ~MergeBranchDialog() override;

    // True from the first Merge click with a branch selected, whatever git then did.
    bool mergeStarted() const { return started; }
    // True while a Merge click's checks (git's identity, the merge base) run off the GUI thread;
    // the merge starts, or the refusal is shown, when they end.
    bool isChecking() const { return checking; }

    QComboBox* branchBox() const { return branches; }
    QLabel* previewLabel() const { return preview; }
    QPlainTextEdit* outputPane() const { return output; }
    QPlainTextEdit* messageEditor() const { return message; }
    ChildProcessRun* mergeProcess() const { return process; }

    // While git merge runs, closing asks first; when confirmed, git is ended and the dialog says so.
    void done(int result) override;

public slots:
    void onMergeClicked();
    void onProcessOutput(const QByteArray& chunk);
    void onProcessError(const QByteArray& chunk);
    void updatePreviewCommand();

private:
    void loadBranches();
    QString currentBranch() const;
    QString effectiveMessage(const QString& branch) const;
    void branchSelected(const QString& branch);
    void showChunk(const QString& chunk, bool fromErrorStream);
    void stopMerge();
    struct MergeRequest;
    struct MergeCheck;
    // The click's continuation, on the GUI thread once the checks are done.
    void mergeChecked(const MergeRequest& request, const MergeCheck& check);
    // Tells how git ended when it finished on its own while the Stop question was open.
    void reportFinishedMerge();

    QButtonGroup* strategyGroup = nullptr;
    QComboBox* branches = nullptr;
    QRadioButton* defaultStrategy = nullptr;
    QRadioButton* noFastForward = nullptr;
    QRadioButton* squash = nullptr;
    QPlainTextEdit* output = nullptr;
    QPlainTextEdit* message = nullptr;
    QLabel* preview = nullptr;
    QPushButton* mergeButton = nullptr;
    ChildProcessRun* process = nullptr;
    ChildProcessOutcome lastOutcome;
    QString repoPath;
    bool started = false;
    bool checking = false;
};

} // namespace brantel::views
