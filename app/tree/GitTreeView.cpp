/*
 * Decides which rows and columns of the tree are shown and serves its two menus. The starred
 * filter rests on starredOnly: setShowStarredOnly changes and saves it, and applyStarredFilter
 * turns it into hidden flags on the rows. disableStarredFilterIfNoneStarred clears the flag
 * without touching the rows, so they keep their hidden state until the filter is applied again.
 * Column changes act directly on the header view.
 */
#include "GitTree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QUrl>

#include <functional>

#include "GitTreeForm.h"
#include "Log.h"
#include "LogStream.h"
#include "SettingsStores.h"
#include "TreeRows.h"
#include "UrlOpener.h"

namespace brantel::tree {

using Vantorel::Log;
using Vantorel::Str;

// The value is stored as text with a boolean type, and the whole settings document is saved on
// each call.
void writeStarredSetting(bool on) {
    brantel::settingsDocument.getVar("git_tree_show_starred_only")
        ->setValueAndType(Str(on ? "true" : "false"), Vantorel::GameVar::TypeBool);
    brantel::settingsDocument.save();
}

void GitTree::setShowStarredOnly(bool on) {
    // Returns early only for an unchanged value on an empty tree. With rows present, the same
    // value still applies the filter again, since rows may have been added or starred since.
    if (on == starredOnly && form->treeWidget->topLevelItemCount() == 0)
        return;
    starredOnly = on;
    writeStarredSetting(on);
    applyStarredFilter();
}

void GitTree::applyStarredFilter() {
    QTreeWidget* tree = treeWidget();
    if (!tree)
        return;
    // Hiding rows changes the scroll range, so both positions are read first and put back at the
    // end. Painting is off in between to avoid a redraw per row; leaving before it is switched on
    // again would freeze the view.
    const int vertical = tree->verticalScrollBar()->value();
    const int horizontal = tree->horizontalScrollBar()->value();
    tree->setUpdatesEnabled(false);
    // Children are settled before their parent, because a plain folder is visible only if
    // something below it is. With one starred and one unstarred repository the folder stays and
    // the second is hidden; with only the unstarred one the folder goes too.
    std::function<bool(QTreeWidgetItem*)> apply = [&](QTreeWidgetItem* row) {
        bool childVisible = false;
        // The call stands left of || on purpose. The other way round, short-circuiting would skip
        // the children after the first visible one and leave their old hidden state.
        for (int i = 0; i < row->childCount(); ++i)
            childVisible = apply(row->child(i)) || childVisible;
        bool visible = true;
        if (starredOnly) {
            if (isRepositoryRow(row)) {
                // Brings the cell to its standard form first, because the comparison with
                // watchedMark is exact.
                normalizeWatchCell(row);
                visible = row->text(ColumnWatch) == watchedMark;
            } else {
                visible = childVisible;
            }
        }
        row->setHidden(!visible);
        return visible;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        apply(tree->topLevelItem(i));
    tree->verticalScrollBar()->setValue(vertical);
    tree->horizontalScrollBar()->setValue(horizontal);
    tree->setUpdatesEnabled(true);
    tree->viewport()->update();
}

// Returns true only if it switched the filter off. With 5 repositories and none starred the filter
// would leave none of them visible, so it is dropped; with no repositories at all it stays on.
bool GitTree::disableStarredFilterIfNoneStarred(const char* reason) {
    QTreeWidget* tree = treeWidget();
    if (!starredOnly || !tree)
        return false;
    int repositories = 0;
    int starred = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        countRepositories(tree->topLevelItem(i), repositories, starred);
    if (repositories == 0 || starred > 0)
        return false;
    starredOnly = false;
    writeStarredSetting(false);
    Log::infoStream() << "Show Starred Only disabled"
                      << " reason=" << (reason ? reason : "root changed")
                      << " root=" << (rootPath.c_str() ? rootPath.c_str() : "")
                      << " repo_count=" << repositories << " starred_count=0"
                      << " because the selected tree root has repositories but no starred repositories.\n";
    return true;
}

void GitTree::applyDefaultColumnLayout() {
    QHeaderView* header = form->treeWidget->header();
    if (!header)
        return;
    header->setSectionsMovable(true);
    const int columns = header->count();
    // Logical column numbers in the order they should appear. Columns not named here follow in
    // numeric order.
    QList<int> order = {22, 0, 1, 8, 2, 6, 21, 4, 5, 7};
    for (int column = 0; column < columns; ++column)
        if (!order.contains(column))
            order.append(column);
    for (int i = 0; i < order.size(); ++i) {
        if (order[i] >= columns)
            continue;
        // moveSection works on visual positions, which shift with each move, so the current one is
        // looked up every time. Filling from the left leaves the places already set undisturbed.
        header->moveSection(header->visualIndex(order[i]), i);
    }
    if (columns > ColumnWatch) {
        header->resizeSection(ColumnWatch, 72);
        header->setSectionHidden(ColumnWatch, false);
    }
    // Only widens: a name column already at 240 or more keeps its width.
    if (header->sectionSize(ColumnName) < 240)
        header->resizeSection(ColumnName, 240);
    header->setSectionHidden(ColumnBranches, true);
    for (int column = 9; column <= 20 && column < columns; ++column)
        header->setSectionHidden(column, true);
    header->setSectionsMovable(false);
}

void GitTree::showColumnVisibilityMenu() {
    QHeaderView* header = form->treeWidget->header();
    if (!header || !form->toolButton_columnFilter)
        return;
    QMenu menu(this);
    menu.addSection(QStringLiteral("Filters"));
    QAction* starred = menu.addAction(QStringLiteral("Show Starred Only"));
    starred->setCheckable(true);
    // Set before the signal is connected, so showing the current state does not trigger
    // setShowStarredOnly and a save. The column entries below follow the same order.
    starred->setChecked(starredOnly);
    connect(starred, &QAction::toggled, this, &GitTree::setShowStarredOnly);
    menu.addSeparator();
    menu.addSection(QStringLiteral("Columns"));
    QTreeWidgetItem* headerItem = form->treeWidget->headerItem();
    for (int visual = 0; visual < header->count(); ++visual) {
        // The menu lists columns as they appear on screen, but the logical number is captured,
        // which still names the same column after a reorder.
        const int column = header->logicalIndex(visual);
        QString title = headerItem ? headerItem->text(column).trimmed() : QString();
        if (title.isEmpty())
            title = QStringLiteral("Column %1").arg(column);
        QAction* action = menu.addAction(title);
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        connect(action, &QAction::toggled, this,
                [header, column](bool shown) { header->setSectionHidden(column, !shown); });
    }
    menu.addSeparator();
    QAction* reset = menu.addAction(QStringLiteral("Reset Default Layout"));
    connect(reset, &QAction::triggered, this, &GitTree::applyDefaultColumnLayout);
    // exec blocks until the menu closes, so the local menu and its actions outlive any click on
    // them.
    menu.exec(form->toolButton_columnFilter->mapToGlobal(QPoint(0, form->toolButton_columnFilter->height())));
}

void GitTree::onTreeContextMenuRequested(QPoint position) {
    QTreeWidgetItem* row = form->treeWidget->itemAt(position);
    if (!row || row->text(ColumnType).trimmed() == QLatin1String("Remote") ||
        row->text(ColumnPath).trimmed().isEmpty())
        return;
    // Copied before the menu opens: events run while it is up, and the row could be deleted by
    // then.
    const QString path = row->text(ColumnPath);
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy Path"));
    QAction* open = menu.addAction(QStringLiteral("Open in Explorer"));
    open->setEnabled(QFileInfo::exists(path));
    QAction* chosen = menu.exec(form->treeWidget->viewport()->mapToGlobal(position));
    // A dismissed menu gives null, which matches neither action. Existence is tested again for
    // opening, as the folder may have disappeared while the menu was up.
    if (chosen == copy) {
        QApplication::clipboard()->setText(QDir::toNativeSeparators(path));
    } else if (chosen == open && QFileInfo::exists(path)) {
        brantel::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
}

} // namespace brantel::tree
