/*
 * Builds the form for a task and the date field that can also hold no date. Values go in through
 * setTask or setFields and come out once, when saveTask reads the widgets, emits taskUpdated and
 * closes the dialog. The widgets for the server's own values exist in update mode only, and a null
 * orderSpin marks create mode. In OptionalDateEdit a flag beside the ordinary date decides what is
 * shown and returned, so a null date goes in, appears as "None" and comes out null.
 */
#include "TaskDetailsDialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace brantel::collab {

namespace {

OptionalDateEdit* dateEdit(QWidget* parent, const char* name) {
    auto* edit = new OptionalDateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// findText gives -1 for a text that is not in the list, an empty one included; the combo then
// keeps its current choice.
void selectText(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

QLabel* selectableLabel(QWidget* parent, bool selectable) {
    auto* label = new QLabel(parent);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : QDateEdit(parent) {
    // Must come before calendarWidget() is used below, which returns null as long as the popup is
    // off.
    setCalendarPopup(true);
    // Covers stepping and typing, where the date really changes. Changes made by setOptionalDate
    // are left out, since it sets the state itself.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!settingDate && empty)
            setEmpty(false);
    });
    // Today already lies under "None", so picking today in the calendar changes no date and emits
    // no dateChanged. The click has to end the no-date state instead.
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] {
        if (empty)
            setEmpty(false);
    });
    setOptionalDate(QDate());
}

void OptionalDateEdit::setOptionalDate(const QDate& value) {
    // setDate emits dateChanged while the flag still describes the old value. The guard keeps the
    // constructor's handler out until setEmpty, called last, settles the state.
    settingDate = true;
    setDate(value.isValid() ? value : QDate::currentDate());
    settingDate = false;
    setEmpty(!value.isValid());
}

void OptionalDateEdit::setEmpty(bool none) {
    // Set before the refresh below, because textFromDateTime reads it to choose the text.
    empty = none;
    // Shows the text again (the edit has no special value of its own).
    setSpecialValueText(QString());
}

// Qt asks this for the text to display, so "None" exists on screen only and date() goes on
// returning the date underneath.
QString OptionalDateEdit::textFromDateTime(const QDateTime& value) const {
    return empty ? QStringLiteral("None") : QDateEdit::textFromDateTime(value);
}

void OptionalDateEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        // With only the day selected, for example, this test fails and the key goes to the base
        // class as an ordinary deletion. With the whole text selected, or "None" showing, the
        // field is emptied.
        if (empty || lineEdit()->selectedText() == lineEdit()->text()) {
            setOptionalDate(QDate());
            event->accept();
            return;
        }
    } else if (empty && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        // Typing starts from today's date, in the edit's own format.
        setEmpty(false);
        // The key itself is still handled below, so it acts on today's selected text instead of on
        // the word "None". Arrow keys carry no text and Tab is not printable, so neither comes
        // through this branch.
        selectAll();
    }
    QDateEdit::keyPressEvent(event);
}

void CustomTextEdit::insertFromMimeData(const QMimeData* source) {
    // Data without text, such as a bare image, leaves the field as it is.
    if (source && source->hasText())
        textCursor().insertText(source->text(), textCursor().charFormat());
}

TaskDetailsDialog::TaskDetailsDialog(QWidget* parent, bool isUpdate) : QDialog(parent) {
    setObjectName(QStringLiteral("TaskDetailsDialog"));
    setWindowTitle(isUpdate ? tr("Update Task") : tr("Create Task"));
    resize(650, isUpdate ? 500 : 400);
    setStyleSheet(QStringLiteral("font-size: 16px;"));

    titleEdit = new QLineEdit(this);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    titleEdit->setPlaceholderText(tr("Enter task title"));
    descriptionEdit = new CustomTextEdit(this);
    descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    descriptionEdit->setPlaceholderText(tr("Enter task description"));
    priorityCombo = new QComboBox(this);
    priorityCombo->setObjectName(QStringLiteral("priorityCombo"));
    // These texts and the status texts are not translated: they are the values that setFields
    // looks up and saveTask emits.
    priorityCombo->addItems({QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")});
    statusCombo = new QComboBox(this);
    statusCombo->setObjectName(QStringLiteral("statusCombo"));
    statusCombo->addItems({QStringLiteral("To Do"), QStringLiteral("In Progress"), QStringLiteral("Done")});
    startDateEdit = dateEdit(this, "startDateEdit");
    dueDateEdit = dateEdit(this, "dueDateEdit");

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(tr("Title:"), titleEdit);
    form->addRow(tr("Description:"), descriptionEdit);
    form->addRow(tr("Priority:"), priorityCombo);
    form->addRow(tr("Status:"), statusCombo);
    form->addRow(tr("Start Date:"), startDateEdit);
    form->addRow(tr("Due Date:"), dueDateEdit);
    // These six rows show what the server keeps about an existing task. In create mode their
    // pointers stay null, so code using them must check first, as setTask does.
    if (isUpdate) {
        orderSpin = new QSpinBox(this);
        orderSpin->setObjectName(QStringLiteral("orderSpin"));
        // setValue clamps to this range, so an order of 1500 would show as 1000. The number is not
        // among the emitted values, so this affects the display alone.
        orderSpin->setRange(0, 1000);
        createdByLabel = selectableLabel(this, true);
        creationDateLabel = selectableLabel(this, true);
        updatedByLabel = selectableLabel(this, true);
        lastModifiedLabel = selectableLabel(this, true);
        uuidLabel = selectableLabel(this, false);
        createdByLabel->setObjectName(QStringLiteral("createdByLabel"));
        creationDateLabel->setObjectName(QStringLiteral("creationDateLabel"));
        updatedByLabel->setObjectName(QStringLiteral("updatedByLabel"));
        lastModifiedLabel->setObjectName(QStringLiteral("lastModifiedLabel"));
        uuidLabel->setObjectName(QStringLiteral("uuidLabel"));
        form->addRow(tr("Task Order:"), orderSpin);
        form->addRow(tr("Created By:"), createdByLabel);
        form->addRow(tr("Creation Date:"), creationDateLabel);
        form->addRow(tr("Updated By:"), updatedByLabel);
        form->addRow(tr("Last Modified:"), lastModifiedLabel);
        form->addRow(tr("UUID:"), uuidLabel);
    }
    // Runs after the last addRow, because the form makes the caption labels itself and the update
    // rows must be covered too.
    for (int row = 0; row < form->rowCount(); ++row)
        if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole); label && label->widget())
            label->widget()->setStyleSheet(QStringLiteral("font-weight: bold; color: #b6c2cf;"));

    saveButton = new QPushButton(isUpdate ? tr("Update") : tr("Create"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    const QString buttonStyle = QStringLiteral(
        "QPushButton { font-size: 16px; background: rgba(26, 169, 255, 0.05); color: #b6c2cf; border-radius: 0px;"
        " border: 1px solid #1aa9ff; }"
        "QPushButton:hover { background: rgba(26, 169, 255, 0.2); color: white; border: 1px solid #1aa9ff; }"
        "QPushButton:pressed { background: rgba(26, 169, 255, 0.3); color: white; border: 1px solid #1aa9ff; }");
    auto* buttons = new QHBoxLayout();
    for (QPushButton* button : {saveButton, cancelButton}) {
        button->setStyleSheet(buttonStyle);
        buttons->addWidget(button);
    }
    connect(saveButton, &QPushButton::clicked, this, &TaskDetailsDialog::saveTask);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(20);
    layout->addLayout(form);
    layout->addSpacing(30);
    layout->addLayout(buttons);
}

// Touches only widgets that both modes have, so it can also prefill a form for a new task.
void TaskDetailsDialog::setFields(const QString& title, const QString& description, const QString& priority,
                                  const QString& status, const QDate& startDate, const QDate& dueDate) {
    titleEdit->setText(title);
    descriptionEdit->setText(description);
    selectText(priorityCombo, priority);
    selectText(statusCombo, status);
    startDateEdit->setOptionalDate(startDate);
    dueDateEdit->setOptionalDate(dueDate);
}

void TaskDetailsDialog::setTask(const KanbanTask& task) {
    setFields(task.title, task.description, task.priority, task.status, task.startDate, task.dueDate);
    // Create mode ends here: the labels below were not made.
    if (!orderSpin)
        return;
    orderSpin->setValue(task.order);
    createdByLabel->setText(task.createdBy);
    // An invalid time stamp gives an empty string, so the label is then blank.
    creationDateLabel->setText(task.createdAt.toString(QStringLiteral("yyyy-MM-dd")));
    updatedByLabel->setText(task.updatedBy);
    lastModifiedLabel->setText(task.updatedAt.toString(QStringLiteral("yyyy-MM-dd")));
    uuidLabel->setText(task.uuid);
}

void TaskDetailsDialog::saveTask() {
    // A directly connected receiver runs to its end before accept() is reached. With a card's
    // applyDetails the dialog therefore stays open until the server has answered, and it closes
    // whether or not the update was taken.
    emit taskUpdated(titleEdit->text(), descriptionEdit->toPlainText(), priorityCombo->currentText(),
                     statusCombo->currentText(), startDateEdit->optionalDate(), dueDateEdit->optionalDate());
    accept();
}

} // namespace brantel::collab
