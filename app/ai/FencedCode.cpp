/*
 * Goes through the reply line by line, using one flag to choose between prose and code.
 */
#include "FencedCode.h"

#include <QStringList>

namespace brantel::ai {

namespace {

QString endTrimmed(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

QPair<QString, QString> splitFencedCode(const QString& text) {
    QString prose;
    QString code;
    bool inside = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```"))) {
            inside = !inside;
            continue;
        }
        (inside ? code : prose) += line + QLatin1Char('\n');
    }
    // Every kept line gained a newline, so trimming drops the surplus at the end; leading blank
    // lines stay.
    return {endTrimmed(prose), endTrimmed(code)};
}

} // namespace brantel::ai
