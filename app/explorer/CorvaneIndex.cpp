// The index refresh: the status list, the file tree's rows and the working-tree diff on a worker
// thread; the GUI thread shows the rows, then their line counts, as they come.
#include "Corvane.h"
#include "ParallelStatus.h"
#include "PersistentThreads.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSignalBlocker>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <git2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ArtifactRules.h"
#include "BackgroundThreads.h"
#include "CommitInspectorWidget.h"
#include "CorvaneForm.h"
#include "DiffWorkdir.h"
#include "FileTreeItems.h"
#include "Folder.h"
#include "GitCommands.h"
#include "IndexReuse.h"
#include "Log.h"
#include "RepoHandles.h"
#include "RepoLoader.h"
#include "CommitIdentity.h"
#include "WorkerDone.h"
#include "SettingsStores.h"
#include "RepoPaths.h"

using namespace brantel::explorer;

namespace {

// Below this many entries a stretch of rows is not worth a thread of its own.
constexpr size_t rowsPerThread = 4000;

bool lastComponentIs(const Vantorel::Str& path, const char* name) {
    const char* text = path.c_str();
    if (!text)
        return false;
    const char* slash = std::strrchr(text, '/');
    return std::strcmp(slash ? slash + 1 : text, name) == 0;
}

// One row of the file tree: a status entry, or a tracked path the status left out as current.
struct RowSource {
    const git_status_entry* entry = nullptr;
    const std::string* current = nullptr;
};

std::vector<RowSource> entriesOnly(const brantel::git::StatusEntries& entries) {
    std::vector<RowSource> sources(entries.ok() ? entries.count() : 0);
    for (size_t i = 0; i < sources.size(); ++i)
        sources[i].entry = &entries.at(i);
    return sources;
}

// The entries of a status read without unmodified files, and every tracked path (sorted by byte)
// that none of them names, as current, in the order the whole list gives them.
std::vector<RowSource> withCurrentFiles(const brantel::git::StatusEntries& entries,
                                        const std::vector<std::string>& tracked) {
    std::vector<std::string_view> named;
    for (size_t i = 0; i < entries.count(); ++i)
        for (const git_diff_delta* delta : {entries.at(i).head_to_index, entries.at(i).index_to_workdir})
            if (delta)
                for (const char* path : {delta->old_file.path, delta->new_file.path})
                    if (path)
                        named.emplace_back(path);
    std::sort(named.begin(), named.end());
    std::vector<RowSource> sources;
    sources.reserve(tracked.size() + entries.count());
    size_t next = 0;
    for (const std::string& path : tracked) {
        if (std::binary_search(named.begin(), named.end(), std::string_view(path)))
            continue;
        for (; next < entries.count() && std::strcmp(brantel::git::statusSortPath(entries.at(next)), path.c_str()) < 0; ++next)
            sources.push_back({&entries.at(next), nullptr});
        sources.push_back({nullptr, &path});
    }
    for (; next < entries.count(); ++next)
        sources.push_back({&entries.at(next), nullptr});
    return sources;
}

// The parts of a path between its slashes, without empty ones.
void pathParts(QByteArrayView path, std::vector<QByteArrayView>& parts) {
    parts.clear();
    qsizetype start = 0;
    for (qsizetype at = 0; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        if (at > start)
            parts.push_back(path.sliced(start, at - start));
        start = at + 1;
    }
}

bool headCommitLoads(git_repository* repository) {
    git_object* commit = nullptr;
    if (git_revparse_single(&commit, repository, "HEAD^{commit}") != 0)
        return false;
    git_object_free(commit);
    return true;
}

void releaseThreadRepository(git_repository*& repository) {
    if (repository)
        git_repository_free(repository);
    repository = nullptr;
}

} // namespace

// One index refresh. The worker writes the rows before setting rowsDone and the line counts
// and the diff text before setting linesDone (each flag stored last); the GUI thread reads each
// part only after it saw its flag. The repository handle and the index are the worker's alone.
struct Corvane::IndexRun {
    git_repository* repository = nullptr;
    bool freshHandle = false;
    int mode = 0;
    QString path;
    QList<QTreeWidgetItem*> oldItems; // out of the tree, deleted on the worker

    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancel{false};
    std::atomic<bool> rowsDone{false};
    std::atomic<bool> linesDone{false};
    std::atomic<bool> ended{false};
    QList<QTreeWidgetItem*> items;
    int entryCount = 0;
    // The rows that can have line counts, with their paths; then, once counted, their counts.
    std::vector<std::pair<QTreeWidgetItem*, QString>> changedRows;
    struct Counted {
        QTreeWidgetItem* item;
        int added;
        int removed;
    };
    std::vector<Counted> counted;
    std::map<QByteArray, std::pair<int, int>> lineCounts;
    QByteArray diffText;
    // The commit inspector's diff, prepared after the counts when it has an inspector: taken
    // on the GUI thread once inspectorDiffDone is set, as its document belongs there.
    bool forInspector = false;
    QFont inspectorFont;
    brantel::ai::CommitInspectorWidget::PreparedDiff inspectorDiff;
    std::atomic<bool> inspectorDiffDone{false};
    // What the rows' status words read of the file tree's state: a copy, the explorer's is the
    // GUI thread's.
    FileTreeState rowState;
    // Between the worker's end and a GUI thread that stops waiting for it: an abandoned run's
    // worker frees the rows nobody took.
    std::mutex handoff;
    bool abandoned = false;
    bool rowsLeftToWorker = false;

    // The GUI thread's.
    QPointer<brantel::RepoLoader> loader;
    bool rowsShown = false;
    bool stale = false; // the tree shows something else now: nothing more goes into it
    quint64 removalsAtShow = 0;
    int columnsFitted = 0;
    size_t countsApplied = 0;
    bool countsTaken = false;
    bool columnsRefitted = false;
    std::vector<std::function<void()>> then;
};

namespace {

// How long one turn of the event loop writes line counts into rows (a column is fitted in a
// turn of its own: fitting measures a few thousand rows).
constexpr qint64 countsTurnMs = 8;
// How long the GUI thread waits for an index worker that was asked to stop: one stuck in a
// read (a FIFO in the work tree) is left to end on its own.
constexpr std::chrono::milliseconds indexWorkerJoinBound{500};

} // namespace

bool Corvane::isIndexRefreshRunning() const {
    return indexRun != nullptr;
}

bool Corvane::updateIndex() {
    return refreshIndex({});
}

bool Corvane::refreshIndex(std::function<void()> then) {
    if (isRemoteMode) {
        ui->treeWidget->clear();
        const struct {
            const Vantorel::List<Vantorel::Str>* files;
            const char* word;
        } lists[] = {{&skellanNewFiles, "new"},
                     {&skellanModifiedFiles, "modified"},
                     {&skellanDeletedFiles, "deleted"},
                     {&skellanRenamedFiles, "renamed"},
                     {&skellanUntrackedFiles, "untracked"}};
        QList<QTreeWidgetItem*> items;
        for (const auto& list : lists) {
            for (int i = 0; i < list.files->getCount(); ++i) {
                auto* item = new QTreeWidgetItem;
                item->setText(0, QString::fromUtf8(list.files->get(i).c_str()));
                item->setText(6, QString::fromLatin1(list.word));
                items.append(item);
            }
        }
        ui->treeWidget->addTopLevelItems(items);
        diff_remote(QString());
        emit indexRefreshFinished();
        if (then)
            then();
        return true;
    }

    // One refresh at a time: a second one would read the same handle. One asked for meanwhile
    // (a new view mode, a staged file) runs when this one ends, so that the tree shows it.
    if (indexRun) {
        pendingIndexRefresh.wanted = true;
        if (then)
            pendingIndexRefresh.then.push_back(std::move(then));
        return true;
    }
    // The last run's worker has only its row data left to free, if anything.
    indexWorker.waitFor(indexWorkerJoinBound);

    const bool freshHandle = threadRepository == nullptr;
    if (!openThreadRepo())
        return false;

    // An unborn branch has files to commit too: its first commit takes what the index holds. A
    // HEAD whose commit is not there lists no rows: libgit2 would call every file staged for
    // addition, where git refuses the status.
    if (git_repository_head_unborn(threadRepository) != 1 &&
        (!repositoryHasHead(threadRepository) || !headCommitLoads(threadRepository))) {
        releaseThreadRepository(threadRepository);
        return false;
    }

    const Vantorel::Str path = repoPath();
    {
        Vantorel::Folder folder(path, Vantorel::Str("*"), true);
        folder.scanEntries(false);
        int files = folder.getFileCount();
        int folders = folder.getFolderCount();
        if (folders == 1 && folder.getFolders().getCount() == 1 &&
            lastComponentIs(folder.getFolders().get(0).getPath(), ".git"))
            folders = 0;
        if (files == 1 && folder.getFiles().getCount() == 1 &&
            lastComponentIs(folder.getFiles().get(0).getPath(), ".gitree"))
            files = 0;
        if (files == 0 && folders <= 1) {
            releaseThreadRepository(threadRepository);
            return false;
        }
    }

    if (!treeRowsWatched) {
        treeRowsWatched = true;
        QAbstractItemModel* model = ui->treeWidget->model();
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { ++treeRowRemovals; });
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++treeRowRemovals; });
    }

    // The index is taken and read from disk on the worker: a large one takes longer than a
    // frame. A handle opened for this refresh has just read it, or the one the last refresh
    // kept (read again when the file changed), so only one left from before is read again
    // (forced).
    indexHandle = nullptr;

    ui->labelCommit->setText(QStringLiteral("0000"));
    ui->labelCommit->setToolTip(QStringLiteral("00000000"));
    auto run = std::make_shared<IndexRun>();
    // The old rows leave the view at once and are deleted on the worker: 50,000 of them would
    // keep the GUI thread for longer than a frame.
    ui->treeWidget->selectionModel()->clear();
    run->oldItems = ui->treeWidget->invisibleRootItem()->takeChildren();
    fileTreeState.setShownCommit("00000000");
    fileTreeState.workingTreeShown = true;

    run->repository = threadRepository;
    threadRepository = nullptr; // the worker's from here on
    run->freshHandle = freshHandle;
    run->mode = fileTreeState.viewMode;
    run->path = QString::fromUtf8(path.c_str());
    if (commitInspector) {
        run->forInspector = true;
        run->inspectorFont = commitInspector->diffFont();
    }
    if (then)
        run->then.push_back(std::move(then));
    run->rowState.stageConflicts = fileTreeState.stageConflicts;
    run->rowState.viewMode = fileTreeState.viewMode;
    indexRun = run;

    // The rows come first, from the status list, and are shown at once; the line counts of the
    // working-tree diff follow into the rows shown. Detached items touch no widget, and the
    // worker touches nothing of the explorer: it may outlive it.
    indexWorker = Vantorel::BackgroundThreads::start([run] {
        const int mode = run->mode;
        const bool listsAllFiles = mode == FileTreeState::FileTree || mode == FileTreeState::FileList;
        git_repository* repository = run->repository;
        // Every tracked path once, in the index's order; sorted by byte unless it ignores case.
        std::vector<std::string> trackedPaths;
        bool trackedSorted = false;
        if (run->freshHandle)
            brantel::git::IndexReuse::lendTo(repository);
        if (git_index* index = nullptr; git_repository_index(&index, repository) == 0 && index) {
            if (!run->freshHandle)
                git_index_read(index, 1);
            run->entryCount = static_cast<int>(git_index_entrycount(index));
            if (listsAllFiles) {
                trackedPaths.reserve(size_t(run->entryCount));
                for (size_t i = 0; i < size_t(run->entryCount); ++i) {
                    const git_index_entry* entry = git_index_get_byindex(index, i);
                    // A conflict's stages share a path; the status leaves submodules out.
                    if (entry && (entry->mode & 0170000) != 0160000 &&
                        (trackedPaths.empty() || trackedPaths.back() != entry->path))
                        trackedPaths.emplace_back(entry->path);
                }
                trackedSorted = !(git_index_caps(index) & GIT_INDEX_CAPABILITY_IGNORE_CASE);
            }
            // The status list below takes the repository's index itself.
            git_index_free(index);
        }
        // With every file listed, each row's file times are one more pass over the working tree;
        // it runs beside the status list.
        FileInfoReader::FileStats stats;
        std::thread statter;
        if (!trackedPaths.empty())
            statter = std::thread([&stats, &trackedPaths, &run] {
                stats = FileInfoReader(run->path).statAhead(trackedPaths, brantel::git::usableCores() / 2);
            });
        std::shared_ptr<void> rowData;
        run->items = buildFileTreeItems(
            repository, mode, run->path, run->rowState,
            [&](const brantel::git::StatusEntries&, FileInfoReader& reader) {
                if (statter.joinable()) {
                    statter.join();
                    reader.useStats(std::move(stats));
                }
            },
            &rowData, trackedSorted ? &trackedPaths : nullptr, &run->changedRows, &run->cancel);
        if (statter.joinable())
            statter.join();
        run->rowsDone.store(true);
        // The line counts and the patch text come from git, which needs neither the status list
        // nor the rows; it starts once the rows are made: beside the status list or the rows it
        // took the cores they need, and on two cores the rows came up to twice as late. At a
        // lower priority instead it waited behind the window's painting afterwards.
        brantel::views::DiffWorkdirResult result;
        const char* workdir = git_repository_workdir(repository);
        std::thread differ([&result, &run, folder = QString::fromUtf8(workdir ? workdir : "")] {
            result = brantel::views::diffWorkdirToText(folder, &run->progress, &run->cancel);
        });
        // The old rows go beside the diff once the new ones are made: on few cores the status
        // list would share the time with their freeing.
        std::thread deleter([&run] {
            qDeleteAll(run->oldItems);
            run->oldItems.clear();
        });

        differ.join();
        run->counted.reserve(run->changedRows.size());
        for (const auto& [item, rowPath] : run->changedRows) {
            const auto found = result.lineCounts.find(normalizeRelativePath(rowPath).toUtf8());
            if (found != result.lineCounts.end())
                run->counted.push_back({item, found->second.first, found->second.second});
        }
        run->lineCounts = std::move(result.lineCounts);
        run->diffText = std::move(result.diffText);
        // The next refresh's handle takes the index over; freeing a handle with a large index
        // loaded would be work of its own.
        brantel::git::IndexReuse::keepFrom(repository);
        run->linesDone.store(true);
        // The GUI thread writes the counts meanwhile; it reads diffText only after this.
        if (run->forInspector && !run->cancel.load())
            run->inspectorDiff = brantel::ai::CommitInspectorWidget::prepareDiff(QString::fromUtf8(run->diffText),
                                                                                 run->path, run->inspectorFont);
        run->inspectorDiffDone.store(true);
        // Freed while the GUI thread shows the counts (the texts the rows share with it are
        // counted references), the status list before the handle it was read on.
        rowData.reset();
        releaseThreadRepository(repository);
        deleter.join();
        const std::lock_guard hold(run->handoff);
        if (run->abandoned && run->rowsLeftToWorker) {
            qDeleteAll(run->items);
            run->items.clear();
        }
        // The prepared document was made here; nobody takes it any more.
        if (run->abandoned)
            run->inspectorDiff = {};
        run->ended.store(true);
    });
    if (!indexWorker.started()) {
        Log::error("updateIndex: no thread for the index refresh\n");
        indexRun.reset();
        releaseThreadRepository(run->repository);
        qDeleteAll(run->oldItems);
        return false;
    }

    auto* loader = new brantel::RepoLoader(ui->treeWidget, 24, 20, false);
    loader->setWindowModality(Qt::WindowModal);
    // The status list tells nothing of its progress: the bar is busy until the diff of the paths
    // it names reports its first step.
    loader->startBusy();
    loader->show();
    loader->raise();
    run->loader = loader;

    if (!indexPoll) {
        indexPoll = new QTimer(this);
        connect(indexPoll, &QTimer::timeout, this, &Corvane::followIndexRefresh);
    }
    indexPoll->setInterval(10);
    indexPoll->start();
    return true;
}

// Each turn: the rows once they are made, a column fitted, the bar, a stretch of line counts.
void Corvane::followIndexRefresh() {
    const std::shared_ptr<IndexRun> run = indexRun;
    if (!run) {
        indexPoll->stop();
        return;
    }
    QTreeWidget* tree = ui->treeWidget;
    if (!run->rowsShown) {
        if (!run->rowsDone.load())
            return;
        run->rowsShown = true;
        // Another view took the tree meanwhile (a commit's files, another repository): it keeps
        // it, and the diff has nothing left to show.
        if (!fileTreeState.workingTreeShown || run->path != ui->lineEditPath->text()) {
            run->stale = true;
            run->cancel.store(true);
            qDeleteAll(run->items);
            run->items.clear();
        } else {
            showFileTreeItems(run->items, false);
            run->removalsAtShow = treeRowRemovals;
        }
        return;
    }
    if (!run->stale && run->columnsFitted < tree->columnCount()) {
        tree->resizeColumnToContents(run->columnsFitted++);
        return;
    }
    if (const int value = static_cast<int>(run->progress.load(std::memory_order_relaxed) * 10.0f);
        value > 0 && run->loader) {
        if (run->loader->bar()->maximum() == 0)
            run->loader->bar()->setRange(0, 1000);
        run->loader->setProgress(value);
    }
    if (!run->linesDone.load())
        return;
    if (run->stale || treeRowRemovals != run->removalsAtShow || !fileTreeState.workingTreeShown) {
        // Rows left the tree since it was shown: the counts may name freed rows.
        run->stale = true;
        run->cancel.store(true);
        if (run->inspectorDiffDone.load())
            endIndexRefresh();
        return;
    }
    if (!run->countsTaken) {
        run->countsTaken = true;
        fileTreeState.lineCounts = std::move(run->lineCounts);
    }
    // Each change of a shown row tells the view, which looks the row up among all it shows and
    // measures its place: tens of thousands of them would take seconds. The rows change
    // silently instead, and the view paints them anew once all are written: a paint between two
    // stretches lays out every row in sight again, under a software renderer longer than the
    // stretch took.
    {
        const QSignalBlocker silent(tree->model());
        QElapsedTimer turn;
        turn.start();
        while (run->countsApplied < run->counted.size()) {
            const IndexRun::Counted& row = run->counted[run->countsApplied++];
            applyLineCounts(row.item, row.added, row.removed);
            if (run->countsApplied % 64 == 0 && turn.elapsed() >= countsTurnMs)
                break;
        }
    }
    // The next stretch waits for no worker: it follows at the loop's next turn, after the events
    // that came meanwhile.
    const bool countsLeft = run->countsApplied < run->counted.size();
    indexPoll->setInterval(countsLeft ? 0 : 10);
    if (countsLeft)
        return;
    tree->viewport()->update();
    if (!run->columnsRefitted) {
        run->columnsRefitted = true;
        tree->resizeColumnToContents(7);
        tree->resizeColumnToContents(8);
        return;
    }
    if (!run->inspectorDiffDone.load())
        return;
    fileTreeState.diffText = std::move(run->diffText);
    endIndexRefresh();
}

void Corvane::endIndexRefresh() {
    indexPoll->stop();
    const std::shared_ptr<IndexRun> run = std::move(indexRun);
    indexRun.reset();
    // The diff dropped the reference behind this handle.
    indexHandle = nullptr;
    if (run->loader) {
        run->loader->close();
        delete run->loader;
    }
    if (run->ended.load())
        indexWorker.waitFor(indexWorkerJoinBound);
    if (!run->stale)
        handInspectorPendingCommit(*run);
    // The prepared document goes on this thread, whichever thread frees the run.
    run->inspectorDiff = {};
    std::printf("updateIndex: ecount = %d\n", run->entryCount);
    emit indexRefreshFinished();
    for (const std::function<void()>& then : run->then)
        then();
    if (pendingIndexRefresh.wanted && !indexRun) {
        std::vector<std::function<void()>> waiting = std::move(pendingIndexRefresh.then);
        pendingIndexRefresh = {};
        auto all = [waiting] {
            for (const std::function<void()>& then : waiting)
                then();
        };
        if (!refreshIndex(all))
            all();
    }
}

void Corvane::stopIndexRefresh() {
    if (const std::shared_ptr<IndexRun> run = std::move(indexRun)) {
        indexRun.reset();
        run->cancel.store(true);
        indexWorker.waitFor(indexWorkerJoinBound);
        // Past the bound the worker ends on its own and frees the rows the tree never took.
        const std::lock_guard hold(run->handoff);
        if (run->ended.load()) {
            if (!run->rowsShown)
                qDeleteAll(run->items);
            run->items.clear();
            run->inspectorDiff = {};
        } else {
            run->abandoned = true;
            run->rowsLeftToWorker = !run->rowsShown;
        }
        if (run->loader)
            delete run->loader;
    }
    indexWorker.waitFor(indexWorkerJoinBound);
}

bool Corvane::updateIndexPost() {
    showFileTreeItems(buildFileTreeItems(threadRepository, fileTreeState.viewMode,
                                         QString::fromUtf8(repoPath().c_str()), fileTreeState));
    return true;
}

QList<QTreeWidgetItem*> Corvane::buildFileTreeItems(
    git_repository* repo, int mode, const QString& repositoryPath, const FileTreeState& state,
    const std::function<void(const brantel::git::StatusEntries&, FileInfoReader&)>& beforeRows,
    std::shared_ptr<void>* workingData, const std::vector<std::string>* trackedPaths,
    std::vector<std::pair<QTreeWidgetItem*, QString>>* changedRows, const std::atomic<bool>* cancel) {
    QFont fixedFont(QStringLiteral("Consolas"));
    fixedFont.setStyleHint(QFont::Monospace);

    const bool hierarchical = mode == FileTreeState::DiffTree || mode == FileTreeState::FileTree;

    git_status_options options = fileTreeStatusOptions(mode);
    // A whole listing asks the status for a delta pair per file; with the tracked paths at hand
    // only the changed files are read, and every other tracked path is current.
    const bool currentFromTracked = trackedPaths && (options.flags & GIT_STATUS_OPT_INCLUDE_UNMODIFIED);
    if (currentFromTracked)
        options.flags &= ~GIT_STATUS_OPT_INCLUDE_UNMODIFIED;

    // On all cores; the index refresh also writes a racily clean index back, so that the next
    // refresh does not hash its files again.
    brantel::git::StatusEntries::Options how;
    how.refreshRacilyCleanIndex = true;

    // The rows are made on several threads, each over a stretch of the entries with time texts
    // of its own (one thread took 200 ms for 50,000 of them); the folders, the order and the
    // status of the rows that need the repository are put together on this thread.
    struct Row {
        QTreeWidgetItem* item = nullptr; // null: no row
        FileStatusWord status;
        unsigned int flags = 0; // the entry's; a tracked path without one is current
        QString countedPath;    // a changed row's, when its line counts come later
    };
    // What the rows are made from: a few small allocations per entry, whose freeing is work of
    // its own that the caller may leave for later (workingData).
    struct WorkingData {
        explicit WorkingData(const QString& repositoryPath) : fileInfo(repositoryPath) {}
        brantel::git::StatusEntries entries;
        FileInfoReader fileInfo;
        QHash<QString, QTreeWidgetItem*> folders; // by path with a trailing '/'
        std::vector<Row> rows;
    };
    const auto data = std::make_shared<WorkingData>(repositoryPath);
    if (repo)
        data->entries = brantel::git::StatusEntries::read(repo, options, how);
    const brantel::git::StatusEntries& entries = data->entries;
    FileInfoReader& fileInfo = data->fileInfo;
    bool ignoresCase = false;
    if (git_index* index = nullptr; repo && git_repository_index(&index, repo) == 0) {
        ignoresCase = (git_index_caps(index) & GIT_INDEX_CAPABILITY_IGNORE_CASE) != 0;
        git_index_free(index);
    }
    QHash<QString, QTreeWidgetItem*>& folders = data->folders;
    std::vector<Row>& rows = data->rows;

    const QSet<QString> artifacts = readArtifactRules(repositoryPath);
    const QString artifactTag = QStringLiteral("artifact");
    if (beforeRows)
        beforeRows(entries, fileInfo);
    // A refresh given up while the status was read makes no rows.
    if (cancel && cancel->load())
        return {};

    // Items are built detached and inserted at top level once: a tree attached to its view
    // would pay for a model update per row.
    QList<QTreeWidgetItem*> topLevel;

    // Every file row starts as a copy of this one, which holds what all rows have in the same
    // place: the copy shares the role lists and copies the column texts once, at their final
    // count, where a new item grew both column by column (most of a listing's memory).
    QTreeWidgetItem fileRow;
    fileRow.setText(9, QString());
    fileRow.setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // A row with its blob id shown (a file changed in the work tree alone, not in a folder)
    // also has that column's font and alignment.
    QTreeWidgetItem blobRow(fileRow);
    blobRow.setFont(4, fixedFont);
    blobRow.setFont(5, fixedFont);
    blobRow.setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);

    const std::vector<RowSource> sources =
        currentFromTracked && entries.ok() ? withCurrentFiles(entries, *trackedPaths) : entriesOnly(entries);
    const size_t count = sources.size();
    rows.resize(count);
    const QString currentWord = QStringLiteral("current");
    const auto makeRows = [&](size_t begin, size_t end) {
        FileInfoReader::TimeTexts times;
        std::vector<QByteArrayView> parts;
        for (size_t i = begin; i < end; ++i) {
            const git_status_entry* entry = sources[i].entry;
            Row& row = rows[i];
            if (entry) {
                row.status = fileStatusWord(*entry);
                row.flags = entry->status;
            } else {
                row.status.word = currentWord;
                row.status.path = QByteArrayView(sources[i].current->c_str(), qsizetype(sources[i].current->size()));
            }
            // A row needs a path that is not all slashes.
            pathParts(row.status.path, parts);
            if (parts.empty())
                continue;
            const QString path = QString::fromUtf8(row.status.path);
            // Rows in a folder show no blob id.
            const bool blobShown = !row.status.blobId.isEmpty() && (!hierarchical || parts.size() == 1);
            auto* item = new QTreeWidgetItem(blobShown ? blobRow : fileRow);
            item->setText(0, hierarchical ? QString::fromUtf8(parts.back()) : path);
            // The size is the stat's for every file still there, as it is for a current one.
            if (!fileInfo.applyRelative(item, row.status.path.data(), times) && entry) {
                git_off_t size = 0;
                if (entry->index_to_workdir && entry->index_to_workdir->status != GIT_DELTA_DELETED)
                    size = entry->index_to_workdir->new_file.size;
                else if (entry->head_to_index && entry->head_to_index->status != GIT_DELTA_DELETED)
                    size = entry->head_to_index->new_file.size;
                else if (currentFromTracked && !entry->head_to_index && entry->index_to_workdir)
                    size = entry->index_to_workdir->old_file.size; // the index's, which HEAD's side would name
                item->setText(1, QString::number(size));
            }
            // Only a changed file has lines in the working-tree diff.
            if (entry && entry->status != GIT_STATUS_CURRENT) {
                if (changedRows)
                    row.countedPath = path;
                else
                    applyLineStatsToItem(item, state, path);
            }
            if (blobShown) {
                item->setText(4, QString::fromLatin1(row.status.blobId));
                item->setText(5, QString::fromLatin1(row.status.blobId.left(4)) + QLatin1Char(' '));
            }
            // Only an entry modified in the work tree alone has a blob id, and its flags are what
            // git_status_file gives for its path: rename detection pairs added and deleted files
            // only, and an unreadable file has a flag of its own. On an index that ignores case,
            // git_status_file also matches the paths that differ in case only and calls such a
            // path ambiguous, which the row has always shown as current; there each row still
            // asks it, on the repository's thread below.
            item->setText(6, blobShown && !ignoresCase ? fileStatusFlagsWord(row.flags, state, row.status.blobId)
                                                       : row.status.word);
            item->setText(9, isArtifactPath(artifacts, path) ? artifactTag : QString());
            row.item = item;
        }
    };
    // On the kept threads: the rows stay until the next refresh frees them, which gives their
    // memory back to the arenas that then make the next rows.
    const size_t threads = std::min<size_t>(brantel::git::usableCores(), count / rowsPerThread + 1);
    brantel::git::PersistentThreads::run(
        threads, [&](size_t t) { makeRows(count * t / threads, count * (t + 1) / threads); });

    // The entries come in path order, so a row's folders are mostly the last row's: as long as
    // its leading parts are the last row's, their folder items are taken from the last row's
    // chain, without building and looking up their paths again.
    struct ChainFolder {
        QTreeWidgetItem* item;
        QString path; // with a trailing '/'
    };
    std::vector<ChainFolder> chain;
    std::vector<QByteArrayView> parts, chainParts;
    if (changedRows)
        changedRows->clear();
    for (Row& row : rows) {
        QTreeWidgetItem* item = row.item;
        if (!item)
            continue;
        if (changedRows && !row.countedPath.isEmpty())
            changedRows->emplace_back(item, std::move(row.countedPath));
        QTreeWidgetItem* parent = nullptr;
        if (hierarchical) {
            pathParts(row.status.path, parts);
            const size_t depth = parts.size() - 1;
            size_t shared = 0;
            while (shared < depth && shared < chain.size() && shared < chainParts.size() &&
                   parts[shared] == chainParts[shared])
                ++shared;
            chain.resize(depth);
            for (size_t p = shared; p < depth; ++p) {
                const QString name = QString::fromUtf8(parts[p]);
                QString folderPath = (p > 0 ? chain[p - 1].path : QString()) + name + QLatin1Char('/');
                QTreeWidgetItem*& folderItem = folders[folderPath];
                if (!folderItem) {
                    folderItem = new QTreeWidgetItem;
                    folderItem->setText(0, name);
                    folderItem->setText(9, isArtifactPath(artifacts, folderPath) ? artifactTag : QString());
                    if (p > 0)
                        chain[p - 1].item->addChild(folderItem);
                    else
                        topLevel.append(folderItem);
                }
                chain[p] = {folderItem, std::move(folderPath)};
            }
            // The views stay valid: they point into the row's own path.
            chainParts.swap(parts);
            parent = depth > 0 ? chain[depth - 1].item : nullptr;
        }
        if (parent) {
            parent->addChild(item);
            continue;
        }
        const FileStatusWord& status = row.status;
        if (ignoresCase && !status.blobId.isEmpty()) {
            unsigned int flags = 0;
            if (!repo || git_status_file(&flags, repo, status.path.data()) != 0)
                flags = 0;
            item->setText(6, fileStatusFlagsWord(flags, state, status.blobId));
        }
        topLevel.append(item);
    }
    if (workingData)
        *workingData = data;
    return topLevel;
}

void Corvane::showFileTreeItems(const QList<QTreeWidgetItem*>& items, bool fitColumns) {
    QTreeWidget* tree = ui->treeWidget;
    tree->addTopLevelItems(items);
    releaseThreadRepository(threadRepository);

    if (fileTreeState.viewMode == FileTreeState::DiffTree)
        tree->expandAll();
    // Fitting a column measures a few thousand rows; the index refresh fits one a turn instead.
    if (fitColumns)
        for (int column = 0; column < tree->columnCount(); ++column)
            tree->resizeColumnToContents(column);
}

void Corvane::handInspectorPendingCommit(IndexRun& run) {
    if (!commitInspector)
        return;
    const Vantorel::Str path = repoPath();
    const QString repositoryPath = QString::fromUtf8(path.c_str() ? path.c_str() : "");
    // The identity the commit will carry: the repository's own first, as git ranks it. The window
    // takes typing while a refresh runs: the form being typed in stays as it is.
    commitInspector->showPendingCommit(repositoryPath, brantel::commitIdentityFor(repositoryPath),
                                       indexHasConflicts(path));
    syncCommitInspectorStagedAddedFiles();
    if (run.inspectorDiff.document && run.inspectorFont == commitInspector->diffFont() && run.path == repositoryPath)
        commitInspector->setPreparedDiff(std::move(run.inspectorDiff), repositoryPath);
    else
        commitInspector->setDiffText(QString::fromUtf8(fileTreeState.diffText), repositoryPath);
}
