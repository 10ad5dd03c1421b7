// The "Blockchain" page: the Veritome publishing account in the credentials document's
// "Blockchain" group. Every field writes its full text and saves at once; the private key is
// shown masked, stored protected by the document and never logged.
#include "GlobalSettingsDialog.h"

#include "CertificateSettings.h"
#include "DicVar.h"
#include "PageParts.h"
#include "SettingsStores.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace brantel::settings {

namespace {

// No Veritome service is built in: while these stay empty, publishing says that no server is set.
const char* const kDefaultPublishServer = "";
const char* const kDefaultPublishClient = "";

Vantorel::DicVar* blockchainGroup() {
    return credentialsDocument.getVar("Blockchain");
}

QString storedText(const char* key) {
    Vantorel::DicVar* group = blockchainGroup();
    return group->has(key) ? QString::fromUtf8(Vantorel::orEmpty(group->get(key)->getValue())) : QString();
}

} // namespace

QWidget* GlobalSettingsDialog::buildBlockchainPage() {
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("BlockchainPage"));
    blockchainForm = pageForm();
    page->setLayout(blockchainForm);

    struct Row {
        const char* label;
        const char* key;
        const char* defaultText; // set in memory when the stored text is empty; null: none
        bool secret = false;     // shown masked
    };
    const Row rows[] = {{"Publish Server", "server", kDefaultPublishServer},
                        {"Publish Client", "client", kDefaultPublishClient},
                        {"Account", "account", nullptr},
                        {"Private Key", "key", nullptr, true},
                        {"Amount", "amount", nullptr},
                        // The certificate manager's service, its key and its token.
                        {"Certificate Server", "certificate_server", nullptr},
                        {"Certificate API Key", "certificate_api_key", nullptr, true},
                        {"Certificate Token", "certificate_token", certificateTokenPlaceholder}};
    QList<QPair<const char*, QLineEdit*>> fields;
    for (const Row& row : rows) {
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("Blockchain_%1").arg(QLatin1String(row.key)));
        field->setFont(QFont(QStringLiteral("Arial"), 14));
        if (row.secret)
            field->setEchoMode(QLineEdit::Password);
        blockchainForm->addRow(rowLabel(tr(row.label), page, fields.isEmpty() ? labelWidth : 0), field);
        if (row.defaultText && storedText(row.key).isEmpty())
            blockchainGroup()->get(row.key)->setString(row.defaultText);
        field->setText(storedText(row.key));
        fields.emplaceBack(row.key, field);
    }
    auto* publishBox = new QCheckBox(tr("Publish Commits on Push"), page);
    publishBox->setObjectName(QStringLiteral("Blockchain_enabled"));
    publishBox->setFont(QFont(QStringLiteral("Arial"), 14));
    publishBox->setChecked(storedText("enabled") == QLatin1String("true"));
    blockchainForm->addRow(QString(), publishBox);
    applyFormStyleSheet(blockchainForm);

    // Connected after loading, which saves nothing: defaults reach the file with the next save.
    for (const auto& [key, field] : std::as_const(fields))
        connect(field, &QLineEdit::textChanged, this, [this, key = key](const QString& text) {
            blockchainGroup()->get(key)->setString(text.toUtf8().constData());
            save(credentialsDocument);
        });
    connect(publishBox, &QCheckBox::toggled, this, [this](bool on) {
        blockchainGroup()->get("enabled")->setString(on ? "true" : "false");
        save(credentialsDocument);
    });
    return page;
}

} // namespace brantel::settings
