#include "ConflictResolution.h"
#include "ParallelStatus.h"

#include <QFileInfo>
#include <QSet>

#include <git2.h>

#include "Libgit2Support.h"

namespace brantel::explorer {

using namespace brantel::git;

namespace {

bool conflictFailure(QString* error, const QString& what)
{
    if (error)
        *error = hasLastGitError() ? what + QStringLiteral(": ") + QString::fromUtf8(lastGitErrorMessage()) : what;
    return false;
}

// The repository at the path and its index; false with why.
bool openConflictIndex(const QString& repositoryPath, RepositoryHandle& repo, IndexHandle& index, QString* error)
{
    ensureLibgit2Initialized();
    git_repository* rawRepo = nullptr;
    if (git_repository_open_ext(&rawRepo, repositoryPath.toUtf8().constData(), 0, nullptr) != 0)
        return conflictFailure(error, QStringLiteral("Failed to open repository %1").arg(repositoryPath));
    repo.reset(rawRepo);
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, rawRepo) != 0)
        return conflictFailure(error, QStringLiteral("Failed to open repository index"));
    index.reset(rawIndex);
    return true;
}

} // namespace

QStringList conflictedPaths(const QString& repositoryPath, QString* error)
{
    RepositoryHandle repo;
    IndexHandle index;
    if (!openConflictIndex(repositoryPath, repo, index, error))
        return {};
    git_index_conflict_iterator* rawIterator = nullptr;
    if (git_index_conflict_iterator_new(&rawIterator, index.get()) != 0) {
        conflictFailure(error, QStringLiteral("Failed to read the index's conflicts"));
        return {};
    }
    QStringList paths;
    QSet<QString> seen;
    const git_index_entry* ancestor = nullptr;
    const git_index_entry* ours = nullptr;
    const git_index_entry* theirs = nullptr;
    while (git_index_conflict_next(&ancestor, &ours, &theirs, rawIterator) == 0) {
        const git_index_entry* named = ours ? ours : theirs ? theirs : ancestor;
        const QString path = QString::fromUtf8(named->path);
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    git_index_conflict_iterator_free(rawIterator);
    return paths;
}

bool markConflictResolved(const QString& repositoryPath, const QString& path, QString* error)
{
    RepositoryHandle repo;
    IndexHandle index;
    if (!openConflictIndex(repositoryPath, repo, index, error))
        return false;
    const char* workdir = git_repository_workdir(repo.get());
    if (!workdir)
        return conflictFailure(error, QStringLiteral("%1 has no work tree").arg(repositoryPath));
    const QFileInfo file(QString::fromUtf8(workdir) + path);
    const QByteArray bytes = path.toUtf8();
    // Either call drops the path's conflict entries.
    if (file.exists() || file.isSymLink()) {
        if (git_index_add_bypath(index.get(), bytes.constData()) != 0)
            return conflictFailure(error, QStringLiteral("Failed to stage %1").arg(path));
    } else if (git_index_remove_bypath(index.get(), bytes.constData()) != 0) {
        return conflictFailure(error, QStringLiteral("Failed to remove %1 from the index").arg(path));
    }
    if (brantel::git::writeIndexInTurn(index.get()) != 0)
        return conflictFailure(error, QStringLiteral("Failed to write repository index"));
    return true;
}

} // namespace brantel::explorer
