#pragma once

#include <QListWidget>
#include <QString>

#include <functional>

#include "Theme.h"

class QTextEdit;

// The file list beside a rendered diff: one entry per "diff" header line, carrying that line's
// number under Qt::UserRole; a click scrolls `textEdit` so that the header stands at the top.
class QDiffList : public QListWidget {
    Q_OBJECT
public:
    QDiffList();

    QTextEdit* textEdit = nullptr;

public slots:
    void Clicked(QListWidgetItem* item);
};

namespace brantel::views {

// How a diff is coloured: block backgrounds by line kind, text colours by first character.
// A line that starts with "--" or "++" takes the header colours (a file-header line).
struct DiffPalette {
    QString diffHeaderBackground;
    QString fileHeaderBackground;
    QString hunkHeaderBackground;
    QString lineBackground;
    QString removedColor;
    QString removedHeaderColor;
    QString addedColor;
    QString addedHeaderColor;
    QString hunkColor;
    QString contextColor;
    // Header lines begin "diff --git " and "index " (with the blank) rather than "diff", "index".
    bool strictHeaders = false;
    // Splits at every line feed, so a final one (or an empty text) gives an empty last line.
    bool keepFinalEmptyLine = false;

    static DiffPalette fromTheme(const Theme& theme);
    // The light palette of the side panel and the commit dialog.
    static DiffPalette light();
};

// Renders `diff` into `edit` line by line: each line one block, so a line number is a block
// number. For every header line a list entry is added (when `list` is given) with the label
// that `label` makes of the line. Nothing of the text is read as markup.
void renderDiffLines(QTextEdit* edit, const QString& diff, QListWidget* list, const DiffPalette& palette,
                     const std::function<QString(const QString&)>& label);

// The label of a "diff --git a/old b/new" header split at blanks: "old -> new", or the one path.
QString diffHeaderLabel(const QString& line);

// Puts the cursor at the start of line `line` of `edit`; with `toTop` the line is scrolled to the
// top of the view (as far as the document's length allows).
void showDiffLine(QTextEdit* edit, int line, bool toTop);

} // namespace brantel::views
