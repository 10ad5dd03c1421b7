/*
 * Checks out HEAD while a window shows how far it is. The index is first set to HEAD's tree;
 * libgit2 then reports the files it will update or keep to notifyProgress, and the files it has
 * handled to fileProgress. Both callbacks get the same record as payload and share its counters
 * and window. Everything runs on the calling thread, so the callbacks process events themselves to
 * keep the window painted. The record's window must be set before the call, and both must outlive
 * it.
 */
#include "CheckoutProgress.h"
#include "ParallelStatus.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "CloneDownloadDialog.h"
#include "Libgit2Support.h"
#include "Log.h"

using Vantorel::Log;

namespace brantel::remote {

namespace {

// Takes the size recorded in the index instead of asking the file system. A null path, an index
// that cannot be opened or a path without an entry counts as 0, so the byte totals never stop a
// checkout. The free drops only the reference taken here.
std::int64_t indexedSize(git_repository* repository, const char* path)
{
    git_index* index = nullptr;
    if (!path || git_repository_index(&index, repository) != 0)
        return 0;
    const git_index_entry* entry = git_index_get_bypath(index, path, 0);
    const std::int64_t size = entry ? std::int64_t(entry->file_size) : 0;
    git_index_free(index);
    return size;
}

// Only updated and dirty files are subscribed to, so whatever is not dirty here is a file to be
// written. libgit2 sends these calls before it changes any file. Returning 0 lets the checkout go
// on; any other value would cancel it.
int notifyProgress(git_checkout_notify_t why, const char* path, const git_diff_file*, const git_diff_file*,
                   const git_diff_file* workdir, void* payload)
{
    auto* record = static_cast<CheckoutProgressRecord*>(payload);
    if (why == GIT_CHECKOUT_NOTIFY_DIRTY) {
        // A missing file is dirty too: it is written, not kept.
        if (path && workdir && workdir->mode != 0)
            record->kept << QString::fromUtf8(path);
        return 0;
    }
    record->preparedBytes += indexedSize(record->repository, path);
    ++record->filesToUpdate;
    record->window->totalFiles->setText(QString::number(record->filesToUpdate));
    record->window->totalBytes->setText(formatByteSize(double(record->preparedBytes)));
    // Handling events for every file would slow a large checkout, so the window is refreshed at
    // files 100, 200 and so on.
    if (record->filesToUpdate % 100 == 0)
        QCoreApplication::processEvents();
    return 0;
}

void fileProgress(const char* path, size_t completed, size_t total, void* payload)
{
    auto* record = static_cast<CheckoutProgressRecord*>(payload);
    CheckoutWindow* window = record->window;
    // The bar starts in its busy state without a range; the first reports switch it to percent.
    if (completed <= 1)
        window->progressBar->setRange(0, 100);
    // libgit2 also reports without a path, before the first file. Such a call moves the counters
    // but adds no log line.
    if (path) {
        const std::int64_t size = indexedSize(record->repository, path);
        record->checkedOutBytes += size;
        const QString name = QString::fromUtf8(path);
        window->statusLabel->setText(QStringLiteral("Checking out: %1").arg(name));
        window->logView->append(QStringLiteral("Checking out: %1 (%2)").arg(name, formatByteSize(double(size))));
        window->completedBytes->setText(formatByteSize(double(record->checkedOutBytes)));
    }
    // Guards the division when there is nothing to do. 3 of 8 gives 37.5, shown as 37.
    if (total > 0)
        window->progressBar->setValue(int(double(completed) / double(total) * 100.0));
    window->completedFiles->setText(QString::number(completed));
    // Replaces the running count that notifyProgress showed with libgit2's own total.
    window->totalFiles->setText(QString::number(total));
    if (completed % 2 == 0)
        QCoreApplication::processEvents();
}

} // namespace

CheckoutWindow::CheckoutWindow() : QWidget(nullptr)
{
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    statusLabel = new QLabel(QStringLiteral("Starting checkout..."), this);
    statusLabel->setAlignment(Qt::AlignLeft);
    layout->addWidget(statusLabel);
    progressBar = new QProgressBar(this);
    // An empty range makes Qt show a busy bar, as no total is known yet.
    progressBar->setRange(0, 0);
    layout->addWidget(progressBar);
    auto* grid = new QGridLayout;
    // Puts a caption at the given column and its value one column to the right, and stores the
    // value label in the member passed by reference.
    const auto pair = [&](int row, int column, const char* caption, QLabel*& value) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, column);
        value = new QLabel(QStringLiteral("0"), this);
        grid->addWidget(value, row, column + 1);
    };
    pair(0, 0, "Completed Files:", completedFiles);
    pair(0, 2, "Completed Bytes:", completedBytes);
    pair(1, 0, "Total Files:", totalFiles);
    pair(1, 2, "Total Bytes:", totalBytes);
    layout->addLayout(grid);
    logView = new QTextEdit(this);
    logView->setPlainText(QStringLiteral("CheckoutLog"));
    logView->setWordWrapMode(QTextOption::WordWrap);
    logView->setLineWrapMode(QTextEdit::WidgetWidth);
    layout->addWidget(logView);
    // Appended text enlarges the scroll range, and jumping to the new maximum keeps the latest
    // line in view.
    connect(logView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { logView->verticalScrollBar()->setValue(maximum); });
}

int checkout_head_with_progress(git_repository* repository, CheckoutProgressRecord& record)
{
    record.repository = repository;
    // With the index at the commit, a safe checkout writes the missing files and leaves every
    // file that differs from the commit as it is (the folder may hold the user's files).
    int result = 0;
    {
        git_object* commit = nullptr;
        git_tree* tree = nullptr;
        git_index* index = nullptr;
        // The "^{tree}" suffix makes the lookup return a tree, which is what allows the cast
        // below. commit and tree then name the same object, so it is freed once.
        result = git_revparse_single(&commit, repository, "HEAD^{tree}");
        tree = reinterpret_cast<git_tree*>(commit);
        if (result == 0)
            result = git_repository_index(&index, repository);
        if (result == 0)
            result = git_index_read_tree(index, tree);
        if (result == 0)
            result = brantel::git::writeIndexInTurn(index);
        // After a failed step the later pointers are still null, which both free functions accept.
        git_index_free(index);
        git_tree_free(tree);
    }
    // Without the recreate flag, a safe checkout takes a file that is in the index but not in the
    // folder for a deliberate deletion and does not write it.
    git_checkout_options options =
        git::makeCheckoutOptions(git::CheckoutMode::Safe, GIT_CHECKOUT_RECREATE_MISSING);
    options.notify_flags = GIT_CHECKOUT_NOTIFY_UPDATED | GIT_CHECKOUT_NOTIFY_DIRTY;
    options.notify_cb = notifyProgress;
    options.notify_payload = &record;
    options.progress_cb = fileProgress;
    options.progress_payload = &record;
    if (result == 0) {
        // Held for this block only, so it is released before the result is reported and events are
        // processed.
        const brantel::git::IndexWriteTurn indexTurn;
        result = git_checkout_head(repository, &options);
    }
    if (result != 0) {
        const char* message = git::hasLastGitError() ? git::lastGitErrorMessage() : "unknown";
        qWarning("Error checking out HEAD: %s\n", message);
        Log::error(Vantorel::Str("Error checking out HEAD:\n") + message);
        record.window->logView->append(QStringLiteral("Error checking out HEAD:\n") + QString::fromUtf8(message));
    } else {
        qInfo("Checked out HEAD successfully.");
        Log::info("Checked out HEAD successfully.\n");
        record.window->logView->append(QStringLiteral("Checked out HEAD successfully."));
        if (!record.kept.isEmpty()) {
            const QString kept = QStringLiteral("These files differ from the commit and are kept as they are:\n    %1")
                                     .arg(record.kept.join(QStringLiteral("\n    ")));
            Log::info(Vantorel::Str((kept + QLatin1Char('\n')).toUtf8().constData()));
            record.window->logView->append(kept);
        }
    }
    // Lets the final log lines appear before control returns to the caller.
    QCoreApplication::processEvents();
    return result;
}

} // namespace brantel::remote
