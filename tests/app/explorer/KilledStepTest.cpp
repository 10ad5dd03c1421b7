// Reset and Checkout killed (SIGKILL) while libgit2 writes the work tree, in a process of their
// own: the next opening names the snapshot with a command that gives back exactly what was
// there before, every byte, mode and staged state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include "FileContents.h"
#include "Leftovers.h"
#include "RepoBuilder.h"
#include "TempHome.h"
#include "TestPaths.h"
#include "WorkTreePicture.h"

namespace {

using brantel::test::RepoBuilder;
using ::testing::HasSubstr;

constexpr int changedFiles = 4000;

QString changedFile(int i)
{
    return QStringLiteral("c/%1.txt").arg(i, 4, 10, QLatin1Char('0'));
}

// Everything a user has: the files (bytes, modes), the index (modes, blobs, stages) and the
// status git gives of them (staged, unstaged, untracked).
struct UserState {
    QMap<QString, QByteArray> files;
    QString index;
    QString status;

    static UserState of(const RepoBuilder& repo)
    {
        return {brantel::test::workTreePicture(repo.path()), repo.git({"ls-files", "--stage"}),
                repo.git({"status", "--porcelain=v2", "--untracked-files=all"})};
    }
};

class KilledStep : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledStep, TheCommandTheNextOpeningNamesGivesBackEveryPath)
{
    brantel::test::TempHome home;
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("b-gone.txt", "removed with git rm\n").file("d-staged.txt", "v1\n").file("e-mode.sh", "echo\n");
    for (int i = 0; i < changedFiles; ++i)
        repo.file(changedFile(i), QByteArray("committed ") + QByteArray::number(i) + "\n");
    repo.commitAll("base");
    // Libgit2 removes before it writes, and writes in path order: held at the middle changed
    // file, the staged new file is gone and the removed one written back, the index as it was.
    repo.file("a-new.txt", "staged new\n").stage({"a-new.txt"});
    repo.git({"rm", "-q", "b-gone.txt"});
    repo.file("d-staged.txt", "v2 staged\n").stage({"d-staged.txt"}).file("d-staged.txt", "v3 unstaged\n");
    repo.setExecutable("e-mode.sh");
    repo.file("u-untracked.txt", "untracked\n");
    for (int i = 0; i < changedFiles; ++i)
        repo.file(changedFile(i), QByteArray("edited ") + QByteArray::number(i) + "\n");
    const UserState before = UserState::of(repo);

    const QString started = dir.filePath("started");
    QProcess driver;
    driver.setStandardOutputFile(QProcess::nullDevice());
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(brantel::test::programDir() + "/brantel_replace_step_driver",
                 {GetParam(), repo.path(), changedFile(changedFiles / 2), started});
    ASSERT_TRUE(driver.waitForStarted(30000));
    const QDeadlineTimer deadline(300000);
    while (!QFile::exists(started) && driver.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(started)) << "the step never wrote the held path";
    ASSERT_EQ(::kill(pid_t(driver.processId()), SIGKILL), 0);
    ASSERT_TRUE(driver.waitForFinished(30000));
    EXPECT_EQ(driver.exitStatus(), QProcess::CrashExit);

    // Killed while writing: some files are HEAD's, some still the user's.
    EXPECT_FALSE(QFile::exists(repo.path() + "/a-new.txt"));
    EXPECT_EQ(brantel::test::readWholeFile(repo.path() + "/" + changedFile(0)), "committed 0\n");
    EXPECT_EQ(brantel::test::readWholeFile(repo.path() + "/" + changedFile(changedFiles - 1)),
              "edited " + QByteArray::number(changedFiles - 1) + "\n");

    const QStringList left = brantel::explorer::killLeftovers(repo.path());
    ASSERT_EQ(left.size(), 1) << left.join("\n").toStdString();
    EXPECT_THAT(left[0].toStdString(), HasSubstr("Brantel stopped during the step, before it could say so."));
    const QRegularExpressionMatch named = QRegularExpression("\\((git .*) brings them back\\)").match(left[0]);
    ASSERT_TRUE(named.hasMatch()) << left[0].toStdString();
    QProcess shell;
    shell.setWorkingDirectory(repo.path());
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start("sh", {"-c", named.captured(1)});
    ASSERT_TRUE(shell.waitForFinished(120000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAll().left(2000).toStdString();

    const UserState after = UserState::of(repo);
    int givenBack = 0;
    for (auto at = before.files.begin(); at != before.files.end(); ++at)
        givenBack += after.files.value(at.key()) == at.value();
    EXPECT_EQ(givenBack, before.files.size())
        << named.captured(1).toStdString() << "\n"
        << brantel::test::pictureDifference(before.files, after.files).left(2000).toStdString();
    EXPECT_TRUE(after.files == before.files);
    EXPECT_EQ(after.index.toStdString(), before.index.toStdString());
    EXPECT_EQ(after.status.toStdString(), before.status.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledStep, ::testing::Values("Reset", "Checkout"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
