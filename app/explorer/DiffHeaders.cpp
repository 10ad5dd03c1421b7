#include "DiffHeaders.h"

#include <QRegularExpression>
#include <QSet>

#include "DiffPaths.h"

namespace brantel::explorer {

bool parseDiffGitHeader(const QString& line, QString& oldPath, QString& newPath)
{
    oldPath.clear();
    newPath.clear();
    if (!line.startsWith(QLatin1String("diff --git ")))
        return false;
    static const QRegularExpression header(QStringLiteral("^diff --git\\s+(\".*?\"|\\S+)\\s+(\".*?\"|\\S+)$"));
    const QRegularExpressionMatch match = header.match(line);
    if (!match.hasMatch())
        return false;
    oldPath = brantel::views::normalizeDiffPath(match.captured(1));
    newPath = brantel::views::normalizeDiffPath(match.captured(2));
    return !oldPath.isEmpty() || !newPath.isEmpty();
}

Vantorel::List<Vantorel::Str> diffFilePaths(const QString& patch)
{
    Vantorel::List<Vantorel::Str> paths;
    QSet<QString> seen;
    QString oldPath, newPath;
    for (const QString& line : patch.split(QLatin1Char('\n'))) {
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
