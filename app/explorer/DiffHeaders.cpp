/*
 * Collects the file paths that a patch's header lines name, leaving the splitting of each line to
 * the parser in brantel::ai.
 */
#include "DiffHeaders.h"

#include <QSet>

#include "DiffGitHeader.h"

namespace brantel::explorer {

bool parseDiffGitHeader(const QString& line, QString& oldPath, QString& newPath)
{
    return brantel::ai::parseDiffGitHeader(line, oldPath, newPath);
}

Vantorel::List<Vantorel::Str> diffFilePaths(const QString& patch)
{
    Vantorel::List<Vantorel::Str> paths;
    QSet<QString> seen;
    QString oldPath, newPath;
    for (const QString& line : patch.split(QLatin1Char('\n'))) {
        // Content lines in a patch start with a space, '+' or '-', so file text that quotes such a
        // header is not taken for one.
        if (!line.startsWith(QLatin1String("diff --git ")) || !parseDiffGitHeader(line, oldPath, newPath))
            continue;
        const QString& path = newPath.isEmpty() ? oldPath : newPath;
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        paths.append(Vantorel::Str(path.toUtf8().constData()));
    }
    return paths;
}

} // namespace brantel::explorer
