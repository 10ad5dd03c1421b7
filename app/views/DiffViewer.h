#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QSyntaxHighlighter>

#include "PatchApplier.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace brantel::views {

// Colours the lines of a pane that begin with "+" (green) or "-" (red), bold.
class DiffHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override;
};

// Applies a unified diff to a text file and shows the result, which Save writes back and Save As
// writes elsewhere. Callers: construct, loadSourceFile, loadDiff, applyDiff, show. The controls
// for choosing the files by hand stay hidden.
class DiffViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit DiffViewer(QWidget* parent = nullptr);

    void loadSourceFile(const QString& path);
    void loadDiff(const QString& diffText);

    QStringList workingLines() const { return working; }
    const QList<DiffHunk>& hunks() const { return diffHunks; }
    QString currentPath() const { return path; }
    QTextEdit* resultPane() const { return result; }
    QListWidget* hunkList() const { return list; }
    QPushButton* saveButton() const { return save; }
    QPushButton* applyButton() const { return apply; }

public slots:
    // True when every line applied and every context line matched.
    bool applyDiff();
    void selectFile();
    void selectDiff();
    void saveFile();
    void saveFileAs();

private:
    void markAddedLines();
    bool writeLines(const QString& target);

    QTextEdit* source = nullptr;
    QTextEdit* result = nullptr;
    QListWidget* list = nullptr;
    QPushButton* apply = nullptr;
    QPushButton* save = nullptr;
    QPushButton* saveAs = nullptr;
    QPushButton* closeButton = nullptr;
    QStringList working;
    QStringList sourceLines;
    QList<DiffHunk> diffHunks;
    QString path;
};

} // namespace brantel::views
