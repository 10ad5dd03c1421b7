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

// The edited text of a file that was shown with its line ends as "\n", as the bytes to save: a
// line kept from the file keeps the end it had there ("\r\n" or "\n"), a new or changed line
// takes the end of the file's line before it (of the first line, at the top). What the editor
// changed is found as git finds it, by a diff of the two texts.
QByteArray withLineEndsOf(const QByteArray& original, const QString& edited);

} // namespace brantel::explorer
