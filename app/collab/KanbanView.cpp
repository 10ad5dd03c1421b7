/*
 * Builds the kanban board window and runs its actions. The constructor lays out the toolbar and an
 * empty columns row, then loadProjects fills the selector and projectMap, and onProjectChanged
 * rebuilds the row from the selected project's record. Selector text doubles as the key into
 * projectMap, so the rebuild and the exports both find their project by display name. Requests,
 * dialogs and the menu run nested event loops, in which the user can switch projects or close the
 * board. Hence such methods hold a KanbanWait, check a QPointer to the board before touching
 * members again, and the rebuild compares its number.
 */
#include "KanbanView.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "CustomTreeWidget.h"
#include "IconFont.h"
#include "InviteDialog.h"
#include "KanbanExports.h"
#include "KanbanManager.h"
#include "Log.h"
#include "ProjectViewWindow.h"
#include "Prompts.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TaskCardWidget.h"
#include "TeamManagementView.h"

namespace brantel::collab {

namespace {

// Used for the selector entry and for the projectMap key, which must stay identical or the lookup
// in onProjectChanged finds nothing. The suffix also keeps an own "Alpha" apart from a shared one,
// which becomes "Alpha (Shared)".
QString displayName(const KanbanProject& project) {
    return project.is_shared ? project.name + QStringLiteral(" (Shared)") : project.name;
}

// The border is one pixel wide in every state and merely transparent at rest, so a button does not
// change size when hovered or pressed.
const char* const toolbarButtonStyle =
    "QPushButton { background: transparent; color: #b6c2cf; border-radius: none; border: 1px solid transparent; }"
    "QPushButton:hover { background: rgba(26, 169, 255, 66); color: white; border: 1px solid #1aa9ff; }"
    "QPushButton:pressed { background: #1aa9ff; color: white; border: 1px solid #1aa9ff; }";

// As above, but without a background on hover or press: only the glyph changes colour.
const char* const settingsButtonStyle =
    "QPushButton { background: transparent; color: #b6c2cf; border-radius: none; border: 1px solid transparent; }"
    "QPushButton:hover { color: #1aa9ff; border: 1px solid transparent; }"
    "QPushButton:pressed { color: white; border: 1px solid transparent; }";

} // namespace

// Returns only after loadProjects has come back from its waits, so events, clicks among them, can
// reach the board while it is still being constructed.
KanbanView::KanbanView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KanbanView"));
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout();
    setupToolbar(toolbar);
    layout->addLayout(toolbar);
    // Without a usable server the board would stay blank: it says why and where to set one.
    const QString refusal = collaborationServerRefusal();
    if (!refusal.isEmpty()) {
        auto* hint = new QLabel(refusal + tr(" The board is kept on a collaboration server: set its address as "
                                             "\"collaboration_server_url\" in settings.json in the application-data "
                                             "folder. Nothing is sent until then."),
                                this);
        hint->setObjectName(QStringLiteral("serverHintLabel"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: #e0e0e0; font-size: 16px; padding: 12px;"));
        layout->addWidget(hint);
    }
    // Must exist before loadProjects: onProjectChanged empties and refills this row. The stretch
    // of 100 gives the columns the height that the toolbar leaves.
    columnsRow = new QHBoxLayout();
    layout->addLayout(columnsRow, 100);
    // Last on purpose: slots that run during its wait use the toolbar's widgets and the columns
    // row, which are all set by now.
    loadProjects();
}

// Creates the selector, the search field and the buttons and connects them. No project is added
// here, so onProjectChanged cannot run before the constructor has made the columns row.
void KanbanView::setupToolbar(QHBoxLayout* toolbar) {
    const QFont icons = loadFontAwesomeFont();
    projectSelector = new QComboBox(this);
    projectSelector->setObjectName(QStringLiteral("projectSelector"));
    projectSelector->setToolTip(tr("Select current kanban project"));
    projectSelector->setStyleSheet(QStringLiteral(
        "QComboBox { background-color: transparent; color: #e0e0e0; border: 0px solid #3e3e3e; padding: 5px;"
        " font-size: 24px; height: 40px; }"
        "QComboBox:hover { color: white; }"
        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 24px; }"));
    // Also fires when the first entry is added to the empty selector, not only when the user picks
    // a project.
    connect(projectSelector, &QComboBox::currentIndexChanged, this, &KanbanView::onProjectChanged);

    auto* searchIcon = new QLabel(QString(QChar(0xF0B0)), this);
    searchIcon->setFont(icons);
    searchField = new QLineEdit(this);
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setPlaceholderText(tr("Search or filter..."));
    searchField->setToolTip(tr("Search or filter tasks"));
    searchField->setStyleSheet(QStringLiteral(
        "QLineEdit { background-color: transparent; color: #e0e0e0; border: 1px solid #3e3e3e; padding: 5px;"
        " font-size: 24px; height: 40px; }"
        "QLineEdit:hover { color: white; }"));
    auto* search = new QHBoxLayout();
    search->addWidget(searchIcon);
    search->addWidget(searchField);

    // Glyph and caption are one string in the icon font; an empty caption gives a button with the
    // glyph alone. The font is captured by reference, so the lambda must not outlive this method.
    const auto button = [this, &icons](const char* name, char32_t glyph, const QString& text, const QString& tip,
                                       const char* style) {
        auto* made = new QPushButton(QString::fromUcs4(&glyph, 1) + text, this);
        made->setObjectName(QLatin1String(name));
        made->setFont(icons);
        made->setToolTip(tip);
        made->setStyleSheet(QLatin1String(style));
        return made;
    };
    QPushButton* addProjectButton =
        button("addProjectButton", 0xF067, tr(" Add Project"), tr("Add a new project"), toolbarButtonStyle);
    addColumnButton = button("addColumnButton", 0xF067, tr(" Add Column"), tr("Add a new column"), toolbarButtonStyle);
    addUserButton = button("addUserButton", 0xF234, tr(" Add User"), tr("Invite a user to this project board"),
                           toolbarButtonStyle);
    settingsButton = button("settingsButton", 0xF013, QString(), tr("Access settings"), settingsButtonStyle);
    connect(addProjectButton, &QPushButton::clicked, this, &KanbanView::addProject);
    connect(addColumnButton, &QPushButton::clicked, this, &KanbanView::onColumnAdded);
    connect(addUserButton, &QPushButton::clicked, this, &KanbanView::inviteUser);
    connect(settingsButton, &QPushButton::clicked, this, &KanbanView::showSettingsMenu);

    toolbar->addWidget(projectSelector);
    // Equal stretches before and after the search box share the spare width, with the selector at
    // the left edge and the buttons at the right.
    toolbar->addStretch(1);
    toolbar->addLayout(search);
    toolbar->addStretch(1);
    for (QPushButton* made : {addProjectButton, addColumnButton, addUserButton, settingsButton})
        toolbar->addWidget(made);
}

// Returning true for a deferred delete keeps QWidget::event from seeing it, and that is where the
// board would be freed. The last KanbanWait to end asks for the delete again.
bool KanbanView::event(QEvent* event) {
    if (waitHold.holdsBack(event))
        return true;
    return QWidget::event(event);
}

// The display name, with " (Shared)" where it applies, and empty while the selector has no entry.
QString KanbanView::currentProjectName() const {
    return projectSelector->currentText();
}

// Reads the layout, not the board's children: a column that a rebuild took out stays a child until
// its deferred delete runs, and must no longer count as shown. Items that are not columns are
// skipped.
QList<CustomTreeWidget*> KanbanView::columnWidgets() const {
    QList<CustomTreeWidget*> found;
    for (int i = 0; i < columnsRow->count(); ++i)
        if (auto* column = qobject_cast<CustomTreeWidget*>(columnsRow->itemAt(i)->widget()))
            found.append(column);
    return found;
}

// Fetches the projects once, at construction. After a failed request the selector stays empty and
// no column is built.
void KanbanView::loadProjects() {
    const KanbanWait keep(this);
    const QPointer<KanbanView> self(this);
    const QList<KanbanProject> fetched = projects.fetchProjects();
    // The order matters: projects is a member, so it may be asked only once self shows that the
    // board still exists. KanbanWait holds back a deferred delete, not a direct one, hence the
    // pointer as well.
    if (!self || projects.lastRequestFailed())
        return;
    for (const KanbanProject& project : fetched) {
        const QString name = displayName(project);
        projectSelector->addItem(name);
        projectMap.insert(name, project);
    }
    // Needed although the selector has its signal: the first addItem already fired it, but before
    // the project was in projectMap, so that call ended at the lookup. Later entries do not change
    // the index.
    onProjectChanged();
}

// Empties the columns row, then adds the selected project's columns one by one, each waiting for
// its cards before the next is made. An empty selector leaves everything as it is.
void KanbanView::onProjectChanged() {
    const QString name = projectSelector->currentText();
    if (name.isEmpty())
        return;
    // Each rebuild has its number: one resumed after a newer one began (A, B, then A again while a
    // query waited) stops, even when the project's name is the same again.
    const int generation = ++rebuilds;
    // Columns go later, not at once: one of them may still be waiting for its reply.
    while (QLayoutItem* item = columnsRow->takeAt(0)) {
        // takeAt hands over the layout item only; the widget still belongs to the board. It is
        // hidden now, as it would otherwise stay visible outside the layout until its delete runs.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto found = projectMap.constFind(name);
    if (found == projectMap.constEnd())
        return;
    // A copy, so that the loop below does not depend on an entry of the map while the queries
    // wait.
    const KanbanProject project = *found;
    Vantorel::Log::info(toStr(QStringLiteral("Current Project: ") + project.name + QLatin1Char('\n')));
    // Set before the first wait, so that an invitation opened while cards are still loading is for
    // the project now selected.
    projects.setCurrentProjectUuid(project.uuid);
    const KanbanWait keep(this);
    const QPointer<KanbanView> self(this);
    for (const KanbanColumn& record : project.columns) {
        // Name, uuid and order are enough for the widget; loadTasks brings the cards.
        KanbanColumn column;
        column.name = record.name;
        column.uuid = record.uuid;
        column.order = record.order;
        const QPointer<CustomTreeWidget> widget = appendColumn(column);
        widget->loadTasks();
        // The task query waited: the board may be gone, or rebuilt since.
        if (!self || rebuilds != generation)
            return;
    }
}

// Adds a column at the right end of the row, without cards. The board is its parent, which lets a
// KanbanWait on the column or one of its cards find and keep the board too.
CustomTreeWidget* KanbanView::appendColumn(const KanbanColumn& column) {
    auto* widget = new CustomTreeWidget(this);
    widget->setColumn(column);
    widget->setHeaderLabels({column.name});
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->setDragEnabled(true);
    widget->setAcceptDrops(true);
    // A drag moves a card by default instead of copying it, both within a column and between
    // columns.
    widget->setDefaultDropAction(Qt::MoveAction);
    widget->setDropIndicatorShown(true);
    widget->setDragDropMode(QAbstractItemView::DragDrop);
    widget->setRootIsDecorated(false);
    columnsRow->addWidget(widget, 0);
    return widget;
}

// Cancel and an empty name end it before any request. The widget is added only after the server
// has accepted the column, because its uuid and order come from the reply.
void KanbanView::onColumnAdded() {
    bool ok = false;
    const QString name =
        prompts().text(this, tr("Add Column"), tr("Column Name:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    const KanbanWait keep(this);
    const QPointer<KanbanView> self(this);
    KanbanManager manager;
    const KanbanColumnResult result = manager.createColumn(projectSelector->currentText(), name);
    if (!self || !result.ok)
        return;
    KanbanColumn column;
    column.name = name;
    column.uuid = result.column.uuid;
    column.order = result.column.order;
    appendColumn(column);
}

// Cancel and an empty name send nothing. The request goes through a client of its own, not through
// the board's projects member.
void KanbanView::addProject() {
    bool ok = false;
    const QString name =
        prompts().text(this, tr("Add Project"), tr("Enter new project name:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    const KanbanWait keep(this);
    const QPointer<KanbanView> self(this);
    ProjectClient client;
    const bool created = client.createProject(name, QString());
    if (!self)
        return;
    if (created) {
        projectSelector->addItem(name);
        projectSelector->setCurrentText(name);
    }
    qDebug() << "New project added:" << name;
}

void KanbanView::inviteUser() {
    const KanbanWait keep(this);
    // The dialog is the board's child and could be gone when exec returns. The pointer is then
    // null and the delete below does nothing; otherwise the delete frees it.
    const QPointer<InviteDialog> dialog = new InviteDialog(this, currentProjectUuid());
    prompts().exec(dialog);
    delete dialog.data();
}

// Shows the menu under the settings button and acts on the choice after it has closed; closing it
// without a choice does nothing.
void KanbanView::showSettingsMenu() {
    QMenu menu(this);
    QAction* projectManager = menu.addAction(tr("Project Manager"));
    QAction* userManager = menu.addAction(tr("User Manager"));
    menu.addSeparator();
    QAction* pdf = menu.addAction(tr("Export to PDF"));
    QAction* latex = menu.addAction(tr("Export to LaTeX"));
    QAction* csv = menu.addAction(tr("Export to CSV"));
    // The menu is on the stack and a child of the board, so a board freed while it is open would
    // delete it under this frame. The hold also spans an export chosen below, whose own KanbanWait
    // merely raises the count.
    const KanbanWait keep(this);
    const QPointer<KanbanView> self(this);
    QAction* chosen = prompts().menu(&menu, settingsButton->mapToGlobal(QPoint(0, settingsButton->height())));
    if (!self || !chosen)
        return;
    if (chosen == projectManager) {
        qDebug() << "Project Manager selected";
        // Without a parent, so it can stay open after the board has closed; WA_DeleteOnClose is
        // what frees it.
        auto* window = new ProjectViewWindow(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    } else if (chosen == userManager) {
        qDebug() << "Access Controls selected";
        // A window of the board's, so that it never outlives the board's ProjectClient.
        auto* view = new TeamManagementView(&projects, this);
        // A widget with a parent is normally drawn inside it; this flag makes it a window of its
        // own while the board still owns it.
        view->setWindowFlag(Qt::Window);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->show();
    } else if (chosen == pdf) {
        exportPdf();
    } else if (chosen == latex) {
        exportLatex();
    } else if (chosen == csv) {
        exportCsv();
    }
}

// Fills the board record for the CSV and LaTeX exports from what is on screen, without a request.
// On false the user has already been told, so callers just return.
bool KanbanView::exportedBoard(KanbanBoardExport* board) {
    const QString name = currentProjectName();
    const auto found = projectMap.constFind(name);
    if (name.isEmpty() || found == projectMap.constEnd()) {
        prompts().warning(this, tr("Export Error"), tr("No project selected or project not found."));
        return false;
    }
    board->projectName = name;
    board->columns = found->columns;
    // The cards the board shows, column record by column record; a placeholder row has none.
    for (const KanbanColumn& column : board->columns) {
        // The index operator creates the entry, so a column without cards still has an empty list
        // for the writers to find.
        QList<KanbanTask>& tasks = board->shownTasks[column.uuid];
        for (CustomTreeWidget* widget : columnWidgets()) {
            if (widget->column().uuid != column.uuid)
                continue;
            for (int row = 0; row < widget->topLevelItemCount(); ++row)
                if (const std::optional<KanbanTask> task = widget->taskAt(row))
                    tasks.append(*task);
        }
    }
    return true;
}

// The extension chooses the writer, "csv" for CSV and anything else for LaTeX, and goes into the
// file name; format appears only in the closing message.
void KanbanView::exportText(const char* extension, const QString& format) {
    KanbanBoardExport board;
    if (!exportedBoard(&board))
        return;
    // Read once, so that the file name and the date in the text agree even if midnight passes in
    // between.
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = kanbanExportPath(board.projectName, now, extension);
    const QString text = QLatin1String(extension) == QLatin1String("csv") ? kanbanCsv(board, now.date())
                                                                          : kanbanLatex(board, now.date());
    QString error;
    if (!writeKanbanExportFile(path, text, &error)) {
        Vantorel::Log::info(toStr(QStringLiteral("Export to ") + path + QStringLiteral(" failed: ") + error + QLatin1Char('\n')));
        prompts().warning(this, tr("Export Error"), tr("Cannot open file for writing: ") + path);
        return;
    }
    // The path is added after arg has run, so a percent sign with a digit in a project or folder
    // name is not taken for a placeholder.
    prompts().information(this, tr("Export Success"), tr("Kanban board exported to %1 at: ").arg(format) + path);
}

void KanbanView::exportCsv() {
    exportText("csv", QStringLiteral("CSV"));
}

void KanbanView::exportLatex() {
    exportText("tex", QStringLiteral("LaTeX"));
}

// Unlike exportText, takes only the name and the column records from the board and has the cards
// fetched anew, column by column, while the file is written.
void KanbanView::exportPdf() {
    KanbanBoardExport board;
    if (!exportedBoard(&board))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = kanbanExportPath(board.projectName, now, "pdf");
    // Each column is queried again; a board that went while a query waited stops the export.
    const KanbanWait keep(this);
    const QPointer<KanbanView> self(this);
    // An empty list is a valid answer for a column without tasks, so failure is told by nullopt
    // instead. The lambda refers to self on this frame, and so may be used only until
    // writeKanbanPdf returns.
    const KanbanColumnTasks tasksOf = [&self](const KanbanColumn& column) -> std::optional<QList<KanbanTask>> {
        KanbanManager manager;
        QList<KanbanTask> tasks = manager.queryTasks(column.uuid);
        if (!self || manager.lastRequestFailed())
            return std::nullopt;
        return tasks;
    };
    const KanbanPdfOutcome outcome = writeKanbanPdf(path, board.projectName, board.columns, now.date(), tasksOf);
    if (!self)
        return;
    // Looked at before written: a column that could not be loaded is reported by its name, not as
    // a file that could not be opened.
    if (!outcome.failedColumn.isEmpty()) {
        prompts().warning(this, tr("Export Error"), tr("Error loading tasks for column: ") + outcome.failedColumn);
        return;
    }
    if (!outcome.written) {
        Vantorel::Log::info(
            toStr(QStringLiteral("Export to ") + path + QStringLiteral(" failed: ") + outcome.fileError + QLatin1Char('\n')));
        prompts().warning(this, tr("Export Error"), tr("Cannot open file for writing: ") + path);
        return;
    }
    prompts().information(this, tr("Export Success"), tr("Kanban board exported to PDF at: ") + path);
}

} // namespace brantel::collab
