/*
 * Checks ObjectFileVerifier against files written by a real git, so the expected formats come from
 * git itself and not from hand-made samples. The fixture builds a repository, the tests let git
 * store objects loose, packed or indexed, and the untouched files must verify. Damaged copies then
 * go to a scratch folder and are verified under the relative name of the original, because that
 * name tells the verifier which format to expect. The repository's own files stay intact
 * throughout.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "FileContents.h"
#include "ObjectFileVerifier.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::hosting::ObjectFileVerifier;
using brantel::test::readWholeFile;
using brantel::test::RepoBuilder;

// The ASSERT leaves this helper only, and the calling test runs on after a failed open. Truncate
// matters because callers reuse one scratch path for contents of different lengths. The file is
// closed, and so flushed, when the helper returns, before the caller verifies it.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Returns an empty string when nothing matches. With several matches the directory order decides,
// so callers use it where a single file of that pattern is expected.
QString firstFile(const QString& folder, const QString& pattern)
{
    QDirIterator files(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// Objects made by git: a loose blob, then a pack and its index after gc.
class ObjectFileVerifierTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the repository lives in a folder of home,
    // and objects is derived from the repository's path. Reordering them would read a member
    // before it exists.
    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    QString objects = repo.path() + "/.git/objects";
};

TEST_F(ObjectFileVerifierTest, LooseObjectMustInflateToItsName)
{
    repo.file("a.txt", "hello\n").stage();
    const QString id = repo.git({"hash-object", "a.txt"});
    // Git files a loose object under the first two digits of its 40-digit id and names it by the
    // other 38.
    const QString relative = id.left(2) + "/" + id.mid(2);
    const QString path = objects + "/" + relative;
    ASSERT_TRUE(ObjectFileVerifier::verify(path, relative));

    const QByteArray good = readWholeFile(path);
    QTemporaryDir scratch;
    const QString copy = scratch.path() + "/o";
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    // A zlib stream ends in a four-byte checksum of the inflated data. Changing the third byte
    // from the end damages that checksum alone, while the truncated row below cuts off all four
    // bytes.
    flipped[flipped.size() - 3] = char(flipped[flipped.size() - 3] ^ 1);
    // The raw row needs its explicit length of 13 (6 for "blob 6", 1 for the NUL, 6 for the text),
    // since a plain C string would end at the NUL.
    for (const Row& row : {Row{"truncated", good.left(good.size() - 4)}, Row{"a changed byte", flipped},
                           Row{"bytes after the stream", good + "xx"}, Row{"empty", QByteArray()},
                           Row{"not zlib", QByteArray("blob 6\0hello\n", 13)}}) {
        writeAll(copy, row.bytes);
        QString why;
        EXPECT_FALSE(ObjectFileVerifier::verify(copy, relative, &why)) << row.name;
        EXPECT_FALSE(why.isEmpty()) << row.name;
    }
    writeAll(copy, good);
    // The name has the right shape, 2 and 38 digits, so the refusal has to come from comparing the
    // content's hash.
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
    // A pack index stores the checksum of the pack it belongs to ahead of its own, which is how
    // the two files are matched. Both are SHA-1 values, hence 20 bytes.
    EXPECT_EQ(ObjectFileVerifier::indexedPackChecksum(indexPath), ObjectFileVerifier::packChecksum(packPath));
    EXPECT_EQ(ObjectFileVerifier::packChecksum(packPath).size(), 20);

    QTemporaryDir scratch;
    for (const QString& source : {packPath, indexPath}) {
        // The scratch file is just called "f", so the expected format has to come from this name.
        const QString name = source == packPath ? packName : indexName;
        const QByteArray good = readWholeFile(source);
        QByteArray changed = good;
        changed[good.size() / 2] = char(changed[good.size() / 2] ^ 1);
        // One byte less shifts the trailing checksum, and "PACK" is a correct signature with no
        // room for a checksum behind it.
        for (const QByteArray& bad : {good.left(good.size() - 1), changed, QByteArray("PACK"), QByteArray()}) {
            writeAll(scratch.path() + "/f", bad);
            EXPECT_FALSE(ObjectFileVerifier::verify(scratch.path() + "/f", name)) << name.toStdString() << bad.size();
        }
    }
}

// Every file git 2.39 keeps in objects/ after a repack with bitmap, reverse index, multi-pack
// index and both kinds of commit graph is known and verifies; a changed byte in a checksummed
// one fails; what git does not keep there is unknown.
TEST_F(ObjectFileVerifierTest, EveryFileGitKeepsInObjectsIsKnownAndVerifies)
{
    repo.file("a.txt", "a\n").commitAll("one").file("b.bin", QByteArray(5000, '\x7f')).commitAll("two");
    repo.git({"-c", "pack.writeReverseIndex=true", "repack", "-adbq"});
    // The multi-pack index covers the packs on disk when it is written, so it has to follow the
    // repack.
    repo.git({"multi-pack-index", "write"});
    repo.git({"commit-graph", "write", "--reachable"});
    repo.git({"commit-graph", "write", "--reachable", "--split=no-merge"});
    // The temporary QFile creates an empty keep file and closes it at once. The walk below then
    // meets it and expects it to be known as well.
    ASSERT_TRUE(QFile(objects + "/pack/" + QFileInfo(firstFile(objects + "/pack", "*.pack")).completeBaseName() + ".keep")
                    .open(QIODevice::WriteOnly));
    QStringList forms;
    QTemporaryDir scratch;
    QDirIterator files(objects, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(objects).relativeFilePath(path);
        const ObjectFileVerifier::Kind kind = ObjectFileVerifier::kindOf(relative);
        EXPECT_NE(kind.form, ObjectFileVerifier::Form::Unknown) << relative.toStdString();
        EXPECT_TRUE(ObjectFileVerifier::verify(path, relative)) << relative.toStdString();
        if (kind.form == ObjectFileVerifier::Form::Checksummed) {
            forms << QString::fromLatin1(kind.signature, 4);
            QByteArray changed = readWholeFile(path);
            changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
            writeAll(scratch.path() + "/f", changed);
            EXPECT_FALSE(ObjectFileVerifier::verify(scratch.path() + "/f", relative)) << relative.toStdString();
            // Thirty bytes still hold the signature, so this reaches the checks behind it.
            writeAll(scratch.path() + "/f", readWholeFile(path).left(30));
            EXPECT_FALSE(ObjectFileVerifier::verify(scratch.path() + "/f", relative)) << relative.toStdString();
        }
    }
    // Directory order is not fixed and one signature may occur in several files, so the list is
    // sorted and reduced before comparing. Packs and their indexes are missing from it, as they
    // have forms of their own.
    forms.sort();
    forms.removeDuplicates();
    EXPECT_EQ(forms, QStringList({"BITM", "CGPH", "MIDX", "RIDX"}));
    for (const char* foreign : {"info/alternates", "info/http-alternates", "pack/tmp_pack_abc", "tmp_obj_x",
                                "incoming-abc/pack/x", "ab/cd"})
        EXPECT_EQ(ObjectFileVerifier::kindOf(foreign).form, ObjectFileVerifier::Form::Unknown) << foreign;
    // kindOf judges the relative name alone, so no such file has to exist.
    EXPECT_TRUE(ObjectFileVerifier::kindOf("ab/" + QString(38, 'c')).namedByContent);
    EXPECT_FALSE(ObjectFileVerifier::kindOf("info/commit-graph").namedByContent);
}

} // namespace
