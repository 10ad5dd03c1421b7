/*
 * Cuts a git diff down to the blocks of chosen files and names the chosen artifacts after them.
 * selectDiffBlocks walks the text once, reads each header with parseDiffGitHeader and tests its
 * two paths against the selection and the artifact rules. Header paths and artifact rules pass
 * through normalizeCommitPath so that they share one spelling; the selection is compared as given
 * and must already have it.
 */
#include "CommitDiffSelection.h"

#include <algorithm>

#include "ArtifactFilter.h"
#include "DiffGitHeader.h"
#include "DiffPaths.h"

namespace brantel::views {

QString normalizeCommitPath(const QString& path) {
    return stripDiffPathToken(path).trimmed();
}

// Both outputs are cleared before parsing, so a caller that ignores the result, as
// selectDiffBlocks does, finds empty paths after a failure. Either pointer may be null.
bool parseDiffGitHeader(const QString& line, QString* oldPath, QString* newPath) {
    if (oldPath)
        oldPath->clear();
    if (newPath)
        newPath->clear();
    QString firstToken, secondToken;
    if (!brantel::ai::splitDiffGitHeader(line, firstToken, secondToken))
        return false;
    const QString first = normalizeCommitPath(firstToken);
    const QString second = normalizeCommitPath(secondToken);
    if (oldPath)
        *oldPath = first;
    if (newPath)
        *newPath = second;
    return !first.isEmpty() || !second.isEmpty();
}

QString diffFileLabel(const QString& line) {
    QString oldPath, newPath;
    if (!parseDiffGitHeader(line, &oldPath, &newPath))
        return line;
    // The two-argument arg() fills both places in one pass, so a "%2" inside a path stays as it
    // is.
    return oldPath == newPath ? oldPath : QStringLiteral("%1 -> %2").arg(oldPath, newPath);
}

void ArtifactPaths::set(const QStringList& entries) {
    paths.clear();
    for (const QString& entry : entries) {
        // The folder mark is taken from the raw entry and put back below if normalising lost it.
        const bool folder = entry.trimmed().endsWith(QLatin1Char('/'));
        QString path = normalizeCommitPath(entry);
        if (path.isEmpty())
            continue;
        if (folder && !path.endsWith(QLatin1Char('/')))
            path.append(QLatin1Char('/'));
        paths.insert(path);
    }
}

bool ArtifactPaths::contains(const QString& candidate) const {
    return artifactEntriesMatch(paths, normalizeCommitPath(candidate));
}

bool artifactEntriesMatch(const QSet<QString>& entries, const QString& path) {
    return brantel::ai::isArtifactPath(entries, path);
}

QString selectDiffBlocks(const QString& source, const QSet<QString>& selection, const ArtifactPaths& artifacts) {
    if (source.isEmpty() || selection.isEmpty())
        return QString();
    QStringList kept;
    QSet<QString> recorded;
    bool included = false;
    bool anyIncluded = false;
    for (const QString& line : source.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("diff --git "))) {
            QString oldPath, newPath;
            parseDiffGitHeader(line, &oldPath, &newPath);
            // Either side is enough, so a renamed file is found by its old or its new path.
            const bool selected = (!oldPath.isEmpty() && selection.contains(oldPath)) ||
                                  (!newPath.isEmpty() && selection.contains(newPath));
            const bool artifact = artifacts.contains(oldPath) || artifacts.contains(newPath);
            included = selected && !artifact;
            anyIncluded = anyIncluded || included;
            if (selected && artifact) {
                const QString path = newPath.isEmpty() ? oldPath : newPath;
                if (!path.isEmpty())
                    recorded.insert(path);
            }
        }
        if (included)
            kept.append(line);
    }
    if (!anyIncluded && recorded.isEmpty())
        return source;
    QString result = kept.join(QLatin1Char('\n'));
    if (!recorded.isEmpty()) {
        // A block cut from the middle ends without a line feed; the last block brings along the
        // source's final one.
        if (!result.isEmpty() && !result.endsWith(QLatin1Char('\n')))
            result.append(QLatin1Char('\n'));
        result.append(QStringLiteral("\n# Artifact generated:\n"));
        QStringList sorted(recorded.begin(), recorded.end());
        // A QSet has no fixed order, so the list is sorted.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        for (const QString& path : sorted)
            result.append(QStringLiteral("# - ") + path + QLatin1Char('\n'));
    }
    return result;
}

} // namespace brantel::views
