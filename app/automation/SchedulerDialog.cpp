/*
 * Shows the scheduled tasks as a table of editors and keeps the task list, the task file and the
 * history file in step with it. The rows come first: collectTasks builds the task list from them
 * and adds ids, last runs and counts from the earlier list and the history. Saving checks the
 * intervals, writes the file and rebuilds; reverting reads the file again. savedRows mirrors the
 * rows last loaded or saved, so that run counts can be stored without unsaved edits. A one-time
 * timer delays the repeating one that calls checkAndExecuteTasks.
 */
#include "SchedulerDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AppData.h"
#include "GitTree.h"
#include "Log.h"
#include "Prompts.h"
#include "SchedulerReports.h"
#include "SchedulerTaskLog.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::automation {

using Vantorel::Log;

namespace {

// Both in milliseconds. With these values the first check comes about 31 seconds after
// construction: 30 for the start timer, then one full interval of the check timer.
int startDelay = 30000;
int checkInterval = 1000;

// The header labels in the constructor follow this order, so a new column has to be added in both
// places. ColumnTotal stays last, which makes it the number of columns, 12.
enum Column {
    ColumnEnabled = 0,
    ColumnRepository,
    ColumnPath,
    ColumnRemote,
    ColumnBranch,
    ColumnKey,
    ColumnRepeatability,
    ColumnInterval,
    ColumnAction,
    ColumnStart,
    ColumnNotifications,
    ColumnRunCount,
    ColumnTotal
};
// The class publishes the run count column as a constant of its own; this stops the build if the
// two drift apart.
static_assert(ColumnRunCount == SchedulerDialog::runCountColumn);

const char* const buttonStyleText =
    "QPushButton {    background-color: transparent;    border: 1px solid lightblue;    color: white;    padding: "
    "8px;}QPushButton:hover {    background-color: #1e90ff;}QPushButton:pressed {    background-color: #0077cc;}";

// Gives null when the cell holds no widget or one of another class, so callers test the result
// before using it.
template <typename Editor>
Editor* cellEditor(const QTreeWidget* table, QTreeWidgetItem* row, int column) {
    return qobject_cast<Editor*>(table->itemWidget(row, column));
}

QString lineText(const QTreeWidget* table, QTreeWidgetItem* row, int column) {
    const QLineEdit* edit = cellEditor<QLineEdit>(table, row, column);
    return edit ? edit->text() : QString();
}

QString choiceText(const QTreeWidget* table, QTreeWidgetItem* row, int column) {
    const QComboBox* box = cellEditor<QComboBox>(table, row, column);
    return box ? box->currentText() : QString();
}

QComboBox* choiceList(const QStringList& items, const QString& selected) {
    auto* box = new QComboBox;
    box->addItems(items);
    // A text that is not in the list gives -1 from indexOf, which qMax turns into 0. An unknown
    // value from the file therefore shows as the first choice, and later reads of the row return
    // that choice.
    box->setCurrentIndex(qMax(0, int(items.indexOf(selected))));
    return box;
}

QLineEdit* lineEdit(const QString& text) {
    return new QLineEdit(text);
}

// The row's editors as a task (id, last run and history left to the rebuild).
SchedulerTask taskFromRow(const QTreeWidget* table, QTreeWidgetItem* row) {
    SchedulerTask task;
    const QCheckBox* enabled = cellEditor<QCheckBox>(table, row, ColumnEnabled);
    // A cell without a checkbox counts as disabled.
    task.enabled = enabled && enabled->isChecked();
    task.repository = lineText(table, row, ColumnRepository);
    task.repoPath = lineText(table, row, ColumnPath);
    task.remote = lineText(table, row, ColumnRemote);
    task.branch = lineText(table, row, ColumnBranch);
    task.key = lineText(table, row, ColumnKey);
    task.repeatability = choiceText(table, row, ColumnRepeatability);
    // Text that is not a number gives 0. Save refuses such a row beforehand, but collectTasks also
    // runs for the status reports, when a row may be half edited.
    task.interval = lineText(table, row, ColumnInterval).toInt();
    task.action = choiceText(table, row, ColumnAction);
    const QDateTimeEdit* start = cellEditor<QDateTimeEdit>(table, row, ColumnStart);
    task.startDateTime = start ? start->dateTime() : QDateTime();
    // Notifications count as on when the cell holds a widget; addTaskRow puts the envelope label
    // into each row it makes.
    task.notifications = table->itemWidget(row, ColumnNotifications) != nullptr;
    // The count is plain cell text without an editor, and collectTasks writes the merged value
    // back there.
    task.repeatCount = row->text(ColumnRunCount).toInt();
    return task;
}

// The form in which a row is stored. Id and last run are left out, as collectTasks works them out
// again. The keys have to match those read by loadTasks and fileIdentity.
QJsonObject rowObject(const QTreeWidget* table, QTreeWidgetItem* row) {
    const SchedulerTask task = taskFromRow(table, row);
    QJsonObject object;
    object.insert(QStringLiteral("enabled"), task.enabled);
    object.insert(QStringLiteral("repository"), task.repository);
    object.insert(QStringLiteral("repoPath"), task.repoPath);
    object.insert(QStringLiteral("remote"), task.remote);
    object.insert(QStringLiteral("branch"), task.branch);
    object.insert(QStringLiteral("key"), task.key);
    object.insert(QStringLiteral("repeatability"), task.repeatability);
    object.insert(QStringLiteral("interval"), task.interval);
    object.insert(QStringLiteral("action"), task.action);
    object.insert(QStringLiteral("startDateTime"), schedulerFileDateTime(task.startDateTime));
    object.insert(QStringLiteral("notifications"), task.notifications);
    object.insert(QStringLiteral("repeatCount"), task.repeatCount);
    return object;
}

// The fallback is used only when the key is missing or holds something other than a string; an
// empty string in the file stays empty.
QString textOr(const QJsonObject& object, const char* key, const QString& fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// A missing key, a number written as text such as "5", and a fraction such as 2.5 all give 0.
int intOr(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : 0;
}

// Goes through SchedulerTask so that a stored row and a live task are compared by the same
// identityKey, not by a second rule for JSON. If identityKey comes to use another field, it has to
// be copied here as well.
QString fileIdentity(const QJsonObject& row) {
    SchedulerTask task;
    task.repository = row.value(QLatin1String("repository")).toString();
    task.repoPath = row.value(QLatin1String("repoPath")).toString();
    task.remote = row.value(QLatin1String("remote")).toString();
    task.branch = row.value(QLatin1String("branch")).toString();
    task.action = row.value(QLatin1String("action")).toString();
    task.key = row.value(QLatin1String("key")).toString();
    return task.identityKey();
}

QPushButton* styledButton(const QString& text, const QString& style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(style);
    return button;
}

} // namespace

// The constructor hands both values to its timers, so this has to be called before the dialog is
// made.
void SchedulerDialog::setIntervalsForTesting(int startDelayMs, int checkIntervalMs) {
    startDelay = startDelayMs;
    checkInterval = checkIntervalMs;
}

// No separator is added between folder and name, so the folder text has to end with one.
QString SchedulerDialog::tasksFilePath() {
    return toQString(appDataFolder()) + QStringLiteral("scheduler.json");
}

QString SchedulerDialog::historyFilePath() {
    return toQString(appDataFolder()) + QStringLiteral("scheduler_history.json");
}

SchedulerDialog::SchedulerDialog(QWidget* parent, brantel::tree::GitTree* tree)
    : QDialog(parent), repositoryTree(tree), buttonStyle(QString::fromLatin1(buttonStyleText)) {
    setWindowTitle(QStringLiteral("Scheduler"));
    // Queued, so the tree refreshes from the event loop and not inside the code that emits the
    // signal. The dialog also works without a tree; the signal then has no receiver here.
    if (tree)
        connect(this, &SchedulerDialog::repositoryStatusRefreshRequested, tree,
                &brantel::tree::GitTree::refreshRepoStatusByPathForRemote, Qt::QueuedConnection);

    auto* title = new QLabel(QStringLiteral("Automated Task Scheduler"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));

    enableCheck = new QCheckBox(QStringLiteral("Enable Scheduler"), this);
    enableCheck->setStyleSheet(QStringLiteral("font-size: 18px; padding: 10px; font-weight: bold;"));
    // Set before the connection below is made, so that showing the stored state does not write the
    // settings again.
    enableCheck->setChecked(schedulerSwitchedOn());
    // The switch is stored as soon as it is toggled. It does not wait for the Save button, and
    // Cancel does not undo it.
    connect(enableCheck, &QCheckBox::toggled, this, [](bool checked) {
        Log::debugf("Enable checkbox toggled: %s\n", checked ? "Checked" : "Unchecked");
        settingsDocument.setString("scheduler", Str(checked ? "Enable" : "Disable"));
        settingsDocument.save();
    });

    table = new QTreeWidget(this);
    table->setColumnCount(ColumnTotal);
    table->setRootIsDecorated(false);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHeaderLabels({QStringLiteral("Task Enabled"), QStringLiteral("Repository"), QStringLiteral("Path"),
                            QStringLiteral("Remote"), QStringLiteral("Branch"), QStringLiteral("Key / Definition"),
                            QStringLiteral("Repeatability"), QStringLiteral("Interval"), QStringLiteral("Action/Task"),
                            QStringLiteral("Start Date & Time"), QStringLiteral("Notifications"),
                            QStringLiteral("Run Count")});
    table->header()->setSectionResizeMode(QHeaderView::Interactive);

    auto* buttons = new QHBoxLayout;
    QPushButton* import = styledButton(QStringLiteral("Import Repositories"), buttonStyle, this);
    QPushButton* add = styledButton(QStringLiteral("+"), buttonStyle, this);
    QPushButton* remove = styledButton(QStringLiteral("-"), buttonStyle, this);
    QPushButton* enableAll = styledButton(QStringLiteral("Enable All"), buttonStyle, this);
    QPushButton* disableAll = styledButton(QStringLiteral("Disable All"), buttonStyle, this);
    QPushButton* clear = styledButton(QStringLiteral("Clear"), buttonStyle, this);
    QPushButton* revert = styledButton(QStringLiteral("Revert"), buttonStyle, this);
    QPushButton* save = styledButton(QStringLiteral("Save"), buttonStyle, this);
    QPushButton* cancel = styledButton(QStringLiteral("Cancel"), buttonStyle, this);
    for (QPushButton* button : {import, add, remove, enableAll, disableAll, clear, revert})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    // Stays hidden until intervalsAccepted refuses a row, and is hidden again once the rows pass.
    refusal = new QLabel(this);
    refusal->setObjectName(QStringLiteral("schedulerRefusal"));
    refusal->setStyleSheet(QStringLiteral("color: #FF7B72;"));
    refusal->setWordWrap(true);
    refusal->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(enableCheck);
    layout->addWidget(table);
    layout->addWidget(refusal);
    layout->addLayout(buttons);

    connect(import, &QPushButton::clicked, this, &SchedulerDialog::importRepositories);
    connect(add, &QPushButton::clicked, this, &SchedulerDialog::addTask);
    connect(remove, &QPushButton::clicked, this, &SchedulerDialog::deleteSelectedTasks);
    connect(save, &QPushButton::clicked, this, &SchedulerDialog::onSaveButtonClicked);
    connect(enableAll, &QPushButton::clicked, this, [this] { setAllEnabled(true); });
    connect(disableAll, &QPushButton::clicked, this, [this] { setAllEnabled(false); });
    // Empties the table only: the file keeps its tasks until Save, so Revert can bring them back.
    connect(clear, &QPushButton::clicked, table, &QTreeWidget::clear);
    connect(revert, &QPushButton::clicked, this, &SchedulerDialog::reloadRows);
    // The rows are read again after closing, so that abandoned edits are gone if the dialog is
    // shown once more.
    connect(cancel, &QPushButton::clicked, this, [this] {
        reject();
        reloadRows();
    });

    // collectTasks joins the rows with the history, so both files have to be loaded before it
    // runs.
    loadTasks(tasksFilePath());
    loadHistory(historyFilePath());
    collectTasks();

    checkTimer = new QTimer(this);
    checkTimer->setInterval(checkInterval);
    connect(checkTimer, &QTimer::timeout, this, &SchedulerDialog::checkAndExecuteTasks);
    startTimer = new QTimer(this);
    startTimer->setSingleShot(true);
    // QTimer::start also has overloads that take an interval, so the one without arguments has to
    // be picked by name.
    connect(startTimer, &QTimer::timeout, checkTimer, qOverload<>(&QTimer::start));
    startTimer->start(startDelay);
}

// Appends a row whose editors are themselves the data: taskFromRow reads each cell back by widget
// class. Putting another class into a cell here needs the matching change there, or the cell reads
// as empty.
void SchedulerDialog::addTaskRow(bool enabled, const QString& repository, const QString& repoPath,
                                 const QString& remote, const QString& branch, const QString& key,
                                 const QString& repeatability, int interval, const QString& action,
                                 const QDateTime& start, const QString& runCount) {
    auto* row = new QTreeWidgetItem(table);
    auto* enabledBox = new QCheckBox;
    enabledBox->setStyleSheet(QStringLiteral("QCheckBox { background-color: transparent; }"));
    enabledBox->setChecked(enabled);
    // The table takes ownership of the widgets set on its cells, so they are made without a parent
    // and go when the row goes.
    table->setItemWidget(row, ColumnEnabled, enabledBox);
    table->setItemWidget(row, ColumnRepository, lineEdit(repository));
    table->setItemWidget(row, ColumnPath, lineEdit(repoPath));
    table->setItemWidget(row, ColumnRemote, lineEdit(remote));
    table->setItemWidget(row, ColumnBranch, lineEdit(branch));
    QLineEdit* keyEdit = lineEdit(key);
    keyEdit->setPlaceholderText(QStringLiteral("SSH key or automation definition"));
    table->setItemWidget(row, ColumnKey, keyEdit);
    table->setItemWidget(row, ColumnRepeatability, choiceList(schedulerRepeatKinds(), repeatability));
    table->setItemWidget(row, ColumnInterval, lineEdit(QString::number(interval)));
    table->setItemWidget(row, ColumnAction, choiceList(schedulerActions(), action));
    auto* startEdit = new QDateTimeEdit;
    startEdit->setDisplayFormat(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
    startEdit->setCalendarPopup(true);
    // QDateTimeEdit has no empty state. With an invalid start it keeps its default date, which
    // taskFromRow then reads and a save writes.
    if (start.isValid())
        startEdit->setDateTime(start);
    table->setItemWidget(row, ColumnStart, startEdit);
    auto* envelope = new QLabel(QString(QChar(0xF0E0)));
    envelope->setFont(schedulerIconFont());
    envelope->setAlignment(Qt::AlignCenter);
    envelope->setStyleSheet(QStringLiteral("QLabel { background-color: transparent; }"));
    table->setItemWidget(row, ColumnNotifications, envelope);
    row->setText(ColumnRunCount, runCount);
}

// A new task starts disabled, with sample values to be edited. The row enters the task list at the
// next collectTasks and the file at the next Save.
void SchedulerDialog::addTask() {
    addTaskRow(false, QStringLiteral("New Repository"), QStringLiteral("/opt/local"), QStringLiteral("origin"),
               QStringLiteral("main"), QString(), QStringLiteral("Every Hour"), 1, QStringLiteral("Pull"),
               schedulerNow(), QStringLiteral("0"));
}

void SchedulerDialog::deleteSelectedTasks() {
    // Deleting an item takes it out of the table and the selection, so the loop runs over a list
    // fetched beforehand.
    const QList<QTreeWidgetItem*> selected = table->selectedItems();
    for (QTreeWidgetItem* row : selected)
        delete row;
}

void SchedulerDialog::setAllEnabled(bool enabled) {
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        if (QCheckBox* box = cellEditor<QCheckBox>(table, table->topLevelItem(i), ColumnEnabled))
            box->setChecked(enabled);
}

// Clears the table itself because loadTasks returns before its own clear when the file cannot be
// read; the table is then left empty. The task list stays as it was until the next collectTasks.
void SchedulerDialog::reloadRows() {
    table->clear();
    loadTasks(tasksFilePath());
}

// Goes through the rows from the top and stops at the first bad interval, so one refusal is shown
// at a time. Rows below it are not looked at and keep a mark left by an earlier try.
bool SchedulerDialog::intervalsAccepted() {
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = table->topLevelItem(i);
        QLineEdit* edit = cellEditor<QLineEdit>(table, row, ColumnInterval);
        if (!edit)
            continue;
        bool number = false;
        // `number` turns false for empty text, letters, fractions and values too large for an int:
        // "2.5" and "99999999999" are refused, while " 5 " passes because of the trimming.
        const int interval = edit->text().trimmed().toInt(&number);
        // An earlier mark is removed before the test, so a corrected row loses its red border.
        edit->setStyleSheet(QString());
        edit->setToolTip(QString());
        if (number && interval >= 1)
            continue;
        // Rows are counted from 1 for the user, so index 2 reads "Row 3". The typed text is
        // inserted last, so that a "%1" in it is not replaced by the row number.
        const QString reason = QStringLiteral("Row %1: the interval must be a whole number, 1 or more "
                                              "(\"%2\" was entered). Nothing was saved.")
                                   .arg(i + 1)
                                   .arg(edit->text());
        edit->setStyleSheet(QStringLiteral("border: 1px solid #FF7B72;"));
        edit->setToolTip(reason);
        refusal->setText(reason);
        refusal->show();
        table->setCurrentItem(row);
        edit->setFocus();
        return false;
    }
    refusal->hide();
    return true;
}

// The intervals are tested before anything is written, so a refused row leaves the file and the
// task list as they were and the dialog open.
void SchedulerDialog::onSaveButtonClicked() {
    if (!intervalsAccepted())
        return;
    saveTasks(tasksFilePath());
    collectTasks();
    accept();
}

// Asks which repositories to add and with what schedule. The dialog lives on the stack and owns
// its widgets, so they go when the function returns. Accepted entries become table rows only; they
// reach the file with the next Save.
void SchedulerDialog::importRepositories() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Import Repositories"));
    dialog.resize(1400, 950);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Select repositories to import:"), &dialog));
    auto* list = new QTreeWidget(&dialog);
    list->setRootIsDecorated(false);
    // addImportedRepositories reads these columns by position: 0 is the repository, 1 the path, 2
    // the remote and 3 the branch. Column 0 also carries the check mark.
    list->setColumnCount(4);
    list->setHeaderLabels({QStringLiteral("Repository Name"), QStringLiteral("Path"), QStringLiteral("Remote"),
                           QStringLiteral("Branch")});
    if (repositoryTree)
        repositoryTree->listRepositoriesForImport(list);
    else
        layout->addWidget(new QLabel(QStringLiteral("No repository tree is open, so there is nothing to import."), &dialog));
    layout->addWidget(list);

    auto* checks = new QHBoxLayout;
    QPushButton* checkAll = styledButton(QStringLiteral("Check All"), buttonStyle, &dialog);
    QPushButton* uncheckAll = styledButton(QStringLiteral("Uncheck All"), buttonStyle, &dialog);
    checks->addWidget(checkAll);
    checks->addWidget(uncheckAll);
    checks->addStretch();
    layout->addLayout(checks);
    // The connections below keep copies of this lambda, so it captures the list pointer by value
    // and not a reference to the local variable.
    const auto setChecks = [list](Qt::CheckState state) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, state);
    };
    connect(checkAll, &QPushButton::clicked, &dialog, [setChecks] { setChecks(Qt::Checked); });
    connect(uncheckAll, &QPushButton::clicked, &dialog, [setChecks] { setChecks(Qt::Unchecked); });

    auto* choices = new QHBoxLayout;
    auto* repeat = new QComboBox(&dialog);
    // The chosen text is matched against schedulerRepeatKinds when the row is made, so a text
    // missing from that list would show as its first choice.
    repeat->addItems({QStringLiteral("Every Hour"), QStringLiteral("Every Minute"), QStringLiteral("Daily"),
                      QStringLiteral("Weekly"), QStringLiteral("Monthly")});
    // The value becomes the task's `interval`, which the Every Minute rule reads as minutes.
    auto* interval = new QSpinBox(&dialog);
    // The lower end is the smallest interval that intervalsAccepted lets through, so an imported
    // row passes Save unless it is edited.
    interval->setRange(1, 3600);
    interval->setValue(1);
    auto* action = new QComboBox(&dialog);
    action->addItems(schedulerActions());
    action->setCurrentText(QStringLiteral("Pull"));
    choices->addWidget(new QLabel(QStringLiteral("Repeatability:"), &dialog));
    choices->addWidget(repeat);
    choices->addWidget(new QLabel(QStringLiteral("Interval (minutes):"), &dialog));
    choices->addWidget(interval);
    choices->addWidget(new QLabel(QStringLiteral("Action:"), &dialog));
    choices->addWidget(action);
    layout->addLayout(choices);

    auto* offsets = new QHBoxLayout;
    auto* autoIncrement = new QCheckBox(QStringLiteral("Auto Increment Action Time"), &dialog);
    // Set before the connection below; the offset box starts enabled, so the two already agree.
    autoIncrement->setChecked(true);
    auto* offset = new QSpinBox(&dialog);
    offset->setRange(0, 99);
    offset->setValue(10);
    connect(autoIncrement, &QCheckBox::toggled, offset, &QSpinBox::setEnabled);
    offsets->addWidget(autoIncrement);
    offsets->addWidget(new QLabel(QStringLiteral("Offset (seconds):"), &dialog));
    offsets->addWidget(offset);
    offsets->addStretch();
    layout->addLayout(offsets);

    auto* note = new QLabel(QStringLiteral("Note: Auto-increment offsets action times to avoid triggering multiple "
                                           "actions simultaneously, which can overload the server. For example, "
                                           "GitLab limits connections to 7 per minute."),
                            &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* closing = new QHBoxLayout;
    QPushButton* importButton = styledButton(QStringLiteral("Import"), buttonStyle, &dialog);
    QPushButton* cancelButton = styledButton(QStringLiteral("Cancel"), buttonStyle, &dialog);
    closing->addStretch();
    closing->addWidget(importButton);
    closing->addWidget(cancelButton);
    layout->addLayout(closing);
    connect(importButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);

    // Done after the tree has filled the list, as the widths come from the contents.
    for (int column = 0; column < list->columnCount(); ++column)
        list->resizeColumnToContents(column);
    if (prompts().exec(&dialog) != QDialog::Accepted)
        return;
    addImportedRepositories(list, repeat->currentText(), action->currentText(), interval->value(),
                            autoIncrement->isChecked(), offset->value());
}

// Adds a disabled row for each checked entry. With auto-increment the first one starts 180 seconds
// from now and each further one later by the offset: an offset of 10 gives 180, 190 and 200
// seconds. Unchecked entries are skipped before the sum grows, so they leave no gap.
void SchedulerDialog::addImportedRepositories(QTreeWidget* list, const QString& repeatability, const QString& action,
                                              int interval, bool autoIncrement, int offsetSeconds) {
    // Read once, so that the offsets count from the same moment. Without auto-increment the new
    // rows share exactly this start.
    const QDateTime now = schedulerNow();
    qint64 offsetSum = 180;
    // A null list ends the loop at once, so no row is added.
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* entry = list->topLevelItem(i);
        if (entry->checkState(0) != Qt::Checked)
            continue;
        QDateTime start = now;
        if (autoIncrement) {
            start = now.addSecs(offsetSum);
            offsetSum += offsetSeconds;
        }
        addTaskRow(false, entry->text(0), entry->text(1), entry->text(2), entry->text(3), QString(), repeatability,
                   interval, action, start, QStringLiteral("0"));
    }
    for (int column = 0; column < table->columnCount(); ++column)
        table->resizeColumnToContents(column);
}

// Replaces the rows with those in the file. When the file cannot be read as an array, it returns
// before touching the table or savedRows.
void SchedulerDialog::loadTasks(const QString& path) {
    QJsonArray array;
    bool opened = false;
    if (!readSchedulerArray(path, array, &opened)) {
        qWarning(opened ? "JSON file format incorrect" : "Could not open file for reading");
        return;
    }
    table->clear();
    for (const QJsonValue& value : array) {
        // An element that is not an object becomes an empty one, and so a disabled row with Daily,
        // Pull and interval 0, which Save refuses until the interval is corrected.
        const QJsonObject object = value.toObject();
        addTaskRow(object.value(QLatin1String("enabled")).toBool(false), textOr(object, "repository", QString()),
                   textOr(object, "repoPath", QString()), textOr(object, "remote", QString()),
                   textOr(object, "branch", QString()), textOr(object, "key", QString()),
                   textOr(object, "repeatability", QStringLiteral("Daily")), intOr(object, "interval"),
                   textOr(object, "action", QStringLiteral("Pull")),
                   parseSchedulerFileDateTime(textOr(object, "startDateTime", QString())),
                   QString::number(intOr(object, "repeatCount")));
    }
    for (int column = 0; column < table->columnCount(); ++column)
        table->resizeColumnToContents(column);
    // Taken from the rows and not from `array`, so that it holds the values as the editors show
    // them, in the same form that saveTasks writes.
    savedRows = rowsAsArray();
}

QJsonArray SchedulerDialog::rowsAsArray() const {
    QJsonArray array;
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        array.append(rowObject(table, table->topLevelItem(i)));
    return array;
}

bool SchedulerDialog::saveTasks(const QString& path) {
    const QJsonArray array = rowsAsArray();
    if (!writeSchedulerArray(path, array, "Could not open file for writing."))
        return false;
    // Updated only after a successful write. After a failure it keeps the rows of the last load or
    // save, and writeRunCounts goes on from those.
    savedRows = array;
    return true;
}

// Stores a run count without storing the user's unfinished edits: it changes savedRows and writes
// that array, leaving the table alone. Saved rows that share the identity are all considered, and
// counts only rise: with `count` 5 a stored 7 stays, while a stored 3 becomes 5.
void SchedulerDialog::writeRunCounts(const QString& identity, qint32 count) {
    bool saved = false;
    for (qsizetype i = 0; i < savedRows.size(); ++i) {
        QJsonObject row = savedRows.at(i).toObject();
        if (fileIdentity(row) != identity)
            continue;
        // Set before the count is compared, so the file is also written when the matching row
        // already holds a count this high.
        saved = true;
        if (row.value(QLatin1String("repeatCount")).toInt() >= count)
            continue;
        row.insert(QStringLiteral("repeatCount"), count);
        // `row` is a copy, so the change has to be put back into the array.
        savedRows.replace(i, row);
    }
    // A task that was never saved has no row in the file to count in: the file stays as it is.
    if (saved)
        writeSchedulerArray(tasksFilePath(), savedRows, "Could not open file for writing.");
}

void SchedulerDialog::loadHistory(const QString& path) {
    // Emptied before reading, so a failed read leaves no history rather than the old one. Elements
    // that are not objects are skipped.
    historyList.clear();
    QJsonArray array;
    if (!readSchedulerArray(path, array))
        return;
    historyList.reserve(array.size());
    for (const QJsonValue& value : array)
        if (value.isObject())
            historyList.append(historyEntryFromJson(value.toObject()));
}

// The lambda turns one entry at a time into JSON by its index, so no array of the whole history is
// built here.
bool SchedulerDialog::saveHistory(const QString& path) {
    return writeSchedulerObjects(
        path, historyList.size(), [this](qsizetype i) { return historyEntryToJson(historyList.at(i)); },
        "Couldn't open file for writing.");
}

// Copies the task's fields because the entry has to outlast the task list, which collectTasks
// rebuilds. The copied identity fields let collectTasks match the entry to its row later on.
void SchedulerDialog::appendHistory(const SchedulerTask& task, bool success, const QString& runId, bool interrupted) {
    SchedulerHistoryEntry entry;
    entry.taskId = task.id;
    entry.action = task.action;
    entry.repository = task.repository;
    entry.repoPath = task.repoPath;
    entry.remote = task.remote;
    entry.branch = task.branch;
    entry.key = task.key;
    entry.automationRunId = runId;
    entry.executionTime = schedulerNow();
    // An interrupted run is not stored as a success, even when `success` is true.
    entry.success = success && !interrupted;
    entry.interrupted = interrupted;
    historyList.append(entry);
    saveHistory(historyFilePath());
}

// Rebuilds the task list from the rows. A row does not know its last run, so that comes from the
// earlier list or else from the history, both matched by identity. After an edit that changes the
// identity, the earlier entries are no longer found, and the count in the row is what carries
// over.
void SchedulerDialog::collectTasks() {
    struct HistorySummary {
        qint32 count = 0;
        QDateTime latest;
    };
    // One pass over the history per rebuild, not rows times entries.
    QHash<QString, HistorySummary> byIdentity;
    for (const SchedulerHistoryEntry& entry : historyList) {
        HistorySummary& summary = byIdentity[entry.identityKey()];
        // Failed and interrupted runs count too; the validity test below concerns only the latest
        // date.
        ++summary.count;
        if (entry.executionTime.isValid() && (!summary.latest.isValid() || entry.executionTime > summary.latest))
            summary.latest = entry.executionTime;
    }
    // Kept because taskList is cleared below while its tasks are still needed for matching.
    const QList<SchedulerTask> previous = taskList;
    QHash<QString, qsizetype> firstPrevious;
    // Runs backwards because insert replaces an existing key, so the lowest index wins: with equal
    // identities at 1 and 4, the hash ends up with 1.
    for (qsizetype i = previous.size() - 1; i >= 0; --i)
        firstPrevious.insert(previous[i].identityKey(), i);

    taskList.clear();
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = table->topLevelItem(i);
        SchedulerTask task = taskFromRow(table, row);
        // The id from the row's position, so 3 for the third row, holds only until an earlier task
        // with the same identity supplies its own.
        task.id = i + 1;
        const QString identity = task.identityKey();
        if (const auto found = firstPrevious.constFind(identity); found != firstPrevious.cend()) {
            const SchedulerTask& earlier = previous[found.value()];
            task.lastRun = earlier.lastRun;
            task.repeatCount = qMax(task.repeatCount, earlier.repeatCount);
            if (earlier.id > 0)
                task.id = earlier.id;
        }
        const HistorySummary summary = byIdentity.value(identity);
        // The history only fills a gap: a last run known from the earlier list stays, even if the
        // history has a later one.
        if (!task.lastRun.isValid())
            task.lastRun = summary.latest;
        // The highest count wins, so no source can lower it: 4 in the row, 6 in the earlier list
        // and 5 in the history give 6.
        task.repeatCount = qMax(task.repeatCount, summary.count);
        // Shown in the table at once, and through the cell text also part of the next save.
        row->setText(ColumnRunCount, QString::number(task.repeatCount));
        taskList.append(task);
    }
}

// Rebuilds first, so the report covers rows that are edited but not yet saved. The call therefore
// changes the task list and the counts shown in the table.
QJsonObject SchedulerDialog::schedulerStatusJson() {
    collectTasks();
    return schedulerStatusReportJson(taskList, schedulerSwitchedOn(), schedulerNow());
}

// Rebuilds in the same way, so the text and the JSON report start from the same rows.
QString SchedulerDialog::schedulerStatusText() {
    collectTasks();
    return schedulerStatusReportText(taskList, schedulerSwitchedOn(), schedulerNow());
}

} // namespace brantel::automation
