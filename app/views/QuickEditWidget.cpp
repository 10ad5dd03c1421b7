/*
 * Edits one file in a plain text box. openFile() records the path and fills the editor, and
 * saveFile() writes the editor's text to that recorded path, so a file has to be opened before the
 * first save. Both report a failure through a prompt and leave the window as it is.
 */
#include "QuickEditWidget.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Log.h"
#include "Prompts.h"
#include "TextResultWindow.h"

namespace brantel::views {

// Qt::Window makes this a window of its own even when it has a parent.
QuickEditWidget::QuickEditWidget(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("QuickEditWidget"));
    auto* layout = new QVBoxLayout(this);
    edit = new QTextEdit(this);
    edit->setObjectName(QStringLiteral("quickEditText"));
    // Pasted formatted text comes in as plain characters.
    edit->setAcceptRichText(false);
    save = new QPushButton(QStringLiteral("Save"), this);
    layout->addWidget(edit);
    layout->addWidget(save);
    setWindowTitle(QStringLiteral("Quick Edit"));
    setFixedSize(600, 400);
    connect(save, &QPushButton::clicked, this, &QuickEditWidget::saveFile);
}

bool QuickEditWidget::openFile(const QString& filePath) {
    path = filePath;
    setWindowTitle(QStringLiteral("Quick Edit: ") + QFileInfo(filePath).fileName());
    QFile file(filePath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Text)) {
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Failed to open file: ") + filePath);
        return false;
    }
    // Decoded as UTF-8, the encoding saveTextAtomically() writes.
    edit->setPlainText(QString::fromUtf8(file.readAll()));
    return true;
}

void QuickEditWidget::saveFile() {
    if (!saveTextAtomically(path, edit->toPlainText())) {
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Failed to save file: ") + path);
        return;
    }
    Vantorel::Log::infof("File saved %s\n", path.toUtf8().constData());
    close();
}

} // namespace brantel::views
