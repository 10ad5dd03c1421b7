#pragma once

#include <QDialog>
#include <QModelIndex>

#include "GameScript.h"

class QCloseEvent;
class QLineEdit;
class QListView;
class QMimeData;
class QPushButton;
class QStandardItem;
class QStandardItemModel;

namespace brantel::views {

// The modal add-files dialog: one checkable row per variable of the caller's candidate list
// (named by a repository-relative path), narrowed by a case-sensitive filter. A checked row
// marks its variable "ADD" (its value, where the explorer's add flow reads it), an unchecked
// one clears the mark; marks live in the list, so they survive every change of the filter.
// The list must outlive the dialog; the dialog adds, renames or removes no variable.
class AddFiles : public QDialog {
    Q_OBJECT
public:
    AddFiles(Vantorel::GameScript* files, QWidget* parent = nullptr);

    QListView* fileView() const { return listView; }
    QStandardItemModel* fileModel() const { return model; }

public slots:
    void addDropPath(const QMimeData* data);
    void activated(QModelIndex index);
    void clicked(QModelIndex index);
    void selectAll();
    void filterUpdate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void markFrom(QStandardItem* item);

    QStandardItemModel* model = nullptr;
    Vantorel::GameScript* candidates = nullptr;
    int dropRow = 0;
    bool filling = false;
    QLineEdit* lineEditFilter = nullptr;
    QListView* listView = nullptr;
    QPushButton* selectAllButton = nullptr;
};

} // namespace brantel::views
