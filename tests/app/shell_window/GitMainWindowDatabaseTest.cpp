/*
 * Drives the main window's registration of repositories against a live MariaDB server and compares
 * the rows left in the table with the expected ones. One server serves the whole suite, while the
 * table, the settings, the repository and the window are made afresh for each test. A test calls
 * updateDatabase or updateDatabaseAll on the window, then reads the table back through the server
 * object, so the check does not depend on the window's own connection. The connection details
 * reach the window through the shared credentials document, which must therefore be filled before
 * an update and is cleared after each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>

#include <memory>

#include "AppTestSupport.h"
#include "Corvane.h"
#include "DatabaseSettings.h"
#include "GitMainWindow.h"
#include "GitTree.h"
#include "MariaDbServer.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "XmlDocument.h"

using brantel::test::EnvGuard;
using brantel::test::InfoLogCapture;
using brantel::test::MariaDbServer;
using brantel::test::RepoBuilder;
using brantel::test::ScriptedPrompts;

namespace {

// Used both to create the account and to fill the credentials document, so that the login matches;
// the first test also looks for it in the log.
const char* const password = "Reg1strar-Secret";

// The registry as a deployment would create it; `id` is an INT so that rows read it as an int.
const char* const registryTable =
    "CREATE TABLE Applications.Repositories (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, name VARCHAR(255), "
    "hostname VARCHAR(255), username VARCHAR(255), `commit` VARCHAR(64), platform VARCHAR(32), `datetime` "
    "VARCHAR(32), status VARCHAR(32), message VARCHAR(4000), author VARCHAR(255), email VARCHAR(255), ctime "
    "VARCHAR(32)) CHARACTER SET utf8mb4";

// A main window with a tree and explorer on a repository "repo", registering into a server of
// the suite's own.
class RegistrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new MariaDbServer;
        QString error;
        // The account is created only if the server started. A failure is kept as text here and
        // makes SetUp stop each test before its body runs.
        if (!server->start(&error) || !server->createDatabaseWithAccount(QStringLiteral("Applications"),
                                                                          QStringLiteral("registrar"), QString::fromLatin1(password), &error))
            startError = error;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        QString error;
        // Dropping the table also restarts its AUTO_INCREMENT, so the first row of every test has
        // id 1, which the expected rows rely on.
        ASSERT_TRUE(server->execute({QStringLiteral("DROP TABLE IF EXISTS Applications.Repositories"),
                                     QString::fromLatin1(registryTable)},
                                    &error))
            << error.toStdString();

        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000; // never during these tests
        GitMainWindow::setIntervalsForTesting(intervals);
        // Loaded before the registry keys are set, so that the values below are the ones standing
        // when a test begins.
        brantel::loadSettingsStores();
        brantel::credentialsDocument.setString(brantel::registryDatabaseHostKey, Vantorel::Str("127.0.0.1"));
        brantel::credentialsDocument.setInt(brantel::registryDatabasePortKey, server->port());
        brantel::credentialsDocument.setString(brantel::registryDatabaseUserKey, Vantorel::Str("registrar"));
        brantel::credentialsDocument.setString(brantel::registryDatabasePasswordKey, Vantorel::Str(password));

        repo = std::make_unique<RepoBuilder>(dir.filePath(QStringLiteral("repo")));
        // The quotes, the hash and the apostrophe try out how a message gets into the SQL text:
        // the first test expects the double quotes back as single ones and the rest unchanged.
        repo->file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("Say \"hi\" # it's 1"));
        window = std::make_unique<GitMainWindow>();
        explorer = new Corvane(nullptr, false);
        explorer->setAutomaticRemoteAccess(false);
        tree = new brantel::tree::GitTree();
        tree->setExplorer(explorer);
        window->attachTree(tree);
        explorer->setLocalPath(Vantorel::Str(repo->path().toUtf8().constData()));
    }
    void TearDown() override
    {
        // The window goes first, while the settings it was built with still stand; explorer and
        // tree dangle from here on.
        window.reset();
        brantel::credentialsDocument.clear();
        GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals());
    }

    // Gives one string per row in order of id, its columns joined by a bar, as in "1|alice". The
    // column list goes into the query as it stands, so callers put the backticks around names such
    // as commit themselves.
    QStringList rows(const char* columns)
    {
        QString error;
        const QStringList found = server->query(
            QStringLiteral("SELECT %1 FROM Applications.Repositories ORDER BY id").arg(QLatin1String(columns)), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return found;
    }

    static MariaDbServer* server;
    static QString startError;
    ScriptedPrompts prompts;
    EnvGuard user{"USERNAME", "alice"};
    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    std::unique_ptr<GitMainWindow> window; // owns the tree and the explorer once attached
    Corvane* explorer = nullptr;
    brantel::tree::GitTree* tree = nullptr;
};

MariaDbServer* RegistrationTest::server = nullptr;
QString RegistrationTest::startError;

TEST_F(RegistrationTest, SecondRegistrationWithoutANewCommitWritesNothingAndANewCommitUpdatesTheRow)
{
    const QString host = QHostInfo::localHostName();
    InfoLogCapture log;
    window->updateDatabase();
    const QString first = repo->head();
    // The message keeps the newline that ends it, hence the line break before the author. The
    // platform is expected as a fixed word, whatever system runs the test.
    ASSERT_EQ(rows("id, name, hostname, username, `commit`, platform, status, message, author, email"),
              QStringList{QStringLiteral("1|repo|%1|alice|%2|Windows|ready-to-build|Say 'hi' # it's 1\n|Test "
                                         "Author|author@example.com")
                              .arg(host, first)});
    // The times differ from run to run, so only their form is checked: ctime, after the bar, has
    // 19 characters, and datetime is not empty.
    const QStringList times = rows("`datetime`, ctime");
    ASSERT_EQ(times.size(), 1);
    EXPECT_EQ(times.front().section(QLatin1Char('|'), 1).size(), 19);
    EXPECT_FALSE(times.front().section(QLatin1Char('|'), 0, 0).isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("registering repository repo to online database for user alice on host %1\n").arg(host)), 1);

    // A build server marks the row; an unchanged HEAD must leave that mark alone.
    QString error;
    ASSERT_TRUE(server->execute({QStringLiteral("UPDATE Applications.Repositories SET status = 'built'")}, &error));
    window->updateDatabase();
    EXPECT_EQ(rows("id, `commit`, status"), QStringList{QStringLiteral("1|%1|built").arg(first)});

    repo->file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("second"));
    window->updateDatabase();
    // The id is still 1, so the new commit changed the existing row instead of adding one, and the
    // status went from built back to ready-to-build.
    EXPECT_EQ(rows("id, `commit`, status, message"),
              QStringList{QStringLiteral("1|%1|ready-to-build|second\n").arg(repo->head())});
    // The capture spans all three calls, so a count of one also shows that the call with an
    // unchanged HEAD logged no update.
    EXPECT_EQ(log.count(QStringLiteral("updating repository repo in online database for user alice on host %1\n").arg(host)), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String(password))) << line.toStdString();
}

TEST_F(RegistrationTest, ARepositoryUnderANonAsciiPathRegisters)
{
    // The name mixes an accented Latin letter with two Japanese characters; it has to survive both
    // the opening of the path and the trip into the name column.
    const QString name = QStringLiteral("proj\u00e9t-\u65e5\u672c");
    RepoBuilder other(dir.filePath(name));
    other.file(QStringLiteral("n.txt"), "n\n").commitAll(QStringLiteral("named"));
    explorer->setLocalPath(Vantorel::Str(other.path().toUtf8().constData()));

    InfoLogCapture log;
    window->updateDatabase();
    EXPECT_EQ(log.count(QStringLiteral("Invalid repo for path '%1'\n").arg(other.path())), 0);
    EXPECT_EQ(rows("name, `commit`"), QStringList{name + QLatin1Char('|') + other.head()});
}

TEST_F(RegistrationTest, EachUserGetsARowOfItsOwn)
{
    window->updateDatabase();
    {
        EnvGuard other("USERNAME", "bob");
        window->updateDatabase();
    }
    // The guard has put alice back by now. Her row already holds this HEAD, so the third call must
    // find it and add no third row.
    window->updateDatabase();
    EXPECT_EQ(rows("id, username"), (QStringList{QStringLiteral("1|alice"), QStringLiteral("2|bob")}));
}

TEST_F(RegistrationTest, AllReposRegistersCachedWorkingTreesButNotBareReposOrSubmodules)
{
    RepoBuilder beta(dir.filePath(QStringLiteral("beta")));
    beta.file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("beta"));
    RepoBuilder bare(dir.filePath(QStringLiteral("origin.git")), true);
    const QString submodule = dir.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(submodule));
    // A .git that is a file pointing elsewhere, not a folder, is what makes this directory count
    // as a submodule.
    QFile link(submodule + QStringLiteral("/.git"));
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.write("gitdir: ../repo/.git/modules/sub\n");
    link.close();

    // The fourth entry lacks its name: it is registered under the name read before it.
    const QString cache = QStringLiteral("<Root>\n<Name>repo</Name>\n<Path>%1</Path>\n<Name>origin.git</Name>\n"
                                         "<Path>%2</Path>\n<Name>sub</Name>\n<Path>%3</Path>\n<Path>%4</Path>\n"
                                         "<Name>beta</Name>\n<Path>%4</Path>\n</Root>\n")
                              .arg(repo->path(), bare.path(), submodule, beta.path());
    const QString cacheFile = dir.filePath(QStringLiteral("cache.gitree"));
    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cache.toUtf8());
    file.close();
    // Emptied first, so that the entries come from the file alone. They are numbered from 0: repo
    // 0, origin.git 1, sub 2, the nameless one 3 and beta 4, as the log lines below show.
    tree->cacheDocument().clear();
    ASSERT_TRUE(tree->cacheDocument().load(Vantorel::Str(cacheFile.toUtf8().constData())));

    InfoLogCapture log;
    window->updateDatabaseAll();
    // The row named sub carries beta's HEAD, so it comes from the nameless fourth entry; the
    // submodule itself left no row.
    EXPECT_EQ(rows("name, `commit`"),
              (QStringList{QStringLiteral("repo|") + repo->head(), QStringLiteral("sub|") + beta.head(),
                           QStringLiteral("beta|") + beta.head()}));
    EXPECT_EQ(log.count(QStringLiteral("Skippig (Bare) repo 1 'origin.git'\n")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Scanning (Submodule) repo 2 'sub' : '%1'\n").arg(submodule)), 1);
    EXPECT_EQ(log.count(QStringLiteral("Scanning repo 4 'beta' : '%1'\n").arg(beta.path())), 1);
}

TEST_F(RegistrationTest, UnreachableDatabaseWritesNothingAndReportsIt)
{
    // The server is up and refuses the login. rows() goes through the server object and can still
    // show that the table stayed empty.
    brantel::credentialsDocument.setString(brantel::registryDatabasePasswordKey, Vantorel::Str("wrong"));
    ::testing::internal::CaptureStderr();
    window->updateDatabase();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: Access denied"), std::string::npos) << err;
    EXPECT_TRUE(rows("id").isEmpty());
}

} // namespace
