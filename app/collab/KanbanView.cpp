#include "KanbanView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace brantel::collab {

KanbanView::KanbanView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KanbanView"));
    auto* layout = new QHBoxLayout(this);
    const QString titles[3] = {tr("To Do"), tr("In Progress"), tr("Done")};
    for (int i = 0; i < 3; ++i) {
        auto* lane = new QVBoxLayout();
        lane->addWidget(new QLabel(titles[i], this));
        columns[i] = new QListWidget(this);
        lane->addWidget(columns[i], 1);
        layout->addLayout(lane, 1);
    }
}

int KanbanView::columnCount() const {
    return 3;
}

QListWidget* KanbanView::column(int index) const {
    return index >= 0 && index < 3 ? columns[index] : nullptr;
}

} // namespace brantel::collab
