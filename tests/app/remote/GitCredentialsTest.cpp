/*
 * Drives the credential dialogs offscreen against JSON files in a temporary home and checks what
 * they show, what they write and what they leave alone. A typical test seeds a settings file,
 * loads the stores, edits a dialog's widgets, saves, then loads again and compares. The loaded
 * documents are shared state outside the fixtures, so a test loads them again after a save to
 * judge the file rather than what memory still holds. Where a write is made to fail, a scripted
 * prompt catches the warning and the test checks that the dialog stays open with its input.
 */
#include "GitCredentials.h"
#include "CredentialManagerDialog.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QToolBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

using namespace brantel;
using brantel::remote::GitCredentials;

namespace {

// Members are built in the order declared, so the temporary home exists before the application
// object and before a test body asks for a path. They are destroyed in reverse.
class GitCredentialsTest : public ::testing::Test {
protected:
    // The name is appended with no separator, so the folder text has to end in one.
    QString file(const char* name) const { return QString::fromUtf8(appDataFolder().c_str()) + name; }
    void write(const char* name, const QByteArray& content) {
        // The QFile is closed by its destructor, so the content is on disk when write() returns. A
        // failed ASSERT leaves this helper alone; the calling test goes on.
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(GitCredentialsTest, OnboardingModeNamesAndSizesItsButtons) {
    const struct {
        bool onboarding;
        const char* accept;
        QSize acceptSize;
        const char* reject;
        QSize rejectSize;
    } rows[] = {{true, "Start Using Brantel", {260, 58}, "Skip for Now", {220, 58}},
                {false, "OK", {190, 52}, "Cancel", {190, 52}}};
    // The mode is a constructor argument, so each row needs a dialog of its own.
    for (const auto& row : rows) {
        GitCredentials dialog(row.onboarding);
        EXPECT_EQ(dialog.acceptButton()->text(), row.accept);
        EXPECT_EQ(dialog.rejectButton()->text(), row.reject);
        EXPECT_EQ(dialog.acceptButton()->minimumSize(), row.acceptSize);
        EXPECT_EQ(dialog.rejectButton()->minimumSize(), row.rejectSize);
        // No file was seeded here: accepting has to work when there are no earlier credentials to
        // build on.
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(GitCredentialsTest, SaveWritesTheFieldsIntoItsOwnCopyOwnerOnly) {
    // The seed holds http_user and an AI group that the test never edits. They show whether a save
    // merges into the existing file or replaces it.
    write("credentials.json", R"({"Credentials":{"name":"Old","email":"old@example.test","http_user":"u"},)"
                              R"("AI":{"provider":"local"}})");
    // The stores are not loaded before this point, so "Old" can reach the field just by the dialog
    // reading the file for itself.
    GitCredentials dialog(true);
    EXPECT_EQ(dialog.nameField()->text(), "Old");
    EXPECT_EQ(dialog.emailField()->text(), "old@example.test");
    dialog.setName("Ada");
    dialog.setEmail("ada@example.test");
    ASSERT_TRUE(dialog.save());

    // The mask keeps the group and other read bits, so zero means that neither may read the file.
    // The owner's bits are not compared.
    EXPECT_EQ(QFile::permissions(file("credentials.json")) & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Fills the shared document from disk, so that the checks below see the saved file.
    loadSettingsStores();
    Vantorel::DicVar* group = credentialsDocument.getVar("Credentials");
    EXPECT_STREQ(group->get("name")->getValue().c_str(), "Ada");
    EXPECT_STREQ(group->get("email")->getValue().c_str(), "ada@example.test");
    EXPECT_STREQ(group->get("http_user")->getValue().c_str(), "u");
    EXPECT_STREQ(credentialsDocument.getVar("AI")->get("provider")->getValue().c_str(), "local");
}

TEST_F(GitCredentialsTest, CredentialManagerShowsBothListsWithoutPasswordsInTheClear) {
    // The adjacent raw strings join into one JSON text. The password stands there unprotected, and
    // loading has to accept that form too.
    write("credentials_manager.json",
          R"({"ssh_keys":[{"repo_name":"app","remote":"origin","repo_path":"/r/app","key":"/k/id.pub"}],)"
          R"("http_credentials":[{"repo_name":"app","remote":"origin","repo_path":"/r/app","username":"bob",)"
          R"("password":"hunter2"}]})");
    loadSettingsStores();
    remote::CredentialManagerDialog dialog;
    // An ASSERT, because item() returns null for a missing row and the next line dereferences it.
    // Column 3 holds the key path in this table and the user name in the HTTPS table, where column
    // 4 is the password.
    ASSERT_EQ(dialog.sshKeyTable()->rowCount(), 1);
    EXPECT_EQ(dialog.sshKeyTable()->item(0, 3)->text(), "/k/id.pub");
    ASSERT_EQ(dialog.httpsTable()->rowCount(), 1);
    EXPECT_EQ(dialog.httpsTable()->item(0, 3)->text(), "bob");
    // The cell keeps the password for the save and shows it masked.
    auto* delegate = qobject_cast<QStyledItemDelegate*>(dialog.httpsTable()->itemDelegateForColumn(4));
    ASSERT_NE(delegate, nullptr);
    // "hunter2" has seven characters, so seven bullets are expected. The mask comes from the
    // delegate's displayText(), which leaves the item's own text as it is.
    EXPECT_EQ(delegate->displayText(dialog.httpsTable()->item(0, 4)->text(), QLocale()), QString(7, QChar(0x2022)));
}

class CredentialManagerTest : public GitCredentialsTest {
protected:
    // Works on rows whose cells already hold items, since item() returns null for an empty cell.
    // The dialog's add methods have to create those items along with the row.
    static void fill(QTableWidget* table, int row, const QStringList& cells) {
        for (int column = 0; column < cells.size(); ++column)
            table->item(row, column)->setText(cells.at(column));
    }
    QByteArray stored() const {
        QFile in(file("credentials_manager.json"));
        // The marker tells a file that cannot be opened from one that is empty.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    test::ScriptedPrompts prompts;
};

TEST_F(CredentialManagerTest, OkSavesTheTablesInOrderWithPasswordsProtected) {
    loadSettingsStores();
    remote::CredentialManagerDialog dialog;
    // Three rows, so that removing the middle one also shows that the order of the others is kept.
    for (int i = 0; i < 3; ++i)
        dialog.addSSHKey();
    fill(dialog.sshKeyTable(), 0, {"one", "origin", "/r/one", "/k/one.pub"});
    fill(dialog.sshKeyTable(), 1, {"two", "origin", "/r/two", "/k/two.pub"});
    fill(dialog.sshKeyTable(), 2, {"three", "upstream", "/r/three", "/k/three.pub"});
    // removeSSHKey() acts on the current row. With row 1 current "two" goes, and "three" moves up
    // from row 2 to row 1.
    dialog.sshKeyTable()->setCurrentCell(1, 0);
    dialog.removeSSHKey();
    dialog.addHTTPSCredential();
    fill(dialog.httpsTable(), 0, {"one", "origin", "/r/one", "bob", "s3cret-pass"});
    dialog.addHTTPSCredential(); // left empty
    dialog.saveCredentials();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const QByteArray text = stored();
    // The password must not appear as typed; the prefix checked next marks its protected form.
    EXPECT_FALSE(text.contains("s3cret-pass"));
    EXPECT_TRUE(text.contains("protected:v1:"));
    // "two" occurs in the removed row's name, path and key, so this covers all three.
    EXPECT_FALSE(text.contains("two"));
    EXPECT_LT(text.indexOf("/k/one.pub"), text.indexOf("/k/three.pub"));

    loadSettingsStores();
    // A second dialog built from the reloaded stores shows that the protected password opens again
    // to the typed text, and that the empty row was saved as a row of its own.
    remote::CredentialManagerDialog again;
    ASSERT_EQ(again.sshKeyTable()->rowCount(), 2);
    EXPECT_EQ(again.sshKeyTable()->item(1, 0)->text(), "three");
    ASSERT_EQ(again.httpsTable()->rowCount(), 2);
    EXPECT_EQ(again.httpsTable()->item(0, 4)->text(), "s3cret-pass");
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(again.httpsTable()->item(1, column)->text(), "");
}

TEST_F(CredentialManagerTest, MinusWithoutCurrentRowAndCancelChangeNothing) {
    // The entry lacks repo_path and key, and there is no http_credentials list at all.
    write("credentials_manager.json", R"({"ssh_keys":[{"repo_name":"app","remote":"origin"}]})");
    loadSettingsStores();
    // Taken after the load, so the comparison at the end covers just what the dialog does.
    const QByteArray before = stored();
    remote::CredentialManagerDialog dialog;
    // A cell of -1, -1 leaves the table without a current row, and removal then has to do nothing.
    dialog.sshKeyTable()->setCurrentCell(-1, -1);
    dialog.removeSSHKey();
    EXPECT_EQ(dialog.sshKeyTable()->rowCount(), 1);
    EXPECT_EQ(dialog.sshKeyTable()->item(0, 3)->text(), ""); // the missing key reads empty
    // This row lives in the table alone. Cancel must drop it and leave the file the same byte for
    // byte.
    dialog.addSSHKey();
    dialog.findChild<QPushButton*>("pushButtonCancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(stored(), before);
}

TEST_F(CredentialManagerTest, FailedWriteWarnsAndKeepsTheDialogOpen) {
    loadSettingsStores();
    // A folder where the file should be: the atomic replace cannot succeed.
    ASSERT_TRUE(QDir().mkpath(file("credentials_manager.json")));
    remote::CredentialManagerDialog dialog;
    dialog.addSSHKey();
    // -1 is neither Accepted (1) nor Rejected (0). If it is still there after the save, the dialog
    // was not closed either way.
    dialog.setResult(-1);
    dialog.saveCredentials();
    EXPECT_EQ(dialog.result(), -1);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.at(0).icon, QMessageBox::Warning);
    EXPECT_EQ(dialog.sshKeyTable()->rowCount(), 1);
}

TEST_F(CredentialManagerTest, CredentialsDialogStaysOpenWhenItsFileCannotBeWritten) {
    // A folder in the file's place makes the save fail, here on the path that runs through the
    // accept button.
    ASSERT_TRUE(QDir().mkpath(file("credentials.json")));
    GitCredentials dialog(true);
    dialog.setName("Ada");
    dialog.setResult(-1);
    dialog.acceptButton()->click();
    EXPECT_EQ(dialog.result(), -1);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.at(0).icon, QMessageBox::Warning);
    EXPECT_EQ(dialog.nameField()->text(), "Ada");
}

} // namespace

namespace {

class CredentialsDialogTest : public ::testing::Test {
protected:
    QString file(const char* name) const { return QString::fromUtf8(appDataFolder().c_str()) + name; }
    void write(const char* name, const QByteArray& content) {
        // QFile::open() does not create missing folders, so the data folder is made first.
        // mkpath() also succeeds when it already exists.
        QDir().mkpath(QString::fromUtf8(appDataFolder().c_str()));
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
};

TEST_F(CredentialsDialogTest, FirstRunIdentitySurvivesARestartAndKeepsSecretsProtected) {
    write("credentials.json", R"({"Credentials":{"name":" null ","email":"","http_pass":"pw-secret"},)"
                              R"("AI":{"claude_key":"c"}})");
    write("account.json", R"({"email":"ada@example.test"})");
    loadSettingsStores();
    {
        GitCredentials dialog(true);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set up Brantel"));
        EXPECT_TRUE(dialog.toolBox->isHidden());
        // No name anywhere: the address's local part.
        EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("ada"));
        EXPECT_EQ(dialog.emailField()->text(), QStringLiteral("ada@example.test"));
        // The outer spaces are trimmed on the way to the file: "Ada Lovelace" comes back after the
        // reload.
        dialog.nameField()->setText("  Ada Lovelace ");
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    QFile stored(file("credentials.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray content = stored.readAll();
    // The seed held this password in the clear and no field was edited for it, yet it must leave
    // the file in that form.
    EXPECT_FALSE(content.contains("pw-secret"));
    EXPECT_EQ(QFile::permissions(file("credentials.json")) & (QFile::ReadGroup | QFile::ReadOther), 0);

    // A restart: the bootstrap reads the file again.
    credentialsDocument.clear();
    loadSettingsStores();
    EXPECT_EQ(credentialText("name"), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(credentialText("email"), QStringLiteral("ada@example.test"));
    EXPECT_EQ(credentialText("http_pass"), QStringLiteral("pw-secret"));
    EXPECT_STREQ(credentialsDocument.getVar("AI")->get("claude_key")->getValue().c_str(), "c");
}

// A secret that cannot be opened (another key file) survives the first-run save unchanged.
TEST_F(CredentialsDialogTest, FirstRunSaveKeepsTheTextOfASecretThatCannotBeOpened) {
    write("credentials.json", R"({"Credentials":{"name":"","email":"","http_pass":"pw-secret"}})");
    loadSettingsStores();
    // This save turns the plain password into its protected text and leaves a key file behind,
    // which the next line removes.
    ASSERT_TRUE(credentialsDocument.save());
    ASSERT_TRUE(QFile::remove(file("protected_values.key")));
    // Uses EXPECT inside, because ASSERT returns without a value and this lambda returns one.
    const auto storedSecret = [this] {
        QFile stored(file("credentials.json"));
        EXPECT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray content = stored.readAll();
        // The search starts at the "http_pass" key, so the match cannot belong to an earlier
        // entry. The text then runs up to the closing quote.
        const qsizetype start = content.indexOf("protected:v1:", content.indexOf("\"http_pass\""));
        return start < 0 ? QByteArray() : content.mid(start, content.indexOf('"', start) - start);
    };
    const QByteArray before = storedSecret();
    ASSERT_FALSE(before.isEmpty());
    loadSettingsStores();
    GitCredentials dialog(true);
    dialog.nameField()->setText("Ada");
    dialog.emailField()->setText("ada@example.test");
    ASSERT_TRUE(dialog.save());
    // Equal text means that the save neither emptied the secret nor protected it anew.
    EXPECT_EQ(storedSecret(), before);
}

TEST_F(CredentialsDialogTest, RegularSaveWritesThePagesAndDropsUnusedAiKeys) {
    // "Local Llama" corresponds to index 0 of the model box. Index 2, chosen below, is saved as
    // "Llama Server"; that drops openai_key and model_name but keeps claude_key.
    write("credentials.json", R"({"Credentials":{"name":"Ada"},"AI":{"ai_model":"Local Llama",)"
                              R"("openai_key":"k","model_name":"m","claude_key":"c"}})");
    QDir().mkpath(home.path() + "/.ssh");
    for (const char* key : {"/.ssh/a.pub", "/.ssh/b.pub"}) {
        QFile out(home.path() + key);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    loadSettingsStores();
    GitCredentials dialog(false);
    EXPECT_EQ(dialog.toolBox->itemText(0), QStringLiteral("Git"));
    EXPECT_EQ(dialog.comboBox_ai_model->currentIndex(), 0);
    EXPECT_EQ(dialog.lineEdit_sshKey->text(), QString()); // two keys, none chosen
    dialog.comboBox_ai_model->setCurrentIndex(2);
    // isHidden() reports an explicit hide, so it works although the dialog is never shown.
    EXPECT_TRUE(dialog.lineEdit_openai_key->isHidden());
    dialog.lineEdit_httpUser->setText("bob");
    dialog.lineEdit_httpPassword->setText("hunter2");
    ASSERT_TRUE(dialog.save());

    loadSettingsStores();
    EXPECT_EQ(credentialText("http_user"), QStringLiteral("bob"));
    EXPECT_EQ(credentialText("http_pass"), QStringLiteral("hunter2"));
    Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
    EXPECT_STREQ(ai->get("ai_model")->getValue().c_str(), "Llama Server");
    EXPECT_FALSE(ai->has("openai_key"));
    EXPECT_FALSE(ai->has("model_name"));
    EXPECT_STREQ(ai->get("claude_key")->getValue().c_str(), "c");
}

// Spaces are trimmed before the comparison and case is ignored: " (null) " and "NULL" become
// empty, while "  Ada " becomes "Ada". A null pointer is accepted as well.
TEST(NullTextFilter, EmptiesNullLikeTexts) {
    EXPECT_EQ(remote::nullTextFilter(nullptr), QString());
    EXPECT_EQ(remote::nullTextFilter(" (null) "), QString());
    EXPECT_EQ(remote::nullTextFilter("NULL"), QString());
    EXPECT_EQ(remote::nullTextFilter("  Ada "), QStringLiteral("Ada"));
}

} // namespace
