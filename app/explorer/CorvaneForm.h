/*
 * Declares the set of pointers through which the explorer reaches its widgets, and the two methods
 * that create them and set their texts. setupUi has to run first, since until then each pointer is
 * null; it calls retranslateUi itself, which can be called again later to renew the texts.
 */
#pragma once

// Forward declarations are enough for pointers and keep the Qt widget headers out of this one. A
// source file that calls a widget's methods has to include that widget's header itself.
class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpacerItem;
class QSplitter;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace brantel::explorer {

// The explorer's widgets, built in code in the manner of a designer form: setupUi creates them
// as children of the dialog, and the dialog owns them; the form only points at them.
struct CorvaneForm {
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* frame_git_urls = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QComboBox* comboRemotes = nullptr;
    QComboBox* comboBranches = nullptr;
    QComboBox* comboBox_trackingBranch = nullptr;
    QToolButton* toolButtonUpdate = nullptr;
    QLineEdit* lineEditUrl = nullptr;
    QToolButton* toolButtonKeys = nullptr;
    QLineEdit* lineEditPath = nullptr;
    QToolButton* toolButtonSelectPath = nullptr;
    QToolButton* toolButtonConfig = nullptr;
    QFrame* frame_git_tools = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QToolButton* toolButtonPull = nullptr;
    QToolButton* toolButtonPush = nullptr;
    QToolButton* toolButtonAdd = nullptr;
    QToolButton* toolButtonCommit = nullptr;
    QToolButton* toolButtonLog = nullptr;
    QToolButton* toolButtonStatus = nullptr;
    // Unlike the other members, the two spacers are not QObjects: the layout they are added to
    // deletes them.
    QSpacerItem* horizontalSpacer = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QToolButton* toolButtonFetch = nullptr;
    QToolButton* toolButtonCheckout = nullptr;
    QToolButton* toolButtonRevert = nullptr;
    QToolButton* toolButtonResetHard = nullptr;
    QToolButton* toolButtonDiff = nullptr;
    QToolButton* toolButtonBranch = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QSplitter* splitter = nullptr;
    // The splitter's left pane, which holds the list, table and tree views and the row of labels
    // below them.
    QWidget* layoutWidget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QListWidget* listWidget = nullptr;
    QTableWidget* tableWidget = nullptr;
    // Has seven columns, which other code addresses by number.
    QTreeWidget* treeWidget = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* labelCommit = nullptr;
    QLabel* labelFiles = nullptr;
    QLabel* labelFolders = nullptr;
    QLabel* labelBytes = nullptr;
    QCheckBox* checkBoxConflictStages = nullptr;
    QComboBox* comboBoxFileViewMode = nullptr;
    QComboBox* comboBoxPreviewMode = nullptr;
    QFrame* previewFrame = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // Expects a dialog that has no layout yet.
    void setupUi(QDialog* dialog);
    // Texts of the form, in the translation context "Corvane".
    void retranslateUi(QDialog* dialog);
};

} // namespace brantel::explorer
