#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace brantel::views {

// The small editor window of one file.
class QuickEditWidget : public QWidget {
    Q_OBJECT
public:
    explicit QuickEditWidget(QWidget* parent = nullptr);

    // False when the file cannot be read; the editor then shows why.
    bool openFile(const QString& path);
    QString filePath() const { return path; }
    QPlainTextEdit* editor() const { return edit; }

private:
    QString path;
    QPlainTextEdit* edit = nullptr;
};

} // namespace brantel::views
