/*
 * Fills tree widgets with the files of a commit and tells whether the commit has reached its
 * upstream. Both fills hand libgit2 a callback and a payload struct on the stack; the callbacks
 * turn each path into an item and share one folder map, so that files of the same folder end up
 * under the same item. The changed-files fill also counts lines during its walk and applies the
 * counts afterwards. The commit-tree fill relies on pre-order, where a folder arrives before its
 * contents.
 */
#include "CommitTrees.h"

#include <QDebug>
#include <QHash>
#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <git2.h>

#include <ctime>
#include <map>

#include "FileTreeItems.h"
#include "FileTreeState.h"
#include "Libgit2Support.h"
#include "RepoPaths.h"

namespace brantel::explorer {

using namespace brantel::git;

namespace {

// The time is shown in this machine's time zone, not in the offset stored with the commit. The
// text takes 19 characters, so the buffer has room to spare.
QString commitTimeText(const git_commit* commit) {
    const std::time_t when = static_cast<std::time_t>(git_commit_time(commit));
    std::tm local{};
    localtime_r(&when, &local);
    char text[32] = {0};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return QString::fromLatin1(text);
}

QString statusWord(git_delta_t status) {
    switch (status) {
    case GIT_DELTA_ADDED:
        return QStringLiteral("new");
    case GIT_DELTA_DELETED:
        return QStringLiteral("deleted");
    case GIT_DELTA_MODIFIED:
        return QStringLiteral("modified");
    case GIT_DELTA_RENAMED:
        return QStringLiteral("moved");
    case GIT_DELTA_TYPECHANGE:
        return QStringLiteral("type changed");
    default:
        return QStringLiteral("unknown");
    }
}

// A deleted file is named by its old side, as are deltas whose new path is null or empty. A rename
// from a.txt to b.txt therefore gives "b.txt".
QString deltaPath(const git_diff_delta* delta) {
    const char* path = delta->new_file.path;
    if (delta->status == GIT_DELTA_DELETED || !path || !path[0])
        path = delta->old_file.path;
    return QString::fromUtf8(path ? path : "");
}

// The size of an object without reading its content (0 for the zero id or a missing object).
qint64 objectSize(git_repository* repo, const git_oid* id) {
    if (!repo || !id || git_oid_is_zero(id))
        return 0;
    git_odb* odb = nullptr;
    if (git_repository_odb(&odb, repo) != 0)
        return 0;
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    // Reads the type and size from the object's header; a failure becomes 0, the same as for an
    // absent object.
    const int result = git_odb_read_header(&size, &type, odb, id);
    git_odb_free(odb);
    return result == 0 ? static_cast<qint64>(size) : 0;
}

// Folder items by key ("src/", "src/ui/"), made as the paths need them.
class FolderItems {
public:
    FolderItems(QTreeWidget* tree, int wordColumn) : tree(tree), wordColumn(wordColumn) {}

    // The folder item of the parts before the last, or null at the top level.
    QTreeWidgetItem* parentOf(const QStringList& parts) {
        QTreeWidgetItem* parent = nullptr;
        QString key;
        // The last part is left out because it is the entry itself: "src/ui/main.cpp" visits the
        // keys "src/" and "src/ui/", and "main.cpp" alone visits none and gives null.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            key += parts[i] + QLatin1Char('/');
            // A reference into the map, so assigning folder below stores the new item. It must not
            // be kept past the next lookup, which may rehash.
            QTreeWidgetItem*& folder = folders[key];
            if (!folder) {
                folder = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
                folder->setText(0, parts[i]);
                folder->setText(wordColumn, QStringLiteral("Folder"));
            }
            parent = folder;
        }
        return parent;
    }
    // Registers an item the caller made for a folder, so that parentOf finds it instead of making
    // a second one. The key needs the trailing slash that parentOf uses.
    void remember(const QString& key, QTreeWidgetItem* item) { folders[key] = item; }

private:
    QTreeWidget* tree;
    int wordColumn;
    QHash<QString, QTreeWidgetItem*> folders;
};

// State the two diff callbacks share through libgit2's payload pointer. items and counts are both
// keyed by the normalized path, which is how line counts find their item after the walk. folders
// is borrowed from the caller.
struct ChangedFilesWalk {
    git_repository* repo = nullptr;
    QTreeWidget* tree = nullptr;
    bool hierarchic = true;
    QString time;
    FolderItems* folders = nullptr;
    std::map<QString, QTreeWidgetItem*> items;
    FileTreeState counts;
};

// Called once per delta. Returning 0 keeps the walk going, also for a path without parts; another
// value would end it.
int changedFile(const git_diff_delta* delta, float, void* payload) {
    auto& walk = *static_cast<ChangedFilesWalk*>(payload);
    const QString path = deltaPath(delta);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return 0;
    QTreeWidgetItem* parent = walk.hierarchic ? walk.folders->parentOf(parts) : nullptr;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(walk.tree);
    item->setText(0, walk.hierarchic ? parts.last() : path);
    // The new side is measured, so a deleted file, whose new id is zero, shows 0.
    item->setText(1, QString::number(objectSize(walk.repo, &delta->new_file.id)));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(3, walk.time);
    char id[GIT_OID_HEXSZ + 1] = {0};
    git_oid_tostr(id, sizeof id, &delta->new_file.id);
    item->setText(4, QString::fromLatin1(id));
    // Column 5 holds the first four hex digits of the id, column 4 all 40.
    item->setText(5, QString::fromLatin1(id, 4));
    item->setText(6, statusWord(delta->status));
    const QString key = normalizeRelativePath(path);
    if (!key.isEmpty())
        walk.items[key] = item;
    return 0;
}

int changedLine(const git_diff_delta* delta, const git_diff_hunk*, const git_diff_line* line, void* payload) {
    auto& walk = *static_cast<ChangedFilesWalk*>(payload);
    const QString key = normalizeRelativePath(deltaPath(delta));
    if (key.isEmpty())
        return 0;
    // Looking the key up creates its entry, so a file with only context lines shown still gets a
    // pair of counts. Context lines and end-of-file markers change neither number.
    auto& [added, removed] = walk.counts.lineCounts[key.toUtf8()];
    if (line->origin == GIT_DIFF_LINE_ADDITION)
        ++added;
    else if (line->origin == GIT_DIFF_LINE_DELETION)
        ++removed;
    return 0;
}

void resizeColumns(QTreeWidget* tree) {
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
}

struct CommitTreeWalk {
    git_repository* repo = nullptr;
    QTreeWidget* tree = nullptr;
    FolderItems* folders = nullptr;
};

// root is empty at the top level and otherwise ends in a slash, so "src/" and "main.cpp" join to
// "src/main.cpp" without a separator.
int commitTreeEntry(const char* root, const git_tree_entry* entry, void* payload) {
    auto& walk = *static_cast<CommitTreeWalk*>(payload);
    const git_object_t type = git_tree_entry_type(entry);
    if (type != GIT_OBJECT_TREE && type != GIT_OBJECT_BLOB)
        return 0; // submodule commits get no item; the walk goes on
    const QString path = QString::fromUtf8(root) + QString::fromUtf8(git_tree_entry_name(entry));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return 0;
    QTreeWidgetItem* parent = walk.folders->parentOf(parts);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(walk.tree);
    item->setText(0, parts.last());
    if (type == GIT_OBJECT_TREE) {
        item->setText(6, QStringLiteral("Folder"));
        // Must happen before the folder's contents are visited; otherwise parentOf would make
        // another item for the same folder.
        walk.folders->remember(parts.join(QLatin1Char('/')) + QLatin1Char('/'), item);
    } else {
        item->setText(6, QStringLiteral("File"));
        item->setText(1, QString::number(objectSize(walk.repo, git_tree_entry_id(entry))));
        // The blob id: the preview shows the file as the commit holds it, not the work tree's.
        char id[GIT_OID_HEXSZ + 1];
        git_oid_tostr(id, sizeof id, git_tree_entry_id(entry));
        item->setText(4, QString::fromLatin1(id));
        item->setText(5, QString::fromLatin1(id, 4));
    }
    return 0;
}

} // namespace

void fillChangedFilesTree(git_commit* commit, git_diff* diff, QTreeWidget* tree, bool hierarchic) {
    if (!commit || !diff || !tree)
        return;
    // The map starts empty on each call, so folder items left by an earlier fill are not reused.
    FolderItems folders(tree, 4);
    ChangedFilesWalk walk;
    walk.repo = git_commit_owner(commit);
    walk.tree = tree;
    walk.hierarchic = hierarchic;
    walk.time = commitTimeText(commit);
    walk.folders = &folders;
    // Lines are reported after their file's callback, so the counts are complete only when this
    // call has returned; the loop below depends on that.
    git_diff_foreach(diff, &changedFile, nullptr, nullptr, &changedLine, &walk);
    for (const auto& [path, item] : walk.items)
        applyLineStatsToItem(item, walk.counts, path);
    if (hierarchic)
        tree->expandAll();
    resizeColumns(tree);
}

void fillCommitTree(git_commit* commit, QTreeWidget* tree) {
    if (!tree)
        return;
    // The tree is cleared even for a null commit or one whose tree cannot be read, which leaves it
    // empty instead of showing the previous commit.
    tree->clear();
    git_tree* rawTree = nullptr;
    if (commit && git_commit_tree(&rawTree, commit) == 0) {
        TreeHandle root(rawTree);
        FolderItems folders(tree, 6);
        CommitTreeWalk walk{git_commit_owner(commit), tree, &folders};
        git_tree_walk(root.get(), GIT_TREEWALK_PRE, &commitTreeEntry, &walk);
    }
    resizeColumns(tree);
}

// False also covers the cases where the answer cannot be found out, such as no upstream or an
// unborn HEAD. The test uses the upstream reference stored locally and contacts no remote.
bool isCommitPushed(git_repository* repo, git_commit* commit) {
    if (!repo || !commit)
        return false;
    git_reference* rawHead = nullptr;
    if (git_repository_head(&rawHead, repo) != 0) {
        qDebug() << "Failed to get branch reference";
        return false;
    }
    ReferenceHandle head(rawHead);
    git_reference* rawUpstream = nullptr;
    const int found = git_branch_upstream(&rawUpstream, head.get());
    if (found == GIT_ENOTFOUND) {
        qDebug() << "No upstream branch found (commit is likely not pushed)";
        return false;
    }
    if (found != 0) {
        qDebug() << "Error retrieving upstream branch";
        return false;
    }
    ReferenceHandle upstream(rawUpstream);
    git_oid tip;
    if (git_reference_name_to_id(&tip, repo, git_reference_name(upstream.get())) != 0) {
        qDebug() << "Failed to get upstream commit OID";
        return false;
    }
    const git_oid* id = git_commit_id(commit);
    // Reachable, not only equal: an upstream that moved past the commit still holds it.
    return git_oid_equal(&tip, id) || git_graph_descendant_of(repo, &tip, id) == 1;
}

} // namespace brantel::explorer
