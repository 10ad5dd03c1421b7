#include "NewFileDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brantel::views {

NewFileDialog::NewFileDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewFileDialog"));
    setWindowTitle(QStringLiteral("New File"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter file name:"), this));
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("lineEditFileName"));
    layout->addWidget(name);
    tracking = new QCheckBox(QStringLiteral("Enable tracking"), this);
    tracking->setObjectName(QStringLiteral("checkBoxTracking"));
    layout->addWidget(tracking);
    quickEdit = new QCheckBox(QStringLiteral("Open in Quick Edit"), this);
    quickEdit->setObjectName(QStringLiteral("checkBoxQuickEdit"));
    layout->addWidget(quickEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewFileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void NewFileDialog::accept() {
    emit newFileName(name->text().trimmed(), tracking->isChecked(), quickEdit->isChecked());
    QDialog::accept();
}

} // namespace brantel::views
