/*
 * Deletes or ignores one path of the working tree and brings the index in line with it. Both
 * commands first pass the path through repositoryRelativePath, then change the disk, and only then
 * open the repository, change its index in memory and write it. A failure in the index part
 * therefore leaves the disk change in place, and the error text tells which step stopped. The
 * steps hand errors on through one errorText, and no state outlives a call.
 */
#include "FileTreeCommands.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <git2.h>

#include "Libgit2Support.h"
#include "ParallelStatus.h"

namespace brantel::explorer {

using namespace brantel::git;
namespace {

// Call this straight after the failing libgit2 call, since a later one may replace the stored
// message.
QString gitMessage() {
    const char* message = lastGitErrorMessage();
    return message[0] ? QString::fromUtf8(message) : QStringLiteral("unknown libgit2 error");
}

// The slash is added before comparing so that "/work/repo-old" does not pass as lying inside
// "/work/repo". A root that already ends in a slash, such as "/", is used as it is.
bool isInside(const QString& root, const QString& path) {
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// Members are destroyed in reverse order, so the index is released before the repository it came
// from.
struct OpenIndex {
    RepositoryHandle repository;
    IndexHandle index;
};

// The repository handle is stored before the index is asked for, so it is released with the
// caller's OpenIndex when the second step fails.
bool openIndex(const QString& repositoryPath, OpenIndex& open, QString& errorText) {
    ensureLibgit2Initialized();
    const QByteArray path = repositoryPath.toUtf8();
    git_repository* rawRepository = nullptr;
    if (git_repository_open(&rawRepository, path.constData()) != 0) {
        errorText = QStringLiteral("Failed to open repository: %1").arg(gitMessage());
        return false;
    }
    open.repository.reset(rawRepository);
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, open.repository.get()) != 0) {
        errorText = QStringLiteral("Failed to open repository index: %1").arg(gitMessage());
        return false;
    }
    open.index.reset(rawIndex);
    return true;
}

// Changes the index in memory only; writeIndex must follow for it to reach the disk. A path the
// index does not hold counts as done, so untracked files can be deleted or ignored as well.
bool removeFromIndex(git_index* index, const QString& relative, bool folder, QString& errorText) {
    const QByteArray path = relative.toUtf8();
    const int result = folder ? git_index_remove_directory(index, path.constData(), 0)
                              : git_index_remove_bypath(index, path.constData());
    if (result != 0 && result != GIT_ENOTFOUND) {
        errorText = QStringLiteral("Failed to remove '%1' from the index: %2").arg(relative, gitMessage());
        return false;
    }
    return true;
}

// The first folder at or below folder that holds ".git" (a repository, a submodule's work tree).
QString firstRepositoryIn(const QString& folder) {
    // In a submodule or a linked work tree ".git" is a file, so any kind of entry counts. exists()
    // follows links and is false for a dangling one, hence the second test.
    if (QFileInfo::exists(folder + QStringLiteral("/.git")) || QFileInfo(folder + QStringLiteral("/.git")).isSymLink())
        return folder;
    // Hidden folders are walked too, because a repository may sit in one. Links are not followed:
    // deleting the folder removes the link, not what lies behind it.
    QDirIterator walk(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString below = walk.next();
        const QFileInfo git(below + QStringLiteral("/.git"));
        if (git.exists() || git.isSymLink())
            return below;
    }
    return QString();
}

bool writeIndex(git_index* index, QString& errorText) {
    if (brantel::git::writeIndexInTurn(index) != 0) {
        errorText = QStringLiteral("Failed to write repository index: %1").arg(gitMessage());
        return false;
    }
    return true;
}

} // namespace

// The repository-relative form of treePath, or an empty text (with errorText) when it does not
// name something strictly inside the repository's working folder.
QString repositoryRelativePath(const QString& repositoryPath, const QString& treePath, const char* verb,
                         QString& errorText) {
    // Not trimmed: a file name may begin or end with blanks, and the tree shows it as it is.
    const QString slashed = QDir::fromNativeSeparators(treePath);
    QString relative = slashed.trimmed().isEmpty() ? QString() : QDir::cleanPath(slashed);
    if (relative == QLatin1String("."))
        relative.clear();
    while (relative.startsWith(QLatin1String("./")))
        relative.remove(0, 2);
    // Tested on the text before cleaning, because cleanPath would turn "a/../b" into "b" and hide
    // the "..". Such a path is refused even where it would end inside the repository.
    const bool climbs = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral(".."));
    bool escapes = relative.isEmpty() || slashed.startsWith(QLatin1Char('/')) || climbs;
    if (!escapes) {
        // A linked folder on the way would carry the operation outside the working folder.
        const QString root = QFileInfo(repositoryPath).canonicalFilePath();
        // Only the parent is resolved, not the last component: a link inside the repository may
        // itself be named, wherever it points. For "lib/x" with "lib" linked to "/opt/lib", the
        // real parent is "/opt/lib" and the path is refused.
        const QString parent = QFileInfo(repositoryPath + QLatin1Char('/') + relative).absolutePath();
        const QString realParent = QFileInfo(parent).canonicalFilePath();
        // A parent that no longer exists resolves to an empty text and is let through, so that
        // index entries of a folder already gone can still be removed. A repository folder that
        // cannot be resolved refuses everything.
        escapes = root.isEmpty() || (!realParent.isEmpty() && !isInside(root, realParent));
    }
    if (escapes) {
        errorText = QStringLiteral("Refusing to %1 a path outside the repository: %2")
                        .arg(QLatin1String(verb), treePath);
        return QString();
    }
    return relative;
}


// Disk first, index second. If the index step fails, the call can be repeated: the target is then
// gone, the disk part is skipped and the folder argument chooses how the index entries are
// removed.
bool deletePathAndStageRemoval(const QString& repositoryPath, const QString& treePath, bool folder,
                               QString& errorText, bool* removedFromDisk) {
    errorText.clear();
    if (removedFromDisk)
        *removedFromDisk = false;
    const QString relative = repositoryRelativePath(repositoryPath, treePath, "delete", errorText);
    if (relative.isEmpty())
        return false;
    const QString target = repositoryPath + QLatin1Char('/') + relative;
    const QFileInfo info(target);
    // A link is removed itself, never what it points at. What is on disk decides the kind; the
    // argument only for a target that is gone (a file taken for a folder would be reported
    // deleted and stay).
    const bool link = info.isSymLink();
    // exists() follows links, so a dangling link would look missing without the link test.
    const bool onDisk = link || info.exists();
    // A link to a folder counts as a file here, so QFile::remove takes the link away and the
    // folder it points at is never walked.
    const bool isFolder = !link && (onDisk ? info.isDir() : folder);
    if (onDisk) {
        // The search must end before anything is removed, so that a refusal leaves the folder
        // whole.
        if (isFolder) {
            // A repository of its own below would go with its commits: this road never removes one.
            const QString repository = firstRepositoryIn(target);
            if (!repository.isEmpty()) {
                errorText = QStringLiteral("Refusing to delete a repository of its own: %1")
                                .arg(QDir(repositoryPath).relativeFilePath(repository));
                return false;
            }
            if (!QDir(target).removeRecursively()) {
                // Part of it may be gone.
                if (removedFromDisk)
                    *removedFromDisk = true;
                errorText = QStringLiteral("Failed to delete folder: %1").arg(target);
                return false;
            }
        } else {
            QFile file(target);
            if (!file.remove()) {
                errorText = QStringLiteral("Failed to delete file %1: %2").arg(target, file.errorString());
                return false;
            }
        }
        if (removedFromDisk)
            *removedFromDisk = true;
    }

    OpenIndex open;
    if (!openIndex(repositoryPath, open, errorText))
        return false;
    // Uses the kind found on disk, not the argument, so that the index loses the same thing the
    // disk did.
    if (!removeFromIndex(open.index.get(), relative, isFolder, errorText))
        return false;
    return writeIndex(open.index.get(), errorText);
}

// The ignore line is written before the index is touched. If a later step fails the line stays,
// and a repeated call finds it and does not add it twice.
bool ignorePath(const QString& repositoryPath, const QString& treePath, bool folder, QString& errorText) {
    errorText.clear();
    const QString relative = repositoryRelativePath(repositoryPath, treePath, "ignore", errorText);
    if (relative.isEmpty())
        return false;
    // An ignore file has one pattern a line, so "a\nb" would become two patterns for other files.
    if (relative.contains(QLatin1Char('\n')) || relative.contains(QLatin1Char('\r'))) {
        errorText = QStringLiteral("Cannot ignore a path with a line break: %1").arg(treePath);
        return false;
    }
    // The slash at the end limits the pattern to folders. It also means that blanks ending a
    // folder's name are no longer at the end of the line and need no escape.
    const QString entry = ignorePattern(folder ? relative + QLatin1Char('/') : relative);
    if (!appendIgnoreEntry(repositoryPath + QStringLiteral("/.gitignore"), entry, errorText))
        return false;

    OpenIndex open;
    if (!openIndex(repositoryPath, open, errorText))
        return false;
    if (!removeFromIndex(open.index.get(), relative, folder, errorText))
        return false;
    // Removal and addition go into the same index in memory, so the one write below stores both
    // or, when this fails, neither.
    if (git_index_add_bypath(open.index.get(), ".gitignore") != 0) {
        errorText = QStringLiteral("Failed to stage .gitignore: %1").arg(gitMessage());
        return false;
    }
    return writeIndex(open.index.get(), errorText);
}

QString ignorePattern(const QString& path) {
    QString pattern;
    pattern.reserve(path.size() + 8);
    for (const QChar c : path) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    // A leading '#' makes a comment and a leading '!' a negation.
    if (pattern.startsWith(QLatin1Char('#')) || pattern.startsWith(QLatin1Char('!')))
        pattern.prepend(QLatin1Char('\\'));
    // Git drops unescaped blanks at the end of a line.
    int blanks = 0;
    // The size test comes first, so a name made only of blanks ends the count before at() would be
    // given -1.
    while (blanks < pattern.size() && pattern.at(pattern.size() - 1 - blanks) == QLatin1Char(' '))
        ++blanks;
    if (blanks > 0) {
        pattern.chop(blanks);
        for (int i = 0; i < blanks; ++i)
            pattern += QStringLiteral("\\ ");
    }
    return pattern;
}

bool appendIgnoreEntry(const QString& ignoreFilePath, const QString& entry, QString& errorText) {
    errorText.clear();
    QString existing;
    QFile file(ignoreFilePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            errorText = QStringLiteral("Failed to read %1: %2").arg(ignoreFilePath, file.errorString());
            return false;
        }
        existing = QString::fromUtf8(file.readAll());
        file.close();
        // Exactly, too: an entry that ends in an escaped blank ("a\\ ") loses it to trimming.
        for (QString line : existing.split(QLatin1Char('\n'))) {
            // Only the carriage return of a CRLF ending is cut, since trimming would also take an
            // escaped blank that belongs to the entry.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line == entry || line.trimmed() == entry)
                return true;
        }
    }
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        errorText = QStringLiteral("Failed to write %1: %2").arg(ignoreFilePath, file.errorString());
        return false;
    }
    QByteArray text;
    // Without this break the entry would grow onto an unfinished last line: "a" and "b" would
    // become "ab", not two lines.
    if (!existing.isEmpty() && !existing.endsWith(QLatin1Char('\n')))
        text += '\n';
    text += entry.toUtf8() + '\n';
    if (file.write(text) != text.size()) {
        errorText = QStringLiteral("Failed to write %1: %2").arg(ignoreFilePath, file.errorString());
        return false;
    }
    return true;
}

} // namespace brantel::explorer
