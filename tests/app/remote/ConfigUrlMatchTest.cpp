#include "ConfigUrlMatch.h"

#include <gtest/gtest.h>

#include <QDir>

#include <git2.h>

#include "RepoBuilder.h"
#include "TempHome.h"

using namespace brantel::remote;

namespace {

// http.<url>.sslCAInfo as git takes it for a URL: each row's settings in a repository's
// configuration, in order; what git config --get-urlmatch answers is what the program takes.
TEST(ConfigUrlMatch, TheSettingGitTakesForAUrlIsTheOneTaken)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> settings;
        const char* url;
        const char* expected; // nullptr: none is set for the URL
    } rows[] = {
        {"plain key", {{"http.sslCAInfo", "plain"}}, "https://h.example.org/r.git", "plain"},
        {"a matching URL before the plain key",
         {{"http.https://h.example.org.sslCAInfo", "host"}, {"http.sslCAInfo", "plain"}},
         "https://h.example.org/r.git", "host"},
        {"another scheme", {{"http.http://h.example.org.sslCAInfo", "x"}, {"http.sslCAInfo", "plain"}},
         "https://h.example.org/r.git", "plain"},
        {"the port", {{"http.https://h.example.org:8443.sslCAInfo", "port"}}, "https://h.example.org:8443/r.git",
         "port"},
        {"another port", {{"http.https://h.example.org:8443.sslCAInfo", "port"}}, "https://h.example.org/r.git",
         nullptr},
        {"the default port", {{"http.https://h.example.org:443/.sslCAInfo", "default"}},
         "https://h.example.org/r.git", "default"},
        {"a wildcard label", {{"http.https://*.example.org.sslCAInfo", "wild"}}, "https://h.example.org/r.git",
         "wild"},
        {"a wildcard is one label", {{"http.https://*.example.org.sslCAInfo", "wild"}},
         "https://a.b.example.org/r.git", nullptr},
        {"a wildcard is no label", {{"http.https://*.example.org.sslCAInfo", "wild"}}, "https://example.org/r.git",
         nullptr},
        {"a longer host wins",
         {{"http.https://host.example.org.sslCAInfo", "exact"}, {"http.https://*.example.org.sslCAInfo", "wild"}},
         "https://host.example.org/r.git", "exact"},
        {"a path prefix", {{"http.https://h.example.org/git.sslCAInfo", "path"}}, "https://h.example.org/git/r.git",
         "path"},
        {"a prefix ends at a slash", {{"http.https://h.example.org/git.sslCAInfo", "path"}},
         "https://h.example.org/gitx/r.git", nullptr},
        {"a longer path wins",
         {{"http.https://h.example.org/git/r.git.sslCAInfo", "long"}, {"http.https://h.example.org/git.sslCAInfo", "short"}},
         "https://h.example.org/git/r.git", "long"},
        {"a path wins over a user",
         {{"http.https://alice@h.example.org.sslCAInfo", "user"}, {"http.https://h.example.org/git.sslCAInfo", "path"}},
         "https://alice@h.example.org/git/r.git", "path"},
        {"another user", {{"http.https://bob@h.example.org.sslCAInfo", "bob"}}, "https://alice@h.example.org/r.git",
         nullptr},
        {"the user, a password apart", {{"http.https://bob@h.example.org.sslCAInfo", "bob"}},
         "https://bob:secret@h.example.org/r.git", "bob"},
        {"a user wins over none",
         {{"http.https://alice@h.example.org.sslCAInfo", "user"}, {"http.https://h.example.org.sslCAInfo", "any"}},
         "https://alice@h.example.org/r.git", "user"},
        {"of equals the last",
         {{"http.https://h.example.org.sslCAInfo", "first"}, {"http.https://H.Example.ORG/.sslCAInfo", "second"}},
         "https://h.example.org/r.git", "second"},
        {"dot segments", {{"http.https://h.example.org/a/../git.sslCAInfo", "normal"}},
         "https://h.example.org/git/r.git", "normal"},
        {"escapes of plain letters", {{"http.https://h.example.org/%67it.sslCAInfo", "escaped"}},
         "https://h.example.org/git/r.git", "escaped"},
        {"the scheme's case", {{"http.HTTPS://h.example.org.sslCAInfo", "scheme"}}, "https://h.example.org/r.git",
         "scheme"},
        {"nothing set", {}, "https://h.example.org/r.git", nullptr},
    };
    brantel::test::TempHome home;
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        brantel::test::RepoBuilder repo(home.folder(QString::number(++n)));
        for (const auto& [key, value] : row.settings)
            repo.git({"config", "--add", key, value});
        const brantel::test::GitOutput git =
            brantel::test::runGit(repo.path(), {"config", "--get-urlmatch", "http.sslCAInfo", row.url});
        EXPECT_EQ(git.exitCode == 0 ? git.out.trimmed() : QString(), QString::fromLatin1(row.expected))
            << "git itself";

        git_libgit2_init();
        git_config* config = nullptr;
        ASSERT_EQ(git_config_open_ondisk(&config, QDir(repo.path()).filePath(".git/config").toUtf8().constData()), 0);
        const std::optional<QString> value =
            urlMatchedConfigValue(config, QStringLiteral("http"), QStringLiteral("sslcainfo"), QString::fromLatin1(row.url));
        git_config_free(config);
        git_libgit2_shutdown();
        EXPECT_EQ(value.value_or(QString()), QString::fromLatin1(row.expected));
        EXPECT_EQ(value.has_value(), row.expected != nullptr);
    }
}

} // namespace
