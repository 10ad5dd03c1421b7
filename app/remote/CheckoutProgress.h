#pragma once

#include <QStringList>
#include <QWidget>

#include <git2.h>

#include <cstdint>

class QLabel;
class QProgressBar;
class QTextEdit;

namespace brantel::remote {

// The window that shows a checkout of a new clone: status, a bar, file and byte counts and a
// log. Left open for the user after the checkout.
class CheckoutWindow : public QWidget {
    Q_OBJECT
public:
    CheckoutWindow();

    QLabel* statusLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* completedFiles = nullptr;
    QLabel* completedBytes = nullptr;
    QLabel* totalFiles = nullptr;
    QLabel* totalBytes = nullptr;
    QTextEdit* logView = nullptr;
};

// What the checkout's callbacks count; one per checkout.
struct CheckoutProgressRecord {
    git_repository* repository = nullptr;
    CheckoutWindow* window = nullptr;
    std::int64_t preparedBytes = 0;
    std::int64_t checkedOutBytes = 0;
    int filesToUpdate = 0;
    QStringList kept; // files that differ from the commit, left as they are
};

// Checkout of HEAD with progress into the record's window: the index is set to HEAD's tree, the
// missing files are written, and every file that differs from the commit is kept (named in the
// window and the log). 0, or libgit2's error code (reported in the window and the error log).
int checkout_head_with_progress(git_repository* repository, CheckoutProgressRecord& record);

} // namespace brantel::remote
