#include "SchedulerTaskLog.h"

#include <QLocale>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "IconFont.h"
#include "SchedulerTask.h"

namespace brantel::automation {

namespace {

QTextCharFormat textFormat(const QColor& colour, bool bold) {
    QTextCharFormat format;
    QFont font(QStringLiteral("Menlo"));
    font.setPointSize(12);
    font.setBold(bold);
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

QTextCharFormat glyphFormat(const QColor& colour) {
    QTextCharFormat format;
    format.setFont(schedulerIconFont());
    format.setForeground(colour);
    return format;
}

QString glyph(char16_t codePoint) {
    return QString(QChar(codePoint));
}

QTextCursor endCursor(QTextEdit* log) {
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    return cursor;
}

} // namespace

const QFont& schedulerIconFont() {
    // Registering the icon font costs a font-database pass; once per process is enough.
    static const QFont font = loadFontAwesomeFont();
    return font;
}

void appendTaskLogHeader(QTextEdit* log, qint32 taskId, qsizetype taskCount, const QString& repoPath,
                         const QString& remote, const QString& branch, const QString& action) {
    if (!log)
        return;
    const QColor glyphColour(QStringLiteral("#A9A9A9"));
    const QString now = QLocale(QLocale::English, QLocale::UnitedStates)
                            .toString(schedulerNow(), QStringLiteral("ddd MMM d hh:mm:ss yyyy"));
    const char16_t actionGlyph = action == QLatin1String("Pull")   ? 0xF019
                                 : action == QLatin1String("Push") ? 0xF093
                                                                   : 0xF126;
    const QString gap = QStringLiteral("   ");
    QTextCursor cursor = endCursor(log);
    cursor.insertText(glyph(0xF005), glyphFormat(glyphColour));
    cursor.insertText(QStringLiteral(" [Task %1/%2]   ").arg(taskId).arg(taskCount), textFormat(QColor("#DAA520"), true));
    cursor.insertText(glyph(0xF073), glyphFormat(glyphColour));
    cursor.insertText(QLatin1Char(' ') + now + gap, textFormat(QColor("#4682B4"), false));
    cursor.insertText(glyph(actionGlyph), glyphFormat(glyphColour));
    cursor.insertText(QLatin1Char(' ') + action + gap, textFormat(QColor("#00FA9A"), true));
    cursor.insertText(glyph(0xF07B), glyphFormat(glyphColour));
    cursor.insertText(QLatin1Char(' ') + repoPath + gap, textFormat(QColor("#FFFFFF"), false));
    cursor.insertText(glyph(0xF277), glyphFormat(glyphColour));
    cursor.insertText(QLatin1Char(' ') + remote + gap, textFormat(QColor("#FFD700"), false));
    cursor.insertText(glyph(0xF126), glyphFormat(glyphColour));
    cursor.insertText(QLatin1Char(' ') + branch, textFormat(QColor("#32CD32"), false));
    cursor.insertText(QStringLiteral("\n"));
}

void appendTaskLogOutput(QTextEdit* log, const QString& text) {
    if (!log)
        return;
    const QTextCharFormat errorLine = textFormat(QColor("#D9534F"), true);
    const QTextCharFormat gitLine = textFormat(QColor(Qt::gray), false);
    const QTextCharFormat upToDate = textFormat(QColor("#32CD32"), true);
    const QString gap = QStringLiteral("   ");
    for (const QString& part : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = part.trimmed();
        if (line.isEmpty())
            continue;
        QTextCursor cursor = endCursor(log);
        if (line.startsWith(QLatin1String("Error"))) {
            cursor.insertText(QStringLiteral("\t"), errorLine);
            cursor.insertText(glyph(0xF00D), glyphFormat(QColor("#D9534F")));
            cursor.insertText(gap + line + QLatin1Char('\n'), errorLine);
        } else if (line.startsWith(QLatin1String("From ")) || line.contains(QLatin1String("-> FETCH_HEAD"))) {
            cursor.insertText(QStringLiteral("\t    ") + line + QLatin1Char('\n'), gitLine);
        } else if (line == QLatin1String("Already up to date.")) {
            cursor.insertText(QStringLiteral("\t"), gitLine);
            cursor.insertText(glyph(0xF00C), glyphFormat(QColor("#32CD32")));
            cursor.insertText(gap + line + QLatin1Char('\n'), upToDate);
        } else {
            cursor.insertText(QStringLiteral("\t") + gap + line + QLatin1Char('\n'), log->currentCharFormat());
        }
    }
}

} // namespace brantel::automation
