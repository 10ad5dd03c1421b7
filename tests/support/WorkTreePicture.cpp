/*
 * Walks a folder into a sorted map from relative path to a text of the entry's state, and lists
 * how two such maps differ. Keys are relative to the root, so pictures of different folders can be
 * compared.
 */
#include "WorkTreePicture.h"

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace brantel::test {

QMap<QString, QByteArray> workTreePicture(const QString& root)
{
    QMap<QString, QByteArray> picture;
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        // Cuts the root and one separator, so root must come without a trailing slash:
        // "/tmp/w/a.txt" under "/tmp/w" becomes "a.txt".
        const QString relative = path.mid(root.size() + 1);
        // Matching with the slash keeps names such as .gitignore in the picture; only a .git
        // directly under root is left out.
        if (relative == QLatin1String(".git") || relative.startsWith(QLatin1String(".git/")))
            continue;
        const QByteArray name = QFile::encodeName(path);
        struct stat entry {};
        // lstat describes a link itself, so a dangling one is still recorded as a link.
        if (::lstat(name.constData(), &entry) != 0) {
            picture.insert(relative, "unreadable");
            continue;
        }
        const QByteArray mode = QByteArray::number(entry.st_mode & 07777, 8).rightJustified(4, '0');
        if (S_ISLNK(entry.st_mode)) {
            char target[4096] = {};
            const ssize_t length = ::readlink(name.constData(), target, sizeof(target) - 1);
            picture.insert(relative, "link -> " + QByteArray(target, length > 0 ? int(length) : 0));
        } else if (S_ISDIR(entry.st_mode)) {
            picture.insert(relative, "dir " + mode);
        } else {
            QFile file(path);
            picture.insert(relative, "file " + mode + " " +
                                         (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)")));
        }
    }
    return picture;
}

QString pictureDifference(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QString text;
    // The union of both key sets, so that added and removed paths show up too, with "(none)" on
    // the side that lacks them.
    QMap<QString, QByteArray> all = before;
    all.insert(after);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QByteArray was = before.value(it.key(), "(none)");
        const QByteArray is = after.value(it.key(), "(none)");
        if (was != is)
            text += it.key() + QStringLiteral(": ") + QString::fromUtf8(was) + QStringLiteral(" -> ") +
                    QString::fromUtf8(is) + QLatin1Char('\n');
    }
    return text;
}

} // namespace brantel::test
