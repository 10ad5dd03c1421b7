#include "RemoteUrls.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QDir>
#include <QTemporaryDir>

#include <git2.h>

#include "RepoBuilder.h"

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

TEST(RemoteUrls, RelativeLocalRemotesJoinTheRepositoryFolder)
{
    const QString base = QStringLiteral("/home/u/src/репо");
    const struct {
        const char* url;
        const char* resolved;
    } rows[] = {
        {"../origin.git", "/home/u/src/репо/../origin.git"},
        {"./x", "/home/u/src/репо/./x"},
        {"sub/r.git", "/home/u/src/репо/sub/r.git"},
        {"./a:b", "/home/u/src/репо/./a:b"},
        {"/srv/git/r.git", "/srv/git/r.git"},
        {"file:///srv/r.git", "file:///srv/r.git"},
        {"https://host/r.git", "https://host/r.git"},
        {"ssh://git@host:2222/r.git", "ssh://git@host:2222/r.git"},
        {"git@host:group/r.git", "git@host:group/r.git"},
        {"host:r.git", "host:r.git"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(resolvedRemoteUrl(QString::fromUtf8(row.url), base), QString::fromUtf8(row.resolved)) << row.url;
        EXPECT_EQ(resolvedRemoteUrl(QString::fromUtf8(row.url), base + QStringLiteral("/")),
                  QString::fromUtf8(row.resolved))
            << row.url;
    }
    EXPECT_EQ(resolvedRemoteUrl(QStringLiteral("../x"), QString()), QStringLiteral("../x"));
}

// The folder is the work tree's top even when the repository is opened from a subfolder, and the
// git dir of a bare repository: where git itself runs and so resolves "../origin.git".
TEST(RemoteUrls, BaseFolderIsTheWorkTreeTopOrTheBareGitDir)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    brantel::test::RepoBuilder work(dir.filePath(QStringLiteral("work")));
    work.file(QStringLiteral("sub/a.txt"), "a\n").commitAll(QStringLiteral("first"));
    brantel::test::RepoBuilder bare(dir.filePath(QStringLiteral("bare.git")), true);

    git_libgit2_init();
    const struct {
        QString openAt;
        QString expected;
    } rows[] = {
        {work.path(), work.path()},
        {work.path() + QStringLiteral("/sub"), work.path()},
        {bare.path(), bare.path()},
    };
    for (const auto& row : rows) {
        git_repository* repo = nullptr;
        ASSERT_EQ(git_repository_open_ext(&repo, QFile::encodeName(row.openAt).constData(), 0, nullptr), 0)
            << row.openAt.toStdString();
        EXPECT_EQ(remoteBaseFolder(repo), row.expected) << row.openAt.toStdString();
        EXPECT_EQ(resolvedRemoteUrl(repo, QStringLiteral("../origin.git")), row.expected + QStringLiteral("/../origin.git"));
        git_repository_free(repo);
    }
    EXPECT_EQ(remoteBaseFolder(nullptr), QString());
    git_libgit2_shutdown();
}

// From a working folder that is not the repository's: the looked-up remote reaches what
// `git ls-remote` reaches, and the stored configuration keeps the relative URL.
TEST(RemoteUrls, LookedUpRelativeRemoteConnectsAsGitDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    brantel::test::RepoBuilder origin(dir.filePath(QStringLiteral("origin.git")), true);
    brantel::test::RepoBuilder work(dir.filePath(QStringLiteral("work")));
    work.file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
    work.remote(QStringLiteral("origin"), QStringLiteral("../origin.git"));
    work.git({QStringLiteral("push"), QStringLiteral("origin"), QStringLiteral("main")});
    const bool gitReaches =
        brantel::test::runGit(work.path(), {QStringLiteral("ls-remote"), QStringLiteral("origin")}).exitCode == 0;
    ASSERT_TRUE(gitReaches);
    ASSERT_NE(QDir::currentPath(), work.path());

    git_libgit2_init();
    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open(&repo, QFile::encodeName(work.path()).constData()), 0);
    for (const bool resolve : {false, true}) {
        git_remote* remote = nullptr;
        ASSERT_EQ(git_remote_lookup(&remote, repo, "origin"), 0);
        if (resolve)
            resolveRemoteUrls(remote, repo);
        git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
        const bool reached = git_remote_connect(remote, GIT_DIRECTION_FETCH, &callbacks, nullptr, nullptr) == 0;
        EXPECT_EQ(reached, resolve) << "resolved: " << resolve;
        git_remote_free(remote);
    }
    EXPECT_EQ(work.git({QStringLiteral("config"), QStringLiteral("remote.origin.url")}), QStringLiteral("../origin.git"));
    git_repository_free(repo);
    git_libgit2_shutdown();
}

} // namespace
