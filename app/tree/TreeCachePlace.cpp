/*
 * Decides which file holds the cache of a root's rows and remembers the answer. fileFor compares
 * stamps of the root's own cache path and of the repository's index with those of the last
 * decision, and calls decide only when one differs. decide asks git's index and the file's type,
 * then settles on the root's file or on a hashed name in the application-data folder.
 */
#include "TreeCachePlace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <git2.h>

#include <sys/stat.h>

#include "AppData.h"
#include "Libgit2Support.h"
#include "StrText.h"

namespace brantel::tree {

namespace {

const char* const cacheName = ".gitree";

// The application-data file that stands in for the root's: one per root path.
QString elsewhereFor(const QString& root)
{
    // The path is cleaned first, so "/a/b/" and "/a/b" lead to the same file; the hash gives a
    // name free of separators.
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(root)), QCryptographicHash::Sha1);
    return toQString(appDataFolder()) + QStringLiteral("tree-caches/") + QString::fromLatin1(key.toHex()) +
           QLatin1String(cacheName);
}

// Whether the index of the repository holding the root tracks the cache's path (a file, or
// anything below a folder of that name); the index file's path in indexFile.
bool trackedByGit(const QString& root, const QString& cache, QString& indexFile)
{
    indexFile.clear();
    if (!git::ensureLibgit2Initialized())
        return false;
    git_repository* raw = nullptr;
    // Flags of 0 let libgit2 search the parent folders, so the root may lie deep inside a work
    // tree.
    if (git_repository_open_ext(&raw, QFile::encodeName(root).constData(), 0, nullptr) != 0) {
        git_error_clear();
        return false;
    }
    const git::RepositoryHandle repo(raw);
    const char* workdir = git_repository_workdir(raw);
    if (!workdir)
        return false;
    // Set before the remaining checks, so that decide can watch the index even when the answer is
    // false.
    indexFile = QFile::decodeName(git_repository_path(raw)) + QStringLiteral("index");
    const QString top = QFileInfo(QFile::decodeName(workdir)).canonicalFilePath();
    const QString folder = QFileInfo(root).canonicalFilePath();
    if (top.isEmpty() || folder.isEmpty())
        return false;
    // Only the folder is resolved, not the cache itself, which may be a link. With the top at /w
    // and the root at /w/sub this gives "sub/.gitree".
    const QString relative = QDir(top).relativeFilePath(folder + QLatin1Char('/') + QFileInfo(cache).fileName());
    if (relative.startsWith(QLatin1String("../")))
        return false;
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, raw) != 0) {
        git_error_clear();
        return false;
    }
    const git::IndexHandle index(rawIndex);
    const QByteArray path = QFile::encodeName(relative);
    // The file at any stage, or a tracked folder of that name.
    size_t at = 0;
    // The added slash keeps the prefix search from matching a sibling such as ".gitree-old".
    const bool found = git_index_find(&at, index.get(), path.constData()) == 0 ||
                       git_index_find_prefix(&at, index.get(), (path + '/').constData()) == 0;
    git_error_clear();
    return found;
}

} // namespace

TreeCachePlace::Stamp TreeCachePlace::stampOf(const QString& path)
{
    Stamp stamp;
    struct stat entry {};
    // lstat describes a link itself and not its target, which decide needs to recognise one. A
    // missing path gives the default stamp, so its later appearance counts as a change.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return stamp;
    stamp.exists = true;
    stamp.mode = entry.st_mode;
    stamp.inode = entry.st_ino;
    stamp.size = entry.st_size;
    stamp.modified = (long long)entry.st_mtim.tv_sec * 1000000000LL + entry.st_mtim.tv_nsec;
    return stamp;
}

QString TreeCachePlace::fileFor(const QString& root)
{
    const QString cache = root + QLatin1Char('/') + QLatin1String(cacheName);
    if (root.isEmpty())
        return cache;
    // Writing the cache changes its stamp too, so the next call decides once more, normally with
    // the same result.
    if (root != decidedRoot || stampOf(cache) != cacheStamp || stampOf(indexFile) != indexStamp)
        decide(root);
    return file;
}

void TreeCachePlace::decide(const QString& root)
{
    decidedRoot = root;
    const QString cache = root + QLatin1Char('/') + QLatin1String(cacheName);
    cacheStamp = stampOf(cache);
    const bool tracked = trackedByGit(root, cache, indexFile);
    // Must follow trackedByGit, which fills indexFile; before it, the stamp would belong to the
    // previous root's index.
    indexStamp = stampOf(indexFile);
    why.clear();
    if (tracked)
        why = QStringLiteral("git tracks it");
    else if (cacheStamp.exists && S_ISLNK(cacheStamp.mode))
        why = QStringLiteral("it is a symbolic link");
    else if (cacheStamp.exists && !S_ISREG(cacheStamp.mode))
        why = QStringLiteral("it is not a plain file");
    // An empty reason is itself the decision for the root's own file; only the other place may
    // need its folder made.
    file = why.isEmpty() ? cache : elsewhereFor(root);
    if (!why.isEmpty())
        ensureDirectory(QFileInfo(file).absolutePath());
}

} // namespace brantel::tree
