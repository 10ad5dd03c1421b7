#pragma once

#include <QSet>
#include <QString>

namespace brantel::explorer {

// The build-artifact rules of a repository: ".brantel/artifact-rules.json" at the top of its
// working tree, committed with it. A marked path is repository-relative with '/' separators and
// ends with '/' when it names a folder (the folder and everything under it). Nothing is cached
// and the file is not locked: GUI thread only. Failures come back as the error text and a
// false result (an empty set for the reader); nothing is logged.

// The file's path for the repository whose working tree is repositoryPath.
QString artifactRulesFilePath(const QString& repositoryPath);

// The marked paths. A missing file is an empty set without an error.
QSet<QString> readArtifactRules(const QString& repositoryPath, QString* error = nullptr);

// Writes the set, sorted without regard to case, creating ".brantel" when needed.
bool writeArtifactRules(const QString& repositoryPath, const QSet<QString>& paths, QString* error);

// Adds the rules file to the repository's index and writes the index.
bool stageArtifactRules(const QString& repositoryPath, QString* error);

// Marks or unmarks one path (relative to the repository, or absolute inside it), then writes
// and stages the rules. Unmarking removes both the folder and the file form of the path.
bool setArtifactRule(const QString& repositoryPath, const QString& path, bool isFolder, bool mark,
                     QString* error);

} // namespace brantel::explorer
