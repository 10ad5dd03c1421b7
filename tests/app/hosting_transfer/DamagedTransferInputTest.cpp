// Truncated and mutated locks, records, replies, object files, reference files and clone
// progress files: every reader gives an empty result or a failure, and the sanitizer build
// reports nothing.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "CloneProgressFile.h"
#include "CloneRefFiles.h"
#include "ObjectFileVerifier.h"
#include "SkellanInventory.h"
#include "SkellanLock.h"
#include "SkellanReplies.h"

namespace {

using namespace brantel::hosting;

// Every prefix of the text, and up to 300 copies with a few bytes changed.
QList<QByteArray> damaged(const QByteArray& good, quint32 seed)
{
    QList<QByteArray> out;
    for (qsizetype length = 0; length < good.size(); ++length)
        out << good.left(length);
    QRandomGenerator random(seed);
    for (int i = 0; i < 300; ++i) {
        QByteArray copy = good;
        const int changes = 1 + int(random.bounded(4));
        for (int c = 0; c < changes && !copy.isEmpty(); ++c)
            copy[random.bounded(int(copy.size()))] ^= char(1 + random.bounded(255));
        if (copy != good)
            out << copy;
    }
    return out;
}

void writeInput(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(DamagedTransferInput, LocksAndRecords)
{
    QTemporaryDir dir;
    const QByteArray good = QJsonDocument(QJsonObject{{"branch", "main"},
                                                      {"client_id", "c1"},
                                                      {"head", QString(40, 'a')},
                                                      {"kind", "pull"},
                                                      {"remote", QString(40, 'b')},
                                                      {"session_id", "s1"}})
                                .toJson();
    for (const QByteArray& bytes : damaged(good, 1)) {
        const QJsonObject lock = parseSkellanLock(bytes);
        EXPECT_TRUE(lock.isEmpty() || lock.value("client_id").isString());
        writeInput(skellanLockPath(dir.path(), "main"), bytes);
        writeInput(skellanRecordPath(dir.path(), "main"), bytes);
        (void)readLockHead(dir.path(), "main");
        (void)readSkellanRecord(dir.path(), "main");
        const SkellanResume resume = takeUpSkellanTransfer(dir.path(), "main", SkellanTransferKind::Pull);
        if (resume.state == SkellanResume::State::Resume) {
            EXPECT_EQ(resume.record.value("kind").toString(), "pull");
        }
        dropSkellanTransfer(dir.path(), "main", SkellanTransferKind::Pull);
        QFile::remove(skellanLockPath(dir.path(), "main"));
        QFile::remove(skellanRecordPath(dir.path(), "main"));
    }
}

TEST(DamagedTransferInput, ServerReplies)
{
    const QByteArray objects =
        R"([{"relative_path": "ab/cccccccccccccccccccccccccccccccccccccc", "size": 12},
            {"relative_path": "info/packs", "size": 3}, {"relative_path": "pack/x", "size": -4}])";
    const QJsonArray local{QJsonObject{{"relative_path", "info/packs"}, {"size", 3}}};
    for (const QByteArray& bytes : damaged(objects, 2)) {
        bool ok = false;
        const QJsonArray remote = parseObjectsReply(bytes, &ok);
        EXPECT_TRUE(ok || remote.isEmpty());
        const QJsonObject comparison = compareObjectLists(local, remote);
        for (const QJsonValue& entry : comparison.value("missing_locally").toArray()) {
            qint64 size = 0;
            (void)entrySize(entry.toObject(), "size", &size);
            EXPECT_GE(size, 0);
        }
    }
    const QByteArray refs = R"({"local_refs": [{"name": "refs/heads/main", "sha": "1111111111111111111111111111111111111111"}]})";
    for (const QByteArray& bytes : damaged(refs, 3)) {
        const QString sha = branchShaFromRefs(parseReplyObject(bytes), "main");
        EXPECT_TRUE(sha.isEmpty() || isObjectId(sha));
    }
    for (const QByteArray& bytes : damaged("bytes 268435456-536870911/536870912", 4)) {
        qint64 first = 0, last = 0, total = 0;
        if (parseContentRange(bytes, &first, &last, &total)) {
            EXPECT_LE(first, last);
            EXPECT_TRUE(total < 0 || last < total);
        }
    }
}

TEST(DamagedTransferInput, ObjectFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/o";
    // "blob 6\0hello\n", deflated, as git stores it (ce013625030ba8dba906f756967f9e9ca394464a).
    const QByteArray loose = QByteArray::fromHex("789c4bcac94f523063c848cdc9c9e702001dc50414");
    writeInput(path, loose);
    ASSERT_TRUE(ObjectFileVerifier::verify(path, "ce/013625030ba8dba906f756967f9e9ca394464a"));
    int passed = 0;
    for (const QByteArray& bytes : damaged(loose, 5)) {
        writeInput(path, bytes);
        passed += ObjectFileVerifier::verify(path, "ce/013625030ba8dba906f756967f9e9ca394464a") ? 1 : 0;
    }
    EXPECT_EQ(passed, 0) << "only the true object verifies";
    QByteArray pack("PACK\0\0\0\2\0\0\0\0", 12);
    pack += QByteArray::fromHex("029d08823bd8a8eab510ad6ac75c823cfd3ed31e");
    writeInput(path, pack);
    ASSERT_TRUE(ObjectFileVerifier::verify(path, "pack/pack-" + QString(40, '1') + ".pack"));
    for (const QByteArray& bytes : damaged(pack, 6)) {
        writeInput(path, bytes);
        (void)ObjectFileVerifier::verify(path, "pack/pack-" + QString(40, '1') + ".pack");
        (void)ObjectFileVerifier::verify(path, "pack/pack-" + QString(40, '1') + ".idx");
    }
    QByteArray graph = QByteArray("CGPH\1\1\3\0", 8) + QByteArray(60, '\x5a');
    graph += QCryptographicHash::hash(graph, QCryptographicHash::Sha1);
    writeInput(path, graph);
    ASSERT_TRUE(ObjectFileVerifier::verify(path, "info/commit-graph"));
    passed = 0;
    for (const QByteArray& bytes : damaged(graph, 11)) {
        writeInput(path, bytes);
        passed += ObjectFileVerifier::verify(path, "info/commit-graph") ? 1 : 0;
    }
    EXPECT_EQ(passed, 0) << "only the true commit graph verifies";
}

// packed-refs and HEAD as a clone copies them: cut and mutated, each is refused with the file
// named or passes whole.
TEST(DamagedTransferInput, ReferenceFiles)
{
    const QByteArray id(40, 'c');
    const QByteArray packed = "# pack-refs with: peeled fully-peeled sorted \n" + id + " refs/heads/dev\n" + id +
                              " refs/tags/v1\n^" + id + "\n";
    for (const QByteArray& bytes : damaged(packed, 7)) {
        QString why;
        if (!checkPackedRefsText(bytes, &why)) {
            EXPECT_TRUE(why.startsWith("packed-refs ")) << why.toStdString();
        }
    }
    for (const QByteArray& bytes : damaged("ref: refs/heads/main\n", 8)) {
        QString why;
        if (!checkHeadText(bytes, &why)) {
            EXPECT_TRUE(why.startsWith("HEAD ")) << why.toStdString();
        }
    }
    for (const QByteArray& bytes : damaged(id + "\n", 9)) {
        QString why;
        if (!checkLooseReferenceText(bytes, "refs/heads/dev", &why)) {
            EXPECT_TRUE(why.startsWith("refs/heads/dev ")) << why.toStdString();
        }
    }
}

// The clone's progress file, cut and mutated: refused with the file named, or read whole.
TEST(DamagedTransferInput, CloneProgressFiles)
{
    CloneProgress progress;
    progress.hostname = "127.0.0.1";
    progress.port = 22;
    progress.remoteRepoPath = "/srv/r.git";
    progress.localRepoPath = "/home/u/r";
    progress.remoteUser = "u";
    progress.publicKeyPath = "/home/u/.ssh/id_ed25519.pub";
    progress.privateKeyPath = "/home/u/.ssh/id_ed25519";
    progress.filesTransferred = 3;
    progress.bytesDownloaded = 40;
    const QByteArray good = cloneProgressText(progress, QJsonObject(), "2024-05-01T09:30:00Z");
    QTemporaryDir dir;
    const QString path = dir.path() + "/.clone_progress.json";
    int read = 0;
    for (const QByteArray& bytes : damaged(good, 10)) {
        writeInput(path, bytes);
        CloneProgress out;
        QString why;
        if (readCloneProgress(path, &out, &why)) {
            ++read;
            EXPECT_GE(out.port, 1);
            EXPECT_LE(out.bytesDownloaded, 100);
        } else {
            EXPECT_TRUE(why.startsWith(path)) << why.toStdString();
        }
    }
    EXPECT_GT(read, 0) << "a changed letter in a value still reads";
}

} // namespace
