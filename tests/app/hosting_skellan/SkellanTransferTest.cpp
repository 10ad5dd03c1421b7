// The staged Skellan pull and push against a TLS server backed by a bare repository: a round
// trip, every fault that ends a transfer incomplete with its resume, and the refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "FileContents.h"
#include "Log.h"
#include "LogHistory.h"
#include "ObjectFileVerifier.h"
#include "PushProgressWindow.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SkellanFake.h"
#include "SkellanInventory.h"
#include "SkellanLock.h"
#include "SkellanPullSteps.h"
#include "SkellanPushSteps.h"
#include "SkellanTransfer.h"
#include "TempHome.h"
#include "TestCa.h"

namespace {

using namespace brantel::hosting;
using brantel::test::RepoBuilder;
using brantel::test::runGit;
using ::testing::HasSubstr;

// One value serves the client settings, the fake server and the directly built pushers, and it is
// the text keyLogged searches for, so a leak through any of them looks the same in the log.
constexpr char apiKey[] = "skellan-key-5e1d";

// A non-zero exit is recorded as a test failure but does not stop the test. The output comes back
// trimmed, so a commit id compares directly. Checks that expect git to fail, or that look at its
// exit code themselves, call runGit instead.
QString git(const QString& folder, const QStringList& arguments)
{
    const brantel::test::GitOutput run = runGit(folder, arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments.join(' ').toStdString() << ": " << run.err.toStdString();
    return run.out.trimmed();
}

// The seed is fixed, so equal sizes give equal bytes on each run. Random bytes hardly compress,
// which keeps the git object about as large as the size asked for; the cuts and chunk edges in the
// tests rely on that.
QByteArray randomBytes(int size)
{
    QRandomGenerator random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Whether any line the engine log's channels still hold names the key.
bool keyLogged()
{
    for (int type = 0; type <= 4; ++type) {
        Vantorel::LogHistory* history = Vantorel::Log::getHistory(type);
        // A type without a history gives a null pointer, which the loop condition skips. Entries
        // without text are passed over by the null check before strstr.
        for (int i = 0; history && i < 100; ++i) {
            const Vantorel::Str line = history->getEntry(i);
            if (line.c_str() && std::strstr(line.c_str(), apiKey))
                return true;
        }
    }
    return false;
}

// What a failed transfer must leave as it was.
struct WorkState {
    // head is the commit of the branch asked for, not the symbolic HEAD; index holds the staged
    // modes and blob ids. Comparing all three catches a moved branch, a touched file and a changed
    // index separately.
    QString head, status, index;
    bool operator==(const WorkState&) const = default;
};

// Each test gets its own home folder, TLS server and source repository. The window of the last
// transfer stays in a member, so a test can read its log and status after the transfer object is
// gone.
class SkellanTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::loadSettingsStores();
        ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
        ca.trustInClients();
        // The key goes into two settings documents, integrations and servers, with the same value
        // the fake was built with.
        brantel::integrationsDocument.getVar("skellan")->get("api_key")->setString(apiKey);
        brantel::serversDocument.getVar("skellan")->get("api_key")->setString(apiKey);
        // The server has to listen before its URL is taken apart; api and repoPath then address it
        // in each transfer of the test.
        ASSERT_TRUE(fake.listen());
        ASSERT_TRUE(parseSkellanUrl(fake.remoteUrl(), api, repoPath));

        // main: one, two, three, the merge of side, a binary file, four; and feature/login.
        local.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n").commitAll("two");
        local.branch("side").checkout("side").file("s.txt", "side\n").commitAll("side");
        local.checkout("main").file("b.txt", "b\n").commitAll("three");
        local.git({"merge", "-q", "--no-ff", "side", "-m", "merge side"});
        local.file("blob.bin", randomBytes(40000)).commitAll("binary");
        local.file("c.txt", "c\n").commitAll("four");
        local.branch("feature/login").checkout("feature/login").file("login.txt", "l\n").commitAll("login");
        local.checkout("main");
        // The side commit stays reachable through the merge alone, so a transfer that followed
        // first parents only would leave a gap that fsck reports.
        local.git({"branch", "-D", "side"});
        // After this the source's objects lie in a pack, so pushes from it cover pack files as
        // well as loose objects added later.
        local.git({"gc", "-q"});
    }
    // The chunk size is a process-wide setting. Resetting it here also covers tests that a failed
    // ASSERT ends early; 0 brings back the default size.
    void TearDown() override { setSkellanChunkSizeForTests(0); }

    // A fresh server whose main is at `commit`: packed up to its parent, the last commit loose.
    void serveAt(const QString& commit)
    {
        // Rows of one test call this repeatedly, so the old server goes first; otherwise objects
        // from an earlier row would leave the next transfer with nothing to send.
        QDir(bare).removeRecursively();
        git(home.path(), {"init", "-q", "--bare", bare});
        git(local.path(), {"push", "-q", bare, commit + "~1:refs/heads/main"});
        // The gc sits between the two pushes on purpose: what came first is packed, and the small
        // second push is unpacked by git into loose files. One server thus offers both kinds of
        // object file to the faults.
        git(bare, {"gc", "-q"});
        git(local.path(), {"push", "-q", bare, commit + ":refs/heads/main"});
    }
    // A clone of main two commits behind, holding only that history, with an untracked file.
    QString cloneBehind(const QString& name)
    {
        const QString folder = home.path() + "/" + name;
        // clone --branch needs a branch name, so main~2 gets a temporary one. Counting back from
        // "four" over "binary", main~2 is the merge, so the clone lacks blob.bin and c.txt.
        local.git({"branch", "-f", "behind", "main~2"});
        // --no-local makes git send only reachable objects. A plain clone of a local path takes
        // over the whole object store, and the pull would then find the new objects already there.
        git(home.path(), {"clone", "-q", "--no-local", "--single-branch", "--no-tags", "--branch", "behind",
                          local.path(), folder});
        local.git({"branch", "-D", "behind"});
        // The clone's branch is given the name main by creating it at the same commit and dropping
        // the old name. Without the remote, no remote-tracking refs are left either.
        git(folder, {"checkout", "-q", "-b", "main"});
        git(folder, {"branch", "-q", "-D", "behind"});
        git(folder, {"remote", "remove", "origin"});
        writeFile(folder + "/scratch.txt", "mine\n");
        return folder;
    }
    // The parent folders are created as needed and an existing file is replaced. ASSERT_TRUE needs
    // a void function and returns from this helper only, so the calling test goes on after a
    // failure.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    bool pull(const QString& folder, const QString& branch = "main") { return run(folder, branch, false); }
    bool push(const QString& branch = "main") { return run(local.path(), branch, true); }
    bool run(const QString& folder, const QString& branch, bool pushing)
    {
        // A new window for each transfer means logText() and statusText() describe the latest one
        // alone. It is created before the transfer, which keeps a reference to it.
        window = std::make_unique<PushProgressWindow>();
        SkellanTransfer transfer(*window);
        const SkellanTransfer::Target target{folder, api, repoPath, branch};
        return pushing ? transfer.push(target) : transfer.pull(target);
    }
    // Clicks Cancel, answered Yes, as soon as the fake holds a stalled request.
    void cancelWhenStalled(const QByteArray& path)
    {
        // The flag is shared so that it survives copies of the callback. The callback stays
        // installed during the resume, which requests the same path again; without the flag the
        // resume would be canceled too.
        auto asked = std::make_shared<bool>(false);
        fake.faults.beforeAnswer = [this, path, asked](const QByteArray& received) {
            if (received != path || *asked)
                return;
            *asked = true;
            // The answer is scripted before the click, because the click is what raises the
            // question.
            prompts.answer(int(QMessageBox::Yes));
            // The callback runs before the fake answers, so the click is put off by 20 ms to let
            // the request reach its stall. With the window as context, the timer is dropped if the
            // window is destroyed first.
            QTimer::singleShot(20, window.get(), [this] {
                canceledAt.start();
                window->cancelButton()->click();
            });
        };
    }
    // How long the transfer took to end after Cancel, told on the test's output.
    void reportCancel()
    {
        // Rows without a Cancel leave the timer invalid and print nothing; invalidating it after
        // use keeps a time from showing up in the next row.
        if (!canceledAt.isValid())
            return;
        std::printf("the transfer ended %lld ms after Cancel\n", static_cast<long long>(canceledAt.elapsed()));
        canceledAt.invalidate();
    }

    WorkState state(const QString& folder, const QString& branch = "main")
    {
        // The full ref name avoids a mix-up with a tag of the same name. With
        // --untracked-files=all, files inside untracked folders are listed one by one, so an added
        // file there changes the state too.
        return {git(folder, {"rev-parse", "refs/heads/" + branch}),
                git(folder, {"status", "--porcelain=v2", "--untracked-files=all"}), git(folder, {"ls-files", "-s"})};
    }
    // Every object file verifies, nothing else lies in objects/, git can lock the branch.
    void expectSound(const QString& folder, const QString& branch = "main")
    {
        // Loose objects and packs are checked against their own content. Whatever is not a
        // transferable path must lie under info/ or pack/, so a temporary file dropped elsewhere
        // in objects/ fails the check.
        const QString objects = folder + "/.git/objects";
        QDirIterator files(objects, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString relative = QDir(objects).relativeFilePath(files.next());
            if (isTransferableObjectPath(relative))
                EXPECT_TRUE(ObjectFileVerifier::verify(objects + "/" + relative, relative)) << relative.toStdString();
            else
                EXPECT_TRUE(relative.startsWith("info/") || relative.startsWith("pack/")) << relative.toStdString();
        }
        QDirIterator locks(folder + "/.git/refs/heads", {"*.lock"}, QDir::Files, QDirIterator::Subdirectories);
        // The message after << is evaluated only on failure, so next() is not called on an
        // iterator without entries.
        EXPECT_FALSE(locks.hasNext()) << locks.next().toStdString();
        const QString head = git(folder, {"rev-parse", "refs/heads/" + branch});
        // Old and new value are the same commit, so this changes nothing, yet git must take the
        // branch's lock to do it. A lock left behind by a transfer makes it fail.
        EXPECT_EQ(runGit(folder, {"update-ref", "refs/heads/" + branch, head, head}).exitCode, 0);
    }
    // expectSound looks at files one by one; fsck also follows the links between commits, trees
    // and blobs and so finds an object that never arrived.
    void expectFsckClean(const QString& folder)
    {
        const brantel::test::GitOutput fsck = runGit(folder, {"fsck", "--full", "--no-dangling"});
        EXPECT_EQ(fsck.exitCode, 0) << fsck.out.toStdString() << fsck.err.toStdString();
    }
    QString recordedKind(const QString& folder, const QString& branch = "main")
    {
        return recordKind(readSkellanRecord(folder, branch));
    }

    // Members are built in this order and destroyed in reverse. home comes first because the CA,
    // the bare path, the fake and the source repository take their folders from it, and ca and
    // bare must exist before fake.
    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::TestCa ca{home.folder("ca")};
    QString bare = home.path() + "/server.git";
    brantel::test::SkellanFake fake{ca.serverConfiguration(), bare, apiKey};
    RepoBuilder local{home.folder("local")};
    QString api, repoPath;
    std::unique_ptr<PushProgressWindow> window;
    QElapsedTimer canceledAt;
};

TEST_F(SkellanTransferTest, PushesAFixtureThenPullsItIntoAClone)
{
    // The server starts without any branch, so these pushes create main and feature/login rather
    // than advance them.
    git(home.path(), {"init", "-q", "--bare", bare});
    // The status is sampled while the session's last request is being handled: the window must not
    // report completion before the server has ended the session.
    QString statusAtEnd;
    fake.faults.beforeAnswer = [&](const QByteArray& path) {
        if (path == "/api/push/end")
            statusAtEnd = window->statusText();
    };
    ASSERT_TRUE(push("main")) << window->logText().toStdString();
    EXPECT_THAT(statusAtEnd.toStdString(), ::testing::Not(HasSubstr("Push Complete")));
    EXPECT_EQ(window->statusText(), "Status: Push Complete");
    ASSERT_TRUE(push("feature/login")) << window->logText().toStdString();
    expectFsckClean(bare);
    EXPECT_EQ(fake.branchCommit("main"), local.head());
    EXPECT_EQ(fake.branchCommit("feature/login"), local.git({"rev-parse", "feature/login"}));
    // The lists hold session ids, so equality means that the sessions started were the ones ended,
    // in the same order.
    EXPECT_EQ(fake.endedSessions, fake.startedSessions);

    const QString clone = cloneBehind("clone");
    ASSERT_NE(git(clone, {"rev-parse", "main"}), local.head());
    // This guards the test itself: if the clone already held the head commit, the pull below would
    // prove nothing.
    EXPECT_NE(runGit(clone, {"cat-file", "-e", local.head()}).exitCode, 0) << "the clone lacks the new objects";
    ASSERT_TRUE(pull(clone)) << window->logText().toStdString();
    // A pull finishes with the same status text as a push.
    EXPECT_EQ(window->statusText(), "Status: Push Complete");
    // This branch does not exist in the clone yet. The pull has to create it while HEAD and the
    // checked-out files stay on main, which the checks below confirm.
    ASSERT_TRUE(pull(clone, "feature/login")) << window->logText().toStdString();
    expectFsckClean(clone);
    EXPECT_EQ(git(clone, {"rev-parse", "main"}), local.head());
    EXPECT_EQ(git(clone, {"rev-parse", "feature/login"}), local.git({"rev-parse", "feature/login"}));
    EXPECT_EQ(git(clone, {"symbolic-ref", "HEAD"}), "refs/heads/main");
    EXPECT_EQ(git(clone, {"status", "--porcelain"}), "?? scratch.txt") << "checked out, clean, the own file kept";
    EXPECT_THAT(git(clone, {"reflog", "-1", "main"}).toStdString(), HasSubstr("from Skellan"));
    expectSound(clone);
    EXPECT_TRUE(readSkellanRecord(clone, "main").isEmpty());

    // By now pushes and pulls have both run, so the search covers what either direction wrote to
    // the log.
    EXPECT_FALSE(keyLogged());

    // Both sides equal: nothing more to push.
    EXPECT_FALSE(push("main"));
    EXPECT_THAT(window->logText().toStdString(), HasSubstr("Already up to date."));
}

TEST_F(SkellanTransferTest, PullFaultsEndIncompleteAndResumeFromTheStagedBytes)
{
    serveAt(local.head());
    // c.txt arrives with the last commit, the one serveAt leaves loose, so its blob can be
    // corrupted as a file of its own. An id "ab12…" becomes the path "ab/12…".
    const QString blob = git(local.path(), {"rev-parse", "main:c.txt"});
    const QString looseBlob = blob.left(2) + "/" + blob.mid(2);
    // fault is armed before the first pull and lift runs before the resume. An empty lift means
    // that the resume goes ahead without anything being switched off.
    struct Row {
        const char* name;
        std::function<void()> fault, lift;
        const char* stagedFile; // whose staged size the resume's first range starts from
    };
    const Row rows[] = {
        {"a cut in a pack body", [&] { fake.faults.cutDownloadAfter = 3000, fake.faults.cutDownloadPrefix = "pack/"; },
         [] {}, "pack"},
        {"200 to a Range", [&] { fake.faults.ignoreRange = true; }, [&] { fake.faults.ignoreRange = false; }, nullptr},
        {"a corrupt loose object", [&] { fake.faults.corruptObject = looseBlob; },
         [&] { fake.faults.corruptObject.clear(); }, nullptr},
        {"500 on /api/objects", [&] { fake.faults.objectsFail = true; }, [&] { fake.faults.objectsFail = false; }, nullptr},
        {"a stall with Cancel", [&] { fake.faults.stallDownload = true, cancelWhenStalled("/api/pull/object"); },
         [] {}, nullptr},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row works in a folder of its own, so nothing staged by one row can help the next.
        const QString clone = cloneBehind(QStringLiteral("clone%1").arg(index++));
        const WorkState before = state(clone);
        row.fault();
        EXPECT_FALSE(pull(clone));
        reportCancel();
        EXPECT_TRUE(window->isFinished());
        // However far the download got, the branch, the index and the files are still the old
        // ones; the received bytes may show only in the staging folder.
        EXPECT_EQ(state(clone), before);
        expectSound(clone);
        // The record is read before the resume because a successful pull removes it, and its
        // session id is needed for the log check below.
        const QJsonObject record = readSkellanRecord(clone, "main");
        ASSERT_EQ(recordKind(record), "pull") << window->logText().toStdString();
        qint64 staged = 0;
        if (row.stagedFile) {
            QDirIterator files(skellanStagingFolder(clone), {"*." + QString(row.stagedFile)}, QDir::Files,
                               QDirIterator::Subdirectories);
            ASSERT_TRUE(files.hasNext());
            staged = QFileInfo(files.next()).size();
            EXPECT_GT(staged, 0);
        }

        row.lift();
        // Requests of the failed pull are dropped, so the search below can match only a range
        // asked for by the resume.
        fake.ranges.clear();
        brantel::test::InfoLogCapture log;
        ASSERT_TRUE(pull(clone)) << window->logText().toStdString();
        EXPECT_EQ(log.count("Resuming pull session " + record.value("session_id").toString() + "\n"), 1);
        if (row.stagedFile) {
            bool resumedThere = false;
            // The dash after the number makes the match exact: with 3000 bytes staged,
            // "bytes=3000-" matches a request that starts there, but not one starting at 30001. A
            // resume from 0 would not match either.
            for (const QByteArray& range : fake.ranges)
                resumedThere = resumedThere || range.startsWith("bytes=" + QByteArray::number(staged) + "-");
            EXPECT_TRUE(resumedThere) << "the resume asks from the staged size";
        }
        expectFsckClean(clone);
        expectSound(clone);
        EXPECT_EQ(git(clone, {"rev-parse", "main"}), local.head());
        EXPECT_EQ(git(clone, {"status", "--porcelain"}), "?? scratch.txt");
        EXPECT_TRUE(readSkellanRecord(clone, "main").isEmpty());
        // The callback for Cancel would otherwise still be called in later rows.
        fake.faults.beforeAnswer = nullptr;
    }
}

TEST_F(SkellanTransferTest, PullRefusalsChangeNothing)
{
    serveAt(local.head());
    struct Row {
        const char* name;
        std::function<void(const QString& clone)> arrange;
        const char* said;
        // A record that stays, as after the untracked file in the way, keeps the transfer
        // resumable; an empty string means that the refusal left nothing to resume.
        const char* recordAfter; // the record's kind afterwards; "" when none is left
    };
    const Row rows[] = {
        {"the server branch moved before a resume",
         [&](const QString& clone) {
             // The failed first pull leaves a record bound to the old server commit. commit-tree
             // then makes a child of main without moving the local branch, and pushing it advances
             // the server alone, so the second pull meets a session that no longer fits.
             fake.faults.objectsFail = true;
             EXPECT_FALSE(pull(clone));
             fake.faults.objectsFail = false;
             const QString moved = git(local.path(), {"commit-tree", "main^{tree}", "-p", "main", "-m", "moved"});
             git(local.path(), {"push", "-q", bare, moved + ":refs/heads/main"});
         },
         "the server's branch moved", ""},
        {"a local commit missing on the server",
         [&](const QString& clone) {
             // The clone's extra commit is unknown to the server, so its main is no ancestor of
             // the server's main and moving it there would lose the commit.
             writeFile(clone + "/x.txt", "x\n");
             git(clone, {"add", "x.txt"});
             git(clone, {"commit", "-q", "-m", "only here"});
         },
         "not a fast-forward", ""},
        {"an untracked file in the way", [&](const QString& clone) { writeFile(clone + "/c.txt", "mine, not theirs\n"); },
         "checked out", "pull"},
        {"git's own lock", [&](const QString& clone) { writeFile(clone + "/.git/refs/heads/main.lock", ""); },
         "main.lock", ""},
        {"a push's record",
         [&](const QString& clone) {
             // The record is of the other kind: a pull must neither take over nor delete the
             // session of an unfinished push.
             writeSkellanRecord(clone, "main", QJsonObject{{"client_id", "c"}, {"kind", "push"}, {"session_id", "p1"}});
         },
         "unfinished Skellan push", "push"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString clone = cloneBehind(QStringLiteral("refused%1").arg(index++));
        row.arrange(clone);
        // The server commit and the state are taken after arrange, since arranging may itself move
        // the server, commit in the clone or add files.
        const QString server = fake.branchCommit("main");
        const WorkState before = state(clone);
        EXPECT_FALSE(pull(clone));
        EXPECT_THAT(window->logText().toStdString(), HasSubstr(row.said));
        EXPECT_EQ(state(clone), before);
        EXPECT_EQ(fake.branchCommit("main"), server);
        EXPECT_EQ(recordedKind(clone), row.recordAfter);
        if (QFileInfo::exists(clone + "/.git/refs/heads/main.lock")) {
            // The lock was created empty, so a size of 0 shows that the refused pull neither wrote
            // to it nor put its own in its place. It is removed afterwards because expectSound
            // accepts no lock and needs to take one.
            EXPECT_EQ(QFileInfo(clone + "/.git/refs/heads/main.lock").size(), 0) << "git's lock is left as it was";
            QFile::remove(clone + "/.git/refs/heads/main.lock");
        }
        expectSound(clone);
    }
}

TEST_F(SkellanTransferTest, PushFaultsEndIncompleteAndResumeTheSameSession)
{
    // A changed tracked file and an untracked one are present throughout. A push sends commits, so
    // both must come out of failure and resume as they were.
    writeFile(local.path() + "/a.txt", "dirty\n");
    writeFile(local.path() + "/untracked.txt", "u\n");
    struct Row {
        const char* name;
        std::function<void()> fault, lift;
    };
    const Row rows[] = {
        {"a cut in a chunk",
         [&] {
             // The cut after 1000 bytes falls inside a 4096-byte chunk, so the server sees the
             // beginning of a request and not its end. Passing -1 takes the cut away again.
             setSkellanChunkSizeForTests(4096);
             fake.http().cutRequestAfter("POST", "/api/push/object", 1000);
         },
         [&] { fake.http().cutRequestAfter("POST", "/api/push/object", -1); }},
        {"an error reply to a chunk", [&] { fake.faults.errorOnChunk = fake.uploadChunks + 2; }, [] {}},
        {"500 on /api/objects", [&] { fake.faults.objectsFail = true; }, [&] { fake.faults.objectsFail = false; }},
        {"a stall with Cancel", [&] { fake.faults.stallUpload = true, cancelWhenStalled("/api/push/object"); }, [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The server is rebuilt two commits behind before each row, because the previous row's
        // resume brought it up to date.
        serveAt(local.head() + "~2");
        const QString server = fake.branchCommit("main");
        // The count is taken before the failing push. That push opens one session, so started + 1
        // after the resume shows that the resume used the same one.
        const int started = fake.startedSessions.size();
        const WorkState before = state(local.path());
        row.fault();
        EXPECT_FALSE(push());
        reportCancel();
        EXPECT_TRUE(window->isFinished());
        EXPECT_EQ(state(local.path()), before);
        EXPECT_EQ(fake.branchCommit("main"), server);
        EXPECT_EQ(recordedKind(local.path()), "push") << window->logText().toStdString();
        expectSound(local.path());

        row.lift();
        ASSERT_TRUE(push()) << window->logText().toStdString();
        ASSERT_EQ(fake.startedSessions.size(), started + 1) << "the resume asks for no new session";
        EXPECT_EQ(fake.endedSessions.last(), fake.startedSessions.last());
        EXPECT_EQ(fake.branchCommit("main"), local.head());
        expectFsckClean(bare);
        // The comparison runs again after the successful push: success must leave the local
        // branch, index and files alone just as failure does.
        EXPECT_EQ(state(local.path()), before);
        EXPECT_TRUE(readSkellanRecord(local.path(), "main").isEmpty());
        // The size goes back only now, so the resume still cuts files into the same chunks as the
        // interrupted push.
        setSkellanChunkSizeForTests(0);
        fake.faults.beforeAnswer = nullptr;
    }
}

TEST_F(SkellanTransferTest, PushRefusalsLeaveTheServerBranch)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        const char* said;
        const char* recordAfter;
        // Set where the branch moves while push() runs. The commit to expect is then not the one
        // read before the push but the one moveServer stored in moved.
        bool movesDuringThePush = false;
    };
    QString moved;
    // The new commit is a sibling of main~1: it has the same tree and the same parent, main~2, but
    // is not in main's history. Local main therefore cannot fast-forward the server any more.
    // commit-tree leaves the local branches where they are.
    const auto moveServer = [&] {
        moved = git(local.path(), {"commit-tree", "main~1^{tree}", "-p", "main~2", "-m", "moved"});
        git(local.path(), {"push", "-q", "-f", bare, moved + ":refs/heads/main"});
    };
    const Row rows[] = {
        {"the server branch moved before a resume",
         [&] {
             fake.faults.objectsFail = true;
             EXPECT_FALSE(push());
             fake.faults.objectsFail = false;
             moveServer();
         },
         "the server's branch moved", ""},
        {"the server branch moved between two requests",
         [&] {
             // The counter lives in the stored callback and rises only for the listing path. The
             // first listing still sees the old branch; the move happens just before the second is
             // answered, and == 2 keeps a later listing from moving it again.
             fake.faults.beforeAnswer = [&, listings = 0](const QByteArray& path) mutable {
                 if (path == "/api/objects" && ++listings == 2)
                     moveServer();
             };
         },
         "the server's branch moved", "", true},
        {"local behind",
         [&] {
             // The server gets a child of local main, so the local branch has nothing to add and
             // is the one that is behind.
             const QString ahead = git(local.path(), {"commit-tree", "main^{tree}", "-p", "main", "-m", "ahead"});
             git(local.path(), {"push", "-q", "-f", bare, ahead + ":refs/heads/main"});
         },
         "pull first", ""},
        {"git's own lock", [&] { writeFile(local.path() + "/.git/refs/heads/main.lock", ""); }, "main.lock", ""},
        {"a pull's record",
         [&] {
             writeSkellanRecord(local.path(), "main",
                                QJsonObject{{"client_id", "c"}, {"kind", "pull"}, {"session_id", "p1"}});
         },
         "unfinished Skellan pull", "pull"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        serveAt(local.head() + "~2");
        // The counts are taken before arrange, because the first row already opens a session
        // there. Opened once and ended once gives 1 and 1; a row refused before any session gives
        // 0 and 0.
        const int ended = fake.endedSessions.size(), started = fake.startedSessions.size();
        row.arrange();
        const QString server = fake.branchCommit("main");
        const WorkState before = state(local.path());
        EXPECT_FALSE(push());
        EXPECT_THAT(window->logText().toStdString(), HasSubstr(row.said));
        EXPECT_EQ(fake.branchCommit("main"), row.movesDuringThePush ? moved : server) << "the push set nothing";
        EXPECT_EQ(state(local.path()), before);
        EXPECT_EQ(recordedKind(local.path()), row.recordAfter);
        // A session that was open is ended.
        EXPECT_EQ(fake.startedSessions.size() - started, fake.endedSessions.size() - ended);
        fake.faults.beforeAnswer = nullptr;
        // Rows share the local repository, so an arranged lock or record would decide the next
        // row's outcome. The lock also has to go before expectSound, which treats any lock as left
        // over.
        QFile::remove(local.path() + "/.git/refs/heads/main.lock");
        removeSkellanRecord(local.path(), "main");
        expectSound(local.path());
    }
}

// A partial pack list left staged by an earlier pull is not continued against the server's
// newer one: a file not named by its content is fetched whole.
TEST_F(SkellanTransferTest, AStalePartialPackListIsFetchedWhole)
{
    serveAt(local.head());
    // This writes objects/info/packs on the server, the list that the pull is to fetch.
    git(bare, {"update-server-info"});
    const QByteArray served = brantel::test::readWholeFile(bare + "/objects/info/packs");
    ASSERT_GT(served.size(), 10);
    const QString clone = cloneBehind(QStringLiteral("stale"));
    // The staged text breaks off inside ".pack" and names a different pack. Continuing from its
    // size would join the old name to the tail of the new list; the comparison byte for byte below
    // would show that mixture.
    writeFile(skellanStagingFolder(clone) + "/info/packs", "P pack-0000000000000000000000000000000000000000.pa");
    ASSERT_TRUE(pull(clone)) << window->logText().toStdString();
    EXPECT_EQ(brantel::test::readWholeFile(clone + "/.git/objects/info/packs"), served);
    expectFsckClean(clone);
}

// A server that stalls at any step of a push, the session's end after a refusal included: closing
// the window asks to cancel, Yes ends the transfer and the window closes; left alone, the end after
// a refusal stops at its time limit.
TEST_F(SkellanTransferTest, CancelAndCloseEndAPushThatStallsAtEveryStep)
{
    const auto moveServerOnSecondListing = [&] {
        fake.faults.beforeAnswer = [&, listings = 0](const QByteArray& path) mutable {
            if (path == "/api/objects" && ++listings == 2) {
                const QString moved = git(local.path(), {"commit-tree", "main~1^{tree}", "-p", "main~2", "-m", "moved"});
                git(local.path(), {"push", "-q", "-f", bare, moved + ":refs/heads/main"});
            }
        };
    };
    struct Row {
        const char* name;
        QByteArray stalls;
        // The defaults let the plain rows give just a name and a path.
        bool refusal = false; // the branch moves on the server: the objects step refuses
        bool closes = true;   // false: nobody acts, the time limit ends the wait
    };
    const Row rows[] = {
        {"the session's start", "/api/push/start"},
        {"the object listing", "/api/objects"},
        {"an object upload", "/api/push/object"},
        {"the reference", "/api/push/ref"},
        {"the release", "/api/push/end"},
        {"the end after a refusal, closed", "/api/push/end", true},
        {"the end after a refusal, left alone", "/api/push/end", true, false},
    };
    // The short limit lets the row that nobody cancels end by itself after 300 ms.
    setSkellanRefusalReleaseLimit(std::chrono::milliseconds(300));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        serveAt(local.head() + "~2");
        // A failed push can leave a record, and a resume asks for no new session. Without this
        // removal, the row that waits for the session's start might never see that request.
        removeSkellanRecord(local.path(), "main");
        if (row.refusal)
            moveServerOnSecondListing();
        fake.faults.stallPath = row.stalls;
        // The window is built here rather than in run(), because the handler below must be
        // connected to it before the transfer starts.
        window = std::make_unique<PushProgressWindow>();
        window->show();
        bool asked = false;
        if (row.closes) {
            // The window is the context object, so the connection ends when the next row replaces
            // it. The lambda refers to this row's local variables and must not outlive them for
            // long.
            QObject::connect(&fake.http(), &brantel::test::HttpFake::requestReceived, window.get(), [&] {
                if (asked || fake.http().requests().last().path != row.stalls)
                    return;
                asked = true;
                prompts.answer(int(QMessageBox::Yes));
                // Closing is put off so that the request handler can return first. The cast
                // reaches QWidget's close(), which sends the close event that a user's click on
                // the window's close button would.
                QTimer::singleShot(20, window.get(), [&] { static_cast<QWidget*>(window.get())->close(); });
            });
        }
        SkellanTransfer transfer(*window);
        EXPECT_FALSE(transfer.push({local.path(), api, repoPath, "main"}));
        // For the closing rows this proves that the push really reached the stalling request; in
        // the row left alone no handler is connected, so the flag stays false.
        EXPECT_EQ(asked, row.closes);
        EXPECT_TRUE(window->isFinished());
        if (row.closes) {
            // The window may close only after push() has returned, through the event loop, so the
            // test keeps processing events until it is hidden.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 20000));
        } else {
            // Events already posted are delivered first, so a pending close would take effect
            // before the window is checked to be still open.
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(window->isVisible());
        }
        if (row.refusal) {
            EXPECT_THAT(window->logText().toStdString(), HasSubstr("The server's session could not be ended"));
        }
        fake.faults.beforeAnswer = nullptr;
        fake.faults.stallPath.clear();
        expectSound(local.path());
    }
    // The limit is process-wide too, so the short one must not reach tests that run later.
    setSkellanRefusalReleaseLimit(std::chrono::seconds(30));
}

// What the progress callback of a step was told.
struct Told {
    // Callbacks about parts of a file carry -1 for done and total, callbacks about a whole object
    // carry 0; the expected lists below depend on this.
    int percent;
    qint64 done, total;
    QString message;
    bool operator==(const Told&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Told;
// a failed comparison then shows the values instead of raw bytes.
void PrintTo(const Told& told, std::ostream* out)
{
    *out << told.percent << " " << told.done << " " << told.total << " " << told.message.toStdString();
}

// Ranges and chunks at the edges of a small test chunk size, with the messages and percents the
// progress window shows.
TEST_F(SkellanTransferTest, RangesChunksAndPercentsAtTheirEdges)
{
    // Loose objects only: the server and the clone hold the very files of "one".
    RepoBuilder small(home.folder("small"));
    small.file("a.txt", "a\n").commitAll("one");
    git(home.path(), {"init", "-q", "--bare", bare});
    // The server receives "one" before the copy and before "two" exist, so each transfer below
    // concerns just the four objects of "two".
    ASSERT_TRUE(run(small.path(), "main", true)) << window->logText().toStdString();
    const QString clone = home.path() + "/small-clone";
    // The copy takes the object files as they are, and with them everything but what "two" adds.
    ASSERT_EQ(QProcess::execute("cp", {"-a", small.path(), clone}), 0);
    // "two" adds a commit, the root tree, the tree d and a blob larger than the others.
    small.file("d/e.bin", randomBytes(5000)).commitAll("two");
    const QString id = small.git({"rev-parse", "main:d/e.bin"});
    const QString blob = id.left(2) + "/" + id.mid(2);
    const QString objects = small.path() + "/.git/objects";
    // This is the size of the compressed file on disk, not the 5000 bytes of content. Chunks and
    // ranges are counted in file bytes, so the edges below are derived from it.
    const qint64 size = QFileInfo(objects + "/" + blob).size();
    ASSERT_GT(size, 1000);

    QList<Told> told;
    const SkellanProgressCallback record = [&](int percent, qint64 done, qint64 total, const QString& message) {
        told.append({percent, done, total, message});
    };
    const QString key = apiKey;
    SkellanPushSession session(small.path(), api, repoPath, "main");
    const QString sessionId = session.initiate();
    ASSERT_FALSE(sessionId.isEmpty()) << session.failure().toStdString();
    {
        // Exactly one chunk: "full", no chunk message; four objects: 25, 50, 75, 100.
        setSkellanChunkSizeForTests(size);
        SkellanObjectPusher pusher(small.path(), api, repoPath, sessionId, key);
        ASSERT_TRUE(pusher.pushObjects(record)) << pusher.failure().toStdString();
        ASSERT_EQ(told.size(), 4);
        QList<int> percents;
        for (const Told& each : told) {
            percents << each.percent;
            EXPECT_TRUE(each.message.startsWith("Pushed object:")) << each.message.toStdString();
            EXPECT_EQ(each.done, 0);
            EXPECT_EQ(each.total, 0);
        }
        EXPECT_EQ(percents, (QList<int>{25, 50, 75, 100}));
        EXPECT_EQ(fake.http().requests().last().headers.value("x-api-key"), apiKey);

        // One byte more than a chunk: "start" and "append", each with its message.
        told.clear();
        // Only the blob is taken from the server, so the next push sends one object and goes
        // straight to 100 percent.
        QFile::remove(bare + "/objects/" + blob);
        setSkellanChunkSizeForTests(size - 1);
        const int before = fake.http().requests().size();
        ASSERT_TRUE(pusher.pushObjects(record)) << pusher.failure().toStdString();
        const QString chunk = QString::number(size - 1);
        // With a file of 5021 bytes the chunk is 5020. Both messages name the chunk size, although
        // the second request carries the single byte left over, as the body sizes checked below
        // show.
        EXPECT_EQ(told, (QList<Told>{{0, -1, -1, "Push start " + chunk + "(bytes): " + blob},
                                     {0, -1, -1, "Push append " + chunk + "(bytes): " + blob},
                                     {100, 0, 0, "Pushed object:" + blob}}));
        QList<QByteArray> modes;
        // Counting from before leaves out the requests of the first push; the path filter leaves
        // out the listing.
        for (int i = before; i < fake.http().requests().size(); ++i)
            if (fake.http().requests()[i].path == "/api/push/object")
                modes << fake.http().requests()[i].headers.value("upload-mode") + " " +
                             QByteArray::number(fake.http().requests()[i].body.size());
        EXPECT_EQ(modes, (QList<QByteArray>{"start " + chunk.toLatin1(), "append 1"}));

        // An empty object file sends nothing and counts as pushed.
        const QString empty = "00/" + QString(38, '0');
        // The name has the shape of a loose object's path. The file is removed right after the
        // check, since an empty object would be a broken one to git.
        writeFile(objects + "/" + empty, "");
        const int chunks = fake.uploadChunks;
        EXPECT_TRUE(pusher.uploadObjectFile(objects, empty, skellanChunkSize()));
        EXPECT_EQ(fake.uploadChunks, chunks);
        QFile::remove(objects + "/" + empty);
    }
    // The reference follows the objects, so the branch never names a commit whose objects are
    // still on the way. The release comes last and ends the session.
    SkellanRefPusher refs(small.path(), api, repoPath, "main", sessionId, key);
    ASSERT_TRUE(refs.pushRefs()) << refs.failure().toStdString();
    SkellanPushRelease release(small.path(), api, repoPath, "main", key);
    ASSERT_TRUE(release.release()) << release.failure().toStdString();
    EXPECT_EQ(fake.branchCommit("main"), small.head());

    // The pull: the blob in two ranges, each reported; four objects: 25, 50, 75, 100.
    told.clear();
    fake.ranges.clear();
    // The three steps of a pull are called one by one here: open the session, fetch the objects,
    // then set the branch and release. The chunk size is still one byte less than the blob.
    SkellanPullSession pullSession(clone, api, repoPath, "main");
    const QString pullId = pullSession.initiate();
    ASSERT_FALSE(pullId.isEmpty()) << pullSession.failure().toStdString();
    SkellanObjectPuller puller(clone, api, repoPath, key, "main", pullId);
    ASSERT_TRUE(puller.pullObjects(record)) << puller.failure().toStdString();
    // Range ends are inclusive. For 5021 bytes and a chunk of 5020, the first range is 0-5019 and
    // the second 5020-5020, a single byte.
    const QString last = QString::number(size - 1), secondLast = QString::number(size - 2);
    QList<int> percents;
    QStringList messages;
    for (const Told& each : told)
        if (each.message.startsWith("Pulling object:"))
            percents << each.percent;
        else
            messages << each.message;
    EXPECT_EQ(percents, (QList<int>{25, 50, 75, 100}));
    EXPECT_EQ(messages, (QStringList{"Pull part bytes=0-" + secondLast + ": " + blob,
                                     "Pull part bytes=" + last + "-" + last + ": " + blob}));
    EXPECT_TRUE(fake.ranges.contains("bytes=" + last.toLatin1() + "-" + last.toLatin1()));

    // Nothing left to fetch: no callback at all.
    told.clear();
    EXPECT_TRUE(puller.pullObjects(record));
    EXPECT_TRUE(told.isEmpty());
    // Exactly one range, no message; a staged part resumes from its size; size 0 asks nothing.
    const QString cloneObjects = clone + "/.git/objects";
    // The object is removed so that downloadObject can fetch it again by itself, now with a chunk
    // equal to its size: one range from 0 to size - 1.
    QFile::remove(cloneObjects + "/" + blob);
    setSkellanChunkSizeForTests(size);
    fake.ranges.clear();
    EXPECT_TRUE(puller.downloadObject(cloneObjects, blob, size));
    EXPECT_EQ(fake.ranges, (QList<QByteArray>{"bytes=0-" + last.toLatin1()}));
    EXPECT_TRUE(told.isEmpty());
    QFile::remove(cloneObjects + "/" + blob);
    QFile server(bare + "/objects/" + blob);
    ASSERT_TRUE(server.open(QIODevice::ReadOnly));
    const QString staged = skellanStagingFolder(clone) + "/" + blob;
    // The first 100 bytes of the server's own file stand in for an interrupted download. Since
    // bytes 0 to 99 are there, the request starts at 100, and the joined file must still verify.
    writeFile(staged, server.read(100));
    fake.ranges.clear();
    EXPECT_TRUE(puller.downloadObject(cloneObjects, blob, size));
    EXPECT_EQ(fake.ranges, (QList<QByteArray>{"bytes=100-" + last.toLatin1()}));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().message, "Resume file download for:" + staged + " position 100 bytes");
    EXPECT_TRUE(ObjectFileVerifier::verify(cloneObjects + "/" + blob, blob));
    const int requests = fake.http().requests().size();
    // A size of 0 counts as success without a request and without creating a file.
    EXPECT_TRUE(puller.downloadObject(cloneObjects, "ab/" + QString(38, 'c'), 0));
    EXPECT_EQ(fake.http().requests().size(), requests);
    EXPECT_FALSE(QFileInfo::exists(cloneObjects + "/ab/" + QString(38, 'c')));

    // The branch moves before the release, and only after the objects are in place.
    SkellanPullFinish finish(clone, "main");
    ASSERT_TRUE(finish.updateRefs()) << finish.failure().toStdString();
    ASSERT_TRUE(finish.release());
    EXPECT_EQ(git(clone, {"rev-parse", "main"}), small.head());
    expectFsckClean(clone);
}

// A sparse pack one byte larger than a chunk: two requests each way. The product's chunk is a
// quarter of a gigabyte; the test sets a small one, which takes the same road in a moment.
TEST_F(SkellanTransferTest, APackOneByteLargerThanAChunkTakesTwoRequestsEachWay)
{
    // This has to come before the override below, and it also shows that no earlier test left its
    // own size behind.
    EXPECT_EQ(skellanChunkSize(), 268435456) << "the product's chunk size";
    const qint64 chunk = 1 << 20;
    setSkellanChunkSizeForTests(chunk);
    const QString chunkText = QString::number(chunk);
    serveAt(local.head() + "~2");
    // The chunk is 1048576 bytes, so the file has 1048577: one full chunk and a single byte.
    const qint64 size = chunk + 1;
    const QString relative = "pack/pack-" + QString(40, 'e') + ".pack";
    const QString objects = local.path() + "/.git/objects";
    {
        QFile sparse(objects + "/" + relative);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // resize() extends the file with zeros without writing them. The enclosing block closes it
        // before the push reads it.
        ASSERT_TRUE(sparse.resize(size));
    }
    SkellanPushSession session(local.path(), api, repoPath, "main");
    const QString sessionId = session.initiate();
    ASSERT_FALSE(sessionId.isEmpty()) << session.failure().toStdString();
    QStringList messages;
    SkellanObjectPusher pusher(local.path(), api, repoPath, sessionId, apiKey);
    ASSERT_TRUE(pusher.pushObjects([&](int, qint64, qint64, const QString& message) { messages << message; }));
    EXPECT_TRUE(messages.contains("Push start " + chunkText + "(bytes): " + relative));
    EXPECT_TRUE(messages.contains("Push append " + chunkText + "(bytes): " + relative));
    EXPECT_EQ(QFileInfo(bare + "/objects/" + relative).size(), size);
    // The made-up pack is taken away before git reads this repository again for the clone below.
    QFile::remove(objects + "/" + relative);
    // No reference or release step follows these uploads, so the lock is parked explicitly here.
    parkSkellanLock(local.path(), "main", SkellanTransferKind::Push);

    const QString clone = cloneBehind("large");
    SkellanPullSession pullSession(clone, api, repoPath, "main");
    const QString pullId = pullSession.initiate();
    ASSERT_FALSE(pullId.isEmpty());
    SkellanObjectPuller puller(clone, api, repoPath, apiKey, "main", pullId);
    fake.ranges.clear();
    // Both ranges are fetched before the content is checked; the check then rejects the zeros, and
    // the file must not appear among the clone's objects.
    EXPECT_FALSE(puller.downloadObject(clone + "/.git/objects", relative, size)) << "zeros are no pack";
    // The ranges come out as 0-1048575 and 1048576-1048576.
    const QByteArray last = QByteArray::number(chunk - 1), beyond = QByteArray::number(chunk);
    EXPECT_EQ(fake.ranges, (QList<QByteArray>{"bytes=0-" + last, "bytes=" + beyond + "-" + beyond}));
    EXPECT_FALSE(QFileInfo::exists(clone + "/.git/objects/" + relative));
    QFile::remove(bare + "/objects/" + relative);
}

} // namespace
