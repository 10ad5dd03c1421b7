#pragma once

class QComboBox;
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace brantel::console {

// The console window's fixed form: the five channel pages and the command area with the SSH
// target fields. Built in code; every widget is a child of the dialog.
struct ConsoleDialogForm {
    QVBoxLayout* verticalLayout_6 = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab = nullptr;
    QWidget* tab_2 = nullptr;
    QWidget* tab_3 = nullptr;
    QWidget* tab_4 = nullptr;
    QWidget* tab_5 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QPlainTextEdit* plainTextEdit_info = nullptr;
    QPlainTextEdit* plainTextEdit_print = nullptr;
    QPlainTextEdit* plainTextEdit_error = nullptr;
    QPlainTextEdit* plainTextEdit_warning = nullptr;
    QPlainTextEdit* plainTextEdit_debug = nullptr;
    QWidget* widgetCommander = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLineEdit* lineEdit_username = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* lineEdit_hostname = nullptr;
    QLabel* label_4 = nullptr;
    QSpinBox* spinBox_port = nullptr;
    QLabel* label_5 = nullptr;
    QLineEdit* lineEdit_path = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* inputBox = nullptr;

    void setupUi(QDialog* dialog);
};

} // namespace brantel::console
