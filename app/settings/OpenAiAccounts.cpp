/*
 * Reads, writes and activates OpenAI accounts directly in the credentials document, keeping no
 * copy of its own between calls. loadOpenAiAccounts builds its list through readOpenAiAccount and
 * writes a first account when it finds none, so findOpenAiAccount, which calls it, can also change
 * and save the document. activateOpenAiAccount writes the entry and then copies it to the "AI"
 * group. writeOpenAiAccount and removeOpenAiAccountEntry touch just the entry and leave saving to
 * their caller.
 */
#include "OpenAiAccounts.h"

#include "DicVar.h"
#include "SettingHelpers.h"
#include "SettingsStores.h"
#include "SettingsWriter.h"
#include "StrText.h"

#include <QUuid>

namespace brantel::settings {

namespace {

Vantorel::DicVar* accountsGroup() {
    return credentialsDocument.getVar("OpenAIAccounts");
}

void storeText(Vantorel::DicVar* group, const char* key, const QString& text) {
    group->get(key)->setString(text.toUtf8().constData());
}

// "model_name" is shared between providers, so it counts only while "ai_model" is exactly this
// provider. With "ai_model" set to "Claude" and no specific keys stored, the Claude lookup returns
// "model_name" and the OpenAI lookup returns an empty string.
QString storedModelName(const char* key, const char* provider) {
    Vantorel::DicVar* ai = aiSettingsGroup();
    const QString chosen = readSettingText(ai, key);
    if (!chosen.isEmpty())
        return chosen;
    if (readSettingText(ai, "ai_model") == QLatin1String(provider))
        return readSettingText(ai, "model_name");
    return QString();
}

} // namespace

OpenAiAccount readOpenAiAccount(const Vantorel::DicVar& entry) {
    // readSettingText looks children up, which the tree does not do on a const node.
    auto* node = const_cast<Vantorel::DicVar*>(&entry);
    OpenAiAccount account;
    account.id = toQString(entry.getName()).trimmed();
    account.name = readSettingText(node, "name");
    account.key = readSettingText(node, "key");
    account.model = readSettingText(node, "model_name");
    if (account.name.isEmpty())
        account.name = account.id == QLatin1String("default") ? QStringLiteral("Default OpenAI") : QStringLiteral("OpenAI Account");
    return account;
}

QList<OpenAiAccount> loadOpenAiAccounts(SettingsWriter& writer) {
    QList<OpenAiAccount> accounts;
    for (const Vantorel::DicVar& entry : accountsGroup()->getChildren()) {
        const OpenAiAccount account = readOpenAiAccount(entry);
        // An entry whose name is blank has no usable id and is skipped; if no other entry exists,
        // the default account is created below.
        if (!account.id.isEmpty())
            accounts << account;
    }
    if (!accounts.isEmpty())
        return accounts;
    const OpenAiAccount first{QStringLiteral("default"), QStringLiteral("Default OpenAI"),
                              readSettingText(aiSettingsGroup(), "openai_key"), storedOpenAiModelName()};
    writeOpenAiAccount(first);
    storeText(aiSettingsGroup(), "openai_active_account", first.id);
    writer.save(credentialsDocument);
    return {first};
}

void writeOpenAiAccount(const OpenAiAccount& account) {
    const QString id = account.id.trimmed();
    if (id.isEmpty())
        return;
    Vantorel::DicVar* entry = accountsGroup()->get(id.toUtf8().constData());
    const QString name = account.name.trimmed();
    storeText(entry, "name", name.isEmpty() ? QStringLiteral("OpenAI Account") : name);
    storeText(entry, "key", account.key.trimmed());
    // A blank model removes the member instead of storing an empty one, so an earlier choice does
    // not survive the change.
    if (account.model.trimmed().isEmpty())
        entry->remove(Vantorel::Str("model_name"));
    else
        storeText(entry, "model_name", account.model.trimmed());
}

OpenAiAccount findOpenAiAccount(const QString& id, SettingsWriter& writer) {
    const QList<OpenAiAccount> accounts = loadOpenAiAccounts(writer);
    for (const OpenAiAccount& account : accounts)
        if (account.id == id)
            return account;
    // loadOpenAiAccounts returns at least one account, so an unknown id ends at the first in store
    // order; the empty account is only a guard.
    return accounts.isEmpty() ? OpenAiAccount() : accounts.first();
}

QString activeOpenAiAccountId() {
    const QString id = readSettingText(aiSettingsGroup(), "openai_active_account");
    return id.isEmpty() ? QStringLiteral("default") : id;
}

// The trimmed id is stored as the active one because writeOpenAiAccount names the entry by the
// same trimmed id. A blank id changes nothing and saves nothing.
void activateOpenAiAccount(const OpenAiAccount& account, SettingsWriter& writer) {
    const QString id = account.id.trimmed();
    if (id.isEmpty())
        return;
    writeOpenAiAccount(account);
    Vantorel::DicVar* ai = aiSettingsGroup();
    storeText(ai, "openai_active_account", id);
    storeText(ai, "openai_key", account.key.trimmed());
    if (account.model.trimmed().isEmpty())
        ai->remove(Vantorel::Str("openai_model_name"));
    else
        storeText(ai, "openai_model_name", account.model.trimmed());
    writer.save(credentialsDocument);
}

// Id128 gives 32 digits without hyphens, so a UUID starting 0f3c9a12-7b4e becomes
// "openai_0f3c9a127b4e". Existing ids are not consulted; uniqueness rests on the random digits.
QString newOpenAiAccountId() {
    return QStringLiteral("openai_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString firstOpenAiAccountId() {
    for (const Vantorel::DicVar& entry : accountsGroup()->getChildren()) {
        const QString id = toQString(entry.getName()).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

// The "AI" group is left alone: if this was the active account, its id and key stay mirrored there
// until another one is activated.
void removeOpenAiAccountEntry(const QString& id) {
    accountsGroup()->remove(toStr(id));
}

QString storedOpenAiModelName() {
    return storedModelName("openai_model_name", "OpenAI");
}

QString storedClaudeModelName() {
    return storedModelName("claude_model_name", "Claude");
}

} // namespace brantel::settings
