// The file tree's per-item status, the collection of files by status word and the slots of the
// tree and its header menu.
#include "Corvane.h"

#include <QDir>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <git2.h>

#include <algorithm>
#include <cstdio>

#include "CorvaneForm.h"
#include "FileTreeItems.h"

using brantel::explorer::fileStatusFlagsWord;

// Asks libgit2 for the status of one path, shows its word in column 6 of the item when there is
// one, and returns the raw flag bits.
unsigned int Corvane::updateFileStatus(QTreeWidgetItem* item, Vantorel::Str path, Vantorel::Str id,
                                       git_repository* repo) {
    // An item without an id is answered before any lookup, and its status text stays as it was.
    // The value returned has every bit set, so a caller must compare against it before testing
    // single flags.
    if (id.length() == 0)
        return 0xFFFFFFFFu;
    unsigned int flags = 0;
    // When the lookup fails the flags go back to 0, the value libgit2 also uses for an unchanged
    // file.
    if (!repo || !path.c_str() || git_status_file(&flags, repo, path.c_str()) != 0)
        flags = 0;

    if (item)
        item->setText(6, fileStatusFlagsWord(flags, fileTreeState, QByteArray(id.c_str(), id.length())));
    return flags;
}

QStringList Corvane::collectFilesByStatus(const QString& status) {
    QTreeWidget* tree = ui ? ui->treeWidget : nullptr;
    if (!tree)
        return {};
    QSet<QString> paths;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collectFilesByStatusRecursive(tree->topLevelItem(i), status, QString(), paths);
    // The set drops duplicate paths but has no order, so the list is sorted here, ignoring case.
    QStringList result(paths.begin(), paths.end());
    std::sort(result.begin(), result.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return result;
}

// Builds each path from the names on the way down: "ui" under "src" gives "src/ui". A name that
// already contains a slash is taken as a whole path and the parent is ignored.
void Corvane::collectFilesByStatusRecursive(QTreeWidgetItem* item, const QString& status,
                                            const QString& parentPath, QSet<QString>& paths) {
    if (!item)
        return;
    const QString name = item->text(0).trimmed();
    QString path;
    if (name.isEmpty())
        path = parentPath;
    else if (!parentPath.isEmpty() && !name.contains(QLatin1Char('/')))
        path = parentPath + QLatin1Char('/') + name;
    else
        path = name;
    path = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);

    // Only items without children are collected. The column text is trimmed, but the match with
    // the wanted word is exact and case-sensitive.
    if (item->childCount() == 0 && item->text(6).trimmed() == status && !path.isEmpty())
        paths.insert(path);
    for (int i = 0; i < item->childCount(); ++i)
        collectFilesByStatusRecursive(item->child(i), status, path, paths);
}

void Corvane::handleExpanded(QTreeWidgetItem* item) {
    if (!item)
        return;
    QStringList parts;
    // Walks up to the root and prepends each name, so "ui" inside "src" becomes "src/ui/" and a
    // child's name can be appended directly.
    for (QTreeWidgetItem* at = item; at; at = at->parent())
        parts.prepend(at->text(0));
    QString folder = parts.join(QLatin1Char('/'));
    if (!folder.isEmpty())
        folder += QLatin1Char('/');
    std::printf("Corvane handleExpand for directory %s, full path '%s'\n", item->text(0).toUtf8().constData(),
                folder.toUtf8().constData());

    if (!openRepo())
        return;
    if (fileTreeState.workingTreeShown) {
        // Only direct children are refreshed; deeper levels get their turn when their own folder
        // is expanded.
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            updateFileStatus(child, Vantorel::Str((folder + child->text(0)).toUtf8().constData()),
                             Vantorel::Str(child->text(4).toUtf8().constData()), repository);
        }
    }
    closeRepo();
}

void Corvane::flatView() {
    hierarchic = false;
    update();
}

void Corvane::hierarchicView() {
    hierarchic = true;
    update();
}

void Corvane::shaView() {
    showSha = !showSha;
    std::printf("show sha %d\n", showSha ? 1 : 0);
    if (!showSha) {
        ui->treeWidget->hideColumn(4);
    } else {
        ui->treeWidget->showColumn(4);
        ui->treeWidget->resizeColumnToContents(4);
    }
}

void Corvane::expandView() {
    ui->treeWidget->expandAll();
}

void Corvane::collapseView() {
    ui->treeWidget->collapseAll();
}
