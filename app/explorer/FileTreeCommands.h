#pragma once

#include <QString>

namespace brantel::explorer {

// The file tree's own commands on the working tree. Each opens a repository handle of its own at
// repositoryPath and releases it before returning; GUI thread. treePath is repository-relative;
// a path that is empty, absolute, climbs out with "..", or reaches outside the repository through
// a linked folder is refused. errorText is set on every failure.

// The repository-relative form of treePath, or an empty text (with errorText, "Refusing to
// <verb> a path outside the repository: ...") when it does not name something strictly inside
// the repository's working folder.
QString repositoryRelativePath(const QString& repositoryPath, const QString& treePath, const char* verb,
                               QString& errorText);

// Deletes the file or folder from disk (a missing one is no error), then removes it from the
// index (a folder with every entry below it) and writes the index. A folder that holds a
// repository of its own (".git" in it or below it) is refused and left whole. removedFromDisk,
// when given, says whether something went from disk (also when the index was not written).
bool deletePathAndStageRemoval(const QString& repositoryPath, const QString& treePath, bool folder,
                               QString& errorText, bool* removedFromDisk = nullptr);

// Lists the path in the top ".gitignore" (once, as ignorePattern writes it), removes it from the index, stages ".gitignore"
// and writes the index. The file or folder stays on disk.
bool ignorePath(const QString& repositoryPath, const QString& treePath, bool folder, QString& errorText);

// The ignore-file line that matches exactly path (a folder ends with '/'): '*', '?', '[' and
// '\\' escaped, a leading '#' or '!' escaped, blanks at the end escaped.
QString ignorePattern(const QString& path);

// Appends entry as a line of the ignore file unless a line, trimmed, already equals it; creates
// the file when it is missing.
bool appendIgnoreEntry(const QString& ignoreFilePath, const QString& entry, QString& errorText);

} // namespace brantel::explorer
