#pragma once

#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace brantel::collab {

// The look shared by the project window and the team view: their tree and their buttons.
inline QString projectTreeStyle() {
    return QStringLiteral(
        "QTreeWidget { font: 18px \"Segoe UI\"; color: #e0e0e0; border: none; padding: 5px; }"
        "QTreeWidget::item { padding: 8px; border-bottom: 1px solid #3e4a5b; }"
        "QTreeWidget::item:hover { background: rgba(26, 169, 255, 50); color: white; }"
        "QTreeWidget::item:selected { background: #1aa9ff; color: white; border: none; }"
        "QHeaderView::section { background: transparent; color: #e0e0e0; font: bold 18px \"Segoe UI\";"
        " border: none; padding: 5px; }");
}

inline QString projectButtonStyle() {
    return QStringLiteral(
        "QPushButton { background: transparent; color: #b6c2cf; border: 1px solid #3e4a5b; border-radius: 0px;"
        " padding: 10px; font: 14px \"Segoe UI\"; }"
        "QPushButton:hover { background: rgba(26, 169, 255, 66); color: white; border-color: #1aa9ff; }"
        "QPushButton:pressed { background: #1aa9ff; color: white; border-color: #1aa9ff; }");
}

// The sortable single-selection list of both windows, with its header labels and look.
inline QTreeWidget* makeProjectTree(QWidget* parent, const char* name, const QStringList& labels,
                                    QHeaderView::ResizeMode resize) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setColumnCount(int(labels.size()));
    tree->setHeaderLabels(labels);
    tree->header()->setSectionResizeMode(resize);
    tree->setAlternatingRowColors(false);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSortingEnabled(true);
    tree->setStyleSheet(projectTreeStyle());
    return tree;
}

} // namespace brantel::collab
