#include "TreeCacheExclusion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CloneProgressFile.h"
#include "Libgit2Support.h"

namespace brantel::tree {

bool excludeTreeCacheFile(const QString& cacheFile, QString* why)
{
    if (!git::ensureLibgit2Initialized())
        return true;
    const QFileInfo file(cacheFile);
    git_repository* raw = nullptr;
    if (git_repository_open_ext(&raw, QFile::encodeName(file.absolutePath()).constData(), 0, nullptr) != 0)
        return true;
    git::RepositoryHandle repo(raw);
    const char* workdir = git_repository_workdir(raw);
    if (!workdir)
        return true;
    // Relative to the top as libgit2 spells it, so that a symlinked root still gives a path inside.
    const QString top = QFileInfo(QFile::decodeName(workdir)).canonicalFilePath();
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (top.isEmpty() || folder.isEmpty())
        return true;
    const QString relative = QDir(top).relativeFilePath(folder + QLatin1Char('/') + file.fileName());
    if (relative.startsWith(QLatin1String("../")))
        return true;
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, raw, QFile::encodeName(relative).constData()) == 0 && ignored)
        return true;
    // A linked work tree shares its exclude file with the main one, in the common git dir.
    QString gitDir = QFile::decodeName(git_repository_commondir(raw));
    while (gitDir.size() > 1 && gitDir.endsWith(QLatin1Char('/')))
        gitDir.chop(1);
    return hosting::excludeFromWorkTree(gitDir, relative, why);
}

} // namespace brantel::tree
