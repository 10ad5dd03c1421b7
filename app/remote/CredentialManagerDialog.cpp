#include "CredentialManagerDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "SettingsStores.h"

namespace brantel::remote {

namespace {

QString valueText(Vantorel::DicVar* node, const char* key) {
    if (!node->has(key))
        return QString();
    const Vantorel::Str& value = node->get(key)->getValue();
    return QString::fromUtf8(value.c_str() ? value.c_str() : "");
}

QTableWidget* makeTable(QWidget* parent, const QStringList& headers) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

} // namespace

CredentialManagerDialog::CredentialManagerDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CredentialManagerDialog"));
    setWindowTitle(tr("Credential Manager"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("SSH Keys"), this));
    sshKeys = makeTable(this, {tr("Repo Name"), tr("Remote"), tr("Repo Path"), tr("Key")});
    layout->addWidget(sshKeys, 1);
    layout->addWidget(new QLabel(tr("HTTPS Credentials"), this));
    https = makeTable(this, {tr("Repo Name"), tr("Remote"), tr("Repo Path"), tr("Username"), tr("Password")});
    layout->addWidget(https, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    loadTables();
}

void CredentialManagerDialog::loadTables() {
    const struct {
        const char* group;
        QTableWidget* table;
        QList<const char*> keys;
    } sections[] = {
        {"ssh_keys", sshKeys, {"repo_name", "remote", "repo_path", "key"}},
        {"http_credentials", https, {"repo_name", "remote", "repo_path", "username", "password"}}};
    for (const auto& section : sections) {
        if (!credentialsManagerDocument.has(section.group))
            continue;
        Vantorel::DicVar* group = credentialsManagerDocument.getVar(section.group);
        for (int i = 0; i < group->getChildCount(); ++i) {
            Vantorel::DicVar* entry = group->getElement(i);
            const int row = section.table->rowCount();
            section.table->insertRow(row);
            for (int column = 0; column < section.keys.size(); ++column) {
                QString text = valueText(entry, section.keys[column]);
                // A password is shown masked, never in the clear.
                if (qstrcmp(section.keys[column], "password") == 0)
                    text = QString(text.size(), QChar(0x2022));
                section.table->setItem(row, column, new QTableWidgetItem(text));
            }
        }
    }
}

} // namespace brantel::remote
