/*
 * Checks how git is launched for the console and how each outcome is reported: a finished run, one
 * killed at its time limit and one that never started. It also covers the choice of SSH key from
 * the credential documents and the GIT_SSH_COMMAND built from it. Tests write their settings into
 * documents that outlive a single test, then call the runner or the key functions, which take no
 * settings as arguments. The fixture therefore clears that shared state around each test.
 */
#include <gtest/gtest.h>

#include "QtTestPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "DicDocument.h"
#include "GitExecutable.h"
#include "GitProcessRunner.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"

namespace brantel::console {
namespace {

using test::RepoBuilder;

class GitProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        credentialsDocument.clear();
        credentialsManagerDocument.clear();
    }
    // The settings document is cleared and its snapshot refreshed as well; otherwise the custom
    // git path stored by one test could still be in use when the next one starts git.
    void TearDown() override
    {
        credentialsDocument.clear();
        credentialsManagerDocument.clear();
        settingsDocument.clear();
        refreshGitSettingsSnapshot();
    }

    QString repoPath() const { return dir.path() + QStringLiteral("/repo"); }

    QTemporaryDir dir;
};

struct RunCase {
    const char* name;
    bool withRepo;
    QStringList arguments;
    bool ok;
    int exitCode;
    // An empty value here means that the output is not compared, as for `--version`, whose text
    // depends on the installed git.
    QString stdoutText;   // trimmed standard output
    QString errorPrefix;  // empty: no error
};

TEST_F(GitProcessRunnerTest, FinishedRunsCarryExitOutputAndReason)
{
    RepoBuilder repo(repoPath());
    repo.file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
    const QList<RunCase> cases{
        {"success in the repository", true, {"rev-parse", "--is-inside-work-tree"}, true, 0, "true", ""},
        {"non-zero exit names code and git's last line", true, {"rev-parse", "--verify", "no-such-ref"}, false, 128, "",
         "git exited with code 128: fatal: Needed a single revision"},
        {"no repository means no -C", false, {"--version"}, true, 0, "", ""},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.withRepo ? repo.path() : QString();
        const GitProcessResult run = runGitProcess(path, c.arguments, 10, QString());
        EXPECT_EQ(run.ok, c.ok);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.repoPath, path);
        EXPECT_FALSE(run.gitExecutable.isEmpty());
        // The repository reaches git as a leading `-C <path>` and is part of the reported
        // arguments. With an empty path they are passed on as given.
        const QStringList expected = c.withRepo ? QStringList{"-C", path} + c.arguments : c.arguments;
        EXPECT_EQ(run.arguments, expected);
        if (!c.stdoutText.isEmpty()) {
            EXPECT_EQ(run.stdoutText.trimmed(), c.stdoutText);
        }
        if (c.errorPrefix.isEmpty())
            EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
        else
            EXPECT_TRUE(run.error.startsWith(c.errorPrefix)) << run.error.toStdString();
    }

    // A failing run without a word on standard error still names its exit code.
    repo.file(QStringLiteral("a.txt"), "changed\n");
    const GitProcessResult quiet = runGitProcess(repo.path(), {"diff", "--quiet", "--exit-code"}, 10, QString());
    EXPECT_FALSE(quiet.ok);
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.error, QStringLiteral("git exited with code 1"));
}

TEST_F(GitProcessRunnerTest, RunPastItsLimitIsKilledAndKeepsItsOutput)
{
    // An alias that starts with `!` is run by a shell, which prints `started` at once and then
    // sleeps far beyond the limit of one second. The text must survive the kill.
    const GitProcessResult run = runGitProcess(
        QString(), {"-c", "alias.slow=!echo started; sleep 30", "slow"}, 1, QString());
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.ok);
    // There is no exit status from git to report, so the code is -1, as it is for a program that
    // cannot be started.
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.error, QStringLiteral("The Git command timed out after 1 seconds."));
    EXPECT_EQ(run.stdoutText.trimmed(), QStringLiteral("started"));
    EXPECT_GE(run.durationMs, 1000);
    EXPECT_LT(run.durationMs, 20000); // ended by the limit, not by the sleep
}

TEST_F(GitProcessRunnerTest, ProgramThatCannotStartIsReported)
{
    const QString fake = dir.path() + QStringLiteral("/not-a-program");
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no interpreter line, no binary\n");
    file.close();
    // The execute bit is set so that the start fails on the file's content and not on a missing
    // permission.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    settingsDocument.setString("git_select", "Custom");
    settingsDocument.setString("custom_git_path", fake.toUtf8().constData());
    // The refresh has to follow both writes, because the run below is expected to use the newly
    // stored path.
    refreshGitSettingsSnapshot();

    const GitProcessResult run = runGitProcess(QString(), {"--version"}, 5, QString());
    EXPECT_EQ(run.gitExecutable, fake);
    EXPECT_FALSE(run.ok);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.error, QStringLiteral("The Git executable could not be started."));
    EXPECT_TRUE(run.stdoutText.isEmpty());
}

TEST(GitCommandLineText, QuotesOnlyArgumentsWithBlanks)
{
    // A space brings on the quotes but a tab does not, and double quotes inside an argument are
    // not escaped: `say "hi"` becomes `"say "hi""`.
    EXPECT_EQ(gitCommandLineText("git", {"-C", "/tmp/my repo", "status", "a\tb", "say \"hi\""}),
              QStringLiteral("git -C \"/tmp/my repo\" status a\tb \"say \"hi\"\""));
    EXPECT_EQ(gitCommandLineText("/usr/bin/git", {}), QStringLiteral("/usr/bin/git"));
}

// The key and the command are listed separately because they can differ: a key ending in `.pub` is
// returned unchanged but loses that ending in the command, and one with a line break is returned
// yet sets no command.
struct KeyCase {
    const char* name;
    QString defaultKey;
    QList<QStringList> entries; // repo_path, remote, key; a missing third member is left out
    QString repo;
    QString remote;
    QString key;        // sshKeyForRepository
    QString sshCommand; // GIT_SSH_COMMAND, empty when not set
};

void storeKeys(const KeyCase& c)
{
    // Both documents are emptied first, so a row never sees the keys of the row before it.
    credentialsDocument.clear();
    credentialsManagerDocument.clear();
    // A null string leaves the default key out of the document altogether, whereas an empty one
    // would be stored as an empty value.
    if (!c.defaultKey.isNull())
        credentialsDocument.getVar("Credentials")->get("ssh_key")->setString(c.defaultKey.toUtf8().constData());
    if (c.entries.isEmpty())
        return;
    Vantorel::DicVar* keys = credentialsManagerDocument.getVar("ssh_keys");
    keys->setKind(Vantorel::DicVar::KindArray);
    for (int i = 0; i < c.entries.size(); ++i) {
        Vantorel::DicVar* entry = keys->getElement(i);
        const char* names[] = {"repo_path", "remote", "key"};
        // An entry with two members gets no `key` at all. That is not the same as an empty key:
        // the missing one is skipped in favour of the default, while the empty one means that no
        // key is used.
        for (int m = 0; m < c.entries[i].size(); ++m)
            entry->get(names[m])->setString(c.entries[i][m].toUtf8().constData());
    }
}

TEST_F(GitProcessRunnerTest, KeyChoiceAndSshCommand)
{
    // Keys are trimmed, so ` /k/id ` becomes `/k/id`. In the command the key stands in single
    // quotes, and a single quote inside it is written as `'\''`: the quoting closes, an escaped
    // quote follows and the quoting opens again, so `$(x)` is never expanded by the shell.
    const QList<KeyCase> cases{
        {"nothing configured", {}, {}, "/r", "origin", "", ""},
        {"default key", " /k/id ", {}, "/r", "origin", "/k/id", "ssh -i '/k/id' -o IdentitiesOnly=yes"},
        {"default key without a remote", "/k/id", {{"/r", "origin", "/k/other"}}, "/r", "", "/k/id",
         "ssh -i '/k/id' -o IdentitiesOnly=yes"},
        {"matching entry wins", "/k/id", {{"/x", "origin", "/k/x"}, {"/r", "origin", " /k/r "}}, "/r", "origin", "/k/r",
         "ssh -i '/k/r' -o IdentitiesOnly=yes"},
        {"empty entry key suppresses the default", "/k/id", {{"/r", "origin", ""}}, "/r", "origin", "", ""},
        {"entry without key member is skipped", "/k/id", {{"/r", "origin"}}, "/r", "origin", "/k/id",
         "ssh -i '/k/id' -o IdentitiesOnly=yes"},
        {"paths compare exactly", "/k/id", {{"/R", "origin", "/k/r"}, {"/r/", "origin", "/k/r"}}, "/r", "origin",
         "/k/id", "ssh -i '/k/id' -o IdentitiesOnly=yes"},
        {"public key ending removed", "/k/id.pub", {}, "/r", "origin", "/k/id.pub",
         "ssh -i '/k/id' -o IdentitiesOnly=yes"},
        {"capital ending kept", "/k/id.PUB", {}, "/r", "origin", "/k/id.PUB", "ssh -i '/k/id.PUB' -o IdentitiesOnly=yes"},
        {"shell characters stay inside the quotes", "/k/it's $(x) \"key\"", {}, "/r", "origin",
         "/k/it's $(x) \"key\"", "ssh -i '/k/it'\\''s $(x) \"key\"' -o IdentitiesOnly=yes"},
        {"control characters refuse the key", "/k/a\nrm -rf x", {}, "/r", "origin", "/k/a\nrm -rf x", ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        storeKeys(c);
        EXPECT_EQ(sshKeyForRepository(c.repo, c.remote), c.key);
        const QProcessEnvironment environment = gitProcessEnvironment(c.repo, c.remote);
        EXPECT_EQ(environment.value(QStringLiteral("GIT_SSH_COMMAND")), c.sshCommand);
        // value() gives an empty string both for an unset variable and for an empty one, so the
        // variable's absence needs its own check.
        EXPECT_EQ(environment.contains(QStringLiteral("GIT_SSH_COMMAND")), !c.sshCommand.isEmpty());
    }
}

TEST_F(GitProcessRunnerTest, GitSeesTheSshCommandAndNoPromptSwitch)
{
    KeyCase keys{"", "/k/id_ed25519", {}, "", "", "", ""};
    storeKeys(keys);
    RepoBuilder repo(repoPath());
    // The alias prints what a child of git really sees, with `|` between the two values.
    // `${GIT_TERMINAL_PROMPT-unset}` gives `unset` only if the variable does not exist, so an
    // empty value would still show as empty.
    const GitProcessResult run = runGitProcess(
        repo.path(), {"-c", "alias.env=!printf '%s|%s' \"$GIT_SSH_COMMAND\" \"${GIT_TERMINAL_PROMPT-unset}\"", "env"}, 10,
        QStringLiteral("origin"));
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    // The runner must not set the prompt variable itself, so the expected value is whatever the
    // test process has in its own environment.
    const QString expectedPrompt = qEnvironmentVariableIsSet("GIT_TERMINAL_PROMPT")
                                       ? qEnvironmentVariable("GIT_TERMINAL_PROMPT")
                                       : QStringLiteral("unset");
    // A run that finishes what it began when the program ends first carries OpenSSH's own bounds.
    EXPECT_EQ(run.stdoutText, QStringLiteral("ssh -i '/k/id_ed25519' -o IdentitiesOnly=yes -o ConnectTimeout=30 -o "
                                             "ServerAliveInterval=15 -o ServerAliveCountMax=4|") +
                                  expectedPrompt);
}

} // namespace
} // namespace brantel::console
