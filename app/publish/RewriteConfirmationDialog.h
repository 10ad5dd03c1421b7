#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace brantel::publish {

// "Confirm Local History Rewrite": the last checkpoint before a rewrite. Its button opens only
// while the typed text equals the branch name exactly and the review box is checked.
class RewriteConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    RewriteConfirmationDialog(const QString& branch, const QString& backupBranch, const QString& head, QWidget* parent);

    QLineEdit* branchField() const { return typed; }
    QCheckBox* reviewedBox() const { return reviewed; }
    QPushButton* confirmButton() const { return confirm; }

private:
    void updateConfirm();

    QString branch;
    QLineEdit* typed = nullptr;
    QCheckBox* reviewed = nullptr;
    QPushButton* confirm = nullptr;
};

} // namespace brantel::publish
