#include "GitOperands.h"

namespace brantel {

QString dashNameError(const QString& what, const QString& name) {
    if (!name.startsWith(QLatin1Char('-')))
        return QString();
    return QStringLiteral("The %1 `%2` begins with `-` and is refused.").arg(what, name);
}

} // namespace brantel
