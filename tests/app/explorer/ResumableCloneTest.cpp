#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>

#include <memory>

#include "AppTestSupport.h"
#include "CloneDownloadDialog.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "DrivingPrompts.h"
#include "FakeConnectionClock.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "SftpCloneEngine.h"
#include "SshServer.h"
#include "TcpRelay.h"
#include "TempHome.h"

namespace {

using brantel::explorer::test::DrivingPrompts;
using brantel::explorer::test::LogCapture;
using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using ::testing::Contains;

// Runs the download dialog until the transfer ends, as its modal loop would.
int runDownload(QDialog* dialog)
{
    bool ended = false;
    QObject::connect(dialog, &QDialog::finished, dialog, [&ended] { ended = true; });
    QDeadlineTimer deadline(120000);
    while (!ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return dialog->result();
}

// sshd on loopback with its internal SFTP server, trusted through known_hosts in the home, and
// a repository on that "server" with the branches main and dev.
class ResumableCloneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::loadSettingsStores();
        ssh = home.path() + "/.ssh";
        ASSERT_TRUE(QDir().mkpath(ssh));
        ASSERT_TRUE(brantel::test::sshKeygen(QStringLiteral("ed25519"), ssh + "/id_ed25519"));
        ASSERT_TRUE(server.start(home.folder("sshd"), brantel::test::readWholeFile(ssh + "/id_ed25519.pub")))
            << server.errors().constData();
        ASSERT_TRUE(brantel::test::writeWholeFile(ssh + "/known_hosts", server.knownHostsLine() + '\n'));
        source = std::make_unique<RepoBuilder>(home.folder("server-repo"));
        for (int i = 0; i < 8; ++i)
            source->file(QStringLiteral("f%1.txt").arg(i), QByteArray(3000 + i, char('a' + i)))
                .commitAll(QStringLiteral("commit %1").arg(i));
        source->branch("dev").checkout("dev").file("dev.txt", "dev\n").commitAll("on dev").checkout("main");
    }

    // A clone into local that stops after four files, with the key locked by phrase (or none).
    void partialClone(const QString& local, const QString& phrase)
    {
        brantel::hosting::SftpCloneEngine partial("127.0.0.1", server.port(), source->path().toStdString(),
                                                  local.toStdString(), false);
        partial.setPublicKeyAuth(brantel::test::currentUserName().toStdString(), (ssh + "/id_ed25519.pub").toStdString(),
                                 (ssh + "/id_ed25519").toStdString(), phrase.toStdString());
        partial.setProgressCallback([&partial](double, const std::string&, size_t files, std::uint64_t, std::uint64_t) {
            if (files >= 4)
                partial.cancel();
        });
        ASSERT_FALSE(partial.clone());
        ASSERT_TRUE(QFileInfo::exists(local + "/.clone_progress.json"));
    }

    // Resumes the clone in local as the user does: Ok, the key's pass phrase, "Clone Complete",
    // then the branch. What the boxes showed, "kind:title:text|...".
    QString resume(const QString& local, const QString& phrase, const QString& branch)
    {
        DrivingPrompts driving;
        driving.drive = [](QDialog* dialog) {
            if (qobject_cast<QMessageBox*>(dialog))
                return int(QDialog::Accepted);
            if (qobject_cast<brantel::remote::CloneDownloadDialog*>(dialog))
                return runDownload(dialog);
            return int(QDialog::Rejected);
        };
        driving.scripted.answer(phrase);               // the key's pass phrase
        driving.scripted.answer(int(QMessageBox::Ok)); // "Clone Complete"
        driving.scripted.answer(branch);               // "Switch Branch"
        explorer.askToResumeClone(nullptr, local);
        QStringList titles;
        for (const auto& shown : driving.scripted.shown)
            titles << shown.kind + ":" + shown.title + ":" + shown.text;
        return titles.join('|');
    }

    brantel::test::TempHome home;
    brantel::test::FakeConnectionClock clock;
    brantel::test::SshServer server;
    QString ssh;
    std::unique_ptr<RepoBuilder> source;
    Corvane explorer{nullptr, false};
};

TEST_F(ResumableCloneTest, CancelledCloneResumesWithTheChosenBranchCheckedOut)
{
    // A key locked by a pass phrase: asked again on resume, and never written down.
    const QString phrase = QStringLiteral("phrase-R3sume");
    QProcess reencrypt;
    reencrypt.start(QStringLiteral("ssh-keygen"), {"-q", "-p", "-P", "", "-N", phrase, "-f", ssh + "/id_ed25519"});
    ASSERT_TRUE(reencrypt.waitForFinished(30000) && reencrypt.exitCode() == 0);
    const QString local = home.path() + "/clone";
    partialClone(local, phrase);
    if (HasFatalFailure())
        return;

    const QString titles = resume(local, phrase, QStringLiteral("dev"));
    EXPECT_THAT(titles.toStdString(), ::testing::HasSubstr("Clone Complete"));
    EXPECT_EQ(brantel::test::runGit(local, {"symbolic-ref", "HEAD"}).out.trimmed(), QStringLiteral("refs/heads/dev"))
        << titles.toStdString();
    EXPECT_EQ(brantel::test::runGit(local, {"rev-parse", "HEAD"}).out.trimmed(), source->git({"rev-parse", "dev"}));
    EXPECT_EQ(brantel::test::runGit(local, {"status", "--porcelain"}).out, QString());
    EXPECT_EQ(brantel::test::runGit(local, {"config", "core.bare"}).out.trimmed(), QStringLiteral("false"));
    EXPECT_TRUE(QFileInfo::exists(local + "/dev.txt"));
    const brantel::test::GitOutput fsck = brantel::test::runGit(local, {"fsck", "--full", "--strict"});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.err.toStdString();
    const QByteArray progress = brantel::test::readWholeFile(local + "/.clone_progress.json");
    EXPECT_TRUE(progress.contains("\"clone_in_progress\": false")) << progress.constData();
    EXPECT_FALSE(progress.contains(phrase.toUtf8()));
    const Vantorel::Str recorded = brantel::sessionDocument.getVar("current_clone")->getValue();
    EXPECT_EQ(QString::fromUtf8(recorded.c_str()), local);
}

// Files the user put into the folder while the clone waited stay as they are: the checkout
// writes only the missing files, and its window and the log name the ones kept.
TEST_F(ResumableCloneTest, AResumedCloneKeepsTheFilesTheFolderAlreadyHolds)
{
    const QString local = home.path() + "/kept";
    partialClone(local, QString());
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(brantel::test::writeWholeFile(local + "/f0.txt", "mine\n"));
    ASSERT_TRUE(brantel::test::writeWholeFile(local + "/f7.txt", "mine too\n"));

    brantel::test::InfoLogCapture log;
    const QString titles = resume(local, QString(), QStringLiteral("main"));
    EXPECT_THAT(titles.toStdString(), ::testing::HasSubstr("Clone Complete"));
    EXPECT_EQ(brantel::test::runGit(local, {"rev-parse", "HEAD"}).out.trimmed(), source->git({"rev-parse", "main"}));
    EXPECT_EQ(brantel::test::readWholeFile(local + "/f0.txt"), "mine\n");
    EXPECT_EQ(brantel::test::readWholeFile(local + "/f7.txt"), "mine too\n");
    EXPECT_EQ(brantel::test::readWholeFile(local + "/f3.txt"), source->git({"show", "main:f3.txt"}).toUtf8());
    EXPECT_EQ(brantel::test::runGit(local, {"status", "--porcelain"}).out, QStringLiteral(" M f0.txt\n M f7.txt\n"));
    const QString kept = QStringLiteral("These files differ from the commit and are kept as they are:\n    f0.txt\n    f7.txt");
    EXPECT_TRUE(log.lines().contains(kept + '\n')) << log.lines().join('|').toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ResumableCloneTest, LaterOrFailedTransferChangesNothing)
{
    const QString local = home.folder("later");
    ASSERT_TRUE(brantel::test::writeWholeFile(local + "/.clone_progress.json", "{}"));
    {
        DrivingPrompts driving;
        explorer.askToResumeClone(nullptr, local);
        EXPECT_EQ(driving.dialogs.size(), 1) << "only the question";
    }
    // A transfer that cannot log in fails as a whole.
    DrivingPrompts driving;
    driving.drive = [](QDialog* dialog) {
        return qobject_cast<brantel::remote::CloneDownloadDialog*>(dialog) ? runDownload(dialog) : int(QDialog::Rejected);
    };
    brantel::remote::CloneInfo info;
    info.hostname = "127.0.0.1";
    info.port = server.port();
    info.remoteRepoPath = source->path().toStdString();
    info.localRepoPath = (home.path() + "/failed").toStdString();
    info.remoteUser = "nobody-here";
    info.publicKeyPath = (ssh + "/id_ed25519.pub").toStdString();
    info.privateKeyPath = (ssh + "/id_ed25519").toStdString();
    EXPECT_FALSE(explorer.cloneResume(info));
    ASSERT_FALSE(driving.scripted.shown.isEmpty());
    EXPECT_EQ(driving.scripted.shown.last().title, QStringLiteral("Clone Failed"));
    EXPECT_EQ(driving.scripted.shown.last().text, QStringLiteral("Failed to clone the repository."));
}

// The server goes silent mid-pack (a relay that stalls): Cancel in the download window returns
// at once, with the worker still waiting on the line; it ends on its own once the line goes,
// and says so in the log.
TEST_F(ResumableCloneTest, CancelOfAStalledCloneReturnsAtOnceAndTheWorkerEndsOnItsOwn)
{
    QByteArray noise(2 * 1024 * 1024, '\0');
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    source->file("noise.bin", noise).commitAll("noise");
    ASSERT_EQ(brantel::test::runGit(source->path(), {"gc", "-q"}).exitCode, 0);
    brantel::test::TcpRelay relay;
    ASSERT_TRUE(relay.start(server.port()));
    const QList<QByteArray> key = server.hostPublicKey().split(' ');
    ASSERT_TRUE(brantel::test::writeWholeFile(ssh + "/known_hosts", QStringLiteral("[127.0.0.1]:%1 ").arg(relay.port()).toUtf8() +
                                                                       key[0] + ' ' + key[1] + '\n'));
    constexpr std::uint64_t stallAt = 512 * 1024;
    relay.faultAfter(stallAt, brantel::test::TcpRelay::Fault::Stall);

    brantel::test::InfoLogCapture log;
    const auto reported = [&log] {
        const QStringList lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const QString& line) { return line.startsWith("SFTP clone of 127.0.0.1:"); });
    };
    DrivingPrompts driving;
    driving.drive = [&](QDialog* dialog) {
        if (!qobject_cast<brantel::remote::CloneDownloadDialog*>(dialog))
            return int(QDialog::Rejected);
        // Cancel once the line has gone silent.
        QDeadlineTimer deadline(120000);
        while (relay.bytesToClient() < stallAt && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return int(QDialog::Rejected);
    };
    brantel::remote::CloneInfo info;
    info.hostname = "127.0.0.1";
    info.port = relay.port();
    info.remoteRepoPath = source->path().toStdString();
    info.localRepoPath = (home.path() + "/stalled").toStdString();
    info.remoteUser = brantel::test::currentUserName().toStdString();
    info.publicKeyPath = (ssh + "/id_ed25519.pub").toStdString();
    info.privateKeyPath = (ssh + "/id_ed25519").toStdString();
    EXPECT_FALSE(explorer.cloneResume(info));
    ASSERT_GE(relay.bytesToClient(), stallAt);
    EXPECT_FALSE(reported()) << "the worker still waits on the silent line";
    ASSERT_FALSE(driving.scripted.shown.isEmpty());
    EXPECT_EQ(driving.scripted.shown.last().title, QStringLiteral("Clone Failed"));

    relay.faultNow(brantel::test::TcpRelay::Fault::Close);
    QDeadlineTimer deadline(60000);
    while (!reported() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(reported());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A clone cancelled while its worker still waits on a silent line holds its folder: a second clone
// into it is refused until that worker has ended; then a clone finishes, and the ended worker has
// written nothing over it.
TEST_F(ResumableCloneTest, ASecondCloneIntoTheFolderWaitsUntilTheCancelledOneHasEnded)
{
    QByteArray noise(2 * 1024 * 1024, '\0');
    QRandomGenerator(13).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    source->file("noise.bin", noise).commitAll("noise");
    ASSERT_EQ(brantel::test::runGit(source->path(), {"gc", "-q"}).exitCode, 0);
    brantel::test::TcpRelay relay;
    ASSERT_TRUE(relay.start(server.port()));
    const QList<QByteArray> key = server.hostPublicKey().split(' ');
    ASSERT_TRUE(brantel::test::writeWholeFile(ssh + "/known_hosts",
                                              server.knownHostsLine() + '\n' +
                                                  QStringLiteral("[127.0.0.1]:%1 ").arg(relay.port()).toUtf8() +
                                                  key[0] + ' ' + key[1] + '\n'));
    constexpr std::uint64_t stallAt = 512 * 1024;
    relay.faultAfter(stallAt, brantel::test::TcpRelay::Fault::Stall);

    brantel::test::InfoLogCapture log;
    const auto ended = [&log] {
        const QStringList lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const QString& line) { return line.startsWith("SFTP clone of 127.0.0.1:"); });
    };
    int downloads = 0;
    DrivingPrompts driving;
    driving.drive = [&](QDialog* dialog) {
        if (!qobject_cast<brantel::remote::CloneDownloadDialog*>(dialog))
            return int(QDialog::Rejected);
        if (++downloads > 1)
            return runDownload(dialog);
        // The first: Cancel once the line has gone silent.
        QDeadlineTimer deadline(120000);
        while (relay.bytesToClient() < stallAt && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return int(QDialog::Rejected);
    };
    const QString local = home.path() + "/twice";
    brantel::remote::CloneInfo info;
    info.hostname = "127.0.0.1";
    info.port = relay.port();
    info.remoteRepoPath = source->path().toStdString();
    info.localRepoPath = local.toStdString();
    info.remoteUser = brantel::test::currentUserName().toStdString();
    info.publicKeyPath = (ssh + "/id_ed25519.pub").toStdString();
    info.privateKeyPath = (ssh + "/id_ed25519").toStdString();
    EXPECT_FALSE(explorer.cloneResume(info));
    ASSERT_FALSE(ended()) << "the worker still waits on the silent line";

    // Straight to the server this time: refused while the first worker may still write.
    info.port = server.port();
    driving.scripted.shown.clear();
    EXPECT_FALSE(explorer.cloneResume(info));
    EXPECT_EQ(downloads, 1) << "a second transfer started";
    ASSERT_EQ(driving.scripted.shown.size(), 1);
    EXPECT_EQ(driving.scripted.shown[0].title, QStringLiteral("Clone Failed"));
    EXPECT_EQ(driving.scripted.shown[0].text,
              QStringLiteral("The earlier clone into \"%1\" has not stopped yet. Try again once it has ended.").arg(local));

    relay.faultNow(brantel::test::TcpRelay::Fault::Close);
    ASSERT_TRUE(QTest::qWaitFor(ended, 60000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    driving.scripted.shown.clear();
    EXPECT_TRUE(explorer.cloneResume(info));
    EXPECT_EQ(downloads, 2);
    const auto progress = [&] {
        return QJsonDocument::fromJson(brantel::test::readWholeFile(local + "/.clone_progress.json")).object();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress().value("clone_in_progress") == QJsonValue(false); }, 60000))
        << "a finished clone is offered for resume again";
}

TEST_F(ResumableCloneTest, ImportOverSftpMakesARepositoryOnlyAfterACompleteCopy)
{
    const QString remote = home.folder("export");
    ASSERT_TRUE(brantel::test::writeWholeFile(remote + "/a.txt", "alpha"));
    brantel::settingsDocument.getVar("sftp_import")->get("port")->setString(
        QByteArray::number(server.port()).constData());
    const QString local = home.folder("imports");
    const auto importAs = [&](const QString& user) {
        DrivingPrompts driving;
        driving.drive = [&](QDialog* dialog) {
            const auto set = [dialog](const char* name, const QString& value) {
                dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(value);
            };
            set("lineEditHost", QStringLiteral("127.0.0.1"));
            set("lineEditUser", user);
            set("lineEditPassword", QString());
            set("lineEditRemotePath", remote + "/");
            set("lineEditLocalPath", local);
            return int(QDialog::Accepted);
        };
        explorer.addFromFTP();
    };

    {
        LogCapture log;
        importAs(QStringLiteral("nobody-here"));
        // The copy runs on a worker; its end says how it went, after the login's own lines.
        const std::string failed = "FTP error occured for remote host 127.0.0.1\n";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<std::string> errors = log.error();
                return std::count(errors.begin(), errors.end(), failed) > 0;
            },
            60000))
            << ::testing::PrintToString(log.error());
    }
    EXPECT_FALSE(QFileInfo::exists(local + "/export")) << "a refused login leaves no repository";

    importAs(brantel::test::currentUserName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return explorer.ui->lineEditPath->text() == local + "/export"; }, 60000));
    EXPECT_EQ(explorer.ui->lineEditPath->text(), local + "/export");
    EXPECT_EQ(brantel::test::readWholeFile(local + "/export/a.txt"), QByteArray("alpha"));
    EXPECT_TRUE(QFileInfo(local + "/export/.git").isDir());
    EXPECT_TRUE(explorer.ui->lineEditUrl->text().isEmpty());
}

} // namespace
