#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::ai {

// The widgets of the review form, by their object names.
struct ReviewDialogForm {
    QTabWidget* tabWidget = nullptr;
    QTextEdit* textEdit_status = nullptr;
    QTreeWidget* treeWidget = nullptr;
    QTextEdit* textEdit_diff = nullptr;
    QPlainTextEdit* plainTextEdit = nullptr;
    QPushButton* approveButton = nullptr;
    QPushButton* rejectButton = nullptr;
    QPushButton* retakeButton = nullptr;
    QPushButton* revButton = nullptr;
    QListWidget* listWidget = nullptr;
    QPlainTextEdit* textEdit_message = nullptr;
    QLineEdit* lineEdit_name = nullptr;
    QLineEdit* lineEdit_mail = nullptr;
    QPushButton* submitButton = nullptr;
    QDialogButtonBox* Commit = nullptr;
};

// "Post-commit review": browses the push events waiting for review ("rev") in the review
// database and the diffs of their commits. It only reads: the review controls are shown
// disabled, as no decision is recorded anywhere. Queries run on the GUI thread.
class ReviewDialog : public QDialog {
    Q_OBJECT
public:
    ReviewDialog();

    const ReviewDialogForm& form() const { return ui; }

public slots:
    void diffClicked(QListWidgetItem* item);
    void TreeItemSelected(QTreeWidgetItem* current, QTreeWidgetItem* previous);

private:
    void buildForm();
    void loadReviewEvents();
    // One line of a stored diff, numbered across the whole view.
    void appendDiffLine(const QString& line, int number);

    ReviewDialogForm ui;
};

} // namespace brantel::ai
