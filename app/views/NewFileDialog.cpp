/*
 * Builds a small form whose two buttons end it by different routes: OK sends the field and both
 * boxes out in one signal and then accepts, Cancel rejects without emitting.
 */
#include "NewFileDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brantel::views {

NewFileDialog::NewFileDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewFileDialog"));
    setWindowTitle(QStringLiteral("New File"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter file name:"), this));
    name = new QLineEdit(this);
    layout->addWidget(name);
    tracking = new QCheckBox(QStringLiteral("Enable tracking"), this);
    tracking->setChecked(true);
    layout->addWidget(tracking);
    quickEdit = new QCheckBox(QStringLiteral("Open in Quick Edit"), this);
    quickEdit->setChecked(true);
    layout->addWidget(quickEdit);
    // Made without a parent: addLayout() below hands it to the dialog's layout, which then owns
    // it.
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &NewFileDialog::onOKButtonClicked);
    connect(cancel, &QPushButton::clicked, this, &NewFileDialog::onCancelButtonClicked);
}

void NewFileDialog::onOKButtonClicked() {
    // The name is not checked here. An empty one is emitted like any other, so the receiver has to
    // decide what to do with it.
    emit newFileName(name->text(), tracking->isChecked(), quickEdit->isChecked());
    accept();
}

void NewFileDialog::onCancelButtonClicked() {
    reject();
}

} // namespace brantel::views
