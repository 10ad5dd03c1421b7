/*
 * Turns a text into one CSV field: the formula guard is put in front first, then quoting wraps the
 * result.
 */
#include "CsvField.h"

namespace brantel {

QString csvField(const QString& text, bool guardFormula, bool alwaysQuoted) {
    QString field = text;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (guardFormula && !field.isEmpty() && formulaStarts.contains(field.front()))
        field.prepend(QLatin1Char('\''));
    if (alwaysQuoted || field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        // Doubled before the outer pair is added, or that pair would be doubled too.
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

} // namespace brantel
