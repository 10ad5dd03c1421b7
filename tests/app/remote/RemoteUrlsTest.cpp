#include "RemoteUrls.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace brantel::remote;

namespace {

TEST(RemoteUrls, KindTestsTrimAndIgnoreCase)
{
    const struct {
        const char* url;
        bool http;
        bool https;
        bool ssh;
    } rows[] = {
        {"https://host/r.git", true, true, false},
        {"  HTTPS://Host/R.git  ", true, true, false},
        {"http://host/r.git", true, false, false},
        {"https://user@host/r.git", true, true, false},
        {"ssh://git@host:2222/r.git", false, false, true},
        {"git@host:group/r.git", false, false, true},
        {"deploy@host:r.git", false, false, true},
        {"GIT@HOST:r.git", false, false, true},
        {"/srv/git/r.git", false, false, false},
        {"git://host/r.git", false, false, false},
        {"file:///srv/r.git", false, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(isHttpUrl(QString::fromLatin1(row.url)), row.http) << row.url;
        EXPECT_EQ(isHttpsUrl(QString::fromLatin1(row.url)), row.https) << row.url;
        EXPECT_EQ(isSshUrl(QString::fromLatin1(row.url)), row.ssh) << row.url;
    }
}

TEST(RemoteUrls, SelectionNamesAndCommandEntries)
{
    EXPECT_EQ(remoteNameOfSelection(QStringLiteral("origin/main")), QStringLiteral("origin"));
    EXPECT_EQ(remoteNameOfSelection(QStringLiteral("origin")), QStringLiteral("origin"));
    EXPECT_EQ(remoteNameOfSelection(QStringLiteral("/srv/r.git")), QStringLiteral("/srv/r.git"));
    EXPECT_TRUE(isUsableRemoteName(QStringLiteral(" upstream ")));
    EXPECT_FALSE(isUsableRemoteName(QStringLiteral("   ")));
    EXPECT_FALSE(isUsableRemoteName(QStringLiteral("Add Remote")));
    EXPECT_FALSE(isUsableRemoteName(QStringLiteral("Create Remote")));
    EXPECT_TRUE(isUsableRemoteName(QStringLiteral("add remote")));
}

TEST(RemoteUrls, SshTargetsOfUrls)
{
    const struct {
        const char* url;
        bool valid;
        const char* user;
        const char* host;
        int port;
        const char* path;
    } rows[] = {
        {"git@host:group/repo.git", true, "git", "host", 22, "group/repo.git"},
        {"ssh://git@host:2222/path/repo.git", true, "git", "host", 2222, "/path/repo.git"},
        {"ssh://git@host/path/repo.git", true, "git", "host", 22, "/path/repo.git"},
        {"https://host/repo.git", false, "", "", 22, ""},
    };
    for (const auto& row : rows) {
        const SshTarget target = sshTargetOfUrl(QString::fromLatin1(row.url));
        EXPECT_EQ(target.valid, row.valid) << row.url;
        if (!row.valid)
            continue;
        EXPECT_EQ(target.user, QString::fromLatin1(row.user)) << row.url;
        EXPECT_EQ(target.host, QString::fromLatin1(row.host)) << row.url;
        EXPECT_EQ(target.port, row.port) << row.url;
        EXPECT_EQ(target.path, QString::fromLatin1(row.path)) << row.url;
    }
}

TEST(RemoteUrls, PrivateKeyIsThePublicKeyWithoutItsExtension)
{
    EXPECT_EQ(privateKeyPathFor(QStringLiteral("/home/u/.ssh/id_rsa.pub")), QStringLiteral("/home/u/.ssh/id_rsa"));
    // No extension of its own: cut at the folder's dot, which cannot authenticate.
    EXPECT_EQ(privateKeyPathFor(QStringLiteral("/home/u/.ssh/key")), QStringLiteral("/home/u/"));
}

// The quoted text must come back as the one word it was, through a real shell.
TEST(RemoteUrls, ShellQuotingSurvivesAShell)
{
    for (const QString& value : {QStringLiteral("/tmp/my key"), QStringLiteral("/tmp/it's \"$HOME\" `id`;x"),
                                 QString()}) {
        QProcess shell;
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + shellQuoted(value)});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), value);
    }
}

} // namespace
