/*
 * Builds one kanban card inside a tree column and turns typing, button clicks and dialogs into
 * task requests. The member record is the card's own copy of the task. Typed text changes it at
 * once and leaves through sendTextUpdate, while the details dialog, an accepted suggestion,
 * archiving and deletion wait for the server and change the card only on success. Those waits run
 * events, so the waiting methods hold a QPointer to the card and test it before touching a member.
 * A new description height travels from the text field through adjustHeight to the card's own
 * heightChanged signal.
 */
#include "TaskCardWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "CollabLog.h"
#include "CustomTreeWidget.h"
#include "IconFont.h"
#include "KanbanAIReviewDialog.h"
#include "KanbanManager.h"
#include "Log.h"
#include "Prompts.h"
#include "StrText.h"
#include "TaskDetailsDialog.h"

namespace brantel::collab {

namespace {

// The rules of one card button, scoped to its name inside a card's frame.
QString buttonStyle(const char* name, const char* hovered, const char* pressed) {
    // The three-argument arg() fills every %1, %2 and %3 in one pass. For chatButton with #34c759
    // the middle rule becomes "#cardFrame QPushButton#chatButton:hover { color: #34c759; }".
    return QStringLiteral("#cardFrame QPushButton#%1 { color: #aaa; border: none; padding: 4px; background: transparent; }"
                          "#cardFrame QPushButton#%1:hover { color: %2; }"
                          "#cardFrame QPushButton#%1:pressed { color: %3; }")
        .arg(QLatin1String(name), QLatin1String(hovered), QLatin1String(pressed));
}

} // namespace

// The selectors match the object names set in the constructor and in ensureButtons. A widget
// renamed there loses its rules here without any error.
QString TaskCardWidget::columnStyleSheet() {
    // The frame's rules reach every widget of the card; a field's or a button's own rules name it
    // and so outweigh them.
    return QStringLiteral(
               "#cardFrame, #cardFrame * { border-radius: 10px; border: 2px solid transparent; }"
               "#cardFrame:hover, #cardFrame *:hover { border: 2px solid #1aa9ff; }"
               "#cardFrame QLineEdit#titleEdit { font-weight: bold; font-size: 14px; color: #b6c2cf; border-radius: 8px;"
               " background: transparent; border: none; }"
               "#cardFrame QLineEdit#titleEdit:hover { border-radius: 8px; background: #121417; border: none; }"
               "#cardFrame QTextEdit#descriptionEdit { font-size: 12px; color: #b6c2cf; background: transparent; border: none; }"
               "#cardFrame QTextEdit#descriptionEdit:hover { border-radius: 8px; background: #121417; border: none; }"
               "#cardFrame QPushButton#editButton { color: #aaa; border: none; padding: 4px; background: transparent; }"
               "#cardFrame QPushButton#editButton:hover { color: #6495ed; }"
               "#cardFrame QPushButton#editButton:pressed { color: #4169e1; }"
               "#cardFrame QPushButton#editButton:checked { color: #1e90ff; font-weight: bold; }"
               "#cardFrame QPushButton#editButton:!checked { color: #aaa; }") +
           buttonStyle("dragHandle", "#1e90ff", "#1565c0") + buttonStyle("detailsButton", "#ffa500", "#cc8400") +
           buttonStyle("chatButton", "#34c759", "#248f47") + buttonStyle("deleteButton", "#ff4d4d", "#cc0000") +
           buttonStyle("archiveButton", "#6a5acd", "#483d8b");
}

AutoResizingTextEdit::AutoResizingTextEdit(QWidget* parent) : QTextEdit(parent) {
    // The height depends on the text and on the width. Text changes arrive through this
    // connection, width changes through resizeEvent, and both end in the same slot.
    connect(this, &QTextEdit::textChanged, this, &AutoResizingTextEdit::adjustHeightToContent);
    // A scroll bar that came and went would change the viewport's width, wrap the text anew and so
    // alter the very height being computed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Wraps the text at the visible width first, because the document's height only means something
// for that width, then fixes the field to that height within its limits.
void AutoResizingTextEdit::adjustHeightToContent() {
    // Setting the width lays the whole text out again, even when it is the same.
    if (document()->textWidth() != viewport()->width())
        document()->setTextWidth(viewport()->width());
    const int content = static_cast<int>(document()->size().height());
    // The upper limit is applied first, then the lower one: a content height of 12 gives 30, 95
    // stays 95, and 640 gives 200.
    const int target = std::max(std::min(content, maxHeight), minHeight);
    logLine(QStringLiteral("Adjust Height to ") + QString::number(target));
    // setFixedHeight can bring a resizeEvent, which runs this method again. That pass finds the
    // target equal to the height and resizes nothing, so the two don't chase each other.
    if (target != height()) {
        setFixedHeight(target);
        emit heightChanged();
    }
    emit heightChanged();
}

void AutoResizingTextEdit::keyPressEvent(QKeyEvent* event) {
    // Either modifier is enough, and further ones don't matter: Ctrl+Shift+V takes this path too.
    if (event->key() == Qt::Key_V && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        if (data && data->hasText())
            textCursor().insertText(data->text());
        // Accepted even when nothing was inserted, so that a clipboard holding only an image does
        // not reach the base class's own paste.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void AutoResizingTextEdit::resizeEvent(QResizeEvent* event) {
    // The base class handles the new size first; the height is then measured at the new width. A
    // narrower column wraps the text into more lines and the field grows.
    QTextEdit::resizeEvent(event);
    adjustHeightToContent();
}

// The order of the steps matters: heightChanged is connected before the text is set, so the first
// height reaches the card, while the edit handlers are connected after it, so filling the fields
// does not count as typing. A null column is allowed and leaves the card without a parent.
TaskCardWidget::TaskCardWidget(const KanbanTask& task, QTreeWidgetItem* item, CustomTreeWidget* column)
    : QWidget(column ? column->viewport() : nullptr), item(item), record(task), column(column) {
    setFocusPolicy(Qt::StrongFocus);

    // The look comes from the column's style sheet (columnStyleSheet): one sheet for all its cards.
    frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("cardFrame"));
    frame->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(5, 10, 5, 0);
    inner->setSpacing(0);

    titleEdit = new QLineEdit(record.title, frame);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    descriptionEdit = new AutoResizingTextEdit(frame);
    descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    connect(descriptionEdit, &AutoResizingTextEdit::heightChanged, this, &TaskCardWidget::adjustHeight);

    buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(2, 2, 4, 2);
    buttonRow->setSpacing(5);
    // This stretch stays the last item, since addButton inserts in front of it. The drag handle,
    // added first, therefore takes index 0 and the later buttons 1 to 6, an order
    // setButtonsVisible relies on.
    buttonRow->addStretch(1);
    QPushButton* dragHandle = addButton(buttonFont(), "dragHandle", 0xF0B2, tr("Edit"), Qt::SizeAllCursor);

    inner->addWidget(titleEdit);
    inner->addWidget(descriptionEdit);
    inner->addLayout(buttonRow);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(frame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The text comes once the field has the column's width: set before, it would be laid out at
    // another width first.
    if (column && column->isVisible()) {
        // Done only for a visible column, whose viewport width can be relied on. Otherwise the
        // description is measured again when its resizeEvent comes.
        resize(column->viewport()->width(), height());
        // Runs the layout now instead of at the next layout request, so the description field
        // already has its width when the text arrives.
        outer->activate();
    }
    descriptionEdit->setText(record.description);

    // Connected to pressed, not clicked: a click is complete only at the release, when there is
    // nothing left to drag.
    connect(dragHandle, &QPushButton::pressed, this, &TaskCardWidget::startDrag);
    // textEdited comes from the user's typing only, not from setText. The description's
    // textChanged has no such distinction, which is why showTexts needs the settingTexts flag.
    connect(titleEdit, &QLineEdit::textEdited, this, &TaskCardWidget::onTitleEdited);
    connect(descriptionEdit, &QTextEdit::textChanged, this, &TaskCardWidget::onDescriptionChanged);

    // Locks both fields from the start. The edit button does not exist yet, so setEditMode must
    // cope with a null editButton.
    setEditMode(false);
}

QFont TaskCardWidget::buttonFont() {
    QFont icons = loadFontAwesomeFont();
    icons.setPixelSize(10);
    return icons;
}

QPushButton* TaskCardWidget::addButton(const QFont& icons, const char* name, char32_t glyph, const QString& tip,
                                       Qt::CursorShape cursor) {
    // The length of 1 makes fromUcs4 read just this code point, so the glyph needs no terminating
    // zero.
    auto* made = new QPushButton(QString::fromUcs4(&glyph, 1), frame);
    made->setObjectName(QLatin1String(name));
    made->setFont(icons);
    made->setToolTip(tip);
    made->setCursor(cursor);
    // Before the row's closing stretch.
    buttonRow->insertWidget(buttonRow->count() - 1, made);
    return made;
}

// editButton doubles as the mark that the buttons exist, so calls after the first return at once
// and connect nothing twice.
void TaskCardWidget::ensureButtons() {
    if (editButton)
        return;
    const QFont icons = buttonFont();
    editButton = addButton(icons, "editButton", 0xF303, tr("Edit"), Qt::PointingHandCursor);
    editButton->setCheckable(true);
    // Edit mode may have been switched on through setEditMode before this button was made, so it
    // takes over the current state.
    editButton->setChecked(editMode);
    QPushButton* details = addButton(icons, "detailsButton", 0xF044, tr("Edit Card Dialog"), Qt::PointingHandCursor);
    QPushButton* chatButton = addButton(icons, "chatButton", 0xF075, tr("Chat"), Qt::ArrowCursor);
    QPushButton* deleteButton = addButton(icons, "deleteButton", 0xF1F8, tr("Delete"), Qt::PointingHandCursor);
    QPushButton* archiveButton = addButton(icons, "archiveButton", 0xF187, tr("Archive"), Qt::ArrowCursor);
    QPushButton* reviewButton = addButton(icons, "aiReviewButton", 0xF544, tr("AI Review"), Qt::ArrowCursor);
    // Made hidden, so that a direct call of this method shows nothing; setButtonsVisible decides
    // when they appear.
    for (QPushButton* hidden : {editButton, details, chatButton, deleteButton, archiveButton, reviewButton})
        hidden->setVisible(false);
    connect(editButton, &QPushButton::clicked, this, &TaskCardWidget::toggleEditMode);
    connect(details, &QPushButton::clicked, this, &TaskCardWidget::showDetailsDialog);
    connect(chatButton, &QPushButton::clicked, this, &TaskCardWidget::chat);
    connect(deleteButton, &QPushButton::clicked, this, &TaskCardWidget::remove);
    connect(archiveButton, &QPushButton::clicked, this, &TaskCardWidget::archive);
    connect(reviewButton, &QPushButton::clicked, this, &TaskCardWidget::review);
}

// Keeps the flag, the button and both fields in step. setChecked does not emit clicked, so
// toggleEditMode is not entered again from here.
void TaskCardWidget::setEditMode(bool on) {
    editMode = on;
    if (editButton)
        editButton->setChecked(on);
    for (QWidget* field : {static_cast<QWidget*>(titleEdit), static_cast<QWidget*>(descriptionEdit)}) {
        // Outside edit mode the mouse goes through the fields to the widget beneath, and NoFocus
        // keeps the keyboard out. The texts stay visible but can't be typed into.
        field->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
        field->setFocusPolicy(on ? Qt::ClickFocus : Qt::NoFocus);
    }
    if (on)
        titleEdit->setFocus();
}

void TaskCardWidget::setButtonsVisible(bool visible) {
    if (visible)
        ensureButtons();
    // Starts at 1 to leave the drag handle alone. The closing stretch has no widget and is skipped
    // by the null test. Before the buttons exist only that stretch is visited, so hiding is
    // harmless then.
    for (int i = 1; i < buttonRow->count(); ++i)
        if (QWidget* widget = buttonRow->itemAt(i)->widget())
            widget->setVisible(visible);
}

void TaskCardWidget::adjustHeight() {
    logLine(QStringLiteral("TaskCardWidget::adjustHeight!"));
    // Tells the layouts that the card's size hint is out of date; the signal then passes the news
    // to whoever listens to the card.
    updateGeometry();
    emit heightChanged();
}

void TaskCardWidget::onEditClicked() {
    emit editRequested();
}

void TaskCardWidget::onDeleteClicked() {
    emit deleteRequested();
}

void TaskCardWidget::onTitleEdited(const QString& text) {
    if (!editMode)
        return;
    qDebug() << "Title edited:" << text;
    // Stored before sending, because sendTextUpdate takes its copy from record.
    record.title = text;
    sendTextUpdate(QStringLiteral("title"));
}

void TaskCardWidget::onDescriptionChanged() {
    // Outside edit mode, or while showTexts fills the field, the change did not come from typing
    // and must not be sent back to the server.
    if (!editMode || settingTexts)
        return;
    record.description = descriptionEdit->toPlainText();
    sendTextUpdate(QStringLiteral("description"));
}

// Sends the whole record; the argument only chooses the log's wording, so a follow-up carries both
// texts whichever field changed. Typing a, b and c quickly sends "a" at once, marks the other two
// as pending, and sends "abc" once the first reply is in.
void TaskCardWidget::sendTextUpdate(const QString& what) {
    // A keystroke while an update is out only marks the texts for the follow-up.
    if (updateInFlight) {
        updatePending = true;
        return;
    }
    if (!textUpdates)
        textUpdates = new KanbanManager(this);
    updateInFlight = true;
    updatePending = false;
    // A copy, since record may change through further typing before the reply, and the log should
    // show what was really sent.
    const KanbanTask sent = record;
    // The manager is the card's child: its reply never comes after the card has gone.
    textUpdates->updateTaskAsync(sent.uuid, sent, [this, what, sent](bool ok) {
        const QString shown = what == QLatin1String("title") ? sent.title : sent.description;
        logLine(QStringLiteral("Task %1 updated %2:").arg(what, ok ? QStringLiteral("successfull") : QStringLiteral("pending")) +
                shown);
        // Cleared before the follow-up: with the flag still set, the call below would only mark
        // the texts as pending again and send nothing. A refused update is logged, and the next
        // edit sends the full texts anew.
        updateInFlight = false;
        if (updatePending)
            sendTextUpdate(what);
    });
}

// Flips the card's own flag rather than reading the button's check state; setEditMode then sets
// the button to match. The column hears of the card only when editing starts.
void TaskCardWidget::toggleEditMode() {
    setEditMode(!editMode);
    if (editMode && column)
        column->setActiveCard(this);
}

void TaskCardWidget::startDrag() {
    if (!column)
        return;
    // The press went to the button and not to the column, so the card's row has to be made current
    // here before the drag starts.
    for (int i = 0; i < column->topLevelItemCount(); ++i) {
        if (column->itemWidget(column->topLevelItem(i), 0) == this) {
            column->setCurrentItem(column->topLevelItem(i));
            break;
        }
    }
    column->startMoveDrag();
}

void TaskCardWidget::showDetailsDialog() {
    setEditMode(false);
    // Its Save sends the update from inside the dialog's own signal: the dialog, the card's child,
    // must outlive that wait.
    const KanbanWait keep(this);
    // The dialog is a child of the card and may be destroyed with it during the modal run. The
    // QPointer then reads null, and deleting null does nothing.
    const QPointer<TaskDetailsDialog> dialog = new TaskDetailsDialog(this, true);
    dialog->setTask(record);
    connect(dialog, &TaskDetailsDialog::taskUpdated, this, &TaskCardWidget::applyDetails);
    prompts().exec(dialog);
    delete dialog.data();
}

void TaskCardWidget::applyDetails(const QString& title, const QString& description, const QString& priority,
                                  const QString& status, const QDate& startDate, const QDate& dueDate) {
    const KanbanTask changed = kanbanTaskOfDetails(title, description, priority, status, startDate, dueDate);
    const QPointer<TaskCardWidget> self(this);
    const KanbanWait keep(this);
    KanbanManager manager;
    // The uuid is read before the wait and self tested after it. On a refusal or a vanished card
    // nothing below runs, so record and the fields keep their old values.
    if (!manager.updateTask(record.uuid, changed) || !self)
        return;
    showTexts(title, description);
    // The card does not display these four, but record must hold them: the details dialog is
    // filled from it, and each in-place edit sends it whole.
    record.priority = priority;
    record.status = status;
    record.startDate = startDate;
    record.dueDate = dueDate;
}

void TaskCardWidget::applySuggestion(const QString& newTitle, const QString& newDescription) {
    // Starts from a full copy, so that priority, status and dates go out with their present values
    // and only the two texts differ.
    KanbanTask changed = record;
    changed.title = newTitle;
    changed.description = newDescription;
    const QPointer<TaskCardWidget> self(this);
    const KanbanWait keep(this);
    KanbanManager manager;
    if (!manager.updateTask(record.uuid, changed) || !self)
        return;
    showTexts(newTitle, newDescription);
}

void TaskCardWidget::showTexts(const QString& title, const QString& description) {
    // In edit mode setPlainText would otherwise reach onDescriptionChanged and send the text the
    // server has just accepted a second time.
    settingTexts = true;
    titleEdit->setText(title);
    descriptionEdit->setPlainText(description);
    settingTexts = false;
    record.title = title;
    record.description = description;
}

void TaskCardWidget::review() {
    // Without a parent, as its callers make it; released when it closes, which ends its request.
    const KanbanWait keep(this);
    const QPointer<KanbanAIReviewDialog> dialog = new KanbanAIReviewDialog(record, nullptr);
    connect(dialog, &KanbanAIReviewDialog::aiReviewAccepted, this, &TaskCardWidget::applySuggestion);
    prompts().exec(dialog);
    delete dialog.data();
}

void TaskCardWidget::archive() {
    const QPointer<TaskCardWidget> self(this);
    const KanbanWait keep(this);
    KanbanManager manager;
    const bool ok = manager.archiveTask(record.uuid);
    // Tested before either log line, as both read record.
    if (!self)
        return;
    if (!ok) {
        logLine(QStringLiteral("Task archived pending:") + record.title);
        return;
    }
    logLine(QStringLiteral("Task archived successfull:") + record.title);
    dropRow();
}

// Waits as archive does, but a refusal leaves the row in place without a log line.
void TaskCardWidget::remove() {
    const QPointer<TaskCardWidget> self(this);
    const KanbanWait keep(this);
    KanbanManager manager;
    const bool ok = manager.deleteTask(record.uuid);
    if (self && ok)
        dropRow();
}

void TaskCardWidget::dropRow() {
    if (column) {
        // The row is looked up again: the column may have changed while the request waited.
        for (int i = 0; i < column->topLevelItemCount(); ++i) {
            if (column->itemWidget(column->topLevelItem(i), 0) == this) {
                // takeTopLevelItem hands the item over to the caller, who must delete it. The loop
                // ends here because the rows behind it have moved up by one.
                delete column->takeTopLevelItem(i);
                break;
            }
        }
    }
    // The row has been deleted, so rowItem must not hand out the old pointer.
    item = nullptr;
    hide();
    // This runs inside the clicked signal of one of the card's own buttons, so the card can't be
    // deleted on the spot. Hiding it first takes it off the screen until the event loop gets to
    // the deletion.
    deleteLater();
}

void TaskCardWidget::chat() {
    prompts().information(this, tr("Action"), tr("Chat button clicked!"));
}

bool TaskCardWidget::event(QEvent* event) {
    // Returning true tells Qt the event is dealt with, so whatever waitHold claims does not reach
    // QWidget's handling.
    if (waitHold.holdsBack(event))
        return true;
    return QWidget::event(event);
}

void TaskCardWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The first entry of the pointer is also what creates the buttons; later ones only show them
    // again.
    setButtonsVisible(true);
    logLine(QStringLiteral("TaskCardWidget::enterEvent"));
}

void TaskCardWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setButtonsVisible(false);
    logLine(QStringLiteral("TaskCardWidget::leaveEvent"));
}

void TaskCardWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    logLine(QStringLiteral("TaskCardWidget::focusInEvent("));
}

void TaskCardWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    logLine(QStringLiteral("TaskCardWidget::focusOutEvent("));
}

} // namespace brantel::collab
