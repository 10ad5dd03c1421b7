/*
 * Drives the scheduler window through its buttons and cell widgets and compares three things: the
 * rows in the table, the task list in memory and the JSON files on disk. Edits stay in the table
 * until Save copies them to the list and the file, while Revert and Cancel bring the rows back.
 * The clock comes from the fixture, so start times and due checks are exact. Table cells are
 * reached by column number, so a changed column order breaks these tests.
 */
#include "SchedulerTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "GitTree.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "TreeRows.h"

using namespace brantel::automation;
using brantel::test::SchedulerTest;

namespace {

class SchedulerDialogTest : public SchedulerTest {
protected:
    // Finds a button by its exact text and returns the first match. A missing button is recorded
    // as a test failure and gives null, so callers have to check the result.
    static QPushButton* button(SchedulerDialog& dialog, const QString& text) {
        for (QPushButton* candidate : dialog.findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // After a missing button the test goes on with the failure recorded, rather than crashing on a
    // null pointer.
    static void click(SchedulerDialog& dialog, const QString& text) {
        if (QPushButton* found = button(dialog, text))
            found->click();
    }
    // Counts the rows shown, which may differ from `tasks()` until Save.
    static int rows(SchedulerDialog& dialog) { return dialog.taskTable()->topLevelItemCount(); }

    brantel::test::ScriptedPrompts prompts;
};

TEST_F(SchedulerDialogTest, ConstructionReadsBothFilesAndArmsTheCheckThirtySecondsLater) {
    // The intervals are static and have to be set before the dialog is constructed, because its
    // timers take them over there.
    SchedulerDialog::setIntervalsForTesting(30000, 1000);
    writeJson("scheduler.json", {taskRow("Daily", "2026-06-01T09:00:00"), taskRow("Weekly", "2026-06-01T09:00:00", 1, "Fetch")});
    writeJson("scheduler_history.json", {historyOf(taskRow("Daily", "2026-06-01T09:00:00"), "2026-06-09T09:00:00")});
    SchedulerDialog dialog(nullptr, nullptr);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Scheduler");
    ASSERT_EQ(dialog.tasks().size(), 2);
    EXPECT_EQ(dialog.tasks()[1].action, "Fetch");
    // The second row gets id 2: ids count from 1, while the list index counts from 0.
    EXPECT_EQ(dialog.tasks()[1].id, 2);
    EXPECT_EQ(dialog.history().size(), 1);
    EXPECT_EQ(dialog.taskTable()->columnCount(), 12);
    EXPECT_EQ(dialog.taskTable()->headerItem()->text(5), "Key / Definition");
    // The delay timer fires once. Until then the repeating check timer has its interval but stays
    // stopped.
    EXPECT_TRUE(dialog.startDelayTimer()->isSingleShot());
    EXPECT_EQ(dialog.startDelayTimer()->interval(), 30000);
    EXPECT_TRUE(dialog.startDelayTimer()->isActive());
    EXPECT_EQ(dialog.dueTaskTimer()->interval(), 1000);
    EXPECT_FALSE(dialog.dueTaskTimer()->isActive());
}

TEST_F(SchedulerDialogTest, TheCheckStartsAfterTheDelay) {
    // 20 ms delay and 5 ms period keep the test short. The 10 seconds below are an upper limit for
    // a slow machine, as the wait ends at the first signal.
    SchedulerDialog::setIntervalsForTesting(20, 5);
    SchedulerDialog dialog(nullptr, nullptr);
    QSignalSpy checks(dialog.dueTaskTimer(), &QTimer::timeout);
    EXPECT_TRUE(checks.wait(10000));
    EXPECT_TRUE(dialog.dueTaskTimer()->isActive());
}

// Save refuses an interval below 1 at its field and writes nothing until it is mended.
TEST_F(SchedulerDialogTest, SaveRefusesAnIntervalBelowOneAtItsField) {
    auto dialog = makeDialog();
    click(*dialog, "+");
    // Column 7 holds the interval as free text, so words and empty input can reach Save.
    auto* interval = qobject_cast<QLineEdit*>(dialog->taskTable()->itemWidget(dialog->taskTable()->topLevelItem(0), 7));
    ASSERT_NE(interval, nullptr);
    // A dialog starts hidden, so it must be shown first for the visibility check to mean that Save
    // did not close it.
    dialog->show();
    for (const char* bad : {"-5", "0", "x", ""}) {
        SCOPED_TRACE(bad);
        interval->setText(bad);
        click(*dialog, "Save");
        EXPECT_FALSE(QFileInfo::exists(file("scheduler.json")));
        EXPECT_TRUE(dialog->tasks().isEmpty());
        EXPECT_TRUE(dialog->isVisible()) << "the window stays open";
        EXPECT_FALSE(dialog->refusalLabel()->isHidden());
        EXPECT_EQ(dialog->refusalLabel()->text(), QString("Row 1: the interval must be a whole number, 1 or more "
                                                          "(\"%1\" was entered). Nothing was saved.").arg(bad));
        EXPECT_EQ(interval->toolTip(), dialog->refusalLabel()->text());
    }
    // The same field is mended in place, and the next Save has to clear both the label and the
    // tooltip left by the last refusal.
    interval->setText("5");
    click(*dialog, "Save");
    EXPECT_TRUE(dialog->refusalLabel()->isHidden());
    EXPECT_TRUE(interval->toolTip().isEmpty());
    ASSERT_EQ(dialog->tasks().size(), 1);
    EXPECT_EQ(readJson("scheduler.json").at(0)["interval"].toInt(), 5);
}

TEST_F(SchedulerDialogTest, ButtonsEditTheRowsAndOnlySaveChangesTheTaskList) {
    // New rows take their start time from this clock, which is why 08:30 is expected in the file.
    clock = at("2026-06-10T08:30:00");
    auto dialog = makeDialog();
    click(*dialog, "+");
    click(*dialog, "+");
    ASSERT_EQ(rows(*dialog), 2);
    EXPECT_TRUE(dialog->tasks().isEmpty());
    click(*dialog, "Enable All");
    click(*dialog, "Save");
    ASSERT_EQ(dialog->tasks().size(), 2);
    // Two untouched rows have equal identity keys. Both must be kept, so the key cannot serve to
    // drop duplicates.
    EXPECT_EQ(dialog->tasks()[0].identityKey(), dialog->tasks()[1].identityKey());
    const QJsonArray saved = readJson("scheduler.json");
    ASSERT_EQ(saved.size(), 2);
    for (const QJsonValue& row : saved) {
        EXPECT_TRUE(row["enabled"].toBool());
        EXPECT_EQ(row["repoPath"].toString(), "/opt/local");
        EXPECT_EQ(row["remote"].toString(), "origin");
        EXPECT_EQ(row["branch"].toString(), "main");
        EXPECT_EQ(row["repeatability"].toString(), "Every Hour");
        EXPECT_EQ(row["action"].toString(), "Pull");
        EXPECT_EQ(row["interval"].toInt(), 1);
        EXPECT_EQ(row["startDateTime"].toString(), "2026-06-10T08:30:00");
        EXPECT_EQ(row["repeatCount"].toInt(), 0);
    }
    EXPECT_EQ(saved[0], saved[1]);

    // Revert: the rows come back from the file, the list stays.
    dialog->show();
    // Three changes that are not saved: the boxes, a text and a delete without a selection.
    click(*dialog, "Disable All");
    qobject_cast<QLineEdit*>(dialog->taskTable()->itemWidget(dialog->taskTable()->topLevelItem(0), 1))->setText("edited");
    click(*dialog, "-"); // nothing selected: nothing deleted
    EXPECT_EQ(rows(*dialog), 2);
    click(*dialog, "Revert");
    ASSERT_EQ(rows(*dialog), 2);
    auto* enabled = qobject_cast<QCheckBox*>(dialog->taskTable()->itemWidget(dialog->taskTable()->topLevelItem(0), 0));
    ASSERT_NE(enabled, nullptr);
    // The file was saved with the tasks enabled, so Revert undoes "Disable All" too.
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_EQ(dialog->tasks().size(), 2);

    // The minus button acts on the current row. Cancel then closes the window and restores the
    // deleted row from the saved state.
    dialog->taskTable()->setCurrentItem(dialog->taskTable()->topLevelItem(1));
    click(*dialog, "-");
    EXPECT_EQ(rows(*dialog), 1);
    click(*dialog, "Cancel");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(rows(*dialog), 2);

    click(*dialog, "Clear");
    EXPECT_EQ(rows(*dialog), 0);
    EXPECT_EQ(dialog->tasks().size(), 2);
    // A run after an unsaved Clear rewrites the task file from the saved rows with the new count.
    // (Both tasks are due; "/opt/local" is no work tree, so both Pulls are refused.)
    passAt(*dialog, at("2026-06-10T09:30:00"));
    // The rows started at 08:30 and repeat every hour, so 09:30 is due for both.
    ASSERT_EQ(dialog->history().size(), 2);
    EXPECT_FALSE(dialog->history()[0].success);
    const QJsonArray after = readJson("scheduler.json");
    ASSERT_EQ(after.size(), 2);
    // A refused Pull still counts as a run: the count goes from 0 to 1.
    EXPECT_EQ(after[0]["repeatCount"].toInt(), 1);
}

TEST_F(SchedulerDialogTest, TheEnableBoxWritesTheSwitchToSettingsJson) {
    // Reads the file anew on each call. A missing file or value gives an empty string, which
    // matches neither switch state.
    auto readSwitch = [this] {
        QFile in(file("settings.json"));
        return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()).object().value("scheduler").toString()
                                            : QString();
    };
    for (const char* value : {"Enable", "Disable", "enable"}) {
        setSwitch(value);
        auto dialog = makeDialog();
        // The comparison is case-sensitive: "enable" leaves the box unchecked.
        EXPECT_EQ(dialog->enableBox()->isChecked(), QLatin1String(value) == QLatin1String("Enable")) << value;
    }
    setSwitch("Enable");
    auto dialog = makeDialog();
    // The box writes its value at once, without a click on Save.
    dialog->enableBox()->setChecked(false);
    EXPECT_EQ(readSwitch(), "Disable");
    dialog->enableBox()->setChecked(true);
    EXPECT_EQ(readSwitch(), "Enable");
}

TEST_F(SchedulerDialogTest, ImportedRepositoriesStartStaggeredOrAllAtOnce) {
    brantel::tree::GitTree tree;
    QTreeWidget* view = tree.treeWidget();
    auto* top = new QTreeWidgetItem(view);
    top->setText(brantel::tree::ColumnName, "work");
    QStringList paths;
    for (const char* name : {"a", "b", "c"}) {
        const QString path = home.folder(QStringLiteral("work/") + name);
        // The `.git` folder is what makes a row count as a repository for the import. An empty one
        // is enough.
        QDir().mkpath(path + "/.git");
        auto* row = new QTreeWidgetItem(top);
        row->setText(brantel::tree::ColumnName, name);
        row->setText(brantel::tree::ColumnPath, path);
        row->setText(brantel::tree::ColumnRemote, "origin");
        row->setText(brantel::tree::ColumnBranch, "main");
        paths << path;
    }
    auto* plain = new QTreeWidgetItem(top);
    plain->setText(brantel::tree::ColumnPath, home.folder("work/plain")); // no .git: not offered

    clock = at("2026-06-10T10:00:00");
    auto dialog = makeDialog(nullptr, &tree);
    // One answer for one dialog: the first import uses it up, so the second click below ends as a
    // cancel.
    prompts.answer(int(QDialog::Accepted));
    click(*dialog, "Import Repositories");
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Import Repositories");
    // The test gave this row no type. It reads "Root" after the import.
    EXPECT_EQ(top->text(brantel::tree::ColumnType), "Root");
    ASSERT_EQ(rows(*dialog), 3);
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* row = dialog->taskTable()->topLevelItem(i);
        const auto* start = qobject_cast<QDateTimeEdit*>(dialog->taskTable()->itemWidget(row, 9));
        ASSERT_NE(start, nullptr);
        // Staggered starts begin 180 seconds after the clock, 10 seconds apart: 10:03:00, 10:03:10
        // and 10:03:20.
        EXPECT_EQ(start->dateTime(), clock.addSecs(180 + 10 * i));
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog->taskTable()->itemWidget(row, 2))->text(), paths[i]);
        // Imported rows arrive disabled, so nothing runs before the user switches them on.
        EXPECT_FALSE(qobject_cast<QCheckBox*>(dialog->taskTable()->itemWidget(row, 0))->isChecked());
        EXPECT_EQ(qobject_cast<QComboBox*>(dialog->taskTable()->itemWidget(row, 8))->currentText(), "Pull");
        EXPECT_EQ(row->text(11), "0");
    }

    // Cancelled: nothing added.
    click(*dialog, "Import Repositories");
    EXPECT_EQ(rows(*dialog), 3);

    QTreeWidget list;
    list.setColumnCount(4);
    tree.listRepositoriesForImport(&list);
    // Unchecking the middle repository leaves "a" and "c", which become rows 3 and 4 after the
    // three from before.
    list.topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    // With false for the stagger, the 10 has no effect and both rows start at the clock time
    // itself.
    dialog->addImportedRepositories(&list, "Every Minute", "Fetch", 15, false, 10);
    ASSERT_EQ(rows(*dialog), 5);
    for (int i = 3; i < 5; ++i) {
        QTreeWidgetItem* row = dialog->taskTable()->topLevelItem(i);
        EXPECT_EQ(qobject_cast<QDateTimeEdit*>(dialog->taskTable()->itemWidget(row, 9))->dateTime(), clock);
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog->taskTable()->itemWidget(row, 7))->text(), "15");
    }
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog->taskTable()->itemWidget(dialog->taskTable()->topLevelItem(4), 2))->text(),
              paths[2]);
}

} // namespace
