/*
 * Builds the widgets of the pull dialog and keeps plain pointers to them, so that other code can
 * fill the labels, the output text and the progress bar directly. The pointers are null until
 * setupUi has run, so it has to come before any use of them. The dialog owns the widgets through
 * Qt's parent links; the struct deletes nothing itself.
 */
#pragma once

#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

// The pull dialog's form, also shown by the Skellan pull progress window.
struct Ui_GitPullDialog {
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* label_command = nullptr;
    QTextEdit* textEdit = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* label_status = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("GitPullDialog"));
        dialog->resize(647, 424);
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        label = new QLabel(QStringLiteral("Git Pull"), dialog);
        label->setObjectName(QStringLiteral("label"));
        QFont font = label->font();
        font.setPointSize(21);
        font.setWeight(QFont::Bold);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(label);
        label_command = new QLabel(QStringLiteral("Command"), dialog);
        label_command->setObjectName(QStringLiteral("label_command"));
        verticalLayout->addWidget(label_command);
        textEdit = new QTextEdit(dialog);
        textEdit->setObjectName(QStringLiteral("textEdit"));
        textEdit->setFrameShape(QFrame::NoFrame);
        textEdit->setFrameShadow(QFrame::Plain);
        verticalLayout->addWidget(textEdit);
        progressBar = new QProgressBar(dialog);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        // The bar counts in thousandths: a value of 250 shows as 25 %.
        progressBar->setMaximum(1000);
        progressBar->setValue(0);
        verticalLayout->addWidget(progressBar);
        label_status = new QLabel(QStringLiteral("Status"), dialog);
        label_status->setObjectName(QStringLiteral("label_status"));
        verticalLayout->addWidget(label_status);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // The expanding spacer takes up the row's free width and so pushes the button to its end.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButton = new QPushButton(QStringLiteral("Close"), dialog);
        pushButton->setObjectName(QStringLiteral("pushButton"));
        // The button cannot be clicked until other code enables it.
        pushButton->setEnabled(false);
        pushButton->setAutoDefault(true);
        pushButton->setFlat(true);
        horizontalLayout->addWidget(pushButton);
        // The row was made without a parent; this call hands it, with its spacer, to the dialog's
        // layout.
        verticalLayout->addLayout(horizontalLayout);
        // Has to come last: it finds child widgets by object name, so one created or named later
        // would not be connected.
        QMetaObject::connectSlotsByName(dialog);
    }
};
