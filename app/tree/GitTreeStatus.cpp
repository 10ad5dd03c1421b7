/*
 * Refreshes the cells of a single repository row: status counts, branch, remote, URL, size,
 * colours and action. The entry points that take a path find the row by the exact text of its path
 * cell, while the one that takes a number picks it by position; all of them end in refreshRepoRow.
 * That function gathers the git facts first, passes them to applyStatusRules and paints the
 * outcome. It finishes by handling pending GUI events, which may rebuild the tree, so a row
 * pointer held across a refresh has to be looked up again.
 */
#include "GitTree.h"

#include <QFileInfo>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

#include "Corvane.h"
#include "ExplorerBinding.h"
#include "GitCommands.h"
#include "GuiEvents.h"
#include "RemoteRefs.h"
#include "RepoHandles.h"
#include "StatusRules.h"
#include "TreeRows.h"
#include "UrlText.h"

namespace brantel::tree {

using Vantorel::Str;

namespace {

// Depth first, with a row tested before its children. If two rows carry the same path, the first
// in tree order wins.
QTreeWidgetItem* findExact(QTreeWidgetItem* row, const QString& path) {
    if (row->text(ColumnPath) == path)
        return row;
    for (int i = 0; i < row->childCount(); ++i)
        if (QTreeWidgetItem* found = findExact(row->child(i), path))
            return found;
    return nullptr;
}

// Counts descendants only. The row passed in is left out, so countRowsWithPath adds each top-level
// row itself.
int countWithPath(QTreeWidgetItem* row) {
    int count = 0;
    for (int i = 0; i < row->childCount(); ++i) {
        QTreeWidgetItem* child = row->child(i);
        count += (child->text(ColumnPath).isEmpty() ? 0 : 1) + countWithPath(child);
    }
    return count;
}

} // namespace

// An empty preferredRemote lets the function choose the remote, and a null counted makes it read
// the status itself. The caller must treat row as possibly deleted once this returns.
void GitTree::refreshRepoRow(QTreeWidgetItem* row, const Str& path, const QString& preferredRemote,
                             const brantel::explorer::StatusSummary* counted) {
    if (!row)
        return;
    const QString kind = row->text(ColumnType);
    if (kind == QLatin1String("Root") || kind == QLatin1String("Remote"))
        return;
    // A path from a tree file may name anything: only an existing folder that opens as a
    // repository is worked on, and such a row never turns into a pull.
    if (!opensAsLocalRepository(path)) {
        row->setText(ColumnStatus, QStringLiteral("Could not open repository"));
        return;
    }
    int32_t deleted = 0, modified = 0, added = 0, renamed = 0;
    int64_t indexSize = 0;
    Str problem;
    if (counted) {
        // The explorer's refresh of this repository has just read the same counts (with the
        // staged changes in); a second read of a large work tree would hold the GUI thread.
        deleted = counted->deleted;
        modified = counted->modified;
        added = counted->added;
        renamed = counted->renamed;
        indexSize = counted->indexBytes;
        problem = counted->problem;
    } else {
        // Laid out like a command line, program name first. The 3 passed below has to match the
        // number of entries.
        const char* const argv[] = {"Corvane", "--git-dir", path.c_str() ? path.c_str() : ""};
        int32_t untracked = 0, tracked = 0, stagedModified = 0, stagedDeleted = 0;
        brantel::explorer::runStatusSummary(3, argv, true, &untracked, &tracked, &deleted, &modified, &added,
                                            &renamed, &indexSize, nullptr, nullptr, &stagedModified,
                                            &stagedDeleted, nullptr, false, &problem);
        // Changes staged and not committed count as uncommitted, as in the explorer's summary.
        modified += stagedModified;
        // With deleted 1 and stagedDeleted 2 the row shows 3 deletions. This branch alone adds
        // them, because the counts handed in by the explorer already include staged changes.
        deleted += stagedDeleted;
    }
    const Str branch = brantel::explorer::currentBranchName(path);
    row->setText(ColumnBranches, fromStr(branch));

    // The remote is chosen in steps, each tried only if the one before gave nothing: the caller's
    // preference, the upstream remote of the current branch, then the first remote listed for the
    // repository.
    QString remote = preferredRemote.trimmed();
    if (remote.isEmpty())
        remote = fromStr(brantel::explorer::branchUpstreamRemote(path, branch));
    bool remoteKnown = !remote.isEmpty();
    if (remote.isEmpty()) {
        const QStringList remotes = listRepositoryRemotes(path);
        if (!remotes.isEmpty()) {
            remote = remotes.first();
            remoteKnown = true;
        }
    }
    Str url = brantel::explorer::git_branch_url(path, toStr(remote));
    // Records the outcome of this first lookup only. It stays false even if the origin fallback
    // below finds a URL, and applyStatusRules receives it in that form.
    const bool urlFound = !url.isEmpty();
    if (urlFound) {
        remoteKnown = true;
    } else {
        // The fallback also replaces the name. A preferred remote "backup" without a URL is shown
        // as "origin", and origin's head is the one asked for below.
        remote = QStringLiteral("origin");
        url = brantel::explorer::git_branch_url(path, Str("origin"));
        if (!url.isEmpty())
            remoteKnown = true;
        else if (explorerPointer)
            url = configFileUrl(path);
    }

    // Only the displayed text goes through withoutUrlUserInfo; url itself stays unchanged for the
    // test further down.
    row->setText(ColumnRemoteUrl, brantel::withoutUrlUserInfo(fromStr(url)));
    row->setForeground(ColumnAction, upToDateColour);
    row->setText(ColumnRemote, remote);
    row->setText(ColumnPath, fromStr(path));
    row->setForeground(ColumnPath, upToDateColour);
    // An ordinary clone has a .git folder and a submodule normally has a .git file. With neither,
    // as in a bare repository, the type cell keeps its earlier text.
    const QFileInfo gitEntry(fromStr(path) + QStringLiteral("/.git"));
    if (gitEntry.exists())
        row->setText(ColumnType, gitEntry.isDir() ? QStringLiteral("Repo") : QStringLiteral("Submodule"));
    normalizeWatchCell(row);

    Str upstream;
    bool unreachable = false;
    // Without a known remote or URL this is skipped: upstream stays empty and unreachable stays
    // false, so a purely local repository is not marked as having an inaccessible remote.
    if ((remoteKnown || !url.isEmpty()) && !remote.isEmpty()) {
        // The explorer already holds the remote head of the repository it shows, so that one is
        // reused. Other paths go through remoteHeadId, and a result that was not obtained live
        // counts as unreachable.
        if (explorerPointer && explorerPointer->repoPath() == path) {
            upstream = explorerRemoteHead(*explorerPointer, branch);
            unreachable = explorerRemoteUnavailable(*explorerPointer);
        } else {
            bool liveUsed = false;
            upstream = remoteHeadId(path, toStr(remote), branch, liveUsed);
            unreachable = !liveUsed;
        }
    }
    // The flag and the tooltip are written on every refresh, so a remote that answers again loses
    // its earlier mark.
    row->setData(ColumnName, AttentionRole, unreachable);
    row->setToolTip(ColumnName, unreachable ? QStringLiteral("Configured remote is not currently accessible.")
                                            : QString());

    const Str local = brantel::explorer::headShaAtPath(path);
    row->setText(ColumnBranch, fromStr(branch));
    row->setText(ColumnSize, sizeText(indexSize));
    QFont fixed(QStringLiteral("Consolas"));
    fixed.setFixedPitch(true);
    row->setFont(ColumnStatus, fixed);
    row->setTextAlignment(ColumnSize, Qt::AlignRight | Qt::AlignVCenter);

    const StatusCounts counts{deleted, modified, added, renamed, fromStr(problem)};
    const StatusOutcome outcome =
        applyStatusRules(path, remote, counts, local, upstream, urlFound, QStringLiteral("**Ready to pull"));
    row->setText(ColumnStatus, outcome.status);
    row->setToolTip(ColumnStatus, outcome.problem);
    // An unknown status has no action: the last one would read as still true.
    if (outcome.actions.isEmpty())
        setActionCell(row, Str(""));
    // Runs after the upToDateColour calls above, so the outcome's colours win in the first three
    // columns.
    for (int column = 0; column < 3; ++column)
        row->setForeground(column, outcome.colours[column]);
    for (const QString& action : outcome.actions) {
        setActionCell(row, toStr(action));
        if (action == QLatin1String("Commit")) {
            const Str summary = toStr(outcome.status);
            std::printf("summary = %s\n", summary.c_str() ? summary.c_str() : "");
        }
    }
    decorateRow(row);
    // Must stay last: a handler run from here may delete row, so nothing after it may use the
    // pointer.
    brantel::processGuiEvents();
}

// The path is compared exactly as given: no trimming, cleaning or case folding.
bool GitTree::refreshRowByPath(const QString& path, bool makeCurrent, const QString& preferredRemote,
                               const brantel::explorer::StatusSummary* counted) {
    QTreeWidget* tree = treeWidget();
    // A blank path is refused because it would match the first row whose path cell is empty. The
    // trimmed copy serves this test only; the search uses the path as given.
    if (opening || path.trimmed().isEmpty() || !tree)
        return false;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        // Passing a top-level row limits the search to its subtree, whereas the null passed after
        // the refresh searches the whole tree.
        QTreeWidgetItem* row = rowForPath(path, tree->topLevelItem(i));
        if (!row)
            continue;
        refreshRepoRow(row, toStr(path), preferredRemote, counted);
        // The refresh ends by handling pending events, which may have rebuilt the rows.
        row = rowForPath(path, nullptr);
        // The row may be gone after a rebuild. The refresh still took place, so the result is true
        // either way.
        if (row && makeCurrent && tree->currentItem() != row)
            tree->setCurrentItem(row);
        tree->viewport()->update();
        return true;
    }
    return false;
}

QTreeWidgetItem* GitTree::rowForPath(const QString& path, QTreeWidgetItem* row) const {
    if (row)
        return findExact(row, path);
    QTreeWidget* tree = treeWidget();
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = findExact(tree->topLevelItem(i), path))
            return found;
    return nullptr;
}

// Uses the same test, a non-empty path cell, as the numbering in updateRepo(int). The two must
// agree, or a chosen number could point past the last row.
int GitTree::countRowsWithPath(QTreeWidgetItem* row) const {
    if (row)
        return countWithPath(row);
    QTreeWidget* tree = treeWidget();
    int count = 0;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        count += (top->text(ColumnPath).isEmpty() ? 0 : 1) + countWithPath(top);
    }
    return count;
}

void GitTree::updateRepo(char* path) {
    if (!path)
        return;
    // Sent by the explorer at the end of its refresh, with the counts it read for that path.
    const brantel::explorer::StatusSummary* counted = nullptr;
    // The counts are taken only while the explorer is still on this very path. Otherwise counted
    // stays null and refreshRepoRow reads the status itself.
    if (explorerPointer && explorerPointer->refreshedStatus() && explorerPointer->repoPath() == Str(path))
        counted = explorerPointer->refreshedStatus();
    refreshRowByPath(QString::fromUtf8(path), true, QString(), counted);
}

// Leaves the current row as it is, unlike updateRepo(char*), which moves the selection to the
// refreshed row.
void GitTree::refreshRepoStatusByPath(const QString& repoPath) {
    refreshRowByPath(repoPath, false, QString());
}

bool GitTree::refreshRepoStatusByPathForRemote(const QString& repoPath, const QString& preferredRemote) {
    return refreshRowByPath(repoPath, false, preferredRemote);
}

void GitTree::updateRepo(int count) {
    std::printf("GitTree::updateRepo(%d)\n", count);
    const int rows = countRowsWithPath(nullptr);
    std::printf("tree count = %d\n", rows);
    // Picks one row per call, in rotation. With 4 rows, counts 1 to 4 choose those rows, 5 gives 0
    // and does nothing, and 6 starts again at row 1. The added 1 also keeps the divisor above zero
    // for an empty tree.
    const int chosen = count % (rows + 1);
    if (chosen <= 0)
        return;
    QTreeWidget* tree = treeWidget();
    int number = 0;
    QTreeWidgetItem* found = nullptr;
    // Numbers rows from 1, parents before children, skipping rows without a path. Once found is
    // set, the remaining calls and loops stop.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* row) {
        if (found)
            return;
        if (!row->text(ColumnPath).isEmpty() && ++number == chosen) {
            found = row;
            return;
        }
        for (int i = 0; i < row->childCount() && !found; ++i)
            walk(row->child(i));
    };
    for (int i = 0; tree && i < tree->topLevelItemCount() && !found; ++i)
        walk(tree->topLevelItem(i));
    if (!found)
        return;
    const Str name = toStr(found->text(ColumnName));
    // A top-level row is only printed, not refreshed.
    if (!found->parent()) {
        std::printf("updateRepo (top-level) id %d, %s", chosen, name.c_str() ? name.c_str() : "");
        return;
    }
    std::printf("updateRepo id %d, %s", chosen, name.c_str() ? name.c_str() : "");
    refreshRepoRow(found, toStr(found->text(ColumnPath)), QString());
}

} // namespace brantel::tree
