#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <condition_variable>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <ctime>

#include <cstring>
#include <string>
#include <vector>

#include "GitHome.h"
#include "Libgit2Support.h"
#include "ParallelStatus.h"
#include "RepoBuilder.h"
#include "TestPaths.h"
#include "UnfinishedWrites.h"

namespace brantel::git {
namespace {

const bool gitHome = [] {
    ::testing::AddGlobalTestEnvironment(new test::GitHomeEnvironment);
    return true;
}();

// The option sets the program reads status with: the status summary's, and the file tree's
// with and without unchanged files; ignored files on top.
struct NamedOptions {
    const char* name;
    git_status_options options;
};

std::vector<NamedOptions> programOptions()
{
    const auto make = [](unsigned flags) {
        git_status_options options = GIT_STATUS_OPTIONS_INIT;
        options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
        options.flags = flags;
        return options;
    };
    const unsigned summary = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                             GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_SORT_CASE_SENSITIVELY;
    const unsigned tree = GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                          GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR | GIT_STATUS_OPT_INCLUDE_UNREADABLE;
    return {{"summary", make(summary)},
            {"summary, untracked folders whole", make(summary & ~GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS)},
            {"file tree", make(tree)},
            {"file tree, all files", make(tree | GIT_STATUS_OPT_INCLUDE_UNMODIFIED)},
            {"summary with ignored files", make(summary | GIT_STATUS_OPT_INCLUDE_IGNORED)},
            {"tree with untracked files", make(tree | GIT_STATUS_OPT_INCLUDE_UNTRACKED)}};
}

std::string describe(const git_diff_delta* delta)
{
    if (!delta)
        return "-";
    char old[GIT_OID_HEXSZ + 1] = {}, fresh[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(old, sizeof(old), &delta->old_file.id);
    git_oid_tostr(fresh, sizeof(fresh), &delta->new_file.id);
    return std::to_string(delta->status) + " " + (delta->old_file.path ? delta->old_file.path : "") + " " + old +
           " -> " + (delta->new_file.path ? delta->new_file.path : "") + " " + fresh + " " +
           std::to_string(delta->new_file.size) + " " + std::to_string(delta->similarity);
}

// One line per entry: flags and both deltas, as every reader of the list sees them.
std::vector<std::string> rows(const StatusEntries& entries)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < entries.count(); ++i) {
        const git_status_entry& entry = entries.at(i);
        lines.push_back(std::to_string(entry.status) + " | " + describe(entry.head_to_index) + " | " +
                        describe(entry.index_to_workdir));
    }
    return lines;
}

std::vector<std::string> wholeListRows(git_repository* repo, const git_status_options& options)
{
    git_status_list* list = nullptr;
    EXPECT_EQ(git_status_list_new(&list, repo, &options), 0) << lastGitErrorMessage();
    StatusListHandle owned(list);
    std::vector<std::string> lines;
    for (std::size_t i = 0; list && i < git_status_list_entrycount(list); ++i) {
        const git_status_entry* entry = git_status_byindex(list, i);
        lines.push_back(std::to_string(entry->status) + " | " + describe(entry->head_to_index) + " | " +
                        describe(entry->index_to_workdir));
    }
    return lines;
}

StatusEntries::Options splitAlways()
{
    StatusEntries::Options how;
    how.threads = 4;
    how.minimumEntriesToSplit = 0;
    how.entriesPerGroup = 1;
    return how;
}

RepositoryHandle openRepository(const QString& path)
{
    git_repository* raw = nullptr;
    EXPECT_EQ(git_repository_open(&raw, path.toUtf8().constData()), 0) << lastGitErrorMessage();
    return RepositoryHandle(raw);
}

// Every option set: the split read gives the whole list's entries, row for row, from more than
// one list.
void expectSameAsWholeList(const QString& path)
{
    for (const NamedOptions& named : programOptions()) {
        SCOPED_TRACE(named.name);
        RepositoryHandle whole = openRepository(path);
        const std::vector<std::string> expected = wholeListRows(whole.get(), named.options);
        RepositoryHandle repo = openRepository(path);
        const StatusEntries split = StatusEntries::read(repo.get(), named.options, splitAlways());
        ASSERT_TRUE(split.ok());
        EXPECT_EQ(rows(split), expected);
        // Working-folder renames among untracked files may pair two groups' entries: such a
        // tree with deletions is read whole.
        const unsigned pairsUntracked = GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR | GIT_STATUS_OPT_INCLUDE_UNTRACKED;
        if ((named.options.flags & pairsUntracked) != pairsUntracked) {
            EXPECT_GT(split.lists(), 2u);
        }
    }
}

void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Top-level files and folders whose names sort around '/' ("a", "a-b", "a.txt", "a/"), in
// several groups, committed once.
test::RepoBuilder committedTree(const QString& folder)
{
    test::RepoBuilder repo(folder);
    for (int d = 0; d < 12; ++d)
        for (int f = 0; f < 4; ++f)
            repo.file(QStringLiteral("d%1/sub/f%2.txt").arg(d).arg(f), QByteArray("file ") + QByteArray::number(f) + "\n");
    repo.file("a/inner.txt", "a\n").file("a-b", "dash\n").file("a.txt", "dot\n").file("top.txt", "top\n");
    repo.file("kind/inner.txt", "will become a file\n").file(".gitignore", "*.log\nbuild/\n");
    repo.commitAll("tree");
    return repo;
}

TEST(ParallelStatus, EveryKindOfChangeGivesTheWholeListsEntriesInItsOrder)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    QTemporaryDir dir;
    test::RepoBuilder repo = committedTree(dir.path() + "/repo");
    const QString root = repo.path() + "/";
    write(root + "d0/sub/f0.txt", "changed in the working folder\n");
    QFile::remove(root + "d1/sub/f1.txt");
    write(root + "d2/sub/staged.txt", "staged new\n");
    write(root + "d3/sub/f3.txt", "staged change\n");
    repo.stage({"d2/sub/staged.txt", "d3/sub/f3.txt"});
    write(root + "d3/sub/f3.txt", "staged change, changed again\n");
    repo.git({"rm", "-q", "d4/sub/f0.txt"});
    repo.git({"mv", "d5/sub/f1.txt", "d5/sub/moved.txt"});
    write(root + "d6/new/untracked.txt", "untracked in a new folder\n");
    write(root + "untracked-top.txt", "untracked at the top\n");
    write(root + "d7/sub/debug.log", "ignored\n");
    write(root + "build/out.bin", "ignored folder\n");
    // A folder that became a file, and a deleted top-level folder.
    QDir(root + "kind").removeRecursively();
    write(root + "kind", "now a file\n");
    QDir(root + "d8").removeRecursively();
    QFile::setPermissions(root + "a.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    expectSameAsWholeList(repo.path());
}

// Renames are paired over the whole tree: HEAD against the index is one list, and a working
// folder rename between two groups makes the read fall back to one list.
TEST(ParallelStatus, RenamesBetweenTopLevelFoldersArePairedAsByOneList)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    QTemporaryDir dir;
    test::RepoBuilder repo = committedTree(dir.path() + "/repo");
    repo.git({"mv", "d0/sub/f0.txt", "d11/moved-far.txt"});
    write(repo.path() + "/d1/sub/f1.txt", "the rename's old path changed again\n");
    repo.git({"mv", "d1/sub/f1.txt", "d9/moved.txt"});
    write(repo.path() + "/d9/moved.txt", "and the new one too\n");
    expectSameAsWholeList(repo.path());

    // Deleted in one folder, the same content untracked in another: the working-folder
    // renames of the tree with untracked files may pair them.
    QFile::rename(repo.path() + "/d2/sub/f2.txt", repo.path() + "/d10/f2-copy.txt");
    for (const NamedOptions& named : programOptions()) {
        SCOPED_TRACE(named.name);
        RepositoryHandle whole = openRepository(repo.path());
        const std::vector<std::string> expected = wholeListRows(whole.get(), named.options);
        RepositoryHandle split = openRepository(repo.path());
        const StatusEntries entries = StatusEntries::read(split.get(), named.options, splitAlways());
        EXPECT_EQ(rows(entries), expected);
    }
}

TEST(ParallelStatus, ConflictsOfAMergeAreTheWholeListsToo)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    QTemporaryDir dir;
    test::RepoBuilder repo = committedTree(dir.path() + "/repo");
    repo.branch("other").checkout("other");
    repo.file("d3/sub/f0.txt", "theirs\n").file("d9/sub/f2.txt", "theirs too\n").commitAll("theirs");
    repo.checkout("main");
    repo.file("d3/sub/f0.txt", "ours\n").file("d9/sub/f2.txt", "ours too\n").commitAll("ours");
    const test::GitOutput merge = test::runGit(repo.path(), {"merge", "-q", "other"});
    ASSERT_NE(merge.exitCode, 0) << "the merge was to conflict";
    expectSameAsWholeList(repo.path());
}

// HEAD against the index leaves out the folders the index records as HEAD's trees; each of
// these trees, the records valid, stale or missing, gives the whole list's entries.
TEST(ParallelStatus, FoldersRecordedAsHeadsTreesGiveTheWholeListsEntries)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    struct Change {
        const char* name;
        std::vector<QStringList> git;
    };
    const std::vector<Change> changes = {
        {"nothing changed", {}},
        {"a folder removed from the index and the working folder", {{"rm", "-r", "-q", "d8"}}},
        {"a new folder staged", {{"add", "d12/new.txt"}}},
        {"a folder staged whole as a file's rename target", {{"mv", "top.txt", "d12/top.txt"}}},
        {"a top-level file staged", {{"add", "a.txt"}}},
        {"an intent-to-add entry (index version 3)", {{"add", "-N", "d12/new.txt"}}},
        {"the index in version 4", {{"update-index", "--index-version", "4"}}},
        {"the index without cache-tree records", {{"read-tree", "--empty"}, {"reset", "-q"}}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        QTemporaryDir dir;
        test::RepoBuilder repo = committedTree(dir.path() + "/repo");
        write(repo.path() + "/d12/new.txt", "new\n");
        write(repo.path() + "/a.txt", "staged\n");
        for (const QStringList& arguments : change.git)
            repo.git(arguments);
        expectSameAsWholeList(repo.path());
    }
}

// One folder holds nearly the whole index, as a project's tests or vendored code do: the groups
// are made inside it, down to its subfolders and files, and still give the whole list's entries,
// with untracked and ignored files and folders beside the tracked ones at every depth.
TEST(ParallelStatus, AFolderHoldingMostOfTheTreeIsSplitInside)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    QTemporaryDir dir;
    test::RepoBuilder repo(dir.path() + "/repo");
    for (int p = 0; p < 6; ++p)
        for (int q = 0; q < 3; ++q)
            for (int f = 0; f < 3; ++f)
                repo.file(QStringLiteral("big/p%1/q%2/f%3.txt").arg(p).arg(q).arg(f),
                          QByteArray("file ") + QByteArray::number(f) + "\n");
    repo.file("big/flat.txt", "flat\n").file("big/p4/kind.txt", "to become a folder\n").file("top.txt", "top\n");
    repo.file(".gitignore", "build/\n*.log\n");
    repo.commitAll("tree");
    const QString root = repo.path() + "/";
    write(root + "big/p0/q0/f0.txt", "changed\n");
    write(root + "big/p5/q2/f2.txt", "changed too\n");
    QFile::remove(root + "big/p1/q1/f1.txt");
    QDir(root + "big/p2/q2").removeRecursively();
    write(root + "big/loose.txt", "untracked beside the subfolders\n");
    write(root + "big/p3/new/untracked.txt", "an untracked folder two levels down\n");
    write(root + "big/p3/q0/new/deeper.txt", "and three\n");
    write(root + "big/p3/build/out.bin", "an ignored folder\n");
    write(root + "big/p0/q1/debug.log", "an ignored file\n");
    QFile::remove(root + "big/p4/kind.txt");
    write(root + "big/p4/kind.txt/inside.txt", "a file that became a folder\n");
    ASSERT_TRUE(QFile::link(root + "big/p5", root + "big/link"));
    expectSameAsWholeList(repo.path());

    // On two threads, as on a machine of two cores: more lists than the three top-level names
    // could make (a group each, and HEAD against the index).
    StatusEntries::Options two;
    two.threads = 2;
    two.minimumEntriesToSplit = 0;
    two.entriesPerGroup = 1;
    const NamedOptions tree = programOptions()[2];
    RepositoryHandle handle = openRepository(repo.path());
    const StatusEntries split = StatusEntries::read(handle.get(), tree.options, two);
    EXPECT_EQ(rows(split), wholeListRows(handle.get(), tree.options));
    EXPECT_GT(split.lists(), 4u);
}

// A change staged in memory and not written leaves the file's records stale: the handle that
// holds it sees it as one list does.
TEST(ParallelStatus, AChangeStagedInMemoryIsSeenAsByOneList)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    QTemporaryDir dir;
    test::RepoBuilder repo = committedTree(dir.path() + "/repo");
    write(repo.path() + "/d3/sub/f3.txt", "staged in memory\n");
    for (const NamedOptions& named : programOptions()) {
        SCOPED_TRACE(named.name);
        RepositoryHandle handle = openRepository(repo.path());
        git_index* raw = nullptr;
        ASSERT_EQ(git_repository_index(&raw, handle.get()), 0);
        IndexHandle index(raw);
        ASSERT_EQ(git_index_add_bypath(index.get(), "d3/sub/f3.txt"), 0) << lastGitErrorMessage();
        const std::vector<std::string> expected = wholeListRows(handle.get(), named.options);
        ASSERT_FALSE(expected.empty());
        const StatusEntries split = StatusEntries::read(handle.get(), named.options, splitAlways());
        ASSERT_TRUE(split.ok());
        EXPECT_EQ(rows(split), expected);
    }
}

TEST(ParallelStatus, SmallTreesBareRepositoriesAndPathspecsAreReadWhole)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    QTemporaryDir dir;
    test::RepoBuilder repo = committedTree(dir.path() + "/repo");
    write(repo.path() + "/d0/sub/f0.txt", "changed\n");
    const NamedOptions summary = programOptions().front();
    RepositoryHandle handle = openRepository(repo.path());
    // Fewer entries than the default threshold.
    EXPECT_EQ(StatusEntries::read(handle.get(), summary.options).lists(), 1u);
    git_status_options narrowed = summary.options;
    char pathspec[] = "d0";
    char* pathspecs[] = {pathspec};
    narrowed.pathspec = {pathspecs, 1};
    const StatusEntries limited = StatusEntries::read(handle.get(), narrowed, splitAlways());
    EXPECT_EQ(limited.lists(), 1u);
    EXPECT_EQ(rows(limited), wholeListRows(handle.get(), narrowed));

    test::RepoBuilder bare(dir.path() + "/bare.git", true);
    RepositoryHandle bareHandle = openRepository(bare.path());
    const StatusEntries none = StatusEntries::read(bareHandle.get(), summary.options, splitAlways());
    EXPECT_FALSE(none.ok());
}

// Files written in the tick the index was: their entries are not older than the index file,
// so every status must hash them again until the index is written back later than they are.
// The change time is not trusted, so that a same-size change in that tick shows in the content
// alone.
struct RacyCheckout {
    QTemporaryDir dir;
    QString path;
    QString index;
    timespec tick{};

    RacyCheckout()
    {
        test::RepoBuilder repo = committedTree(dir.path() + "/repo");
        path = repo.path();
        index = path + "/.git/index";
        repo.git({"config", "core.trustctime", "false"});
        // The tick is the one git recorded for top.txt: git 2.39 keeps an entry's stat data when a
        // refresh finds only its time changed, so a later tick would leave no entry racy.
        struct stat recorded {};
        EXPECT_EQ(::stat((path + "/top.txt").toUtf8().constData(), &recorded), 0);
        tick = recorded.st_mtim;
        for (const char* name : {"d0/sub/f0.txt", "top.txt"})
            setTime(path + "/" + name);
        repo.git({"update-index", "-q", "--really-refresh"});
        setTime(index);
    }

    void setTime(const QString& file) const
    {
        const timespec times[2] = {tick, tick};
        EXPECT_EQ(utimensat(AT_FDCWD, file.toUtf8().constData(), times, 0), 0);
    }
};

TEST(ParallelStatus, RacilyCleanCheckoutGivesTheWholeListAndIsWrittenBackOnce)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    RacyCheckout checkout;
    // A racily clean file changed in the same tick, same size: only its content tells.
    write(checkout.path + "/top.txt", "TOP\n");
    checkout.setTime(checkout.path + "/top.txt");

    expectSameAsWholeList(checkout.path);
    RepositoryHandle before = openRepository(checkout.path);
    const std::vector<std::string> expected = wholeListRows(before.get(), programOptions().front().options);

    StatusEntries::Options how = splitAlways();
    how.refreshRacilyCleanIndex = true;
    {
        RepositoryHandle repo = openRepository(checkout.path);
        EXPECT_EQ(rows(StatusEntries::read(repo.get(), programOptions().front().options, how)), expected);
    }
    // Written back: stamped later than its entries, so no longer racy, and the changed file is
    // still seen as changed.
    struct stat written {};
    ASSERT_EQ(::stat(checkout.index.toUtf8().constData(), &written), 0);
    EXPECT_TRUE(written.st_mtim.tv_sec > checkout.tick.tv_sec ||
                (written.st_mtim.tv_sec == checkout.tick.tv_sec && written.st_mtim.tv_nsec > checkout.tick.tv_nsec));
    RepositoryHandle after = openRepository(checkout.path);
    EXPECT_FALSE(refreshRacilyCleanIndex(after.get()));
    EXPECT_EQ(wholeListRows(after.get(), programOptions().front().options), expected);
    const test::GitOutput git = test::runGit(checkout.path, {"status", "--porcelain"});
    EXPECT_EQ(git.out.trimmed(), QStringLiteral("M top.txt"));
}

TEST(ParallelStatus, RacyIndexIsLeftAloneWhileLockedOrChangedOnDisk)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    RacyCheckout checkout;
    const auto indexBytes = [&checkout] {
        QFile file(checkout.index);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray original = indexBytes();
    {
        QFile lock(checkout.index + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        RepositoryHandle repo = openRepository(checkout.path);
        git_index* index = nullptr;
        ASSERT_EQ(git_repository_index(&index, repo.get()), 0);
        git_index_free(index);
        EXPECT_FALSE(refreshRacilyCleanIndex(repo.get()));
        EXPECT_EQ(indexBytes(), original);
        EXPECT_TRUE(QFileInfo::exists(checkout.index + ".lock")) << "another writer's lock stays";
        lock.remove();
    }
    {
        // A write of this process is under way on another thread: the write-back leaves the
        // index to it, and that write waits for no one.
        RepositoryHandle repo = openRepository(checkout.path);
        git_index* index = nullptr;
        ASSERT_EQ(git_repository_index(&index, repo.get()), 0);
        git_index_free(index);
        std::promise<void> locked;
        std::promise<void> release;
        std::thread writer([&locked, done = release.get_future()] {
            const IndexWriteTurn hold;
            locked.set_value();
            done.wait_for(std::chrono::seconds(60));
        });
        const bool heldByWriter = locked.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        EXPECT_TRUE(heldByWriter);
        EXPECT_FALSE(refreshRacilyCleanIndex(repo.get()));
        EXPECT_EQ(indexBytes(), original);
        release.set_value();
        writer.join();
    }
    // Another writer replaced the index after this handle read it.
    RepositoryHandle repo = openRepository(checkout.path);
    git_index* index = nullptr;
    ASSERT_EQ(git_repository_index(&index, repo.get()), 0);
    git_index_free(index);
    test::runGit(checkout.path, {"update-index", "--add", "--cacheinfo",
                                 "100644,e69de29bb2d1d6434b8b29ae775ad8c2e48c5391,empty.txt"});
    checkout.setTime(checkout.index); // still racy: only the checksum tells
    const QByteArray replaced = indexBytes();
    ASSERT_NE(replaced, original);
    EXPECT_FALSE(refreshRacilyCleanIndex(repo.get()));
    EXPECT_EQ(indexBytes(), replaced);
}

// A write of the index that lands between the write-back's rewrite of its copy and its lock (a
// git child, a stage of this process in its turn) stays: the write-back sees, once it holds
// index.lock, that the file is no longer the one it read, and leaves it.
TEST(ParallelStatus, AWriteRacingTheWriteBackKeepsItsStage)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    struct Case {
        const char* name;
        std::function<void(const QString& path)> write;
    };
    const Case cases[] = {
        {"git child",
         [](const QString& path) {
             test::runGit(path, {"update-index", "--add", "--cacheinfo",
                                 "100644,e69de29bb2d1d6434b8b29ae775ad8c2e48c5391,empty.txt"});
         }},
        {"this process in its turn",
         [](const QString& path) {
             write(path + "/empty.txt", "");
             RepositoryHandle writer = openRepository(path);
             git_index* index = nullptr;
             ASSERT_EQ(git_repository_index(&index, writer.get()), 0);
             EXPECT_EQ(git_index_add_bypath(index, "empty.txt"), 0);
             EXPECT_EQ(writeIndexInTurn(index), 0);
             git_index_free(index);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RacyCheckout checkout;
        RepositoryHandle repo = openRepository(checkout.path);
        git_index* index = nullptr;
        ASSERT_EQ(git_repository_index(&index, repo.get()), 0);
        git_index_free(index);
        int raced = 0;
        setIndexWriteBackHook([&](IndexWriteBackStep step) {
            if (step == IndexWriteBackStep::BeforeLock && raced++ == 0)
                c.write(checkout.path);
        });
        EXPECT_FALSE(refreshRacilyCleanIndex(repo.get()));
        setIndexWriteBackHook({});
        EXPECT_EQ(raced, 1);
        EXPECT_EQ(test::runGit(checkout.path, {"ls-files", "--", "empty.txt"}).out.trimmed(), QStringLiteral("empty.txt"));
        EXPECT_FALSE(QFileInfo::exists(checkout.index + ".lock"));
        EXPECT_EQ(QDir(checkout.path + "/.git").entryList({"index.refresh-*"}, QDir::Files), QStringList());
    }
}

QByteArray indexFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a write-back may leave beside the index: its copy, libgit2's lock of the copy, index.lock.
std::string writeBackFiles(const RacyCheckout& checkout)
{
    return QDir(checkout.path + "/.git")
        .entryList({"index.refresh-*", "index.lock"}, QDir::Files | QDir::Hidden)
        .join(' ')
        .toStdString();
}

// A quit that undoes the write-back while it stands at one of its steps (as past the quit's wait)
// finds it unfinished from its copy's creation on, and leaves neither the copy nor index.lock; the
// write-back, going on afterwards, writes nothing.
TEST(ParallelStatus, AWriteBackIsUnfinishedFromItsCopyAndItsUndoLeavesNothing)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    const struct {
        const char* name;
        IndexWriteBackStep step;
    } steps[] = {{"copy made", IndexWriteBackStep::CopyMade},
                 {"before the lock", IndexWriteBackStep::BeforeLock},
                 {"lock held", IndexWriteBackStep::LockHeld}};
    for (const auto& at : steps) {
        SCOPED_TRACE(at.name);
        RacyCheckout checkout;
        const QByteArray original = indexFileBytes(checkout.index);
        bool reached = false;
        std::vector<std::string> running;
        std::string leftAtTheEnd = "not reached";
        setIndexWriteBackHook([&](IndexWriteBackStep step) {
            if (step != at.step)
                return;
            reached = true;
            running = UnfinishedWrites::running();
            UnfinishedWrites::undoAll(std::chrono::steady_clock::now() + std::chrono::seconds(5));
            leftAtTheEnd = writeBackFiles(checkout);
            UnfinishedWrites::reopen();
        });
        RepositoryHandle repo = openRepository(checkout.path);
        EXPECT_FALSE(refreshRacilyCleanIndex(repo.get()));
        setIndexWriteBackHook({});
        EXPECT_TRUE(reached);
        EXPECT_EQ(running, std::vector<std::string>{"index write-back"});
        EXPECT_EQ(leftAtTheEnd, "");
        EXPECT_EQ(writeBackFiles(checkout), "");
        EXPECT_EQ(indexFileBytes(checkout.index), original);
    }
}

// Quit's stop reaches a write-back that rewrites its copy: it gives up at its next step, before
// it takes index.lock, and leaves nothing.
TEST(ParallelStatus, AStoppedWriteBackGivesUpBeforeItsLock)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    RacyCheckout checkout;
    const QByteArray original = indexFileBytes(checkout.index);
    std::vector<IndexWriteBackStep> reached;
    setIndexWriteBackHook([&](IndexWriteBackStep step) {
        reached.push_back(step);
        if (step == IndexWriteBackStep::CopyMade)
            UnfinishedWrites::stopAll();
    });
    RepositoryHandle repo = openRepository(checkout.path);
    EXPECT_FALSE(refreshRacilyCleanIndex(repo.get()));
    setIndexWriteBackHook({});
    EXPECT_EQ(reached, std::vector<IndexWriteBackStep>{IndexWriteBackStep::CopyMade});
    EXPECT_EQ(writeBackFiles(checkout), "");
    EXPECT_EQ(indexFileBytes(checkout.index), original);
    EXPECT_TRUE(UnfinishedWrites::running().empty());
}

// Once the quit has found no write under way, none begins before the end.
TEST(ParallelStatus, NoWriteBackBeginsOnceTheProcessIsToEnd)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    RacyCheckout checkout;
    const QByteArray original = indexFileBytes(checkout.index);
    ASSERT_TRUE(UnfinishedWrites::closeWhenNoneRunning());
    {
        RepositoryHandle repo = openRepository(checkout.path);
        EXPECT_FALSE(refreshRacilyCleanIndex(repo.get()));
    }
    EXPECT_EQ(writeBackFiles(checkout), "");
    EXPECT_EQ(indexFileBytes(checkout.index), original);
    UnfinishedWrites::reopen();
    RepositoryHandle repo = openRepository(checkout.path);
    EXPECT_TRUE(refreshRacilyCleanIndex(repo.get()));
}

// A write-back whose renames are slow holds the undo only until the deadline it was given; the
// renames then end by themselves, with the index replaced and the lock gone.
TEST(ParallelStatus, AnUndoWaitsForSlowRenamesOnlyUntilItsDeadline)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    RacyCheckout checkout;
    std::mutex lock;
    std::condition_variable changed;
    bool renaming = false;
    bool released = false;
    setIndexWriteBackHook([&](IndexWriteBackStep step) {
        if (step != IndexWriteBackStep::Renaming)
            return;
        std::unique_lock hold(lock);
        renaming = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(60), [&] { return released; });
    });
    bool written = false;
    std::thread writeBack([&] {
        RepositoryHandle repo = openRepository(checkout.path);
        written = refreshRacilyCleanIndex(repo.get());
    });
    {
        std::unique_lock hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(60), [&] { return renaming; }));
    }
    const auto start = std::chrono::steady_clock::now();
    UnfinishedWrites::undoAll(start + std::chrono::milliseconds(200));
    const auto took = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard hold(lock);
        released = true;
    }
    changed.notify_all();
    writeBack.join();
    setIndexWriteBackHook({});
    UnfinishedWrites::reopen();
    EXPECT_LT(took, std::chrono::seconds(30)) << "the undo waited for the renames";
    EXPECT_TRUE(written);
    EXPECT_EQ(writeBackFiles(checkout), "");
    EXPECT_EQ(test::runGit(checkout.path, {"status", "--porcelain"}).out.trimmed(), QString());
}

// A write-back killed at its copy (SIGTERM) or holding index.lock (SIGKILL) leaves its copy; the
// next look at the repository removes the copies of processes that are gone and keeps those of
// one that runs. The lock stays for the lock box to name.
TEST(ParallelStatus, ACopyThatAKilledWriteBackLeftIsRemovedOnceItsProcessIsGone)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    const struct {
        const char* step;
        int signal;
        bool lockLeft;
    } kills[] = {{"copy-made", SIGTERM, false}, {"lock-held", SIGKILL, true}};
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.step);
        RacyCheckout checkout;
        QProcess driver;
        driver.start(test::programDir() + "/brantel_index_write_back_driver", {checkout.path, kill.step});
        ASSERT_TRUE(driver.waitForStarted(10000));
        QByteArray said;
        for (int i = 0; i < 600 && !said.contains("held\n") && driver.state() == QProcess::Running; ++i)
            if (driver.waitForReadyRead(100))
                said += driver.readAllStandardOutput();
        ASSERT_TRUE(said.contains("held\n")) << driver.readAllStandardError().toStdString();
        const qint64 pid = driver.processId();
        ASSERT_EQ(::kill(pid_t(pid), kill.signal), 0);
        ASSERT_TRUE(driver.waitForFinished(10000));
        const QString copy = QStringLiteral("index.refresh-%1-1").arg(pid);
        EXPECT_EQ(QDir(checkout.path + "/.git").entryList({"index.refresh-*"}, QDir::Files), QStringList{copy});
        EXPECT_EQ(QFileInfo::exists(checkout.index + ".lock"), kill.lockLeft);

        const QString live = QStringLiteral("index.refresh-%1-7").arg(::getpid());
        write(checkout.path + "/.git/" + live, "");
        EXPECT_EQ(removeStaleIndexCopies(checkout.path.toStdString()), 1);
        EXPECT_EQ(QDir(checkout.path + "/.git").entryList({"index.refresh-*"}, QDir::Files), QStringList{live});
        EXPECT_EQ(QFileInfo::exists(checkout.index + ".lock"), kill.lockLeft);
    }
}

} // namespace
} // namespace brantel::git
