#include "ProjectViewWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ProjectClient.h"
#include "ProjectWidgetStyles.h"
#include "Prompts.h"

namespace brantel::collab {

ProjectViewWindow::ProjectViewWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ProjectViewWindow"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    tree = makeProjectTree(central, "projectTree", {tr("Project Name"), tr("Description"), tr("Ownership Status")},
                           QHeaderView::Stretch);
    layout->addWidget(tree);

    addButton = new QPushButton(tr("+ Add Project"), central);
    addButton->setObjectName(QStringLiteral("addProjectButton"));
    deleteButton = new QPushButton(tr("- Delete Project"), central);
    deleteButton->setObjectName(QStringLiteral("deleteProjectButton"));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (QPushButton* button : {addButton, deleteButton}) {
        button->setStyleSheet(projectButtonStyle());
        row->addWidget(button);
    }
    layout->addLayout(row);
    setCentralWidget(central);
    connect(addButton, &QPushButton::clicked, this, &ProjectViewWindow::onAddProjectClicked);
    connect(deleteButton, &QPushButton::clicked, this, &ProjectViewWindow::onDeleteProjectClicked);
    connect(tree, &QTreeWidget::itemClicked, this, &ProjectViewWindow::onProjectSelected);

    setWindowTitle(tr("Project View"));
    resize(800, 600);

    // The fetch waits in a local event loop: the window may be closed and deleted meanwhile.
    const QPointer<ProjectViewWindow> self(this);
    ProjectClient client;
    const QList<KanbanProject> projects = client.fetchProjects();
    if (!self)
        return;
    for (const KanbanProject& project : projects)
        new QTreeWidgetItem(tree, {project.name, project.description,
                                   project.is_shared ? QStringLiteral("Shared") : QStringLiteral("Owner")});
}

void ProjectViewWindow::onAddProjectClicked() {
    bool ok = false;
    const QString name = prompts().text(this, tr("Add Project"), tr("Enter project name:"), QLineEdit::Normal,
                                        QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    const QString description = QStringLiteral("No repositories linked");
    const QPointer<ProjectViewWindow> self(this);
    ProjectClient client;
    if (client.createProject(name, description) && self)
        new QTreeWidgetItem(tree, {name, description, QString()});
}

void ProjectViewWindow::onDeleteProjectClicked() {
    QTreeWidgetItem* current = tree->currentItem();
    if (!current) {
        prompts().information(this, tr("No Selection"), tr("Please select a project to delete."));
        return;
    }
    if (prompts().message(this, QMessageBox::Warning, tr("Delete Project"),
                          tr("Are you sure you want to delete the selected project?"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString name = current->text(0);
    const QPointer<ProjectViewWindow> self(this);
    ProjectClient client;
    if (!client.deleteProject(name) || !self)
        return;
    // The row is looked up again: the wait may have let the tree change.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == name) {
            delete tree->takeTopLevelItem(i);
            break;
        }
    }
}

void ProjectViewWindow::onProjectSelected(QTreeWidgetItem*, int) {}

} // namespace brantel::collab
