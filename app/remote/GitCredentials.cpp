#include "GitCredentials.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppData.h"
#include "Prompts.h"
#include "SecretFields.h"

namespace brantel::remote {

namespace {

QString childText(Vantorel::DicDocument& document, const char* group, const char* key) {
    if (!document.has(group))
        return QString();
    Vantorel::DicVar* node = document.getVar(group);
    if (!node->has(key))
        return QString();
    const Vantorel::Str& value = node->get(key)->getValue();
    const QString text = QString::fromUtf8(value.c_str() ? value.c_str() : "");
    return text == QLatin1String("(null)") ? QString() : text;
}

} // namespace

GitCredentials::GitCredentials(bool onboarding, QWidget* parent)
    : QDialog(parent), onboardingMode(onboarding) {
    setObjectName(QStringLiteral("GitCredentials"));
    setWindowTitle(tr("Credentials"));
    useCredentialsProtection(settings);
    settings.load(appDataFolder() + "credentials.json");

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("lineEditName"));
    email = new QLineEdit(this);
    email->setObjectName(QStringLiteral("lineEditEmail"));
    form->addRow(tr("Name:"), name);
    form->addRow(tr("E-mail:"), email);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout();
    okButton = new QPushButton(onboarding ? tr("Start Using Brantel") : tr("OK"), this);
    cancelButton = new QPushButton(onboarding ? tr("Skip for Now") : tr("Cancel"), this);
    if (onboarding) {
        okButton->setMinimumSize(260, 58);
        cancelButton->setMinimumSize(220, 58);
    } else {
        okButton->setMinimumSize(190, 52);
        cancelButton->setMinimumSize(190, 52);
    }
    okButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &GitCredentials::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    fillFields();
}

void GitCredentials::fillFields() {
    name->setText(childText(settings, "Credentials", "name"));
    email->setText(childText(settings, "Credentials", "email"));
}

void GitCredentials::setEmail(const char* text) {
    email->setText(QString::fromUtf8(text ? text : ""));
}

void GitCredentials::setName(const char* text) {
    name->setText(QString::fromUtf8(text ? text : ""));
}

void GitCredentials::accept() {
    // Accepting promises the identity is kept: a file that cannot be written keeps the dialog
    // open with what was typed.
    if (!save()) {
        brantel::prompts().warning(this, QStringLiteral("Credentials"),
                                   QStringLiteral("Could not save %1credentials.json. Your entries are still in "
                                                  "this dialog.")
                                       .arg(QString::fromUtf8(appDataFolder().c_str())));
        return;
    }
    QDialog::accept();
}

bool GitCredentials::save() {
    Vantorel::DicVar* group = settings.getVar("Credentials");
    group->get("name")->setString(name->text().toUtf8().constData());
    group->get("email")->setString(email->text().toUtf8().constData());
    // Written to the application-data folder whatever path the copy was loaded from.
    return settings.write(appDataFolder() + "credentials.json");
}

} // namespace brantel::remote
