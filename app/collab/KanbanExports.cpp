#include "KanbanExports.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include "CsvField.h"

namespace brantel::collab {

namespace {

QString tableDate(const QDate& date) {
    return QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"));
}

QString documentDate(const QDate& date) {
    return QLocale::c().toString(date, QStringLiteral("MMMM d, yyyy"));
}

QString safeFileNameComponent(const QString& text) {
    QString safe = text;
    for (qsizetype i = 0; i < safe.size(); ++i) {
        const QChar c = safe.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
            (i == 0 && c == QLatin1Char('.')))
            safe[i] = QLatin1Char('_');
    }
    return safe;
}

} // namespace

QString kanbanExportPath(const QString& projectName, const QDateTime& now, const char* extension) {
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QString name = QStringLiteral("%1_Kanban_%2.").arg(safeFileNameComponent(projectName), stamp) +
                         QLatin1String(extension);
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QLatin1Char('/') + name;
}

QString kanbanCsv(const KanbanBoardExport& board, const QDate& today) {
    const QString date = tableDate(today);
    QString csv = QStringLiteral("Column,Task,Description,Priority,Start Date,Due Date\n");
    for (const KanbanColumn& column : board.columns) {
        for (const KanbanTask& task : board.shownTasks.value(column.uuid)) {
            const QStringList fields{csvField(column.name, true, true), csvField(task.title, true, true),
                                     csvField(task.description, true, true), csvField(QStringLiteral("Medium"), true, true),
                                     csvField(date, true, true), csvField(date, true, true)};
            csv += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
        }
    }
    return csv;
}

QString latexEscaped(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\textbackslash{}"); break;
        case '^': escaped += QLatin1String("\\textasciicircum{}"); break;
        case '~': escaped += QLatin1String("\\textasciitilde{}"); break;
        case '{':
        case '}':
        case '$':
        case '&':
        case '#':
        case '_':
        case '%':
            escaped += QLatin1Char('\\');
            escaped += c;
            break;
        default: escaped += c;
        }
    }
    return escaped;
}

QString kanbanLatex(const KanbanBoardExport& board, const QDate& today) {
    const QString project = latexEscaped(board.projectName);
    const QString date = tableDate(today);
    QStringList lines{QStringLiteral("\\documentclass[a4paper,12pt]{article}"),
                      QStringLiteral("\\usepackage[utf8]{inputenc}"),
                      QStringLiteral("\\usepackage[T1]{fontenc}"),
                      QStringLiteral("\\usepackage{lmodern}"),
                      QStringLiteral("\\usepackage{geometry}"),
                      QStringLiteral("\\geometry{margin=1in}"),
                      QStringLiteral("\\usepackage{booktabs}"),
                      QStringLiteral("\\usepackage{longtable}"),
                      QStringLiteral("\\usepackage{xcolor}"),
                      QStringLiteral("\\usepackage{colortbl}"),
                      QStringLiteral("\\usepackage{enumitem}"),
                      QStringLiteral("\\definecolor{headerbg}{RGB}{200,200,200}"),
                      QStringLiteral("\\title{Kanban Board: ") + project + QLatin1Char('}'),
                      QStringLiteral("\\author{Brantel}"),
                      QStringLiteral("\\date{") + documentDate(today) + QLatin1Char('}'),
                      QStringLiteral("\\begin{document}"),
                      QStringLiteral("\\maketitle"),
                      QStringLiteral("\\section*{Kanban Board Overview}"),
                      QStringLiteral("This document provides an overview of the Kanban board for the project \\textbf{") +
                          project + QStringLiteral("}."),
                      QStringLiteral("\\vspace{1em}")};
    for (const KanbanColumn& column : board.columns) {
        lines << QStringLiteral("\\subsection*{") + latexEscaped(column.name) + QLatin1Char('}')
              << QStringLiteral("\\begin{longtable}{|p{3cm}|p{5cm}|p{2cm}|p{2cm}|p{2cm}|}") << QStringLiteral("\\hline")
              << QStringLiteral("\\rowcolor{headerbg}")
              << QStringLiteral("\\textbf{Task} & \\textbf{Description} & \\textbf{Priority} & \\textbf{Start Date} & "
                                "\\textbf{Due Date} \\\\ \\hline")
              << QStringLiteral("\\endhead");
        for (const KanbanTask& task : board.shownTasks.value(column.uuid))
            lines << latexEscaped(task.title) + QStringLiteral(" & ") + latexEscaped(task.description) +
                         QStringLiteral(" & Medium & ") + date + QStringLiteral(" & ") + date +
                         QStringLiteral(" \\\\ \\hline");
        lines << QStringLiteral("\\end{longtable}") << QStringLiteral("\\vspace{1em}");
    }
    lines << QStringLiteral("\\end{document}");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool writeKanbanExportFile(const QString& path, const QString& text, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = file.errorString();
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

// The table's geometry and fonts on one PDF page set.
class PdfTable {
public:
    PdfTable(QPainter& painter, int width) : painter(painter), width(width) {
        const int total = width - 40;
        const int weights[5] = {2, 4, 1, 1, 1};
        int used = 0;
        for (int k = 0; k < 5; ++k) {
            columnWidth[k] = total * weights[k] / 9;
            used += columnWidth[k];
        }
        columnWidth[4] += total - used;
        columnLeft[0] = 20;
        for (int k = 1; k < 5; ++k)
            columnLeft[k] = columnLeft[k - 1] + columnWidth[k - 1];
        tableWidth = total;
    }

    void header(int y) {
        painter.setFont(headerFont);
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        painter.setBrush(QColor(200, 200, 200));
        painter.drawRect(20, y + 20, tableWidth, 20);
        static const char* const labels[5] = {"Task", "Description", "Priority", "Start Date", "Due Date"};
        for (int k = 0; k < 5; ++k) {
            painter.drawText(QPoint(columnLeft[k] + 5, y + 35), QLatin1String(labels[k]));
            const int right = columnLeft[k] + columnWidth[k];
            painter.drawLine(right, y + 20, right, y + 40);
        }
        painter.drawLine(20, y + 40, width - 20, y + 40);
        painter.setBrush(Qt::NoBrush);
        painter.setFont(cellFont);
    }

    // The row's height: what the wrapped title and description need, plus 6, at least 20.
    int rowHeight(const QStringList& cells) const {
        const auto needed = [this](int k, const QString& text) {
            return painter.boundingRect(QRect(0, 0, columnWidth[k] - 10, 1 << 20), Qt::TextWordWrap, text).height();
        };
        return std::max(std::max(needed(0, cells[0]), needed(1, cells[1])) + 6, 20);
    }

    void row(int top, int height, const QStringList& cells) {
        for (int k = 0; k < 5; ++k) {
            const QRect cell(columnLeft[k], top, columnWidth[k], height);
            painter.drawRect(cell);
            const int flags = k < 2 ? int(Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop)
                                    : int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
            painter.drawText(cell.adjusted(5, 2, -5, -2), flags, cells[k]);
        }
    }

    QFont titleFont{QStringLiteral("Arial"), 16, QFont::Bold};
    QFont columnFont{QStringLiteral("Arial"), 12, QFont::Bold};
    QFont textFont{QStringLiteral("Arial"), 10};
    QFont headerFont{QStringLiteral("Arial"), 8, QFont::Bold};
    QFont cellFont{QStringLiteral("Arial"), 8};

private:
    QPainter& painter;
    int width;
    int tableWidth = 0;
    int columnWidth[5] = {};
    int columnLeft[5] = {};
};

} // namespace

KanbanPdfOutcome writeKanbanPdf(const QString& path, const QString& projectName, const QList<KanbanColumn>& columns,
                                const QDate& today, const KanbanColumnTasks& tasksOf) {
    KanbanPdfOutcome outcome;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.fileError = file.errorString();
        return outcome;
    }
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        writer.setResolution(96);
        writer.setCreator(QStringLiteral("Brantel"));
        QPainter painter(&writer);
        const int width = writer.width();
        const int height = writer.height();
        PdfTable table(painter, width);

        painter.setFont(table.titleFont);
        painter.drawText(QPoint(20, 20), QStringLiteral("Kanban Board: %1").arg(projectName));
        painter.setFont(table.textFont);
        painter.drawText(QPoint(20, 50), QLocale::c().toString(today, QStringLiteral("MMMM d, yyyy")));
        painter.drawText(QPoint(20, 70),
                         QStringLiteral("This document provides an overview of the Kanban board for the project %1.")
                             .arg(projectName));
        int y = 100;
        for (const KanbanColumn& column : columns) {
            if (y > height - 100) {
                writer.newPage();
                y = 20;
            }
            painter.setFont(table.columnFont);
            painter.drawText(QPoint(20, y), column.name);
            table.header(y);
            const std::optional<QList<KanbanTask>> tasks = tasksOf(column);
            if (!tasks) {
                outcome.failedColumn = column.name;
                break;
            }
            int r = y + 40;
            for (const KanbanTask& task : *tasks) {
                const QStringList cells{task.title, task.description,
                                        task.priority.isEmpty() ? QStringLiteral("Medium") : task.priority,
                                        kanbanDateText(task.startDate), kanbanDateText(task.dueDate)};
                const int h = table.rowHeight(cells);
                table.row(r, h, cells);
                r += h;
                if (r > height - 100) {
                    writer.newPage();
                    painter.setFont(table.columnFont);
                    painter.drawText(QPoint(20, 20), column.name);
                    table.header(20);
                    r = 60;
                }
            }
            y = r + 40;
        }
        painter.end();
    }
    if (!outcome.failedColumn.isEmpty()) {
        file.cancelWriting();
        return outcome;
    }
    if (!file.commit()) {
        outcome.fileError = file.errorString();
        return outcome;
    }
    outcome.written = true;
    return outcome;
}

} // namespace brantel::collab
