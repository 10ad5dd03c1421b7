#include "HostingReplies.h"
#include "HostingRequests.h"
#include "SshPublicKeyLine.h"

#include "SeededDamage.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

using namespace brantel;
using namespace brantel::hosting;

namespace {

const QByteArray ed25519Line =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl dev@example.test\n";

TEST(SshPublicKeyLineTest, KeyIdentityIsTheSecondWord) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } rows[] = {{"ssh-ed25519 AAAA one", "ssh-rsa AAAA two", true},
                {"ssh-ed25519 AAAA", "  ssh-ed25519 AAAA  ", true},
                {"ssh-ed25519 AAAA", "ssh-ed25519 AAAB", false},
                {"oneword", "oneword", false},
                {"", "", false},
                {"ssh-ed25519  AAAA", "ssh-ed25519  AAAA", false}};
    for (const auto& row : rows)
        EXPECT_EQ(sameSshKey(row.first, row.second), row.same) << row.first << " / " << row.second;
}

TEST(HostingRequestsTest, StateProjectNamesAndBodies) {
    const QString state = signInStateValue(1700000000123, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(state.size(), 64);
    EXPECT_EQ(state, state.toLower());
    EXPECT_NE(state, signInStateValue(1700000000124, "0f8fad5b-d9cb-469f-a165-70867728950e"));
    const QByteArray encoded = encodedSignInState(state, "https://h.example/x?y", "github");
    EXPECT_EQ(QUrl::fromPercentEncoding(encoded),
              R"({"service_type":"github","service_url":"https://h.example/x?y","state_value":")" + state + R"("})");
    for (char c : encoded)
        EXPECT_TRUE(QByteArray("%-._~").contains(c) || QChar(c).isLetterOrNumber()) << c;

    const struct {
        const char* typed;
        const char* name;
        const char* nameSpace;
        bool hasNamespace;
    } names[] = {{"Repo", "Repo", "", false}, {"A/B/Repo", "Repo", "A/B", true}, {"/Repo", "Repo", "", true},
                 {"A/", "", "A", true}};
    for (const auto& row : names) {
        const ProjectName split = splitProjectName(row.typed);
        EXPECT_EQ(split.name, row.name);
        EXPECT_EQ(split.nameSpace, row.nameSpace);
        EXPECT_EQ(split.hasNamespace, row.hasNamespace);
    }
    EXPECT_EQ(groupRequestBody("My Team"), QJsonObject({{"name", "My Team"}, {"path", "my team"}}));
    EXPECT_EQ(maskedToken("abc"), maskedToken("a-much-longer-token"));
    EXPECT_FALSE(maskedToken("abc").contains('a'));
}

TEST(HostingRepliesTest, ReadsWhatTheServicesAnswer) {
    EXPECT_EQ(readExchangeToken(R"({"token": "t-1", "x": 2})"), "t-1");
    EXPECT_EQ(readExchangeToken(R"({"token": 5})"), "");
    EXPECT_EQ(readHostingUser(R"({"username": "u", "email": "e@x"})").email, "e@x");
    const RegisteredKeyPage page = readRegisteredKeys(R"([{"title": "a", "key": "k"}, 7, {"key": "j"}])");
    EXPECT_EQ(page.entries, 3);
    ASSERT_EQ(page.keys.size(), 3);
    EXPECT_EQ(page.keys[0].title, "a");
    EXPECT_EQ(readBitbucketKeys(R"({"values": [{"label": "L", "key": "K"}]})").value(0).title, "L");
    const auto list = readHostingList(R"([{"id": 1, "name": "n", "description": "d"}, {"id": 1.5, "name": "m"},
                                          {"id": 4294967296, "name": "big"}, {"id": -3}])");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 4);
    EXPECT_EQ((*list)[0].id, "1");
    EXPECT_TRUE((*list)[0].hasDescription);
    EXPECT_EQ((*list)[1].id, "0");
    EXPECT_FALSE((*list)[1].hasDescription);
    EXPECT_EQ((*list)[2].id, "0");
    EXPECT_EQ((*list)[3].id, "-3");
    EXPECT_FALSE(readHostingList(R"({"id": 1})").has_value());
    EXPECT_EQ(readBitbucketRepositories(R"({"values": [{"uuid": "{u}", "name": "r"}]})")->value(0).id, "{u}");
    EXPECT_FALSE(readBitbucketRepositories("[]").has_value());
    EXPECT_EQ(readCreatedProject(R"({"http_url_to_repo": "h", "ssh_url_to_repo": "s"})").sshUrl, "s");
    EXPECT_EQ(readCreatedProject(R"({"clone_url": "h"})").httpUrl, "");
}

// Damaged key files and replies go through every reader; the sanitizer build watches.
TEST(HostingRepliesTest, DamagedInputReachesEveryReaderWithoutHarm) {
    QRandomGenerator random(55);
    const QList<QByteArray> inputs = {
        ed25519Line,
        R"({"token": "t-1"})",
        R"({"username": "u", "email": "e@x"})",
        R"([{"title": "a", "key": "ssh-ed25519 AAAA"}, {"title": "b", "key": "ssh-rsa BBBB"}])",
        R"({"values": [{"label": "L", "key": "ssh-ed25519 AAAA"}, {"uuid": "{u}", "name": "r"}]})",
        R"([{"id": 1, "name": "n", "description": "d"}, {"id": 2, "name": "m"}])",
        R"({"http_url_to_repo": "https://h/r.git", "ssh_url_to_repo": "git@h:r.git"})",
    };
    int accepted = 0;
    for (const QByteArray& input : inputs)
        for (int round = 0; round < 400; ++round) {
            const QByteArray damaged = test::damaged(random, input, round);
            accepted += isOpenSshPublicKeyLine(damaged) ? 1 : 0;
            (void)sameSshKey(QString::fromUtf8(damaged), QString::fromUtf8(input));
            (void)readExchangeToken(damaged);
            (void)readHostingUser(damaged);
            (void)readRegisteredKeys(damaged);
            (void)readBitbucketKeys(damaged);
            (void)readHostingList(damaged);
            (void)readBitbucketRepositories(damaged);
            (void)readCreatedProject(damaged);
            (void)splitProjectName(QString::fromUtf8(damaged));
        }
    EXPECT_TRUE(isOpenSshPublicKeyLine(ed25519Line));
    EXPECT_LT(accepted, 400);
}

} // namespace
