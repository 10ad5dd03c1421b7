#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

#include "IndexTreeCache.h"
#include "Libgit2Support.h"
#include "RepoBuilder.h"

namespace brantel::git {
namespace {

// The program's git home is the one ParallelStatusTest.cpp registers.

struct OpenIndex {
    RepositoryHandle repo;
    IndexHandle index;
};

OpenIndex openIndex(const QString& path)
{
    OpenIndex open;
    git_repository* repo = nullptr;
    EXPECT_EQ(git_repository_open(&repo, path.toUtf8().constData()), 0) << lastGitErrorMessage();
    open.repo.reset(repo);
    git_index* index = nullptr;
    if (repo) {
        EXPECT_EQ(git_repository_index(&index, repo), 0) << lastGitErrorMessage();
    }
    open.index.reset(index);
    return open;
}

std::string treeId(const test::RepoBuilder& repo, const QString& folder)
{
    return repo.git({"rev-parse", "HEAD:" + folder}).trimmed().toStdString();
}

std::string hexOf(const git_oid& id)
{
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof(text), &id);
    return text;
}

// Each case changes a committed tree of top-level folders d0..d3, a file top.txt and d0/deep/,
// and names the folders whose record must remain, each with HEAD's tree id.
struct TreeCacheCase {
    const char* name;
    QStringList gitBefore; // run with git on the committed tree, each a space-separated command
    std::vector<const char*> valid;
};

TEST(IndexTreeCache, GivesTheFoldersGitRecordsAsValidWithHeadsTrees)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    const std::vector<TreeCacheCase> cases = {
        {"committed", {}, {"d0", "d1", "d2", "d3"}},
        {"a change staged in one folder", {"add d1/f.txt"}, {"d0", "d2", "d3"}},
        {"a change deep in a folder", {"add d0/deep/f.txt"}, {"d1", "d2", "d3"}},
        {"a folder removed from the index", {"rm -r -q d2"}, {"d0", "d1", "d3"}},
        {"a top-level file staged", {"add top.txt"}, {"d0", "d1", "d2", "d3"}},
        {"index version 4", {"update-index --index-version 4"}, {}},
        {"version 3: an intent-to-add entry", {"add -N d3/new.txt"}, {"d0", "d1", "d2"}},
    };
    for (const TreeCacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        test::RepoBuilder repo(dir.path() + "/repo");
        for (const char* folder : {"d0", "d1", "d2", "d3"})
            repo.file(QString(folder) + "/f.txt", QByteArray(folder) + "\n");
        repo.file("d0/deep/f.txt", "deep\n").file("top.txt", "top\n").commitAll("tree");
        repo.file("d1/f.txt", "changed\n").file("d0/deep/f.txt", "changed\n").file("top.txt", "changed\n");
        repo.file("d3/new.txt", "new\n");
        for (const QString& command : c.gitBefore)
            repo.git(command.split(' '));

        OpenIndex open = openIndex(repo.path());
        const auto trees = validTopLevelTrees(open.index.get());
        EXPECT_EQ(trees.size(), c.valid.size());
        for (const char* folder : c.valid) {
            const auto found = trees.find(folder);
            ASSERT_NE(found, trees.end()) << folder;
            EXPECT_EQ(hexOf(found->second), treeId(repo, folder)) << folder;
        }
    }
}

// An entry changed in memory and not written makes the file's records stale: none is given.
TEST(IndexTreeCache, AnIndexChangedInMemoryGivesNone)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    QTemporaryDir dir;
    test::RepoBuilder repo(dir.path() + "/repo");
    repo.file("d0/f.txt", "d0\n").file("d1/f.txt", "d1\n").commitAll("tree");
    repo.file("d0/f.txt", "changed\n");
    OpenIndex open = openIndex(repo.path());
    EXPECT_EQ(validTopLevelTrees(open.index.get()).size(), 2u);
    ASSERT_EQ(git_index_add_bypath(open.index.get(), "d0/f.txt"), 0) << lastGitErrorMessage();
    EXPECT_TRUE(validTopLevelTrees(open.index.get()).empty());
    ASSERT_EQ(git_index_write(open.index.get()), 0) << lastGitErrorMessage();
    // libgit2 writes the records it kept valid: d1 only.
    const auto written = validTopLevelTrees(open.index.get());
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(written.count("d1"), 1u);
    EXPECT_TRUE(validTopLevelTrees(nullptr).empty());
}

} // namespace
} // namespace brantel::git
