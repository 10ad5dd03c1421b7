#include "GlobalSettingsDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brantel::settings {

QStringList GlobalSettingsDialog::pageNames() {
    return {QStringLiteral("Account"),       QStringLiteral("Profile"), QStringLiteral("Teams"),
            QStringLiteral("Organisations"), QStringLiteral("AI"),      QStringLiteral("Agentic AI"),
            QStringLiteral("Blockchain"),    QStringLiteral("Skellan"), QStringLiteral("Git 3D Graph"),
            QStringLiteral("Productivity")};
}

GlobalSettingsDialog::GlobalSettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GlobalSettingsDialog"));
    setWindowTitle(tr("Global Settings"));
    setWindowFlags(Qt::Window);
    resize(1024, 700);
    auto* layout = new QHBoxLayout(this);
    pages = new QListWidget(this);
    pages->setObjectName(QStringLiteral("pageList"));
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("pages"));
    // Each page's editors come with the settings issue; the list and stack keep their order.
    for (const QString& name : pageNames()) {
        pages->addItem(name);
        auto* page = new QWidget(stack);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(new QLabel(name, page));
        pageLayout->addStretch(1);
        stack->addWidget(page);
    }
    layout->addWidget(pages);
    layout->addWidget(stack, 1);
    connect(pages, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
    pages->setCurrentRow(0);
}

} // namespace brantel::settings
