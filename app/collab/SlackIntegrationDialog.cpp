#include "SlackIntegrationDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brantel::collab {

SlackIntegrationDialog::SlackIntegrationDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SlackIntegrationDialog"));
    setWindowTitle(tr("Slack Integration"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    webhook = new QLineEdit(this);
    webhook->setObjectName(QStringLiteral("slackWebhookUrl"));
    form->addRow(tr("Webhook URL:"), webhook);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace brantel::collab
