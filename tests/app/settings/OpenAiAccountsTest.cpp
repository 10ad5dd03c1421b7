/*
 * Checks that the OpenAI accounts stay consistent between two places in credentials.json: the
 * OpenAIAccounts section with one entry per id, and the AI section, which mirrors the id, key and
 * model of the active account. Each test stores a document, builds the dialog on it and works
 * through the account list, the key field and the buttons. Answers to prompts are queued before
 * the click that asks for them. Afterwards both sections are compared with the widgets, and the
 * raw file is searched for readable keys.
 */
#include "GlobalSettingsDialog.h"

#include "OpenAiAccounts.h"
#include "SettingsFiles.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace brantel;
using brantel::settings::GlobalSettingsDialog;

namespace {

class AccountsTest : public SettingsFilesTest {
protected:
    // Joins label and id, as in "Default OpenAI  (key saved) = default", so one comparison covers
    // the number, order, text and ids of the entries.
    static QStringList accountItems(GlobalSettingsDialog& dialog) {
        QStringList items;
        for (int i = 0; i < dialog.openAiAccounts()->count(); ++i)
            items << dialog.openAiAccounts()->itemText(i) + " = " + dialog.openAiAccounts()->itemData(i).toString();
        return items;
    }
    QString ai(const char* key) const { return fileValue("credentials.json", {"AI", key}); }
    QString account(const QString& id, const char* key) const {
        return fileValue("credentials.json", {"OpenAIAccounts", id, key});
    }
    // No key of the test lies in the file in the clear, whatever the handler did.
    void expectNoClearKey() const {
        // Searches the raw bytes, because reading through fileValue returns the key readable. All
        // keys in these tests begin with "sk-", so the pattern finds them; a new test has to keep
        // that form.
        const QByteArray bytes = fileBytes("credentials.json");
        EXPECT_FALSE(QString::fromUtf8(bytes).contains(QRegularExpression("sk-[a-z0-9-]+"))) << bytes.toStdString();
    }
};

// Account b is active and the AI section repeats its key. The accounts differ on purpose: only b
// has a model, and c has an empty key.
const QByteArray threeAccounts =
    R"({"AI":{"openai_active_account":"b","openai_key":"sk-b"},"OpenAIAccounts":{"a":{"name":"Alpha","key":"sk-a"},)"
    R"("b":{"name":"Beta","key":"sk-b","model_name":"gpt-4o"},"c":{"name":"Gamma","key":""}}})";

TEST_F(AccountsTest, TheFirstLoadMakesTheStoredKeyTheDefaultAccount) {
    // There is no OpenAIAccounts section yet, so the dialog makes an account with the id "default"
    // from the single key and model and activates it.
    startWith("credentials.json", R"({"AI":{"openai_key":"sk-first-1234","openai_model_name":"gpt-4o"}})");
    GlobalSettingsDialog dialog;
    EXPECT_EQ(accountItems(dialog), QStringList({"Default OpenAI  (key saved) = default"}));
    EXPECT_EQ(account("default", "name"), "Default OpenAI");
    EXPECT_EQ(account("default", "key"), "sk-first-1234");
    EXPECT_EQ(account("default", "model_name"), "gpt-4o");
    EXPECT_EQ(ai("openai_active_account"), "default");
    EXPECT_EQ(dialog.openAiKeyField()->text(), "sk-first-1234");
    EXPECT_EQ(dialog.openAiModels()->currentText(), "gpt-4o");
    expectNoClearKey();
}

TEST_F(AccountsTest, NamesOfTheFirstLoadAndOfEntriesWithoutOne) {
    {
        // Neither openai_key nor openai_model_name is stored, so the account starts without a key
        // and takes its model from the general model_name.
        startWith("credentials.json", R"({"AI":{"ai_model":"OpenAI","model_name":"gpt-4.1"}})");
        GlobalSettingsDialog dialog;
        EXPECT_EQ(accountItems(dialog), QStringList({"Default OpenAI  (no key) = default"}));
        EXPECT_EQ(account("default", "model_name"), "gpt-4.1") << "the model the provider's fallback names";
    }
    // Three entries without a proper name or id: "default" gets its fixed name, openai_0a the
    // general one, and the entry whose id is only spaces is left out of the list.
    startWith("credentials.json",
              R"({"AI":{"openai_active_account":"gone"},"OpenAIAccounts":{"default":{},"openai_0a":{"key":"sk-x1"},"  ":{"name":"blank"}}})");
    GlobalSettingsDialog dialog;
    EXPECT_EQ(accountItems(dialog), QStringList({"Default OpenAI  (no key) = default", "OpenAI Account  (key saved) = openai_0a"}));
    EXPECT_EQ(dialog.openAiAccounts()->currentIndex(), 0) << "an active id that is gone selects the first";
    EXPECT_EQ(ai("openai_active_account"), "default");
    EXPECT_EQ(fileValue("credentials.json", {"OpenAIAccounts", "  ", "name"}), "blank") << "a blank id stays in the file";
    expectNoClearKey();
}

TEST_F(AccountsTest, AddingSwitchingAndTypingAKey) {
    startWith("credentials.json", R"({"AI":{"openai_key":"sk-one","openai_model_name":"gpt-4o"}})");
    GlobalSettingsDialog dialog;
    // A blank answer still adds the account, under a made-up name; as the second account it
    // becomes "OpenAI Account 2".
    prompts.answer(QString("   "));
    dialog.addOpenAiAccountButton()->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Add OpenAI Account");
    EXPECT_EQ(prompts.shown[0].text, "Account name:");
    ASSERT_EQ(dialog.openAiAccounts()->count(), 2);
    const QString id = dialog.openAiAccounts()->currentData().toString();
    // The id is generated anew each time, so only its form can be checked: "openai_" and twelve
    // hex digits.
    EXPECT_TRUE(QRegularExpression("^openai_[0-9a-f]{12}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(dialog.openAiAccounts()->currentText(), "OpenAI Account 2  (no key)");
    EXPECT_EQ(account(id, "model_name"), "gpt-4o") << "the model shown when it was added";
    EXPECT_EQ(ai("openai_active_account"), id);
    // The new account is active at once and has no key, so the mirrored key is emptied. The first
    // account keeps "sk-one", which comes back when it is chosen again below.
    EXPECT_EQ(ai("openai_key"), "");
    EXPECT_EQ(dialog.openAiKeyField()->text(), "");

    // The typed key is trimmed and goes to the mirror and the active account alike, and the label
    // in the list changes with it.
    dialog.openAiKeyField()->setText("  sk-typed-77  ");
    EXPECT_EQ(ai("openai_key"), "sk-typed-77");
    EXPECT_EQ(account(id, "key"), "sk-typed-77");
    EXPECT_EQ(dialog.openAiAccounts()->currentText(), "OpenAI Account 2  (key saved)");
    expectNoClearKey();
    dialog.openAiKeyField()->clear();
    EXPECT_EQ(account(id, "key"), "");
    EXPECT_EQ(dialog.openAiAccounts()->currentText(), "OpenAI Account 2  (no key)");

    // Switching mirrors the chosen account; a model chosen then is the account's.
    dialog.openAiAccounts()->setCurrentIndex(0);
    EXPECT_EQ(ai("openai_active_account"), "default");
    EXPECT_EQ(ai("openai_key"), "sk-one");
    EXPECT_EQ(dialog.openAiKeyField()->text(), "sk-one");
    // Entry 0 is the default model. It is stored by removing model_name from both places, not by
    // writing an id.
    dialog.openAiModels()->setCurrentIndex(0);
    EXPECT_EQ(account("default", "model_name"), "<none>");
    EXPECT_EQ(ai("openai_model_name"), "<none>");
    dialog.openAiAccounts()->setCurrentIndex(1);
    // The second account still has its own model, so the choice made above changed the first
    // account only.
    EXPECT_EQ(ai("openai_model_name"), "gpt-4o");
    EXPECT_EQ(dialog.openAiModels()->currentText(), "gpt-4o");
    expectNoClearKey();
}

TEST_F(AccountsTest, RenamingKeepsTheIdAndIgnoresBlanks) {
    startWith("credentials.json", threeAccounts);
    GlobalSettingsDialog dialog;
    EXPECT_EQ(dialog.openAiAccounts()->currentText(), "Beta  (key saved)");
    const QByteArray before = fileBytes("credentials.json");
    prompts.answer(QString("    "));
    dialog.renameOpenAiAccountButton()->click();
    EXPECT_EQ(prompts.shown.last().title, "Rename OpenAI Account");
    // The whole file is compared, so a blank name must not change a single byte.
    EXPECT_EQ(fileBytes("credentials.json"), before);
    prompts.answer(QString("  Work  "));
    dialog.renameOpenAiAccountButton()->click();
    EXPECT_EQ(account("b", "name"), "Work");
    EXPECT_EQ(dialog.openAiAccounts()->currentText(), "Work  (key saved)");
    EXPECT_EQ(dialog.openAiAccounts()->currentData().toString(), "b");
    EXPECT_EQ(ai("openai_active_account"), "b");
    expectNoClearKey();
}

TEST_F(AccountsTest, RemovingActivatesTheFirstRemainingAccount) {
    const struct {
        // Each row gives the index removed, then the id and key that must be active afterwards.
        // Removing 0 leaves b in front; removing 1 or 2 leaves a.
        int removed;
        const char* active;
        const char* key;
    } cases[] = {{0, "b", "sk-b"}, {1, "a", "sk-a"}, {2, "a", "sk-a"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.removed);
        startWith("credentials.json", threeAccounts);
        // Earlier prompts are dropped so that entries 0 and 1 belong to this round.
        prompts.shown.clear();
        GlobalSettingsDialog dialog;
        // Choosing the account makes it the active one, so its removal always forces a new choice.
        dialog.openAiAccounts()->setCurrentIndex(row.removed);
        // Cuts the label before the key note: "Beta  (key saved)" gives "Beta", the name the
        // prompt must quote.
        const QString name = dialog.openAiAccounts()->currentText().section("  (", 0, 0);
        // The first click is answered with No and must leave all three accounts; only the second
        // one removes.
        prompts.answer(QMessageBox::No);
        dialog.removeOpenAiAccountButton()->click();
        EXPECT_EQ(dialog.openAiAccounts()->count(), 3) << "No keeps it";
        prompts.answer(QMessageBox::Yes);
        dialog.removeOpenAiAccountButton()->click();
        ASSERT_EQ(prompts.shown.size(), 2);
        EXPECT_EQ(prompts.shown[1].title, "Remove OpenAI Account");
        EXPECT_EQ(prompts.shown[1].text, QString("Remove \"%1\" from this desktop profile?\n\nThe active OpenAI key will be "
                                                 "cleared if this is the last account.")
                                             .arg(name));
        EXPECT_EQ(dialog.openAiAccounts()->count(), 2);
        EXPECT_EQ(dialog.openAiAccounts()->currentData().toString(), row.active);
        EXPECT_EQ(ai("openai_active_account"), row.active);
        EXPECT_EQ(ai("openai_key"), row.key);
        EXPECT_EQ(dialog.openAiKeyField()->text(), row.key);
        expectNoClearKey();
    }
}

TEST_F(AccountsTest, RemovingTheLastAccountLeavesAnEmptyDefault) {
    startWith("credentials.json", R"({"AI":{"openai_active_account":"openai_1","openai_key":"sk-last","openai_model_name":"gpt-4o"},)"
                                  R"("OpenAIAccounts":{"openai_1":{"name":"Only","key":"sk-last","model_name":"gpt-4o"}}})");
    GlobalSettingsDialog dialog;
    prompts.answer(QMessageBox::Yes);
    dialog.removeOpenAiAccountButton()->click();
    // The list never becomes empty: a fresh "default" entry without key or model takes the removed
    // one's place, and the mirror in the AI section is cleared to match.
    EXPECT_EQ(accountItems(dialog), QStringList({"Default OpenAI  (no key) = default"}));
    EXPECT_EQ(account("openai_1", "name"), "<none>");
    EXPECT_EQ(account("default", "key"), "");
    EXPECT_EQ(account("default", "model_name"), "<none>");
    EXPECT_EQ(ai("openai_key"), "");
    EXPECT_EQ(ai("openai_model_name"), "<none>");
    EXPECT_EQ(dialog.openAiModels()->currentIndex(), 0);
    expectNoClearKey();
}

TEST_F(AccountsTest, TheDefaultModelsIdSelectsTheDefaultEntry) {
    startWith("credentials.json", R"({"AI":{"openai_active_account":"default","openai_model_name":"gpt-5.2-chat-latest"},)"
                                  R"("OpenAIAccounts":{"default":{"name":"Default OpenAI","key":"sk-d","model_name":"gpt-5.2-chat-latest"}}})");
    GlobalSettingsDialog dialog;
    // A stored id that equals the default model selects entry 0 and is then removed from both
    // places, giving the same file as choosing that entry by hand.
    EXPECT_EQ(dialog.openAiModels()->currentIndex(), 0);
    EXPECT_EQ(account("default", "model_name"), "<none>");
    EXPECT_EQ(ai("openai_model_name"), "<none>");
    expectNoClearKey();
}

} // namespace
