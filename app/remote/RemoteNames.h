#pragma once

#include <QString>
#include <QStringList>

struct git_repository;

namespace brantel::remote {

// The names of the repository's configured remotes in libgit2's order, each also printed as
// "Remote: " + name on standard output; empty, with "Failed to retrieve remotes." on standard
// error, when they cannot be listed.
QStringList remoteNamesOf(git_repository* repo);

// The remote a repository's refresh lists, of its remotes' names: preferred when the repository
// has it or when it is a URL or path, else its first remote, else "" (a repository without
// remotes has nothing to list).
QString chosenRemote(const QStringList& names, const QString& preferred);
QString listedRemoteOf(git_repository* repo, const QString& preferred);

// The same for the repository at path; empty, with "Failed to open repository: " + path on
// standard error, when there is none.
QStringList listRepositoryRemotes(const QString& path);

} // namespace brantel::remote
