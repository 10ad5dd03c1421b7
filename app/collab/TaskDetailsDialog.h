#pragma once

#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QTextEdit>

#include "KanbanRecords.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace brantel::collab {

// The task's description field: pasted or dropped data goes in as its plain text only, in the
// format at the cursor.
class CustomTextEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

// A date or no date at all, shown as "None": no real date stands for it. In the no-date state the
// edit keeps today underneath, so that its calendar opens there; any change of the date, a click
// in the calendar or a typed key ends that state, and Delete or Backspace over the whole text
// (or in that state) returns to it.
class OptionalDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit OptionalDateEdit(QWidget* parent = nullptr);

    // A null date is no date.
    void setOptionalDate(const QDate& date);
    QDate optionalDate() const { return empty ? QDate() : date(); }
    bool isEmpty() const { return empty; }

protected:
    QString textFromDateTime(const QDateTime& value) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setEmpty(bool none);

    bool empty = true;
    bool settingDate = false;
};

// The form of a task's title, description, priority, status and dates: create mode for a new
// task, update mode with the server's order, creator, editor, time stamps and uuid besides. It
// sends nothing: Save emits the six edited values and its opener creates or updates the task.
// Each date edit has a no-date state, shown as "None", that emits a null date.
class TaskDetailsDialog : public QDialog {
    Q_OBJECT
public:
    TaskDetailsDialog(QWidget* parent, bool isUpdate);

    // Update mode: the editable fields and the server's labels.
    void setTask(const KanbanTask& task);
    void setFields(const QString& title, const QString& description, const QString& priority, const QString& status,
                   const QDate& startDate, const QDate& dueDate);

signals:
    void taskUpdated(const QString& title, const QString& description, const QString& priority, const QString& status,
                     const QDate& startDate, const QDate& dueDate);

public slots:
    void saveTask();

private:
    QLineEdit* titleEdit = nullptr;
    CustomTextEdit* descriptionEdit = nullptr;
    QComboBox* priorityCombo = nullptr;
    QComboBox* statusCombo = nullptr;
    OptionalDateEdit* startDateEdit = nullptr;
    OptionalDateEdit* dueDateEdit = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QSpinBox* orderSpin = nullptr;
    QLabel* createdByLabel = nullptr;
    QLabel* creationDateLabel = nullptr;
    QLabel* updatedByLabel = nullptr;
    QLabel* lastModifiedLabel = nullptr;
    QLabel* uuidLabel = nullptr;
};

} // namespace brantel::collab
