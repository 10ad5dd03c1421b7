/*
 * Builds the form for a new remote in code and hands back what was typed. The dialog checks and
 * stores nothing itself: OK accepts any content, and the caller reads the fields while the dialog
 * still exists. The branch and the default-remote choice have no accessor and are reached through
 * the public widget pointers.
 */
#include "AddRemoteDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace brantel::remote {

AddRemoteDialog::AddRemoteDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddRemoteDialog"));
    resize(759, 363);
    setWindowTitle(QStringLiteral("Add Remote"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto* intro = new QTextBrowser(this);
    intro->setObjectName(QStringLiteral("textBrowser"));
    intro->setHtml(QStringLiteral("<p style=\"font-size:12pt;\">Enter a remote name and the remote repository url</p>"));
    layout->addWidget(intro);

    // The grid starts without a parent; addLayout below hands it to the dialog's layout, which
    // then owns it.
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* nameLabel = new QLabel(QStringLiteral("Remote Name"), this);
    nameLabel->setObjectName(QStringLiteral("label"));
    lineEditName = new QLineEdit(this);
    lineEditName->setObjectName(QStringLiteral("lineEditName"));
    auto* urlLabel = new QLabel(QStringLiteral("Remote Url"), this);
    urlLabel->setObjectName(QStringLiteral("label_2"));
    lineEditUrl = new QLineEdit(this);
    lineEditUrl->setObjectName(QStringLiteral("lineEditUrl"));
    // One column, with each label in the row above its field.
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(lineEditName, 1, 0);
    grid->addWidget(urlLabel, 2, 0);
    grid->addWidget(lineEditUrl, 3, 0);
    layout->addLayout(grid);

    auto* branchLabel = new QLabel(QStringLiteral("Remote Branch"), this);
    branchLabel->setObjectName(QStringLiteral("label_3"));
    layout->addWidget(branchLabel);
    comboBox = new QComboBox(this);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    // Editable, so a branch outside the three suggestions can be typed. The first one added,
    // "main", is the preselected text.
    comboBox->setEditable(true);
    comboBox->addItems({QStringLiteral("main"), QStringLiteral("master"), QStringLiteral("dev")});
    layout->addWidget(comboBox);
    checkBox = new QCheckBox(QStringLiteral("Use as default remote"), this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    layout->addWidget(checkBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    // No check sits between OK and accept, so an empty name or URL reaches the caller and has to
    // be handled there.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AddRemoteDialog::setRemoteName(const QString& name)
{
    // Prefills the name; the user can still change it before OK.
    lineEditName->setText(name);
}

QString AddRemoteDialog::remoteName() const
{
    // The text exactly as typed, with surrounding blanks kept.
    return lineEditName->text();
}

QString AddRemoteDialog::remoteUrl() const
{
    return lineEditUrl->text();
}

} // namespace brantel::remote
