/*
 * Checks what the task dialog shows for a given task and what its taskUpdated signal carries when
 * it is saved. Values go in through setTask or setFields; the tests then look up child widgets by
 * object name to read them, or save and read the signal's arguments from a QSignalSpy. A spy
 * records only what is emitted after its creation, so it is set up before the save. An unset date
 * travels along this path as a null QDate, which the date fields show as "None".
 */
#include "TaskDetailsDialog.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QTest>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

namespace task_details_test {

using brantel::collab::CustomTextEdit;
using brantel::collab::KanbanTask;
using brantel::collab::TaskDetailsDialog;

class TaskDetailsDialogTest : public ::testing::Test {
protected:
    // Lives from before the test body until after it, so it outlasts the dialogs on the test's
    // stack; Qt needs an application object before the first widget is created.
    brantel::test::OffscreenApp app;
};

TEST_F(TaskDetailsDialogTest, BothFormsShowTheirFieldsAndTheUpdateFormTheServersLabels) {
    struct Row {
        bool update;
        const char* title;
        const char* save;
        int height;
    };
    for (const Row& row : {Row{false, "Create Task", "Create", 400}, Row{true, "Update Task", "Update", 500}}) {
        SCOPED_TRACE(row.title);
        TaskDetailsDialog dialog(nullptr, row.update);
        EXPECT_EQ(dialog.windowTitle(), row.title);
        EXPECT_EQ(dialog.size(), QSize(650, row.height));
        // The object names tie the tests to the dialog: findChild gives null for an unknown name
        // or another widget type, so a renamed widget breaks these lookups.
        EXPECT_EQ(dialog.findChild<QPushButton*>("saveButton")->text(), row.save);
        // The order field and the uuid label belong to the update form alone; in the create form
        // both lookups must give null.
        EXPECT_EQ(dialog.findChild<QSpinBox*>("orderSpin") != nullptr, row.update);
        EXPECT_EQ(dialog.findChild<QLabel*>("uuidLabel") != nullptr, row.update);
        EXPECT_EQ(dialog.findChild<QComboBox*>("priorityCombo")->currentText(), "Low");
        EXPECT_EQ(dialog.findChild<QComboBox*>("statusCombo")->currentText(), "To Do");
        EXPECT_EQ(dialog.findChild<QDateEdit*>("startDateEdit")->text(), "None");
    }

    TaskDetailsDialog dialog(nullptr, true);
    KanbanTask task;
    task.uuid = "t-9";
    task.title = "Ship";
    task.description = "<b>bold</b> words";
    task.priority = "High";
    task.status = "Blocked"; // not offered: the selection stays
    task.startDate = QDate(2024, 5, 1);
    task.order = 7;
    task.createdBy = "ada";
    task.updatedBy = "bob";
    task.createdAt = QDate(2024, 4, 2);
    dialog.setTask(task);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("titleEdit")->text(), "Ship");
    // The description is taken as rich text, so the tags turn into formatting and only the words
    // are left in the plain text.
    EXPECT_EQ(dialog.findChild<CustomTextEdit*>("descriptionEdit")->toPlainText(), "bold words");
    EXPECT_EQ(dialog.findChild<QComboBox*>("priorityCombo")->currentText(), "High");
    EXPECT_EQ(dialog.findChild<QComboBox*>("statusCombo")->currentText(), "To Do");
    EXPECT_EQ(dialog.findChild<QSpinBox*>("orderSpin")->value(), 7);
    EXPECT_EQ(dialog.findChild<QLabel*>("createdByLabel")->text(), "ada");
    EXPECT_EQ(dialog.findChild<QLabel*>("creationDateLabel")->text(), "2024-04-02");
    EXPECT_EQ(dialog.findChild<QLabel*>("updatedByLabel")->text(), "bob");
    // The task was given no modification date, and the label then stays empty instead of showing
    // "None" as a date field does.
    EXPECT_TRUE(dialog.findChild<QLabel*>("lastModifiedLabel")->text().isEmpty());
    EXPECT_EQ(dialog.findChild<QLabel*>("uuidLabel")->text(), "t-9");
    EXPECT_EQ(dialog.findChild<QLabel*>("uuidLabel")->textInteractionFlags() & Qt::TextSelectableByMouse, 0);
}

TEST_F(TaskDetailsDialogTest, SaveEmitsTheSixValuesWithNullDatesAndCancelEmitsNothing) {
    TaskDetailsDialog dialog(nullptr, false);
    QSignalSpy updated(&dialog, &TaskDetailsDialog::taskUpdated);
    // The arguments run in the order in which the signal carries them: title, description,
    // priority, status, start date, due date.
    dialog.setFields("New", "Plan", "Medium", "Done", QDate(), QDate(2024, 6, 30));
    dialog.findChild<QPushButton*>("saveButton")->click();
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated[0][0].toString(), "New");
    EXPECT_EQ(updated[0][1].toString(), "Plan");
    EXPECT_EQ(updated[0][2].toString(), "Medium");
    EXPECT_EQ(updated[0][3].toString(), "Done");
    EXPECT_TRUE(updated[0][4].toDate().isNull()); // no start date: none, not 1 January 2000
    EXPECT_EQ(updated[0][5].toDate(), QDate(2024, 6, 30));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The key is written even without a date: a missing key would give an undefined QJsonValue,
    // which does not equal "".
    EXPECT_EQ(brantel::collab::kanbanTaskCreateFields(KanbanTask{}).value("startDate"), "");

    TaskDetailsDialog cancelled(nullptr, false);
    QSignalSpy none(&cancelled, &TaskDetailsDialog::taskUpdated);
    cancelled.findChild<QPushButton*>("cancelButton")->click();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

// "None" is no date: every real date, however early, is kept, and the calendar opens on today.
TEST_F(TaskDetailsDialogTest, NoDateStaysApartFromEveryRealDateAndTheCalendarOpensOnToday) {
    TaskDetailsDialog dialog(nullptr, false);
    auto* start = dialog.findChild<brantel::collab::OptionalDateEdit*>("startDateEdit");
    auto* due = dialog.findChild<brantel::collab::OptionalDateEdit*>("dueDateEdit");
    ASSERT_TRUE(start && due);
    EXPECT_EQ(start->text(), "None");
    // date() answers today even while the text is "None", so code that must know whether a date is
    // set has to ask optionalDate().
    EXPECT_EQ(start->date(), QDate::currentDate()) << "the calendar opens on today";
    QSignalSpy updated(&dialog, &TaskDetailsDialog::taskUpdated);
    // 14 September 1752 is the earliest date a QDateTimeEdit accepts by default, so "None" cannot
    // be stored as that minimum without swallowing a real date.
    for (const QDate& early : {QDate(1900, 1, 1), QDate(1899, 12, 31), QDate(1752, 9, 14)}) {
        SCOPED_TRACE(early.toString(Qt::ISODate).toStdString());
        dialog.setFields("t", "d", "Low", "To Do", early, QDate());
        EXPECT_NE(start->text(), "None");
        EXPECT_EQ(due->text(), "None");
        // The spy gathers the signals of all three rounds, so last() picks the one from this save.
        dialog.saveTask();
        ASSERT_FALSE(updated.isEmpty());
        EXPECT_EQ(updated.last()[4].toDate(), early);
        EXPECT_TRUE(updated.last()[5].toDate().isNull());
    }
    // A step from "None" gives a real date next to today; Delete over the whole text is "None" again.
    // The day is stepped whatever section the locale's date format puts first (en_US: the month).
    dialog.setFields("t", "d", "Low", "To Do", QDate(), QDate());
    start->setCurrentSection(QDateTimeEdit::DaySection);
    start->stepBy(1);
    EXPECT_EQ(start->optionalDate(), QDate::currentDate().addDays(1));
    EXPECT_NE(start->text(), "None");
    start->selectAll();
    QTest::keyClick(start, Qt::Key_Delete);
    EXPECT_EQ(start->text(), "None");
    EXPECT_TRUE(start->optionalDate().isNull());
}

// Opens the paste handler to the test.
struct PasteProbe : CustomTextEdit {
    using CustomTextEdit::insertFromMimeData;
};

TEST_F(TaskDetailsDialogTest, PastedDataGoesInAsPlainTextOnly) {
    PasteProbe edit;
    QMimeData rich;
    rich.setHtml("<b>loud</b>");
    rich.setText("loud");
    edit.insertPlainText("say ");
    edit.insertFromMimeData(&rich);
    EXPECT_EQ(edit.toPlainText(), "say loud");
    // toHtml writes bold as a font-weight style, so this shows that the HTML half of the data was
    // passed over for its plain text.
    EXPECT_FALSE(edit.toHtml().contains("font-weight:700"));
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    // The data has no text to offer, so nothing may be inserted; an embedded image would show up
    // in toPlainText as an extra placeholder character.
    edit.insertFromMimeData(&image);
    EXPECT_EQ(edit.toPlainText(), "say loud");
}

} // namespace task_details_test
