#include <gtest/gtest.h>

#include "CloneRefFiles.h"

namespace {

using namespace brantel::hosting;

const QByteArray referenceId = "0123456789abcdef0123456789abcdef01234567";

TEST(CloneRefFiles, ReferenceNamesAsGitAcceptsThem)
{
    for (const char* good : {"refs/heads/main", "refs/tags/v1.0", "refs/remotes/origin/feature/x-y_z"})
        EXPECT_TRUE(isValidReferenceName(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "HEAD", "refs/", "refs/heads/", "refs/heads/a..b", "refs/heads//a", "refs/heads/.hidden",
                            "refs/heads/a.lock", "refs/heads/a.lock/b", "refs/heads/a b", "refs/heads/a~1", "refs/heads/a^",
                            "refs/heads/a:b", "refs/heads/a?", "refs/heads/a*", "refs/heads/a[", "refs/heads/a\\b",
                            "refs/heads/a@{1}", "refs/heads/a.", "refs/heads/\x01", "../../etc/passwd"})
        EXPECT_FALSE(isValidReferenceName(QString::fromLatin1(bad))) << bad;
}

TEST(CloneRefFiles, PackedRefsAndHeadLineByLine)
{
    const QByteArray packed = "# pack-refs with: peeled fully-peeled sorted \n" + referenceId +
                              " refs/heads/dev\n" + referenceId + " refs/tags/v1\n^" + referenceId + "\n";
    QString why;
    EXPECT_TRUE(checkPackedRefsText(packed, &why)) << why.toStdString();
    EXPECT_TRUE(checkPackedRefsText(referenceId + " refs/heads/main\n"));
    const struct {
        QByteArray text;
        const char* why;
    } refused[] = {
        {"", "packed-refs is empty or cut short"},
        {referenceId + " refs/heads/main", "packed-refs is empty or cut short"},
        {referenceId + " refs/heads/../../x\n", "packed-refs line 1 is not an object id and a reference name"},
        {referenceId.left(39) + " refs/heads/main\n", "packed-refs line 1 is not an object id and a reference name"},
        {referenceId.toUpper() + " refs/heads/main\n", "packed-refs line 1 is not an object id and a reference name"},
        {referenceId + " refs/heads/main\n\n", "packed-refs line 2 is not an object id and a reference name"},
        {"^" + referenceId + "\n", "packed-refs line 1 is not a peeled object id after a reference"},
        {referenceId + " refs/tags/v\n^" + referenceId + "\n^" + referenceId + "\n", "packed-refs line 3 is not a peeled object id after a reference"},
        {"# comment\n" + referenceId + " refs/heads/main\n", "packed-refs line 1 is not an object id and a reference name"},
    };
    for (const auto& row : refused) {
        EXPECT_FALSE(checkPackedRefsText(row.text, &why)) << row.text.constData();
        EXPECT_EQ(why.toStdString(), row.why) << row.text.constData();
    }

    EXPECT_TRUE(checkHeadText("ref: refs/heads/main\n"));
    EXPECT_TRUE(checkHeadText(referenceId + "\n"));
    for (const QByteArray& bad : {QByteArray(), QByteArray("ref: refs/heads/main"), QByteArray("ref: refs/heads/main\n\n"),
                                  QByteArray("ref: ../config\n"), QByteArray("ref: HEAD\n"), referenceId.left(20) + "\n"}) {
        EXPECT_FALSE(checkHeadText(bad, &why)) << bad.constData();
        EXPECT_TRUE(why.startsWith("HEAD ")) << why.toStdString();
    }
}

} // namespace
