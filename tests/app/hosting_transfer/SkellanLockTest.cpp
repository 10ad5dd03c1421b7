/*
 * Checks the lock file that a Skellan transfer places where git keeps its own lock for a branch,
 * and the record that lets an interrupted transfer resume. A lock is written, read and removed by
 * branch name. Parking turns it into a record elsewhere and frees git's place, taking up answers
 * whether a transfer may continue, and dropping clears the record. The kind, pull or push, has to
 * match in these last three steps. Tests run in a bare folder tree without git, and some also
 * check the exact log text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "Log.h"
#include "LogHistory.h"
#include "SkellanLock.h"

namespace {

using namespace brantel::hosting;

// Reads the entry just before the history's current position, so it has to be called right after
// the operation under test, before anything else logs. A null string becomes an empty one.
QString newestInfo()
{
    Vantorel::LogHistory* history = Vantorel::Log::getInfoHistory();
    const Vantorel::Str line = history->getEntry(history->getPosition() - 1);
    return QString::fromUtf8(line.c_str() ? line.c_str() : "");
}

// A work tree with the ".git/refs/heads" folder git would have.
class SkellanLockTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test works in a folder that was
    // not created.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(root + "/.git/refs/heads"));
    }
    // Writes raw bytes past the lock functions, so tests can plant content those functions would
    // not produce, such as git's own lock.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A missing file and an empty one both read as empty bytes.
    QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every lock made here has the session "s1". Tests that need another session overwrite that
    // field.
    QJsonObject lock(const char* client, const char* kind = "pull")
    {
        return QJsonObject{{"client_id", client}, {"branch", "main"}, {"head", "h"}, {"remote", "r"},
                           {"session_id", "s1"}, {"kind", kind}, {"creation_time", "2024-01-01 10:00:00"}};
    }

    // root is taken from dir, so dir has to be declared first.
    QTemporaryDir dir;
    QString root = dir.path();
};

TEST_F(SkellanLockTest, WritesExclusivelyRewritesOnlyItsOwnAndLeavesGitsLock)
{
    const QString path = skellanLockPath(root, "feature/login");
    // A slash in the branch name becomes a folder, as it does for git's refs, and ".lock" is added
    // to the last part.
    EXPECT_EQ(path, root + "/.git/refs/heads/feature/login.lock");
    ASSERT_TRUE(writeSkellanLock(root, "feature/login", lock("c1")));
    EXPECT_TRUE(QFileInfo(path).isFile()) << "the sub-folder is made";
    // The log text is compared exactly, spacing and line end included.
    EXPECT_EQ(newestInfo(), "Lock file created at" + path + "\n");
    // Indented JSON, keys in alphabetical order.
    const QByteArray written = readFile(path);
    EXPECT_TRUE(written.startsWith("{\n    \"branch\""));
    EXPECT_LT(written.indexOf("\"client_id\""), written.indexOf("\"creation_time\""));

    // Ownership follows client_id: the same client with a new session may rewrite the lock, and
    // the stored session moves from "s1" to "s2". The client "c2" is refused further down and the
    // file keeps "s2".
    QJsonObject moved = lock("c1");
    moved.insert("session_id", "s2");
    EXPECT_TRUE(writeSkellanLock(root, "feature/login", moved)) << "the session that wrote it rewrites it";
    EXPECT_EQ(readLockSessionId(root, "feature/login"), "s2");
    EXPECT_FALSE(writeSkellanLock(root, "feature/login", lock("c2"))) << "another session's lock stays";
    EXPECT_EQ(readLockSessionId(root, "feature/login"), "s2");

    // Git's own lock holds an object id: never overwritten, never removed.
    const QByteArray gits = "0123456789012345678901234567890123456789\n";
    writeFile(skellanLockPath(root, "main"), gits);
    EXPECT_FALSE(writeSkellanLock(root, "main", lock("c1")));
    // Content that is not a lock record reads as an empty object, so a caller cannot mistake git's
    // lock for one of its own.
    EXPECT_TRUE(readSkellanLock(root, "main").isEmpty());
    EXPECT_FALSE(removeSkellanLock(root, "main"));
    EXPECT_EQ(readFile(skellanLockPath(root, "main")), gits);
}

TEST_F(SkellanLockTest, FieldReadersAndRemoval)
{
    QJsonObject noHead = lock("c1");
    noHead.remove("head");
    ASSERT_TRUE(writeSkellanLock(root, "main", noHead));
    // A missing field reads as an empty string and does not spoil the others, as the next two
    // lines show.
    EXPECT_EQ(readLockHead(root, "main"), QString());
    EXPECT_EQ(readLockSessionId(root, "main"), "s1");
    EXPECT_EQ(readLockRemote(root, "main"), "r");

    EXPECT_TRUE(removeSkellanLock(root, "main"));
    EXPECT_EQ(newestInfo(), "Lock file removed:" + skellanLockPath(root, "main") + "\n");
    // Removing twice is harmless but returns false, and its own log line tells the two cases
    // apart.
    EXPECT_FALSE(removeSkellanLock(root, "main"));
    EXPECT_EQ(newestInfo(), "Lock file to remove not found: " + skellanLockPath(root, "main") + "\n");
    EXPECT_TRUE(readSkellanLock(root, "main").isEmpty());
}

TEST_F(SkellanLockTest, BranchNamesThatWouldLeaveTheirFolderHaveNoPaths)
{
    // The names cover an empty name, climbing up, an absolute path, and empty or "." parts. All
    // three functions must agree: the path comes back empty and nothing is written. A dot inside a
    // part, as in "v1.2", is allowed.
    for (const char* name : {"", "..", "a/../../x", "/abs", "a//b", "a/", "./a"}) {
        EXPECT_FALSE(branchPathIsSafe(name)) << name;
        EXPECT_TRUE(skellanLockPath(root, name).isEmpty()) << name;
        EXPECT_FALSE(writeSkellanLock(root, name, lock("c1"))) << name;
    }
    for (const char* name : {"main", "feature/login", "v1.2"})
        EXPECT_TRUE(branchPathIsSafe(name)) << name;
}

TEST_F(SkellanLockTest, ParkingTakingUpAndDroppingByKind)
{
    // A pull's lock is parked as its record, and git's place is free again.
    ASSERT_TRUE(writeSkellanLock(root, "main", lock("c1", "pull")));
    // The refused call must leave the lock as it was, since the next line still parks it.
    EXPECT_FALSE(parkSkellanLock(root, "main", SkellanTransferKind::Push)) << "not a push's lock";
    ASSERT_TRUE(parkSkellanLock(root, "main", SkellanTransferKind::Pull));
    EXPECT_FALSE(QFileInfo::exists(skellanLockPath(root, "main")));
    EXPECT_EQ(readSkellanRecord(root, "main").value("session_id").toString(), "s1");

    // Taking up leaves the record in place. The push right after it is refused because of that
    // same record.
    SkellanResume resume = takeUpSkellanTransfer(root, "main", SkellanTransferKind::Pull);
    EXPECT_EQ(resume.state, SkellanResume::State::Resume);
    EXPECT_EQ(resume.record.value("remote").toString(), "r");
    resume = takeUpSkellanTransfer(root, "main", SkellanTransferKind::Push);
    ASSERT_EQ(resume.state, SkellanResume::State::Refused) << "a push never resumes a pull";
    EXPECT_TRUE(resume.why.contains("unfinished Skellan pull")) << resume.why.toStdString();
    // The reason names the record file, so the user can find what blocks the push.
    EXPECT_TRUE(resume.why.contains(skellanRecordPath(root, "main")));
    // The staging folder depends on the work tree alone and not on the branch, unlike locks and
    // records.
    const QString staged = skellanStagingFolder(root) + "/pack/pack-1.pack";
    writeFile(staged, "partial");
    dropSkellanTransfer(root, "main", SkellanTransferKind::Push);
    EXPECT_FALSE(readSkellanRecord(root, "main").isEmpty()) << "the other kind's record stays";
    EXPECT_TRUE(QFileInfo::exists(staged)) << "a push stages nothing of the pull's";
    dropSkellanTransfer(root, "main", SkellanTransferKind::Pull);
    EXPECT_TRUE(readSkellanRecord(root, "main").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(skellanStagingFolder(root))) << "the pull's staged bytes go with its record";

    // A lock left by a killed process becomes the record; git's lock refuses, naming it.
    ASSERT_TRUE(writeSkellanLock(root, "dev", lock("c9", "push")));
    // No record was parked here, so the lock itself is what gets taken up, and its place is free
    // afterwards.
    resume = takeUpSkellanTransfer(root, "dev", SkellanTransferKind::Push);
    EXPECT_EQ(resume.state, SkellanResume::State::Resume);
    EXPECT_FALSE(QFileInfo::exists(skellanLockPath(root, "dev")));
    // An empty file is not a Skellan lock and counts as git's. It blocks a take-up of the same
    // branch and kind that had just succeeded, and the file itself must survive.
    writeFile(skellanLockPath(root, "dev"), "");
    resume = takeUpSkellanTransfer(root, "dev", SkellanTransferKind::Push);
    ASSERT_EQ(resume.state, SkellanResume::State::Refused);
    EXPECT_TRUE(resume.why.contains(skellanLockPath(root, "dev")));
    EXPECT_TRUE(QFileInfo::exists(skellanLockPath(root, "dev")));
}

} // namespace
