#include "CustomTreeWidget.h"

#include <QCursor>
#include <QDebug>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

#include "IconFont.h"
#include "KanbanManager.h"
#include "KanbanView.h"
#include "Log.h"
#include "Prompts.h"
#include "StrText.h"
#include "TaskCardWidget.h"
#include "TaskDetailsDialog.h"

namespace brantel::collab {

namespace {

QString headerButtonStyle(const char* hoverBackground, const char* accent) {
    return QStringLiteral(
               "QPushButton { background: transparent; color: #b6c2cf; border-radius: 12px; border: 2px solid transparent; }"
               "QPushButton:hover { background: %1; color: white; border: 2px solid %2; }"
               "QPushButton:pressed { background: %2; color: white; border: 2px solid %2; }")
        .arg(QLatin1String(hoverBackground), QLatin1String(accent));
}

} // namespace

CustomTreeWidget::CustomTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(false);
    setRootIsDecorated(false);
    connect(this, &QTreeWidget::itemClicked, this, &CustomTreeWidget::onTaskClicked);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &CustomTreeWidget::onTaskClicked);
    setStyleSheet(QStringLiteral(
        "QTreeWidget { border-radius: 10px; padding: 5px; }"
        "QTreeWidget::item { background-color: transparent; }"
        "QTreeWidget::item:hover { background-color: transparent; }"
        "QTreeWidget::item:section { background-color: transparent; font-size: 18px; }"));
    header()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: transparent; font-size: 18px; border-bottom: 10px transparent;"
        " color: #b6c2cf; }"));
    setupHeaderButtons();
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void CustomTreeWidget::setupHeaderButtons() {
    const QFont icons = loadFontAwesomeFont();
    const auto button = [this, &icons](const char* name, char32_t glyph, const QString& style) {
        auto* made = new QPushButton(QString::fromUcs4(&glyph, 1), this);
        made->setObjectName(QLatin1String(name));
        made->setFont(icons);
        made->setFixedSize(24, 24);
        made->setStyleSheet(style);
        return made;
    };
    addTaskButton = button("addTaskButton", 0xF067, headerButtonStyle("rgba(26, 200, 26, 66)", "#1ac81a"));
    menuButton = button("menuButton", 0xF142, headerButtonStyle("rgba(26, 169, 255, 66)", "#1aa9ff"));
    connect(addTaskButton, &QPushButton::clicked, this, &CustomTreeWidget::onAddTaskClicked);
    connect(menuButton, &QPushButton::clicked, this, &CustomTreeWidget::onMenuButtonClicked);

    columnMenu = new QMenu(this);
    renameAction = columnMenu->addAction(tr("Rename"));
    deleteAction = columnMenu->addAction(tr("Delete"));
    limitAction = columnMenu->addAction(tr("Set Limit Tasks"));
    placeHeaderButtons();
}

void CustomTreeWidget::placeHeaderButtons() {
    const int top = header()->geometry().top();
    menuButton->move(width() - menuButton->width() - 4, top);
    addTaskButton->move(width() - menuButton->width() - addTaskButton->width() - 6, top);
    menuButton->raise();
    addTaskButton->raise();
}

void CustomTreeWidget::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (TaskCardWidget* card = cardAt(i))
            card->resize(viewport()->width(), card->height());
    placeHeaderButtons();
}

TaskCardWidget* CustomTreeWidget::cardAt(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? qobject_cast<TaskCardWidget*>(itemWidget(item, 0)) : nullptr;
}

void CustomTreeWidget::loadTasks() {
    // The query waits in a local event loop: a rebuild of the board may delete this column.
    const QPointer<CustomTreeWidget> self(this);
    KanbanManager manager;
    const QList<KanbanTask> tasks = manager.queryTasks(record.uuid);
    if (!self)
        return;
    for (const KanbanTask& task : tasks)
        appendTask(task);
}

void CustomTreeWidget::appendTask(const KanbanTask& task) {
    auto* row = new CustomTreeWidgetItem();
    auto* card = new TaskCardWidget(task, row, this);
    addTopLevelItem(row);
    row->setSizeHint(0, card->sizeHint());
    setItemWidget(row, 0, card);
    connect(card, &TaskCardWidget::heightChanged, this, [this, row] { onTaskCardHeightChanged(row); });
}

void CustomTreeWidget::onTaskClicked(QTreeWidgetItem* item, int) {
    if (!item)
        return;
    if (auto* card = qobject_cast<TaskCardWidget*>(itemWidget(item, 0)))
        card->showDetailsDialog();
}

void CustomTreeWidget::onTaskCardHeightChanged(QTreeWidgetItem* item) {
    Vantorel::Log::info("CustomTreeWidget task card height changed\n");
    // The row may have gone (a drag, an archive) while the card still reports.
    if (!item || indexOfTopLevelItem(item) < 0)
        return;
    auto* card = qobject_cast<TaskCardWidget*>(itemWidget(item, 0));
    if (!card)
        return;
    // The row takes the card's height; the view lays the card out over the row later, so that a
    // resize it causes does not come back into this handler.
    const QSize wanted(viewport()->width(), card->sizeHint().height());
    if (item->sizeHint(0) != wanted) {
        item->setSizeHint(0, wanted);
        scheduleDelayedItemsLayout();
    }
    update();
    viewport()->update();
}

void CustomTreeWidget::onAddTaskClicked() {
    qDebug() << "Button Clicked!";
    const QPointer<TaskDetailsDialog> dialog = new TaskDetailsDialog(this, false);
    dialog->setFields(QString(), QString(), QStringLiteral("Important"), QStringLiteral("Pending Review"), QDate(),
                      QDate());
    connect(dialog, &TaskDetailsDialog::taskUpdated, this, &CustomTreeWidget::createTask);
    prompts().exec(dialog);
    delete dialog.data();
}

void CustomTreeWidget::createTask(const QString& title, const QString& description, const QString& priority,
                                  const QString& status, const QDate& startDate, const QDate& dueDate) {
    KanbanTask task = kanbanTaskOfDetails(title, description, priority, status, startDate, dueDate);
    const QPointer<CustomTreeWidget> self(this);
    KanbanManager manager;
    if (manager.createTask(record.uuid, task) && self)
        appendTask(task);
}

void CustomTreeWidget::onMenuButtonClicked() {
    const QPointer<CustomTreeWidget> self(this);
    QAction* chosen = prompts().menu(columnMenu, QCursor::pos());
    if (!self || !chosen)
        return;
    if (chosen == renameAction)
        renameColumn();
    else if (chosen == deleteAction)
        deleteColumn();
    else if (chosen == limitAction)
        qDebug() << "Set Limit Tasks Action Triggered!";
}

void CustomTreeWidget::renameColumn() {
    qDebug() << "Rename Action Triggered!";
    const QString current = headerItem()->text(0);
    bool ok = false;
    const QString name = prompts().text(this, tr("Rename Column"), tr("Enter new name for column 0:"),
                                        QLineEdit::Normal, current, &ok);
    if (!ok || name.isEmpty() || name == current) {
        qDebug() << "Rename action canceled or invalid input.";
        return;
    }
    const QPointer<CustomTreeWidget> self(this);
    KanbanManager manager;
    if (!manager.renameColumn(record.uuid, name) || !self)
        return;
    headerItem()->setText(0, name);
    qDebug() << "Column renamed to:" << name;
}

void CustomTreeWidget::deleteColumn() {
    qDebug() << "Delete Action Triggered!";
    const auto* board = qobject_cast<KanbanView*>(parentWidget());
    const QString project = board ? board->currentProjectName() : QString();
    const QPointer<CustomTreeWidget> self(this);
    KanbanManager manager;
    if (!manager.deleteColumn(project, headerItem()->text(0)) || !self)
        return;
    // Hidden at once; released later, since a card's handler may still be waiting.
    hide();
    deleteLater();
    qDebug() << "Parent deleted successfully!";
}

void CustomTreeWidget::setActiveCard(TaskCardWidget* card) {
    if (active && active != card)
        active->setEditMode(false);
    active = card;
}

void CustomTreeWidget::startMoveDrag() {
    active = nullptr;
    Vantorel::Log::info("Moving a card by drag and drop is not available yet.\n");
}

} // namespace brantel::collab
