/*
 * Checks how the objects of a local repository are listed and compared with a remote listing, and
 * how replies from the remote side are parsed. Listing tests use a temporary folder filled with
 * dummy files, since name and size are what count there, not content. Comparison and parsing tests
 * work on JSON values and strings in memory. Entries are matched by their relative path, and the
 * helpers reduce result arrays to sets of those paths so that order plays no part.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include "SkellanInventory.h"
#include "SkellanReplies.h"

namespace {

using namespace brantel::hosting;

// These three names have the exact lengths git uses: two digits and 38 for a loose object, 40
// digits for a pack and its index. A digit more or less would make them odd names that are not
// listed.
const QString loose = QStringLiteral("ab/") + QString(38, QLatin1Char('c'));
const QString pack = QStringLiteral("pack/pack-") + QString(40, QLatin1Char('1')) + QStringLiteral(".pack");
const QString index = QStringLiteral("pack/pack-") + QString(40, QLatin1Char('1')) + QStringLiteral(".idx");

// Creates the parent folders too, and replaces a file that is already there. The content is filler
// of the wanted length, and size 0 gives an empty file.
void touch(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// An entry without the key adds an empty string to the set, so it shows up as a mismatch and is
// not skipped.
QSet<QString> paths(const QJsonArray& entries, const char* key = "relative_path")
{
    QSet<QString> found;
    for (const QJsonValue& entry : entries)
        found.insert(entry.toObject().value(QLatin1String(key)).toString());
    return found;
}

QJsonObject entry(const QString& path, qint64 size)
{
    return QJsonObject{{"relative_path", path}, {"size", size}};
}

TEST(SkellanInventory, ListsLoosePackAndPackListOnly)
{
    QTemporaryDir dir;
    // listLocalObjects is given the .git folder and appends "objects" itself, so the expected
    // paths are built from the same place.
    const QString objects = dir.path() + "/.git/objects";
    touch(objects + "/" + loose, 12);
    touch(objects + "/" + pack, 30);
    touch(objects + "/" + index, 20);
    touch(objects + "/info/packs", 5);
    // Never travels: git's temporary files, the alternates, keep files, odd names.
    touch(objects + "/ab/tmp_obj_123", 3);
    touch(objects + "/pack/tmp_pack_abc", 3);
    touch(objects + "/pack/pack-" + QString(40, '1') + ".keep", 0);
    touch(objects + "/info/alternates", 10);
    // The length is right, but "zz" is not hexadecimal.
    touch(objects + "/zz/" + QString(38, 'c'), 3);
    // Here both parts look right, but the file lies one folder too deep.
    touch(objects + "/ab/cd/" + QString(38, 'c'), 3);

    const QJsonArray local = listLocalObjects(dir.path() + "/.git");
    EXPECT_EQ(paths(local), (QSet<QString>{loose, pack, index, "info/packs"}));
    for (const QJsonValue& value : local) {
        const QJsonObject object = value.toObject();
        const QString relative = object.value("relative_path").toString();
        EXPECT_EQ(object.value("path").toString(), objects + "/" + relative);
        // The name is what follows the last slash: for "info/packs" the slash is at 4, so the name
        // starts at 5 and reads "packs".
        EXPECT_EQ(object.value("name").toString(), relative.mid(relative.lastIndexOf('/') + 1));
        EXPECT_EQ(object.value("size").toInteger(), QFileInfo(objects + "/" + relative).size());
    }
    // A folder that does not exist gives an empty list, the same as a repository without objects.
    EXPECT_TRUE(listLocalObjects(dir.path() + "/missing").isEmpty());

    // The names cover climbing out of the folder, also behind a valid-looking start, a known file
    // that must stay local, an absolute path, and upper-case digits, which git does not use in
    // object names.
    for (const QString& name : {QString("../x"), QString("ab/../../" + QString(38, 'c')), QString("info/alternates"),
                                QString("/ab/" + QString(38, 'c')), QString("AB/" + QString(38, 'c'))})
        EXPECT_FALSE(isTransferableObjectPath(name)) << name.toStdString();
}

TEST(SkellanInventory, ComparisonTable)
{
    // 3221225472 and 2684354560 bytes. Both lie above 2147483647, the largest signed 32-bit value,
    // so a size squeezed through an int would come out wrong. The LL suffix keeps the shifts
    // themselves in 64 bits.
    const qint64 threeGiB = 3LL << 30, twoAndHalf = (5LL << 30) / 2;
    // The three sets are the relative paths expected in the three arrays of the result, and an
    // empty set means that array must be empty.
    struct Row {
        const char* name;
        QJsonArray local, remote;
        QSet<QString> missingRemotely, missingLocally, modified;
    };
    // A remote entry without a size cannot be compared, and the "no size" row expects it to count
    // as present and unmodified.
    const QJsonObject noSize{{"relative_path", loose}};
    // In the duplicate row the remote side lists 11 and then 10. The later 10 equals the local
    // size, so nothing is modified, whereas keeping the first would report a change.
    const Row rows[] = {
        {"equal", {entry(loose, 10)}, {entry(loose, 10)}, {}, {}, {}},
        {"differing", {entry(loose, 10)}, {entry(loose, 11)}, {}, {}, {loose}},
        {"no size", {entry(loose, 10)}, {noSize}, {}, {}, {}},
        {"one side each", {entry(pack, 1)}, {entry(index, 1)}, {pack}, {index}, {}},
        {"duplicate: the later wins", {entry(loose, 10)}, {entry(loose, 11), entry(loose, 10)}, {}, {}, {}},
        {"past 32 bits", {entry(pack, threeGiB)}, {entry(pack, twoAndHalf)}, {}, {}, {pack}},
    };
    for (const Row& row : rows) {
        const QJsonObject result = compareObjectLists(row.local, row.remote);
        EXPECT_EQ(paths(result.value("missing_remotely").toArray()), row.missingRemotely) << row.name;
        EXPECT_EQ(paths(result.value("missing_locally").toArray()), row.missingLocally) << row.name;
        EXPECT_EQ(paths(result.value("modified_objects").toArray()), row.modified) << row.name;
    }
    // A modified entry carries the sizes of both sides, so a caller need not look them up again.
    const QJsonObject big = compareObjectLists({entry(pack, threeGiB)}, {entry(pack, twoAndHalf)});
    const QJsonObject modified = big.value("modified_objects").toArray().at(0).toObject();
    EXPECT_EQ(modified.value("local_size").toInteger(), threeGiB);
    EXPECT_EQ(modified.value("remote_size").toInteger(), twoAndHalf);
    // Sizes travel as JSON numbers, whole.
    EXPECT_TRUE(QJsonDocument(big).toJson().contains("3221225472"));
}

TEST(SkellanReplies, RefsObjectsAndRanges)
{
    const QJsonObject refs = QJsonDocument::fromJson(
        R"({"local_refs": [{"name": "refs/heads/master", "sha": "1111111111111111111111111111111111111111"},
                           {"name": "refs/heads/develop", "sha": "2222222222222222222222222222222222222222"},
                           {"name": "refs/heads/bad", "sha": "not an id"}]})").object();
    EXPECT_EQ(branchShaFromRefs(refs, "develop"), QString(40, '2'));
    // A ref whose value is not an object id reads as empty, just like a branch that is absent.
    // Callers get one answer for "no usable commit".
    EXPECT_EQ(branchShaFromRefs(refs, "bad"), QString());
    EXPECT_EQ(branchShaFromRefs(refs, "gone"), QString());

    // The flag is what separates an empty listing from a failed request, since both return an
    // empty array.
    bool ok = false;
    EXPECT_EQ(parseObjectsReply(R"([{"relative_path": "info/packs", "size": 3}])", &ok).size(), 1);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(parseObjectsReply(R"({"objects": []})", &ok).isEmpty());
    EXPECT_TRUE(ok) << "an object answers as an empty listing";
    // An object with an "error" key is a failure, unlike the object above.
    parseObjectsReply(R"({"error": "no repository"})", &ok);
    EXPECT_FALSE(ok);
    parseObjectsReply("<html>", &ok);
    EXPECT_FALSE(ok);

    // A total of -1 stands for an unknown size, sent as "*".
    struct Range {
        const char* header;
        bool ok;
        qint64 first, last, total;
    };
    // Both ends are inclusive, so "0-9/10" is the whole of ten bytes and "0-10/10" reaches one
    // byte past the end. The long row is a single byte at offset 268435456, the last of 268435457.
    for (const Range& row : {Range{"bytes 0-9/10", true, 0, 9, 10}, Range{"bytes 268435456-268435456/268435457", true,
                                                                           268435456, 268435456, 268435457},
                             Range{"bytes 5-9/*", true, 5, 9, -1}, Range{"bytes 9-5/10", false, 0, 0, 0},
                             Range{"bytes 0-10/10", false, 0, 0, 0}, Range{"bytes -1-5/10", false, 0, 0, 0},
                             Range{"items 0-9/10", false, 0, 0, 0}, Range{"bytes 0-9", false, 0, 0, 0}}) {
        qint64 first = 0, last = 0, total = 0;
        EXPECT_EQ(parseContentRange(row.header, &first, &last, &total), row.ok) << row.header;
        // After a refusal the outputs are left unchecked, so callers should not rely on them.
        if (row.ok) {
            EXPECT_EQ(first, row.first) << row.header;
            EXPECT_EQ(last, row.last) << row.header;
            EXPECT_EQ(total, row.total) << row.header;
        }
    }
}

} // namespace
