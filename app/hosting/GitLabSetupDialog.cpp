#include "GitLabSetupDialog.h"

#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "HostingIntegrations.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "UrlText.h"

namespace brantel::hosting {

namespace {

constexpr int verificationDeadlineMs = 120000;

QString textOf(DicDocument& document, const QString& group, const char* key) {
    const QByteArray name = group.toUtf8();
    if (!document.has(name.constData()))
        return QString();
    Vantorel::DicVar* node = document.getVar(name.constData());
    if (!node->has(key))
        return QString();
    return brantel::toQString(node->get(key)->getValue());
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("min-width: 80px; border: 1px solid green; padding: 4px;"));
    return button;
}

QWidget* buttonRow(QWidget* parent, const QList<QPushButton*>& buttons, bool margins = false) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    if (!margins)
        layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : buttons)
        layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

} // namespace

QString expandHomePath(const QString& path) {
    return path.startsWith(QLatin1Char('~')) ? QDir::homePath() + path.mid(1) : path;
}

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
    server->setObjectName(QStringLiteral("hostingServerUrl"));
    const QString storedServer = textOf(integrationsDocument, serviceKey, "server_url");
    server->setText(skellan || storedServer.isEmpty() ? defaultServerAddress(serviceKey) : storedServer);
    form->addRow(tr("Server Url:"), server);
    if (skellan) {
        passphrase = new QLineEdit(this);
        passphrase->setEchoMode(QLineEdit::Password);
        passphrase->setText(textOf(serversDocument, serviceKey, "passphrase"));
        form->addRow(tr("Passphrase:"), passphrase);
    }
    token = new QLineEdit(this);
    token->setObjectName(QStringLiteral("hostingAccessToken"));
    token->setEchoMode(QLineEdit::Password);
    token->setText(textOf(integrationsDocument, serviceKey, "api_key"));
    form->addRow(tr("Access Token:"), token);
    QPushButton* authenticateButton = makeButton(tr("Authenticate"), this);
    form->addRow(QString(), buttonRow(this, {authenticateButton}));
    sshKey = new QLineEdit(this);
    sshKey->setObjectName(QStringLiteral("hostingSshKey"));
    QString keyPath = textOf(integrationsDocument, serviceKey, "ssh_key_path");
    if (keyPath.isEmpty()) {
        keyPath = credentialText("ssh_key");
        const QByteArray name = serviceKey.toUtf8();
        integrationsDocument.getVar(name.constData())->get("ssh_key_path")->setString(keyPath.toUtf8().constData());
        integrationsDocument.save();
    }
    sshKey->setText(keyPath);
    form->addRow(tr("SSH Key:"), sshKey);
    QPushButton* generateButton = makeButton(tr("Generate"), this);
    QPushButton* uploadButton = makeButton(tr("Upload"), this);
    QPushButton* verifyButton = makeButton(tr("Verify"), this);
    form->addRow(QString(), buttonRow(this, {generateButton, uploadButton, verifyButton}, true));
    if (gitlab) {
        group = new QLineEdit(this);
        group->setObjectName(QStringLiteral("hostingGroupName"));
        form->addRow(tr("New Group Name:"), group);
        QPushButton* createGroupButton = makeButton(tr("Create Group"), this);
        QPushButton* listGroupsButton = makeButton(tr("List Groups"), this);
        form->addRow(QString(), buttonRow(this, {createGroupButton, listGroupsButton}));
        connect(createGroupButton, &QPushButton::clicked, this, &GitLabSetupDialog::createGroup);
        connect(listGroupsButton, &QPushButton::clicked, this, &GitLabSetupDialog::listGroups);
    }
    project = new QLineEdit(this);
    project->setObjectName(QStringLiteral("hostingProjectName"));
    form->addRow(tr("New Project Name:"), project);
    QPushButton* createProjectButton = makeButton(tr("Create Project"), this);
    QPushButton* listProjectsButton = makeButton(tr("List Projects"), this);
    form->addRow(QString(), buttonRow(this, {createProjectButton, listProjectsButton}));
    layout->addLayout(form);

    log = new QPlainTextEdit(this);
    log->setObjectName(QStringLiteral("hostingLog"));
    log->setReadOnly(true);
    log->setStyleSheet(QStringLiteral(
        "font-family: 'Courier New'; font-size: 14px; color: #4CAF50; background-color: #000000;"));
    layout->addWidget(log, 1);

    connect(authenticateButton, &QPushButton::clicked, this, &GitLabSetupDialog::authenticate);
    connect(generateButton, &QPushButton::clicked, this, &GitLabSetupDialog::generateSSHKey);
    connect(uploadButton, &QPushButton::clicked, this, &GitLabSetupDialog::uploadSSHKey);
    connect(verifyButton, &QPushButton::clicked, this, &GitLabSetupDialog::verifySSHKey);
    connect(createProjectButton, &QPushButton::clicked, this, &GitLabSetupDialog::createProject);
    connect(listProjectsButton, &QPushButton::clicked, this, &GitLabSetupDialog::listProjects);
    // textEdited, not textChanged: texts set by the program are not stored.
    for (QLineEdit* field : {server, token, sshKey})
        connect(field, &QLineEdit::textEdited, this, &GitLabSetupDialog::onInputChanged);
    if (passphrase)
        connect(passphrase, &QLineEdit::textChanged, this, [](const QString& text) {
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

void GitLabSetupDialog::append(const QString& line) {
    // Lines name the typed server address, replies' error texts and bodies: none shows user-info.
    log->appendPlainText(withoutUrlUserInfo(line));
}

QString GitLabSetupDialog::endpoint(const char* name) const {
    return hostingEndpoint(QString::fromLatin1(name));
}

bool GitLabSetupDialog::mayCarryToken(const QUrl& url) {
    if (url.isValid() && !url.host().isEmpty() && keyMayTravelTo(url))
        return true;
    append(tr("Error: Not sent: a token goes only over https or to this machine, not to \"%1\".")
               .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    return false;
}

QNetworkAccessManager* GitLabSetupDialog::newManager() {
    return new QNetworkAccessManager(this);
}

QNetworkReply* GitLabSetupDialog::send(const QByteArray& method, const QUrl& url, const QString& authorization,
                                       const QByteArray& body, bool listing) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!authorization.isNull())
        request.setRawHeader("Authorization", authorization.toUtf8());
    keepRedirectsOnOrigin(request);
    QNetworkAccessManager* manager = newManager();
    QNetworkReply* reply = method == "GET" ? manager->get(request) : manager->post(request, body);
    if (listing)
        connect(reply, &QNetworkReply::finished, manager, &QObject::deleteLater);
    return reply;
}

void GitLabSetupDialog::waitFor(QNetworkReply* reply) {
    if (reply->isFinished())
        return;
    // A service that never answers must not hold the dialog for ever.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(verificationDeadlineMs);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace brantel::hosting
