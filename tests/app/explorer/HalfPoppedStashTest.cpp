// What a kill during Unstash leaves behind, read by the explorer as it reads it at every start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>

#include <map>

#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::test::RepoBuilder;
using ::testing::HasSubstr;

constexpr int fileCount = 3000;

QString pathOf(int i)
{
    return QStringLiteral("src/d%1/f%2.txt").arg(i / 100).arg(i);
}

QByteArray bodyOf(int i, const char* word)
{
    QByteArray body;
    for (int line = 0; line < 6; ++line)
        body += QByteArray(word) + ' ' + QByteArray::number(i) + ' ' + QByteArray::number(line) + '\n';
    return body;
}

std::map<QByteArray, std::pair<int, int>> workTreeNumstat(const RepoBuilder& repo)
{
    std::map<QByteArray, std::pair<int, int>> counts;
    for (const QString& line : repo.git({"diff", "--numstat"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        counts[fields.value(2).toUtf8()] = {fields.value(0).toInt(), fields.value(1).toInt()};
    }
    return counts;
}

// A stash of thousands of edits and a deletion, popped part-way by a kill: the stash is kept,
// some edits are in the work tree and others not, one file was left empty between its truncation
// and its write, the deletion was applied, an untracked file is there; every file falls under a
// line-ending rule, as in most public repositories. The explorer's file tree and work-tree diff
// read it as git does (libgit2 1.5 aborted in git_patch_free on the empty file).
TEST(HalfPoppedStash, FileTreeAndWorkTreeDiffReadWhatTheKillLeft)
{
    brantel::test::TempHome home;
    RepoBuilder repo(home.folder("repo"));
    repo.file(".gitattributes", "* text=auto\n");
    for (int i = 0; i < fileCount; ++i)
        repo.file(pathOf(i), bodyOf(i, "base"));
    repo.commitAll("base");
    for (int i = 0; i < fileCount; ++i)
        repo.file(pathOf(i), bodyOf(i, "stashed"));
    repo.remove(pathOf(7));
    repo.git({"stash", "push", "-q"});

    for (int i = 0; i < 120; ++i)
        if (i != 7)
            repo.file(pathOf(i), bodyOf(i, "stashed"));
    repo.remove(pathOf(7));
    QFile truncated(repo.path() + "/" + pathOf(121));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly | QIODevice::Truncate));
    truncated.close();
    repo.file("untracked.txt", "u\n");
    ASSERT_EQ(repo.git({"stash", "list"}).split('\n', Qt::SkipEmptyParts).size(), 1);

    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(repo.path());
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));

    const std::map<QByteArray, std::pair<int, int>> expected = workTreeNumstat(repo);
    ASSERT_EQ(expected.size(), 121u);
    EXPECT_EQ(explorer.fileTreeState.lineCounts, expected);
    const std::string diffText = explorer.fileTreeState.diffText.toStdString();
    EXPECT_THAT(diffText, HasSubstr("diff --git a/" + pathOf(121).toStdString() + " b/" + pathOf(121).toStdString() +
                                    "\n"));
    EXPECT_THAT(diffText, HasSubstr("-base 121 5\n"));
    EXPECT_THAT(diffText, HasSubstr("deleted file mode 100644"));
    EXPECT_EQ(explorer.repoDepth, 0);
}

} // namespace
