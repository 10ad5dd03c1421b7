#include "TreeCacheExclusion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "RepoBuilder.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;

// Where the cache file lies decides what is excluded and where: the work tree's top or a folder
// in it (the main repository's exclude file, also from a linked work tree), and nothing outside
// a work tree or where git ignores the file already.
TEST(TreeCacheExclusion, ExcludesTheFileOnceFromTheWorkTreeItLiesIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("sub/a.txt", "a\n").file(".gitignore", "*.log\n").commitAll("first");
    repo.git({"worktree", "add", "-q", dir.filePath("linked"), "-b", "side"});
    QDir().mkpath(dir.filePath("plain"));
    const QString exclude = repo.path() + "/.git/info/exclude";

    const struct {
        QString cacheFile;
        QString line; // "" when nothing is to be added
    } rows[] = {
        {repo.path() + "/.gitree", "/.gitree"},
        {repo.path() + "/sub/.gitree", "/sub/.gitree"},
        {dir.filePath("linked") + "/.gitree", "/.gitree"},
        {repo.path() + "/sub/tree.log", ""},
        {dir.filePath("plain") + "/.gitree", ""},
    };
    for (const auto& row : rows)
        for (int pass = 0; pass < 2; ++pass) {
            QString why;
            EXPECT_TRUE(brantel::tree::excludeTreeCacheFile(row.cacheFile, &why)) << why.toStdString();
            QFile file(exclude);
            const QStringList lines =
                file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n') : QStringList();
            if (!row.line.isEmpty()) {
                EXPECT_EQ(lines.count(row.line), 1) << row.cacheFile.toStdString();
            }
        }
    QFile written(exclude);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_FALSE(text.contains("tree.log"));
    EXPECT_FALSE(text.contains("plain"));
    for (const QString& cache : {QStringLiteral("/.gitree"), QStringLiteral("/sub/.gitree")})
        QFile(repo.path() + cache).open(QIODevice::WriteOnly);
    QFile(dir.filePath("linked") + "/.gitree").open(QIODevice::WriteOnly);
    EXPECT_EQ(runGit(repo.path(), {"status", "--porcelain", "--untracked-files=all"}).out, QString());
    EXPECT_EQ(runGit(dir.filePath("linked"), {"status", "--porcelain", "--untracked-files=all"}).out, QString());
    EXPECT_EQ(repo.git({"diff", "HEAD", "--", ".gitignore"}), QString());
}

} // namespace
