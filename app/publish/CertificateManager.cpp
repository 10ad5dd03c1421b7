#include "CertificateManager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brantel::publish {

CertificateManager::CertificateManager(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CertificateManager"));
    setWindowTitle(tr("Proof of Existence Certificate Manager"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Proof of Existence"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 60px; font-weight: bold;"));
    layout->addWidget(title);

    table = new QTableWidget(0, 5, this);
    table->setObjectName(QStringLiteral("certificateTable"));
    table->setHorizontalHeaderLabels({tr("Commit"), tr("Message"), tr("Status"), tr("Date"), tr("Actions")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    layout->addWidget(table, 1);

    auto* pager = new QHBoxLayout();
    previousButton = new QPushButton(tr("Previous"), this);
    pageLabel = new QLabel(tr("Page 1"), this);
    nextButton = new QPushButton(tr("Next"), this);
    pager->addStretch(1);
    pager->addWidget(previousButton);
    pager->addWidget(pageLabel);
    pager->addWidget(nextButton);
    pager->addStretch(1);
    layout->addLayout(pager);

    closeButton = new QPushButton(tr("Close"), this);
    closeButton->setStyleSheet(QStringLiteral("font-size: 18px; padding: 10px;"));
    layout->addWidget(closeButton, 0, Qt::AlignHCenter);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void CertificateManager::addCertificateRow(const QString& commit, const QString& message,
                                           const QString& status, const QString& date) {
    const int row = table->rowCount();
    table->insertRow(row);
    const QString texts[4] = {commit, message, status, date};
    for (int column = 0; column < 4; ++column)
        table->setItem(row, column, new QTableWidgetItem(texts[column]));
    table->setItem(row, 4, new QTableWidgetItem());

    // The buttons' requests to the publishing service come with the certificate workflow.
    auto* actions = new QWidget(table);
    auto* buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* name;
        QStyle::StandardPixmap icon;
        const char* tip;
    } kinds[] = {{"viewButton", QStyle::SP_FileDialogContentsView, "View"},
                 {"downloadButton", QStyle::SP_DialogSaveButton, "Download"},
                 {"deleteButton", QStyle::SP_TrashIcon, "Delete"}};
    for (const auto& kind : kinds) {
        auto* button = new QPushButton(actions);
        button->setObjectName(QLatin1String(kind.name));
        button->setIcon(style()->standardIcon(kind.icon));
        button->setToolTip(tr(kind.tip));
        buttons->addWidget(button);
    }
    table->setCellWidget(row, 4, actions);
}

} // namespace brantel::publish
