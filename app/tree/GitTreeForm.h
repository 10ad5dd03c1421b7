/*
 * Defines GitTree's nested Form, a plain bundle of widget pointers that code including this header
 * reaches through the form member. The pointers start null, so the dialog's widgets must be
 * created and assigned before a method dereferences them.
 */
#pragma once

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "GitTree.h"

namespace brantel::tree {

// The tree's widgets; all are children of the dialog, which owns them.
struct GitTree::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLineEdit* lineEdit = nullptr;
    QToolButton* toolButton_2 = nullptr;
    // showRecentRootsMenu opens its popup under the lower left corner of this button and
    // dereferences it without a null test, so it must be set by then.
    QToolButton* toolButton_recentRoots = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QCheckBox* autoUpdate = nullptr;
    QPushButton* pushButton_Update = nullptr;
    QPushButton* pushButton = nullptr;
    QToolButton* toolButton_columnFilter = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QTreeWidget* treeWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QToolButton* toolButton_openTree = nullptr;
    QToolButton* toolButton_saveTree = nullptr;
    QToolButton* toolButton_cloneTree = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};

// Stores the show-starred-only filter in "settings.json".
void writeStarredSetting(bool on);

} // namespace brantel::tree
