/*
 * Rebuilds the tree from a walk of the root folder that a worker does on its own thread, while
 * rows and widgets are touched on the GUI thread. startDeepScan saves the row states, clears the
 * tree, adds the root row and starts the worker, whose queued signals then add rows, show progress
 * and end the scan. A generation number ties each signal to its scan, so that calls left over from
 * an earlier one are ignored. When the scan ends, a background status refresh follows, and the
 * tree file is written only after that.
 */
#include "GitTree.h"

#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include "DeepScanWorker.h"
#include "Log.h"
#include "TreeRows.h"

namespace brantel::tree {

using Vantorel::Log;
using Vantorel::Str;

void GitTree::startDeepScan() {
    if (deepScanRunning)
        return;
    if (rootPath.isEmpty()) {
        Log::warning("Repository path is empty\n");
        return;
    }
    // The previous thread may still be winding down after its worker finished; a start then
    // would leave the tree marked as scanning with nothing to end it, so wait for it first.
    if (scanThread) {
        scanThread->wait();
        scanThread = nullptr;
        scanWorker = nullptr;
    }
    QTreeWidget* tree = treeWidget();
    QPushButton* button = findChild<QPushButton*>(QStringLiteral("pushButton"));

    deepScanRunning = true;
    refreshingAfterDeepScan = false;
    processedFolderCount = repositoryCount = bareCount = 0;
    refreshedCount = refreshTotal = 0;
    pathIndex.clear();

    // Expanded and watch states are read from the old rows before they are deleted;
    // addFoundRepositoryRow and ensureFolderRows put them back as the same paths turn up again.
    rememberedExpanded.clear();
    rememberedWatch.clear();
    starredKeys.clear();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rememberRowStates(tree->topLevelItem(i));

    resetRowsForRebuild();

    // The scan's own expansions must not write the tree file: a file holding a half-built
    // tree would be read back as the root's tree, and the root never scanned again.
    const bool wasSuppressed = suppress;
    suppress = true;
    const QString rootText = fromStr(rootPath);
    auto* root = new QTreeWidgetItem();
    root->setText(ColumnName, rootText);
    root->setText(ColumnType, QStringLiteral("Root"));
    decorateRow(root);
    tree->addTopLevelItem(root);
    root->setExpanded(true);
    // constFind tells a root remembered as collapsed from one not remembered at all, which stays
    // expanded.
    const auto expanded = rememberedExpanded.constFind(rowKey(root));
    if (expanded != rememberedExpanded.constEnd())
        root->setExpanded(*expanded);
    // With the root in the index, a repository at the root path itself fills this row instead of
    // getting a second one below it.
    pathIndex.insert(cleanedPath(rootText), root);
    suppress = wasSuppressed;

    if (button) {
        button->setEnabled(false);
        button->setText(QStringLiteral("Scanning... %1 folders").arg(0));
        button->setToolTip(rootText);
    }

    // The first scan has number 1, a cancel raises it to 2 and the next scan gets 3, so a call
    // still queued with 1 no longer matches. Disconnecting alone does not take back calls that are
    // already queued.
    const qulonglong generation = ++scanGeneration;
    auto* thread = new QThread();
    // The worker has no parent because Qt refuses to move an object with a parent to another
    // thread. Once moved, its process() runs on the new thread, and its signals to the tree are
    // queued to the GUI thread.
    auto* worker = new DeepScanWorker(cleanedPath(rootText), generation);
    scanThread = thread;
    scanWorker = worker;
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &DeepScanWorker::process);
    scanConnections = {
        connect(worker, &DeepScanWorker::repoFound, this, &GitTree::onDeepScanRepoFound),
        connect(worker, &DeepScanWorker::progress, this, &GitTree::onDeepScanProgress),
        connect(worker, &DeepScanWorker::finished, this, &GitTree::onDeepScanFinished),
    };
    connect(worker, &DeepScanWorker::finished, thread, &QThread::quit);
    connect(worker, &DeepScanWorker::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, generation]() {
        // The end of an older thread may be delivered after a new scan has stored its own
        // pointers, which must then stay.
        if (scanGeneration == generation) {
            scanThread = nullptr;
            scanWorker = nullptr;
        }
    });
    thread->start(QThread::InheritPriority);
}

// Ends the scan without saving; rows already found stay in the tree. Blocks the GUI thread until
// the worker's current work returns.
void GitTree::cancelDeepScan() {
    ++scanGeneration;
    deepScanRunning = false;
    refreshingAfterDeepScan = false;
    QThread* thread = scanThread;
    scanThread = nullptr;
    scanWorker = nullptr;
    // By handle: the worker may already have deleted itself on its own thread.
    for (const QMetaObject::Connection& connection : scanConnections)
        disconnect(connection);
    scanConnections.clear();
    if (thread) {
        disconnect(thread, nullptr, this, nullptr);
        if (thread->isRunning()) {
            thread->requestInterruption();
            // The quit connected to the worker's finished signal is queued to the GUI thread,
            // which is about to block in wait(), so the event loop has to be told to stop
            // directly.
            thread->quit();
            thread->wait();
        }
        thread->deleteLater();
    }
    pathIndex.clear();
    if (form)
        restoreDeepScanButton();
}

void GitTree::restoreDeepScanButton() {
    if (QPushButton* button = findChild<QPushButton*>(QStringLiteral("pushButton"))) {
        button->setEnabled(true);
        button->setText(deepScanButtonText);
        button->setToolTip(QString());
    }
}

void GitTree::processIncrementalDeepScan() {}

void GitTree::onDeepScanRepoFound(qulonglong generation, QString repoPath, QString type) {
    if (generation != scanGeneration || !deepScanRunning)
        return;
    const bool wasSuppressed = suppress;
    suppress = true;
    QTreeWidgetItem* row = addFoundRepositoryRow(repoPath, type);
    suppress = wasSuppressed;
    // A row that already shows a status keeps it, for instance when its path is reported twice.
    if (row && row->text(ColumnStatus).isEmpty())
        row->setText(ColumnStatus, type == QLatin1String("Bare")
                                       ? QStringLiteral("Bare repository discovered")
                                       : QStringLiteral("Repository discovered"));
}

void GitTree::onDeepScanProgress(qulonglong generation, int processedFolders, int repoCount,
                                 int bareRepoCount, QString currentPath) {
    if (generation != scanGeneration || !deepScanRunning)
        return;
    processedFolderCount = processedFolders;
    repositoryCount = repoCount;
    bareCount = bareRepoCount;
    if (QPushButton* button = findChild<QPushButton*>(QStringLiteral("pushButton"))) {
        // Bare repositories count as repositories here: 5 and 2 bare ones are shown as "7 repos".
        button->setText(QStringLiteral("Scanning... %1 folders, %2 repos")
                            .arg(processedFolders)
                            .arg(repoCount + bareRepoCount));
        if (!currentPath.isEmpty())
            button->setToolTip(currentPath);
    }
}

void GitTree::onDeepScanFinished(qulonglong generation) {
    if (generation != scanGeneration || !deepScanRunning)
        return;
    finishDeepScan();
    restoreSelection(false);
    refreshedCount = 0;
    // Counted from the rows, not from the worker's totals, so a path listed once is also counted
    // once.
    refreshTotal = static_cast<int>(repositoryPaths().size());
    if (refreshTotal > 0) {
        refreshingAfterDeepScan = true;
        QPushButton* button = findChild<QPushButton*>(QStringLiteral("pushButton"));
        if (button) {
            button->setEnabled(false);
            button->setText(
                QStringLiteral("Refreshing... %1/%2 repos").arg(refreshedCount).arg(refreshTotal));
            button->setToolTip(QStringLiteral("Refreshing repository status in the background"));
        }
        Log::infof("Deep scan finished. Refreshing status for %d repositories.\n", refreshTotal);
        update();
        // The refresh's own end selects the repository and writes the tree file.
        if (updateThread)
            return;
        // No refresh thread was started, so no finish will arrive to restore the button and save;
        // the lines below do it now.
        refreshingAfterDeepScan = false;
        restoreDeepScanButton();
    }
    restoreSelection(true);
    saveTreeFile();
}

// Clearing the flag first makes the scan's slots refuse further calls. The path index is dropped
// because its row pointers hold only until the next rebuild.
void GitTree::finishDeepScan() {
    deepScanRunning = false;
    pathIndex.clear();
    sortTree();
    disableStarredFilterIfNoneStarred("deep scan finished");
    applyStarredFilter();
    resizeColumnsKeepingRootName();
    restoreDeepScanButton();
}

// A long root path in the first row would otherwise widen the first column.
void GitTree::resizeColumnsKeepingRootName() {
    QTreeWidget* tree = treeWidget();
    if (!tree || tree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* first = tree->topLevelItem(0);
    const QString kept = first->text(ColumnName);
    first->setText(ColumnName, QStringLiteral("-"));
    for (int column = 0; column <= ColumnSize && column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    // 240 is a lower limit: a fitted width of 180 becomes 240, one of 300 stays.
    if (tree->columnCount() > 0 && tree->columnWidth(ColumnName) < 240)
        tree->setColumnWidth(ColumnName, 240);
    first->setText(ColumnName, kept);
}

} // namespace brantel::tree
