#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace brantel::views {

// Paths as the commit dialog compares them: trimmed, unquoted, without the "a/" or "b/" side
// prefix, with \" and \\ unescaped, trimmed again. No other processing.
QString normalizeCommitPath(const QString& path);

// The two paths of a "diff --git " header (quoted paths may hold blanks); false when the line
// is no such header or both paths are empty.
bool parseDiffGitHeader(const QString& line, QString* oldPath, QString* newPath);
// "old -> new" for a rename, the path when both agree, the line itself when it does not parse.
QString diffFileLabel(const QString& line);

// The artifact rules of a repository: exact paths, and folders (entries ending in '/') that
// cover the folder itself and everything below it.
class ArtifactPaths {
public:
    void set(const QStringList& paths);
    bool contains(const QString& path) const;
    QSet<QString> entries() const { return paths; }

private:
    QSet<QString> paths;
};

// Whether an already normalised path is one of the entries or lies in one of their folders.
bool artifactEntriesMatch(const QSet<QString>& entries, const QString& path);

// The blocks of `source` whose header names a selected path, artifacts left out and listed at
// the end under "# Artifact generated:". Empty for an empty source or selection; the whole
// source when no header matched and no artifact was selected.
QString selectDiffBlocks(const QString& source, const QSet<QString>& selection, const ArtifactPaths& artifacts);

} // namespace brantel::views
