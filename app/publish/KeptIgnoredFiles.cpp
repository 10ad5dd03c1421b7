#include "KeptIgnoredFiles.h"

#include "RewriteJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brantel::publish {
namespace {

QString keptText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

QString manifestPath(const QString& gitDir) {
    return keptIgnoredFilesFolder(gitDir) + QStringLiteral("/kept-files.json");
}

QString keptCopyPath(const QString& gitDir, const QString& path) {
    return keptIgnoredFilesFolder(gitDir) + QStringLiteral("/files/") + path;
}

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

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
        target.truncate(length);
        if (::symlink(target.constData(), to.constData()) != 0)
            return errnoText(errno);
        return QString();
    }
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
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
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
    if (::unlink(source.constData()) != 0)
        return errnoText(errno);
    return QString();
}

// The same bytes, or the same link target.
bool sameEntry(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.isSymLink() || second.isSymLink())
        return first.isSymLink() && second.isSymLink() && first.symLinkTarget() == second.symLinkTarget();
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

} // namespace

QString keptIgnoredFilesFolder(const QString& gitDir) {
    return QDir::cleanPath(gitDir) + QStringLiteral("/brantel/rewrite-kept");
}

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

QString keepIgnoredFiles(const QString& repositoryPath, const QString& gitDir, const QStringList& paths) {
    if (paths.isEmpty())
        return QString();
    const QString folder = keptIgnoredFilesFolder(gitDir);
    if (entryExists(manifestPath(gitDir)) || entryExists(folder + QStringLiteral("/files")))
        return keptText("Ignored files kept by an earlier history rewrite are still in %1. Use Stop and Restore first.")
            .arg(QDir::toNativeSeparators(folder));
    // A name git printed that does not reach the file (bytes that are not UTF-8) cannot be kept.
    for (const QString& path : paths)
        if (!entryExists(QDir(repositoryPath).filePath(path)))
            return keptText("Could not keep the ignored file %1 outside the work tree: %2").arg(path, errnoText(ENOENT));
    if (!QDir().mkpath(folder + QStringLiteral("/files")) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return keptText("Could not create the folder %1 for the ignored files.").arg(QDir::toNativeSeparators(folder));
    QString error;
    if (!writeFileAtomically(manifestPath(gitDir), QJsonDocument(QJsonArray::fromStringList(paths)).toJson(), 0600, &error))
        return keptText("Could not record the ignored files to keep: %1").arg(error);
    for (const QString& path : paths) {
        const QString moved = moveEntry(QDir(repositoryPath).filePath(path), keptCopyPath(gitDir, path));
        if (!moved.isEmpty()) {
            putBackKeptIgnoredFiles(repositoryPath, gitDir);
            return keptText("Could not keep the ignored file %1 outside the work tree: %2").arg(path, moved);
        }
    }
    return QString();
}

QStringList putBackKeptIgnoredFiles(const QString& repositoryPath, const QString& gitDir, QStringList* putBack) {
    const QString folder = keptIgnoredFilesFolder(gitDir);
    QFile manifest(manifestPath(gitDir));
    if (!manifest.exists()) {
        // The run stopped before it kept anything: an empty folder at most.
        if (QFileInfo::exists(folder) && QDir(folder + QStringLiteral("/files")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QDir(folder).removeRecursively();
        return {};
    }
    if (!manifest.open(QIODevice::ReadOnly))
        return {keptText("the list of kept ignored files %1 cannot be read: %2")
                    .arg(QDir::toNativeSeparators(manifest.fileName()), manifest.errorString())};
    const QJsonDocument document = QJsonDocument::fromJson(manifest.readAll());
    manifest.close();
    if (!document.isArray())
        return {keptText("the list of kept ignored files %1 is damaged").arg(QDir::toNativeSeparators(manifest.fileName()))};
    QStringList problems;
    for (const QJsonValue& value : document.array()) {
        const QString path = value.toString();
        const QString kept = keptCopyPath(gitDir, path);
        const QString target = QDir(repositoryPath).filePath(path);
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
            if (!sameEntry(kept, target)) {
                problems << keptText("%1 holds other content than the ignored file kept in %2")
                                .arg(path, QDir::toNativeSeparators(kept));
                continue;
            }
            QFile::remove(kept);
        } else {
            const QString moved = moveEntry(kept, target);
            if (!moved.isEmpty()) {
                problems << keptText("could not put the ignored file %1 back: %2").arg(path, moved);
                continue;
            }
        }
        if (putBack)
            *putBack << path;
    }
    if (problems.isEmpty())
        QDir(folder).removeRecursively();
    return problems;
}

} // namespace brantel::publish
