#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QTextEdit;

namespace brantel::views {

// A small fixed-size window that edits one file as plain text and saves it back.
class QuickEditWidget : public QWidget {
    Q_OBJECT
public:
    explicit QuickEditWidget(QWidget* parent = nullptr);

    // Opening for reading and writing creates a missing file and fails for a write-protected
    // one ("Failed to open file: " box); the path is kept either way, so Save still writes there.
    bool openFile(const QString& path);
    QString filePath() const { return path; }
    QTextEdit* editor() const { return edit; }
    QPushButton* saveButton() const { return save; }

public slots:
    // Replaces the file as a whole (a failed write leaves the old file); closes the window on
    // success, keeps it open with its text after the "Failed to save file: " box.
    void saveFile();

private:
    QTextEdit* edit = nullptr;
    QPushButton* save = nullptr;
    QString path;
};

} // namespace brantel::views
