/*
 * Shows a text file as it looks after a unified diff has been applied, and writes it out.
 * loadSourceFile fills sourceLines and working; loadDiff locates the hunks in working, so the file
 * has to come first; applyDiff patches a fresh copy of sourceLines and puts the outcome into
 * working and the result pane. Saving writes working, not the pane's text. path names the target
 * of saveFile and changes after a successful load or write.
 */
#include "DiffViewer.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

#include "Log.h"
#include "Prompts.h"
#include "TextResultWindow.h"

namespace brantel::views {

// A line with another first character returns before setFormat and keeps its plain look.
void DiffHighlighter::highlightBlock(const QString& text) {
    QTextCharFormat format;
    format.setFontWeight(700);
    if (text.startsWith(QLatin1Char('+')))
        format.setForeground(Qt::darkGreen);
    else if (text.startsWith(QLatin1Char('-')))
        format.setForeground(Qt::darkRed);
    else
        return;
    setFormat(0, static_cast<int>(text.length()), format);
}

DiffViewer::DiffViewer(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("DiffViewer"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* loadSource = new QPushButton(QStringLiteral("Load Source File"), central);
    auto* loadDiffButton = new QPushButton(QStringLiteral("Load Diff"), central);
    list = new QListWidget(central);
    auto* originalLabel = new QLabel(QStringLiteral("Original Code:"), central);
    source = new QTextEdit(central);
    source->setReadOnly(true);
    auto* modifiedLabel = new QLabel(QStringLiteral("Modified Code:"), central);
    result = new QTextEdit(central);
    result->setReadOnly(true);
    result->setObjectName(QStringLiteral("diffViewerResult"));
    // Each highlighter becomes a child of the document it is given, which deletes it, so no
    // pointer is kept.
    new DiffHighlighter(source->document());
    new DiffHighlighter(result->document());
    apply = new QPushButton(QStringLiteral("Apply Diff"), central);
    save = new QPushButton(QStringLiteral("Save"), central);
    saveAs = new QPushButton(QStringLiteral("Save As"), central);
    closeButton = new QPushButton(QStringLiteral("Close"), central);
    layout->addWidget(loadSource);
    layout->addWidget(loadDiffButton);
    layout->addWidget(list);
    layout->addWidget(originalLabel);
    layout->addWidget(source);
    layout->addWidget(modifiedLabel);
    layout->addWidget(result);
    auto* row = new QHBoxLayout;
    for (QPushButton* button : {apply, save, saveAs, closeButton})
        row->addWidget(button);
    layout->addLayout(row);
    setCentralWidget(central);
    resize(800, 950);

    // loadDiff enables apply, and applyDiff enables save.
    apply->setEnabled(false);
    save->setEnabled(false);
    // The list type is spelled out because the pointers are of different classes, from which no
    // common type is deduced.
    for (QWidget* hidden : std::initializer_list<QWidget*>{apply, loadSource, loadDiffButton, list, source, originalLabel})
        hidden->hide();

    connect(loadSource, &QPushButton::clicked, this, &DiffViewer::selectFile);
    connect(loadDiffButton, &QPushButton::clicked, this, &DiffViewer::selectDiff);
    connect(apply, &QPushButton::clicked, this, &DiffViewer::applyDiff);
    connect(save, &QPushButton::clicked, this, &DiffViewer::saveFile);
    connect(saveAs, &QPushButton::clicked, this, &DiffViewer::saveFileAs);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void DiffViewer::loadSourceFile(const QString& filePath) {
    if (filePath.isEmpty())
        return;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Could not open file!"));
        return;
    }
    // Reached only once the file is open, so a failed open keeps the earlier lines, pane and path.
    working.clear();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    // readLine drops the line end, so "a\nb\n" gives the two entries "a" and "b"; writeLines puts
    // a line feed after each.
    while (!stream.atEnd())
        working.append(stream.readLine());
    // The lines are file content: only their number is logged.
    Vantorel::Log::infof("Loaded %d lines\n", static_cast<int>(working.size()));
    sourceLines = working;
    source->setPlainText(sourceLines.join(QLatin1Char('\n')));
    path = filePath;
}

void DiffViewer::loadDiff(const QString& diffText) {
    diffHunks = patch::parseUnifiedDiff(diffText);
    list->clear();
    patch::locateHunkLines(diffHunks, working);
    patch::assignResultLines(diffHunks);
    for (const DiffHunk& hunk : diffHunks)
        list->addItem(patch::hunkSummary(hunk));
    apply->setEnabled(true);
}

bool DiffViewer::applyDiff() {
    // Starting from sourceLines keeps a second call from applying the hunks on top of the first
    // result.
    working = sourceLines;
    const patch::Application application = patch::applyHunks(diffHunks, working);
    // completed alone decides whether the outcome is shown: a mismatch in the context still fills
    // the pane, but gives the warning and false.
    if (application.completed) {
        working = application.lines;
        result->clear();
        result->setPlainText(working.join(QLatin1Char('\n')));
        // Has to follow setPlainText, which replaces the text together with its formats.
        markAddedLines();
    }
    const bool succeeded = application.completed && application.contextMatched;
    if (!succeeded)
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Failed to apply diff."));
    save->setEnabled(true);
    return succeeded;
}

void DiffViewer::markAddedLines() {
    QTextCharFormat format;
    format.setForeground(QColor(34, 139, 34, 255));
    QTextDocument* document = result->document();
    for (const DiffHunk& hunk : diffHunks) {
        for (const DiffLine& line : hunk.lines) {
            // Only additions are new text in the result: removed lines are gone from it and
            // context lines are unchanged.
            if (line.type != DiffLine::Addition)
                continue;
            // By text block, so that a wrapped line counts once.
            const QTextBlock block = document->findBlockByNumber(line.resultLine);
            if (!block.isValid())
                continue;
            QTextCursor cursor(block);
            // KeepAnchor selects the whole line; without a selection setCharFormat would recolour
            // no existing text.
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

void DiffViewer::selectFile() {
    // An empty name ends in loadSourceFile without a message.
    loadSourceFile(prompts().openFileName(this, QStringLiteral("Select Source File"), QString(), QString()));
}

void DiffViewer::selectDiff() {
    const QString diffPath = prompts().openFileName(this, QStringLiteral("Select Diff File"), QString(), QString());
    if (diffPath.isEmpty())
        return;
    QFile file(diffPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Could not open diff file!"));
        return;
    }
    loadDiff(QString::fromUtf8(file.readAll()));
}

void DiffViewer::saveFile() {
    // path is empty until a file has been loaded or saved, and writeLines then returns false
    // without a message.
    writeLines(path);
}

void DiffViewer::saveFileAs() {
    writeLines(prompts().saveFileName(this, QStringLiteral("Save Modified File"), QString(), QString()));
}

bool DiffViewer::writeLines(const QString& target) {
    if (target.isEmpty())
        return false;
    QString text;
    for (const QString& line : working)
        text += line + QLatin1Char('\n');
    if (!saveTextAtomically(target, text)) {
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Could not write file:\n") + target);
        return false;
    }
    prompts().information(this, QStringLiteral("Success"), QStringLiteral("File saved to path:\n") + target);
    // Set only after the write succeeded: a later Save goes to the file chosen in Save As, while a
    // failed write leaves the old target in place.
    path = target;
    return true;
}

} // namespace brantel::views
