#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;
class QTextEdit;

namespace brantel::views {

// Writes a text to a file through a temporary file that replaces it, so that a failed write
// leaves the old file whole. False with `error` set when it cannot be written.
bool saveTextAtomically(const QString& path, const QString& text, QString* error = nullptr);

// A Markdown text (GitHub dialect) in an editable window. With a save path it offers "Save" and
// "Add to Git": Save writes the edited document back as Markdown and, when the box is ticked,
// hands the path to `addToGit`. Deletes itself when closed.
class TextResultWindow : public QWidget {
    Q_OBJECT
public:
    using AddToGit = std::function<void(const QString& path)>;
    TextResultWindow(const QString& title, const QString& markdown, const QString& savePath, AddToGit addToGit,
                     QWidget* parent = nullptr);

    QTextEdit* textView() const { return view; }
    QPushButton* saveButton() const { return save; }
    QCheckBox* addToGitBox() const { return addBox; }

    // True when the file was written.
    bool saveText();

private:
    QTextEdit* view = nullptr;
    QPushButton* save = nullptr;
    QCheckBox* addBox = nullptr;
    QString path;
    AddToGit addToGit;
};

} // namespace brantel::views
