#pragma once

#include <QList>
#include <QString>

namespace Vantorel {
class DicVar;
}

// The OpenAI accounts of credentials.json: "OpenAIAccounts" holds one entry per account (name,
// key, model_name) named by its id, and the "AI" group mirrors the active one
// (openai_active_account, openai_key, openai_model_name), which is all the rest of the program
// reads. The keys are secrets: the credentials document keeps them protected in the file, and
// nothing here logs one. GUI thread only.
namespace brantel::settings {

class SettingsWriter;

struct OpenAiAccount {
    QString id;
    QString name;
    QString key;
    QString model; // empty: the default model
};

// Every account in store order, never empty: without a valid one the "AI" group's key and the
// current OpenAI model become the account "default" (saved).
QList<OpenAiAccount> loadOpenAiAccounts(SettingsWriter& writer);
OpenAiAccount readOpenAiAccount(const Vantorel::DicVar& entry);
// Writes the record into its entry (created when missing) without saving; a blank id is ignored.
void writeOpenAiAccount(const OpenAiAccount& account);
// The account of exactly that id, else the first one.
OpenAiAccount findOpenAiAccount(const QString& id, SettingsWriter& writer);
// "AI"/"openai_active_account", or "default".
QString activeOpenAiAccountId();
// Writes the record, makes it active, mirrors its key and model into "AI" and saves.
void activateOpenAiAccount(const OpenAiAccount& account, SettingsWriter& writer);
// "openai_" and 12 lower-case hexadecimal digits of a fresh random UUID.
QString newOpenAiAccountId();
// The id of the first remaining entry whose name is not blank; empty without one.
QString firstOpenAiAccountId();
// Removes the account's entry (not saved).
void removeOpenAiAccountEntry(const QString& id);

// The chosen model of the "AI" group: "openai_model_name" (or "claude_model_name"), else
// "model_name" when "ai_model" names that provider, else empty; blanks and "(null)" count as
// missing.
QString storedOpenAiModelName();
QString storedClaudeModelName();

} // namespace brantel::settings
