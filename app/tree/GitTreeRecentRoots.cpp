/*
 * Records which tree roots were opened and offers them again in a popup menu. Recording counts the
 * repository rows in the tree and hands root, repository path and count to recordRecentTreeRoot;
 * the menu reads the records afresh at each opening and sends a picked root to
 * switchRootWithWarning. The count reflects the rows present at the call, so recording belongs
 * after the tree is filled.
 */
#include "GitTree.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>

#include "GitTreeForm.h"
#include "RecentTreeRoots.h"
#include "TreeRows.h"

namespace brantel::tree {

// Sums over the row and its whole subtree. A folder row holding three repositories, one of them
// with a blank path, gives 2.
int GitTree::countPathRows(QTreeWidgetItem* row) const {
    if (!row)
        return 0;
    // Repository rows only: folder rows carry paths too, and would inflate the count.
    int count = isRepositoryRow(row) && !row->text(ColumnPath).trimmed().isEmpty() ? 1 : 0;
    for (int i = 0; i < row->childCount(); ++i)
        count += countPathRows(row->child(i));
    return count;
}

void GitTree::recordRecentRoot(const QString& root, const QString& repoPath) {
    int count = 0;
    QTreeWidget* tree = treeWidget();
    // The null test sits in the loop condition, so without a tree widget the root is still
    // recorded, with a count of 0.
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        count += countPathRows(tree->topLevelItem(i));
    recordRecentTreeRoot(root, repoPath, count);
}

void GitTree::showRecentRootsMenu() {
    QMenu menu(this);
    menu.setMinimumWidth(520);
    const QList<RecentTreeRoot> records = readRecentTreeRoots();
    if (records.isEmpty()) {
        menu.addAction(QStringLiteral("No recent tree roots"))->setEnabled(false);
    } else {
        // Cleaned before the exact comparison below, so that "/work/repos/" in the edit still
        // matches a record for "/work/repos".
        const QString current = cleanedPath(form->lineEdit->text());
        for (const RecentTreeRoot& record : records) {
            const QString first =
                record.rootPath == current ? QStringLiteral("Current: %1").arg(record.rootPath) : record.rootPath;
            const QDateTime opened = QDateTime::fromString(record.lastOpened, Qt::ISODate);
            QString second = QStringLiteral("Last opened %1  \u2022  %2 repos  \u2022  opened %3 times")
                                 .arg(opened.isValid() ? opened.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                                       : QStringLiteral("unknown"))
                                 .arg(record.repoCount)
                                 .arg(record.timesOpened);
            if (!record.selectedRepoPath.isEmpty())
                second += QStringLiteral("  \u2022  last repo %1").arg(QFileInfo(record.selectedRepoPath).fileName());
            if (!record.exists)
                second += QStringLiteral("  \u2022  missing");
            auto* action = new QWidgetAction(&menu);
            auto* button = new QPushButton(QStringLiteral("%1\n%2").arg(first, second), &menu);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setEnabled(record.exists);
            button->setStyleSheet(QStringLiteral(
                "QPushButton { text-align: left; padding: 10px 12px; border: none; background: transparent; "
                "color: rgba(255, 255, 255, 0.9); }"
                "QPushButton:hover { background: rgba(255, 255, 255, 0.08); }"
                "QPushButton:disabled { color: rgba(255, 255, 255, 0.35); }"));
            action->setDefaultWidget(button);
            // The timer callback can run after this method has returned and the records are gone,
            // so it needs its own copy of the path.
            const QString rootPath = record.rootPath;
            connect(button, &QPushButton::clicked, this, [this, &menu, rootPath]() {
                menu.close();
                // Deferred to the event loop so that the switch does not run inside the click
                // handler of a button the closing menu owns. With this as context, the call is
                // dropped if the dialog is destroyed first.
                QTimer::singleShot(0, this, [this, rootPath]() { switchRootWithWarning(rootPath); });
            });
            menu.addAction(action);
        }
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Clear Recent Tree Roots")), &QAction::triggered, this,
                [] { clearRecentTreeRoots(); });
    }
    QToolButton* button = form->toolButton_recentRoots;
    // exec blocks until the menu closes, which keeps the stack-allocated menu alive for the click
    // handlers that capture it by reference.
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace brantel::tree
