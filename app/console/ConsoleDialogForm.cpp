/*
 * Builds the console window's widgets, layouts and object names and stores their pointers in the
 * form struct. setupUi stacks two parts in the dialog, the tab widget with its channel pages above
 * the command area, while two local helpers make the pages and the labels. It has to run once
 * before other code reads a field, since the fields are null until then. The widgets belong to the
 * dialog through Qt's parent chain, so the struct deletes nothing itself.
 */
#include "ConsoleDialogForm.h"

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace brantel::console {

namespace {

// Returns the text view and hands the page and its layout back through the two reference
// parameters, so one call fills three fields of the form. The page and view names become object
// names that the dialog style sheet selects by, as in `QWidget#tab_3`.
QPlainTextEdit* makePage(QTabWidget* tabs, QWidget*& page, QVBoxLayout*& layout, const char* pageName,
                         const char* layoutName, const char* viewName, const QString& title) {
    page = new QWidget();
    page->setObjectName(QString::fromLatin1(pageName));
    layout = new QVBoxLayout(page);
    layout->setObjectName(QString::fromLatin1(layoutName));
    auto* view = new QPlainTextEdit(page);
    view->setObjectName(QString::fromLatin1(viewName));
    view->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    layout->addWidget(view);
    // The page has no parent until this call; the tab widget takes ownership of it here.
    tabs->addTab(page, title);
    return view;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

void ConsoleDialogForm::setupUi(QDialog* dialog) {
    dialog->resize(633, 516);
    dialog->setWindowTitle(QStringLiteral("Console Log"));

    verticalLayout_6 = new QVBoxLayout(dialog);
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    verticalLayout_6->setSpacing(0);
    verticalLayout_6->setContentsMargins(0, 0, 0, 0);

    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // Tabs appear in the order of these calls, which the numbers in the page names do not follow:
    // Print is at index 1 but its page is tab_3, and tab_2 is Debug, the last tab.
    plainTextEdit_info = makePage(tabWidget, tab, verticalLayout_5, "tab", "verticalLayout_5",
                                  "plainTextEdit_info", QStringLiteral("Info"));
    plainTextEdit_print = makePage(tabWidget, tab_3, verticalLayout_4, "tab_3", "verticalLayout_4",
                                   "plainTextEdit_print", QStringLiteral("Print"));
    plainTextEdit_error = makePage(tabWidget, tab_4, verticalLayout_3, "tab_4", "verticalLayout_3",
                                   "plainTextEdit_error", QStringLiteral("Error"));
    plainTextEdit_warning = makePage(tabWidget, tab_5, verticalLayout_2, "tab_5", "verticalLayout_2",
                                     "plainTextEdit_warning", QStringLiteral("Warning"));
    plainTextEdit_debug = makePage(tabWidget, tab_2, verticalLayout, "tab_2", "verticalLayout",
                                   "plainTextEdit_debug", QStringLiteral("Debug"));
    tabWidget->setCurrentIndex(0);
    verticalLayout_6->addWidget(tabWidget);

    widgetCommander = new QWidget(dialog);
    widgetCommander->setObjectName(QStringLiteral("widgetCommander"));
    widgetCommander->setMinimumHeight(66);
    verticalLayout_7 = new QVBoxLayout(widgetCommander);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));

    // Made without a parent, like the inner row for user, host and port; each gets its owner when
    // it is added to the layout around it.
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    label = makeLabel(widgetCommander, "label", QStringLiteral("User"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The input fields are created in the order user, host, port, path, command, and Qt's default
    // Tab key order follows creation order.
    lineEdit_username = new QLineEdit(widgetCommander);
    lineEdit_username->setObjectName(QStringLiteral("lineEdit_username"));
    lineEdit_username->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    label_3 = makeLabel(widgetCommander, "label_3", QStringLiteral("@"));
    lineEdit_hostname = new QLineEdit(widgetCommander);
    lineEdit_hostname->setObjectName(QStringLiteral("lineEdit_hostname"));
    label_4 = makeLabel(widgetCommander, "label_4", QStringLiteral("Port:"));
    spinBox_port = new QSpinBox(widgetCommander);
    spinBox_port->setObjectName(QStringLiteral("spinBox_port"));
    spinBox_port->setRange(0, 999999);
    horizontalLayout->addWidget(lineEdit_username);
    horizontalLayout->addWidget(label_3);
    horizontalLayout->addWidget(lineEdit_hostname);
    horizontalLayout->addWidget(label_4);
    horizontalLayout->addWidget(spinBox_port);
    formLayout->setWidget(0, QFormLayout::LabelRole, label);
    formLayout->setLayout(0, QFormLayout::FieldRole, horizontalLayout);

    label_5 = makeLabel(widgetCommander, "label_5", QStringLiteral("Path"));
    label_5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineEdit_path = new QLineEdit(widgetCommander);
    lineEdit_path->setObjectName(QStringLiteral("lineEdit_path"));
    formLayout->setWidget(1, QFormLayout::LabelRole, label_5);
    formLayout->setWidget(1, QFormLayout::FieldRole, lineEdit_path);

    label_2 = makeLabel(widgetCommander, "label_2", QStringLiteral("#CMD>"));
    label_2->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    label_2->setLayoutDirection(Qt::LeftToRight);
    inputBox = new QComboBox(widgetCommander);
    inputBox->setObjectName(QStringLiteral("inputBox"));
    // Must stay editable: ConsoleExecutor::consoleCommand empties the field with setCurrentText,
    // which on a fixed list would only select a matching item.
    inputBox->setEditable(true);
    inputBox->setFrame(true);
    inputBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    inputBox->setPlaceholderText(QStringLiteral("cmd"));
    formLayout->setWidget(2, QFormLayout::LabelRole, label_2);
    formLayout->setWidget(2, QFormLayout::FieldRole, inputBox);

    verticalLayout_7->addLayout(formLayout);
    verticalLayout_6->addWidget(widgetCommander);
}

} // namespace brantel::console
