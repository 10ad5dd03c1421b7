#include "SshKeySelectDialog.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Log.h"
#include "Prompts.h"
#include "SSHKeyGenRemote.h"

namespace brantel::remote {

namespace {

QString buttonStyle(const QString& border, const QString& rgb)
{
    return QStringLiteral("QPushButton { border: 1px solid %1; background-color: rgba(%2, 27); color: white; "
                          "border-radius: 5px; }"
                          "QPushButton:hover { background-color: rgba(%2, 91); }"
                          "QPushButton:pressed { background-color: rgba(%2, 55); }")
        .arg(border, rgb);
}

QPushButton* sizedButton(const QString& text, const QString& style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumHeight(40);
    button->setFixedWidth(125);
    button->setStyleSheet(style);
    return button;
}

QString sshFolder()
{
    return QDir::homePath() + QStringLiteral("/.ssh/");
}

} // namespace

SshKeySelectDialog::SshKeySelectDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SshKeySelectDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("This repository is asking for an SSH key for authentication. Please select or generate a "
                       "default key to use. If you generate a new key, make sure the key is referenced and has "
                       "been added to the Git server."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    keys = new QComboBox(this);
    keys->setObjectName(QStringLiteral("comboBoxKeys"));
    const QString folder = sshFolder();
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.pub")}, QDir::Files, QDir::NoSort))
        keys->addItem(folder + name);
    layout->addWidget(keys);

    auto* tools = new QHBoxLayout();
    QPushButton* browseButton = sizedButton(QStringLiteral("Browse Key"),
                                            buttonStyle(QStringLiteral("#4062a5"), QStringLiteral("0, 170, 255")), this);
    QPushButton* generateButton = sizedButton(
        QStringLiteral("Generate Key"), buttonStyle(QStringLiteral("#4062a5"), QStringLiteral("16, 238, 195")), this);
    tools->addWidget(browseButton);
    tools->addWidget(generateButton);
    layout->addLayout(tools);
    layout->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("<i>To review full credentials, please see <b><span "
                                           "style='color:lightblue;'>Settings->Credentials</span></b>.</i>"),
                            this);
    hint->setAlignment(Qt::AlignRight);
    layout->addWidget(hint);

    auto* answers = new QHBoxLayout();
    QPushButton* ok = sizedButton(QStringLiteral("OK"), buttonStyle(QStringLiteral("green"), QStringLiteral("0, 255, 0")), this);
    ok->setObjectName(QStringLiteral("pushButtonOk"));
    QPushButton* cancel =
        sizedButton(QStringLiteral("Cancel"), buttonStyle(QStringLiteral("red"), QStringLiteral("255, 0, 0")), this);
    answers->addWidget(ok);
    answers->addWidget(cancel);
    layout->addLayout(answers);

    connect(browseButton, &QPushButton::clicked, this, &SshKeySelectDialog::browse);
    connect(generateButton, &QPushButton::clicked, this, &SshKeySelectDialog::generate);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString SshKeySelectDialog::selectedKey() const
{
    return keys->currentText();
}

void SshKeySelectDialog::generate()
{
    SSHKeyGenRemote generator(this);
    if (brantel::prompts().exec(&generator) != QDialog::Accepted)
        return;
    keys->addItem(generator.publicKeyPath);
    keys->setCurrentIndex(keys->count() - 1);
}

void SshKeySelectDialog::browse()
{
    const QString path = brantel::prompts().openFileName(nullptr, QStringLiteral("Select SSH Key"), sshFolder(),
                                                         QStringLiteral("SSH Keys (*.pub *.rsa *.ed25519)"));
    if (path.isEmpty())
        return;
    keys->addItem(path);
    keys->setCurrentIndex(keys->count() - 1);
}

} // namespace brantel::remote
