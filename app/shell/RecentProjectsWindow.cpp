/*
 * Shows the recent projects kept in a JSON file and lets the user open, pin and remove them. The
 * JSON array in memory is the master copy and the tree's rows mirror it in the same order. Most
 * handlers find a record by the current row's path, change the array, save the file and rebuild
 * the rows. A click on a check box goes the other way, from the row to its record.
 */
#include "RecentProjectsWindow.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include "AtomicFile.h"
#include "Log.h"
#include "Prompts.h"

namespace brantel {

namespace {

// Relative on purpose: the list belongs to the current folder, which "-setpath" changes.
const QString projectsFileName = QStringLiteral("recent_projects.json");
// Has to match the position of "Pinned" in the header labels; refreshList and onItemChanged both
// rely on it.
const int pinnedColumn = 3;

} // namespace

RecentProjectsWindow::RecentProjectsWindow(QWidget* parent) : QWidget(parent) {
    // The tree has to exist before refreshList fills it.
    buildUi();
    loadProjects();
    refreshList();
}

void RecentProjectsWindow::buildUi() {
    auto* layout = new QVBoxLayout(this);
    projectTree = new QTreeWidget(this);
    projectTree->setObjectName(QStringLiteral("treeProjects"));
    projectTree->setHeaderLabels({QStringLiteral("Repository Path"), QStringLiteral("Last Opened"),
                                  QStringLiteral("Stars"), QStringLiteral("Pinned")});
    projectTree->setSelectionMode(QAbstractItemView::SingleSelection);
    projectTree->setRootIsDecorated(false);
    layout->addWidget(projectTree);

    openButton = new QPushButton(QStringLiteral("Open"), this);
    removeButton = new QPushButton(QStringLiteral("Remove"), this);
    clearAllButton = new QPushButton(QStringLiteral("Clear All"), this);
    pinButton = new QPushButton(QStringLiteral("Pin"), this);
    sortByStarsButton = new QPushButton(QStringLiteral("Sort by Stars"), this);
    auto* buttons = new QHBoxLayout();
    for (QPushButton* button : {openButton, removeButton, pinButton, sortByStarsButton, clearAllButton})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    connect(openButton, &QPushButton::clicked, this, &RecentProjectsWindow::onOpenClicked);
    connect(removeButton, &QPushButton::clicked, this, &RecentProjectsWindow::onRemoveClicked);
    connect(clearAllButton, &QPushButton::clicked, this, &RecentProjectsWindow::onClearAllClicked);
    connect(pinButton, &QPushButton::clicked, this, &RecentProjectsWindow::onPinClicked);
    connect(sortByStarsButton, &QPushButton::clicked, this, &RecentProjectsWindow::onSortByStars);
    connect(projectTree, &QTreeWidget::itemChanged, this, &RecentProjectsWindow::onItemChanged);
}

void RecentProjectsWindow::loadProjects() {
    // Emptied first, so a file that cannot be opened leaves an empty list.
    projects = QJsonArray();
    QFile file(projectsFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that is not valid JSON, or whose root is not an array, also gives an empty array.
    projects = QJsonDocument::fromJson(file.readAll()).array();
}

void RecentProjectsWindow::refreshList() {
    // Holds back the tree's signals during the rebuild, so that onItemChanged does not take the
    // program's own changes for clicks and save again.
    const QSignalBlocker quiet(projectTree);
    // This also drops the current row, so the user has to select one again after a rebuild.
    projectTree->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(projects.size());
    // An element that is not an object still gets a row, with blank texts. Skipping it would shift
    // the later rows away from their array positions.
    for (const QJsonValue& value : projects) {
        const QJsonObject project = value.toObject();
        auto* row = new QTreeWidgetItem();
        row->setText(0, project.value(QLatin1String("repoPath")).toString());
        row->setText(1, project.value(QLatin1String("lastOpened")).toString());
        row->setText(2, QString::number(project.value(QLatin1String("starLevel")).toInt()));
        row->setCheckState(pinnedColumn,
                           project.value(QLatin1String("isPinned")).toBool() ? Qt::Checked : Qt::Unchecked);
        rows << row;
    }
    projectTree->addTopLevelItems(rows);
}

void RecentProjectsWindow::saveProjects() {
    // Replaced in one step: a crash or a full disk never leaves a half-written list.
    const QByteArray text = QJsonDocument(projects).toJson(QJsonDocument::Indented);
    const QByteArray path = projectsFileName.toUtf8();
    // A failed write is only logged; the array in memory keeps the change and the next save tries
    // again.
    if (!Vantorel::AtomicFile::write(Vantorel::Str(path.constData()), text.constData(), size_t(text.size())))
        Vantorel::Log::errorf("Could not write %s: %s\n", path.constData(), std::strerror(errno));
}

// Compares the exact text, letter case included, and returns the first match, or -1 when there is
// none.
int RecentProjectsWindow::indexOf(const QString& repoPath) const {
    for (qsizetype i = 0; i < projects.size(); ++i)
        if (projects.at(i).toObject().value(QLatin1String("repoPath")).toString() == repoPath)
            return int(i);
    return -1;
}

// The path in the first column is the key into the array. Without a current row the result is
// false and path stays untouched.
bool RecentProjectsWindow::currentPath(QString& path) const {
    const QTreeWidgetItem* row = projectTree->currentItem();
    if (!row)
        return false;
    path = row->text(0);
    return true;
}

void RecentProjectsWindow::touchProject(QString repoPath) {
    const int index = indexOf(repoPath);
    if (index >= 0) {
        // A QJsonArray hands out copies, so the changed object has to be put back with replace().
        QJsonObject project = projects.at(index).toObject();
        project.insert(QLatin1String("lastOpened"), QDateTime::currentDateTime().toString(Qt::ISODate));
        // A missing counter reads as 0, so the first opening stores 1.
        project.insert(QLatin1String("timesOpened"), project.value(QLatin1String("timesOpened")).toInt() + 1);
        projects.replace(index, project);
    }
    saveProjects();
}

void RecentProjectsWindow::onOpenClicked() {
    QString path;
    if (!currentPath(path))
        return;
    // Recorded and saved before the box, which blocks until the user closes it.
    touchProject(path);
    prompts().information(this, QStringLiteral("Open Project"), QStringLiteral("Opening project: ") + path);
}

void RecentProjectsWindow::onRemoveClicked() {
    QString path;
    if (!currentPath(path))
        return;
    const int index = indexOf(path);
    if (index >= 0)
        projects.removeAt(index);
    saveProjects();
    refreshList();
}

void RecentProjectsWindow::onPinClicked() {
    QString path;
    if (!currentPath(path))
        return;
    const int index = indexOf(path);
    if (index >= 0) {
        QJsonObject project = projects.at(index).toObject();
        // A record without the field counts as not pinned, so the first click pins it.
        project.insert(QLatin1String("isPinned"), !project.value(QLatin1String("isPinned")).toBool());
        projects.replace(index, project);
    }
    saveProjects();
    // The rebuild brings the check box in line with the record; with signals blocked it does not
    // come back through onItemChanged.
    refreshList();
}

// The "Pinned" check box is a mark like the Pin button's: the row's own record takes it and the
// list is saved. Rows stand in array order, so the row's index is its record's.
void RecentProjectsWindow::onItemChanged(QTreeWidgetItem* row, int column) {
    if (column != pinnedColumn)
        return;
    const int index = projectTree->indexOfTopLevelItem(row);
    // Guards the array access: indexOfTopLevelItem returns -1 for an item that is not a top-level
    // row.
    if (index < 0 || index >= projects.size())
        return;
    const bool pinned = row->checkState(pinnedColumn) == Qt::Checked;
    QJsonObject project = projects.at(index).toObject();
    // The signal reports any change to the item's data, so the file is written only when the mark
    // really differs.
    if (project.value(QLatin1String("isPinned")).toBool() == pinned)
        return;
    project.insert(QLatin1String("isPinned"), pinned);
    projects.replace(index, project);
    // No refreshList here: the box already shows the new state, and a rebuild would delete the row
    // while its own signal is being handled.
    saveProjects();
}

void RecentProjectsWindow::onClearAllClicked() {
    // Pinned projects go too. The file is not deleted but rewritten with an empty array.
    projects = QJsonArray();
    saveProjects();
    refreshList();
}

void RecentProjectsWindow::onSortByStars() {}

} // namespace brantel
