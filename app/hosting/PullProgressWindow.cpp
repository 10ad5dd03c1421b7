#include "PullProgressWindow.h"

#include <QDialog>
#include <QVBoxLayout>

#include "GitPullDialogForm.h"

namespace brantel::hosting {

namespace {

// Registered once, so that QMetaType can name and build the window.
const int registered = qRegisterMetaType<PullProgressWindow*>();

} // namespace

PullProgressWindow::PullProgressWindow(QWidget* parent) : QWidget(parent), ui(new Ui_GitPullDialog)
{
    (void)registered;
    auto* layout = new QVBoxLayout(this);
    dialog = new QDialog(this);
    ui->setupUi(dialog);
    // Shown inside this window, not as a dialog of its own.
    dialog->setWindowFlags(Qt::Widget);
    layout->addWidget(dialog);
}

PullProgressWindow::~PullProgressWindow()
{
    delete ui;
}

} // namespace brantel::hosting
