// The AI page's OpenAI account row: the combo only shows the store (OpenAiAccounts.h), and every
// handler writes through and saves before it returns, so the combo's choice and the active
// account agree after each one.
#include "GlobalSettingsDialog.h"

#include "OpenAiAccounts.h"
#include "Prompts.h"
#include "SettingHelpers.h"
#include "SettingsStores.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace brantel::settings {

namespace {

QString accountItemText(const QString& name, const QString& key) {
    return QStringLiteral("%1  (%2)").arg(name, key.trimmed().isEmpty() ? QStringLiteral("no key") : QStringLiteral("key saved"));
}

} // namespace

void GlobalSettingsDialog::refreshOpenAiAccountCombo(const QString& id) {
    const QString wanted = id.trimmed().isEmpty() ? activeOpenAiAccountId() : id.trimmed();
    const QList<OpenAiAccount> accounts = loadOpenAiAccounts(*settingsWriter);
    const QSignalBlocker blocker(openAiAccountCombo);
    openAiAccountCombo->clear();
    for (const OpenAiAccount& account : accounts)
        openAiAccountCombo->addItem(accountItemText(account.name, account.key), account.id);
    const int index = openAiAccountCombo->findData(wanted);
    if (index >= 0)
        openAiAccountCombo->setCurrentIndex(index);
    else if (openAiAccountCombo->count() > 0)
        openAiAccountCombo->setCurrentIndex(0);
}

void GlobalSettingsDialog::selectOpenAiAccount(const QString& id) {
    const OpenAiAccount account = findOpenAiAccount(id, *settingsWriter);
    if (account.id.trimmed().isEmpty())
        return;
    activateOpenAiAccount(account, *settingsWriter);
    {
        const QSignalBlocker blocker(openAiKeyEdit);
        openAiKeyEdit->setText(account.key);
    }
    selectOpenAiModel(account.model);
}

void GlobalSettingsDialog::addOpenAiAccount() {
    const QString proposal = tr("OpenAI Account %1").arg(loadOpenAiAccounts(*settingsWriter).size() + 1);
    bool ok = false;
    const QString input = prompts().text(this, tr("Add OpenAI Account"), tr("Account name:"), QLineEdit::Normal, proposal, &ok);
    if (!ok)
        return;
    OpenAiAccount account;
    account.id = newOpenAiAccountId();
    account.name = input.trimmed().isEmpty() ? proposal : input.trimmed();
    account.model = openAiModelCombo->currentData().toString().trimmed();
    writeOpenAiAccount(account);
    activateOpenAiAccount(account, *settingsWriter);
    refreshOpenAiAccountCombo(account.id);
    selectOpenAiAccount(account.id);
}

void GlobalSettingsDialog::renameOpenAiAccount() {
    const QString id = openAiAccountCombo->currentData().toString().trimmed();
    if (id.isEmpty())
        return;
    OpenAiAccount account = findOpenAiAccount(id, *settingsWriter);
    bool ok = false;
    const QString input =
        prompts().text(this, tr("Rename OpenAI Account"), tr("Account name:"), QLineEdit::Normal, account.name, &ok);
    if (!ok || input.trimmed().isEmpty())
        return;
    account.name = input.trimmed();
    writeOpenAiAccount(account);
    save(credentialsDocument);
    refreshOpenAiAccountCombo(id);
}

void GlobalSettingsDialog::removeOpenAiAccount() {
    const QString id = openAiAccountCombo->currentData().toString().trimmed();
    if (id.isEmpty())
        return;
    const OpenAiAccount account = findOpenAiAccount(id, *settingsWriter);
    const QString text = tr("Remove \"%1\" from this desktop profile?\n\nThe active OpenAI key will be cleared if this is the "
                            "last account.")
                             .arg(account.name);
    if (prompts().question(this, tr("Remove OpenAI Account"), text, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    removeOpenAiAccountEntry(id);
    QString next = firstOpenAiAccountId();
    if (next.isEmpty()) {
        next = QStringLiteral("default");
        writeOpenAiAccount({next, QStringLiteral("Default OpenAI"), QString(), QString()});
    }
    activateOpenAiAccount(findOpenAiAccount(next, *settingsWriter), *settingsWriter);
    refreshOpenAiAccountCombo(next);
    selectOpenAiAccount(next);
}

void GlobalSettingsDialog::onOpenAiKeyEdited(const QString& text) {
    const QString key = text.trimmed();
    aiSettingsGroup()->get("openai_key")->setString(key.toUtf8().constData());
    const QString id = openAiAccountCombo->currentData().toString().trimmed();
    if (!id.isEmpty()) {
        OpenAiAccount account = findOpenAiAccount(id, *settingsWriter);
        account.key = key;
        writeOpenAiAccount(account);
        const int index = openAiAccountCombo->findData(id);
        if (index >= 0) {
            const QSignalBlocker blocker(openAiAccountCombo);
            openAiAccountCombo->setItemText(index, accountItemText(account.name, key));
        }
    }
    save(credentialsDocument);
}

} // namespace brantel::settings
