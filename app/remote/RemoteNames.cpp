/*
 * Lists a repository's remotes and picks the one to work with, either on an open handle or, for a
 * path, on a handle opened and released within the call.
 */
#include "RemoteNames.h"

#include <git2.h>

#include <cstdio>

#include "Libgit2Support.h"

namespace brantel::remote {

QStringList remoteNamesOf(git_repository* repo)
{
    QStringList names;
    git_strarray list{};
    if (!repo || git_remote_list(&list, repo) != 0) {
        std::fprintf(stderr, "Failed to retrieve remotes.\n");
        return names;
    }
    for (size_t i = 0; i < list.count; ++i) {
        names << QString::fromUtf8(list.strings[i]);
        std::printf("Remote: %s\n", list.strings[i]);
    }
    // The names were copied into QStrings above, so the array can go; a failed listing returned
    // earlier with nothing to dispose of.
    git_strarray_dispose(&list);
    return names;
}

QString chosenRemote(const QStringList& names, const QString& preferred)
{
    if (!preferred.isEmpty() && names.contains(preferred))
        return preferred;
    // A URL or path chosen as the remote stays chosen: its failure is the user's to see.
    if (preferred.contains(QLatin1Char(':')) || preferred.contains(QLatin1Char('/')))
        return preferred;
    // With the remotes "fork" and "origin", a preferred "upstream" gives "fork", while
    // "../upstream" was returned above for its slash. value(0) gives an empty string for an empty
    // list, where at(0) would be out of range.
    return names.value(0);
}

QString listedRemoteOf(git_repository* repo, const QString& preferred)
{
    return chosenRemote(remoteNamesOf(repo), preferred);
}

QStringList listRepositoryRemotes(const QString& path)
{
    // Must come before the first libgit2 call, as this function may be the first to use the
    // library.
    git::ensureLibgit2Initialized();
    git_repository* repo = nullptr;
    const QByteArray folder = path.toUtf8();
    if (git_repository_open(&repo, folder.constData()) != 0) {
        std::fprintf(stderr, "Failed to open repository: %s\n", folder.constData());
        return {};
    }
    git::RepositoryHandle handle(repo);
    return remoteNamesOf(handle.get());
}

} // namespace brantel::remote
