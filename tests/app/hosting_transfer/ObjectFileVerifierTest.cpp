#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ObjectFileVerifier.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::hosting::ObjectFileVerifier;
using brantel::test::RepoBuilder;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString firstFile(const QString& folder, const QString& pattern)
{
    QDirIterator files(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// Objects made by git: a loose blob, then a pack and its index after gc.
class ObjectFileVerifierTest : public ::testing::Test {
protected:
    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    QString objects = repo.path() + "/.git/objects";
};

TEST_F(ObjectFileVerifierTest, LooseObjectMustInflateToItsName)
{
    repo.file("a.txt", "hello\n").stage();
    const QString id = repo.git({"hash-object", "a.txt"});
    const QString relative = id.left(2) + "/" + id.mid(2);
    const QString path = objects + "/" + relative;
    ASSERT_TRUE(ObjectFileVerifier::verify(path, relative));

    const QByteArray good = readAll(path);
    QTemporaryDir scratch;
    const QString copy = scratch.path() + "/o";
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    flipped[flipped.size() - 3] = char(flipped[flipped.size() - 3] ^ 1);
    for (const Row& row : {Row{"truncated", good.left(good.size() - 4)}, Row{"a changed byte", flipped},
                           Row{"bytes after the stream", good + "xx"}, Row{"empty", QByteArray()},
                           Row{"not zlib", QByteArray("blob 6\0hello\n", 13)}}) {
        writeAll(copy, row.bytes);
        QString why;
        EXPECT_FALSE(ObjectFileVerifier::verify(copy, relative, &why)) << row.name;
        EXPECT_FALSE(why.isEmpty()) << row.name;
    }
    writeAll(copy, good);
    const QString other = QString("00/") + QString(38, '0');
    EXPECT_FALSE(ObjectFileVerifier::verify(copy, other)) << "content that hashes to another name";
    EXPECT_FALSE(ObjectFileVerifier::verify(copy, "info/alternates"));
    EXPECT_TRUE(ObjectFileVerifier::verify(copy, "info/packs")) << "the pack list has no checksum";
}

TEST_F(ObjectFileVerifierTest, PackAndIndexMustEndInTheirChecksum)
{
    repo.file("a.txt", "a\n").commitAll("one").file("b.bin", QByteArray(5000, '\x7f')).commitAll("two");
    repo.git({"gc", "-q"});
    const QString packPath = firstFile(objects + "/pack", "*.pack");
    const QString indexPath = firstFile(objects + "/pack", "*.idx");
    ASSERT_FALSE(packPath.isEmpty());
    const QString packName = "pack/" + QFileInfo(packPath).fileName();
    const QString indexName = "pack/" + QFileInfo(indexPath).fileName();
    EXPECT_TRUE(ObjectFileVerifier::verify(packPath, packName));
    EXPECT_TRUE(ObjectFileVerifier::verify(indexPath, indexName));
    EXPECT_EQ(ObjectFileVerifier::indexedPackChecksum(indexPath), ObjectFileVerifier::packChecksum(packPath));
    EXPECT_EQ(ObjectFileVerifier::packChecksum(packPath).size(), 20);

    QTemporaryDir scratch;
    for (const QString& source : {packPath, indexPath}) {
        const QString name = source == packPath ? packName : indexName;
        const QByteArray good = readAll(source);
        QByteArray changed = good;
        changed[good.size() / 2] = char(changed[good.size() / 2] ^ 1);
        for (const QByteArray& bad : {good.left(good.size() - 1), changed, QByteArray("PACK"), QByteArray()}) {
            writeAll(scratch.path() + "/f", bad);
            EXPECT_FALSE(ObjectFileVerifier::verify(scratch.path() + "/f", name)) << name.toStdString() << bad.size();
        }
    }
}

} // namespace
