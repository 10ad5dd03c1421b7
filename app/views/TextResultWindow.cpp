/*
 * Shows Markdown as formatted text and writes the edited document back as Markdown. saveText()
 * goes through saveTextAtomically() and calls the Git callback only after a successful write, so
 * the path it passes on names a file that holds the new text.
 */
#include "TextResultWindow.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace brantel::views {

bool saveTextAtomically(const QString& path, const QString& text, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // Stops at the first step that fails. Without a successful commit() the target is not
    // replaced, and comparing the sizes catches a short write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

TextResultWindow::TextResultWindow(const QString& title, const QString& markdown, const QString& savePath,
                                   AddToGit add, QWidget* parent)
    : QWidget(parent, Qt::Window), path(savePath), addToGit(std::move(add)) {
    setObjectName(QStringLiteral("textResultWindow"));
    // The window must be created with new, since closing it deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    view = new QTextEdit(this);
    view->setObjectName(QStringLiteral("textResultView"));
    // setDocument() does not take ownership, so the view is made the parent.
    auto* document = new QTextDocument(view);
    document->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    view->setDocument(document);
    layout->addWidget(view);
    if (!path.isEmpty()) {
        auto* row = new QHBoxLayout;
        save = new QPushButton(QStringLiteral("Save"), this);
        addBox = new QCheckBox(QStringLiteral("Add to Git"), this);
        row->addWidget(save);
        row->addWidget(addBox);
        layout->addLayout(row);
        connect(save, &QPushButton::clicked, this, &TextResultWindow::saveText);
    }
    setWindowTitle(title);
    resize(900, 750);
}

bool TextResultWindow::saveText() {
    QString error;
    if (!saveTextAtomically(path, view->document()->toMarkdown(QTextDocument::MarkdownDialectGitHub), &error)) {
        qDebug() << "Failed to save file:" << path << error;
        return false;
    }
    qDebug() << "Saved file:" << path;
    // addBox is null without a save path, and calling an empty std::function would throw, so both
    // are tested first.
    if (addBox && addBox->isChecked() && addToGit)
        addToGit(path);
    return true;
}

} // namespace brantel::views
