/*
 * Clones a repository and imports a folder over SFTP from an sshd on loopback, then checks the
 * files, progress record, messages and git state that result. Each test gets a fresh home with a
 * key pair, a known_hosts entry and a small server repository, and engine() prepares a clone of
 * it. Interruptions come from a cancel inside the progress callback or from a relay that closes or
 * stalls the connection after a number of bytes; other tests alter the server repository or its
 * references. Several then clone into the same folder again and let git judge the result. A
 * relay's port must be listed in known_hosts before a clone goes through it.
 */
#include "CloneProgressFile.h"
#include "ObjectFileVerifier.h"
#include "SftpCloneEngine.h"
#include "SftpImport.h"
#include "SshLibrary.h"

#include "AppTestSupport.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SshServer.h"
#include "TcpRelay.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <memory>
#include <string>
#include <vector>

using namespace brantel;
using hosting::SftpCloneEngine;

namespace {

// sshd on loopback with its internal SFTP server, trusted through known_hosts in the home;
// a repository on the "server" (a work tree with history and a second branch).
class SftpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ssh = home.path() + "/.ssh";
        ASSERT_TRUE(QDir().mkpath(ssh));
        ASSERT_TRUE(test::sshKeygen(QStringLiteral("ed25519"), ssh + "/id_ed25519"));
        ASSERT_TRUE(server.start(home.folder(QStringLiteral("sshd")), test::readWholeFile(ssh + "/id_ed25519.pub")))
            << server.errors().constData();
        // Needs the port and the host key, so it can run only after the server has started.
        trustServer();
        // sshd runs on this machine, so the local path of this repository is its remote path as
        // well.
        source = std::make_unique<test::RepoBuilder>(home.folder(QStringLiteral("server-repo")));
        // Twelve commits, each adding one file of its own letter, from 2000 bytes up to 2000 + 11
        // * 700 = 9700. That gives enough separate files for a cancel after 3 or 5 of them to fall
        // inside the clone.
        for (int i = 0; i < 12; ++i)
            source->file(QStringLiteral("f%1.txt").arg(i), QByteArray(2000 + i * 700, char('a' + i)))
                .commitAll(QStringLiteral("commit %1").arg(i));
        // Made after the loop, so dev points at the last commit, which the tests compare with
        // head().
        source->branch(QStringLiteral("dev"));
    }
    void trustServer() { ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", server.knownHostsLine() + '\n')); }
    // known_hosts names the server by its port: a relay in front of it is listed too.
    void trustPort(int port)
    {
        // The relay passes the server's bytes on, so the client meets the same host key under the
        // relay's port. The key is therefore listed twice, once for each port.
        const QList<QByteArray> key = server.hostPublicKey().split(' ');
        ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", server.knownHostsLine() + '\n' +
                                                                   QStringLiteral("[127.0.0.1]:%1 ").arg(port).toUtf8() +
                                                                   key[0] + ' ' + key[1] + '\n'));
    }
    // A commit of 3 MiB that does not compress, then gc: one pack of that size, packed-refs.
    void packTheServerRepository()
    {
        QByteArray noise(3 * 1024 * 1024, '\0');
        // The constant seed gives the same bytes on each run. fillRange counts 32-bit words, so 3
        // MiB becomes 3145728 / 4 = 786432 of them.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        source->file(QStringLiteral("noise.bin"), noise).commitAll(QStringLiteral("noise"));
        // The pack has to be much larger than 1 MiB, because the tests with a relay interrupt the
        // connection after that many bytes.
        ASSERT_EQ(test::runGit(source->path(), {"gc", "-q"}).exitCode, 0);
    }

    // Builds an engine without starting it, so that the caller can set callbacks before clone().
    // Port 0 stands for the server's own port; a relay's port sends the clone through the relay.
    std::unique_ptr<SftpCloneEngine> engine(const QString& local, const std::string& passphrase = {}, int port = 0)
    {
        auto made = std::make_unique<SftpCloneEngine>("127.0.0.1", port ? port : server.port(),
                                                      source->path().toStdString(), local.toStdString(), false);
        made->setPublicKeyAuth(test::currentUserName().toStdString(), (ssh + "/id_ed25519.pub").toStdString(),
                               (ssh + "/id_ed25519").toStdString(), passphrase);
        return made;
    }

    // Declared first and so destroyed last: the folders of the server and of the repository lie
    // inside it.
    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    test::SshServer server;
    QString ssh;
    std::unique_ptr<test::RepoBuilder> source;
};

TEST_F(SftpFixture, CancelledCloneResumesToACompleteRepository)
{
    // The key needs its pass phrase, so that a phrase written into the progress file would show.
    const std::string phrase = "phrase-7QkZ";
    QProcess reencrypt;
    reencrypt.start(QStringLiteral("ssh-keygen"),
                    {"-q", "-p", "-P", "", "-N", QString::fromStdString(phrase), "-f", ssh + "/id_ed25519"});
    // If this failed, the key would still open without a phrase and the search for the phrase in
    // the progress file would show nothing. Only the private file changes, so the server goes on
    // accepting the same public key.
    ASSERT_TRUE(reencrypt.waitForFinished(30000) && reencrypt.exitCode() == 0);
    // Goes into a folder of its own, so that this failure leaves nothing in the one that is
    // resumed later.
    EXPECT_FALSE(engine(home.path() + "/without-phrase")->clone()) << "the key is locked without its phrase";

    const QString local = home.path() + "/clone";
    std::vector<std::string> messages;
    {
        auto first = engine(local, phrase);
        size_t seen = 0;
        SftpCloneEngine* running = first.get();
        // The callback is invoked while clone() runs, so the cancel arrives in the middle of the
        // copy. It is only a request, and files may still be reported until the engine acts on it,
        // which is why the count is checked as at least 5.
        first->setProgressCallback([&](double, const std::string&, size_t files, std::uint64_t, std::uint64_t) {
            seen = files;
            if (files >= 5)
                running->cancel();
        });
        first->setMessageCallback([&](const std::string& text) { messages.push_back(text); });
        EXPECT_FALSE(first->clone());
        EXPECT_GE(seen, 5u);
    }
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Download cancelled."), messages.end());
    QFile record(local + "/.clone_progress.json");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray recorded = record.readAll();
    // Searches the raw bytes, so the phrase would be found under whatever key it was stored. It
    // has no character that JSON would escape.
    EXPECT_FALSE(recorded.contains(phrase.c_str()));
    const QJsonObject progress = QJsonDocument::fromJson(recorded).object();
    EXPECT_TRUE(progress.value("clone_in_progress").toBool());
    EXPECT_EQ(progress.value("hostname").toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(progress.value("port").toInt(), server.port());
    EXPECT_EQ(progress.value("authType").toString(), QStringLiteral("PUBLIC_KEY"));
    QStringList keys;
    // QJsonObject sorts its keys, so the order in the file has to be read from the text. Exactly
    // four spaces before the quote select the top level, as nested keys are indented further.
    static const QRegularExpression topKey(QStringLiteral("^    \"([^\"]+)\":"), QRegularExpression::MultilineOption);
    for (auto match = topKey.globalMatch(QString::fromUtf8(recorded)); match.hasNext();)
        keys << match.next().captured(1);
    EXPECT_EQ(keys, QStringList({"cloneStart", "hostname", "port", "remoteRepoPath", "localRepoPath", "bareRepo",
                                 "authType", "credentials", "progress", "lastUpdated", "clone_in_progress"}));
    // keys() returns a sorted list, so this one is alphabetical and says nothing about the order
    // in the file.
    EXPECT_EQ(progress.value("credentials").toObject().keys(),
              QStringList({"privateKeyPath", "publicKeyPath", "remoteUser"}))
        << "no pass phrase, no password";
    EXPECT_GE(progress.value("progress").toObject().value("filesTransferred").toInt(), 5);
    EXPECT_EQ(QFile::permissions(local + "/.clone_progress.json") & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Lists files that git neither tracks nor ignores. The progress file lies in the work tree and
    // would appear here without its line in .git/info/exclude.
    EXPECT_EQ(test::runGit(local, {"ls-files", "--others", "--exclude-standard"}).out, QString())
        << "the progress file is excluded from the work tree";

    auto second = engine(local, phrase);
    ASSERT_TRUE(second->clone());
    const test::GitOutput fsck = test::runGit(local, {"fsck", "--full", "--strict"});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.err.toStdString();
    EXPECT_EQ(test::runGit(local, {"rev-parse", "refs/heads/dev"}).out.trimmed(), source->head());
    // Opened again by name, so that the content now in place is read even if the second clone put
    // a new file over the old one.
    record.close();
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QJsonObject finished = QJsonDocument::fromJson(record.readAll()).object();
    EXPECT_FALSE(finished.value("clone_in_progress").toBool());
    // A resume carries the first run's start time over instead of writing its own.
    EXPECT_EQ(finished.value("cloneStart"), progress.value("cloneStart"));
    // Despite the key's name a finished clone records 100 here, although far more than 100 bytes
    // were copied.
    EXPECT_EQ(finished.value("progress").toObject().value("bytesDownloaded").toInt(), 100);
    EXPECT_FALSE(QFileInfo::exists(local + "/.git/" + SftpCloneEngine::stagingFolderName));
    // Two runs have passed over this folder, and the second must not add the line again.
    EXPECT_EQ(test::readWholeFile(local + "/.git/info/exclude").count("/.clone_progress.json"), 1);
}

// The relay cuts the clone in the middle of the pack: nothing under objects/ is cut short,
// and after a branch moved on the server the resume continues the staged pack and ends with
// the server's objects and references.
TEST_F(SftpFixture, CutMidPackKeepsOnlyVerifiedObjectsAndResumesAfterARefMoved)
{
    packTheServerRepository();
    test::TcpRelay relay;
    ASSERT_TRUE(relay.start(server.port()));
    trustPort(relay.port());
    // Counted over the bytes that pass through the relay, so the connection closes well before the
    // pack of about 3 MiB is complete.
    relay.faultAfter(1024 * 1024, test::TcpRelay::Fault::Close);
    const QString local = home.path() + "/cut";
    EXPECT_FALSE(engine(local, {}, relay.port())->clone());

    const QString objects = local + "/.git/objects";
    // May stay 0 if the cut came before any object was put in place. It is compared at the end to
    // show that the resume added files.
    int checked = 0;
    for (QDirIterator files(objects, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        const QString path = files.next();
        QString why;
        EXPECT_TRUE(hosting::ObjectFileVerifier::verify(path, QDir(objects).relativeFilePath(path), &why))
            << path.toStdString() << ": " << why.toStdString();
        ++checked;
    }
    // A partly copied pack waits in the staging folder, whose layout repeats objects/pack, and not
    // under its final path.
    const QString staging = local + "/.git/" + SftpCloneEngine::stagingFolderName + "/objects/pack";
    const QStringList staged = QDir(staging).entryList({"*.pack"}, QDir::Files);
    ASSERT_EQ(staged.size(), 1) << "the cut fell into the pack";
    // Measured before the resume, which uses the staged file up. It can be 0, and the check on the
    // messages below depends on that.
    const qint64 stagedBytes = QFileInfo(staging + "/" + staged.first()).size();
    EXPECT_LT(stagedBytes, 3 * 1024 * 1024);
    hosting::CloneProgress cut;
    QString why;
    ASSERT_TRUE(hosting::readCloneProgress(local + "/.clone_progress.json", &cut, &why)) << why.toStdString();
    EXPECT_TRUE(cut.cloneInProgress);

    source->file(QStringLiteral("moved.txt"), "after the cut").commitAll(QStringLiteral("moved"));
    const QString moved = source->head();
    // The end of the test requires a later lastUpdated than the one recorded at the cut. This
    // waits until the current timestamp differs from that one, for at most 5 seconds, so that a
    // fast resume cannot write the same value.
    QDeadlineTimer second(5000);
    while (hosting::currentUtcTimestamp() == cut.lastUpdated && !second.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The relay is healed and not replaced, so that the port in known_hosts and in the progress
    // file still applies.
    relay.heal();
    auto resumed = engine(local, {}, relay.port());
    std::vector<std::string> messages;
    resumed->setMessageCallback([&](const std::string& text) { messages.push_back(text); });
    ASSERT_TRUE(resumed->clone());
    // A read that the cut ends takes the bytes it had gathered with it: on a busy machine the
    // whole part before the cut can go that way, and the pack then starts again from its first byte.
    const bool resumedThePack = std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
        // rfind from position 0 can match only at the start of the text, so this tests for a
        // prefix.
        return text.rfind("Resuming download for file: ", 0) == 0 && text.find(".pack") != std::string::npos;
    });
    // Works in both directions: staged bytes must be continued, and with none staged no pack may
    // be reported as resumed.
    EXPECT_EQ(resumedThePack, stagedBytes > 0) << stagedBytes << " bytes of the pack were staged";

    const QString serverObjects = source->path() + "/.git/objects";
    QStringList serverFiles;
    for (QDirIterator files(serverObjects, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        const QString relative = QDir(serverObjects).relativeFilePath(files.next());
        serverFiles << relative;
        // Compares each object file byte for byte, which includes the pack put together from the
        // part before the cut and the part after it.
        EXPECT_EQ(test::readWholeFile(objects + "/" + relative), test::readWholeFile(serverObjects + "/" + relative))
            << relative.toStdString();
    }
    // At least the pack was not yet among the files verified after the cut.
    EXPECT_GT(serverFiles.size(), checked);
    EXPECT_EQ(test::runGit(local, {"rev-parse", "HEAD"}).out.trimmed(), moved);
    // for-each-ref prints id, type and name of each reference, so equal text means equal
    // references on both sides.
    EXPECT_EQ(test::runGit(local, {"for-each-ref"}).out, test::runGit(source->path(), {"for-each-ref"}).out);
    EXPECT_EQ(test::runGit(local, {"fsck", "--full"}).exitCode, 0);
    hosting::CloneProgress done;
    ASSERT_TRUE(hosting::readCloneProgress(local + "/.clone_progress.json", &done, &why)) << why.toStdString();
    EXPECT_FALSE(done.cloneInProgress);
    EXPECT_EQ(done.cloneStart, cut.cloneStart);
    EXPECT_GT(done.lastUpdated, cut.lastUpdated);
}

TEST_F(SftpFixture, StalledCloneEndsWithinTheLimitAndResumes)
{
    packTheServerRepository();
    test::TcpRelay relay;
    ASSERT_TRUE(relay.start(server.port()));
    trustPort(relay.port());
    // Unlike Close, a stall leaves the connection open and sends no error, so it is the stall
    // limit that has to end the clone.
    relay.faultAfter(1024 * 1024, test::TcpRelay::Fault::Stall);
    // Long enough for a loaded machine's sshd to send the bytes before the stall.
    hosting::setSshStallLimit(std::chrono::seconds(2));
    const QString local = home.path() + "/stalled";
    EXPECT_FALSE(engine(local, {}, relay.port())->clone());
    // The limit is process-wide. It goes back up before the resume, which should not run under the
    // short one, and before other tests start.
    hosting::setSshStallLimit(std::chrono::seconds(30));
    relay.heal();
    ASSERT_TRUE(engine(local, {}, relay.port())->clone());
    EXPECT_EQ(test::runGit(local, {"fsck", "--full"}).exitCode, 0);
    EXPECT_EQ(test::runGit(local, {"for-each-ref"}).out, test::runGit(source->path(), {"for-each-ref"}).out);
}

// A cancelled clone whose progress file a newer run rewrote meanwhile leaves that file as the
// newer run wrote it; a second engine of this process cannot start into the folder before the
// first one's clone has returned.
TEST_F(SftpFixture, ACancelledCloneLeavesTheNewerRunsProgressFileAndHoldsItsFolderUntilItEnds)
{
    const QString local = home.path() + "/overtaken";
    const QByteArray newer = "{\"clone_in_progress\": true, \"written_by\": \"the newer run\"}";
    {
        auto first = engine(local);
        SftpCloneEngine* running = first.get();
        bool rewritten = false;
        // Acts once, at the third file or later. The file is rewritten before the cancel, so the
        // clone finds a record that is no longer its own when it ends.
        first->setProgressCallback([&](double, const std::string&, size_t files, std::uint64_t, std::uint64_t) {
            if (files < 3 || rewritten)
                return;
            rewritten = test::writeWholeFile(local + "/.clone_progress.json", newer);
            running->cancel();
        });
        std::vector<std::string> refused;
        auto second = engine(local);
        second->setMessageCallback([&](const std::string& text) { refused.push_back(text); });
        // Claiming the folder ahead of clone() produces the conflict without a second thread: the
        // first engine holds the folder although it has not started copying.
        ASSERT_TRUE(first->claimLocalFolder());
        EXPECT_FALSE(second->clone());
        EXPECT_EQ(refused, std::vector<std::string>{"Another clone into " + local.toStdString() + " has not ended yet."});
        // The first engine runs under the claim it already holds. It returns false because of the
        // cancel, not because the folder is taken.
        EXPECT_FALSE(first->clone());
        EXPECT_TRUE(rewritten);
    }
    EXPECT_EQ(test::readWholeFile(local + "/.clone_progress.json"), newer);
    ASSERT_TRUE(engine(local)->clone()) << "the folder is free once the cancelled clone has returned";
    EXPECT_EQ(test::runGit(local, {"fsck", "--full"}).exitCode, 0);
}

// A progress file that cannot be read is left as it is, and the clone goes on.
TEST_F(SftpFixture, UnreadableProgressFileIsLeftAlone)
{
    const QString local = home.folder(QStringLiteral("unreadable"));
    // The text breaks off after the opening brace, so it does not parse as JSON. Comparing it
    // afterwards shows that the clone neither replaced nor completed it.
    ASSERT_TRUE(test::writeWholeFile(local + "/.clone_progress.json", "{ cut"));
    ASSERT_TRUE(engine(local)->clone());
    EXPECT_EQ(test::readWholeFile(local + "/.clone_progress.json"), QByteArray("{ cut"));
}

TEST_F(SftpFixture, ChangedHostIsRefusedWithoutAskingAndAnUnknownOneIsAskedAbout)
{
    ASSERT_TRUE(test::sshKeygen(QStringLiteral("ed25519"), home.path() + "/other"));
    const QList<QByteArray> other = test::readWholeFile(home.path() + "/other.pub").split(' ');
    ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", QStringLiteral("[127.0.0.1]:%1 ").arg(server.port()).toUtf8() +
                                                               other[0] + ' ' + other[1] + '\n'));
    EXPECT_FALSE(engine(home.path() + "/changed")->clone());
    // A key that contradicts known_hosts is refused outright, with no choice left to the user.
    EXPECT_TRUE(prompts.shown.isEmpty());
    // With the file gone the host is unknown instead of changed.
    QFile::remove(ssh + "/known_hosts");
    EXPECT_FALSE(engine(home.path() + "/unknown")->clone()) << "an unanswered question refuses the host";
    // Counts over both attempts, so the single question belongs to the second one.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.first().title, QStringLiteral("Unknown SSH Host"));
}

// The clone runs on a worker; the question about an unknown host is asked on the GUI thread.
TEST_F(SftpFixture, UnknownHostIsAskedFromTheCloneWorkerOnTheGuiThread)
{
    QFile::remove(ssh + "/known_hosts");
    // No comes first and must not store the host, or the second round would not ask. Yes comes
    // second and writes the line that the last check reads.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(int(answer));
        prompts.shown.clear();
        prompts.answer(answer);
        auto made = engine(home.path() + QStringLiteral("/worker-%1").arg(int(answer)));
        // Polled while the worker still runs, so it has to be atomic. The plain result is read
        // only after the join, which makes the worker's write visible.
        std::atomic<bool> done{false};
        bool result = false;
        std::thread worker([&] {
            result = made->clone();
            done.store(true);
        });
        // This thread must keep processing events, because the question is asked here while the
        // worker waits for the answer. Going straight to join would leave both waiting for each
        // other.
        QDeadlineTimer deadline(60000);
        while (!done.load() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        worker.join();
        EXPECT_EQ(result, answer == QMessageBox::Yes);
        EXPECT_EQ(prompts.shown.size(), 1);
    }
    EXPECT_EQ(test::readWholeFile(ssh + "/known_hosts"), server.knownHostsLine() + '\n');
}

TEST_F(SftpFixture, ImportCopiesTheFolderFilesOnly)
{
    const QString remote = home.folder(QStringLiteral("export"));
    ASSERT_TRUE(test::writeWholeFile(remote + "/a.txt", "alpha"));
    ASSERT_TRUE(test::writeWholeFile(remote + "/b.bin", QByteArray(20000, 'b')));
    ASSERT_TRUE(QDir().mkpath(remote + "/sub"));
    ASSERT_TRUE(test::writeWholeFile(remote + "/sub/c.txt", "not copied"));
    const QString local = home.folder(QStringLiteral("import"));
    // Laid out like a command line: program, host, user, password, remote folder, local folder.
    // The 6 passed below is the number of entries.
    const std::vector<std::string> args{"sftp", "127.0.0.1", test::currentUserName().toStdString(), "",
                                        remote.toStdString(), local.toStdString()};
    // No password login here: the key pair in ~/.ssh with the password as pass phrase.
    EXPECT_EQ(hosting::importRepositoryOverSftp(6, args, server.port()), 0);
    EXPECT_EQ(test::readWholeFile(local + "/a.txt"), QByteArray("alpha"));
    EXPECT_EQ(test::readWholeFile(local + "/b.bin").size(), 20000);
    EXPECT_FALSE(QFileInfo::exists(local + "/sub"));
    EXPECT_EQ(QFile::permissions(local + "/a.txt") & (QFile::ReadGroup | QFile::ReadOther), 0);

    // Each variant changes one entry in a copy and leaves args valid for the last call. A remote
    // folder that does not exist gives 3, while a host that is not accepted or not given as an
    // address gives -1.
    std::vector<std::string> missing = args;
    missing[4] = (remote + "/nowhere").toStdString();
    EXPECT_EQ(hosting::importRepositoryOverSftp(6, missing, server.port()), 3);
    std::vector<std::string> named = args;
    named[1] = "localhost";
    EXPECT_EQ(hosting::importRepositoryOverSftp(6, named, server.port()), -1) << "a host name is not looked up";
    QFile::remove(ssh + "/known_hosts");
    EXPECT_EQ(hosting::importRepositoryOverSftp(6, args, server.port()), -1);
}

// The test account logs in by password, which the server offers beside keyboard-interactive;
// the import prints its lines as a command-line tool would.
TEST_F(SftpFixture, ImportLogsInByPasswordWhereKeyboardInteractiveIsOfferedToo)
{
    const QString user = test::passwordTestUser();
    if (user.isEmpty() || geteuid() != 0)
        GTEST_SKIP() << "no password test account (scripts/setup makes it when run as root)";
    // A second server beside the fixture's. It is started without any accepted key, so the login
    // has to succeed by password.
    test::SshServer passwords;
    test::SshServerOptions options;
    options.passwords = true;
    options.keyboardInteractive = true;
    ASSERT_TRUE(passwords.start(home.folder(QStringLiteral("sshd-passwords")), QByteArray(), options));
    // Replaces the fixture's entry, so from here on only the second server is known.
    ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts", passwords.knownHostsLine() + '\n'));
    // The account reads the folder as any other user would.
    QTemporaryDir shared;
    const QString remote = shared.path();
    ASSERT_TRUE(test::writeWholeFile(remote + "/a.txt", "alpha"));
    // QTemporaryDir makes a folder for its owner alone. Another account needs read permission to
    // list it and execute permission to enter it.
    QFile::setPermissions(remote, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                      QFile::ExeOther);
    QFile::setPermissions(remote + "/a.txt", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const QString local = home.folder(QStringLiteral("import"));
    const std::vector<std::string> args{"sftp", "127.0.0.1", user.toStdString(),
                                        test::passwordTestPassword().toStdString(), remote.toStdString(),
                                        local.toStdString()};
    ::testing::internal::CaptureStdout();
    // The result is kept and checked later, so that no failing check can return while standard
    // output is still being captured.
    const int result = hosting::importRepositoryOverSftp(6, args, passwords.port());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << printed;
    EXPECT_EQ(test::readWholeFile(local + "/a.txt"), QByteArray("alpha"));
    // The multiline option lets ^ and $ match at line breaks, so the 20 upper-case pairs, each
    // followed by a space, must fill a line by themselves.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Fingerprint: ([0-9A-F]{2} ){20}$"), QRegularExpression::MultilineOption)
                    .match(QString::fromStdString(printed))
                    .hasMatch())
        << printed;
    // Entries with a newline at both ends must be complete lines, while the others may stand
    // anywhere. The order of the lines is not checked.
    for (const char* line : {"\nAuthentication methods: ", "keyboard-interactive", "\n\tAuthentication by password succeeded.\n",
                             "\ndownloading regular file a.txt\n", "\nall done\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
}

TEST_F(SftpFixture, ImportCutMidFileLeavesTheEarlierLocalFileWhole)
{
    const QString remote = home.folder(QStringLiteral("export"));
    ASSERT_TRUE(test::writeWholeFile(remote + "/big.bin", QByteArray(4 * 1024 * 1024, 'n')));
    const QString local = home.folder(QStringLiteral("import"));
    ASSERT_TRUE(test::writeWholeFile(local + "/big.bin", "earlier version"));
    test::TcpRelay relay;
    ASSERT_TRUE(relay.start(server.port()));
    const QList<QByteArray> key = server.hostPublicKey().split(' ');
    // The import goes through the relay alone, so only the relay's port is listed, with the
    // server's key.
    ASSERT_TRUE(test::writeWholeFile(ssh + "/known_hosts",
                                     QStringLiteral("[127.0.0.1]:%1 ").arg(relay.port()).toUtf8() + key[0] + ' ' + key[1] + '\n'));
    // The file has 4 MiB, so the connection closes long before its end.
    relay.faultAfter(1024 * 1024, test::TcpRelay::Fault::Close);
    const std::vector<std::string> args{"sftp", "127.0.0.1", test::currentUserName().toStdString(), "",
                                        remote.toStdString(), local.toStdString()};
    EXPECT_EQ(hosting::importRepositoryOverSftp(6, args, relay.port()), 4);
    // The old content can survive only if the new bytes go elsewhere first and take this name once
    // they are complete.
    EXPECT_EQ(test::readWholeFile(local + "/big.bin"), QByteArray("earlier version"));
    // Hidden files are listed too, so a partial copy under a name with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(local).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"}) << "no partial copy is left";
}

// A packed server repository: its references arrive checked and its alternates stay behind;
// a forged packed-refs line refuses the clone and never takes the reference file's name.
TEST_F(SftpFixture, ReferencesArriveCheckedAndAlternatesStayBehind)
{
    ASSERT_EQ(test::runGit(source->path(), {"tag", "v1"}).exitCode, 0);
    ASSERT_EQ(test::runGit(source->path(), {"gc", "-q"}).exitCode, 0);
    const QString serverGit = source->path() + "/.git";
    // The second half of the test extends this file, so gc must really have written it.
    ASSERT_TRUE(QFileInfo::exists(serverGit + "/packed-refs"));
    const QString foreign = home.folder(QStringLiteral("foreign-objects"));
    // alternates names another object folder by a path of the server's machine. A clone that took
    // it over would depend on a folder outside itself.
    ASSERT_TRUE(test::writeWholeFile(serverGit + "/objects/info/alternates", foreign.toUtf8() + '\n'));

    const QString local = home.path() + "/packed";
    ASSERT_TRUE(engine(local)->clone());
    EXPECT_FALSE(QFileInfo::exists(local + "/.git/objects/info/alternates"));
    // packed-refs arrives under this name before it takes its own, and neither a finished nor a
    // refused clone may leave it behind.
    EXPECT_FALSE(QFileInfo::exists(local + "/.git/packed-refs.sftp-new"));
    EXPECT_EQ(test::runGit(local, {"for-each-ref"}).out, test::runGit(source->path(), {"for-each-ref"}).out);
    EXPECT_EQ(test::runGit(local, {"fsck", "--full"}).exitCode, 0);

    QByteArray forged = test::readWholeFile(serverGit + "/packed-refs");
    // The forty letters have the form of an object id, so the reference's name is what is wrong
    // with the line: from refs/heads two steps up lead to .git, and the path ends at .git/config.
    forged += QByteArray(40, 'a') + " refs/heads/../../config\n";
    ASSERT_TRUE(test::writeWholeFile(serverGit + "/packed-refs", forged));
    const QString second = home.path() + "/forged";
    auto refused = engine(second);
    std::vector<std::string> messages;
    refused->setMessageCallback([&](const std::string& text) { messages.push_back(text); });
    EXPECT_FALSE(refused->clone());
    ASSERT_FALSE(messages.empty());
    // The reason must be the last message, and it has to point to the line of packed-refs that was
    // refused.
    EXPECT_NE(messages.back().find("packed-refs line "), std::string::npos) << messages.back();
    EXPECT_FALSE(QFileInfo::exists(second + "/.git/packed-refs"));
    EXPECT_FALSE(QFileInfo::exists(second + "/.git/packed-refs.sftp-new"));
}

// A commit lands on the server while the clone, through the relay, copies the objects: its
// references were staged before the objects were listed, so the clone ends with the history
// they name, whole; the next clone brings the new commit.
TEST_F(SftpFixture, ACommitOnTheServerDuringTheCopyLeavesNoReferenceWithoutItsObjects)
{
    packTheServerRepository();
    const QString before = source->head();
    test::TcpRelay relay;
    ASSERT_TRUE(relay.start(server.port()));
    trustPort(relay.port());
    const QString local = home.path() + "/raced";
    auto raced = engine(local, {}, relay.port());
    bool pushed = false;
    // Waits for the first report of 100 percent on an object file, when copying the objects has
    // begun and the references are already staged. The flag keeps it to one commit, and the check
    // after the clone makes sure that the commit really fell into it.
    raced->setProgressCallback([&](double percent, const std::string& file, size_t, std::uint64_t, std::uint64_t) {
        if (pushed || percent < 100 || file.find("/objects/") == std::string::npos)
            return;
        pushed = true;
        source->file(QStringLiteral("pushed.txt"), "during the clone").commitAll(QStringLiteral("pushed"));
    });
    ASSERT_TRUE(raced->clone());
    ASSERT_TRUE(pushed);
    // Connectivity is what the race could break: a reference would name a commit whose objects
    // were not there when the server was listed.
    const test::GitOutput fsck = test::runGit(local, {"fsck", "--full", "--connectivity-only"});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.err.toStdString();
    // The clone stays at the commit from before the race, even though the server has moved on by
    // now.
    EXPECT_EQ(test::runGit(local, {"rev-parse", "HEAD"}).out.trimmed(), before);

    // Clones into the finished folder once more, which brings it up to the server's new commit.
    ASSERT_TRUE(engine(local, {}, relay.port())->clone());
    EXPECT_EQ(test::runGit(local, {"rev-parse", "HEAD"}).out.trimmed(), source->head());
    EXPECT_EQ(test::runGit(local, {"fsck", "--full"}).exitCode, 0);
}

// An object that a reference's history needs is not on the server: the clone fails, says what
// is missing, and no reference takes its name.
TEST_F(SftpFixture, AReferenceWhoseHistoryIsIncompleteFailsTheCloneWithItsReason)
{
    source->file(QStringLiteral("lost.txt"), "a blob the server lost").commitAll(QStringLiteral("lost"));
    const QString blob = test::runGit(source->path(), {"rev-parse", "HEAD:lost.txt"}).out.trimmed();
    ASSERT_EQ(blob.size(), 40);
    // A loose object lies in a folder named by the first 2 digits of its id, in a file named by
    // the other 38. Only the blob is removed; the commit and its tree stay, so the gap shows only
    // when the history is followed down to the file.
    ASSERT_TRUE(QFile::remove(source->path() + "/.git/objects/" + blob.left(2) + "/" + blob.mid(2)));

    const QString local = home.path() + "/incomplete";
    auto refused = engine(local);
    std::vector<std::string> messages;
    refused->setMessageCallback([&](const std::string& text) { messages.push_back(text); });
    EXPECT_FALSE(refused->clone());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("Clone incomplete: ", 0), 0u) << messages.back();
    // The message must name the kind and the full id of the missing object, not just report a
    // failure.
    EXPECT_NE(messages.back().find("blob " + blob.toStdString() + " is missing"), std::string::npos) << messages.back();
    // Objects may have been copied by then, but with no reference in place git shows no branch
    // that leads to the missing blob.
    EXPECT_EQ(test::runGit(local, {"for-each-ref"}).out, QString());
}

} // namespace
