#include "CustomTreeWidget.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDrag>
#include <QElapsedTimer>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QResizeEvent>

#include "CollabLog.h"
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

// A row without a size of its own, one whose card is not made yet, takes its column's guess: no
// row of a long column needs an update of its own when the guess changes.
class UnbuiltRowDelegate : public QStyledItemDelegate {
public:
    UnbuiltRowDelegate(const int* guess, QObject* parent) : QStyledItemDelegate(parent), guess(guess) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.data(Qt::SizeHintRole).isValid())
            return {option.rect.width(), *guess};
        return QStyledItemDelegate::sizeHint(option, index);
    }

private:
    const int* guess;
};

// How long one slice of card building may hold the GUI thread.
constexpr qint64 cardSliceMs = 25;

QString headerButtonStyle(const char* hoverBackground, const char* accent) {
    return QStringLiteral(
               "QPushButton { background: transparent; color: #b6c2cf; border-radius: 12px; border: 2px solid transparent; }"
               "QPushButton:hover { background: %1; color: white; border: 2px solid %2; }"
               "QPushButton:pressed { background: %2; color: white; border: 2px solid %2; }")
        .arg(QLatin1String(hoverBackground), QLatin1String(accent));
}

KanbanDragRunner& dragRunner() {
    static KanbanDragRunner runner;
    return runner;
}

// Set by the column that took the running drag's drop after the server moved the task: only such
// a drop keeps the card out of its source column.
bool dropTakenByBoard = false;

} // namespace

void setKanbanDragRunner(KanbanDragRunner runner) {
    dragRunner() = std::move(runner);
}

CustomTreeWidget::CustomTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(false);
    setRootIsDecorated(false);
    connect(this, &QTreeWidget::itemClicked, this, &CustomTreeWidget::onTaskClicked);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &CustomTreeWidget::onTaskClicked);
    placeholder = new QTreeWidgetItem();
    setStyleSheet(QStringLiteral(
        "QTreeWidget { border-radius: 10px; padding: 5px; }"
        "QTreeWidget::item { background-color: transparent; }"
        "QTreeWidget::item:hover { background-color: transparent; }"
        "QTreeWidget::item:section { background-color: transparent; font-size: 18px; }") +
                  TaskCardWidget::columnStyleSheet());
    header()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: transparent; font-size: 18px; border-bottom: 10px transparent;"
        " color: #b6c2cf; }"));
    setupHeaderButtons();
    setItemDelegate(new UnbuiltRowDelegate(&rowHeightGuess, this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CustomTreeWidget::buildVisibleCards);
}

CustomTreeWidget::~CustomTreeWidget() {
    if (indexOfTopLevelItem(placeholder) < 0)
        delete placeholder;
    delete draggedRow;
}

bool CustomTreeWidget::event(QEvent* event) {
    if (waitHold.holdsBack(event))
        return true;
    return QTreeWidget::event(event);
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
        if (auto* card = qobject_cast<TaskCardWidget*>(itemWidget(topLevelItem(i), 0)))
            card->resize(viewport()->width(), card->height());
    buildVisibleCards();
    placeHeaderButtons();
}

void CustomTreeWidget::showEvent(QShowEvent* event) {
    QTreeWidget::showEvent(event);
    buildVisibleCards();
}

TaskCardWidget* CustomTreeWidget::cardAt(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    // Making a card changes no task: the column stays what a reader saw.
    TaskCardWidget* card = item ? const_cast<CustomTreeWidget*>(this)->ensureCard(item) : nullptr;
    if (card)
        card->ensureButtons();
    return card;
}

std::optional<KanbanTask> CustomTreeWidget::taskAt(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return std::nullopt;
    if (auto* card = qobject_cast<TaskCardWidget*>(itemWidget(item, 0)))
        return card->task();
    if (auto* unbuilt = dynamic_cast<CustomTreeWidgetItem*>(item))
        return unbuilt->unbuilt;
    return std::nullopt;
}

int CustomTreeWidget::builtCards() const {
    int built = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        built += qobject_cast<TaskCardWidget*>(itemWidget(topLevelItem(i), 0)) != nullptr;
    return built;
}

TaskCardWidget* CustomTreeWidget::ensureCard(QTreeWidgetItem* row) {
    if (auto* card = qobject_cast<TaskCardWidget*>(itemWidget(row, 0)))
        return card;
    auto* item = dynamic_cast<CustomTreeWidgetItem*>(row);
    if (!item || !item->unbuilt)
        return nullptr;
    const KanbanTask task = *std::exchange(item->unbuilt, std::nullopt);
    attachCard(row, task);
    return qobject_cast<TaskCardWidget*>(itemWidget(row, 0));
}

namespace {

// The columns with cards in view still to make, served by one timer for all of them: each turn
// of the event loop gets one slice, whatever the number of columns. The list and its timer belong
// to the application, so that neither outlives it (a list left over from an application that went
// would never be served again).
class ColumnFiller : public QObject {
public:
    explicit ColumnFiller(QObject* application) : QObject(application) {}
    QList<QPointer<CustomTreeWidget>> waiting;

    void schedule() { QTimer::singleShot(1, this, [this] { fillSlice(); }); }

private:
    void fillSlice() {
        QElapsedTimer slice;
        slice.start();
        while (!waiting.isEmpty() && slice.elapsed() < cardSliceMs) {
            const QPointer<CustomTreeWidget> column = waiting.first();
            if (!column || column->buildCardSlice(slice))
                waiting.removeFirst();
        }
        if (!waiting.isEmpty())
            schedule();
    }
};

ColumnFiller& columnFiller() {
    static QPointer<ColumnFiller> filler; // cleared when its application goes
    if (!filler)
        filler = new ColumnFiller(QCoreApplication::instance());
    return *filler;
}

} // namespace

void CustomTreeWidget::buildVisibleCards() {
    // Always after the current event, so that a show, a resize or a load of every column at once
    // does not add up into one long wait.
    ColumnFiller& filler = columnFiller();
    if (filler.waiting.contains(this))
        return;
    if (filler.waiting.isEmpty())
        filler.schedule();
    filler.waiting.append(this);
}

bool CustomTreeWidget::buildCardSlice(const QElapsedTimer& slice) {
    const int count = topLevelItemCount();
    // A hidden column has no rows in view; its show asks again.
    if (count == 0 || !isVisible())
        return true;
    // The view is asked for the first row's place once: asked again after a card, it would lay
    // out every row of the column again. The rows below it follow by their own heights.
    const int bottom = viewport()->rect().bottom();
    const QModelIndex first = indexAt(QPoint(1, 1));
    int row = first.isValid() ? std::max(0, indexOfTopLevelItem(itemFromIndex(first))) : 0;
    int top = visualItemRect(topLevelItem(row)).top();
    for (; row < count && top <= bottom; ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        if (!itemWidget(item, 0)) {
            if (slice.elapsed() >= cardSliceMs)
                return false;
            ensureCard(item);
        }
        const QSize own = item->sizeHint(0);
        top += own.isValid() ? own.height() : rowHeightGuess;
    }
    return true;
}

bool CustomTreeWidget::cardsPending() const {
    return columnFiller().waiting.contains(const_cast<CustomTreeWidget*>(this));
}

void CustomTreeWidget::loadTasks() {
    // The query waits in a local event loop: a rebuild of the board may delete this column.
    const QPointer<CustomTreeWidget> self(this);
    const KanbanWait keep(this);
    KanbanManager manager;
    const QList<KanbanTask> tasks = manager.queryTasks(record.uuid);
    if (!self)
        return;
    // The rows first, as plain items; the cards of those in view follow.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(tasks.size());
    for (const KanbanTask& task : tasks) {
        auto* row = new CustomTreeWidgetItem();
        row->unbuilt = task;
        rows.append(row);
    }
    addTopLevelItems(rows);
    // The first card gives the rows without one their height (see UnbuiltRowDelegate).
    if (!rows.isEmpty() && rowHeightGuess == 0)
        ensureCard(rows.first());
    buildVisibleCards();
}

void CustomTreeWidget::appendTask(const KanbanTask& task) {
    auto* row = new CustomTreeWidgetItem();
    addTopLevelItem(row);
    attachCard(row, task);
}

void CustomTreeWidget::attachCard(QTreeWidgetItem* row, const KanbanTask& task) {
    auto* card = new TaskCardWidget(task, row, this);
    row->setSizeHint(0, card->sizeHint());
    if (rowHeightGuess == 0)
        rowHeightGuess = card->sizeHint().height();
    setItemWidget(row, 0, card);
    connect(card, &TaskCardWidget::heightChanged, this, [this, row] { onTaskCardHeightChanged(row); });
    // A card made while the column is shown gets the column's width now, as the column's own
    // resize gives it to the cards made before the show: its description wraps there.
    if (isVisible()) {
        card->resize(viewport()->width(), card->height());
        if (QLayout* layout = card->layout())
            layout->activate();
        for (AutoResizingTextEdit* edit : card->findChildren<AutoResizingTextEdit*>())
            edit->adjustHeightToContent();
    }
}

void CustomTreeWidget::onTaskClicked(QTreeWidgetItem* item, int) {
    if (!item)
        return;
    // The dialog's wait returns into the view's own click handling.
    const KanbanWait keep(this);
    if (TaskCardWidget* card = ensureCard(item))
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
    // The rows without a card take the height of the first one that is laid out.
    if (!rowHeightSettled) {
        rowHeightSettled = true;
        rowHeightGuess = wanted.height();
        scheduleDelayedItemsLayout();
    }
    if (item->sizeHint(0) != wanted) {
        item->setSizeHint(0, wanted);
        scheduleDelayedItemsLayout();
    }
    update();
    viewport()->update();
}

void CustomTreeWidget::onAddTaskClicked() {
    qDebug() << "Button Clicked!";
    const KanbanWait keep(this);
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
    const KanbanWait keep(this);
    KanbanManager manager;
    if (manager.createTask(record.uuid, task) && self)
        appendTask(task);
}

void CustomTreeWidget::onMenuButtonClicked() {
    const KanbanWait keep(this);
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
    const KanbanWait keep(this);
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
    const KanbanWait keep(this);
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
    startDrag(Qt::MoveAction);
}

void CustomTreeWidget::startDrag(Qt::DropActions supportedActions) {
    logLine(QStringLiteral("CustomTreeWidget::startDrag"));
    if (selectedItems().isEmpty()) {
        logLine(QStringLiteral("CustomTreeWidget::startDrag selection is emptyb"));
        return;
    }
    const KanbanWait scope(this);
    QTreeWidgetItem* row = selectedItems().value(0);
    const QPointer<TaskCardWidget> card = ensureCard(row);
    if (active) {
        active->setEditMode(false);
        active = nullptr;
        QApplication::processEvents();
        // The events may have taken the card, its column or the board away, or selected another
        // row (the card's row deleted): the drag starts only for the card it began on.
        if (scope.releaseAsked() || !card || indexOfTopLevelItem(row) < 0 || !row->isSelected() ||
            itemWidget(row, 0) != card)
            return;
    }
    if (!card)
        return;
    const QRect area = visualItemRect(row).translated(6, header()->height() + 6);
    QPixmap image(area.size());
    image.fill(Qt::transparent);
    render(&image, QPoint(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const KanbanTask task = card->task();

    auto* data = new QMimeData();
    data->setData(QLatin1String(kanbanDragMediaType), kanbanTaskDragPayload(task, area.height()));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));

    // The row leaves the column for the drag; its card goes with it.
    const int index = indexOfTopLevelItem(row);
    draggedRow = takeTopLevelItem(index);
    dropTakenByBoard = false;
    const Qt::DropAction result =
        dragRunner() ? dragRunner()(drag, supportedActions) : drag->exec(supportedActions);
    QTreeWidgetItem* taken = std::exchange(draggedRow, nullptr);
    if (result != Qt::IgnoreAction && dropTakenByBoard) {
        // A column now shows the task.
        delete taken;
        return;
    }
    // Nothing took it, the server refused, or another program took the data: the card is back.
    insertTopLevelItem(std::min(index, topLevelItemCount()), taken);
    attachCard(taken, task);
}

void CustomTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QLatin1String(kanbanDragMediaType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CustomTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    int height = 10;
    if (event->mimeData()->hasFormat(QLatin1String(kanbanDragMediaType))) {
        height = kanbanDragPayloadHeight(event->mimeData()->data(QLatin1String(kanbanDragMediaType)));
        qDebug() << "Height from JSON:" << height;
    }
    const QPoint position = event->position().toPoint();
    QTreeWidgetItem* under = itemAt(position);
    const bool above = !under || position.y() < visualItemRect(under).center().y();
    updatePlaceholderPosition(under, height, above);
}

void CustomTreeWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    removePlaceholder();
    event->accept();
}

void CustomTreeWidget::updatePlaceholderPosition(QTreeWidgetItem* itemUnderMouse, int height, bool above) {
    if (itemUnderMouse == placeholder)
        return;
    removePlaceholder();
    if (itemUnderMouse) {
        int index = indexOfTopLevelItem(itemUnderMouse);
        if (above) {
            logLine(QStringLiteral("Placeholder above item ") + itemUnderMouse->text(0));
        } else {
            logLine(QStringLiteral("Placeholder under item ") + itemUnderMouse->text(0));
            ++index;
        }
        insertTopLevelItem(index, placeholder);
    } else {
        addTopLevelItem(placeholder);
        logLine(QStringLiteral("Placeholder botum"));
    }
    auto* widget = new QWidget();
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setFixedHeight(height);
    widget->setStyleSheet(QStringLiteral("background-color: #101114; border-radius: 10px; margin: 4px;"));
    placeholder->setSizeHint(0, QSize(viewport()->width(), height));
    setItemWidget(placeholder, 0, widget);
    placeholderWidget = widget;
}

void CustomTreeWidget::removePlaceholder() {
    const int index = indexOfTopLevelItem(placeholder);
    if (index >= 0)
        takeTopLevelItem(index);
}

void CustomTreeWidget::insertDroppedItem(QWidget*, QTreeWidgetItem*, bool) {
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void CustomTreeWidget::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data->hasFormat(QLatin1String(kanbanDragMediaType))) {
        event->ignore();
        return;
    }
    const QByteArray payload = data->data(QLatin1String(kanbanDragMediaType));
    // A drop without a move before it lands where a move would have put the placeholder.
    if (indexOfTopLevelItem(placeholder) < 0) {
        QTreeWidgetItem* under = itemAt(event->position().toPoint());
        updatePlaceholderPosition(under, kanbanDragPayloadHeight(payload),
                                  !under || event->position().y() < visualItemRect(under).center().y());
    }
    const int position = indexOfTopLevelItem(placeholder);
    KanbanTask task;
    if (!readKanbanTaskDragPayload(payload, position, &task)) {
        removePlaceholder();
        event->ignore();
        return;
    }
    const KanbanWait scope(this);
    KanbanManager manager;
    if (!manager.moveTask(task.uuid, record.uuid, position)) {
        removePlaceholder();
        event->ignore();
        return;
    }
    dropTakenByBoard = true;
    event->acceptProposedAction();
    // A column or board released meanwhile shows nothing more; the board's next build shows the move.
    if (scope.releaseAsked())
        return;
    // The placeholder row becomes the task's row; a fresh item waits for the next drag.
    QTreeWidgetItem* row = placeholder;
    if (indexOfTopLevelItem(row) < 0)
        insertTopLevelItem(std::min(position, topLevelItemCount()), row);
    placeholder = new QTreeWidgetItem();
    placeholderWidget = nullptr;
    attachCard(row, task);
}

} // namespace brantel::collab
