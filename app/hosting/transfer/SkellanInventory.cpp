/*
 * Lists the object files of a local repository as JSON entries and compares such a list with one
 * from a server. listLocalObjects walks the objects folders and keeps files whose names pass the
 * path tests, which are also usable on their own. compareObjectLists indexes both lists by
 * relative path and sorts the differences into three arrays. The relative path is the key that
 * ties the two sides together, so both lists must spell it alike.
 */
#include "SkellanInventory.h"

#include <QDebug>
#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

#include "SkellanLock.h"

namespace brantel::hosting {

namespace {

// An empty text passes, so callers check the length themselves.
bool isHex(QStringView text)
{
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

bool isHex(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Holds a reference to the caller's array and appends to it, so it must not outlive that array.
struct FolderWalk {
    QJsonArray& entries;
    QString objectsFolder;

    // Adds the regular files of objects/<folder> that `wanted` accepts.
    template <typename Accept>
    void folder(const char* name, Accept wanted)
    {
        const QByteArray path = QFile::encodeName(objectsFolder) + '/' + name;
        DIR* dir = opendir(path.constData());
        // A folder that cannot be opened adds nothing and is not an error: a repository need not
        // have packs.
        if (!dir)
            return;
        const int fd = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            const size_t length = strlen(entry->d_name);
            // The name is tested before the file is looked up, so refused names, "." and ".."
            // among them, cost no system call.
            if (!wanted(entry->d_name, length))
                continue;
            struct stat info;
            // Symbolic links are not followed, so a link is seen as a link and skipped even when
            // it points to a regular file.
            if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
                continue;
            // The filters used here accept only ASCII names, so Latin-1 converts them exactly.
            const QString file = QString::fromLatin1(entry->d_name, qsizetype(length));
            const QString relative = QLatin1String(name) + QLatin1Char('/') + file;
            const QString full = objectsFolder + QLatin1Char('/') + relative;
            qCDebug(skellanDebug) << "Found file:" << full;
            entries.append(QJsonObject{{QStringLiteral("name"), file},
                                       {QStringLiteral("path"), full},
                                       {QStringLiteral("relative_path"), relative},
                                       {QStringLiteral("size"), qint64(info.st_size)}});
        }
        // Also closes fd, which belongs to the directory stream and must not be closed separately.
        closedir(dir);
    }
};

} // namespace

bool isLooseObjectPath(const QString& relativePath)
{
    // 41 is two digits, a slash and 38 digits. The size is tested first so that at(2) stays within
    // the text.
    return relativePath.size() == 41 && relativePath.at(2) == QLatin1Char('/') && isHex(QStringView(relativePath).left(2)) &&
           isHex(QStringView(relativePath).mid(3));
}

bool isPackFilePath(const QString& relativePath)
{
    // "pack/pack-" + 40 + ".pack" or ".idx"
    if (!relativePath.startsWith(QLatin1String("pack/pack-")))
        return false;
    const QStringView rest = QStringView(relativePath).mid(10);
    // 44 is 40 digits and ".idx", the shorter extension. The extension must then match exactly, so
    // "pack-<40 hex>.idx.tmp" is refused.
    if (rest.size() < 44 || !isHex(rest.left(40)))
        return false;
    const QStringView extension = rest.mid(40);
    return extension == QLatin1String(".pack") || extension == QLatin1String(".idx");
}

bool isTransferableObjectPath(const QString& relativePath)
{
    return isLooseObjectPath(relativePath) || isPackFilePath(relativePath) || relativePath == QLatin1String("info/packs");
}

QJsonArray listLocalObjects(const QString& gitPath)
{
    const QString objects = gitPath + QStringLiteral("/objects");
    QJsonArray entries;
    DIR* top = opendir(QFile::encodeName(objects).constData());
    if (!top) {
        qCDebug(skellanDebug) << "Error: The objects directory" << objects << "does not exist.";
        // A missing objects folder gives the same empty list as a repository without objects; only
        // the debug log tells them apart.
        return entries;
    }
    FolderWalk walk{entries, objects};
    while (const dirent* entry = readdir(top)) {
        if (strlen(entry->d_name) == 2 && isHex(entry->d_name, 2))
            walk.folder(entry->d_name, [](const char* name, size_t length) { return length == 38 && isHex(name, 38); });
    }
    closedir(top);
    walk.folder("pack", [](const char* name, size_t) {
        return isPackFilePath(QStringLiteral("pack/") + QLatin1String(name));
    });
    walk.folder("info", [](const char* name, size_t) { return strcmp(name, "packs") == 0; });
    qCDebug(skellanDebug) << "Found" << entries.size() << "local objects in " << objects;
    return entries;
}

QHash<QString, QJsonObject> indexObjectsByPath(const QJsonArray& entries)
{
    QHash<QString, QJsonObject> index;
    index.reserve(entries.size());
    for (const QJsonValue& value : entries) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        // When two entries have the same path, the later one replaces the earlier. Values that are
        // not objects are skipped.
        index.insert(entry.value(QLatin1String("relative_path")).toString(), entry);
    }
    return index;
}

// Leaves *size untouched on failure. The negated comparison below refuses NaN along with negative
// numbers, and 1.5 is refused because its floor is 1.
bool entrySize(const QJsonObject& entry, const char* key, qint64* size)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // Whole byte counts only, up to 2^53 (exact in a JSON number).
    if (!(number >= 0) || number > 9007199254740992.0 || std::floor(number) != number)
        return false;
    *size = value.toInteger(qint64(number));
    return true;
}

// Entries come out in hash order, so callers must not rely on the order within the arrays.
QJsonObject compareObjectLists(const QJsonArray& localEntries, const QJsonArray& remoteEntries)
{
    const QHash<QString, QJsonObject> local = indexObjectsByPath(localEntries);
    const QHash<QString, QJsonObject> remote = indexObjectsByPath(remoteEntries);
    QJsonArray missingLocally, missingRemotely, modified;
    for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
        const auto mine = local.constFind(it.key());
        if (mine == local.cend()) {
            QJsonObject entry = it.value();
            entry.insert(QStringLiteral("relative_path"), it.key());
            missingLocally.append(entry);
            continue;
        }
        qint64 localSize = 0, remoteSize = 0;
        // Objects present on both sides are compared by size alone. If either size is missing or
        // invalid, the pair is left out of "modified_objects" rather than reported as different.
        if (entrySize(*mine, "size", &localSize) && entrySize(it.value(), "size", &remoteSize) &&
            localSize != remoteSize)
            modified.append(QJsonObject{{QStringLiteral("relative_path"), it.key()},
                                        {QStringLiteral("local_size"), localSize},
                                        {QStringLiteral("remote_size"), remoteSize}});
    }
    // The second pass only looks for paths the server lacks; shared paths were handled in the
    // first.
    for (auto it = local.cbegin(); it != local.cend(); ++it) {
        if (remote.contains(it.key()))
            continue;
        QJsonObject entry = it.value();
        entry.insert(QStringLiteral("relative_path"), it.key());
        missingRemotely.append(entry);
    }
    qCDebug(skellanDebug) << "Objects missing locally (exist remotely but not in .git):" << missingLocally.size();
    qCDebug(skellanDebug) << "Objects missing remotely (exist locally but not on the server):" << missingRemotely.size();
    qCDebug(skellanDebug) << "Objects with attribute differences (e.g., size mismatch):" << modified.size();
    return QJsonObject{{QStringLiteral("missing_remotely"), missingRemotely},
                       {QStringLiteral("missing_locally"), missingLocally},
                       {QStringLiteral("modified_objects"), modified}};
}

} // namespace brantel::hosting
