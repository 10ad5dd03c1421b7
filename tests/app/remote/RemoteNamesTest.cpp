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

// The remote a refresh lists: the preferred one when configured (or given as a URL or path), else
// the first configured one, else none.
TEST(RemoteNames, ChosenRemoteIsOneTheRepositoryHas)
{
    const QStringList both{"backup", "origin"};
    const struct {
        QStringList names;
        const char* preferred;
        const char* chosen;
    } rows[] = {
        {both, "origin", "origin"},
        {both, "", "backup"},
        {both, "upstream", "backup"},
        {{}, "origin", ""},
        {{}, "", ""},
        {both, "https://example.org/x.git", "https://example.org/x.git"},
        {both, "../x.git", "../x.git"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(brantel::remote::chosenRemote(row.names, row.preferred), QString(row.chosen)) << row.preferred;
}

} // namespace

