/*
 * Moves ignored files from the work tree into a folder below the git directory and later returns
 * them, with a JSON manifest on disk as the only state the two halves share. The risk functions
 * choose the files and folders, keepIgnoredFiles records them and then moves the files, and
 * putBackKeptIgnoredFiles works from the manifest alone, so it can run in another process. The
 * manifest must be written before the first move, and the kept folder goes only once nothing is
 * left to report. Errors travel as texts: an empty string or list means success.
 */
#include "KeptIgnoredFiles.h"

#include "RewriteJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brantel::publish {
namespace {

// The translations are looked up under this context name, so it has to match the one in the
// translation files; without a match the English text is shown.
QString keptText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

QString manifestPath(const QString& gitDir) {
    return keptIgnoredFilesFolder(gitDir) + QStringLiteral("/kept-files.json");
}

// Copies keep their repository-relative path: "conf/.env" is kept as "files/conf/.env". The extra
// "files" level also stops an ignored file called "kept-files.json" from colliding with the
// manifest.
QString keptCopyPath(const QString& gitDir, const QString& path) {
    return keptIgnoredFilesFolder(gitDir) + QStringLiteral("/files/") + path;
}

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Uses lstat, so a symbolic link whose target is gone still counts as an entry; following it would
// report such a kept link as missing.
bool entryExists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A copy for when the kept folder lies on another file system than the work tree.
QString copyEntry(const QByteArray& from, const QByteArray& to, const struct stat& status) {
    if (S_ISLNK(status.st_mode)) {
        QByteArray target(static_cast<qsizetype>(status.st_size) + 1, '\0');
        const ssize_t length = ::readlink(from.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0)
            return errnoText(errno);
        // readlink writes no terminating zero and returns the length; cutting the buffer there
        // gives symlink exactly the target text.
        target.truncate(length);
        if (::symlink(target.constData(), to.constData()) != 0)
            return errnoText(errno);
        return QString();
    }
    // Anything but a link or a regular file is not copied; the caller gets the text of the rename
    // error that led here.
    if (!S_ISREG(status.st_mode))
        return errnoText(EXDEV);
    QFile source(QFile::decodeName(from));
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    QString error;
    if (!writeFileAtomically(QFile::decodeName(to), source.readAll(), static_cast<int>(status.st_mode & 07777), &error))
        return error;
    return QString();
}

// Moves one file or symbolic link with its bytes and mode (and times, within one file system);
// creates the folders on the way to the destination.
QString moveEntry(const QString& from, const QString& to) {
    // A failure to make the folders is not checked here; it shows up as the error of the rename
    // that follows.
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Within one file system rename also replaces a file already at the destination in one step,
    // which the put-back uses when the kept file displaces the replay's.
    if (::rename(source.constData(), target.constData()) == 0)
        return QString();
    if (errno != EXDEV)
        return errnoText(errno);
    struct stat status {};
    if (::lstat(source.constData(), &status) != 0)
        return errnoText(errno);
    const QString copied = copyEntry(source, target, status);
    if (!copied.isEmpty())
        return copied;
    // The source goes only after the copy succeeded, so a failure leaves at least one complete
    // entry. If only this unlink fails, both exist with the same content, and the put-back sorts
    // that out by comparing them.
    if (::unlink(source.constData()) != 0)
        return errnoText(errno);
    return QString();
}

// The permission bits of a file that is not a link; -1 for a link or a missing entry.
int permissionBits(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || S_ISLNK(status.st_mode))
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

// The same bytes, or the same link target.
bool sameEntry(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.isSymLink() || second.isSymLink())
        return first.isSymLink() && second.isSymLink() && first.symLinkTarget() == second.symLinkTarget();
    // Different sizes settle it without reading. Equal sizes also let the loop below test only the
    // left file for its end.
    if (!first.isFile() || !second.isFile() || first.size() != second.size())
        return false;
    QFile left(a);
    QFile right(b);
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly))
        return false;
    while (!left.atEnd()) {
        const QByteArray chunk = left.read(65536);
        if (chunk != right.read(chunk.size()))
            return false;
    }
    return true;
}

QByteArray manifestData(const QStringList& paths, const QList<KeptFolder>& folders) {
    QJsonArray folderList;
    for (const KeptFolder& folder : folders)
        folderList.append(QJsonObject{{QStringLiteral("path"), folder.path},
                                      {QStringLiteral("mode"), folder.mode},
                                      {QStringLiteral("empty"), folder.empty}});
    return QJsonDocument(QJsonObject{{QStringLiteral("files"), QJsonArray::fromStringList(paths)},
                                     {QStringLiteral("folders"), folderList}})
        .toJson();
}

// Earlier runs wrote the files alone, as an array.
bool parseManifest(const QByteArray& data, QStringList* paths, QList<KeptFolder>* folders) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Both manifest forms are read: ["a/.env"] gives one file and, since object() of an array
    // document is empty, no folders. Data that is not JSON gives neither form and fails before
    // either list is touched.
    const QJsonArray files = document.isArray() ? document.array() : document.object().value(QStringLiteral("files")).toArray();
    if (!document.isArray() && !document.isObject())
        return false;
    for (const QJsonValue& value : files)
        paths->append(value.toString());
    for (const QJsonValue& value : document.object().value(QStringLiteral("folders")).toArray()) {
        const QJsonObject folder = value.toObject();
        folders->append(KeptFolder{folder.value(QStringLiteral("path")).toString(), folder.value(QStringLiteral("mode")).toInt(),
                                   folder.value(QStringLiteral("empty")).toBool()});
    }
    return true;
}

} // namespace

QString keptIgnoredFilesFolder(const QString& gitDir) {
    return QDir::cleanPath(gitDir) + QStringLiteral("/brantel/rewrite-kept");
}

// Sharing a folder with tracked files is no risk by itself. With "conf/x" tracked, the ignored
// "conf/.env" is not listed, but an ignored file "conf" is, because git needs a folder there. With
// "conf" tracked as a file, "conf/.env" is listed.
QStringList ignoredFilesAtRisk(const QStringList& ignoredFiles, const QStringList& trackedPaths) {
    QSet<QString> tracked;
    QSet<QString> trackedFolders;
    for (const QString& path : trackedPaths) {
        tracked.insert(path);
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash > 0; slash = path.indexOf(QLatin1Char('/'), slash + 1))
            trackedFolders.insert(path.left(slash));
    }
    QStringList atRisk;
    for (const QString& file : ignoredFiles) {
        // The path itself, a tracked folder where the file is, or a tracked file where one of
        // its folders is.
        bool risk = tracked.contains(file) || trackedFolders.contains(file);
        for (qsizetype slash = file.indexOf(QLatin1Char('/')); !risk && slash > 0;
             slash = file.indexOf(QLatin1Char('/'), slash + 1))
            risk = tracked.contains(file.left(slash));
        if (risk)
            atRisk << file;
    }
    atRisk.sort();
    return atRisk;
}

QList<KeptFolder> foldersAtRisk(const QString& repositoryPath, const QStringList& trackedPaths, const QStringList& keptFiles) {
    QSet<QString> candidates;
    // A tracked path may itself be a folder in the work tree now, so it is a candidate too; a kept
    // file is not a folder, so only its parents count. For "a/b/c" the parents are "a" and "a/b",
    // never the repository root.
    auto addWithFolders = [&](const QString& path, bool itself) {
        if (itself)
            candidates.insert(path);
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash > 0; slash = path.indexOf(QLatin1Char('/'), slash + 1))
            candidates.insert(path.left(slash));
    };
    for (const QString& path : trackedPaths)
        addWithFolders(path, true);
    for (const QString& path : keptFiles)
        addWithFolders(path, false);
    QList<KeptFolder> folders;
    const QDir root(repositoryPath);
    for (const QString& path : std::as_const(candidates)) {
        struct stat status {};
        // lstat does not follow links, so a link to a folder is skipped and its target's mode
        // stays out of the record.
        if (::lstat(QFile::encodeName(root.filePath(path)).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        // Hidden and system entries count, so a folder holding just ".env" is not empty. It needs
        // the files still in place, hence the call before keepIgnoredFiles.
        const bool empty = QDir(root.filePath(path)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        folders.append(KeptFolder{path, static_cast<int>(status.st_mode & 07777), empty});
    }
    // The set has no order; sorting puts "a" before "a/b", which the put-back needs to make a
    // parent before its child.
    std::sort(folders.begin(), folders.end(), [](const KeptFolder& a, const KeptFolder& b) { return a.path < b.path; });
    return folders;
}

QString keepIgnoredFiles(const QString& repositoryPath, const QString& gitDir, const QStringList& paths,
                         const QList<KeptFolder>& folders) {
    // With folders but no files the manifest is still written, so that their modes can be given
    // back.
    if (paths.isEmpty() && folders.isEmpty())
        return QString();
    const QString folder = keptIgnoredFilesFolder(gitDir);
    // Going on would overwrite the earlier manifest, the only record of where those copies belong.
    if (entryExists(manifestPath(gitDir)) || entryExists(folder + QStringLiteral("/files")))
        return keptText("Ignored files kept by an earlier history rewrite are still in %1. Use Stop and Restore first.")
            .arg(QDir::toNativeSeparators(folder));
    // A name git printed that does not reach the file (bytes that are not UTF-8) cannot be kept.
    for (const QString& path : paths)
        if (!entryExists(QDir(repositoryPath).filePath(path)))
            return keptText("Could not keep the ignored file %1 outside the work tree: %2").arg(path, errnoText(ENOENT));
    // Mode 0700 keeps other users out of the kept files, whatever modes the files themselves have.
    if (!QDir().mkpath(folder + QStringLiteral("/files")) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return keptText("Could not create the folder %1 for the ignored files.").arg(QDir::toNativeSeparators(folder));
    QString error;
    // Written before any move. If the run stops with the first of two files moved, the put-back
    // finds the first in the kept folder and the second still in place, and handles both.
    if (!writeFileAtomically(manifestPath(gitDir), manifestData(paths, folders), 0600, &error))
        return keptText("Could not record the ignored files to keep: %1").arg(error);
    for (const QString& path : paths) {
        const QString moved = moveEntry(QDir(repositoryPath).filePath(path), keptCopyPath(gitDir, path));
        if (!moved.isEmpty()) {
            // Called without a writtenByRewrite test, so a path that now holds other content is
            // left alone. Its problems are not passed on, but they leave the kept folder behind,
            // and the next keepIgnoredFiles then refuses.
            putBackKeptIgnoredFiles(repositoryPath, gitDir);
            return keptText("Could not keep the ignored file %1 outside the work tree: %2").arg(path, moved);
        }
    }
    return QString();
}

QStringList putBackKeptIgnoredFiles(const QString& repositoryPath, const QString& gitDir, QStringList* putBack,
                                    const WrittenByRewrite& writtenByRewrite) {
    const QString folder = keptIgnoredFilesFolder(gitDir);
    QFile manifest(manifestPath(gitDir));
    // No manifest means no file was moved, so this counts as success.
    if (!manifest.exists()) {
        // The run stopped before it kept anything: an empty folder at most.
        if (QFileInfo::exists(folder) && QDir(folder + QStringLiteral("/files")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QDir(folder).removeRecursively();
        return {};
    }
    if (!manifest.open(QIODevice::ReadOnly))
        return {keptText("the list of kept ignored files %1 cannot be read: %2")
                    .arg(QDir::toNativeSeparators(manifest.fileName()), manifest.errorString())};
    QStringList paths;
    QList<KeptFolder> folders;
    const bool parsed = parseManifest(manifest.readAll(), &paths, &folders);
    manifest.close();
    // Returns before touching anything, so the kept copies stay where they are.
    if (!parsed)
        return {keptText("the list of kept ignored files %1 is damaged").arg(QDir::toNativeSeparators(manifest.fileName()))};
    QStringList problems;
    for (const QString& path : std::as_const(paths)) {
        const QString kept = keptCopyPath(gitDir, path);
        const QString target = QDir(repositoryPath).filePath(path);
        // This makes a repeated call work: files returned by an earlier, partly failed call are
        // simply counted as back.
        if (!entryExists(kept)) {
            // Moved back before, or never moved when the run stopped while keeping.
            if (entryExists(target)) {
                if (putBack)
                    *putBack << path;
            } else {
                problems << keptText("the kept copy of the ignored file %1 is missing").arg(path);
            }
            continue;
        }
        if (entryExists(target)) {
            const bool sameBytes = sameEntry(kept, target);
            // Two links both give -1 here and so count as equal modes. Equal bytes with kept mode
            // 0600 and 0644 in the work tree go on to the move, which brings 0600 back.
            if (sameBytes && permissionBits(kept) == permissionBits(target)) {
                QFile::remove(kept);
                if (putBack)
                    *putBack << path;
                continue;
            }
            // The same bytes with git's mode, or a blob the replay wrote, gives way to the kept
            // file; anything else at the path is someone's and stays.
            if (!sameBytes && !(writtenByRewrite && writtenByRewrite(path))) {
                // Without a writtenByRewrite function, every differing file ends up here and is
                // kept.
                problems << keptText("the ignored file %1 could not be put back: the work tree holds other content there; "
                                     "the kept file waits in %2")
                                .arg(path, QDir::toNativeSeparators(kept));
                continue;
            }
        }
        const QString moved = moveEntry(kept, target);
        if (!moved.isEmpty()) {
            problems << keptText("could not put the ignored file %1 back: %2; the kept file waits in %3")
                            .arg(path, moved, QDir::toNativeSeparators(kept));
            continue;
        }
        if (putBack)
            *putBack << path;
    }
    // Parents first: the list is sorted, and a folder's path is a prefix of its children's.
    for (const KeptFolder& kept : std::as_const(folders)) {
        const QString path = QDir(repositoryPath).filePath(kept.path);
        const QByteArray name = QFile::encodeName(path);
        struct stat status {};
        if (::lstat(name.constData(), &status) != 0) {
            // mkdir applies the umask: a recorded 0775 under umask 022 becomes 0755. The second
            // lstat reads the real mode so that the chmod below can correct it.
            if (kept.empty && ::mkdir(name.constData(), static_cast<mode_t>(kept.mode)) != 0)
                problems << keptText("could not make the empty folder %1 again: %2").arg(kept.path, errnoText(errno));
            if (!kept.empty)
                continue;
            if (::lstat(name.constData(), &status) != 0)
                continue;
        }
        // Something other than a folder at the path now is left as it is.
        if (!S_ISDIR(status.st_mode) || static_cast<int>(status.st_mode & 07777) == kept.mode)
            continue;
        if (::chmod(name.constData(), static_cast<mode_t>(kept.mode)) != 0)
            problems << keptText("could not give the folder %1 its mode %2 back: %3")
                            .arg(kept.path, QString::number(kept.mode, 8), errnoText(errno));
    }
    // Any problem keeps the manifest and the remaining copies, so a later call can try again.
    if (problems.isEmpty())
        QDir(folder).removeRecursively();
    return problems;
}

} // namespace brantel::publish
