/*
 * Converts the tree to and from its cache file and adds rows for repositories that are scanned,
 * cloned or entered by hand. scanRoot fills the tree from the file through scanXML, or starts a
 * deep scan when there are no tags to read; saveTreeFile goes the other way, through writeTreeRows
 * and saveCacheDocument. Both directions share treeDocument and the tag names, so a change to one
 * side needs the matching change on the other. During a deep scan, addFoundRepositoryRow and
 * ensureFolderRows find parents through pathIndex. Expansions made by the code itself run with
 * suppress set, so that they don't write the file.
 */
#include "GitTree.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <memory>

#include "Corvane.h"
#include "ExplorerBinding.h"
#include "Folder.h"
#include "Log.h"
#include "GitExclude.h"
#include "TreeRows.h"
#include "XmlTag.h"
#include "UrlText.h"

namespace brantel::tree {

using Vantorel::Log;
using Vantorel::Str;
using Vantorel::XmlTag;

namespace {


// The fixed-pitch flag asks Qt for another fixed-width font where Consolas is not installed.
QFont fixedPitchFont() {
    QFont font(QStringLiteral("Consolas"));
    font.setFixedPitch(true);
    return font;
}

void colourFoundRow(QTreeWidgetItem* row, const QString& kind) {
    if (kind == QLatin1String("Bare")) {
        row->setForeground(ColumnName, bareColour);
    } else {
        row->setForeground(ColumnName, repoColour);
        row->setForeground(ColumnAction, repoColour);
    }
}

// The part of path below base (without its leading '/'), or path itself when it does not
// start with base.
QString relativeTo(const QString& path, const QString& base) {
    // With base "/work", the path "/work/libs/a" gives "libs/a" and "/work" itself gives an empty
    // string. An empty base returns the path unchanged.
    if (base.isEmpty() || !path.startsWith(base))
        return path;
    QString rest = path.mid(base.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest;
}

} // namespace

// Appends a row and its subtree to treeDocument, depth first: opening tag, the row's own fields,
// the children one tab deeper, closing tag. The tag name is the text of the type cell, so a new
// kind of row also needs a branch in scanXML.
void GitTree::writeTreeRows(QTreeWidgetItem* row, Str indentation) {
    if (!row)
        return;
    const Str kind = toStr(row->text(ColumnType));
    treeDocument.addTag(XmlTag(indentation + Str("<") + kind + Str(">"), Str(""), 1));
    const Str inner = indentation + Str("\t");
    auto field = [&](const char* tag, const QString& value) {
        // The escaping is undone by unescapeTreeValue in scanXML; the two must stay a pair.
        treeDocument.addTag(XmlTag(inner + Str(tag), toStr(escapeTreeValue(value))));
    };
    field("<Name>", row->text(ColumnName));
    field("<Action>", row->text(ColumnAction));
    field("<Status>", row->text(ColumnStatus));
    field("<Branch>", row->text(ColumnBranches));
    field("<Remote>", row->text(ColumnRemoteUrl));
    // Left out when empty, as is the watch mark below; on reading, a missing field simply leaves
    // the cell untouched.
    if (!row->text(ColumnRemote).isEmpty())
        field("<RemoteName>", row->text(ColumnRemote));
    field("<Path>", row->text(ColumnPath));
    field("<Size>", row->text(ColumnSize));
    field("<Type>", row->text(ColumnType));
    field("<CurrentBranch>", row->text(ColumnBranch));
    // One such field in the file is enough for scanRoot to use the stored states instead of
    // expanding the whole tree.
    field("<Expanded>", row->isExpanded() ? QStringLiteral("1") : QStringLiteral("0"));
    if (!row->text(ColumnWatch).isEmpty())
        field("<Watch>", row->text(ColumnWatch));
    for (int i = 0; i < row->childCount(); ++i)
        writeTreeRows(row->child(i), inner);
    treeDocument.addTag(XmlTag(indentation + Str("</") + kind + Str(">"), Str(""), 1));
}

// Rebuilds the document from the rows and saves it. An empty tree is not written, so an existing
// file is not replaced by one without rows, and a server list is not written either.
void GitTree::saveTreeFile() {
    QTreeWidget* tree = treeWidget();
    if (remoteMode || rootPath.isEmpty() || !tree || tree->topLevelItemCount() == 0)
        return;
    treeDocument.clear();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        writeTreeRows(tree->topLevelItem(i), Str(""));
    saveCacheDocument();
}

void GitTree::saveCacheDocument() {
    const QString file = cacheFilePath();
    // Only the root's own ".gitree" lies in a work tree; one kept elsewhere needs no exclude.
    if (file != excludedCacheFile && cachePlace.reason().isEmpty()) {
        // A failed exclude is only logged and the save goes on. The path is remembered on success
        // alone, so the next save tries again.
        QString why;
        if (excludeFromGit(file, &why))
            excludedCacheFile = file;
        else
            Log::warningf("%s\n", why.toUtf8().constData());
    }
    // A link put at the path since the place was chosen is replaced, never written through.
    treeDocument.saveReplacingLink(toStr(file));
}

// Scans the folders again without reading the cache file, unlike scanRoot, which prefers the file.
void GitTree::scanTree() {
    if (remoteMode)
        return;
    rootPath = toStr(rootPathText());
    startDeepScan();
}

// Fills the tree for the root in the path box from one of three sources: the server list in remote
// mode, the cache file when it gives tags, or else a deep scan. The deep scan goes on after this
// returns and does its own sorting, filtering and saving.
void GitTree::scanRoot() {
    std::printf("scane .git from the root!\n");
    // A scan still running (a rescan of the same root, a session restore) would go on filling
    // rows that the clear below deletes: its path index would point at freed rows.
    if (deepScanRunning)
        cancelDeepScan();
    QTreeWidget* tree = treeWidget();
    resetRowsForRebuild();
    if (remoteMode) {
        connectSkellanServer(rootPathText());
        return;
    }
    rootPath = toStr(rootPathText());
    // Must be cleared before the load, since scanXML only ever sets it.
    expandedStatesRead = false;

    const Str file = toStr(cacheFilePath());
    if (Vantorel::fileExists(file) && treeDocument.load(file)) {
        treeDocument.parseAttributes(false);
        // scanXML expands rows while the tree is half built; without this, those expansions could
        // write the incomplete tree over the file being read.
        suppress = true;
        // One index is passed by reference through the whole recursion, so each nested call
        // carries on where its caller stopped.
        int index = 0;
        scanXML(nullptr, index);
        suppress = false;
    }
    if (treeDocument.getTagCount() == 0) {
        std::printf("root path is %s\n", rootPath.c_str() ? rootPath.c_str() : "");
        startDeepScan();
        return;
    }

    sortTree();
    suppress = true;
    bool rewrite = false;
    if (expandedStatesRead) {
        // writeTreeRows puts a row's expanded field before its children, so scanXML sets the state
        // on a row that is still empty. The states kept in ExpandedRole are therefore applied
        // again now that the rows are complete and sorted.
        std::function<void(QTreeWidgetItem*)> apply = [&](QTreeWidgetItem* row) {
            const QVariant state = row->data(ColumnName, ExpandedRole);
            if (state.isValid())
                row->setExpanded(state.toBool());
            for (int i = 0; i < row->childCount(); ++i)
                apply(row->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            apply(tree->topLevelItem(i));
    } else {
        // A file without expanded fields opens the whole tree and is rewritten below, so that the
        // next load finds the states in it.
        tree->expandAll();
        rewrite = true;
    }
    suppress = false;

    disableStarredFilterIfNoneStarred("tree root changed");
    applyStarredFilter();
    resizeColumnsKeepingRootName();

    if (QTreeWidgetItem* chosen = rowToRestore())
        selectRowQuietly(chosen);
    if (rewrite)
        saveTreeFile();
}

// Reads fields into one row until that row's closing tag, calling itself for child rows. On return
// the index rests on the closing tag, and the caller's own increment steps over it. With the tags
// 0 Root, 1 Name, 2 Dir, 3 Name, 4 /Dir, 5 /Root, openChild moves from 2 to 3, the inner call
// stops at 4, and the outer one goes on to 5 and stops there.
void GitTree::scanXML(QTreeWidgetItem* parent, int& index) {
    QTreeWidget* tree = treeWidget();
    QTreeWidgetItem* current = parent ? parent : new QTreeWidgetItem();
    // A fresh row that no tag has claimed is dropped at the end rather than leaked.
    const bool fresh = !parent;

    auto openChild = [&](const char* kind) -> QTreeWidgetItem* {
        QTreeWidgetItem* child = nullptr;
        // When no tag has claimed the fresh row yet, it becomes the top-level row itself. A file
        // that starts with a Repo tag thus shows that repository at the top, not below a blank
        // row.
        if (!current->treeWidget() && !current->parent() && current->childCount() == 0 &&
            current->text(ColumnName).isEmpty() && current->text(ColumnPath).isEmpty() &&
            current->text(ColumnType).isEmpty()) {
            child = current;
            tree->addTopLevelItem(child);
        } else {
            child = new QTreeWidgetItem(current);
        }
        child->setText(ColumnType, QString::fromLatin1(kind));
        // Steps past the opening tag; otherwise the nested scanXML would read the same tag again
        // and recurse without end.
        ++index;
        return child;
    };

    while (index < treeDocument.getTagCount()) {
        XmlTag& entry = treeDocument.getTag(index);
        // A std::string must not be built from a null pointer, so an absent tag text becomes an
        // empty string.
        const std::string tag = entry.getRaw().c_str() ? entry.getRaw().c_str() : "";
        const QString value = unescapeTreeValue(fromStr(entry.getContent()));
        if (tag == "<Root>") {
            if (!current->treeWidget())
                tree->addTopLevelItem(current);
            current->setText(ColumnType, QStringLiteral("Root"));
            decorateRow(current);
        } else if (tag == "</Root>") {
            break;
        } else if (tag == "<Name>") {
            current->setText(ColumnName, value);
        } else if (tag == "<Action>") {
            setActionCell(current, toStr(value));
        } else if (tag == "<Status>") {
            current->setText(ColumnStatus, value);
        } else if (tag == "<Branch>") {
            current->setText(ColumnBranches, value);
        } else if (tag == "<CurrentBranch>") {
            current->setText(ColumnBranch, value);
        } else if (tag == "<Type>") {
            // The stored type replaces the one set from the opening tag, so the watch cell and the
            // decoration are brought up to date with it.
            current->setText(ColumnType, value);
            normalizeWatchCell(current);
            decorateRow(current);
        } else if (tag == "<Expanded>") {
            const bool state = value == QLatin1String("1") || value == QLatin1String("true") ||
                               value == QLatin1String("True");
            current->setData(ColumnName, ExpandedRole, state);
            current->setExpanded(state);
            expandedStatesRead = true;
        } else if (tag == "<Watch>") {
            // Reduces the stored text to one of the two known marks: text that contains the
            // watched mark counts as watched, anything else as unwatched.
            QString mark = value.trimmed();
            if (mark != watchedMark && mark != unwatchedMark)
                mark = mark.contains(watchedMark) ? watchedMark : unwatchedMark;
            current->setText(ColumnWatch, mark);
            normalizeWatchCell(current);
        } else if (tag == "<RemoteName>") {
            current->setText(ColumnRemote, value);
        } else if (tag == "<Remote>" || tag == "<Skellan>") {
            // The Remote tag has two meanings. As the very first tag it opens a server list; later
            // on it is the remote URL of the current row, which can't be at index 0 because a
            // row's opening tag comes before its fields.
            if (tag == "<Skellan>" || index == 0) {
                if (!current->treeWidget())
                    tree->addTopLevelItem(current);
                current->setText(ColumnType, QStringLiteral("Remote"));
                decorateRow(current);
                if (explorerPointer)
                    setExplorerRemoteMode(*explorerPointer, true);
            } else {
                current->setText(ColumnRemoteUrl, brantel::withoutUrlUserInfo(value));
                decorateRow(current);
            }
        } else if (tag == "<Path>") {
            current->setText(ColumnPath, value);
        } else if (tag == "<Size>") {
            current->setText(ColumnSize, value);
            current->setFont(ColumnStatus, fixedPitchFont());
            current->setTextAlignment(ColumnSize, Qt::AlignRight | Qt::AlignVCenter);
        } else if (tag == "<Dir>") {
            QTreeWidgetItem* child = openChild("Dir");
            if (!value.isEmpty())
                child->setText(ColumnPath, value);
            decorateRow(child);
            scanXML(child, index);
        } else if (tag == "<Bare>") {
            QTreeWidgetItem* child = openChild("Bare");
            // writeTreeRows leaves the opening tag's content empty and stores the name in a field
            // of its own, which then overwrites this text.
            child->setText(ColumnName, value);
            child->setForeground(ColumnName, bareColour);
            normalizeWatchCell(child);
            decorateRow(child);
            scanXML(child, index);
        } else if (tag == "<Repo>" || tag == "<Submodule>") {
            QTreeWidgetItem* child = openChild(tag == "<Repo>" ? "Repo" : "Submodule");
            child->setForeground(ColumnName, repoColour);
            child->setForeground(ColumnAction, repoColour);
            normalizeWatchCell(child);
            decorateRow(child);
            scanXML(child, index);
        } else if (tag == "</Dir>" || tag == "</Bare>") {
            break;
        } else if (tag == "</Repo>" || tag == "</Submodule>") {
            current->setFont(ColumnStatus, fixedPitchFont());
            break;
        } else if (tag == "</Name>" || tag == "</Action>" || tag == "</Status>" || tag == "</Branch>" ||
                   tag == "</CurrentBranch>" || tag == "</Type>" || tag == "</Expanded>" ||
                   tag == "</Watch>" || tag == "</RemoteName>" || tag == "</Remote>" || tag == "</Path>" ||
                   tag == "</Size>" || tag == "</Skellan>") {
        } else {
            // An unknown tag is logged and skipped, and reading goes on with the same row. Fields
            // that follow an unknown row tag would therefore land in the enclosing row.
            Log::errorf("cash file XML Tag not recognized %s\n", tag.c_str());
        }
        ++index;
    }
    // A row that was added to the tree belongs to the tree and must not be deleted here.
    if (fresh && !current->treeWidget())
        delete current;
}

// Returns the row for a repository found by the deep scan, creating it and its parent folders as
// needed. Needs the pathIndex that startDeepScan sets up.
QTreeWidgetItem* GitTree::addFoundRepositoryRow(const QString& path, const QString& kind) {
    QTreeWidget* tree = treeWidget();
    const QString p = cleanedPath(path);
    const QString r = cleanedPath(fromStr(rootPath));
    // The type is set before the watch cell and decoration are updated, and the remembered state
    // comes last so that it wins over the defaults.
    auto fill = [&](QTreeWidgetItem* row) {
        row->setText(ColumnPath, p);
        row->setText(ColumnType, kind);
        colourFoundRow(row, kind);
        normalizeWatchCell(row);
        decorateRow(row);
        restoreRowState(row);
        return row;
    };
    // A path first met as a plain folder turns into a repository row in place and keeps its
    // children. This also covers a root folder that is itself a repository.
    if (QTreeWidgetItem* known = pathIndex.value(p))
        return fill(known);
    QTreeWidgetItem* parent = nullptr;
    if (p == r)
        parent = tree->topLevelItem(0);
    else
        parent = ensureFolderRows(QFileInfo(p).path());
    if (!parent)
        parent = tree->topLevelItem(0);
    auto* row = new QTreeWidgetItem();
    row->setText(ColumnName, p.section(QLatin1Char('/'), -1));
    if (parent)
        parent->addChild(row);
    else
        tree->addTopLevelItem(row);
    // Filled only after it has joined the tree, because Qt ignores setExpanded on an item outside
    // one.
    fill(row);
    // A repository found later inside this one will now be placed below this row.
    pathIndex.insert(p, row);
    return row;
}

// Returns the row of a folder, adding the missing Dir rows on the way down from the root. For the
// root "/work" and the folder "/work/libs/net", acc becomes "/work/libs" and then
// "/work/libs/net", and each step reuses the indexed row or adds one.
QTreeWidgetItem* GitTree::ensureFolderRows(const QString& folder) {
    QTreeWidget* tree = treeWidget();
    const QString key = cleanedPath(folder);
    if (key.isEmpty())
        return tree->topLevelItem(0);
    if (QTreeWidgetItem* known = pathIndex.value(key))
        return known;
    const QString r = cleanedPath(fromStr(rootPath));
    QTreeWidgetItem* result = tree->topLevelItem(0);
    const QString rel = r.isEmpty() ? key : relativeTo(key, r);
    QString acc = r;
    for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        acc = acc.isEmpty() ? part : acc + QLatin1Char('/') + part;
        if (QTreeWidgetItem* known = pathIndex.value(acc)) {
            result = known;
            continue;
        }
        auto* row = new QTreeWidgetItem();
        row->setText(ColumnName, part);
        row->setText(ColumnPath, acc);
        row->setText(ColumnType, QStringLiteral("Dir"));
        if (result)
            result->addChild(row);
        else
            tree->addTopLevelItem(row);
        decorateRow(row);
        // Folders start out expanded unless an earlier state was remembered for them.
        if (!restoreRowState(row))
            row->setExpanded(true);
        pathIndex.insert(acc, row);
        result = row;
    }
    return result;
}

// Handles the end of a clone: one outside the root makes the tree switch to it, one inside gets a
// row below its parent folder. Inside the root, nothing is added when the parent folder has no
// row.
void GitTree::repoCloned(char* repo) {
    const Str path(repo ? repo : "");
    std::printf("repo cloned %s\n", path.c_str() ? path.c_str() : "");
    const QString text = fromStr(path);
    const QString cloned = cleanedPath(text);
    const QString root = cleanedPath(fromStr(rootPath));
    // The added '/' keeps sibling names apart: with the root "/work", "/work/a" lies inside but
    // "/work2/a" does not.
    if (!remoteMode && !cloned.isEmpty() && (root.isEmpty() || (cloned != root && !cloned.startsWith(root + '/')))) {
        // A clone outside the opened root: the tree and its path box follow it there, once the
        // explorer's refresh of the clone has ended (a root does not switch under a refresh).
        QPointer<GitTree> self(this);
        // The guarded pointer turns null if the tree is destroyed before the switch runs.
        const auto follow = [self, cloned] {
            if (self)
                self->switchRootWithWarning(cloned);
        };
        if (explorerPointer && explorerPointer->isUpdateInProgress()) {
            // The slot needs its own connection handle to disconnect itself, and the handle exists
            // only after connect returns, hence the shared holder. Without the disconnect, each
            // later refresh would switch the root back to this clone.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(explorerPointer, &Corvane::updateFinished, this, [once, follow] {
                QObject::disconnect(*once);
                follow();
            });
        } else {
            follow();
        }
        return;
    }
    const QString parentFolder = QFileInfo(text).path();
    const QString name = QFileInfo(text).fileName();
    QTreeWidgetItem* parent = rowForPath(parentFolder, nullptr);
    QTreeWidget* tree = treeWidget();
    if (remoteMode || !parent)
        return;
    std::printf("found parent\n");
    auto* row = new QTreeWidgetItem(parent);
    row->setText(ColumnName, name);
    row->setText(ColumnPath, text);
    refreshRepoRow(row, path, QString());
    treeDocument.clear();
    writeTreeRows(tree->topLevelItem(0), Str(""));
    saveCacheDocument();
}

// Adds a repository by path, or updates the row it already has, then refreshes, shows and saves
// it. Missing parents are created: a top-level root when none contains the path, and Dir rows
// below it.
void GitTree::addRepository(const QString& path) {
    QTreeWidget* tree = treeWidget();
    // Blank input stays empty and is refused below; a relative path is made absolute so that it
    // compares with the paths in the rows.
    const QString t =
        path.trimmed().isEmpty() ? QString() : cleanedPath(QFileInfo(path.trimmed()).absoluteFilePath());
    if (t.isEmpty())
        return;
    const QString name = t.section(QLatin1Char('/'), -1);
    const QString m = cleanedPath(QFileInfo(t).absolutePath());
    QTreeWidgetItem* existing = findRowByPath(toStr(t), tree);

    QTreeWidgetItem* top = nullptr;
    QString topKey;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        QString key = row->text(ColumnPath).trimmed();
        // A top-level row may carry its path only in the name cell, as the root row made by
        // startDeepScan does.
        if (key.isEmpty())
            key = row->text(ColumnName).trimmed();
        key = cleanedPath(key);
        if (key.isEmpty())
            continue;
        // The longest matching root wins: with roots "/work" and "/work/libs", the path
        // "/work/libs/a" goes below the second. The '/' keeps "/work2" from matching "/work".
        if ((key == t || t.startsWith(key + QLatin1Char('/'))) && key.size() > topKey.size()) {
            top = row;
            topKey = key;
        }
    }
    // No root contains the path, so its parent folder becomes a new one: "/src/a" creates the root
    // "/src" with the repository directly below it.
    if (!top) {
        topKey = m.isEmpty() ? t : m;
        top = new QTreeWidgetItem();
        top->setText(ColumnName, topKey);
        top->setText(ColumnPath, topKey);
        top->setText(ColumnType, QStringLiteral("Root"));
        decorateRow(top);
        tree->addTopLevelItem(top);
        top->setExpanded(true);
    }

    QTreeWidgetItem* row = existing;
    if (!row) {
        QTreeWidgetItem* current = top;
        // For "/work/libs/a" below "/work", m is "/work/libs" and rel is "libs", so the loop needs
        // a single Dir row before the repository row.
        const QString rel = relativeTo(m, topKey);
        QString acc = topKey;
        for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            acc = acc.isEmpty() ? part : acc + QLatin1Char('/') + part;
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < current->childCount() && !next; ++i) {
                QTreeWidgetItem* child = current->child(i);
                const QString kind = child->text(ColumnType);
                if ((kind == QLatin1String("Dir") || kind == QLatin1String("Root")) &&
                    cleanedPath(child->text(ColumnPath)) == acc)
                    next = child;
            }
            if (!next) {
                next = new QTreeWidgetItem(current);
                next->setText(ColumnName, part);
                next->setText(ColumnPath, acc);
                next->setText(ColumnType, QStringLiteral("Dir"));
                decorateRow(next);
            }
            next->setExpanded(true);
            current = next;
        }
        for (int i = 0; i < current->childCount() && !row; ++i) {
            QTreeWidgetItem* child = current->child(i);
            if (child->text(ColumnType) == QLatin1String("Repo") && cleanedPath(child->text(ColumnPath)) == t)
                row = child;
        }
        if (!row)
            row = new QTreeWidgetItem(current);
    }

    row->setText(ColumnName, name);
    row->setText(ColumnStatus, QStringLiteral("Empty"));
    row->setText(ColumnPath, t);
    row->setText(ColumnType, QStringLiteral("Repo"));
    row->setForeground(ColumnName, repoColour);
    row->setForeground(ColumnAction, repoColour);
    normalizeWatchCell(row);
    decorateRow(row);
    refreshRepoRow(row, toStr(t), QString());
    sortTree();
    applyStarredFilter();

    row = findRowByPath(toStr(t), tree);
    if (!row)
        return;
    // A new repository without a star would stay invisible under the starred filter, so the filter
    // is switched off to show it.
    if (starredOnly && row->isHidden()) {
        setShowStarredOnly(false);
        row = findRowByPath(toStr(t), tree);
        if (!row)
            return;
    }
    // Opening the parents would otherwise set off saves one by one; the tree is saved once at the
    // end.
    suppress = true;
    for (QTreeWidgetItem* parent = row->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    suppress = false;
    tree->setCurrentItem(row);
    if (!row->isHidden())
        tree->scrollToItem(row);
    saveTreeFile();
}

} // namespace brantel::tree
