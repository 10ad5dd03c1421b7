#include "GitLabSetupDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "HostingIntegrations.h"
#include "SettingsStores.h"

namespace brantel::hosting {

namespace {

QString textOf(DicDocument& document, const QString& group, const char* key) {
    const QByteArray name = group.toUtf8();
    if (!document.has(name.constData()))
        return QString();
    Vantorel::DicVar* node = document.getVar(name.constData());
    if (!node->has(key))
        return QString();
    const Str& value = node->get(key)->getValue();
    return QString::fromUtf8(value.c_str() ? value.c_str() : "");
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("min-width: 80px; border: 1px solid green; padding: 4px;"));
    return button;
}

QWidget* buttonRow(QWidget* parent, const QList<QPushButton*>& buttons) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : buttons)
        layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

} // namespace

QString GitLabSetupDialog::serviceLabel(const QString& service) {
    return hostingServiceLabel(service);
}

GitLabSetupDialog::GitLabSetupDialog(QWidget* parent, const QString& service)
    : QDialog(parent), serviceKey(service.isEmpty() ? QStringLiteral("gitlab") : service) {
    setObjectName(QStringLiteral("GitLabSetupDialog"));
    const QString label = serviceLabel(serviceKey);
    setWindowTitle(label + QStringLiteral(" Setup"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(label + QStringLiteral(" Setup"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    layout->addWidget(title);

    const bool skellan = serviceKey == QLatin1String("skellan");
    const bool gitlab = serviceKey == QLatin1String("gitlab");
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight);
    server = new QLineEdit(this);
    server->setText(skellan ? textOf(serversDocument, serviceKey, "server_url")
                            : textOf(integrationsDocument, serviceKey, "server_url"));
    form->addRow(tr("Server Url:"), server);
    if (skellan) {
        passphrase = new QLineEdit(this);
        passphrase->setEchoMode(QLineEdit::Password);
        passphrase->setText(textOf(serversDocument, serviceKey, "passphrase"));
        form->addRow(tr("Passphrase:"), passphrase);
    }
    token = new QLineEdit(this);
    token->setEchoMode(QLineEdit::Password);
    token->setText(textOf(integrationsDocument, serviceKey, "api_key"));
    form->addRow(tr("Access Token:"), token);
    form->addRow(QString(), buttonRow(this, {makeButton(tr("Authenticate"), this)}));
    sshKey = new QLineEdit(this);
    sshKey->setText(textOf(integrationsDocument, serviceKey, "ssh_key_path"));
    form->addRow(tr("SSH Key:"), sshKey);
    form->addRow(QString(), buttonRow(this, {makeButton(tr("Generate"), this), makeButton(tr("Upload"), this),
                                             makeButton(tr("Verify"), this)}));
    if (gitlab) {
        group = new QLineEdit(this);
        form->addRow(tr("New Group Name:"), group);
        form->addRow(QString(), buttonRow(this, {makeButton(tr("Create Group"), this),
                                                 makeButton(tr("List Groups"), this)}));
    }
    project = new QLineEdit(this);
    form->addRow(tr("New Project Name:"), project);
    form->addRow(QString(), buttonRow(this, {makeButton(tr("Create Project"), this),
                                             makeButton(tr("List Projects"), this)}));
    layout->addLayout(form);

    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setStyleSheet(QStringLiteral(
        "font-family: 'Courier New'; font-size: 14px; color: #4CAF50; background-color: #000000;"));
    layout->addWidget(log, 1);

    // textEdited, not textChanged: texts set by the program are not stored.
    for (QLineEdit* field : {server, token, sshKey})
        connect(field, &QLineEdit::textEdited, this, &GitLabSetupDialog::onInputChanged);
    if (passphrase)
        connect(passphrase, &QLineEdit::textChanged, this, [this](const QString& text) {
            serversDocument.getVar("skellan")->get("passphrase")->setString(text.toUtf8().constData());
            serversDocument.save();
        });
}

void GitLabSetupDialog::onInputChanged() {
    const QByteArray name = serviceKey.toUtf8();
    Vantorel::DicVar* node = integrationsDocument.getVar(name.constData());
    node->get("server_url")->setString(server->text().toUtf8().constData());
    node->get("api_key")->setString(token->text().toUtf8().constData());
    node->get("ssh_key_path")->setString(sshKey->text().toUtf8().constData());
    integrationsDocument.save();
}

} // namespace brantel::hosting
