/*
 * Checks that an index kept from one repository handle and lent to a later one is
 * indistinguishable from an index loaded from disk. The tests follow one cycle: a handle reads its
 * index, keepFrom takes it, lendTo offers it to a handle newly opened on the same path, and a
 * second handle that was lent nothing serves as the reference. Index contents and status lists are
 * flattened into strings, so a mismatch prints the differing rows. What is kept is shared by the
 * whole process, so each test clears it at both ends.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "IndexReuse.h"
#include "Libgit2Support.h"
#include "RepoBuilder.h"

namespace brantel::git {
namespace {

// The program's git home is the one ParallelStatusTest.cpp registers.

RepositoryHandle openHandle(const QString& path)
{
    // EXPECT rather than ASSERT, because a fatal assertion cannot leave a function that returns a
    // value; if the open fails, the caller gets an empty handle.
    git_repository* raw = nullptr;
    EXPECT_EQ(git_repository_open(&raw, path.toUtf8().constData()), 0) << lastGitErrorMessage();
    return RepositoryHandle(raw);
}

// The caller owns the returned reference and must free it, which is why the callers wrap it in an
// IndexHandle. Asking the same handle again gives the same index object as long as the repository
// still holds it.
git_index* indexOf(git_repository* repo)
{
    git_index* index = nullptr;
    EXPECT_EQ(git_repository_index(&index, repo), 0) << lastGitErrorMessage();
    return index;
}

// Everything a reader of the index sees: its rules, then each entry whole.
std::vector<std::string> indexRows(git_repository* repo)
{
    IndexHandle index(indexOf(repo));
    std::vector<std::string> rows;
    if (!index)
        return rows;
    // core.ignorecase, core.filemode and core.symlinks end up in the capabilities and leave the
    // entries as they are, so without this row the three config cases would compare equal even
    // with outdated rules.
    rows.push_back("caps " + std::to_string(git_index_caps(index.get())));
    for (std::size_t i = 0; i < git_index_entrycount(index.get()); ++i) {
        const git_index_entry* entry = git_index_get_byindex(index.get(), i);
        char id[GIT_OID_HEXSZ + 1] = {};
        git_oid_tostr(id, sizeof(id), &entry->id);
        // The stat fields count as much as the id: status uses them to decide whether a file must
        // be hashed again, so an entry with the right content but an old time or size has to show
        // as a difference.
        rows.push_back(std::string(entry->path) + " " + id + " " + std::to_string(entry->mode) + " " +
                       std::to_string(git_index_entry_stage(entry)) + " " + std::to_string(entry->file_size) + " " +
                       std::to_string(entry->mtime.seconds) + "." + std::to_string(entry->mtime.nanoseconds) + " " +
                       std::to_string(entry->ino) + " " + std::to_string(entry->flags) + " " +
                       std::to_string(entry->flags_extended));
    }
    return rows;
}

std::vector<std::string> statusRows(git_repository* repo)
{
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX;
    git_status_list* raw = nullptr;
    EXPECT_EQ(git_status_list_new(&raw, repo, &options), 0) << lastGitErrorMessage();
    StatusListHandle list(raw);
    std::vector<std::string> rows;
    for (std::size_t i = 0; list && i < git_status_list_entrycount(list.get()); ++i) {
        const git_status_entry* entry = git_status_byindex(list.get(), i);
        // Either delta may be null, but not both. For d1/f.txt staged and then left alone,
        // index_to_workdir is null and the path comes from head_to_index, giving the row "2
        // d1/f.txt".
        const git_diff_delta* delta = entry->index_to_workdir ? entry->index_to_workdir : entry->head_to_index;
        rows.push_back(std::to_string(entry->status) + " " + delta->new_file.path);
    }
    return rows;
}

// Each case changes the repository after a handle read its index, before or after that handle
// kept it; a handle lent the kept index must then see what a freshly loaded one sees.
struct ReuseCase {
    const char* name;
    // Split at each space, so no single argument may contain one: "commit -q -a -m next" becomes
    // five arguments.
    QStringList git; // each a space-separated git command
    bool removeIndex = false;
    bool beforeKeep = false;
};

TEST(IndexReuse, ALentIndexIsWhatAFreshHandleLoads)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    const std::vector<ReuseCase> cases = {
        {"nothing changed", {}},
        {"a file staged", {"add d1/f.txt"}},
        {"a file staged and committed", {"commit -q -a -m next"}},
        {"a file staged before the index was kept", {"add d1/f.txt"}, false, true},
        {"the index removed", {}, true},
        {"the index removed before it was kept", {}, true, true},
        {"case-insensitive paths configured", {"config core.ignorecase true"}},
        {"file modes not trusted", {"config core.filemode false"}},
        {"symlinks not supported", {"config core.symlinks false"}},
    };
    for (const ReuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        IndexReuse::clear();
        QTemporaryDir dir;
        test::RepoBuilder repo(dir.path() + "/repo");
        repo.file("d0/f.txt", "zero\n").file("d1/f.txt", "one\n").file("run.sh", "#!/bin/sh\n").commitAll("tree");
        // Leaves a changed file, an untracked file and a mode change, so status has rows to
        // compare in every case. After "commit -a", new.txt is still untracked.
        repo.file("d1/f.txt", "changed\n").file("new.txt", "new\n").setExecutable("run.sh");

        const auto change = [&] {
            for (const QString& command : c.git)
                repo.git(command.split(' '));
            if (c.removeIndex) {
                // A fatal assertion needs a function returning void, which this lambda is; it
                // leaves the lambda only.
                ASSERT_TRUE(QFile::remove(repo.path() + "/.git/index"));
            }
        };
        {
            RepositoryHandle first = openHandle(repo.path());
            IndexReuse::lendTo(first.get());
            // Also makes the handle load its index before any change, so that what is kept can be
            // out of date.
            ASSERT_FALSE(statusRows(first.get()).empty());
            if (c.beforeKeep)
                change();
            IndexReuse::keepFrom(first.get());
        }
        if (!c.beforeKeep)
            change();

        RepositoryHandle lent = openHandle(repo.path());
        IndexReuse::lendTo(lent.get());
        RepositoryHandle fresh = openHandle(repo.path());
        // The fresh handle was lent nothing, so it reads the index file as it now stands.
        EXPECT_EQ(indexRows(lent.get()), indexRows(fresh.get()));
        EXPECT_EQ(statusRows(lent.get()), statusRows(fresh.get()));
        IndexReuse::keepFrom(lent.get());
    }
    IndexReuse::clear();
}

TEST(IndexReuse, AKeptIndexGoesToOneHandleAtATime)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    IndexReuse::clear();
    QTemporaryDir dir;
    test::RepoBuilder repo(dir.path() + "/repo");
    repo.file("f.txt", "one\n").commitAll("one");

    RepositoryHandle first = openHandle(repo.path());
    // This reference keeps the index object alive to the end of the test, so its address cannot be
    // reused and comparing pointers really compares identity.
    IndexHandle kept(indexOf(first.get()));
    IndexReuse::keepFrom(first.get());
    // The keeping handle loads an index of its own when asked again.
    IndexHandle reloaded(indexOf(first.get()));
    EXPECT_NE(reloaded.get(), kept.get());

    RepositoryHandle second = openHandle(repo.path());
    IndexReuse::lendTo(second.get());
    IndexHandle lent(indexOf(second.get()));
    EXPECT_EQ(lent.get(), kept.get());
    // The lent index must belong to its new handle, not to the one it was kept from.
    EXPECT_EQ(git_index_owner(lent.get()), second.get());

    RepositoryHandle third = openHandle(repo.path());
    IndexReuse::lendTo(third.get());
    IndexHandle own(indexOf(third.get()));
    // The second handle still has the kept index, so the third has to load its own, with equal
    // rows.
    EXPECT_NE(own.get(), kept.get());
    EXPECT_EQ(indexRows(third.get()), indexRows(second.get()));
    IndexReuse::clear();
}

TEST(IndexReuse, KeepsOnlyAFewRepositoriesAndEachStaysExact)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    IndexReuse::clear();
    QTemporaryDir dir;
    std::vector<QString> paths;
    for (int r = 0; r < 6; ++r) {
        test::RepoBuilder repo(dir.path() + "/repo" + QString::number(r));
        // Each repository has a differently named file, f0.txt to f5.txt, so an index lent to the
        // wrong one would show in the rows.
        repo.file("f" + QString::number(r) + ".txt", "file\n").commitAll("one");
        paths.push_back(repo.path());
        RepositoryHandle handle = openHandle(repo.path());
        IndexReuse::lendTo(handle.get());
        // Called only to make the handle load its index; the rows are dropped.
        indexRows(handle.get());
        IndexReuse::keepFrom(handle.get());
    }
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        RepositoryHandle lent = openHandle(path);
        IndexReuse::lendTo(lent.get());
        RepositoryHandle fresh = openHandle(path);
        EXPECT_EQ(indexRows(lent.get()), indexRows(fresh.get()));
    }
    IndexReuse::clear();
}

} // namespace
} // namespace brantel::git
