/*
 * Draws a diff into a QTextEdit, one text block per line, and moves the view to a given line.
 * renderDiffLines stores each header's line number in its list entry; a click hands that number to
 * showDiffLine, which uses it as a block number. The two agree only if the edit was empty when
 * rendering began. A DiffPalette supplies the colours and decides which lines count as headers.
 */
#include "DiffTextView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

QDiffList::QDiffList() : QListWidget(nullptr) {}

// Until textEdit is set a click does nothing. The list does not own the edit, so the pointer must
// not outlast it.
void QDiffList::Clicked(QListWidgetItem* item) {
    if (!item || !textEdit)
        return;
    brantel::views::showDiffLine(textEdit, item->data(Qt::UserRole).toInt(), true);
}

namespace brantel::views {

DiffPalette DiffPalette::fromTheme(const Theme& theme) {
    DiffPalette palette;
    palette.diffHeaderBackground = theme.diffHeaderBackground;
    palette.fileHeaderBackground = theme.fileHeaderBackground;
    palette.hunkHeaderBackground = theme.hunkHeaderBackground;
    palette.lineBackground = theme.lineBackground;
    // One theme colour serves both removed lines and their headers, and likewise for added ones.
    palette.removedColor = palette.removedHeaderColor = theme.removedColor;
    palette.addedColor = palette.addedHeaderColor = theme.addedColor;
    palette.hunkColor = theme.hunkColor;
    palette.contextColor = theme.contextColor;
    return palette;
}

DiffPalette DiffPalette::light() {
    DiffPalette palette;
    palette.diffHeaderBackground = palette.fileHeaderBackground = QStringLiteral("gray");
    palette.hunkHeaderBackground = QStringLiteral("lightGray");
    palette.lineBackground = QStringLiteral("white");
    palette.removedColor = QStringLiteral("red");
    palette.removedHeaderColor = QStringLiteral("darkRed");
    palette.addedColor = QStringLiteral("green");
    palette.addedHeaderColor = QStringLiteral("darkGreen");
    palette.hunkColor = QStringLiteral("blue");
    palette.contextColor = QStringLiteral("black");
    return palette;
}

QString diffHeaderLabel(const QString& line) {
    QString rest = line;
    // "diff --git a/x.c b/y.c" loses its first 13 characters, splits into "x.c" and "b/y.c" and
    // gives "x.c -> y.c". For a missing field value() yields an empty string.
    if (rest.startsWith(QLatin1String("diff --git a/")))
        rest.remove(0, 13);
    const QStringList fields = rest.split(QLatin1Char(' '));
    const QString oldPath = fields.value(0);
    QString newPath = fields.value(1);
    if (newPath.startsWith(QLatin1String("b/")))
        newPath.remove(0, 2);
    return oldPath == newPath ? oldPath : oldPath + QStringLiteral(" -> ") + newPath;
}

void renderDiffLines(QTextEdit* edit, const QString& diff, QListWidget* list, const DiffPalette& palette,
                     const std::function<QString(const QString&)>& label) {
    QStringList lines = diff.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and ""; the last is dropped, so two lines are drawn, and an
    // empty text draws none.
    if (!palette.keepFinalEmptyLine && !lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line feed ends the last line, it does not add one
    const QLatin1String diffWord(palette.strictHeaders ? "diff --git " : "diff");
    const QLatin1String indexWord(palette.strictHeaders ? "index " : "index");
    for (int number = 0; number < lines.size(); ++number) {
        const QString& line = lines.at(number);
        QTextCursor cursor = edit->textCursor();
        // Each line goes into the empty block that the previous line's feed opened.
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        QTextCharFormat character;
        // That block inherits the format of the one before, which is why each branch below sets a
        // background.
        QTextBlockFormat block = cursor.blockFormat();
        const bool isDiffHeader = line.startsWith(diffWord);
        if (isDiffHeader || line.startsWith(indexWord)) {
            character.setFontWeight(QFont::DemiBold);
            block.setBackground(QColor(palette.diffHeaderBackground));
        } else if (line.startsWith(QLatin1String("---")) || line.startsWith(QLatin1String("+++"))) {
            block.setBackground(QColor(palette.fileHeaderBackground));
        } else if (line.startsWith(QLatin1String("@@"))) {
            character.setFontWeight(QFont::DemiBold);
            block.setBackground(QColor(palette.hunkHeaderBackground));
        } else {
            block.setBackground(QColor(palette.lineBackground));
        }
        cursor.setBlockFormat(block);
        if (isDiffHeader && list) {
            // label must be callable whenever a list is given.
            auto* item = new QListWidgetItem(label(line), list);
            item->setData(Qt::UserRole, number);
        }
        QString colour = palette.contextColor;
        if (!line.isEmpty()) {
            const QChar first = line.at(0);
            // "+++ b/x" is doubled and takes addedHeaderColor, "+x" takes addedColor; a line of
            // one character is never doubled.
            const bool doubled = line.size() > 1 && line.at(1) == first;
            if (first == QLatin1Char('-'))
                colour = doubled ? palette.removedHeaderColor : palette.removedColor;
            else if (first == QLatin1Char('+'))
                colour = doubled ? palette.addedHeaderColor : palette.addedColor;
            else if (first == QLatin1Char('@'))
                colour = palette.hunkColor;
        }
        character.setForeground(QColor(colour));
        cursor.setCharFormat(character);
        cursor.endEditBlock();
        cursor.insertText(line + QLatin1Char('\n'), character);
    }
}

void showDiffLine(QTextEdit* edit, int line, bool toTop) {
    if (!edit)
        return;
    const QTextBlock block = edit->document()->findBlockByNumber(line);
    if (!block.isValid())
        return;
    edit->setTextCursor(QTextCursor(block));
    // Scrolling to the bottom first leaves the line above the view, so ensureCursorVisible scrolls
    // up just far enough to put it at the top edge. Without this step a line already visible would
    // stay where it is.
    if (toTop)
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    edit->ensureCursorVisible();
}

} // namespace brantel::views
