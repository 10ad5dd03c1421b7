// The AI page's connection test and model lists: the page's fields go to the provider through
// ProviderConnection, and what comes back lands in the status line, a box and the model combos.
#include "GlobalSettingsDialog.h"

#include "OpenAiAccounts.h"
#include "Prompts.h"
#include "ProviderConnection.h"
#include "SettingHelpers.h"
#include "SettingsStores.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace brantel::settings {

namespace {

// A status below 1 means there is no HTTP code to show, so 0 reads "n/a" and 401 reads "401".
QString httpText(int status) {
    return status < 1 ? QStringLiteral("n/a") : QString::number(status);
}

// Selects the entry of the id in a model combo without storing it: the default entry for an
// empty id or the vendor's default, else the id's entry, appended when missing.
void selectModelQuietly(QComboBox* combo, const QString& id, const char* defaultId) {
    // Both addItem and setCurrentIndex can change the current index. Without the blocker the
    // combo's listeners would take this for a choice by the user.
    const QSignalBlocker blocker(combo);
    int index = 0;
    // Row 0 must be the default entry. With the default "claude-sonnet-4-6", that id selects row 0
    // even if the combo also lists it as an entry of its own.
    if (!id.isEmpty() && id != QLatin1String(defaultId)) {
        index = combo->findData(id);
        if (index < 0) {
            combo->addItem(id, id);
            index = combo->findData(id);
        }
        index = std::max(index, 0);
    }
    combo->setCurrentIndex(index);
}

// The default entry carries an empty id, so choosing it removes the key instead of storing an
// empty name. This changes the group in memory only; the callers save the document.
void storeModelChoice(const QComboBox* combo, const char* key) {
    const QString id = combo->currentData().toString().trimmed();
    if (id.isEmpty())
        aiSettingsGroup()->remove(Vantorel::Str(key));
    else
        aiSettingsGroup()->get(key)->setString(id.toUtf8().constData());
}

} // namespace

// The default id here must stay the same as the one listModels writes into the "Default (...)"
// label, or the label names one model while another id maps to row 0.
void GlobalSettingsDialog::selectOpenAiModel(const QString& id) {
    selectModelQuietly(openAiModelCombo, id, "gpt-5.2-chat-latest");
}

void GlobalSettingsDialog::selectClaudeModel(const QString& id) {
    selectModelQuietly(claudeModelCombo, id, "claude-sonnet-4-6");
}

// The choice is kept in two places: the AI settings group and, if an account is selected, that
// account. Both are updated before the single save. For the default entry the account's model
// becomes empty.
void GlobalSettingsDialog::storeOpenAiModelChoice() {
    storeModelChoice(openAiModelCombo, "openai_model_name");
    const QString accountId = openAiAccountCombo->currentData().toString().trimmed();
    if (!accountId.isEmpty()) {
        // This is a local copy, so the new model reaches the account only through
        // writeOpenAiAccount.
        OpenAiAccount account = findOpenAiAccount(accountId, *settingsWriter);
        account.model = openAiModelCombo->currentData().toString().trimmed();
        writeOpenAiAccount(account);
    }
    save(credentialsDocument);
}

void GlobalSettingsDialog::storeClaudeModelChoice() {
    storeModelChoice(claudeModelCombo, "claude_model_name");
    save(credentialsDocument);
}

// Tests what the fields hold now, not what is stored. A provider other than the three named ones
// leaves address, key and model empty and relies on providerTestRefusal to stop it.
void GlobalSettingsDialog::testAiProvider() {
    ProviderTestInput input;
    input.provider = providerCombo->currentText().trimmed();
    const bool llama = input.provider == QLatin1String("Llama Server");
    const bool openAi = input.provider == QLatin1String("OpenAI");
    const bool claude = input.provider == QLatin1String("Claude");
    if (llama) {
        input.address = localAddressEdit->text();
        input.model = modelNameEdit->text();
    } else if (openAi || claude) {
        input.key = (openAi ? openAiKeyEdit : claudeKeyEdit)->text();
        // Empty when the default entry is selected, since that entry holds no id.
        input.model = (openAi ? openAiModelCombo : claudeModelCombo)->currentData().toString();
    }
    // Checked before the button and the status line are touched, so the early return has nothing
    // to restore.
    const QString refusal = providerTestRefusal(input);
    if (!refusal.isEmpty()) {
        if (llama || openAi || claude)
            prompts().warning(this, providerTestTitle(input.provider), refusal);
        else
            prompts().information(this, tr("AI Test"), refusal);
        return;
    }
    const QString name = providerDisplayName(input.provider);
    const QString title = providerTestTitle(input.provider);
    // The button stays disabled until the result has been passed to prompts(); both outcomes run
    // on to the lines at the end that restore it.
    testButton->setEnabled(false);
    testButton->setText(tr("Testing..."));
    modelStatus->show();
    setModelStatus(tr("Testing %1 connectivity...").arg(name), "orange");

    const ProviderTestResult result = runProviderTest(input);
    if (result.success) {
        setModelStatus(tr("%1 reachable (%2 ms, HTTP %3)").arg(name).arg(result.latencyMs).arg(httpText(result.status)),
                       "lightgreen");
        // The texts go into one arg() call, which replaces all markers in a single pass. Chained
        // calls would also replace a "%3" that happens to stand in the URL or the reply.
        prompts().information(this, title,
                              tr("Connection successful.\n\nURL: %1\nModel: %2\nHTTP: %3\nLatency: %4 ms\nReply: %5")
                                  .arg(result.url, result.model, httpText(result.status), QString::number(result.latencyMs),
                                       result.reply.isEmpty() ? tr("(empty)") : result.reply));
    } else {
        setModelStatus(tr("%1 test failed (%2)").arg(name, result.error), "#ff6b6b");
        prompts().warning(this, title,
                          tr("Connection failed.\n\nURL: %1\nModel: %2\nHTTP: %3\nLatency: %4 ms\nError: %5\nResponse: %6")
                              .arg(result.url, result.model, httpText(result.status), QString::number(result.latencyMs),
                                   result.error.isEmpty() ? tr("Unknown error") : result.error,
                                   result.reply.isEmpty() ? tr("(empty)") : result.reply));
    }
    testButton->setEnabled(true);
    testButton->setText(openAi || claude ? tr("Test API Key") : tr("Test Connection"));
}

void GlobalSettingsDialog::listOpenAiModels() {
    listModels(true);
}

void GlobalSettingsDialog::listClaudeModels() {
    listModels(false);
}

// One path for both vendors: the flag picks the vendor, key field, button, combo and store method,
// and these must all belong to the same vendor.
void GlobalSettingsDialog::listModels(bool openAi) {
    const ModelVendor vendor = openAi ? ModelVendor::OpenAi : ModelVendor::Claude;
    const QString vendorName = openAi ? QStringLiteral("OpenAI") : QStringLiteral("Claude");
    const QString title = tr("%1 Models").arg(vendorName);
    const QString key = (openAi ? openAiKeyEdit : claudeKeyEdit)->text();
    const QString refusal = modelListRefusal(vendor, key);
    if (!refusal.isEmpty()) {
        prompts().warning(this, title, refusal);
        return;
    }
    QPushButton* button = openAi ? queryOpenAiButton : queryClaudeButton;
    QComboBox* combo = openAi ? openAiModelCombo : claudeModelCombo;
    button->setEnabled(false);
    button->setText(tr("Querying..."));
    modelStatus->show();
    setModelStatus(tr("Querying %1 models...").arg(vendorName), "orange");

    const ModelListResult result = queryModelList(vendor, key);
    if (result.error.isEmpty()) {
        // Read before the combo is cleared, which drops the selection.
        const QString current = combo->currentData().toString().trimmed();
        {
            // Clearing sets the index to -1 and the first added entry becomes current, so
            // listeners would see two changes nobody made.
            const QSignalBlocker blocker(combo);
            combo->clear();
            // Must come first and hold an empty id: selectModelQuietly takes row 0 as the default,
            // and storeModelChoice takes an empty id as "remove the key".
            combo->addItem(tr("Default (%1)").arg(openAi ? QStringLiteral("gpt-5.2-chat-latest") : QStringLiteral("claude-sonnet-4-6")),
                           QString());
            for (const QString& id : result.ids)
                combo->addItem(id, id);
        }
        // The combo's choice wins over the stored name, which counts only when the default was
        // selected. An id the vendor did not return is appended again by the select call, so a
        // refresh does not lose it.
        const QString wanted = !current.isEmpty() ? current : openAi ? storedOpenAiModelName() : storedClaudeModelName();
        if (openAi) {
            selectOpenAiModel(wanted);
            // Selecting is silent, so the choice has to be stored explicitly.
            storeOpenAiModelChoice();
        } else {
            selectClaudeModel(wanted);
            storeClaudeModelChoice();
        }
        setModelStatus(tr("%1 models loaded (%2 found, %3 ms).").arg(vendorName).arg(result.ids.size()).arg(result.latencyMs),
                       "lightgreen");
    } else {
        // A failed query leaves the combo and the stored choice as they were.
        setModelStatus(tr("%1 model query failed (%2)").arg(vendorName, result.error), "#ff6b6b");
        prompts().warning(this, title,
                          tr("%1\n\nHTTP: %2\nResponse: %3")
                              .arg(result.error, httpText(result.status), result.snippet.isEmpty() ? tr("(empty)") : result.snippet));
    }
    button->setEnabled(true);
    button->setText(tr("Query Models"));
}

} // namespace brantel::settings
