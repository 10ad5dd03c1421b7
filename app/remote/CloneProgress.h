#pragma once

#include <QDialog>

#include <git2.h>

#include <atomic>

class QLabel;
class QProgressBar;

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

signals:
    void cloneAborted();

public slots:
    void abortClone();
};

// The payload of the plain clone's callbacks.
struct CloneProgressData {
    git_indexer_progress fetch{};
    size_t completedSteps = 0;
    size_t totalSteps = 0;
    const char* path = nullptr;
};

// The open clone progress dialog (null when none), refreshed by show_clone_progress.
void setOpenCloneProgressDialog(CloneProgressDialog* dialog);
// Asked by the callbacks: once set, the running clone stops at its next progress report.
void requestCloneAbort(bool abort);
bool cloneAbortRequested();

// Clones url into path with libgit2 (safe checkout, the credential callback, progress into the
// open dialog). On failure shows libgit2's error, unless the clone was aborted, and returns
// false.
bool do_clone(const char* url, const char* path);

int clone_sideband_progress(const char* text, int length, void* payload);
int clone_transfer_progress(const git_indexer_progress* stats, void* payload);
void clone_checkout_progress(const char* path, size_t completedSteps, size_t totalSteps, void* payload);
// The status text of the progress (also shown in the open dialog).
QString show_clone_progress(const CloneProgressData& progress);

} // namespace brantel::remote
