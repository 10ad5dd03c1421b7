#pragma once

#include <QDialog>

#include <git2.h>

#include <QString>

#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brantel::remote {

// The window of a plain clone: network, indexing and checkout bars and a status text.
class CloneProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit CloneProgressDialog(QWidget* parent = nullptr);

    QProgressBar* networkBar = nullptr;
    QProgressBar* indexingBar = nullptr;
    QProgressBar* checkoutBar = nullptr;
    QLabel* statusLabel = nullptr;

    // After Abort: the button is off and the bars stay where they were.
    void setAbortEnabled(bool enabled);
    bool isAborting() const;

signals:
    void cloneAborted();

public slots:
    void abortClone();

private:
    QPushButton* abortButton = nullptr;
};

// What the progress window shows of a clone.
struct CloneProgressView {
    int network = 0;
    int index = 0;
    int checkout = 0;
    QString text;
};

// The payload of the plain clone's callbacks. A clone off the GUI thread reports through report
// (on its own thread) and stops when abort is set; without report the callbacks refresh the open
// progress dialog themselves (GUI thread).
struct CloneProgressData {
    git_indexer_progress fetch{};
    size_t completedSteps = 0;
    size_t totalSteps = 0;
    const char* path = nullptr;
    std::function<void(const CloneProgressView&)> report;
    const std::atomic<bool>* abort = nullptr;
};

// How a plain clone ended.
struct CloneOutcome {
    bool cloned = false;
    bool aborted = false; // stopped on request; libgit2 removed what it had made
    QString error;        // libgit2's words (no user-info of a URL), when it failed
};

// Clones url into path with libgit2 on the calling thread, any thread: safe checkout, the
// credential and certificate callbacks (which ask on the GUI thread), the clone mark until it has
// finished. report (may be empty) gets the progress at most every 50 ms; abort stops the clone at
// libgit2's next report of its transfer or its checkout plan. No window of its own.
CloneOutcome cloneRepository(const QString& url, const QString& path,
                             const std::function<void(const CloneProgressView&)>& report,
                             const std::atomic<bool>* abort);

// The open clone progress dialog (null when none), refreshed by show_clone_progress.
void setOpenCloneProgressDialog(CloneProgressDialog* dialog);
// Asked by the callbacks: once set, the running clone stops at its next progress report.
void requestCloneAbort(bool abort);
bool cloneAbortRequested();

// cloneRepository on the GUI thread with its progress in the open dialog. On failure shows
// libgit2's error, unless the clone was aborted, and returns false.
bool do_clone(const char* url, const char* path);

int clone_sideband_progress(const char* text, int length, void* payload);
int clone_transfer_progress(const git_indexer_progress* stats, void* payload);
void clone_checkout_progress(const char* path, size_t completedSteps, size_t totalSteps, void* payload);
// The status text of the progress (also shown in the open dialog).
QString show_clone_progress(const CloneProgressData& progress);

} // namespace brantel::remote
