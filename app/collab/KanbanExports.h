#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "KanbanRecords.h"

namespace brantel::collab {

// What the board's exports write: the project's display name, its column records in order and,
// for CSV and LaTeX, the tasks of the cards the board shows, by column uuid.
struct KanbanBoardExport {
    QString projectName;
    QList<KanbanColumn> columns;
    QHash<QString, QList<KanbanTask>> shownTasks;
};

// "<project>_Kanban_<stamp>.<extension>" in the download folder. The project name is the server's
// text: "/", "\", control characters and a leading "." become "_", so that the file lands there.
QString kanbanExportPath(const QString& projectName, const QDateTime& now, const char* extension);

// The CSV document: the header line, then one line per shown card, every field quoted, the
// priority "Medium" and both dates today; texts a spreadsheet would run as formulas are guarded.
QString kanbanCsv(const KanbanBoardExport& board, const QDate& today);
// The LaTeX document: title part, one longtable per column record, the shown cards as its rows.
// Project, column, title and description texts have every LaTeX special character escaped.
QString kanbanLatex(const KanbanBoardExport& board, const QDate& today);
// The ten characters LaTeX treats specially (\ { } $ & # ^ _ ~ %) as text.
QString latexEscaped(const QString& text);

// Writes the text (UTF-8) through a temporary file that replaces path when complete; false with
// the reason when the file cannot be written.
bool writeKanbanExportFile(const QString& path, const QString& text, QString* error);

// The tasks of a column as the server has them now; nothing when the query failed.
using KanbanColumnTasks = std::function<std::optional<QList<KanbanTask>>(const KanbanColumn&)>;

struct KanbanPdfOutcome {
    bool written = false;
    // Set when the file could not be written, or when a column's query failed (the column's name).
    QString fileError;
    QString failedColumn;
};

// Paints the PDF document on A4 at 96 dots per inch: title, date and introduction, then per
// column its name and a five-column table of its tasks (queried through tasksOf), continued on
// new pages that begin with the column's name and the table header. Written to a temporary file
// that replaces path only when every column has been painted.
KanbanPdfOutcome writeKanbanPdf(const QString& path, const QString& projectName, const QList<KanbanColumn>& columns,
                                const QDate& today, const KanbanColumnTasks& tasksOf);

} // namespace brantel::collab
