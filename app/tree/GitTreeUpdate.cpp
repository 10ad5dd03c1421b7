/*
 * Updates the status of the whole tree on a background thread and turns the refresh icons
 * meanwhile. The rows are first copied into plain records, a worker computes on those, and each
 * finished record comes back by signal to be written into its row on the tree's own thread. The
 * worker is given no row pointers, so rows may vanish during a run. updateThread marks the run in
 * progress and tells its end from that of an earlier one. A run ends either through
 * onUpdateFinished or through stopUpdateThread, and both clear the thread and worker pointers.
 */
#include "GitTree.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <mutex>

#include "GitTreeForm.h"
#include "Log.h"
#include "QueuedCall.h"
#include "TreeRows.h"
#include "UpdateWorker.h"

namespace brantel::tree {

using Vantorel::Log;
using Vantorel::Str;

namespace {

// The refresh icon turned by angle degrees about its centre.
QPixmap turnedIcon(QSvgRenderer& renderer, int angle) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre (16, 16) is moved to the origin, turned and moved back, so it stays in place.
    // Without the two shifts the icon would swing about its top left corner.
    painter.translate(16, 16);
    painter.rotate(angle);
    painter.translate(-16, -16);
    renderer.render(&painter, QRectF(0, 0, 32, 32));
    return pixmap;
}

} // namespace

// Appends the row and then its subtree, parents first. Rows without a path are included too, and a
// blank counter cell reads as 0.
void GitTree::collectUpdateInfos(QTreeWidgetItem* row, QList<UpdateInfo>& records) const {
    if (!row)
        return;
    UpdateInfo info;
    info.name = row->text(ColumnName);
    info.path = row->text(ColumnPath);
    info.updateCount = row->text(10).toInt();
    info.kind = row->text(ColumnType);
    records.append(info);
    for (int i = 0; i < row->childCount(); ++i)
        collectUpdateInfos(row->child(i), records);
}

void GitTree::update() {
    // In remote mode the work goes to connectSkellanServer and no thread is started.
    if (remoteMode) {
        connectSkellanServer(rootPathText());
        return;
    }
    if (rootPath.isEmpty()) {
        Log::warning("Repository path is empty\n");
        return;
    }
    // One run at a time: updateThread and updateWorker have room for a single pair.
    if (updateThread && updateThread->isRunning()) {
        Log::warning("Update already in progress\n");
        return;
    }
    QList<UpdateInfo> records;
    QTreeWidget* tree = treeWidget();
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        collectUpdateInfos(tree->topLevelItem(i), records);
    // Queued signals copy their arguments through Qt's type system, so UpdateInfo has to be
    // registered before the first itemProcessed crosses threads.
    registerUpdateInfoType();

    QString preferred;
    {
        // The name is copied under the lock and the lock released at once, so the worker has its
        // own value and does not hold up the settings.
        std::lock_guard<std::mutex> lock(settingsMutex);
        preferred = fromStr(primaryRemoteName);
    }
    auto* thread = new QThread();
    auto* worker = new UpdateWorker(std::move(records), preferred, useRemoteReferences);
    updateThread = thread;
    updateWorker = worker;
    // Has to precede start(), so that process runs on the new thread. The worker is created
    // without a parent because Qt refuses to move an object that has one.
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &UpdateWorker::process);
    handOnThreadEnd(thread);
    // By handle: stopping must not touch a worker that may have deleted itself on its thread.
    updateConnections = {
        connect(worker, &UpdateWorker::itemProcessed, this, &GitTree::onItemProcessed),
        connect(thread, &QThread::finished, this, &GitTree::onUpdateFinished),
    };
    // The shutdown is a chain: the worker's finished signal stops the event loop, then the
    // thread's own finished signal leads to onUpdateFinished and to the deferred deletions.
    connect(worker, &UpdateWorker::finished, thread, &QThread::quit);
    connect(worker, &UpdateWorker::finished, worker, &QObject::deleteLater);
    // A thread stopped before the worker ran would otherwise leave the worker behind.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    // Created and connected once, then reused. Connecting on each run would turn the icon several
    // steps per tick.
    if (!iconTimer) {
        iconTimer = new QTimer(this);
        connect(iconTimer, &QTimer::timeout, this, &GitTree::animateUpdateIcon);
    }
    // At 40 ms a tick and 10 degrees a step, a full turn takes 36 ticks, about 1.4 seconds.
    iconTimer->start(40);
    thread->start(QThread::InheritPriority);
}

void GitTree::onItemProcessed(const UpdateInfo& info) {
    // By reference: the worker's copy is read only after the handoff.
    queuedCallBegins();
    // The row is looked up afresh, as the tree may have changed since the records were taken. If
    // it is gone the result is dropped and the progress count does not move.
    QTreeWidgetItem* row = findRowByPath(toStr(info.path), treeWidget());
    if (!row)
        return;
    const Str name = toStr(info.name);
    Log::infof("Completed Update Thread for %s\n", name.c_str() ? name.c_str() : "");
    if (refreshingAfterDeepScan && isRepositoryKind(info.kind.trimmed())) {
        // Capped at the total, so with 12 repositories the button cannot read 13/12.
        if (refreshedCount < refreshTotal)
            ++refreshedCount;
        if (QPushButton* button = form->pushButton) {
            button->setText(QStringLiteral("Refreshing... %1/%2 repos").arg(refreshedCount).arg(refreshTotal));
            if (!info.path.isEmpty())
                button->setToolTip(info.path);
        }
    }
    // The position in this array is the column number, from name in 0 to latestUpdate in 9.
    // Inserting a value in the middle would shift the cells after it.
    const QString texts[] = {info.name,  info.action, info.status, info.branches,     info.remoteUrl,
                             info.path,  info.size,   info.kind,   info.branch,       info.latestUpdate};
    for (int column = 0; column < 10; ++column)
        row->setText(column, texts[column]);
    // collectUpdateInfos reads this cell back, which carries the count over into the next run.
    row->setText(10, QString::number(info.updateCount));
    row->setText(11, QString::number(info.connectionCount));
    row->setText(12, QString::number(info.failedConnectionCount));
    row->setText(13, QString::number(info.retries));
    row->setText(14, QString::number(info.successfullyConnected));
    row->setText(15, info.connectionDateTime);
    row->setText(16, QString::number(info.rateLimit));
    row->setText(17, QString::number(info.cacheHitCount));
    row->setText(18, QString::number(info.cacheMissCount));
    row->setText(19, info.reconnectionTime);
    row->setText(20, info.lastUpdatedHumanReadable);
    row->setText(ColumnRemote, info.remoteName);
    row->setToolTip(ColumnStatus, info.statusProblem);
    normalizeWatchCell(row);
    // A record without a remote name leaves the row's present colours alone.
    if (!info.remoteName.isEmpty()) {
        row->setForeground(0, info.colour0);
        row->setForeground(1, info.colour1);
        row->setForeground(2, info.colour2);
    }
    setActionCell(row, toStr(info.action));
}

void GitTree::onUpdateFinished() {
    // The finish of an earlier run, delivered after the next one began, is not this run's.
    if (sender() && sender() != updateThread)
        return;
    // Needs the thread pointer, so it comes before the pointer is cleared.
    threadEndSeen(updateThread);
    if (iconTimer)
        iconTimer->stop();
    updateThread = nullptr;
    updateWorker = nullptr;
    // An ordinary update is done here. The steps below belong to the refresh after a deep scan,
    // and the tree file is saved once the results are in the rows.
    if (!refreshingAfterDeepScan)
        return;
    refreshingAfterDeepScan = false;
    restoreDeepScanButton();
    restoreSelection(true);
    saveTreeFile();
    Log::info("Deep scan status refresh completed.\n");
}

// The destructor's stop: nothing of the thread may reach the tree any more, and the tree
// waits for the record being computed to finish.
void GitTree::stopUpdateThread() {
    QThread* thread = updateThread;
    if (!thread)
        return;
    // Disconnecting comes first, so neither a late item nor the thread's end calls back into the
    // tree while it waits below.
    for (const QMetaObject::Connection& connection : updateConnections)
        disconnect(connection);
    updateConnections.clear();
    // The request lets a worker that checks for it stop early, quit() ends the event loop once
    // process returns, and wait() blocks until the thread has really ended.
    thread->requestInterruption();
    thread->quit();
    thread->wait();
    // The items it posted and nobody received are destroyed with this tree's events.
    threadEndSeen(thread);
    updateThread = nullptr;
    updateWorker = nullptr;
}

void GitTree::resetRowsForRebuild() {
    // The timer and the row pointer are dealt with before clear() deletes the items. Otherwise a
    // later tick of animateRowIcon would write through a pointer to a deleted row.
    if (rowIconTimer && rowIconTimer->isActive())
        rowIconTimer->stop();
    rowBeingRefreshed = nullptr;
    if (QTreeWidget* tree = treeWidget())
        tree->clear();
    treeDocument.clear();
}

void GitTree::animateUpdateIcon() {
    if (!refreshIconRenderer || !form || !form->pushButton_Update)
        return;
    form->pushButton_Update->setIcon(QIcon(turnedIcon(*refreshIconRenderer, iconAngle)));
    // Wraps at a full turn: 350 is followed by 0.
    iconAngle = (iconAngle + 10) % 360;
}

// Keeps its own angle, apart from the button's, so the two icons turn independently.
// rowBeingRefreshed is a plain pointer, valid only until the rows are rebuilt.
void GitTree::animateRowIcon() {
    if (!rowIconRenderer || !rowBeingRefreshed)
        return;
    rowBeingRefreshed->setIcon(ColumnName, QIcon(turnedIcon(*rowIconRenderer, rowIconAngle)));
    rowIconAngle = (rowIconAngle + 10) % 360;
}

void GitTree::updateStatusDisplay() {
    QTreeWidget* tree = treeWidget();
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        if (firstVisibleRowWithPath(tree->topLevelItem(i)))
            break;
}

} // namespace brantel::tree
