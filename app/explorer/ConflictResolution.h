#pragma once

#include <QString>
#include <QStringList>

namespace brantel::explorer {

// The paths the repository's index holds in conflict, in index order, each once. Empty without
// conflicts; an index that cannot be read also gives none, with why in error when given.
QStringList conflictedPaths(const QString& repositoryPath, QString* error = nullptr);

// Marks the path's conflict resolved as the work tree holds it, as git add does (git rm for a
// file that is gone), and writes the index. False with why.
bool markConflictResolved(const QString& repositoryPath, const QString& path, QString* error);

} // namespace brantel::explorer
