// The Blockchain, Skellan and Productivity pages of the settings window.
#include "GlobalSettingsDialog.h"

#include "AppTestSupport.h"
#include "CertificateSettings.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "ScriptedPrompts.h"
#include "SecretFields.h"
#include "SettingsFiles.h"
#include "SettingsStores.h"
#include "SSHKeyGenRemote.h"
#include "TempHome.h"
#include "UrlOpener.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace brantel;
using brantel::settings::GlobalSettingsDialog;

namespace {

// Fixture shared by the page tests. A test that needs a given start state writes the JSON file,
// loads the stores and only then builds the dialog, so the widgets open on those values. Checks
// then go two ways: the widgets or global documents show the state in memory, while stored() and
// fileBytes() show what really reached the disk.
class SettingsPagesTest : public SettingsFilesTest {
protected:
    // The value as a fresh reader of the file sees it (secrets opened); "<none>" when absent.
    QString stored(const QString& file, const QStringList& path) const { return fileValue(file, path); }
    // Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value. A
    // missing widget therefore comes back as null after the failure is recorded, and a caller that
    // goes on to use the pointer should stop the test with ASSERT_TRUE first.
    template <typename T>
    T* child(GlobalSettingsDialog& dialog, const char* name) {
        // The lookup goes by Qt object name and searches the whole widget tree, so these names are
        // a contract with the dialog. Renaming a widget there breaks the tests at run time, not at
        // compile time.
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

};

TEST_F(SettingsPagesTest, BlockchainFieldsLoadAndEveryEditSavesThroughTheWriter) {
    // The key stands in the file as clear text and there is no "server" or "client" member. The
    // test relies on both: loading must add the missing members, and the first save must protect
    // the key.
    writeFile("credentials.json",
              "{\n\t\"Blockchain\":{\n\t\t\"account\":\"0xabc\",\n\t\t\"key\":\"clear-private-4711\"\n\t}\n}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    auto* server = child<QLineEdit>(dialog, "Blockchain_server");
    auto* key = child<QLineEdit>(dialog, "Blockchain_key");
    auto* amount = child<QLineEdit>(dialog, "Blockchain_amount");
    auto* publish = child<QCheckBox>(dialog, "Blockchain_enabled");
    ASSERT_TRUE(server && key && amount && publish);
    EXPECT_EQ(server->text(), "") << "no Veritome service is built in";
    EXPECT_TRUE(credentialsDocument.getVar("Blockchain")->has("server")) << "kept in memory for the next save";
    EXPECT_TRUE(credentialsDocument.getVar("Blockchain")->has("client"));
    EXPECT_EQ(child<QLineEdit>(dialog, "Blockchain_account")->text(), "0xabc");
    EXPECT_EQ(key->text(), "clear-private-4711");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(amount->text(), "");
    EXPECT_FALSE(publish->isChecked());

    // keyClicks sends one key event per character, so this makes four edits. The trailing blank is
    // part of the check, because a writer that trimmed its input would store "1.5".
    QTest::keyClicks(amount, "1.5 ");
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "amount"}), "1.5 ") << "saved untrimmed at each keystroke";
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "server"}), "");
    // setText emits textChanged as typing does, so a value set by code is saved too, without Enter
    // or a change of focus.
    server->setText("https://veritome.test:5000");
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "server"}), "https://veritome.test:5000");
    // The key field was not touched. Saving another field rewrites the whole file, and that is
    // when the clear text disappears, while stored() still opens the protected value to the same
    // key.
    EXPECT_FALSE(fileBytes("credentials.json").contains("clear-private-4711")) << "the old clear key is protected";
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "key"}), "clear-private-4711");
    // The check box is stored as the words "true" and "false". Unticking writes "false" and does
    // not remove the member.
    publish->setChecked(true);
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "enabled"}), "true");
    publish->setChecked(false);
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "enabled"}), "false");
    // The certificate manager's settings: the key masked and protected, the token's placeholder
    // until one is typed.
    auto* certificateKey = child<QLineEdit>(dialog, "Blockchain_certificate_api_key");
    auto* token = child<QLineEdit>(dialog, "Blockchain_certificate_token");
    ASSERT_TRUE(certificateKey && token && child<QLineEdit>(dialog, "Blockchain_certificate_server"));
    EXPECT_EQ(certificateKey->echoMode(), QLineEdit::Password);
    EXPECT_EQ(token->text(), QString::fromLatin1(certificateTokenPlaceholder));
    QTest::keyClicks(certificateKey, "cert-secret-58");
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "certificate_api_key"}), "cert-secret-58");
    EXPECT_FALSE(fileBytes("credentials.json").contains("cert-secret-58"));
    // setText replaces the placeholder as a whole, so only the new token may reach the file.
    // Typing into the field instead would add to the placeholder text.
    token->setText("token-9");
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "certificate_token"}), "token-9");
    // Runs after all the secret edits above so that the log lines they caused are covered. It
    // searches for the beginnings of the two secrets, which also catches a line that holds only
    // part of one.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains("clear-private")) << line.toStdString();
        EXPECT_FALSE(line.contains("cert-secret")) << line.toStdString();
    }

    // A save that fails shows in the window's status line until one succeeds.
    QFile::remove(appFile("credentials.json"));
    // A directory in the file's place makes the write fail even for root, whom removed permissions
    // would not stop. The file has to be removed first, since mkpath can't create a directory over
    // it. The text expected below is the POSIX wording for this error.
    ASSERT_TRUE(QDir().mkpath(appFile("credentials.json")));
    // This '0' makes the field "1.5 0", but the save fails. The value stays in the field, so the
    // second '0' below gives "1.5 00", and the save that then succeeds stores both characters.
    QTest::keyClick(amount, '0');
    EXPECT_EQ(dialog.statusLine()->text(), "Could not save credentials.json: Is a directory");
    // Clears the path so that the next save can create the file again. Nothing of the old file is
    // left, so that save has to write the document from memory.
    ASSERT_TRUE(QDir(appFile("credentials.json")).removeRecursively());
    QTest::keyClick(amount, '0');
    EXPECT_TRUE(dialog.statusLine()->text().isEmpty());
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "amount"}), "1.5 00");
}

TEST_F(SettingsPagesTest, FeatureSwitchesWriteEnableAndFollowTheSchedulerWindow) {
    // Two spellings on purpose: "Enable" must tick its box and "enable" must not. The chat and
    // ai_security_analysis members are left out to show the value they get when absent.
    writeFile("settings.json", "{\n\t\"kanban\":\"Enable\",\n\t\"scheduler\":\"enable\"\n}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    QCheckBox* chat = child<QCheckBox>(dialog, "Feature_chat");
    QCheckBox* kanban = child<QCheckBox>(dialog, "Feature_kanban");
    QCheckBox* scheduler = child<QCheckBox>(dialog, "Feature_scheduler");
    QCheckBox* security = child<QCheckBox>(dialog, "Feature_ai_security_analysis");
    ASSERT_TRUE(chat && kanban && scheduler && security);
    EXPECT_TRUE(chat->text().isEmpty());
    EXPECT_FALSE(chat->isChecked());
    EXPECT_TRUE(kanban->isChecked());
    EXPECT_FALSE(scheduler->isChecked()) << "only \"Enable\" exactly switches a feature on";
    // The fallback passed here is not "Disable", so the expected result can only come from a
    // member that really exists in the document.
    EXPECT_EQ(settingsDocument.getString("chat", Str("")), Str("Disable")) << "created in memory";
    EXPECT_EQ(settingsDocument.getString("ai_security_analysis", Str("")), Str("Disable"));

    security->setChecked(true);
    EXPECT_EQ(stored("settings.json", {"ai_security_analysis"}), "Enable");
    // The chat box was never touched. Its member reaches the file because saving one switch writes
    // the whole document, with the values created in memory.
    EXPECT_EQ(stored("settings.json", {"chat"}), "Disable");
    security->setChecked(false);
    EXPECT_EQ(stored("settings.json", {"ai_security_analysis"}), "Disable");

    // The Scheduler window writes the same key; the box shows it once the window is active again.
    settingsDocument.setString("scheduler", Str("Enable"));
    // Changes the document and the file without going through the dialog, as another window would.
    // The check box is still unticked at this point.
    ASSERT_TRUE(settingsDocument.save());
    const QByteArray before = fileBytes("settings.json");
    // sendEvent delivers the event at once, so the dialog has refreshed its boxes when the call
    // returns. Neither a visible window nor an event loop is needed.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&dialog, &activate);
    EXPECT_TRUE(scheduler->isChecked());
    EXPECT_EQ(fileBytes("settings.json"), before) << "showing the value writes nothing";
    // Shows that the box still saves the user's change after the refresh has set it by code.
    scheduler->setChecked(false);
    EXPECT_EQ(stored("settings.json", {"scheduler"}), "Disable");
}

TEST_F(SettingsPagesTest, ServersAreListedAddedReplacedRenamedAndDeleted) {
    // alpha has an extra "note" member, which shows later whether saving merges or replaces. beta
    // has no "api_key", which tests how a missing key is listed and edited.
    writeFile("servers.json", "{\n\t\"alpha\":{\n\t\t\"server_url\":\"https://alpha.test\",\n\t\t\"api_key\":\"k-alpha\","
                              "\n\t\t\"note\":\"old\"\n\t},\n\t\"beta\":{\n\t\t\"server_url\":\"http://127.0.0.1:9\"\n\t}\n}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    QTreeWidget* tree = dialog.serverList();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "alpha");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "https://alpha.test");
    EXPECT_EQ(tree->topLevelItem(0)->text(2), "****");
    // beta has no key in the file, yet its row shows the same mask as alpha's. The column does not
    // tell whether a key is set.
    EXPECT_EQ(tree->topLevelItem(1)->text(2), "****");
    EXPECT_TRUE(serversDocument.getVar("beta")->has("api_key")) << "a missing key is added in memory";
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);

    // Saving under an existing name replaces the whole entry.
    const auto fillAndSave = [](const QString& name, const QString& url, const QString& key) {
        // Captures by copy because the returned function runs later, when the arguments of the
        // outer call may be gone. It plays the user: it fills the three fields and presses Save
        // inside the editor that it is handed.
        return [=](QDialog* editor) {
            editor->findChild<QLineEdit*>("ServerName")->setText(name);
            editor->findChild<QLineEdit*>("ServerUrl")->setText(url);
            editor->findChild<QLineEdit*>("ServerKey")->setText(key);
            editor->findChild<QPushButton*>("Save")->click();
        };
    };
    // Has to be set before the click, because the editor opens and finishes within click(). When
    // the next line returns, the file has already been written.
    prompts.onExec = fillAndSave("alpha", "https://alpha.test:8443/api", "k-new");
    dialog.findChild<QPushButton*>("Add Server")->click();
    EXPECT_EQ(prompts.shown.last().title, "Add Server");
    EXPECT_EQ(stored("servers.json", {"alpha", "server_url"}), "https://alpha.test:8443/api");
    EXPECT_EQ(stored("servers.json", {"alpha", "api_key"}), "k-new");
    EXPECT_EQ(stored("servers.json", {"alpha", "note"}), "<none>");
    EXPECT_FALSE(fileBytes("servers.json").contains("k-new")) << "the key is protected in the file";

    // Editing starts from the stored entry; a new name takes the entry with it.
    tree->setCurrentItem(tree->topLevelItem(1));
    // Filled inside the hook below, before the fields are overwritten, so it holds what the editor
    // showed when it opened.
    QStringList seen;
    prompts.onExec = [&](QDialog* editor) {
        for (const char* name : {"ServerName", "ServerUrl", "ServerKey"})
            seen << editor->findChild<QLineEdit*>(name)->text();
        // fillAndSave only builds a function; the second pair of brackets runs it on this editor.
        // Name, address and key all change in one save.
        fillAndSave("gamma", "http://localhost:7000", "k-gamma")(editor);
    };
    dialog.findChild<QPushButton*>("Edit Selected")->click();
    EXPECT_EQ(prompts.shown.last().title, "Edit Server");
    EXPECT_EQ(seen, QStringList({"beta", "http://127.0.0.1:9", ""}));
    // The old name has to be gone as well as the new one present. Otherwise a rename would leave
    // two entries, and the row count below would be 3.
    EXPECT_EQ(stored("servers.json", {"beta"}), "<none>");
    EXPECT_EQ(stored("servers.json", {"gamma", "server_url"}), "http://localhost:7000");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "gamma");

    tree->setCurrentItem(tree->topLevelItem(0));
    dialog.findChild<QPushButton*>("Delete Selected")->click();
    EXPECT_EQ(stored("servers.json", {"alpha"}), "<none>");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // After a row is removed, Qt may make a neighbouring row the current one. Without this line
    // the second click could delete gamma instead of testing the case with no current row.
    tree->setCurrentItem(nullptr);
    const QByteArray before = fileBytes("servers.json");
    dialog.findChild<QPushButton*>("Delete Selected")->click();
    EXPECT_EQ(fileBytes("servers.json"), before) << "nothing is deleted without a current row";
}

TEST_F(SettingsPagesTest, TheServerEditorRefusesWhatTheClientCouldNotUse) {
    GlobalSettingsDialog dialog;
    const struct {
        const char* name;
        const char* url;
        const char* key;
        const char* title; // null: saved
        const char* text;
    } cases[] = {
        {"s", "", "k", "Error", "All fields required."},
        {"", "https://a.test", "k", "Error", "All fields required."},
        {"s", "https://a.test", "", "Error", "All fields required."},
        {"s", "HTTPS://a.test", "k", "Invalid URL", "Use http:// or https:// with optional port."},
        {"s", "ftp://a.test", "k", "Invalid URL", "Use http:// or https:// with optional port."},
        {"s", "a.test", "k", "Invalid URL", "Use http:// or https:// with optional port."},
        {"s", "http://skellan.example.com:8080", "k", "Invalid URL",
         "The API key is sent only over https or to this machine: use https://, or http:// only for this machine."},
        {"s", "http://127.0.0.1@skellan.example.com", "k", "Invalid URL",
         "The API key is sent only over https or to this machine: use https://, or http:// only for this machine."},
        {" ", "https://a.test:", " ", nullptr, nullptr},
        {"s", "http://127.0.0.1:8080/base", "k", nullptr, nullptr},
        {"s", "http://[::1]:8080", "k", "Invalid URL", "Use http:// or https:// with optional port."},
    };
    for (const auto& c : cases) {
        // Adds the row's address to each failure message, since all rows share the same
        // assertions.
        SCOPED_TRACE(c.url);
        // QDialog results are 0 or 1, so -1 marks a hook that never ran and can't be mistaken for
        // Accepted.
        int result = -1;
        prompts.shown.clear();
        prompts.onExec = [&](QDialog* editor) {
            editor->findChild<QLineEdit*>("ServerName")->setText(c.name);
            editor->findChild<QLineEdit*>("ServerUrl")->setText(c.url);
            editor->findChild<QLineEdit*>("ServerKey")->setText(c.key);
            editor->findChild<QPushButton*>("Save")->click();
            // Read straight after the click: an accepted editor has its result set by then, while
            // a refusal leaves it open for the user to correct the input.
            result = editor->result();
            EXPECT_EQ(editor->findChild<QLineEdit*>("ServerUrl")->text(), c.url) << "the input is kept";
        };
        // Starts each row with no servers. The refusal branch can then expect a child count of 0,
        // and an entry saved by an earlier row can't make a later one pass.
        serversDocument.clear();
        dialog.showServerEditor(false);
        if (c.title) {
            // Two prompts are recorded for a refusal: the editor at index 0 and the message box
            // that it opened at index 1. An accepted row records the editor alone.
            ASSERT_EQ(prompts.shown.size(), 2);
            EXPECT_EQ(prompts.shown[1].title, c.title);
            EXPECT_EQ(prompts.shown[1].text, c.text);
            EXPECT_NE(result, QDialog::Accepted);
            EXPECT_EQ(serversDocument.getRoot().getChildCount(), 0);
        } else {
            EXPECT_EQ(prompts.shown.size(), 1) << "no box";
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(stored("servers.json", {c.name, "server_url"}), c.url);
        }
    }
}

TEST_F(SettingsPagesTest, TestConnectionReportsAnAnswerOrWhyThereWasNone) {
    test::HttpFake fake;
    ASSERT_TRUE(fake.listen());
    // The server answers with 404, and the test below still counts as successful. What matters is
    // that the server answered, not the status it sent.
    fake.route("GET", "/", test::HttpResponse(404, "text/plain", "no"));
    // Listening without a port number lets the system pick a free one. Closing the server
    // afterwards leaves an address on which a connection should be refused quickly.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedUrl = QString("http://127.0.0.1:%1").arg(closed.serverPort());
    // The port has to be read before this line, because serverPort() returns 0 once the server no
    // longer listens.
    closed.close();
    writeFile("servers.json", QString("{\n\t\"up\":{\n\t\t\"server_url\":\"%1\",\n\t\t\"api_key\":\"k-up\"\n\t},\n\t\"down\":{"
                                      "\n\t\t\"server_url\":\"%2\",\n\t\t\"api_key\":\"k\"\n\t}\n}\n")
                                  .arg(fake.baseUrl(), closedUrl)
                                  .toUtf8());
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    QTreeWidget* tree = dialog.serverList();
    // Row 0 is "up" and row 1 is "down": the list keeps the order of the file and does not sort by
    // name. Sorting it would swap the two checks.
    tree->setCurrentItem(tree->topLevelItem(0));
    dialog.findChild<QPushButton*>("Test Connection")->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Test");
    EXPECT_EQ(prompts.shown[0].text, "Connection to " + fake.baseUrl() + " successful!");
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_FALSE(fake.requests()[0].headers.contains("x-api-key")) << "the test carries no key";

    tree->setCurrentItem(tree->topLevelItem(1));
    dialog.findChild<QPushButton*>("Test Connection")->click();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].title, "Test");
    // Only the start of the text is compared, since the reason after "failed: " comes from the
    // network layer and can vary.
    EXPECT_TRUE(prompts.shown[1].text.startsWith("Connection to " + closedUrl + " failed: ")) << prompts.shown[1].text.toStdString();
}

// "Credentials" repeats the active profile "work" and adds token_cache, which belongs to no
// profile. "home" lacks name, ssh_key and http_user, so switching to it shows how missing members
// are treated. The passwords are clear so that tests can see a save protect them. Keep the tabs as
// they are: a later test replaces parts of this text, and a pattern that no longer matched would
// change nothing without an error.
const QByteArray kTwoProfiles = R"({
	"Credentials":{
		"profile":"work",
		"name":"Wendy",
		"email":"w@work.test",
		"ssh_key":"/keys/work.pub",
		"http_user":"wendy",
		"http_pass":"pw-work-4711",
		"token_cache":"keep-me"
	},
	"CurrentProfile":"work",
	"Profiles":[
		{
			"profile":"work",
			"name":"Wendy",
			"email":"w@work.test",
			"ssh_key":"/keys/work.pub",
			"http_user":"wendy",
			"http_pass":"pw-work-4711"
		},
		{
			"profile":"home",
			"email":"h@home.test",
			"http_pass":"pw-home-0815",
			"github_email":"gh@home.test"
		}
	]
}
)";

// The order matters. fields() and credentials() return their values in this order, and tests pick
// them by position: 0 is profile, 1 is name, 5 is http_pass, and mid(0, 3) gives profile, name and
// email.
const char* const kProfileKeys[] = {"profile", "name", "email", "ssh_key", "http_user", "http_pass",
                                    "github_email", "gitlab_email", "bitbucket_email", "slack_email"};

// Adds three views of a profile for comparison: fields() reads the window, credentials() the
// active copy in the file, and storedProfiles() the list in the file. A correct edit of the active
// profile shows in all three.
class ProfilesPageTest : public SettingsPagesTest {
protected:
    QComboBox* combo(GlobalSettingsDialog& dialog) { return child<QComboBox>(dialog, "ProfileCombo"); }
    QLineEdit* field(GlobalSettingsDialog& dialog, const char* key) {
        // For the key "http_pass" the widget is "Profile_http_pass". The temporary byte array
        // lives until the end of the full expression, so the pointer stays valid throughout the
        // call.
        return child<QLineEdit>(dialog, QByteArray("Profile_").append(key).constData());
    }
    // The ten keys of "Credentials" as the file holds them, "<none>" for a missing one.
    QStringList credentials() const {
        QStringList values;
        for (const char* key : kProfileKeys)
            values << stored("credentials.json", {"Credentials", key});
        return values;
    }
    QStringList fields(GlobalSettingsDialog& dialog) {
        QStringList values;
        for (const char* key : kProfileKeys)
            values << field(dialog, key)->text();
        return values;
    }
    // The stored profiles as the file holds them: "name=value" of each entry's members.
    QStringList storedProfiles() const {
        // Uses a document of its own, not the global store, so that it sees only what was saved.
        // The protection is set up before loading so that http_pass comes back readable, as in
        // "http_pass=pw-work-4711".
        Vantorel::DicDocument document;
        useCredentialsProtection(document);
        document.load(Vantorel::Str(appFile("credentials.json").toUtf8().constData()));
        QStringList entries;
        Vantorel::DicVar* profiles = document.getVar("Profiles");
        // Checks that "Profiles" is still an array even when it has no entries, which matters
        // after the last profile is deleted.
        EXPECT_EQ(profiles->getKind(), Vantorel::DicVar::KindArray);
        for (int i = 0; i < profiles->getChildCount(); ++i) {
            QStringList members;
            Vantorel::DicVar* entry = profiles->getElement(i);
            for (int j = 0; j < entry->getChildCount(); ++j)
                members << QString::fromUtf8(Vantorel::orEmpty(entry->getElement(j)->getName())) + "=" +
                               QString::fromUtf8(Vantorel::orEmpty(entry->getElement(j)->getValue()));
            entries << members.join(",");
        }
        return entries;
    }
};

TEST_F(ProfilesPageTest, SwitchRenameAddAndDeleteKeepCredentialsEqualToTheActiveProfile) {
    writeFile("credentials.json", kTwoProfiles);
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    QComboBox* profiles = combo(dialog);
    ASSERT_TRUE(profiles);
    EXPECT_EQ(profiles->count(), 2);
    EXPECT_EQ(profiles->currentText(), "work");
    EXPECT_EQ(fields(dialog), QStringList({"work", "Wendy", "w@work.test", "/keys/work.pub", "wendy", "pw-work-4711", "",
                                           "", "", ""}));
    // This mode shows the characters while the user edits and masks them otherwise, unlike the
    // blockchain key, which stays masked during typing too.
    EXPECT_EQ(field(dialog, "http_pass")->echoMode(), QLineEdit::PasswordEchoOnEdit);

    // Switching copies the chosen profile into the ten keys; every other key stays.
    profiles->setCurrentIndex(1);
    // Members that "home" lacks have to come out empty. Wendy's name, SSH key and HTTP user must
    // not remain from the "work" profile, or two identities would be mixed.
    const QStringList home = {"home", "", "h@home.test", "", "", "pw-home-0815", "gh@home.test", "", "", ""};
    EXPECT_EQ(fields(dialog), home);
    // The three service addresses neither had stays absent: an unchanged field writes nothing.
    EXPECT_EQ(credentials(), QStringList({"home", "", "h@home.test", "", "", "pw-home-0815", "gh@home.test", "<none>",
                                          "<none>", "<none>"}));
    EXPECT_EQ(stored("credentials.json", {"Credentials", "token_cache"}), "keep-me");
    EXPECT_EQ(stored("credentials.json", {"CurrentProfile"}), "home");
    EXPECT_EQ(stored("credentials.json", {"Profiles"}), "") << "still a list";
    // value() returns an empty string when the index is out of range, so a list that is too short
    // fails the check instead of stopping the program.
    EXPECT_TRUE(storedProfiles().value(1).contains("name=")) << "a profile without a name gets an empty one";
    const QByteArray file = fileBytes("credentials.json");
    EXPECT_FALSE(file.contains("pw-home-0815") || file.contains("pw-work-4711")) << "passwords stay protected";

    // Renaming keystroke by keystroke keeps renaming the same profile.
    QLineEdit* name = field(dialog, "profile");
    // clear() is an edit of its own, so the profile is nameless for a moment and then passes
    // through "h", "ho", "hou" and "hous". Finding it by name at each step would lose it or create
    // new entries; the count of 2 below rules that out.
    name->clear();
    QTest::keyClicks(name, "house");
    EXPECT_EQ(profiles->count(), 2);
    EXPECT_EQ(profiles->itemText(1), "house");
    EXPECT_EQ(stored("credentials.json", {"Credentials", "profile"}), "house");
    EXPECT_EQ(stored("credentials.json", {"CurrentProfile"}), "house");
    EXPECT_TRUE(storedProfiles().value(1).startsWith("profile=house,")) << storedProfiles().join(" | ").toStdString();
    EXPECT_TRUE(storedProfiles().value(0).startsWith("profile=work,"));

    // Adding starts an empty profile; a used name, an empty one and Cancel add nothing.
    prompts.answer(QString("spare"));
    dialog.findChild<QPushButton*>("AddProfile")->click();
    EXPECT_EQ(prompts.shown.last().title, "Add Profile");
    EXPECT_EQ(prompts.shown.last().text, "Enter new profile name:");
    EXPECT_EQ(profiles->currentText(), "spare");
    EXPECT_EQ(fields(dialog), QStringList({"spare", "", "", "", "", "", "", "", "", ""}));
    // github_email is present because the previous profile had put it into "Credentials", so it is
    // emptied and not removed. The last three were never there and stay absent.
    EXPECT_EQ(credentials(), QStringList({"spare", "", "", "", "", "", "", "<none>", "<none>", "<none>"}));
    EXPECT_EQ(stored("credentials.json", {"Credentials", "token_cache"}), "keep-me");
    EXPECT_EQ(storedProfiles().size(), 3);
    // An answer has to be queued before the click, since the prompt opens and ends within it. Each
    // answer serves one prompt, and a prompt with none left counts as cancelled, as in the third
    // click below.
    prompts.answer(QString("work"));
    dialog.findChild<QPushButton*>("AddProfile")->click();
    EXPECT_EQ(prompts.shown.last().text, "A profile named 'work' already exists.");
    prompts.answer(QString(""));
    dialog.findChild<QPushButton*>("AddProfile")->click();
    dialog.findChild<QPushButton*>("AddProfile")->click(); // cancelled
    EXPECT_EQ(storedProfiles().size(), 3);
    EXPECT_EQ(profiles->count(), 3);
    // After the switches and additions the first entry is as it began, with no empty members added
    // and its own password in place.
    EXPECT_EQ(storedProfiles().value(0), "profile=work,name=Wendy,email=w@work.test,ssh_key=/keys/work.pub,"
                                         "http_user=wendy,http_pass=pw-work-4711");

    // Deleting asks first; the next profile becomes the active one.
    prompts.answer(QMessageBox::No);
    // "No" must leave all three profiles in place. The same question is then answered with "Yes",
    // so the answer alone makes the difference.
    dialog.findChild<QPushButton*>("DeleteProfile")->click();
    EXPECT_EQ(prompts.shown.last().title, "Delete Profile");
    EXPECT_EQ(prompts.shown.last().text, "Are you sure you want to delete the profile 'spare'?");
    EXPECT_EQ(storedProfiles().size(), 3);
    prompts.answer(QMessageBox::Yes);
    dialog.findChild<QPushButton*>("DeleteProfile")->click();
    EXPECT_EQ(storedProfiles().size(), 2);
    // "spare" was the last of three rows, so the active profile becomes the one before it. Its
    // values are copied into "Credentials" too, as the password at position 5 shows.
    EXPECT_EQ(profiles->currentText(), "house");
    EXPECT_EQ(credentials().value(0), "house");
    EXPECT_EQ(credentials().value(5), "pw-home-0815");

    // With the last profile gone, "Credentials" and "CurrentProfile" keep what they held.
    for (int i = 0; i < 2; ++i) {
        // The first pass deletes "house" and makes "work" active, which copies Wendy's values into
        // "Credentials". The second deletes "work", and no profile is left to replace them, so the
        // file still names "work" below.
        prompts.answer(QMessageBox::Yes);
        dialog.findChild<QPushButton*>("DeleteProfile")->click();
    }
    EXPECT_EQ(profiles->count(), 0);
    EXPECT_TRUE(storedProfiles().isEmpty());
    EXPECT_EQ(stored("credentials.json", {"CurrentProfile"}), "work");
    EXPECT_EQ(credentials().value(1), "Wendy");
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("pw-")) << line.toStdString();
}

TEST_F(ProfilesPageTest, WithoutProfilesTheFieldsAreStoredAndTheFirstProfileTakesThem) {
    // Has neither "Profiles" nor "CurrentProfile", so the page has to work from "Credentials"
    // alone.
    writeFile("credentials.json", "{\n\t\"Credentials\":{\n\t\t\"name\":\"Solo\"\n\t}\n}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    EXPECT_EQ(combo(dialog)->count(), 0);
    EXPECT_EQ(field(dialog, "name")->text(), "Solo");
    EXPECT_TRUE(field(dialog, "profile")->isReadOnly()) << "a name needs a profile";
    // After the field is filled the cursor stands at its end, so the typed letter is appended and
    // "Solo" becomes "SoloX".
    QTest::keyClicks(field(dialog, "name"), "X");
    EXPECT_EQ(stored("credentials.json", {"Credentials", "name"}), "SoloX") << "what is shown editable is kept";
    field(dialog, "ssh_key")->setText("/keys/solo.pub");
    EXPECT_EQ(stored("credentials.json", {"Credentials", "ssh_key"}), "/keys/solo.pub");

    // The first profile takes the identity that "Credentials" holds: nothing is lost.
    prompts.answer(QString("first"));
    dialog.findChild<QPushButton*>("AddProfile")->click();
    loadSettingsStores();
    // Only the members that "Credentials" held are copied. There is no "email=" or "http_user=",
    // so fields that were never set add no empty members to the new entry.
    EXPECT_EQ(storedProfiles(), QStringList({"profile=first,name=SoloX,ssh_key=/keys/solo.pub"}));
    EXPECT_EQ(stored("credentials.json", {"Credentials", "name"}), "SoloX");
    EXPECT_EQ(field(dialog, "name")->text(), "SoloX");
    EXPECT_FALSE(field(dialog, "profile")->isReadOnly());
}

TEST_F(ProfilesPageTest, TheFirstProfileKeepsTheIdentityOfFirstStartAndLaterOnesStartEmpty) {
    writeFile("credentials.json", "{\n\t\"Credentials\":{\n\t\t\"name\":\"Ada Lovelace\",\n\t\t"
                                  "\"email\":\"ada@example.test\"\n\t}\n}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    prompts.answer(QString("main"));
    dialog.findChild<QPushButton*>("AddProfile")->click();
    EXPECT_EQ(fields(dialog), QStringList({"main", "Ada Lovelace", "ada@example.test", "", "", "", "", "", "", ""}));
    EXPECT_EQ(credentials().mid(0, 3), QStringList({"main", "Ada Lovelace", "ada@example.test"}));
    EXPECT_EQ(storedProfiles(), QStringList({"profile=main,name=Ada Lovelace,email=ada@example.test"}));

    // "Credentials" now equals a profile: the next one starts empty, and the first keeps its own.
    prompts.answer(QString("other"));
    dialog.findChild<QPushButton*>("AddProfile")->click();
    // Taking over the stored identity happens for the first profile only. Doing it again would
    // give "other" Ada's name and address.
    EXPECT_EQ(fields(dialog), QStringList({"other", "", "", "", "", "", "", "", "", ""}));
    EXPECT_TRUE(storedProfiles().value(0).startsWith("profile=main,name=Ada Lovelace,email=ada@example.test"));
    // Going back shows that creating the empty profile did not overwrite the first one: its three
    // values return to "Credentials".
    combo(dialog)->setCurrentIndex(0);
    EXPECT_EQ(credentials().mid(0, 3), QStringList({"main", "Ada Lovelace", "ada@example.test"}));
}

// A rename edits the profile the user started on, whatever names it passes through.
TEST_F(ProfilesPageTest, ARenameKeepsEditingTheProfileItStartedOn) {
    // The active profile is the second entry, and the two share no values. If an edit went to the
    // wrong one, for instance because a lookup by name found "work" first, the exact comparisons
    // below would show it.
    const QByteArray twoUsers = R"({
	"Credentials":{"profile":"home","name":"alice-home","http_user":"alice-home","http_pass":"HomePass456"},
	"CurrentProfile":"home",
	"Profiles":[
		{"profile":"work","name":"alice-work","http_user":"alice-work","http_pass":"WorkPass123"},
		{"profile":"home","name":"alice-home","http_user":"alice-home","http_pass":"HomePass456"}
	]
}
)";
    struct Case {
        const char* what;
        QString typed; // typed over the selected name; empty: the name is erased
        QString kept;  // the name the profile ends with: another profile's name is refused
    };
    // Typing "work" stores "w", "wo" and "wor" and then refuses the fourth letter's result, since
    // that name is taken, so "wor" is kept. Typing "work2" goes through the same refusal, but the
    // fifth letter makes the name unique again and "work2" is stored.
    const Case cases[] = {
        {"to a new name", "garden", "garden"},
        {"to another profile's name", "work", "wor"},
        {"through another profile's name", "work2", "work2"},
        {"to an empty name", "", ""},
    };
    const QStringList work = {"work", "alice-work", "", "", "alice-work", "WorkPass123", "", "", "", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh file, reloaded stores and a new dialog, because the stores
        // are global and would carry the previous case's rename along.
        writeFile("credentials.json", twoUsers);
        loadSettingsStores();
        GlobalSettingsDialog dialog;
        QComboBox* profiles = combo(dialog);
        ASSERT_EQ(profiles->currentIndex(), 1);
        QLineEdit* name = field(dialog, "profile");
        // With the whole name selected, the first key replaces it in one step, so here the name
        // goes from "home" to "g" without being empty in between.
        name->selectAll();
        // keyClicks sends no event for an empty string, so erasing the name needs a real key
        // press.
        if (c.typed.isEmpty())
            QTest::keyClick(name, Qt::Key_Backspace);
        else
            QTest::keyClicks(name, c.typed);
        // Edits another field after the rename. The "!" marks the profile that later edits go to;
        // it has to land in the second entry even when the name field was last refused as "work".
        QTest::keyClicks(field(dialog, "http_user"), "!");

        EXPECT_EQ(profiles->itemText(0), "work");
        EXPECT_EQ(profiles->itemText(1), c.kept);
        EXPECT_EQ(profiles->currentIndex(), 1);
        EXPECT_EQ(storedProfiles().value(0), "profile=work,name=alice-work,http_user=alice-work,http_pass=WorkPass123");
        EXPECT_EQ(storedProfiles().value(1),
                  "profile=" + c.kept + ",name=alice-home,http_user=alice-home!,http_pass=HomePass456");
        EXPECT_EQ(stored("credentials.json", {"CurrentProfile"}), c.kept);
        EXPECT_EQ(credentials().mid(0, 6), QStringList({c.kept, "alice-home", "", "", "alice-home!", "HomePass456"}));

        // Each item still loads its own profile.
        profiles->setCurrentIndex(0);
        EXPECT_EQ(fields(dialog), work);
        EXPECT_EQ(credentials().value(5), "WorkPass123");
        // Switching back works even when the stored name is empty or "wor", so an item has to stay
        // tied to its entry and not depend on a usable name.
        profiles->setCurrentIndex(1);
        EXPECT_EQ(fields(dialog).mid(0, 6),
                  QStringList({c.kept, "alice-home", "", "", "alice-home!", "HomePass456"}));
        EXPECT_EQ(stored("credentials.json", {"CurrentProfile"}), c.kept);
    }
}

TEST_F(ProfilesPageTest, AStaleCurrentProfileShowsTheFirstItemAndWritesNothing) {
    QByteArray stale = kTwoProfiles;
    // No profile is called "gone", so the current name can't be matched with an item.
    stale.replace("\"CurrentProfile\":\"work\"", "\"CurrentProfile\":\"gone\"");
    // The pattern has two tabs before "email", the indent of "Credentials"; the entries in
    // "Profiles" have three. Only "Credentials" becomes "Cred" and the profile stays "Wendy", so
    // the name shown tells which of the two was read.
    stale.replace("\"name\":\"Wendy\",\n\t\t\"email\":\"w@work.test\",\n\t\t\"ssh_key\"",
                  "\"name\":\"Cred\",\n\t\t\"email\":\"w@work.test\",\n\t\t\"ssh_key\"");
    writeFile("credentials.json", stale);
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    const QByteArray before = fileBytes("credentials.json");
    EXPECT_EQ(combo(dialog)->currentText(), "work");
    EXPECT_EQ(field(dialog, "name")->text(), "Cred") << "the fields show Credentials";
    EXPECT_EQ(fileBytes("credentials.json"), before);
    // The combo box shows "work", but that fallback is display only and must not be written back
    // as the user's choice.
    EXPECT_EQ(stored("credentials.json", {"CurrentProfile"}), "gone");
    // The detour over item 1 is needed: item 0 is already current, and setting the same index
    // again emits no change signal. Only a real switch copies the profile, which turns "Cred" into
    // "Wendy".
    combo(dialog)->setCurrentIndex(1);
    combo(dialog)->setCurrentIndex(0);
    EXPECT_EQ(stored("credentials.json", {"Credentials", "name"}), "Wendy");
    EXPECT_EQ(stored("credentials.json", {"CurrentProfile"}), "work");
}

TEST_F(ProfilesPageTest, OnlyAnOpenSshPublicKeyFileIsTaken) {
    writeFile("credentials.json", kTwoProfiles);
    loadSettingsStores();
    const QString keys = home.folder("keys");
    QProcess keygen;
    // Creates a real key pair, so the test needs ssh-keygen on the path. The private key goes to
    // id_test and the public key to id_test.pub.
    keygen.start("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "me@test", "-f", keys + "/id_test"});
    ASSERT_TRUE(keygen.waitForFinished(20000));
    ASSERT_EQ(keygen.exitCode(), 0);
    // A private key under a .pub name: the content has to decide, not the file extension.
    QFile::copy(keys + "/id_test", keys + "/private.pub");
    QFile garbage(keys + "/notes.pub");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Starts with a real key type, but what follows is not key data, so checking only the first
    // word would accept it.
    garbage.write("ssh-ed25519 not-base64 at all\n");
    garbage.close();
    {
        // The inner block closes both files at its end. Without that, two.pub might still have
        // unwritten data in its buffer when the dialog reads it.
        QFile pub(keys + "/id_test.pub");
        ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
        const QByteArray line = pub.readAll();
        QFile both(keys + "/two.pub");
        ASSERT_TRUE(both.open(QIODevice::WriteOnly));
        // readAll keeps the line break, so this writes two complete key lines. Each is valid
        // alone, but a file with more than one key is refused.
        both.write(line + line);
    }
    GlobalSettingsDialog dialog;
    const struct {
        QString file;
        const char* refusal;
    } cases[] = {{keys + "/private.pub", "holds a private key"},
                 {keys + "/id_test", "holds a private key"},
                 {keys + "/notes.pub", "is not an SSH public key"},
                 {keys + "/two.pub", "is not an SSH public key"},
                 {keys + "/missing.pub", "cannot be read"}};
    for (const auto& c : cases) {
        // Cleared so that index 0 is the file picker and index 1 the refusal of this case. A total
        // of 1 would mean that the file was accepted without a message.
        prompts.shown.clear();
        prompts.answer(c.file);
        dialog.findChild<QToolButton*>("PickSshKey")->click();
        ASSERT_EQ(prompts.shown.size(), 2) << c.file.toStdString();
        EXPECT_EQ(prompts.shown[0].title, "Select Public SSH Key");
        EXPECT_EQ(prompts.shown[1].title, "Select Public SSH Key");
        EXPECT_TRUE(prompts.shown[1].text.contains(c.refusal)) << prompts.shown[1].text.toStdString();
        EXPECT_EQ(field(dialog, "ssh_key")->text(), "/keys/work.pub");
    }
    dialog.findChild<QToolButton*>("PickSshKey")->click(); // cancelled
    EXPECT_EQ(stored("credentials.json", {"Credentials", "ssh_key"}), "/keys/work.pub");

    prompts.answer(keys + "/id_test.pub");
    dialog.findChild<QToolButton*>("PickSshKey")->click();
    EXPECT_EQ(field(dialog, "ssh_key")->text(), keys + "/id_test.pub");
    EXPECT_EQ(stored("credentials.json", {"Credentials", "ssh_key"}), keys + "/id_test.pub");
    // Picking a file counts as an edit of the field, so the path has to reach the active profile's
    // entry as well as "Credentials".
    EXPECT_TRUE(storedProfiles().value(0).contains("ssh_key=" + keys + "/id_test.pub"));

    // A generated pair gives its public key file; a closed generator changes nothing.
    prompts.onExec = [](QDialog* generator) {
        // The cast confirms that the button opened the key generator and gives access to its two
        // path members. The ASSERT below it leaves only this function, not the whole test.
        auto* keyGen = qobject_cast<remote::SSHKeyGenRemote*>(generator);
        ASSERT_NE(keyGen, nullptr);
        keyGen->privateKeyPath = "/home/me/.ssh/id_new";
        keyGen->publicKeyPath = "/home/me/.ssh/id_new.pub";
    };
    dialog.findChild<QPushButton*>("GenerateSshKeys")->click();
    // The hook filled in both paths, but the dialog was not accepted, so they have to be ignored
    // and the earlier key file stays.
    EXPECT_EQ(field(dialog, "ssh_key")->text(), keys + "/id_test.pub");
    // The hook stays set and fills in the paths again; this answer adds the accepting result. Of
    // the two paths only the public one is stored. Nothing here creates a file there.
    prompts.answer(int(QDialog::Accepted));
    dialog.findChild<QPushButton*>("GenerateSshKeys")->click();
    EXPECT_EQ(stored("credentials.json", {"Credentials", "ssh_key"}), "/home/me/.ssh/id_new.pub");
}

TEST_F(SettingsPagesTest, AccountFieldsAreStoredAsTypedAndTheFolderOpens) {
    GlobalSettingsDialog dialog;
    auto* user = child<QLineEdit>(dialog, "Account_name");
    ASSERT_TRUE(user);
    QTest::keyClicks(user, "Ann ");
    EXPECT_EQ(stored("account.json", {"name"}), "Ann ");
    child<QLineEdit>(dialog, "Account_email")->setText("ann@test");
    EXPECT_EQ(stored("account.json", {"email"}), "ann@test");
    // The trailing slash is part of the expected value, both in the text shown and in the address
    // that is opened.
    const QString folder = home.appData(QCoreApplication::applicationName()) + "/";
    EXPECT_EQ(child<QLineEdit>(dialog, "AppDataFolder")->text(), "Application Roaming Path: " + folder);
    QList<QUrl> opened;
    // Takes the place of the real opener so that the click records the address and doesn't start a
    // file manager. Returning true reports success to the caller.
    setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    dialog.findChild<QPushButton*>("ShowFolder")->click();
    // Has to happen before the test ends, because the function above holds a reference to the
    // local list, which would dangle in later tests.
    setUrlOpener({});
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(folder)}));

    // The line edits on these two pages start without text. findChildren also searches nested
    // widgets, so a field inside a group box or layout container is checked too.
    for (const char* page : {"TeamsPage", "OrganisationsPage"}) {
        QWidget* widget = child<QWidget>(dialog, page);
        ASSERT_TRUE(widget);
        for (QLineEdit* edit : widget->findChildren<QLineEdit*>())
            EXPECT_TRUE(edit->text().isEmpty()) << page;
    }
}
} // namespace
