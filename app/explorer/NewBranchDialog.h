#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct git_repository;

namespace brantel::explorer {

// "Create New Branch": a name, a start point (HEAD or a reference) and "Set as Active Branch".
// Create makes the branch and accepts; an empty name or a libgit2 failure is shown in the
// dialog, which stays open. The handle is the caller's and must stay open while it runs.
class NewBranchDialog : public QDialog {
    Q_OBJECT
public:
    NewBranchDialog(git_repository* repo, QWidget* parent = nullptr);

    QLineEdit* nameEdit() const { return name; }
    QComboBox* startPointBox() const { return startPoint; }
    QCheckBox* activeBox() const { return active; }
    QPushButton* createButton() const { return create; }
    QString errorText() const;

private:
    void createBranch();
    void showError(const QString& text);

    git_repository* repository;
    QLineEdit* name;
    QComboBox* startPoint;
    QCheckBox* active;
    QPushButton* create;
    QLabel* error;
};

} // namespace brantel::explorer
