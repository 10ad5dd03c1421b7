#include "ProjectViewWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brantel::collab {

ProjectViewWindow::ProjectViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ProjectViewWindow"));
    setWindowTitle(tr("Projects"));
    auto* layout = new QVBoxLayout(this);
    table = new QTableWidget(0, 3, this);
    table->setHorizontalHeaderLabels({tr("Project Name"), tr("Description"), tr("Ownership Status")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* row = new QHBoxLayout();
    addButton = new QPushButton(tr("Add"), this);
    deleteButton = new QPushButton(tr("Delete"), this);
    row->addStretch(1);
    row->addWidget(addButton);
    row->addWidget(deleteButton);
    layout->addWidget(table, 1);
    layout->addLayout(row);
}

} // namespace brantel::collab
