#include "GitExclude.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FileContents.h"
#include "RepoBuilder.h"

namespace {

using brantel::test::readWholeFile;
using brantel::test::RepoBuilder;
using brantel::test::runGit;
using brantel::test::writeWholeFile;

// A path is written as the pattern that names it and nothing else: git's pattern characters and
// trailing blanks escaped, anchored at the top; a line break cannot be named at all.
TEST(GitExclude, LinesNameThePathLiterally)
{
    const struct {
        QString path;
        QByteArray line;
    } rows[] = {
        {".gitree", "/.gitree"},
        {"sub/.gitree", "/sub/.gitree"},
        {"sub[1]/.gitree", "/sub\\[1]/.gitree"},
        {"a*b/q?/.gitree", "/a\\*b/q\\?/.gitree"},
        {"back\\slash/.gitree", "/back\\\\slash/.gitree"},
        {"blank end  ", "/blank end\\ \\ "},
        {QString::fromUtf8("\xc3\xa9t\xc3\xa9/.gitree"), "/\xc3\xa9t\xc3\xa9/.gitree"},
        {"two\nlines", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(brantel::excludeLine(row.path), row.line) << row.path.toStdString();
}

TEST(GitExclude, ExcludedFromTheWorkTreeOnce)
{
    QTemporaryDir dir;
    const QString git = dir.path() + "/.git";
    ASSERT_TRUE(QDir().mkpath(git + "/info"));
    ASSERT_TRUE(writeWholeFile(git + "/info/exclude", "# patterns\n*.o"));
    ASSERT_TRUE(brantel::excludeFromWorkTree(git, QStringLiteral(".clone_progress.json")));
    ASSERT_TRUE(brantel::excludeFromWorkTree(git, QStringLiteral(".clone_progress.json")));
    EXPECT_EQ(readWholeFile(git + "/info/exclude"), QByteArray("# patterns\n*.o\n/.clone_progress.json\n"));
    QDir(git + "/info").removeRecursively();
    ASSERT_TRUE(brantel::excludeFromWorkTree(git, QStringLiteral(".clone_progress.json")));
    EXPECT_EQ(readWholeFile(git + "/info/exclude"), QByteArray("/.clone_progress.json\n"));
}

// Where the file lies decides what is excluded and where: the work tree's top or a folder in it
// (the main repository's exclude file, also from a linked work tree), and nothing outside a work
// tree or where git ignores the file already. Folder names that read as patterns are named as
// they are, so git status shows none of the files; an unescaped line an earlier version wrote is
// no reason to add nothing.
TEST(GitExclude, ExcludesTheFileOnceFromTheWorkTreeItLiesIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("sub/a.txt", "a\n").file(".gitignore", "*.log\n").commitAll("first");
    repo.git({"worktree", "add", "-q", dir.filePath("linked"), "-b", "side"});
    QDir().mkpath(dir.filePath("plain"));
    const QString exclude = repo.path() + "/.git/info/exclude";
    for (const char* folder : {"sub[1]", "a*b", "q?", "a_b", "q1"})
        ASSERT_TRUE(QDir().mkpath(repo.path() + "/" + folder));
    ASSERT_TRUE(writeWholeFile(exclude, "/sub[1]/.gitree\n"));

    const struct {
        QString file;
        QString line; // "" when nothing is to be added
    } rows[] = {
        {repo.path() + "/.gitree", "/.gitree"},
        {repo.path() + "/sub/.gitree", "/sub/.gitree"},
        {repo.path() + "/sub[1]/.gitree", "/sub\\[1]/.gitree"},
        {repo.path() + "/a*b/.gitree", "/a\\*b/.gitree"},
        {repo.path() + "/q?/.gitree", "/q\\?/.gitree"},
        {repo.path() + "/.0123abcd-analysis-ai.json", "/.0123abcd-analysis-ai.json"},
        {dir.filePath("linked") + "/.gitree", "/.gitree"},
        {repo.path() + "/sub/tree.log", ""},
        {dir.filePath("plain") + "/.gitree", ""},
    };
    for (const auto& row : rows)
        for (int pass = 0; pass < 2; ++pass) {
            QString why;
            EXPECT_TRUE(brantel::excludeFromGit(row.file, &why)) << why.toStdString();
            const QStringList lines = QString::fromUtf8(readWholeFile(exclude)).split('\n');
            if (!row.line.isEmpty()) {
                EXPECT_EQ(lines.count(row.line), 1) << row.file.toStdString();
            }
        }
    const QString text = QString::fromUtf8(readWholeFile(exclude));
    EXPECT_FALSE(text.contains("tree.log"));
    EXPECT_FALSE(text.contains("plain"));
    for (const auto& row : rows) {
        if (!row.line.isEmpty()) {
            ASSERT_TRUE(writeWholeFile(row.file, "{}\n")) << row.file.toStdString();
        }
    }
    // Files the escaped patterns must not cover.
    ASSERT_TRUE(writeWholeFile(repo.path() + "/a_b/.gitree", "{}\n"));
    ASSERT_TRUE(writeWholeFile(repo.path() + "/q1/.gitree", "{}\n"));
    EXPECT_EQ(runGit(repo.path(), {"status", "--porcelain", "--untracked-files=all"}).out,
              "?? a_b/.gitree\n?? q1/.gitree\n");
    EXPECT_EQ(runGit(dir.filePath("linked"), {"status", "--porcelain", "--untracked-files=all"}).out, QString());
    EXPECT_EQ(repo.git({"diff", "HEAD", "--", ".gitignore"}), QString());
}

} // namespace
