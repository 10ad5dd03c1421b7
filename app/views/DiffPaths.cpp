#include "DiffPaths.h"

#include <QDir>

namespace brantel::views {

namespace {

// The explorer's repository-relative form. Kept here because the views sit below the explorer
// and cannot link it; on Linux the native separator is '/', so a backslash stays in the name.
QString relativeForm(const QString& path) {
    QString result = QDir::cleanPath(QDir::fromNativeSeparators(path).trimmed());
    if (result == QLatin1String("."))
        result.clear();
    while (result.startsWith(QLatin1String("./")))
        result.remove(0, 2);
    qsizetype slashes = 0;
    while (slashes < result.size() && result.at(slashes) == QLatin1Char('/'))
        ++slashes;
    result.remove(0, slashes);
    return result;
}

} // namespace

QString stripDiffPathToken(const QString& token) {
    QString path = token.trimmed();
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    if (path.startsWith(QLatin1String("a/")) || path.startsWith(QLatin1String("b/")))
        path.remove(0, 2);

    // One pass, so that "\\\"" becomes a backslash and a quote rather than being read twice.
    QString unescaped;
    unescaped.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\') && i + 1 < path.size()) {
            const QChar next = path.at(i + 1);
            if (next == QLatin1Char('"') || next == QLatin1Char('\\')) {
                unescaped.append(next);
                ++i;
                continue;
            }
        }
        unescaped.append(c);
    }
    return unescaped;
}

QString normalizeDiffPath(const QString& token) {
    return relativeForm(stripDiffPathToken(token));
}

} // namespace brantel::views
