#include "RemoteNames.h"

#include "RepoBuilder.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace {

using brantel::remote::listRepositoryRemotes;

TEST(RemoteNames, ConfiguredRemotesInOrderAndNoneWithoutARepository)
{
    brantel::test::TempHome home;
    brantel::test::RepoBuilder repo(home.folder("repo"));
    repo.file("a", "a").commitAll("one").remote("origin", "https://example.org/a.git").remote("backup", "/srv/a.git");
    testing::internal::CaptureStdout();
    EXPECT_EQ(listRepositoryRemotes(repo.path()), (QStringList{"backup", "origin"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Remote: backup\nRemote: origin\n");

    const QString plain = home.folder("plain");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(listRepositoryRemotes(plain).isEmpty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open repository: " + plain.toStdString() + "\n");
}

} // namespace
