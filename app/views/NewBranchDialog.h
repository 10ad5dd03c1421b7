#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct git_repository;

namespace brantel::views {

// "Create New Branch": a name, a start point (HEAD or a local branch) and "Set as Active
// Branch". Create makes the branch and accepts; a failure is added to the feedback pane and the
// dialog stays open for another try. The handle is the caller's and stays open while it runs.
class NewBranchDialog : public QDialog {
    Q_OBJECT
public:
    NewBranchDialog(git_repository* repository, QWidget* parent = nullptr);

    QLineEdit* nameEdit() const { return name; }
    QComboBox* startPointBox() const { return startPoint; }
    QCheckBox* activeBox() const { return active; }
    QPushButton* createButton() const { return create; }
    QString errorText() const;

public slots:
    void onCreateBranch();

private:
    void fail(const QString& text);

    QLineEdit* name;
    QComboBox* startPoint;
    QCheckBox* active;
    QPlainTextEdit* feedback;
    QPushButton* create;
    QPushButton* cancel;
    git_repository* repository;
};

} // namespace brantel::views
