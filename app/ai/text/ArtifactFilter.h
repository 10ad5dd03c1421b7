#pragma once

#include <QSet>
#include <QString>

// Generated files left out of the diffs the commit panel shows and sends to AI providers.
namespace brantel::ai {

// Normalised paths of "artifactPaths" in the repository's ".brantel/artifact-rules.json"; a rule
// written with a trailing '/' keeps it and stands for a folder. Empty on any problem with the file.
QSet<QString> loadArtifactRules(const QString& repositoryPath);

// Whether the path (normalised first) is a rule, or the folder of a folder rule or lies in it.
bool isArtifactPath(const QSet<QString>& rules, const QString& path);

// The diff without the sections whose header names an artifact, their paths listed once, sorted,
// after "# Artifact generated:" at the end. Unchanged without rules.
QString filterArtifactSections(const QString& diff, const QString& repositoryPath);
// The same with rules already read.
QString filterArtifactSections(const QString& diff, const QSet<QString>& rules);

} // namespace brantel::ai
