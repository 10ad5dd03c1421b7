/*
 * Shows review events as a tree with their commits beneath, and turns the stored diff of a
 * selected commit into a coloured, clickable text. The constructor builds the widgets, fills the
 * tree from GIT_Events and then connects the two slots. Selecting a tree row sends the text of its
 * column 5 to GIT_Commits as the sha, and the JSON that comes back is cut into lines that go to
 * the diff view one by one. While these lines are appended, the file list gets an entry per "diff"
 * line together with its line number. A click on such an entry uses that number to find the text
 * block again, so list and text must be cleared and filled together.
 */
#include "ReviewDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DatabaseClient.h"
#include "DatabaseSettings.h"
#include "Log.h"
#include "DatabaseRowText.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

const QString noDecisionText = QStringLiteral("Review decisions are not recorded yet");

// A new client per query, as every load and selection reads afresh.
bool selectRows(const char* table, const char* column, const QString& value, Vantorel::List<GameScript>& rows) {
    // An empty database name counts as "not configured": the query is skipped, rows stays as the
    // caller passed it and the result is false. A false result alone therefore does not say why
    // nothing was read; loadReviewEvents repeats the test on the name to find out.
    const DatabaseConnectionSettings settings = reviewDatabaseSettings();
    if (settings.database.isEmpty()) {
        Vantorel::Log::info("Post-commit review: no review database is configured (\"review_database_name\" in "
                            "credentials.json)\n");
        return false;
    }
    DatabaseClient client(settings.database, settings.user, settings.password, settings.host, settings.port);
    List<StrPair> conditions;
    conditions.append(StrPair(Str(column), toStr(value)));
    return client.select(Str(table), Str("id"), conditions, rows);
}

// "diff --git a/<old> b/<new>": the old path ends at the last blank before "b/".
QString fileEntryText(const QString& header) {
    // For "diff --git a/src/a.cpp b/src/b.cpp" the rest is "src/a.cpp b/src/b.cpp" and split is 9.
    // The old path is the 9 characters before it, the new one starts at 12, past the three
    // characters of " b/", and the entry reads "src/a.cpp -> src/b.cpp". With equal paths the name
    // appears once.
    const QString rest = header.mid(QStringLiteral("diff --git a/").size());
    const qsizetype split = rest.lastIndexOf(QStringLiteral(" b/"));
    if (!header.startsWith(QStringLiteral("diff --git a/")) || split < 0)
        return rest;
    const QString oldPath = rest.left(split);
    const QString newPath = rest.mid(split + 3);
    return oldPath == newPath ? oldPath : oldPath + QStringLiteral(" -> ") + newPath;
}

// Picks the text colour from the first characters of a diff line. The two-character tests have to
// come before the one-character ones: "--- a/x" also starts with "-" and would turn plain red
// instead of dark red if the order were swapped. Context lines, "diff" and "index" lines and empty
// lines match nothing and stay black.
QColor lineColour(const QString& line) {
    if (line.startsWith(QStringLiteral("--")))
        return QColor(Qt::darkRed);
    if (line.startsWith(QLatin1Char('-')))
        return QColor(Qt::red);
    if (line.startsWith(QStringLiteral("++")))
        return QColor(Qt::darkGreen);
    if (line.startsWith(QLatin1Char('+')))
        return QColor(Qt::green);
    if (line.startsWith(QLatin1Char('@')))
        return QColor(Qt::blue);
    return QColor(Qt::black);
}

} // namespace

ReviewDialog::ReviewDialog() : QDialog(nullptr) {
    // The form has to exist first, since loading writes to the tree and possibly to the diff view.
    // The slots are connected last, so no change of the current item during loading can reach
    // TreeItemSelected, which would clear the diff view and run a query.
    buildForm();
    loadReviewEvents();
    connect(ui.treeWidget, &QTreeWidget::currentItemChanged, this, &ReviewDialog::TreeItemSelected);
    connect(ui.listWidget, &QListWidget::itemClicked, this, &ReviewDialog::diffClicked);
}

void ReviewDialog::buildForm() {
    setObjectName(QStringLiteral("ReviewDialog"));
    setWindowTitle(QStringLiteral("Post-commit review"));
    resize(1059, 732);
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    ui.tabWidget = new QTabWidget(this);
    named(ui.tabWidget, "tabWidget");
    auto* overview = new QWidget();
    ui.textEdit_status = new QTextEdit(overview);
    named(ui.textEdit_status, "textEdit_status");
    ui.textEdit_status->setReadOnly(true);
    (new QVBoxLayout(overview))->addWidget(ui.textEdit_status);

    auto* details = new QWidget();
    auto* splitter = new QSplitter(Qt::Horizontal, details);
    // A widget created with the splitter as its parent becomes its next pane, so the creation
    // order puts the tree on the left and the diff side on the right. The sizes given to setSizes
    // below follow the same order.
    ui.treeWidget = new QTreeWidget(splitter);
    named(ui.treeWidget, "treeWidget");
    ui.treeWidget->setHeaderLabels({QStringLiteral("Event"), QStringLiteral("User"), QStringLiteral("Status"),
                                    QStringLiteral("Date"), QStringLiteral("Project Name"), QStringLiteral("SHA")});
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    ui.textEdit_diff = new QTextEdit(right);
    named(ui.textEdit_diff, "textEdit_diff");
    ui.textEdit_diff->setReadOnly(true);
    ui.textEdit_diff->setLineWrapMode(QTextEdit::NoWrap);
    rightLayout->addWidget(ui.textEdit_diff, 3);

    auto* lower = new QHBoxLayout();
    auto* notes = new QVBoxLayout();
    notes->addWidget(new QLabel(QStringLiteral("Review notes per commit"), right));
    ui.plainTextEdit = new QPlainTextEdit(right);
    named(ui.plainTextEdit, "plainTextEdit");
    notes->addWidget(ui.plainTextEdit);
    auto* decisions = new QHBoxLayout();
    ui.approveButton = new QPushButton(QStringLiteral("Aproove"), right);
    ui.rejectButton = new QPushButton(QStringLiteral("Reject"), right);
    ui.retakeButton = new QPushButton(QStringLiteral("Retake"), right);
    ui.revButton = new QPushButton(QStringLiteral("Rev"), right);
    for (QPushButton* button : {ui.approveButton, ui.rejectButton, ui.retakeButton, ui.revButton})
        decisions->addWidget(button);
    notes->addLayout(decisions);
    lower->addLayout(notes, 1);
    auto* commits = new QVBoxLayout();
    commits->addWidget(new QLabel(QStringLiteral("> Commits"), right));
    ui.listWidget = new QListWidget(right);
    named(ui.listWidget, "listWidget");
    commits->addWidget(ui.listWidget);
    ui.textEdit_message = new QPlainTextEdit(QStringLiteral("Review Submission Recap"), right);
    named(ui.textEdit_message, "textEdit_message");
    ui.textEdit_message->setReadOnly(true);
    commits->addWidget(ui.textEdit_message);
    lower->addLayout(commits, 1);
    rightLayout->addLayout(lower, 2);
    // The splitter scales these numbers to the width it really has, so they act as a ratio: the
    // tree starts with about one fifth of the space.
    splitter->setSizes({250, 1000});
    (new QVBoxLayout(details))->addWidget(splitter);

    ui.tabWidget->addTab(overview, QStringLiteral("Review Overview"));
    ui.tabWidget->addTab(details, QStringLiteral("Review Details"));
    ui.tabWidget->setCurrentIndex(1);

    auto* reviewer = new QGridLayout();
    ui.lineEdit_name = new QLineEdit(this);
    named(ui.lineEdit_name, "lineEdit_name");
    ui.lineEdit_name->setReadOnly(true);
    ui.lineEdit_mail = new QLineEdit(this);
    named(ui.lineEdit_mail, "lineEdit_mail");
    ui.lineEdit_mail->setReadOnly(true);
    reviewer->addWidget(new QLabel(QStringLiteral("Reviewer Name"), this), 0, 0);
    reviewer->addWidget(ui.lineEdit_name, 0, 1);
    reviewer->addWidget(ui.lineEdit_mail, 0, 2);
    reviewer->addWidget(new QLabel(QStringLiteral("Reviewer Mail"), this), 0, 3);

    ui.submitButton = new QPushButton(QStringLiteral("Submit Reviews"), this);
    ui.Commit = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    named(ui.Commit, "Commit");
    // Ok and Cancel both just close the dialog and differ in its result code; neither stores
    // anything.
    connect(ui.Commit, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui.Commit, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Nothing records a review decision: the controls are shown but not offered.
    for (QWidget* control : {static_cast<QWidget*>(ui.approveButton), static_cast<QWidget*>(ui.rejectButton),
                             static_cast<QWidget*>(ui.retakeButton), static_cast<QWidget*>(ui.revButton),
                             static_cast<QWidget*>(ui.submitButton), static_cast<QWidget*>(ui.plainTextEdit)}) {
        control->setEnabled(false);
        control->setToolTip(noDecisionText);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ui.tabWidget);
    layout->addLayout(reviewer);
    layout->addWidget(ui.submitButton);
    layout->addWidget(ui.Commit);
}

void ReviewDialog::loadReviewEvents() {
    Vantorel::List<GameScript> rows;
    // The message is meant for a missing configuration alone. If a database is configured but the
    // query fails, the tree simply stays empty.
    if (!selectRows("GIT_Events", "review_status", QStringLiteral("rev"), rows) &&
        reviewDatabaseSettings().database.isEmpty())
        ui.textEdit_diff->setPlainText(QStringLiteral("No review database is configured."));
    ui.treeWidget->clear();
    if (rows.getCount() > 0)
        Vantorel::Log::infof("found %d existing entry for repo in database\n", rows.getCount());
    for (int i = 0; i < rows.getCount(); ++i) {
        GameScript& row = rows.get(i);
        const QString project = databaseRowText(row, "project_name");
        // Text that is not valid JSON, or has no "commits" array, gives an empty array here, so
        // the event still gets its row, without children.
        const QJsonArray commits =
            QJsonDocument::fromJson(databaseRowText(row, "blob_json_data").toUtf8()).object().value(QStringLiteral("commits")).toArray();
        Vantorel::Log::infof("Found event %s on project %s with status %s\n",
                             databaseRowText(row, "event_name").toUtf8().constData(), project.toUtf8().constData(),
                             databaseRowText(row, "review_status").toUtf8().constData());
        Vantorel::Log::infof("Found %d commits\n", int(commits.size()));
        auto* event = new QTreeWidgetItem(ui.treeWidget);
        event->setText(0, databaseRowText(row, "event_name"));
        event->setText(1, databaseRowText(row, "user_name"));
        event->setText(2, databaseRowText(row, "review_status"));
        event->setText(3, databaseRowText(row, "date"));
        event->setText(4, project);
        // Column 5 is the lookup key of TreeItemSelected. An event puts its ref there, a commit
        // its id, and both go through the same query.
        event->setText(5, databaseRowText(row, "ref"));
        for (int c = 0; c < commits.size(); ++c) {
            const QJsonObject commit = commits.at(c).toObject();
            Vantorel::Log::infof("commit [%d] sha %s message %s\n", c,
                                 commit.value(QStringLiteral("id")).toString().toUtf8().constData(),
                                 commit.value(QStringLiteral("message")).toString().toUtf8().constData());
            auto* child = new QTreeWidgetItem(event);
            child->setText(0, commit.value(QStringLiteral("message")).toString());
            child->setText(1, commit.value(QStringLiteral("author")).toObject().value(QStringLiteral("name")).toString());
            child->setText(2, commit.value(QStringLiteral("review_status")).toString());
            child->setText(3, commit.value(QStringLiteral("timestamp")).toString());
            child->setText(4, project);
            child->setText(5, commit.value(QStringLiteral("id")).toString());
        }
    }
    ui.treeWidget->expandAll();
}

void ReviewDialog::TreeItemSelected(QTreeWidgetItem* current, QTreeWidgetItem*) {
    Vantorel::Log::info("item selected !");
    ui.textEdit_diff->clear();
    ui.listWidget->clear();
    // Without a current item the placeholder serves as the key too. It then ends up in the diff
    // view by the same path as a key for which no commit is found, such as the ref of an event
    // row.
    const QString key = current ? current->text(5) : QStringLiteral("Nothing selected");
    Vantorel::List<GameScript> rows;
    selectRows("GIT_Commits", "sha", key, rows);
    if (rows.getCount() == 0) {
        ui.textEdit_diff->setPlainText(key);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(databaseRowText(rows.get(0), "blob_json_data").toUtf8());
    ui.textEdit_diff->setStyleSheet(QStringLiteral("color: black; background-color: rgb(200, 200, 200)"));
    // The files of a commit may be stored as the values of an object or as an array; both are
    // brought into one list. For any other content the list stays empty and so does the view.
    QList<QJsonValue> entries;
    if (document.isObject()) {
        for (const QJsonValue& value : document.object())
            entries.append(value);
    } else if (document.isArray()) {
        for (const QJsonValue& value : document.array())
            entries.append(value);
    }
    // Runs on across the files and is not reset per entry: if the first diff has 3 lines (0 to 2),
    // the second starts at 3. An entry without a "diff" text still counts for one, as splitting an
    // empty string gives one empty line.
    int number = 0;
    for (const QJsonValue& entry : entries) {
        QString diff = entry.toObject().value(QStringLiteral("diff")).toString();
        // The decoded text may still hold line ends as the two characters backslash and "n". They
        // become real line breaks before the split, and a backslash followed by "r" is dropped so
        // that it does not show at the end of a line.
        diff.replace(QLatin1String("\\n"), QLatin1String("\n"));
        diff.remove(QLatin1String("\\r"));
        for (const QString& line : diff.split(QLatin1Char('\n')))
            appendDiffLine(line, number++);
    }
}

void ReviewDialog::appendDiffLine(const QString& line, int number) {
    QTextBlockFormat block;
    QTextCharFormat text;
    text.setForeground(lineColour(line));
    // In a unified diff, content lines begin with a blank, "+" or "-", so a line that starts with
    // "diff" or "index" is a header. Both get the same look, but "diff" alone opens a new file and
    // adds a list entry.
    if (line.startsWith(QStringLiteral("diff")) || line.startsWith(QStringLiteral("index"))) {
        block.setBackground(QColor(Qt::gray));
        text.setFontWeight(600);
        if (line.startsWith(QStringLiteral("diff"))) {
            auto* entry = new QListWidgetItem(fileEntryText(line), ui.listWidget);
            entry->setData(Qt::UserRole, number);
        }
    } else if (line.startsWith(QStringLiteral("---")) || line.startsWith(QStringLiteral("+++"))) {
        block.setBackground(QColor(Qt::gray));
    } else if (line.startsWith(QStringLiteral("@@"))) {
        block.setBackground(QColor(Qt::lightGray));
        text.setFontWeight(600);
    } else {
        block.setBackground(QColor(Qt::white));
    }
    // A cursor of its own on the document leaves the cursor of the view where it is.
    QTextCursor cursor(ui.textEdit_diff->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Must precede the insertion: the cursor stands in the empty last block, which is about to
    // take this line. After the line break it would be in the next block, and the background would
    // land one line too low.
    cursor.setBlockFormat(block);
    cursor.insertText(line + QLatin1Char('\n'), text);
    cursor.endEditBlock();
}

void ReviewDialog::diffClicked(QListWidgetItem* item) {
    if (!item || !ui.textEdit_diff)
        return;
    // Valid as long as the text is the one the entry was made for, which holds because
    // TreeItemSelected clears both widgets before it appends anything.
    const int line = item->data(Qt::UserRole).toInt();
    QTextCursor cursor(ui.textEdit_diff->document()->findBlockByNumber(line));
    ui.textEdit_diff->setTextCursor(cursor);
    // Scrolled to the end first, the line then comes to rest at the top of the view.
    ui.textEdit_diff->verticalScrollBar()->setValue(ui.textEdit_diff->verticalScrollBar()->maximum());
    ui.textEdit_diff->ensureCursorVisible();
}

} // namespace brantel::ai
