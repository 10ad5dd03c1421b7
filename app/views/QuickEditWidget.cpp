#include "QuickEditWidget.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace brantel::views {

QuickEditWidget::QuickEditWidget(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("QuickEditWidget"));
    auto* layout = new QVBoxLayout(this);
    edit = new QPlainTextEdit(this);
    edit->setObjectName(QStringLiteral("quickEditText"));
    layout->addWidget(edit);
    resize(800, 600);
}

bool QuickEditWidget::openFile(const QString& filePath) {
    path = filePath;
    setWindowTitle(QStringLiteral("Quick Edit: ") + QFileInfo(filePath).fileName());
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        edit->setPlainText(QStringLiteral("Failed to open file: ") + filePath);
        return false;
    }
    edit->setPlainText(QString::fromUtf8(file.readAll()));
    return true;
}

} // namespace brantel::views
