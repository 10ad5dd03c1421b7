#include "SlackIntegrationDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace brantel::collab {

namespace {

QPushButton* styledButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("min-width: 80px; border: 1px solid green; padding: 4px;"));
    return button;
}

} // namespace

SlackIntegrationDialog::SlackIntegrationDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SlackIntegrationDialog"));
    setWindowTitle(tr("Slack Integration"));

    auto* left = new QVBoxLayout();
    hooks = new QListWidget(this);
    hooks->setObjectName(QStringLiteral("slackWebhookList"));
    left->addWidget(hooks);
    auto* listButtons = new QHBoxLayout();
    auto* add = new QPushButton(QStringLiteral("+"), this);
    auto* remove = new QPushButton(QStringLiteral("-"), this);
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    left->addLayout(listButtons);

    auto* right = new QVBoxLayout();
    auto* form = new QFormLayout();
    auto lineEdit = [this](const char* name) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    form->addRow(tr("Hook Name:"), lineEdit("slackHookName"));
    form->addRow(tr("Webhook URL:"), lineEdit("slackWebhookUrl"));
    form->addRow(tr("Slack Channel:"), lineEdit("slackChannel"));
    auto* events = new QComboBox(this);
    events->addItems({tr("Security analysis completion"), tr("Code review analysis")});
    form->addRow(tr("Event Triggers:"), events);
    form->addRow(tr("Repository Limit:"), lineEdit("slackRepositoryLimit"));
    form->addRow(tr("Branch Limit:"), lineEdit("slackBranchLimit"));
    auto* messageType = new QComboBox(this);
    messageType->addItems({tr("Summary"), tr("Detailed"), tr("Custom Template")});
    form->addRow(tr("Message Type:"), messageType);
    QLineEdit* apiToken = lineEdit("slackApiToken");
    apiToken->setEchoMode(QLineEdit::Password);
    form->addRow(tr("API Token:"), apiToken);
    form->addRow(tr("User ID:"), lineEdit("slackUserId"));
    form->addRow(QString(), new QCheckBox(tr("Enable Webhook"), this));
    auto* testButton = styledButton(tr("Test Webhook"), this);
    auto* validateButton = styledButton(tr("Validate API Token"), this);
    auto* pair = new QHBoxLayout();
    pair->addWidget(testButton);
    pair->addWidget(validateButton);
    form->addRow(pair);
    auto* save = styledButton(tr("Save"), this);
    form->addRow(QString(), save);
    right->addLayout(form);
    log = new QTextEdit(this);
    log->setReadOnly(true);
    log->setStyleSheet(QStringLiteral(
        "font-family: 'Courier New'; font-size: 14px; color: #4CAF50; background-color: #000000;"));
    right->addWidget(log);

    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addLayout(right, 2);

    connect(add, &QPushButton::clicked, this, &SlackIntegrationDialog::addWebhook);
    connect(remove, &QPushButton::clicked, this, &SlackIntegrationDialog::removeWebhook);
    connect(testButton, &QPushButton::clicked, this, &SlackIntegrationDialog::testWebhook);
    connect(validateButton, &QPushButton::clicked, this, &SlackIntegrationDialog::validateApiToken);
    connect(save, &QPushButton::clicked, this, &SlackIntegrationDialog::saveHook);
}

void SlackIntegrationDialog::addWebhook() {
    hooks->addItem(tr("New Webhook"));
}

void SlackIntegrationDialog::removeWebhook() {
    delete hooks->takeItem(hooks->currentRow());
}

void SlackIntegrationDialog::testWebhook() {
    log->append(tr("Testing webhook..."));
}

void SlackIntegrationDialog::validateApiToken() {
    log->append(tr("Validating API token..."));
}

void SlackIntegrationDialog::saveHook() {
    log->append(tr("Saving hook..."));
}

} // namespace brantel::collab
