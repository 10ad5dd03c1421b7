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
#include "HalfPoppedStash.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::test::RepoBuilder;
using ::testing::HasSubstr;

std::map<QByteArray, std::pair<int, int>> workTreeNumstat(const RepoBuilder& repo)
{
    std::map<QByteArray, std::pair<int, int>> counts;
    for (const QString& line : repo.git({"diff", "--numstat"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        counts[fields.value(2).toUtf8()] = {fields.value(0).toInt(), fields.value(1).toInt()};
    }
    return counts;
}

// The explorer's file tree and work-tree diff read a half-popped stash as git does (libgit2 1.5
// aborted in git_patch_free on the empty file).
TEST(HalfPoppedStash, FileTreeAndWorkTreeDiffReadWhatTheKillLeft)
{
    brantel::test::TempHome home;
    RepoBuilder repo(home.folder("repo"));
    brantel::test::makeHalfPoppedStash(repo);
    ASSERT_EQ(repo.git({"stash", "list"}).split('\n', Qt::SkipEmptyParts).size(), 1);

    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(repo.path());
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));

    const std::map<QByteArray, std::pair<int, int>> expected = workTreeNumstat(repo);
    ASSERT_EQ(expected.size(), 121u);
    EXPECT_EQ(explorer.fileTreeState.lineCounts, expected);
    const std::string diffText = explorer.fileTreeState.diffText.toStdString();
    const std::string empty = brantel::test::halfPoppedPath(brantel::test::halfPoppedEmptyFile).toStdString();
    EXPECT_THAT(diffText, HasSubstr("diff --git a/" + empty + " b/" + empty + "\n"));
    EXPECT_THAT(diffText, HasSubstr("-base 121 5\n"));
    EXPECT_THAT(diffText, HasSubstr("deleted file mode 100644"));
    EXPECT_EQ(explorer.repoDepth, 0);
}

} // namespace
