#pragma once

#include <QDialog>

#include "GameScript.h"

class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace brantel::views {

// The modal add-files dialog: one checkable row per variable of the candidate list (named by a
// repository-relative path). Checking a row sets its variable to "ADD", unchecking empties it, so
// the caller reads the choice back from its own list. The list must outlive the dialog.
class AddFiles : public QDialog {
    Q_OBJECT
public:
    AddFiles(Vantorel::GameScript* candidates, QWidget* parent = nullptr);

    QListWidget* fileList() const { return list; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void onItemChanged(QListWidgetItem* item);
    void applyFilter(const QString& text);
    void selectAll();

private:
    void addRow(int variableIndex);

    Vantorel::GameScript* candidates = nullptr;
    QListWidget* list = nullptr;
    QLineEdit* filter = nullptr;
    QPushButton* selectAllButton = nullptr;
};

} // namespace brantel::views
