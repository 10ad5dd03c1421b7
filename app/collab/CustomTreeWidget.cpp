#include "CustomTreeWidget.h"

#include <QHeaderView>
#include <QPointer>

#include "KanbanManager.h"

namespace brantel::collab {

CustomTreeWidget::CustomTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(false);
    setRootIsDecorated(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyleSheet(QStringLiteral(
        "QTreeWidget { border-radius: 10px; padding: 5px; }"
        "QTreeWidget::item { background-color: transparent; }"
        "QTreeWidget::item:hover { background-color: transparent; }"));
    header()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: transparent; font-size: 18px; border-bottom: 10px transparent;"
        " color: #b6c2cf; }"));
}

void CustomTreeWidget::loadTasks() {
    // The query waits in a local event loop: a rebuild of the board may delete this column.
    const QPointer<CustomTreeWidget> self(this);
    KanbanManager manager;
    const QList<KanbanTask> tasks = manager.queryTasks(record.uuid);
    if (!self)
        return;
    for (const KanbanTask& task : tasks) {
        auto* row = new QTreeWidgetItem(QStringList{task.title});
        row->setData(0, Qt::UserRole, task.uuid);
        addTopLevelItem(row);
    }
}

} // namespace brantel::collab
