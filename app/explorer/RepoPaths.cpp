/*
 * Cleans a path with QDir and then strips what still leads it.
 */
#include "RepoPaths.h"

#include <QDir>

namespace brantel::explorer {

QString normalizeRelativePath(const QString& path)
{
    QString result = QDir::cleanPath(QDir::fromNativeSeparators(path).trimmed());
    if (result == QLatin1String("."))
        result.clear();
    while (result.startsWith(QLatin1String("./")))
        result.remove(0, 2);
    // "/src/a.cpp" counts one slash and becomes "src/a.cpp".
    int slashes = 0;
    while (slashes < result.size() && result.at(slashes) == QLatin1Char('/'))
        ++slashes;
    result.remove(0, slashes);
    return result;
}

} // namespace brantel::explorer
