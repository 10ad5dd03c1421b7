#include "GitPullDialog.h"
#include "GitPullDialogForm.h"

#include "AppTestSupport.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace brantel;
using brantel::test::RepoBuilder;

namespace {

class GitPullDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadSettingsStores();
        origin.file("a.txt", "a\n").commitAll("first");
        test::runGit(home.path(), {"clone", "-q", origin.path(), clonePath});
        origin.file("b.txt", "b\n").commitAll("second");
    }

    Vantorel::GameScript script(const QString& path) const
    {
        Vantorel::GameScript values;
        values.addString(Vantorel::Str("path"), path.toUtf8().constData());
        values.addString(Vantorel::Str("remote"), "origin");
        values.addString(Vantorel::Str("branch"), "main");
        return values;
    }

    QString cloneHead() const { return test::runGit(clonePath, {"rev-parse", "HEAD"}).out.trimmed(); }

    // Waits for the pull to end and the queued output to be shown.
    static void settle(GitPullDialog& dialog)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isCompleted(); }, 60000));
        QTest::qWait(100);
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    RepoBuilder origin{home.folder("origin")};
    QString clonePath = home.path() + "/clone";
};

TEST_F(GitPullDialogTest, BackgroundPullCompletesOnceAndFastForwards)
{
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
    QSignalSpy completed(&dialog, &GitPullDialog::completed);
    settle(dialog);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(dialog.executionError(), QString());
    EXPECT_EQ(cloneHead(), origin.head());
    EXPECT_EQ(dialog.arguments(), (QStringList{"-C", clonePath, "pull", "--no-rebase", "origin", "main"}));
    EXPECT_TRUE(dialog.outputText().contains("Pull operation completed successfully."));
    EXPECT_TRUE(dialog.pullSucceeded());
    EXPECT_TRUE(prompts.shown.isEmpty());
    // The status line shows the outcome, not "Running" under it.
    EXPECT_EQ(dialog.findChild<QLabel*>("label_status")->text(), QStringLiteral("Completed"));
}

// A remote or branch that begins with "-" never reaches git, where it would be an option.
TEST_F(GitPullDialogTest, DashNamesAreRefusedBeforeGitRuns)
{
    const QString marker = home.path() + "/ran";
    for (const char* key : {"remote", "branch"}) {
        SCOPED_TRACE(key);
        const QByteArray option = ("--upload-pack=touch " + marker).toUtf8();
        Vantorel::GameScript values;
        values.addString(Vantorel::Str("path"), clonePath.toUtf8().constData());
        values.addString(Vantorel::Str("remote"), std::string(key) == "remote" ? option.constData() : "origin");
        values.addString(Vantorel::Str("branch"), std::string(key) == "branch" ? option.constData() : "main");
        GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
        settle(dialog);
        EXPECT_TRUE(dialog.executionError().contains("begins with `-` and is refused")) << dialog.executionError().toStdString();
        EXPECT_FALSE(dialog.pullSucceeded());
        EXPECT_FALSE(QFile::exists(marker));
        EXPECT_NE(cloneHead(), origin.head());
    }
}

TEST_F(GitPullDialogTest, FastForwardOnDivergedHistoryFails)
{
    settingsDocument.setString("pull_mode", Vantorel::Str("fast-forward"));
    RepoBuilder clone(clonePath);
    clone.file("c.txt", "c\n").commitAll("local");
    const QString before = cloneHead();
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
    settle(dialog);
    EXPECT_EQ(dialog.arguments().at(3), QStringLiteral("--ff-only"));
    EXPECT_TRUE(dialog.outputText().contains("Pull operation failed. Please check the error messages above."));
    EXPECT_FALSE(dialog.pullSucceeded());
    EXPECT_EQ(cloneHead(), before);
    EXPECT_EQ(dialog.findChild<QLabel*>("label_status")->text(), QStringLiteral("Failed"));
}

TEST_F(GitPullDialogTest, PullModesAndKeysShapeTheCommand)
{
    const struct {
        const char* mode;
        const char* option;
    } rows[] = {{"default", "--no-rebase"}, {"rebase", "--rebase"}, {"", "--no-rebase"},
                {"bogus", "--no-rebase"}, {"dry-run", "--dry-run"}};
    for (const auto& row : rows) {
        settingsDocument.setString("pull_mode", Vantorel::Str(row.mode));
        Vantorel::GameScript values = script(clonePath);
        GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
        EXPECT_EQ(dialog.arguments().at(3), QString::fromLatin1(row.option)) << row.mode;
        EXPECT_FALSE(dialog.environment().contains("GIT_SSH_COMMAND")) << row.mode;
        settle(dialog);
    }

    // A named key that does not exist refuses the pull before git runs.
    Vantorel::GameScript missing = script(clonePath);
    missing.addString(Vantorel::Str("key"), (home.path() + "/none.pub").toUtf8().constData());
    GitPullDialog refused(&missing, nullptr, GitPullDialog::Background);
    EXPECT_TRUE(refused.isCompleted());
    EXPECT_TRUE(refused.executionError().startsWith("Error: public key file not found: "));
    EXPECT_TRUE(refused.arguments().isEmpty());

    // An existing key is handed to ssh as one quoted word, spaces and all.
    QDir().mkpath(home.path() + "/my keys");
    const QString key = home.path() + "/my keys/id_ed25519";
    for (const QString& file : {key, key + ".pub"}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("k\n");
    }
    Vantorel::GameScript keyed = script(clonePath);
    keyed.addString(Vantorel::Str("key"), (key + ".pub").toUtf8().constData());
    GitPullDialog withKey(&keyed, nullptr, GitPullDialog::Background);
    EXPECT_EQ(withKey.environment().value("GIT_SSH_COMMAND"),
              QStringLiteral("ssh -i '%1' -o IdentitiesOnly=yes").arg(key));
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                        QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(key) & modeBits, QFile::ReadOwner | QFile::WriteOwner);
    settle(withKey);
}

// git refuses a repository that another user owns; the dialog offers the safe.directory fix.
class PullTrustTest : public GitPullDialogTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give the clone to another user";
        GitPullDialogTest::SetUp();
        QProcess chown;
        chown.start("chown", {"-R", "nobody", clonePath});
        ASSERT_TRUE(chown.waitForFinished(30000));
        ASSERT_EQ(chown.exitCode(), 0);
    }
    QString safeDirectories() const
    {
        return test::runGit(home.path(), {"config", "--global", "--get-all", "safe.directory"}).out.trimmed();
    }
};

TEST_F(PullTrustTest, BackgroundReportsTheFixWithoutAsking)
{
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Background);
    QSignalSpy texts(&dialog, &GitPullDialog::updateTextSignal);
    settle(dialog);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(dialog.outputText().contains(
        "Background pull will not open the trust prompt. Run a manual pull or execute: git config --global --add "
        "safe.directory " + clonePath));
    bool noticed = false;
    for (const QList<QVariant>& emitted : texts)
        noticed = noticed || (emitted.at(1).toBool() && emitted.at(0).toString().startsWith("Background pull will not"));
    EXPECT_TRUE(noticed);
    EXPECT_EQ(safeDirectories(), QString());
    EXPECT_NE(cloneHead(), origin.head());
}

TEST_F(PullTrustTest, InteractiveYesTrustsAndTheRetrySucceeds)
{
    prompts.answer(int(QMessageBox::Yes));
    Vantorel::GameScript values = script(clonePath);
    GitPullDialog dialog(&values, nullptr, GitPullDialog::Interactive);
    QSignalSpy completed(&dialog, &GitPullDialog::completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outputText().contains("Pull operation completed successfully."); },
                                60000))
        << dialog.outputText().toStdString();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Trust Repository"));
    EXPECT_EQ(safeDirectories(), clonePath);
    EXPECT_EQ(dialog.trustButton()->text(), QStringLiteral("Trusted"));
    EXPECT_EQ(cloneHead(), origin.head());
    EXPECT_EQ(completed.count(), 1);
}

} // namespace
